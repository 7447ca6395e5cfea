#pragma once

// The sync engine: one object per process, created on first use (`instance()`), never
// torn down while the program runs.
//
// Besides running syncs it keeps the flags the rest of the application shows or
// obeys: whether unsynced local data exists, whether chapters are in conflict, whether
// the guest database holds content, whether a sync or a cloud-fragment cleanup runs,
// and the last failure. A check every second keeps the first three current; it stores
// nothing unless the same user is still logged in after each of its waits, so the
// state of one account never reaches the flags of another.
//
// It also remembers which record ids it replaced for the logged-in user, answers for
// any view which id an old one has become, and tells the views that listen.
//
// UI thread only. Coroutines hold the engine alive and re-check the account after
// every wait.

#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_identity_repair_result.h"
#include "event/event_bus.h"
#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CancelToken;
class ResponseEntity;
struct SyncStateUpdateEvent;
enum class SyncErrorKind;
enum class SyncTriggerSource;

// The guest-content flag changed (`value` is the new one).
struct GuestContentChangedEvent : BusEvent {
    explicit GuestContentChangedEvent(bool value) : value(value) {}
    const bool value;
};

class SyncUtil : public std::enable_shared_from_this<SyncUtil> {
public:
    static constexpr const char *kAutoSyncDurationKey = "autoSyncDuration";
    static constexpr qint64 kLocalDataCheckIntervalMs = 1000;
    static constexpr const char *kSessionChangedReason = "账号会话已变更";

    // Cleanup refusals and outcomes (replies with status -1).
    static constexpr const char *kCleanupNotReady = "请在账号数据准备完成后重试";
    static constexpr const char *kCleanupBusy = "正在同步或清理，请稍后重试";
    static constexpr const char *kCleanupAccountSwitched = "账号已切换，已停止本次清理";
    static constexpr const char *kCleanupFailed = "本机内容保存或云端清理未完成，请稍后重试";

    // The engine, created on first use with the installed neighbours.
    static SyncUtil &instance();
    static SyncUtil &_getInstance() { return instance(); }
    static std::shared_ptr<SyncUtil> instancePtr();
    // Whether the engine has been created (asking creates nothing).
    static bool exists();
    // The neighbours the engine is created with (before it exists; tests). Null puts
    // the production set back.
    static void installNeighbours(std::shared_ptr<SyncEngineNeighbours> neighbours);
    // The neighbours the sync uses now: the engine's once it exists, else the installed
    // set (the production set when none was installed). Creates no engine.
    static std::shared_ptr<SyncEngineNeighbours> currentNeighbours();

    // A sync or a cloud-fragment cleanup runs. False when the engine was never
    // created; never creates it.
    static bool hasActiveOperation();

    SyncUtil(const SyncUtil &) = delete;
    SyncUtil &operator=(const SyncUtil &) = delete;
    ~SyncUtil();

    const SyncEngineNeighbours &neighbours() const { return *m_neighbours; }

    // Drops the engine's timers and listeners; work still in flight stores and fires
    // nothing afterwards (the engine is being replaced: tests' fresh singletons).
    void _close();

    // ---- run state (set by the sync run) ----------------------------------------------
    bool isSyncing() const { return m_isSyncing; }
    void _setSyncing(bool syncing) { m_isSyncing = syncing; }
    const std::shared_ptr<CancelToken> &syncCancelToken() const { return m_syncCancelToken; }
    void _setSyncCancelToken(std::shared_ptr<CancelToken> token);
    bool isClearingFragments() const { return m_isClearingFragments; }

    // Starts a sync run with `trigger` without waiting for it. Until the run is
    // plugged in (setRunStarter) it only logs that cloud sync is unavailable.
    void startSync(SyncTriggerSource trigger);
    using RunStarter = std::function<void(SyncTriggerSource)>;
    void setRunStarter(RunStarter starter) { m_runStarter = std::move(starter); }

    // The prompt of a manual sync asked for while nobody is logged in ("单机模式"). The
    // screens install how it is shown; without them it is logged.
    void showLoginPrompt();
    static void setLoginPromptPresenter(std::function<void()> presenter);

    // ---- flags ------------------------------------------------------------------------
    bool isExistsDirty() const { return m_isExistsDirty; }
    // Fires DirtyDataUpdateEvent only when the value changes.
    void setIsExistsDirty(bool value);
    bool isExistsConflict() const { return m_isExistsConflict; }
    // Fires ConflictDataUpdateEvent only when the value changes.
    void setIsExistsConflict(bool value);
    bool isCheckingLocalData() const { return m_isCheckingLocalData; }

    // The stored guest-content value and the session generation it was stored at.
    bool guestContent() const { return m_guestContent; }
    qint64 guestContentSession() const { return m_guestContentSession; }
    // False while logged in; else the stored value when the session and its data are
    // ready and it was stored in the current session generation.
    bool hasGuestContent() const;
    // Stamps the current generation, then stores the value (GuestContentChangedEvent
    // only on a real change).
    void _setGuestContent(bool value);

    // The error flag while logged in, else false.
    bool hasSyncError() const;
    SyncErrorKind lastErrorKind() const { return m_lastErrorKind; }
    // The last error event while logged in, else none.
    std::shared_ptr<const SyncStateUpdateEvent> lastFailure() const;
    // Applies a fired event to the failure state: an error sets the flag, its kind and
    // the last failure; a start clears the flag; a finish clears the flag and the last
    // failure.
    void _noteFiredEvent(const SyncStateUpdateEvent &event);

    // ---- automatic sync -------------------------------------------------------------
    qint64 autoSyncDuration() const { return m_autoSyncDuration; }
    // Keeps the minutes and stores them under "autoSyncDuration"; completes once
    // written. The caller then runs checkAutoSyncTimer.
    QCoro::Task<void> setAutoSyncDuration(qint64 minutes);
    // Restarts the periodic automatic sync from the current minutes (none below 1).
    void checkAutoSyncTimer();
    bool isAutoSyncTimerActive() const { return m_autoSyncTimer.isActive(); }

    // ---- local data checks -----------------------------------------------------------
    // Any dirty row of the fourteen synced tables, or a visibility change waiting for
    // upload, in the current database.
    QCoro::Task<bool> checkExistsDirtyData(WriterSession session);
    // Any chapter in sync conflict in the current database.
    QCoro::Task<bool> checkExistsConflictData(WriterSession session);
    // The check that runs every second.
    QCoro::Task<void> _checkLocalDataState();
    // False without an id, while the account's data may not be synced or a local-data
    // progress shows; else whether the logged-in user has that id.
    bool _isCurrentLoginUser(std::optional<qint64> userId) const;
    // Whether the guest database (the current one while logged out) holds a live book
    // or memo; stored only while still logged out with a ready session.
    QCoro::Task<void> _checkGuestContent(WriterSession session);

    // True when the service's sequence number is ahead of the local one; false on any
    // doubt (another user, a failed or malformed reply, a session change).
    QCoro::Task<bool> checkServerData();

    // Saves everything the open editors hold; failures pass to the caller.
    QCoro::Task<void> _flushCurrentEditorData();

    // Asks the service to clear what is left of content deleted in the cloud. Never
    // throws: refusals and failures are replies with status -1.
    QCoro::Task<ResponseEntity> clearCloudFragments();

    // ---- identities -------------------------------------------------------------------
    // The newest id that replaced `id` for the logged-in user, else `id`.
    QString resolveIdentity(const QString &kind, const QString &id) const;
    // Listens under `owner` (replacing its earlier listener) until it is unregistered
    // or destroyed. When replacements are remembered for the logged-in user, the
    // listener hears all of them at once.
    void registerIdentityRepairListener(QObject *owner, SyncIdentityRepairListener listener);
    void registerIdentityRepairListener(QObject *owner, SyncIdentityRepairHandler handler);
    void unregisterIdentityRepairListener(QObject *owner);
    bool hasIdentityRepairListener(const QObject *owner) const;
    // After a repair committed in `session`: remembers the replacements for the
    // logged-in user and calls every listener in registration order with them. Fails
    // with the session-changed error once `session` has ended.
    QCoro::Task<void> _publishIdentityRepair(SyncIdentityRepairResult result, WriterSession session);
    // Every replacement remembered and the user they belong to (diagnostics, tests).
    SyncIdentityRepairResult rememberedIdentityRepairs() const;
    std::optional<qint64> identityRepairUserId() const { return m_identityRepairUserId; }

private:
    explicit SyncUtil(std::shared_ptr<SyncEngineNeighbours> neighbours);
    // The construction steps that need the engine's shared owner.
    void _internal();

    void onAccountSessionChanged();
    void rememberIdentityRepairs(const SyncIdentityRepairResult &result);

    struct IdentityListener {
        QPointer<QObject> owner;
        const QObject *key = nullptr;
        SyncIdentityRepairListener listener;
        QMetaObject::Connection destroyedConnection;
    };

    std::shared_ptr<SyncEngineNeighbours> m_neighbours;

    bool m_closed = false;
    bool m_isSyncing = false;
    bool m_isClearingFragments = false;
    std::shared_ptr<CancelToken> m_syncCancelToken;
    std::shared_ptr<CancelToken> m_cleanupCancelToken;
    bool m_isExistsDirty = false;
    bool m_isExistsConflict = false;
    bool m_isCheckingLocalData = false;
    QString m_lastCheckFailure;
    bool m_guestContent = false;
    qint64 m_guestContentSession = -1;
    qint64 m_autoSyncDuration = 0;
    bool m_hasError = false;
    SyncErrorKind m_lastErrorKind;
    std::shared_ptr<const SyncStateUpdateEvent> m_lastFailure;

    QMap<QString, QMap<QString, QString>> m_identityRepairs;
    std::optional<qint64> m_identityRepairUserId;
    std::vector<IdentityListener> m_identityListeners;

    RunStarter m_runStarter;
    core::TimerHandle m_autoSyncTimer;
    core::TimerHandle m_localDataTimer;
    std::vector<EventSubscription> m_subscriptions;
};
