/*
 * Runs a progress value over monotonic time and keeps track of which load a pet art currently
 * belongs to. Each run of the controller records its bounds, span and start time, and tick()
 * computes the value from the elapsed time, so late or missed ticks do not slow it down. The
 * playback side numbers its loads: after the loader finishes, a load whose number is no longer the
 * latest leaves the state untouched.
 */
#include "pages/pet/art/pet_art_playback.h"

#include <QtGlobal>

#include <cmath>
#include <optional>

void PetProgressController::setValue(double value)
{
    // NaN and infinity become 0, so they cannot spread into the painted frame.
    m_value = std::isfinite(value) ? qBound(0.0, value, 1.0) : 0.0;
    if (onChanged) onChanged();
}

void PetProgressController::forward()
{
    m_from = m_value;
    m_to = 1;
    // The span shrinks with the distance left: from 0.25 with a 2000 ms duration it is 1500 ms.
    m_spanMs = qint64(std::llround((1 - m_value) * double(m_duration)));
    start(Mode::forward);
}

void PetProgressController::repeat(double lower, double upper, qint64 periodMs)
{
    m_lower = qBound(0.0, lower, 1.0);
    m_upper = qBound(m_lower, upper, 1.0);
    // An empty stretch or period would divide by zero in tick().
    if (periodMs <= 0 || m_upper <= m_lower) {
        stop();
        return;
    }
    m_from = qBound(m_lower, m_value, m_upper);
    m_to = m_upper;
    m_spanMs = periodMs;
    start(Mode::repeat);
}

void PetProgressController::animateTo(double target, qint64 ms, std::function<void()> then)
{
    m_from = m_value;
    m_to = qBound(0.0, target, 1.0);
    m_spanMs = qMax<qint64>(0, ms);
    m_then = std::move(then);
    start(Mode::move);
}

void PetProgressController::stop()
{
    m_timer.cancel();
    m_mode = Mode::idle;
    m_then = {};
}

void PetProgressController::start(Mode mode)
{
    m_timer.cancel();
    m_mode = mode;
    m_startedAt = core::Clock::instance().monotonicMs();
    const std::weak_ptr<int> alive = m_alive;
    m_timer = core::Scheduler::instance().every(kTickMs, [this, alive] {
        if (!alive.expired()) tick();
    });
    // Ticks at once so the first value does not wait 16 ms; a zero span finishes right here,
    // inside the caller.
    tick();
}

void PetProgressController::tick()
{
    const qint64 elapsed = core::Clock::instance().monotonicMs() - m_startedAt;
    switch (m_mode) {
    case Mode::idle: return;
    case Mode::repeat: {
        // The first pass starts where the value was; later passes start at the lower bound.
        const double speed = (m_upper - m_lower) / double(m_spanMs);
        const double reached = m_from + speed * double(elapsed);
        const double span = m_upper - m_lower;
        // From 0.75 over 0 to 1 in 1000 ms, 500 ms reach 1.25, which wraps to 0.25.
        double v = reached <= m_upper ? reached : m_lower + std::fmod(reached - m_upper, span);
        m_value = v;
        if (onChanged) onChanged();
        return;
    }
    case Mode::forward:
    case Mode::move: {
        const bool done = elapsed >= m_spanMs;
        m_value = done ? m_to : m_from + (m_to - m_from) * double(elapsed) / double(m_spanMs);
        if (onChanged) onChanged();
        if (!done) return;
        const Mode was = m_mode;
        // The callback may start a new run or destroy this object. It is therefore moved out and
        // the old run is cleared before the call, and afterwards the object's life and the mode
        // are checked before onEnd.
        std::function<void()> then = std::move(m_then);
        m_timer.cancel();
        m_mode = Mode::idle;
        m_then = {};
        const std::weak_ptr<int> alive = m_alive;
        if (then) then();
        if (alive.expired()) return;
        if ((was == Mode::forward || m_to >= 1.0) && m_value >= 1.0 && onEnd && m_mode == Mode::idle) onEnd();
        return;
    }
    }
}

QCoro::Task<bool> PetArtPlayback::load(PetArtSelection selection, Loader loader, double currentProgress)
{
    if (m_disposed) co_return false;
    // Keeps the playback alive while the loader is awaited.
    auto self = shared_from_this();
    if (m_selection && m_selection->animation == selection.animation) {
        if (m_selection->animationVersion != selection.animationVersion) {
            // A new version restarts from 0. While a load is still pending the earlier start
            // progress stays, since the controller has not received it yet.
            m_progress = 0;
        } else if (!m_loading) {
            // An outfit change resumes where the animation was.
            m_progress = std::isfinite(currentProgress) ? qBound(0.0, currentProgress, 1.0) : 0.0;
        }
    } else {
        m_progress = 0;
    }
    m_selection = selection;
    m_loading = true;
    const quint64 generation = ++m_generation;
    Composition result;
    try {
        QCoro::Task<Composition> loading = loader(selection);
        result = co_await std::move(loading);
    } catch (...) {
        // A failure counts as a finished load with no composition.
        result.reset();
    }
    if (self->m_disposed || self->m_generation != generation) co_return false;
    self->m_composition = std::move(result);
    self->m_loading = false;
    co_return true;
}

void PetArtPlayback::dispose()
{
    m_disposed = true;
    // Makes a load still in flight find itself outdated.
    ++m_generation;
    m_composition.reset();
}
