/*
 * Brings changed chapters down from the cloud and merges them into the local tables. The engine's
 * pull method sets up the pager, which hands each page to a helper that parses all rows, then
 * marks books and applies chapters inside one transaction. Each chapter is then decided alone,
 * from the local row's dirty flag, usn and text. The synced notice goes out only after the
 * transaction has succeeded.
 */
#include "data/sync/sync_pull_chapters.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <QSet>

namespace {

// Parses the whole page before any transaction starts, so one bad row costs no database work. A
// false return stops the pager before its cursor moves past this page.
QCoro::Task<bool> pullChaptersApplyPage(std::shared_ptr<SyncUtil> engine, core::Json rows, QString message,
                                        WriterSession session)
{
    QList<ChapterEntity> chapters;
    QStringList ids;
    QStringList deleted;
    try {
        for (const core::Json &row : rows) {
            ChapterEntity chapter = ChapterEntity::fromJson(row);
            ids << chapter.id.value();
            if (chapter.expunged == 1) deleted << chapter.id.value();
            chapters << std::move(chapter);
        }
    } catch (const std::exception &e) {
        // A damaged record leaves the whole page unapplied; the next run asks again.
        LogUtil::e(QStringLiteral("云端章节数据格式异常，整页未应用: ") + QString::fromUtf8(e.what()));
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullChapters::kTransactionFailed),
                                                SyncStatus::error),
                           session);
        co_return false;
    }

    // The deleted ids go to the transaction runner apart from the body, since local work under
    // those chapters has to be rescued before the body removes them.
    SyncDeletedIds deletion;
    deletion.insert(QStringLiteral("chapter"), deleted);
    // The list is captured by copy. Captures of a coroutine lambda live in the closure and not in
    // the coroutine frame, so the closure has to outlive the task it returns.
    SyncUtil::PullApply body = [chapters](WriterTransaction transaction) -> QCoro::Task<void> {
        // Each book's mentions are counted again once, however many of its chapters came.
        QSet<QString> staleBooks;
        for (const ChapterEntity &chapter : chapters) {
            // Only chapters of type 0 with a book id mark a book, deleted ones included. Three
            // such chapters of one book give a single markStale call.
            if (chapter.type != 0 || chapter.bookId.value().isEmpty() || staleBooks.contains(chapter.bookId.value()))
                continue;
            staleBooks.insert(chapter.bookId.value());
            QCoro::Task<qint64> marking = TBCharacterScanMeta(transaction).markStale(chapter.bookId.value());
            co_await marking;
        }
        for (const ChapterEntity &chapter : chapters) {
            QCoro::Task<void> applying = SyncPullChapters::applyPulledChapter(transaction, chapter);
            co_await applying;
        }
    };
    QCoro::Task<bool> running = engine->_runPullTransaction(body, deletion, {}, session);
    const bool applied = co_await running;
    if (!applied) {
        LogUtil::e(QStringLiteral("下载章节数据成功，更新本地数据事务操作失败"));
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullChapters::kTransactionFailed),
                                                SyncStatus::error),
                           session);
        co_return false;
    }
    engine->_fireDataSynced(SyncDataDirection::pull, SyncDataCategory::chapter, ids, message, session);
    co_return true;
}

} // namespace

// Must run inside the page's transaction, because one chapter can take several writes to two
// tables. Applying the same live chapter again changes nothing once the local usn has reached the
// cloud's.
QCoro::Task<void> SyncPullChapters::applyPulledChapter(WriterTransaction transaction, ChapterEntity cloud)
{
    const TBChapter chapters(transaction);
    const QString id = cloud.id.value();
    QCoro::Task<std::optional<ChapterEntity>> finding = chapters.findChapter(id);
    const std::optional<ChapterEntity> local = co_await finding;

    if (cloud.expunged == 1) {
        // Local work under it was moved to a new id before this page was applied; the
        // chapter goes, and with it any cloud copy of a conflict about it, in this same
        // transaction (a copy left behind would name a chapter that no longer exists).
        if (local) {
            QCoro::Task<qint64> deleting = chapters.deleteChapterFromDB(id);
            co_await deleting;
        }
        // Runs even without a local chapter, so a leftover copy is removed too.
        QCoro::Task<qint64> dropping = TBChapterConflict(transaction).deleteChapterFromDB(id);
        co_await dropping;
        co_return;
    }
    if (!local) {
        ChapterEntity row = cloud;
        row.conflict = 0;
        QCoro::Task<qint64> creating = chapters.createChapter(row, true);
        co_await creating;
        co_return;
    }

    // Only title and content decide whether the texts differ; a difference in other fields alone
    // raises no conflict.
    const bool sameText = local->title.value() == cloud.title.value() && local->content == cloud.content;
    // Examples with a cloud usn of 8: a local usn of 8 is left alone, dirty or not; usn 5 and
    // clean is overwritten; usn 5, dirty and with equal text gets usn 8; usn 5, dirty and with
    // different text falls through to the conflict below.
    if (local->dirty != 1 || local->usn >= cloud.usn || sameText) {
        if (local->usn >= cloud.usn) co_return;
        if (local->dirty == 1) {
            // The same text: the local row is the cloud's version and still goes up.
            QCoro::Task<qint64> learning = chapters.rawUpdate(QStringLiteral("UPDATE book_chapter SET usn=? WHERE id=?"),
                                                              core::sqlArgs(cloud.usn, id));
            co_await learning;
            co_return;
        }
        ChapterEntity row = cloud;
        row.conflict = 0;
        QCoro::Task<ChapterUpdateResult> overwriting =
            chapters.updateChapter(row, {.containsContent = true, .isSyncData = true});
        co_await overwriting;
        if (local->bookId.value() != cloud.bookId.value()) {
            QCoro::Task<qint64> moving = chapters.rawUpdate(QStringLiteral("UPDATE book_chapter SET bookId=? WHERE id=?"),
                                                            core::sqlArgs(cloud.bookId.value(), id));
            co_await moving;
        }
        co_return;
    }

    // Changed on both sides: both texts stay, the author decides.
    const TBChapterConflict copies(transaction);
    // A copy may remain from an earlier conflict. It is then updated with the newer cloud text
    // instead of a second one being created, so the author compares against the latest version.
    QCoro::Task<std::optional<ChapterEntity>> findingCopy = copies.findChapter(id);
    const std::optional<ChapterEntity> copy = co_await findingCopy;
    ChapterEntity cloudCopy = cloud;
    cloudCopy.conflict = 0;
    if (copy) {
        QCoro::Task<ChapterUpdateResult> updating =
            copies.updateChapter(cloudCopy, {.containsContent = true, .isSyncData = true});
        co_await updating;
    } else {
        QCoro::Task<qint64> creating = copies.createChapter(cloudCopy, true);
        co_await creating;
    }
    ChapterEntity mine = *local;
    mine.conflict = 1;
    // Taking the cloud's usn makes the test above skip this version if it comes down again; a
    // later one, say 11 after 8, passes it and refreshes the copy.
    mine.usn = cloud.usn;
    // The content is left out of this update because the local text does not change here.
    QCoro::Task<ChapterUpdateResult> marking = chapters.updateChapter(mine, {.containsContent = false, .isSyncData = false});
    co_await marking;
}

QCoro::Task<bool> SyncPullChapters::pullChapter(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                WriterSession session)
{
    QCoro::Task<bool> pulling = engine->_pullChapter(afterUsn, isFull, session);
    co_return co_await pulling;
}

QCoro::Task<bool> SyncUtil::_pullChapter(qint64 afterUsn, bool isFull, WriterSession session)
{
    // Needs the engine to be owned by a shared_ptr already. The pointer keeps it alive while the
    // paging is suspended.
    auto self = shared_from_this();
    SyncPagerSpec pager{.endpoint = API::pullChapter(), .count = SyncPullChapters::kPageSize};
    pager.requestFailureLog = QStringLiteral("下载章节失败:");
    pager.extraQuery = core::Json::object();
    pager.extraQuery["minSize"] = SyncPullChapters::kMinSize;
    // This lambda is no coroutine itself: it passes its values on to the helper, whose by-value
    // parameters live in that coroutine's own frame.
    SyncPager::ApplyPage apply = [self, session](core::Json rows, QString message) {
        return pullChaptersApplyPage(self, std::move(rows), std::move(message), session);
    };
    QCoro::Task<bool> paging = SyncPager::run(self, pager, afterUsn, isFull, apply, session);
    co_return co_await paging;
}
