#pragma once

// Keeps the preview of the mid-join dialog current: a tick every second redraws the
// countdowns, every tenth tick reloads the preview, and the dialog's "刷新" reloads it at
// once. The dialog's time is the service's clock at the preview plus the time measured
// here since then (a stopwatch reset by every successful reload), never the computer's.
//
// Listeners are told of every change. A tick that finds the join no longer relevant
// invalidates the controller once (the dialog closes as not confirmed). UI thread only.

#include "core/clock.h"
#include "entity/room/room_join_preview_entity.h"
#include "pages/spelling/join/room_join_confirmation.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class RoomJoinPreviewController : public std::enable_shared_from_this<RoomJoinPreviewController> {
public:
    static constexpr qint64 kTickMs = 1000;
    static constexpr int kTicksPerRefresh = 10;
    static constexpr const char *kEndedReason = "本场拼字已到结束时间，请选择其他房间";
    static constexpr const char *kRefreshFailed = "房间信息更新失败，请刷新后再加入";

    // Starts the stopwatch and the one-second timer.
    static std::shared_ptr<RoomJoinPreviewController> create(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                                             std::function<bool()> stillRelevant,
                                                             std::function<void()> onInvalidated);
    ~RoomJoinPreviewController();

    int addListener(std::function<void()> listener);
    void removeListener(int id);

    // Reloads the preview unless the dialog is gone, a reload runs or the join was
    // abandoned.
    void refresh();
    // The dialog is gone: the timer and the stopwatch stop.
    void dispose();

    const RoomJoinPreviewEntity &preview() const { return m_preview; }
    bool isRefreshing() const { return m_refreshing; }
    bool isDisposed() const { return m_disposed; }
    bool isInvalidated() const { return m_invalidated; }
    const std::optional<QString> &error() const { return m_error; }

    qint64 nowMillis() const;
    qint64 remainingMillis() const;
    qint64 elapsedMillis() const;
    QString remainingText() const { return formatDuration(remainingMillis(), true); }
    QString elapsedText() const { return formatDuration(elapsedMillis(), false); }
    // Why "确认加入" is not available; none when it is.
    std::optional<QString> unavailableReason() const;
    bool canConfirm() const;

    // "1 小时 0 分 0 秒", "1 分 1 秒", "0 秒": whole seconds, cut or (`roundUp`) taken up.
    static QString formatDuration(qint64 milliseconds, bool roundUp = false);

private:
    RoomJoinPreviewController(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                              std::function<bool()> stillRelevant, std::function<void()> onInvalidated);
    void tick();
    void notify();
    bool stillRelevant() const { return !m_stillRelevant || m_stillRelevant(); }
    static QCoro::Task<> runRefresh(std::shared_ptr<RoomJoinPreviewController> self);

    RoomJoinPreviewEntity m_preview;
    RoomJoinPreviewReload m_reload;
    std::function<bool()> m_stillRelevant;
    std::function<void()> m_onInvalidated;
    qint64 m_clockStart = 0;
    std::optional<qint64> m_clockStoppedAt;
    core::TimerHandle m_timer;
    int m_ticks = 0;
    bool m_refreshing = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
    bool m_invalidated = false;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 0;
};
