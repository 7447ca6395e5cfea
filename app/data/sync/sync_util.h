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
// A sync run (doSync) saves the editors' pending work, checks the device, reads the
// service's sequence number, pulls, pushes every dirty kind in a fixed order, pulls
// again and syncs content visibility, announcing each step as a SyncStateUpdateEvent.
// One run at a time; every request and database step of a run belongs to the account
// session the run started in, and an account switch abandons the run without a word.
//
// UI thread only. Coroutines hold the engine alive and re-check the account after
// every wait.

#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_run_gap.h"
#include "event/event_bus.h"
#include "core/clock.h"

#include "entity/http/http_failure_kind.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class API;
class CancelToken;
struct ChapterEntity;
struct SyncCloudBookLookup;
struct SyncCloudBooks;
struct SyncConflictCopyFetch;
struct SyncConflictFetches;
class ResponseEntity;
class SyncRunSteps;
struct SyncRequest;
struct WriterTransaction;
struct SyncStateUpdateEvent;
enum class SyncErrorKind;
enum class SyncDataCategory;
enum class SyncDataDirection;
enum class _IdentityRepairStatus;
enum class SyncTriggerSource;
using SyncDeletedIds = QMap<QString, QStringList>;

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

    // Starts a sync run with `trigger` without waiting for it (doSync, unless a test
    // put another starter in its place with setRunStarter).
    void startSync(SyncTriggerSource trigger);
    using RunStarter = std::function<void(SyncTriggerSource)>;
    void setRunStarter(RunStarter starter) { m_runStarter = std::move(starter); }

    // ---- the sync run ---------------------------------------------------------------
    // The steps the rest of the sync engine provides (before the engine exists; tests).
    // Null puts the production set back.
    static void installRunSteps(std::shared_ptr<SyncRunSteps> steps);
    const std::shared_ptr<SyncRunSteps> &runSteps() const { return m_runSteps; }

    // One sync run for the logged-in account, or its refusal; returns when it is over.
    // Errors of the run end as error events and log lines, never as exceptions.
    QCoro::Task<void> doSync(SyncTriggerSource trigger);
    // The body of a run, inside the run's account session.
    QCoro::Task<void> _performSync(WriterSession session);
    // The push: every step in its order; the first failure ends it.
    QCoro::Task<bool> _doPush(WriterSession session);

    // The only way the run and its kind handlers publish events. Dropped once
    // `session` has ended; an error is classified and given its user text, kept as the
    // last failure and logged.
    void _fireEvent(const SyncStateUpdateEvent &event, const WriterSession &session);
    // The syncing event of rows a step moved: their direction, kind and ids, with the
    // reply's message.
    void _fireDataSynced(SyncDataDirection direction, SyncDataCategory category, QStringList ids,
                         const QString &message, const WriterSession &session);

    // False while logged out; else whether dirty data exists. Stored as the indicator.
    QCoro::Task<bool> refreshExistsDirtyData();

    // A progress number of a reply: an integer as it is, another number truncated, a
    // text parsed as a decimal integer; 0 for anything else.
    static qint64 _parseProgressInt(const nlohmann::ordered_json &value);
    // What this run will move: the service's count of records to pull (only when it is
    // ahead; 0 when the summary cannot be read) plus the local dirty rows.
    QCoro::Task<qint64> _estimateSyncProgressTotal(qint64 localUsn, qint64 serverUsn, bool isFull,
                                                   WriterSession session);
    // The dirty rows of the fourteen synced tables (chapters in conflict not counted).
    QCoro::Task<qint64> _getLocalPushTotal(WriterSession session);

    // One request of the run, with the run's cancel token. Reads (and a request that
    // asks for it) are tried again after a connection failure, a time-out or an
    // unavailable server: three attempts, 350 ms and 1000 ms apart. The failure kind
    // and status of the reply are kept for the failure texts. Throws
    // WriterDatabaseSessionChangedException once `session` has ended, before or after
    // any attempt.
    QCoro::Task<ResponseEntity> _requestSync(API api, SyncRequest request, WriterSession session);

    // A pull page in one transaction: the editors' pending work is saved first (else
    // the page is not applied: error "本机内容保存失败，已停止应用云端变更，请重试");
    // rows the cloud deleted that still hold local changes are kept under new ids, which
    // are then published, with the "本机保留" toast once per run. True when the
    // transaction committed and `apply` ran.
    using PullApply = std::function<QCoro::Task<void>(WriterTransaction transaction)>;
    using PullShouldApply = std::function<QCoro::Task<bool>(WriterTransaction transaction)>;
    QCoro::Task<bool> _runPullTransaction(PullApply apply, SyncDeletedIds deletedIds, PullShouldApply shouldApply,
                                          WriterSession session);
    // Local work kept under new ids as a "本机保留" copy: the replacements go to the open
    // pages, and the run tells the author once.
    QCoro::Task<void> _publishPreservedCopies(SyncIdentityRepairResult replacements, WriterSession session);
    // The failure text of a reply accepted with status 200 whose data is unusable.
    static constexpr const char *kMalformedSyncReply = "服务器响应格式异常";
    static constexpr const char *kPullFlushFailed = "本机内容保存失败，已停止应用云端变更，请重试";
    static constexpr const char *kPreservedCopyToast = "云端已删除的内容含有未上传修改，已保留为“本机保留”副本";

    // Status 409 with {"conflictType": "content_version", "dataType": dataType}.
    static bool _isContentVersionConflict(const ResponseEntity &reply, const QString &dataType);

    // The one retry rule of content-version conflicts, for every kind that can meet
    // them (chapters, memo notes). A push pass reports such a conflict only while
    // `contentRetries` is below kContentVersionRetries (afterwards it fails like any
    // refusal); the rule then pulls the kind and runs a fresh pass, which re-reads its
    // dirty rows, with the count raised. A pass whose ids were repaired runs again
    // with the count back at 0. At most two pulls and three passes per conflict chain.
    static constexpr int kContentVersionRetries = 2;
    enum class PushPassOutcome { succeeded, failed, contentVersionConflict, identityRepaired };
    using PushPass = std::function<QCoro::Task<PushPassOutcome>(int contentRetries)>;
    using ContentVersionPull = std::function<QCoro::Task<bool>()>;
    static QCoro::Task<bool> _pushWithContentVersionRetries(PushPass pass, ContentVersionPull pull);
    // The conflict may still be answered by a pull and a fresh pass.
    static bool _mayRetryContentVersionConflict(const ResponseEntity &reply, const QString &dataType,
                                                int contentRetries)
    {
        return contentRetries < kContentVersionRetries && _isContentVersionConflict(reply, dataType);
    }

    // The run's state, as the run and its kind handlers share it.
    SyncTriggerSource activeTrigger() const { return m_activeTrigger; }
    HttpFailureKind lastHttpFailureKind() const { return m_lastHttpFailureKind; }
    int lastHttpStatus() const { return m_lastHttpStatus; }
    bool localDataSaved() const { return m_localDataSaved; }
    qint64 progressTotal() const { return m_progressTotal; }
    bool booksPushed() const { return m_booksPushed; }
    // Books that went up also end the push's shared read of the cloud's books: what the
    // cloud holds has changed.
    void _setBooksPushed(bool value);
    // The last sync usn read when the push began.
    qint64 pushBaseUsn() const { return m_pushBaseUsn; }
    // Id repairs per data type in the current push.
    QMap<QString, int> &identityRepairCounts() { return m_identityRepairCounts; }
    // Rows this run left behind (unreadable, or refused on their own): still dirty,
    // counted in the run's failure text.
    int skippedRowCount() const { return m_skippedRows; }
    void _noteSkippedRows(int count) { m_skippedRows += count; }
    // One row of the kind left behind; a row a later step leaves behind again (the
    // second book push) is counted once.
    void _noteSkippedRow(const QString &dataType, const QString &id)
    {
        const QString key = dataType + QLatin1Char('/') + id;
        if (m_skippedRowKeys.contains(key)) return;
        m_skippedRowKeys.insert(key);
        ++m_skippedRows;
    }
    // Books whose chapters wait for a later run: the service refused the book itself (it
    // stays dirty), so nothing may go up under it in this push. The chapter push leaves
    // their dirty chapters behind, counted like any row left behind; every other book and
    // every later step goes on.
    const QSet<QString> &heldBackBooks() const { return m_heldBackBooks; }
    void _holdBackBook(const QString &bookId) { m_heldBackBooks.insert(bookId); }
    // What this run left out because the build cannot sync it yet (see SyncRunGap), in
    // the order met; the run's closing notice names it.
    const QList<SyncRunGap> &runGaps() const { return m_runGaps; }
    void _noteRunGap(SyncRunGap gap) { m_runGaps.append(std::move(gap)); }
    // "备忘录、角色暂不支持同步，其余内容已同步": the notice of a run with gaps.
    static QString _runGapsNotice(const QList<SyncRunGap> &gaps);

    // Shows a short notice; the screens install how (without them it is logged).
    void showToast(const QString &text);
    static void setToastPresenter(std::function<void(const QString &)> presenter);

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
    // A refused upload of `kind` that carried `pushedIds`: when the reply names ids the
    // service will not take, gives those records new ids, publishes them and says
    // `repaired` (upload again); `failed` after its own error event (the fourth
    // conflict of a kind in one push pass, or a repair that did not commit);
    // `notConflict` for any other refusal. A session change passes on.
    static constexpr int kIdentityRepairsPerPass = 3;
    static constexpr const char *kIdentityRepeatedConflict = "同步标识连续冲突，请稍后重试";
    static constexpr const char *kIdentityRepairFailed = "同步数据修复失败，请联系客服";
    static constexpr const char *kIdentityRepaired = "已修复同步标识，正在重新上传";
    QCoro::Task<_IdentityRepairStatus> _repairIdentityConflict(ResponseEntity reply, SyncDataCategory category,
                                                               QString kind, QStringList pushedIds,
                                                               WriterSession session);
    // Every replacement remembered and the user they belong to (diagnostics, tests).
    SyncIdentityRepairResult rememberedIdentityRepairs() const;
    std::optional<qint64> identityRepairUserId() const { return m_identityRepairUserId; }

    // ---- groups and books (sync_push_groups_books.cpp) -------------------------------
    // The first steps of the push, each true to let the push go on and false after its
    // own error event.
    QCoro::Task<bool> _pushGroup(WriterSession session);
    QCoro::Task<bool> _repairCloudDeletedLocalBooksBeforePush(WriterSession session);
    QCoro::Task<bool> _pushBook(WriterSession session);
    QCoro::Task<bool> _uploadBookCover(WriterSession session);
    // The cloud state of a parent book could not be settled before its children go up.
    static constexpr const char *kParentBookCheckUnsettled = "书籍状态检查未完成，请重试同步";
    static constexpr const char *kParentBookCheckStarted = "正在核对章节所属的书籍";
    static constexpr const char *kParentBookCheckStage = "正在检查待上传章节";
    // "image/png" for "png", … ; "image/" + ext for the rest.
    static QString _getImageMimeType(const QString &ext);
    // The lower-case letters and digits after the path's last "."; "jpg" when none.
    static QString _getFileExt(const QString &path);
    // The file a book's cover value names when it is a cover picked on this device and
    // waiting for upload: a relative path under "vrek_images/" without "..", whose
    // canonical path (links followed) stays inside that folder of the data directory
    // and is a regular file. None for every other value (a storage key, an empty text,
    // a path that leads elsewhere).
    static std::optional<QString> _localCoverFile(const QString &cover);

    // ---- the book tree (sync_push_book_tree.cpp, sync_pull_chapters.cpp) ----------
    // Each step gives true to let the push go on, false after its own error event.
    QCoro::Task<bool> _repairOrphanVolumesBeforePush(WriterSession session);
    QCoro::Task<bool> _pushVolume(WriterSession session);
    QCoro::Task<bool> _repairOrphanChaptersBeforePush(WriterSession session);
    // The deleted chapters (`deleted`) or the live ones, in size-bounded compressed
    // batches; a content-version refusal pulls the chapters and runs the pass again
    // (at most twice).
    QCoro::Task<bool> _pushChapter(bool deleted, WriterSession session);
    QCoro::Task<bool> _pushStatistic(WriterSession session);
    // The chapters changed in the cloud after `afterUsn`; a chapter changed on both
    // sides keeps both texts (the cloud's in book_chapter_conflict).
    QCoro::Task<bool> _pullChapter(qint64 afterUsn, bool isFull, WriterSession session);
    // True: the parent book was brought back from the cloud; false: the cloud has no
    // such live book (or the id is blank); none: unknown, or the write failed.
    QCoro::Task<std::optional<bool>> _recoverParentBookBeforeChapterPush(QString bookId, WriterSession session);
    // The books the cloud holds live. A push reads its book list once and shares it
    // among the checks that need it (the check of cloud-deleted books before the book
    // push and the parent checks of volumes and chapters), until books of its own went
    // up; outside a push every call reads the list. None when it could not be read.
    QCoro::Task<std::optional<SyncCloudBooks>> _activeCloudBooks(WriterSession session);
    // The live cloud book with that id, from the cloud's book list.
    QCoro::Task<SyncCloudBookLookup> _lookupActiveCloudBook(QString bookId, WriterSession session);
    // None when the lookup could not finish.
    QCoro::Task<std::optional<bool>> _hasActiveCloudBook(QString bookId, WriterSession session);
    // A dirty orphan row: a volume that never reached the service is removed, any other
    // row turned into a deletion to upload. True when its transaction committed.
    QCoro::Task<bool> _markOrphanVolumeExpunged(QString volumeId, QString bookId, WriterSession session);
    // A synced chapter becomes a deletion; one without a usn is left to _keepOrphanChapters.
    QCoro::Task<bool> _markOrphanChapterExpunged(QString chapterId, QString bookId, WriterSession session);
    // The never-uploaded pending chapters of a book that exists neither here nor in the
    // cloud are kept, never deleted: under new ids, titled with "（本机保留）", in a new
    // local book named after the lost one. True when its transaction committed.
    QCoro::Task<bool> _keepOrphanChapters(QString bookId, WriterSession session);
    // Applies the cloud's deletion of a synced local book in a pull transaction (local
    // work under it kept under new ids first); with `requireClean` only a clean book.
    QCoro::Task<bool> _deleteCloudDeletedLocalBook(QString bookId, bool requireClean, WriterSession session);
    // Fires kParentBookCheckUnsettled; false.
    bool _parentCheckFailed(const WriterSession &session);

    // ---- chapter conflicts (sync_chapter_conflict.cpp; its header has the records) ----
    // While a chapter's counter is above 0 nothing writes it: the editor skips its saves.
    void beginResolvingConflictChapters(const QStringList &chapterIds);
    void endResolvingConflictChapters(const QStringList &chapterIds);
    bool isResolvingConflictChapter(const QString &chapterId) const;
    // The open book editor's reload of chapters whose conflict was resolved; the editor
    // registers it when it opens and clears it (an empty function) when it closes.
    using ConflictChapterReloader = std::function<QCoro::Task<void>(QSet<QString> chapterIds)>;
    void setConflictChapterReloader(ConflictChapterReloader reloader);
    bool hasConflictChapterReloader() const { return bool(m_conflictChapterReloader); }
    QCoro::Task<void> reloadResolvedConflictChapters(QSet<QString> chapterIds);
    // Conflicted chapters without their cloud copy: fetched again, or kept with the
    // local text when the service says it has no such chapter. Gives how many were
    // repaired.
    QCoro::Task<int> repairMissingConflictData();
    // The cloud copy of a conflicted chapter: the stored one, else fetched once for all
    // callers asking at the same time.
    QCoro::Task<SyncConflictCopyFetch> recoverMissingConflictChapter(QString chapterId);
    // The fetch itself (GET "/app/sync/pull/chapterById"); never throws for HTTP
    // failures.
    QCoro::Task<SyncConflictCopyFetch> _recoverMissingConflictChapter(QString chapterId);
    // Resolves the chapter by keeping its local text (no cloud copy can be had); true
    // when that was written.
    QCoro::Task<bool> _keepLocalForMissingConflict(ChapterEntity chapter);
    // Fetches running now, by chapter id (tests).
    int missingConflictFetchCount() const;

private:
    SyncUtil(std::shared_ptr<SyncEngineNeighbours> neighbours, std::shared_ptr<SyncRunSteps> steps);
    // The construction steps that need the engine's shared owner.
    void _internal();

    void onAccountSessionChanged();
    void rememberIdentityRepairs(const SyncIdentityRepairResult &result);
    // The end of a run that moved everything it could: finished, or the failure text of
    // the rows it had to leave behind.
    void finishRun(bool visibilityOk, const QString &visibilityError, const WriterSession &session);
    // Saves what the editors hold for a step of a run; gives the failure's description,
    // none when everything was saved. A session change passes on.
    QCoro::Task<std::optional<QString>> flushEditorsForSync(WriterSession session);
    // _fireEvent; `mentionSkippedRows` adds the count of rows left behind to an error.
    void publishEvent(const SyncStateUpdateEvent &event, const WriterSession &session, bool mentionSkippedRows);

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

    std::shared_ptr<SyncRunSteps> m_runSteps;
    SyncTriggerSource m_activeTrigger;
    HttpFailureKind m_lastHttpFailureKind = HttpFailureKind::none;
    int m_lastHttpStatus = -1;
    bool m_localDataSaved = false;
    qint64 m_progressTotal = 0;
    bool m_preservedCopyNoticeShown = false;
    bool m_booksPushed = false;
    // The running push's read of the cloud's books (empty until read, or once books went
    // up); it lives as long as that push.
    std::weak_ptr<std::optional<SyncCloudBooks>> m_pushCloudBooks;
    qint64 m_pushBaseUsn = 0;
    QMap<QString, int> m_identityRepairCounts;
    int m_skippedRows = 0;
    QSet<QString> m_skippedRowKeys;
    QSet<QString> m_heldBackBooks;
    QList<SyncRunGap> m_runGaps;

    QHash<QString, int> m_resolvingConflictChapters;
    std::shared_ptr<SyncConflictFetches> m_missingConflictFetches;
    ConflictChapterReloader m_conflictChapterReloader;

    RunStarter m_runStarter;
    core::TimerHandle m_autoSyncTimer;
    core::TimerHandle m_localDataTimer;
    std::vector<EventSubscription> m_subscriptions;
};
