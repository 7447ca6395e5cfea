/*
 * Cuts time into intervals and hands them to the sink with a wall-clock start, a length and a flag
 * for time beyond the focus stretch. The public calls settle the past interval before changing any
 * state, so it is judged by the conditions under which it passed.
 */
#include "pages/book/statistics/writing_session_clock.h"

#include "core/clock.h"

#include <algorithm>
#include <cstdlib>

WritingSessionClock::WritingSessionClock(Sink sink, MicrosSource wallMicros, MicrosSource elapsedMicros)
    : m_sink(std::move(sink)), m_wallMicros(std::move(wallMicros)), m_elapsedMicros(std::move(elapsedMicros))
{
    if (!m_wallMicros) m_wallMicros = [] { return core::Clock::instance().nowMs() * 1000; };
    if (!m_elapsedMicros) m_elapsedMicros = [] { return core::Clock::instance().monotonicMs() * 1000; };
}

void WritingSessionClock::settle()
{
    const qint64 wall = m_wallMicros();
    const qint64 mono = m_elapsedMicros();
    const std::optional<qint64> previousWall = m_lastWall;
    const std::optional<qint64> previousMono = m_lastElapsed;
    // The marks move even while nothing is tracked, so idle time is not charged once tracking
    // starts.
    m_lastWall = wall;
    m_lastElapsed = mono;
    if (!m_tracking || !previousWall || !previousMono) return;

    const qint64 step = mono - *previousMono;
    const qint64 wallStep = wall - *previousWall;
    const bool consistent = step >= 0 && step <= kLongestStepMicros && wallStep >= 0
                            && std::llabs(wallStep - step) <= kClockDisagreementMicros;
    if (!consistent) {
        // Asleep, or the clock was set: the interval is not the author's time.
        m_tracking = false;
        return;
    }
    // With 10 s of the stretch left, a 15 s step becomes 10 s flagged false and then 5 s flagged
    // true.
    const qint64 focus = std::min(step, std::max<qint64>(0, kFocusStretchMicros - m_stretchMicros));
    if (focus > 0 && m_sink) m_sink(*previousWall, focus, false);
    if (focus < step && m_sink) m_sink(*previousWall + focus, step - focus, true);
    m_stretchMicros += step;
}

void WritingSessionClock::setEligible(bool eligible)
{
    settle();
    m_eligible = eligible;
    if (!eligible) m_tracking = false;
}

void WritingSessionClock::recordActivity()
{
    settle();
    if (!m_eligible) return;
    m_tracking = true;
    m_stretchMicros = 0;
}
