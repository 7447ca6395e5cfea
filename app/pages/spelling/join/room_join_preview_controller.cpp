/*
 * Drives a join preview from a timer: tick() checks relevance, tells the listeners and on every
 * tenth tick starts refresh(), whose coroutine runRefresh() swaps in a new preview or records an
 * error. m_preview and m_clockStart change together, because nowMillis() adds the time measured
 * since m_clockStart to the preview's server time, and the remaining and elapsed times rest on
 * that sum. Listeners get no data with the call; they read the getters.
 */
#include "pages/spelling/join/room_join_preview_controller.h"

#include "core/async.h"

std::shared_ptr<RoomJoinPreviewController> RoomJoinPreviewController::create(RoomJoinPreviewEntity preview,
                                                                             RoomJoinPreviewReload reload,
                                                                             std::function<bool()> stillRelevant,
                                                                             std::function<void()> onInvalidated)
{
    std::shared_ptr<RoomJoinPreviewController> controller(new RoomJoinPreviewController(
        std::move(preview), std::move(reload), std::move(stillRelevant), std::move(onInvalidated)));
    // The timer holds only a weak pointer, so it does not keep the controller alive; lock() keeps
    // it alive for the length of one tick.
    std::weak_ptr<RoomJoinPreviewController> weak = controller;
    controller->m_timer = core::Scheduler::instance().every(kTickMs, [weak] {
        if (const auto self = weak.lock()) self->tick();
    });
    return controller;
}

RoomJoinPreviewController::RoomJoinPreviewController(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                                     std::function<bool()> stillRelevant,
                                                     std::function<void()> onInvalidated)
    : m_preview(std::move(preview)), m_reload(std::move(reload)), m_stillRelevant(std::move(stillRelevant)),
      m_onInvalidated(std::move(onInvalidated)), m_clockStart(core::Clock::instance().monotonicMs())
{
}

RoomJoinPreviewController::~RoomJoinPreviewController() = default;

int RoomJoinPreviewController::addListener(std::function<void()> listener)
{
    const int id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void RoomJoinPreviewController::removeListener(int id)
{
    m_listeners.erase(id);
}

void RoomJoinPreviewController::notify()
{
    // A listener may remove itself (or others) while being told.
    const auto listeners = m_listeners;
    // The look-up skips a listener that an earlier one removed during this same round.
    for (const auto &[id, listener] : listeners)
        if (m_listeners.count(id) && listener) listener();
}

void RoomJoinPreviewController::tick()
{
    if (m_disposed || m_invalidated) return;
    if (!stillRelevant()) {
        // The flag is set before the callback runs, so a refresh() or canConfirm() reached from it
        // already sees the controller as invalidated.
        m_invalidated = true;
        m_timer.cancel();
        if (m_onInvalidated) m_onInvalidated();
        return;
    }
    ++m_ticks;
    notify();
    if (m_ticks % kTicksPerRefresh == 0) refresh();
}

void RoomJoinPreviewController::refresh()
{
    if (m_disposed || m_refreshing || m_invalidated) return;
    // Set before notify(), so listeners see the reload as running and a refresh() called by one of
    // them returns at once.
    m_refreshing = true;
    notify();
    core::spawnDetached(runRefresh(shared_from_this()), QStringLiteral("RoomJoinPreviewController.refresh"));
}

// The coroutine takes a shared pointer by value, which keeps the controller alive while the reload
// is awaited.
QCoro::Task<> RoomJoinPreviewController::runRefresh(std::shared_ptr<RoomJoinPreviewController> self)
{
    std::optional<RoomJoinPreviewEntity> fresh;
    std::optional<QString> error;
    try {
        QCoro::Task<RoomJoinPreviewEntity> loading = self->m_reload();
        fresh = co_await std::move(loading);
    } catch (const RoomJoinPreviewException &e) {
        error = e.message();
    } catch (...) {
        error = QString::fromUtf8(kRefreshFailed);
    }
    // The dialog may have closed during the wait; the state frozen by dispose() is then left as it
    // was.
    if (self->m_disposed) co_return;
    if (fresh) {
        self->m_preview = std::move(*fresh);
        // The new server time is counted from its arrival. After a failed reload the old preview
        // and its old start both stay, so the clock runs on without a jump.
        self->m_clockStart = core::Clock::instance().monotonicMs();
        self->m_error.reset();
    } else {
        self->m_error = error;
    }
    self->m_refreshing = false;
    self->notify();
}

void RoomJoinPreviewController::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_timer.cancel();
    m_clockStoppedAt = core::Clock::instance().monotonicMs();
    // Frees what the listeners captured, including shared pointers to this controller, which would
    // otherwise keep it alive.
    m_listeners.clear();
}

qint64 RoomJoinPreviewController::nowMillis() const
{
    // With a server time of 1,000,000, a start at 5,000 and a reading of 8,000, the result is
    // 1,003,000. After dispose() the stopped reading is used, so the result no longer moves.
    const qint64 now = m_clockStoppedAt.value_or(core::Clock::instance().monotonicMs());
    return m_preview.serverTimeEpochMillis.value_or(0) + (now - m_clockStart);
}

qint64 RoomJoinPreviewController::remainingMillis() const
{
    if (!m_preview.endsAtEpochMillis) return 0;
    return qMax<qint64>(0, *m_preview.endsAtEpochMillis - nowMillis());
}

qint64 RoomJoinPreviewController::elapsedMillis() const
{
    if (!m_preview.startedAtEpochMillis) return 0;
    return qMax<qint64>(0, nowMillis() - *m_preview.startedAtEpochMillis);
}

std::optional<QString> RoomJoinPreviewController::unavailableReason() const
{
    // A failed reload outranks the old preview, so joining stays blocked until a reload succeeds.
    if (m_error) return m_error;
    if (m_preview.canJoin == true) {
        if (remainingMillis() > 0) return std::nullopt;
        return QString::fromUtf8(kEndedReason);
    }
    const QString reason = m_preview.unavailableReason.value_or(QString());
    return reason.isEmpty() ? QString::fromUtf8(RoomJoinConfirmation::kCannotJoin) : reason;
}

bool RoomJoinPreviewController::canConfirm() const
{
    // Relevance is asked again here, since the last tick may be up to a second old.
    return !m_invalidated && !m_refreshing && !unavailableReason() && stillRelevant();
}

QString RoomJoinPreviewController::formatDuration(qint64 milliseconds, bool roundUp)
{
    qint64 seconds = milliseconds / 1000;
    // Rounding up turns 61,001 ms into 62 seconds, shown as 1 minute 2, where cutting gives 61. A
    // countdown with 1 ms left thus still shows one second, and zero appears only when nothing
    // remains.
    if (roundUp && milliseconds % 1000 > 0) ++seconds;
    seconds = qMax<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours != 0) return QStringLiteral("%1 小时 %2 分 %3 秒").arg(hours).arg(minutes).arg(rest);
    if (minutes == 0) return QStringLiteral("%1 秒").arg(rest);
    return QStringLiteral("%1 分 %2 秒").arg(minutes).arg(rest);
}
