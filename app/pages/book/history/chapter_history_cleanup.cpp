// The controller's storage side: usage figures, clearing versions and replay, the
// version limit, the replay capacity and the recording switch, and the reloads that
// follow a clean-up.

#include "pages/book/history/chapter_history_controller.h"

#include "core/clock.h"
#include "data/chapter_history/backup_preferences.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/tb_base.h"
#include "data/local/writer_database_exceptions.h"
#include "utils/argument_error.h"

#include <algorithm>

namespace {

// Settings are kept per database owner and found by the owner of the moment: a value
// meant for the account the dialog was opened in must not land in another's.
void requireHistoryOwner(const ChapterHistoryController &controller)
{
    // Throwing, where a plain return would do nothing else, also stops the caller's later steps;
    // historyFailureText() gives this exception no text, so the dialog shows no error for it.
    if (!controller.isActive()) throw WriterDatabaseSessionChangedException();
}

} // namespace

// Unlike loadUsage() this does not go through run(), so actions that already hold m_busy can await
// it as their last step. Calling loadUsage() from such an action would return at once without
// reading anything.
QCoro::Task<> ChapterHistoryController::readUsage()
{
    // A coroutine does not keep its object alive by itself. This copy in the coroutine frame does,
    // so the controller outlasts the awaits below even if its other holders let go meanwhile. The
    // other coroutines here start the same way for the same reason.
    auto self = shared_from_this();
    struct Figures {
        qint64 totalReplay = 0;
        qint64 chapterReplay = 0;
        qint64 backups = 0;
    };
    // The figures are gathered outside the controller and copied in only after the transaction has
    // finished and isActive() still holds, so a failed or outdated read leaves the earlier figures
    // untouched.
    auto figures = std::make_shared<Figures>();
    const QString chapterId = self->chapterId();
    // One transaction covers the three reads, so the total, this chapter's share and the backup
    // size describe the same state of the database.
    DatabaseAction read = [figures, chapterId](WriterTransaction transaction) -> QCoro::Task<> {
        const TBChapterReplay replay(transaction);
        QCoro::Task<qint64> total = replay.usage();
        figures->totalReplay = co_await std::move(total);
        QCoro::Task<qint64> chapter = replay.usage(chapterId);
        figures->chapterReplay = co_await std::move(chapter);
        const TBChapterHistory histories(transaction);
        QCoro::Task<qint64> backups = histories.usageBytes();
        figures->backups = co_await std::move(backups);
    };
    QCoro::Task<> reading = self->database(std::move(read));
    co_await std::move(reading);
    if (!self->isActive()) co_return;
    self->m_totalReplayBytes = figures->totalReplay;
    self->m_chapterReplayBytes = figures->chapterReplay;
    self->m_backupBytes = figures->backups;
    self->m_usageLoaded = true;
}

QCoro::Task<> ChapterHistoryController::loadUsage()
{
    auto self = shared_from_this();
    Action action = [self]() { return self->readUsage(); };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::clearBackups()
{
    auto self = shared_from_this();
    Action action = [self]() -> QCoro::Task<> {
        const QString chapterId = self->chapterId();
        DatabaseAction clear = [chapterId](WriterTransaction transaction) -> QCoro::Task<> {
            const TBChapterHistory histories(transaction);
            // Zero is the number of versions to keep, so this empties the chapter's history;
            // setBackupLimit() uses the sibling call with the new limit instead.
            QCoro::Task<qint64> clearing = histories.clearExcessHistory(chapterId, 0);
            co_await std::move(clearing);
        };
        QCoro::Task<> clearing = self->database(std::move(clear));
        co_await std::move(clearing);
        if (!self->isActive()) co_return;
        self->m_backups.clear();
        self->m_selectedBackup.reset();
        self->m_hasMoreBackups = false;
        // Forgetting the view as loaded makes changeView() read the list again when the user comes
        // back to it. When backups are on screen now, loadBackups() reads them at once and marks
        // the view loaded again.
        self->m_loadedViews.remove(int(ChapterHistoryView::backups));
        if (self->m_view == ChapterHistoryView::backups) {
            QCoro::Task<> loading = self->loadBackups(false);
            co_await std::move(loading);
        }
        QCoro::Task<> usage = self->readUsage();
        co_await std::move(usage);
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

// Lowering the limit deletes versions first and stores the setting second, so a failed trim leaves
// the old limit in force. With a current limit of 50, asking for 20 trims, stores and reloads the
// list; asking for 80 only stores and rereads the usage; asking for 50 returns without doing
// either.
QCoro::Task<> ChapterHistoryController::setBackupLimit(qint64 limit)
{
    auto self = shared_from_this();
    Action action = [self, limit]() -> QCoro::Task<> {
        BackupPreferences::validate(limit);
        const qint64 currentLimit = BackupPreferences::maxCount();
        if (limit == currentLimit) co_return;
        const bool shrinking = limit < currentLimit;
        if (shrinking) {
            DatabaseAction trim = [limit](WriterTransaction transaction) -> QCoro::Task<> {
                const TBChapterHistory histories(transaction);
                QCoro::Task<void> trimming = histories.clearAllExcessHistory(limit);
                co_await std::move(trimming);
            };
            QCoro::Task<> trimming = self->database(std::move(trim));
            co_await std::move(trimming);
        }
        // The trim was awaited, and the account may have changed in that time. No suspension lies
        // between this check and the call below, so the owner checked is the owner the setting is
        // stored for.
        requireHistoryOwner(*self);
        QCoro::Task<> storing = BackupPreferences::setMaxCount(limit);
        co_await std::move(storing);
        if (shrinking) {
            QCoro::Task<> reloading = self->reloadBackupsAfterCleanup();
            co_await std::move(reloading);
        }
        QCoro::Task<> usage = self->readUsage();
        co_await std::move(usage);
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

// Shared path of the replay changes, to be awaited inside a run() action. An exception from the
// change skips both the reload and the usage read and reaches run(), which records it. Pass false
// for reloadSegments only when the change deletes no replay, as setRecording() does.
QCoro::Task<> ChapterHistoryController::changeReplay(Action change, bool reloadSegments)
{
    auto self = shared_from_this();
    QCoro::Task<> changing = ChapterReplayRecorder::changeSettings(std::move(change));
    co_await std::move(changing);
    if (reloadSegments) {
        QCoro::Task<> reloading = self->reloadReplayAfterCleanup();
        co_await std::move(reloading);
    }
    QCoro::Task<> usage = self->readUsage();
    co_await std::move(usage);
}

// The two filters are independent: thisChapter narrows the deletion to the open chapter,
// olderThanDays to a cutoff time, and leaving out both passes no restriction to clear().
QCoro::Task<> ChapterHistoryController::clearReplay(std::optional<qint64> olderThanDays, bool thisChapter)
{
    auto self = shared_from_this();
    Action change = [self, olderThanDays, thisChapter]() -> QCoro::Task<> {
        std::optional<QString> chapterId;
        if (thisChapter) chapterId = self->chapterId();
        std::optional<qint64> before;
        // The cutoff is in milliseconds and is taken when the change runs, not when it was
        // requested. For 7 days, 604800000 is subtracted from the present time. A value of 0 still
        // sets a cutoff, namely now, and so differs from an absent value.
        if (olderThanDays) before = core::Clock::instance().nowMs() - *olderThanDays * 24 * 3600 * 1000;
        DatabaseAction clear = [chapterId, before](WriterTransaction transaction) -> QCoro::Task<> {
            const TBChapterReplay replay(transaction);
            QCoro::Task<void> clearing = replay.clear(chapterId, before);
            co_await std::move(clearing);
        };
        QCoro::Task<> clearing = self->database(std::move(clear));
        co_await std::move(clearing);
    };
    Action action = [self, change]() { return self->changeReplay(change, true); };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::setCapacity(qint64 mib)
{
    auto self = shared_from_this();
    Action change = [self, mib]() -> QCoro::Task<> {
        DatabaseAction trim = [mib](WriterTransaction transaction) -> QCoro::Task<> {
            const TBChapterReplay replay(transaction);
            // The option is given in MiB and trim() gets bytes: 512 becomes 536870912. The
            // multiplication is done in qint64, so capacities of several GiB do not overflow.
            QCoro::Task<void> trimming = replay.trim(mib * 1048576);
            co_await std::move(trimming);
        };
        QCoro::Task<> trimming = self->database(std::move(trim));
        co_await std::move(trimming);
        requireHistoryOwner(*self);
        QCoro::Task<> storing = ReplayPreferences::setMaxMiB(mib);
        co_await std::move(storing);
    };
    // This lambda is no coroutine, so the ArgumentError is thrown straight out of the call. run()
    // calls the action inside its try block and therefore catches it just like a failure from an
    // awaited step.
    Action action = [self, mib, change]() {
        // Checked before anything is trimmed: a capacity that cannot be stored must not
        // delete replay on its way to being refused.
        if (!ReplayPreferences::maxMiBOptions().contains(mib))
            throw ArgumentError(QStringLiteral("mib"), QStringLiteral("不支持的回放存储容量"), QString::number(mib));
        return self->changeReplay(change, true);
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::setRecording(bool enabled)
{
    auto self = shared_from_this();
    Action change = [self, enabled]() -> QCoro::Task<> {
        requireHistoryOwner(*self);
        QCoro::Task<> storing = ReplayPreferences::setEnabled(enabled);
        co_await std::move(storing);
    };
    // Switching the recording removes no segments, so the list, the selection and the playback
    // position are left as they are and only the usage is read again.
    Action action = [self, change]() { return self->changeReplay(change, false); };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::reloadBackupsAfterCleanup()
{
    auto self = shared_from_this();
    std::optional<qint64> remembered;
    if (self->m_selectedBackup) remembered = self->m_selectedBackup->id;
    // One read replaces what may have been several pages, so the list does not shrink back to the
    // first page. If kPageSize were 20 and 60 entries were loaded, 60 are asked for; with 5
    // loaded, 20 are.
    const qint64 limit = std::max<qint64>(self->m_backups.size(), kPageSize);
    QCoro::Task<QList<HistoryEntity>> reading = self->readBackupPage(limit, 0);
    const QList<HistoryEntity> page = co_await std::move(reading);
    if (!self->isActive()) co_return;
    self->m_backups = page;
    // A full page only suggests that more rows follow. If the table ends exactly there, the next
    // loadMore() gets an empty page and sets the flag to false.
    self->m_hasMoreBackups = page.size() == limit;

    std::optional<HistoryEntity> selected;
    if (remembered) {
        QCoro::Task<std::optional<HistoryEntity>> rereading = self->readBackup(*remembered);
        selected = co_await std::move(rereading);
    }
    // The remembered version may have been among those deleted. The newest remaining one then
    // takes its place, and with an empty list the selection becomes empty too.
    if (!selected && !page.isEmpty()) {
        QCoro::Task<std::optional<HistoryEntity>> newest = self->readBackup(page.first().id);
        selected = co_await std::move(newest);
    }
    if (!self->isActive()) co_return;
    self->m_selectedBackup = std::move(selected);
    self->m_loadedViews.insert(int(ChapterHistoryView::backups));
}

QCoro::Task<> ChapterHistoryController::reloadReplayAfterCleanup()
{
    auto self = shared_from_this();
    // Removed up front and inserted again only at the end, so a reload that throws or is cut short
    // leaves the view unloaded and changeView() reads it afresh.
    self->m_loadedViews.remove(int(ChapterHistoryView::replay));
    // Replay needs a valid login as well as the same session. Without it nothing is read, and the
    // old segments are dropped because the clean-up may have deleted them.
    if (!self->isCurrent()) {
        self->m_segments.clear();
        self->m_selectedSegment.reset();
        self->m_document.reset();
        self->m_hasMoreSegments = false;
        co_return;
    }
    const std::optional<ReplaySegment> remembered = self->m_selectedSegment;
    // Taken before the awaits and before m_document is reset, because selectSegmentAt() replaces
    // the document and the viewer's place in it would be lost.
    const int position = self->m_document ? self->m_document->position : 0;
    const qint64 limit = std::max<qint64>(self->m_segments.size(), kPageSize);
    QCoro::Task<QList<ReplaySegment>> reading = self->readSegmentPage(std::nullopt, limit);
    const QList<ReplaySegment> page = co_await std::move(reading);
    if (!self->isCurrent()) co_return;
    self->m_segments = page;
    self->m_hasMoreSegments = page.size() == limit;
    self->m_selectedSegment.reset();
    self->m_document.reset();

    // Segments are matched by id, since the page holds newly read objects. A remembered segment
    // that is not on the page counts as gone, and the first one is opened at its end instead.
    const auto kept = remembered ? std::find_if(page.cbegin(), page.cend(),
                                                [&](const ReplaySegment &s) { return s.id == remembered->id; })
                                 : page.cend();
    if (kept != page.cend()) {
        QCoro::Task<> selecting = self->selectSegmentAt(*kept, false);
        co_await std::move(selecting);
        if (self->isCurrent() && self->m_document) self->seekTo(position);
    } else if (!page.isEmpty()) {
        QCoro::Task<> selecting = self->selectSegmentAt(page.first(), true);
        co_await std::move(selecting);
    }
    if (self->isCurrent()) self->m_loadedViews.insert(int(ChapterHistoryView::replay));
}
