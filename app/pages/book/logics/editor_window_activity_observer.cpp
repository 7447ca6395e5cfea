/*
 * Turns window and application state into focus reports without repeats. Two Qt signals, a timer
 * and one posted read all lead to refresh, which asks the reader function and hands the answer to
 * publish, where equal values stop. Once a started observer is disposed, it can't be started
 * again.
 */
#include "pages/book/logics/editor_window_activity_observer.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

bool editorWindowIsFocused()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive && QGuiApplication::focusWindow() != nullptr;
}

} // namespace

EditorWindowActivityObserver::EditorWindowActivityObserver(std::function<void(bool)> onFocusChanged,
                                                           std::function<bool()> isFocused)
    : m_onFocusChanged(std::move(onFocusChanged)),
      m_isFocused(isFocused ? std::move(isFocused) : std::function<bool()>(editorWindowIsFocused))
{
}

// The timer and the connections capture a bare this, so they have to end before the members do.
EditorWindowActivityObserver::~EditorWindowActivityObserver()
{
    dispose();
}

void EditorWindowActivityObserver::start()
{
    if (m_started || m_stopped) return;
    m_started = true;
    publish(false);
    // Owns both connections: destroying this object in dispose disconnects them.
    m_context = std::make_unique<QObject>();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, m_context.get(), [this] { refresh(); });
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_context.get(), [this] { refresh(); });
    m_refreshTimer = core::Scheduler::instance().every(kRefreshIntervalMs, [this] { refresh(); });
    // The first read waits for the event loop, as a window's state settles after it shows.
    const qint64 generation = m_generation;
    // The generation taken here no longer matches after dispose, which turns a late first read
    // into a no-op.
    core::Scheduler::instance().post(
        [this, generation] {
            if (generation == m_generation) refresh();
        },
        m_context.get());
}

void EditorWindowActivityObserver::dispose()
{
    if (!m_started || m_stopped) return;
    m_stopped = true;
    ++m_generation;
    m_refreshTimer.cancel();
    m_context.reset();
    // Calls publish directly because refresh returns early once stopped.
    if (m_lastPublished == true) publish(false);
}

void EditorWindowActivityObserver::refresh()
{
    if (!m_started || m_stopped) return;
    publish(m_isFocused());
}

void EditorWindowActivityObserver::publish(bool focused)
{
    if (m_lastPublished == focused) return;
    m_lastPublished = focused;
    if (m_onFocusChanged) m_onFocusChanged(focused);
}
