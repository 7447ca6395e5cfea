/*
 * Reads the window state and reports focus through one callback, leaving out repeats.
 * Notifications and the poll both end in observerRefresh, which sets a request flag and starts a
 * read loop if none is running; the loop then publishes what it reads. All of this works on a
 * shared State, so a loop that outlasts the observer still has its data. The fields started,
 * generation and refreshRequested are how callers steer a loop that is waiting.
 */
#include "pages/book/statistics/editor_window_activity_observer.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/log_util.h"

#include <QObject>
#include <QPointer>

struct EditorWindowActivityObserver::State {
    std::function<void(bool)> onFocusChanged;
    // QPointer turns null when the source is destroyed. The flag below tells that apart from no
    // source having been given, so a destroyed one is not replaced by the app's source.
    QPointer<WindowStateSource> fixedSource;
    bool hasFixedSource = false;
    bool started = false;
    bool stopped = false;
    std::optional<bool> published;
    qint64 generation = 0;
    bool refreshRequested = false;
    std::optional<core::Completer<void>> refreshDone;
    core::TimerHandle pollTimer;
    std::unique_ptr<QObject> context;

    WindowStateSource *source() const
    {
        if (hasFixedSource) return fixedSource.data();
        return &WindowStateSource::app();
    }

    void publish(bool focused)
    {
        // An empty optional equals neither true nor false, so the first call gets through whatever
        // its value.
        if (published == focused) return;
        // Stored before the callback, so a publish made from inside it is compared with the new
        // value.
        published = focused;
        if (onFocusChanged) onFocusChanged(focused);
    }
};

namespace {

using ObserverState = EditorWindowActivityObserver::State;

// The next turn of the event loop: window-state answers arrive after the notifications
// that are already queued, as the platform's do.
QCoro::Task<> observerNextTurn()
{
    core::Completer<void> turn;
    core::Scheduler::instance().post([turn]() mutable { turn.complete(); });
    co_await turn;
}

QCoro::Task<> observerReadLoop(std::shared_ptr<ObserverState> d, core::Completer<void> done)
{
    while (d->started && d->refreshRequested) {
        // Cleared before the wait: requests made until now share this pass, and one made during
        // the wait sets the flag again and brings another.
        d->refreshRequested = false;
        // If a blur raises the generation from 4 to 5 during the wait, this pass gives up its
        // read. The blur's own refresh has set the flag by then, so the loop goes round again.
        const qint64 generation = d->generation;
        QCoro::Task<> turn = observerNextTurn();
        co_await std::move(turn);
        if (!d->started || d->generation != generation) continue; // a newer change reads again
        try {
            WindowStateSource *source = d->source();
            if (!source) throw std::runtime_error("window state source is gone");
            const WindowState state = source->read();
            d->publish(state.foreground());
        } catch (...) {
            d->publish(false);
            LogUtil::e(QString::fromUtf8(EditorWindowActivityObserver::kReadFailed)
                           + core::describeException(std::current_exception()),
                       QString(), false);
        }
    }
    // Reset before complete(), so a waiter that resumes and asks for another refresh gets a new
    // loop instead of the finished one.
    d->refreshDone.reset();
    done.complete();
}

QCoro::Task<> observerRefresh(std::shared_ptr<ObserverState> d)
{
    if (!d->started) co_return;
    d->refreshRequested = true;
    if (!d->refreshDone) {
        core::Completer<void> done;
        // Stored before the loop is started, because a QCoro task runs at once up to its first
        // suspension and may reach the reset before the call returns.
        d->refreshDone = done;
        core::spawnDetached(observerReadLoop(d, done), QStringLiteral("EditorWindowActivityObserver.refresh"));
    }
    if (!d->refreshDone) co_return; // the loop already ended within this turn
    // A local copy, since the loop empties the member before it completes.
    core::Completer<void> done = *d->refreshDone;
    co_await done;
}

} // namespace

EditorWindowActivityObserver::EditorWindowActivityObserver(std::function<void(bool)> onFocusChanged,
                                                           WindowStateSource *source)
    : d(std::make_shared<State>())
{
    d->onFocusChanged = std::move(onFocusChanged);
    d->fixedSource = source;
    d->hasFixedSource = source != nullptr;
}

EditorWindowActivityObserver::~EditorWindowActivityObserver()
{
    // Disposing first lets the final "not focused" still reach the callback. The callback is
    // dropped afterwards because a waiting loop may keep the State alive.
    dispose();
    d->onFocusChanged = nullptr;
}

QCoro::Task<> EditorWindowActivityObserver::start()
{
    // A second start only asks for a refresh, and after dispose the stopped flag keeps observing
    // from beginning again.
    if (!d->started && !d->stopped) {
        d->started = true;
        d->publish(false);
        d->context = std::make_unique<QObject>();
        if (WindowStateSource *source = d->source()) {
            std::weak_ptr<State> weak = d;
            // The lambda captures this; the connection ends with the context object, which dispose
            // resets and the destructor reaches through dispose.
            QObject::connect(source, &WindowStateSource::changed, d->context.get(), [this, weak] {
                auto state = weak.lock();
                if (!state || !state->started) return;
                // The source says only that something changed: a window that is no longer
                // in front pauses at once, one that came back waits for the read.
                bool away = true;
                try {
                    if (WindowStateSource *s = state->source()) away = !s->read().foreground();
                } catch (...) {
                    away = true;
                }
                windowChange(away);
            });
        }
        std::weak_ptr<State> weak = d;
        // The poll leaves the generation alone, so it does not discard a read that is already
        // waiting.
        d->pollTimer = core::Scheduler::instance().every(kRefreshIntervalMs, [weak] {
            if (auto state = weak.lock())
                core::spawnDetached(observerRefresh(state), QStringLiteral("EditorWindowActivityObserver.poll"));
        });
    }
    return observerRefresh(d);
}

QCoro::Task<> EditorWindowActivityObserver::refresh()
{
    return observerRefresh(d);
}

void EditorWindowActivityObserver::windowChange(bool immediatePause)
{
    if (!d->started) return;
    ++d->generation;
    if (immediatePause) d->publish(false);
    core::spawnDetached(observerRefresh(d), QStringLiteral("EditorWindowActivityObserver.change"));
}

void EditorWindowActivityObserver::onWindowEvent(const QString &name)
{
    if (name == QLatin1String("hide")) windowChange(true);
    else if (name == QLatin1String("show")) windowChange(false);
}

void EditorWindowActivityObserver::dispose()
{
    // Disposing before any start leaves stopped unset, so a later start still works.
    if (!d->started) return;
    // A waiting loop sees this after its turn, skips the read and ends, so it publishes nothing
    // after the final false.
    d->started = false;
    d->stopped = true;
    ++d->generation;
    d->pollTimer.cancel();
    d->context.reset();
    d->publish(false);
}

bool EditorWindowActivityObserver::isStarted() const
{
    return d->started;
}

std::optional<bool> EditorWindowActivityObserver::lastPublished() const
{
    return d->published;
}

qint64 EditorWindowActivityObserver::generation() const
{
    return d->generation;
}
