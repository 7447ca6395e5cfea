/*
 * Turns window events and a one-second tick into visible/foreground callbacks. An event bumps
 * m_generation and publishes its quick verdict; refresh then asks for a full reading, and readLoop
 * publishes that unless the generation moved meanwhile. Concurrent refresh calls share one loop
 * through m_readInFlight, and m_readRequested makes it go round again for a request that came
 * while it waited. start must come first, as nothing is read or published before it.
 */
#include "pages/pet/floating/pet_window_observer.h"

#include "platform/window_state_source.h"
#include "utils/log_util.h"

#include <QObject>

PetWindowObserver::PetWindowObserver(Callback callback) : m_callback(std::move(callback)) {}

PetWindowObserver::~PetWindowObserver() = default;

QCoro::Task<> PetWindowObserver::start()
{
    if (!m_started) {
        m_started = true;
        m_context = std::make_unique<QObject>();
        QObject::connect(&WindowStateSource::app(), &WindowStateSource::changed, m_context.get(),
                         [this] { onSourceChanged(); });
        m_tick = core::Scheduler::instance().every(kTickMs, [this] {
            core::spawnDetached(refresh(), QStringLiteral("PetWindowObserver.tick"));
        });
    }
    QCoro::Task<> reading = refresh();
    co_await std::move(reading);
}

void PetWindowObserver::onSourceChanged()
{
    // The source tells that something changed, not what: a quick look says which
    // kind of event it was, the reading that follows says the rest.
    try {
        const WindowState state = WindowStateSource::app().read();
        if (!state.visible || state.minimized) windowChanged(false, true);
        else if (!state.windowActive || !state.appActive) windowChanged(true, false);
        else windowChanged();
    } catch (...) {
        // A failed quick look counts as an unspecified event; the reading it starts decides, and
        // reports a failure of its own.
        windowChanged();
    }
}

void PetWindowObserver::windowChanged(bool blur, bool hidden)
{
    if (!m_started) return;
    ++m_generation;
    if (hidden) publish(false, false);
    else if (blur) publish(m_lastVisible, false);
    core::spawnDetached(refresh(), QStringLiteral("PetWindowObserver.windowChanged"));
}

void PetWindowObserver::publish(bool visible, bool foreground)
{
    // Equal states stop here, so a tick with no change calls nobody. The new values are stored
    // before the callback, so code it calls already sees them.
    if (visible == m_lastVisible && foreground == m_lastForeground) return;
    m_lastVisible = visible;
    m_lastForeground = foreground;
    if (m_callback) m_callback(visible, foreground);
}

QCoro::Task<> PetWindowObserver::refresh()
{
    if (!m_started) co_return;
    m_readRequested = true;
    if (!m_readInFlight) {
        core::Completer<void> done;
        m_readInFlight = done;
        core::spawnDetached(readLoop(done), QStringLiteral("PetWindowObserver.read"));
    }
    // Copied because the loop resets the member before it completes the completer.
    const core::Completer<void> running = *m_readInFlight;
    co_await running;
}

QCoro::Task<> PetWindowObserver::readLoop(core::Completer<void> done)
{
    const std::weak_ptr<int> alive = m_alive;
    while (m_started && m_readRequested) {
        m_readRequested = false;
        const quint64 generation = m_generation;
        std::optional<WindowState> state;
        std::exception_ptr error;
        try {
            state = WindowStateSource::app().read();
        } catch (...) {
            error = std::current_exception();
        }
        // The answer arrives on a later turn; a window event may overtake it.
        core::Completer<void> answered;
        core::Scheduler::instance().post([answered]() mutable { answered.complete(); });
        co_await answered;
        // Once the observer is destroyed, just the coroutine's own done may be touched; completing
        // it releases whoever awaits the reading.
        if (alive.expired()) {
            done.complete();
            co_return;
        }
        // The event that raised the generation also called refresh, so m_readRequested is set and
        // the loop reads again.
        if (!m_started || generation != m_generation) continue;
        if (state) {
            const bool visible = state->visible && !state->minimized;
            publish(visible, visible && state->windowActive && state->appActive);
        } else {
            if (m_lastVisible || m_lastForeground) publish(false, false);
            LogUtil::e(QStringLiteral("读取宠物窗口状态失败：") + core::describeException(error),
                       core::exceptionTypeName(error), false);
        }
    }
    m_readInFlight.reset();
    done.complete();
}
