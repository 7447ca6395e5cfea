#pragma once

// The state of one chapter history dialog and everything it does with stored history:
// the chapter's versions and replay segments page by page, the selected version or the
// decoded segment with its playback, storage usage, clean-ups, the version limit, the
// replay settings, and the restore of a shown state through the request's callback.
// The dialog's views listen to `changes()` and re-read the state on every
// notification; they never touch the database themselves.
//
// Operations that read or write run one at a time (`busy`); one that starts while
// another runs does nothing. Every failure ends in `error`, the line the dialog shows.
// The controller belongs to the account session and database owner it was made in:
// once either changes it stops working for good (`isActive` false), silently, and the
// dialog keeps showing what was loaded. A login that expired (`tokenInvalid`) leaves
// the versions but closes the replay.
//
// Made with `create` when the dialog opens; `dispose` when it closes. UI thread only.

#include "core/clock.h"
#include "entity/history/history_entity.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/history/chapter_history_request.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class SyncIdentityRepairResult;
struct WriterTransaction;

class ChapterHistoryController : public std::enable_shared_from_this<ChapterHistoryController> {
    struct Private {};

public:
    static constexpr qint64 kPageSize = 40;

    // The playback speeds offered; 1.0 at first.
    static const QList<double> &speeds();
    // Between two automatic steps: 500 ms / speed, to the nearest millisecond.
    static qint64 playbackIntervalMs(double speed);

    // Listens to identity repairs and account events from here on.
    static std::shared_ptr<ChapterHistoryController> create(ChapterHistoryRequest request);
    ChapterHistoryController(Private, ChapterHistoryRequest request);
    ~ChapterHistoryController();
    ChapterHistoryController(const ChapterHistoryController &) = delete;
    ChapterHistoryController &operator=(const ChapterHistoryController &) = delete;

    // ---- state ----
    const ChapterHistoryRequest &request() const { return m_request; }
    // Replaced by the record a restore gives.
    const ChapterEntity &chapter() const { return m_chapter; }
    QString chapterId() const { return m_chapter.id.optional().value_or(QString()); }
    qint64 owner() const { return m_owner; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    ChapterHistoryView view() const { return m_view; }
    // Newest first; versions without their text.
    const QList<HistoryEntity> &backups() const { return m_backups; }
    const QList<ReplaySegment> &segments() const { return m_segments; }
    // With its text.
    const std::optional<HistoryEntity> &selectedBackup() const { return m_selectedBackup; }
    const std::optional<ReplaySegment> &selectedSegment() const { return m_selectedSegment; }
    const std::optional<ReplayDocument> &document() const { return m_document; }
    bool hasMoreBackups() const { return m_hasMoreBackups; }
    bool hasMoreSegments() const { return m_hasMoreSegments; }
    bool isBusy() const { return m_busy; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isRestoring() const { return m_restoring; }
    bool isPlaying() const { return m_playing; }
    double speed() const { return m_speed; }
    bool isPlaybackTimerActive() const { return m_playbackTimer.isActive(); }
    bool showDiff() const { return m_showDiff; }
    bool isLoaded(ChapterHistoryView view) const { return m_loadedViews.contains(int(view)); }
    const std::optional<QString> &error() const { return m_error; }
    qint64 totalReplayBytes() const { return m_totalReplayBytes; }
    qint64 chapterReplayBytes() const { return m_chapterReplayBytes; }
    qint64 backupBytes() const { return m_backupBytes; }
    bool isUsageLoaded() const { return m_usageLoaded; }
    qint64 runGeneration() const { return m_runGeneration; }
    bool isTokenInvalid() const { return m_tokenInvalid; }
    bool isDisposed() const { return m_disposed; }

    // ---- derived ----
    // Not disposed, and the database owner and account session are still the ones of
    // construction. The version operations need it.
    bool isActive() const;
    // Active with a valid login: the replay view and every replay operation need it.
    bool isCurrent() const;
    // The state shown: the replay document's frame, or the selected version (caret 0).
    std::optional<ReplayFrame> frame() const;
    // The shown state has the chapter's title and body.
    bool matchesCurrent() const;
    bool canRestore() const;
    bool canNext() const;
    bool canPrevious() const;
    bool atLatestEnd() const;

    // ---- operations ----
    // Writes every replay recorder's queue, then loads the first page of the view.
    QCoro::Task<> refresh();
    QCoro::Task<> changeView(ChapterHistoryView view);
    QCoro::Task<> loadMore();
    QCoro::Task<> selectBackup(HistoryEntity entry);
    QCoro::Task<> selectSegment(ReplaySegment segment);
    QCoro::Task<> loadUsage();
    // Deletes every version of this chapter.
    QCoro::Task<> clearBackups();
    // One of BackupPreferences' options; a lower limit trims every chapter at once.
    QCoro::Task<> setBackupLimit(qint64 limit);
    // This chapter's replay, replay older than `olderThanDays`, or without arguments all
    // replay of the database.
    QCoro::Task<> clearReplay(std::optional<qint64> olderThanDays = std::nullopt, bool thisChapter = false);
    // One of ReplayPreferences' capacities, in MiB; the oldest segments beyond it go.
    QCoro::Task<> setCapacity(qint64 mib);
    QCoro::Task<> setRecording(bool enabled);
    void toggleDiff(bool value);
    // The application is in front again: a replay view whose login has expired meanwhile
    // falls back to the versions (playback stopped, error cleared).
    void resumed();
    // Writes `frame` into the chapter through the request. True when it was restored
    // (the dialog then closes); false when refused or failed, with the reason in
    // `error`.
    QCoro::Task<bool> restore(ReplayFrame frame, bool fromReplay);
    void dispose();

    // ---- playback ----
    void pause();
    void seek(int position);
    // Moves `delta` steps, across segment boundaries (loading older pages as needed).
    QCoro::Task<> step(int delta, bool automatic = false);
    void togglePlay();
    // Values outside `speeds()` are ignored.
    void setSpeed(double value);

    EditorChangeNotifier &changes() { return m_changes; }

private:
    using Action = std::function<QCoro::Task<>()>;
    using DatabaseAction = std::function<QCoro::Task<>(WriterTransaction)>;

    void listen();
    void notify();
    QCoro::Task<> run(Action action);
    QCoro::Task<> database(DatabaseAction action);
    void recordFailure(std::exception_ptr error, qint64 generation);

    QCoro::Task<> loadBackups(bool more);
    QCoro::Task<> loadSegments(bool more);
    QCoro::Task<> selectSegmentAt(ReplaySegment segment, bool atEnd);
    QCoro::Task<std::optional<HistoryEntity>> readBackup(qint64 id);
    QCoro::Task<QList<HistoryEntity>> readBackupPage(qint64 limit, qint64 offset);
    QCoro::Task<QList<ReplaySegment>> readSegmentPage(std::optional<qint64> before, qint64 limit);
    // Runs `change` as a change of the replay settings or data (every recorder written
    // first, new segments afterwards), then reads what it changed.
    QCoro::Task<> changeReplay(Action change, bool reloadSegments);
    QCoro::Task<> readUsage();
    QCoro::Task<> reloadBackupsAfterCleanup();
    QCoro::Task<> reloadReplayAfterCleanup();
    void replaceIdentity(const SyncIdentityRepairResult &result);
    void onAccountEvent(bool tokenInvalid);
    void leaveReplayView();

    void seekTo(int position);
    qsizetype selectedSegmentIndex() const;
    // The next automatic step, one interval after the last began (`spentMs` ago).
    void schedulePlayback(qint64 spentMs = 0);
    static QCoro::Task<> playbackTick(std::shared_ptr<ChapterHistoryController> self);

    ChapterHistoryRequest m_request;
    ChapterEntity m_chapter;
    const qint64 m_owner;
    const qint64 m_sessionGeneration;
    ChapterHistoryView m_view = ChapterHistoryView::backups;
    QList<HistoryEntity> m_backups;
    QList<ReplaySegment> m_segments;
    std::optional<HistoryEntity> m_selectedBackup;
    std::optional<ReplaySegment> m_selectedSegment;
    std::optional<ReplayDocument> m_document;
    bool m_hasMoreBackups = false;
    bool m_hasMoreSegments = false;
    bool m_busy = false;
    bool m_loadingMore = false;
    bool m_restoring = false;
    bool m_playing = false;
    double m_speed = 1.0;
    core::TimerHandle m_playbackTimer;
    bool m_showDiff = false;
    QSet<int> m_loadedViews;
    std::optional<QString> m_error;
    qint64 m_totalReplayBytes = 0;
    qint64 m_chapterReplayBytes = 0;
    qint64 m_backupBytes = 0;
    bool m_usageLoaded = false;
    qint64 m_runGeneration = 0;
    bool m_tokenInvalid = false;
    bool m_disposed = false;

    std::unique_ptr<QObject> m_identityOwner;
    std::vector<EventSubscription> m_accountEvents;
    EditorChangeNotifier m_changes;
};
