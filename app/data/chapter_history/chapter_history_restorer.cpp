/*
 * Replaces a chapter's stored title and body with those of a given frame. `writeToCurrentDatabase`
 * captures the session, the limits and the replay switch once, then runs `write` as the body of a
 * transaction. `write` checks the request against the stored row before it changes anything, then
 * stores the old text, updates the row, appends the replay step and trims. Refusals are thrown, so
 * they leave the transaction body as failures whatever was written before them.
 */
#include "data/chapter_history/chapter_history_restorer.h"

#include "core/clock.h"
#include "data/chapter_history/backup_preferences.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "utils/id_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"

#include <algorithm>

namespace {

[[noreturn]] void refuseRestore(const char16_t *message)
{
    throw StateError(QString::fromUtf16(message));
}

// An empty function counts as a refusal; calling it would throw std::bad_function_call instead of
// the message meant for the author.
void checkRestoreStillWanted(const ChapterHistoryRestorer::CanWrite &canWrite)
{
    if (!canWrite || !canWrite()) refuseRestore(u"编辑状态已变化，请重新打开章节历史");
}

// A chapter without a title compares equal to one whose title is empty.
QString restoreTitleOf(const ChapterEntity &chapter)
{
    return chapter.title.optional().value_or(QString());
}

ReplayFrame restoreFrame(const QString &title, const QString &content, qint64 caret, qint64 time)
{
    ReplayFrame frame;
    frame.title = title;
    frame.content = content;
    // The caret counts UTF-16 units and may come from a different text. With a body of 10 units,
    // 25 becomes 10 and -1 becomes 0.
    frame.caretOffset = std::clamp<qint64>(caret, 0, content.size());
    frame.wordCount = StringUtil::getTextContentCount(content);
    frame.time = time;
    return frame;
}

} // namespace

QCoro::Task<ChapterEntity> ChapterHistoryRestorer::write(WriterTransaction transaction, qint64 maxCount,
                                                         CanWrite canWrite, ChapterEntity snapshot,
                                                         qint64 replayCapBytes, bool replayEnabled, ReplayFrame frame)
{
    checkRestoreStillWanted(canWrite);
    const TBChapter chapters(transaction);
    const TBChapterHistory histories(transaction);
    if (!snapshot.id.isSet()) refuseRestore(u"章节已删除，无法恢复");
    const QString chapterId = snapshot.id.value();

    QCoro::Task<std::optional<ChapterEntity>> finding = chapters.findChapter(chapterId);
    std::optional<ChapterEntity> stored = co_await std::move(finding);
    // The missing row is tested first, because the other two tests dereference `stored`.
    if (!stored || stored->deletedAt != 0 || stored->expunged == 1) refuseRestore(u"章节已删除，无法恢复");
    if (stored->isConflict()) refuseRestore(u"请先处理章节同步冲突，再恢复历史");
    // Only the title and body are compared; a stored caret that differs from the snapshot's does
    // not stop the restore.
    if (stored->content != snapshot.content || restoreTitleOf(*stored) != restoreTitleOf(snapshot))
        refuseRestore(u"正文已更新，请重新打开章节历史");

    const qint64 now = core::Clock::instance().nowMs();
    const ReplayFrame current = restoreFrame(restoreTitleOf(*stored), stored->content, stored->lastInputPosition, now);
    // The time and word count that came with `frame` are dropped: the count is taken from the text
    // again and both frames share `now`.
    const ReplayFrame target = restoreFrame(frame.title, frame.content, frame.caretOffset, now);
    // The caret is not compared, so a restore that would only move it adds no version and no
    // replay step.
    if (target.title == current.title && target.content == current.content) co_return *stored;

    // The replaced text becomes the newest version, even when the newest stored one
    // carries this very millisecond or a later one (a clock set back).
    QCoro::Task<std::optional<HistoryEntity>> findingLatest = histories.findLatestHistoryByChapterId(chapterId);
    // Looked up before the insert below, since afterwards the newest version could be the inserted
    // row itself.
    const std::optional<HistoryEntity> latest = co_await std::move(findingLatest);
    HistoryEntity replaced;
    replaced.chapterId = chapterId;
    replaced.title = current.title;
    replaced.content = current.content;
    replaced.wordCount = current.wordCount;
    QCoro::Task<qint64> creating = histories.createHistory(replaced);
    const qint64 replacedId = co_await std::move(creating);
    // With a newest version at 5000 and `now` at 4990, the replaced text is restamped to 5001.
    // With a newest version at 4000 it keeps the time it was created with.
    if (latest && latest->createdAt >= now) {
        QCoro::Task<qint64> restamping = histories.setHistoryTime(replacedId, latest->createdAt + 1);
        co_await std::move(restamping);
    }

    // Starts from the stored row, not the editor's snapshot, so fields the restore does not set
    // keep their database values.
    ChapterEntity written = *stored;
    written.title = target.title;
    written.content = target.content;
    written.wordCount = target.wordCount;
    written.lastInputPosition = target.caretOffset;
    ChapterUpdateOptions options;
    options.containsContent = true;
    QCoro::Task<ChapterUpdateResult> updating = chapters.updateChapter(written, options);
    const ChapterUpdateResult updated = co_await std::move(updating);
    // The old text is already inserted as a version here; throwing keeps that insert from being
    // committed alone.
    if (!updated.isUpdated()) refuseRestore(u"章节恢复未完成");

    if (replayEnabled) {
        // The segment id is new, so the step carries the whole old text as its baseline and does
        // not depend on an earlier segment.
        ReplayWrite step;
        step.segmentId = IDUtil::getId();
        step.chapterId = chapterId;
        step.reason = ReplayReason::kRestored.toString();
        step.baseline = current;
        step.edit = ReplayEdit::between(current, target, 1);
        const TBChapterReplay replay(transaction);
        QCoro::Task<void> appending = replay.append(QList<ReplayWrite>{step});
        co_await std::move(appending);
        QCoro::Task<void> trimming = replay.trim(replayCapBytes);
        co_await std::move(trimming);
    }

    // Runs after the insert, so the version just added counts toward `maxCount`.
    QCoro::Task<qint64> trimmingVersions = histories.clearExcessHistory(chapterId, maxCount);
    co_await std::move(trimmingVersions);
    // The awaits above let the editor change in the meantime. Throwing now still undoes the
    // writes, because the transaction has not been committed yet.
    checkRestoreStillWanted(canWrite);
    co_return written;
}

QCoro::Task<ChapterEntity> ChapterHistoryRestorer::writeToCurrentDatabase(CanWrite canWrite, ChapterEntity snapshot,
                                                                          ReplayFrame frame)
{
    // The session, the limits and the switch are read with no suspension between them, so they
    // describe the same account even if it changes during the write.
    const WriterSession session = WriterSession::capture();
    const qint64 maxCount = BackupPreferences::maxCount();
    // MiB to bytes: 200 gives 209715200.
    const qint64 capBytes = ReplayPreferences::maxMiB() * 1048576;
    const bool replayEnabled = ReplayPreferences::enabled();
    auto body = [=](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<ChapterEntity> {
        QCoro::Task<ChapterEntity> writing =
            write(WriterTransaction{std::move(txn), session}, maxCount, canWrite, snapshot, capBytes, replayEnabled, frame);
        ChapterEntity written = co_await std::move(writing);
        // Nothing of an ended account session is committed.
        session.check();
        co_return written;
    };
    auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<ChapterEntity> {
        QCoro::Task<ChapterEntity> transaction = db->transaction(body);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<ChapterEntity> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_return co_await std::move(running);
}
