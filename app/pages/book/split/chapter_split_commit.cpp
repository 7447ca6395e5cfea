/*
 * Writes a confirmed split to the book and then brings the open editor in line with it. The path
 * through run() is a sync check, a flush of the editor, a listing of the book's chapter ids and
 * the write itself, which runs as a callback of the save guard. Once the write returns, apply()
 * patches the open panes at once and starts refreshAfterSplit() as a detached task. Failures while
 * panes are patched or side data is reloaded are logged and swallowed, because the chapters are
 * already stored by then.
 */
#include "pages/book/split/chapter_split_commit.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/chapter_history/backup_preferences.h"
#include "data/chapter_split/chapter_split_save_guard.h"
#include "data/character/character_mention_service.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/sync/sync_util.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "utils/format_error.h"
#include "utils/log_util.h"

// Reports by throwing, not by a return value, so the same function serves as the first check of
// run() and as the callback handed to the writer.
void ChapterSplitCommit::canWrite()
{
    if (SyncUtil::instance().isSyncing()) throw FormatError(QString::fromUtf8(kSyncing));
}

// Takes its arguments by value because they must live in the coroutine frame across the
// suspensions. A throw from the check, the flush, the listing or the write leaves through the
// returned task.
QCoro::Task<ChapterSplitWriteResult> ChapterSplitCommit::run(ChapterSplitWriter::Document document,
                                                             QList<ChapterSplitSegment> segments, ChapterEntity chapter)
{
    // Stops before the flush, so a running sync leaves the editor's pending data untouched. The
    // awaits below give a sync time to start, which is why the writer gets the check as well.
    canWrite();
    QCoro::Task<void> flushing = SyncUtil::instance()._flushCurrentEditorData();
    co_await std::move(flushing);

    // Every live chapter and outline of the book, and the split chapter itself.
    ChapterListFilter filter;
    filter.bookId = chapter.bookId.value();
    filter.isDeleted = false;
    filter.isExpunged = false;
    QCoro::Task<QList<ChapterEntityPtr>> listing = TBChapter(WriterSession::capture()).findChapterList(filter);
    const QList<ChapterEntityPtr> live = co_await std::move(listing);
    // Seeded with the split chapter, so its id is protected even if the listing does not return
    // it. Repeats collapse in the set: split b with live a, b, c gives three ids.
    QSet<QString> protectedIds{chapter.id.value()};
    for (const ChapterEntityPtr &c : live) protectedIds.insert(c->id.value());

    // The captures live in this function object, not in the lambda's coroutine frame. As a local
    // of run() it outlives the guarded task awaited below.
    std::function<QCoro::Task<ChapterSplitWriteResult>()> action =
        [document, segments, chapter]() -> QCoro::Task<ChapterSplitWriteResult> {
        QCoro::Task<ChapterSplitWriteResult> writing = ChapterSplitWriter::writeInTransaction(
            BackupPreferences::maxCount(), &ChapterSplitCommit::canWrite, document, chapter, segments);
        ChapterSplitWriteResult result = co_await std::move(writing);
        ChapterSplitEditorBridge::apply(result);
        co_return result;
    };
    QCoro::Task<ChapterSplitWriteResult> guarded = ChapterSplitSaveGuard::run(std::move(protectedIds), action);
    co_return co_await std::move(guarded);
}

// ---- the editor after a split ----------------------------------------------------------

namespace {

void logError(const QString &message)
{
    LogUtil::e(message, QString(), false);
}

} // namespace

// Holds the step by value, so its captures stay alive while it is suspended. The try covers both
// the call and the await, so an early throw and a late one are logged alike and the task still
// ends normally.
QCoro::Task<> ChapterSplitEditorBridge::_refresh(std::function<QCoro::Task<>()> step)
{
    try {
        QCoro::Task<> running = step();
        co_await std::move(running);
    } catch (...) {
        logError(QStringLiteral("章节拆分已保存，辅助数据等待下次刷新: ")
                 + core::describeException(std::current_exception()));
    }
}

// The editor's side data, each step on its own: the catalogue, the highlights, the bars
// and the mention scan.
static QCoro::Task<> refreshAfterSplit(QString bookId)
{
    // The steps run one after another, and each looks up its logic when it starts, since the
    // editor may close while an earlier step is waiting.
    QCoro::Task<> book = ChapterSplitEditorBridge::_refresh([]() -> QCoro::Task<> {
        if (!Get::isRegistered<BookEditorLogic>()) co_return;
        QCoro::Task<> loading = Get::find<BookEditorLogic>()->getBook();
        co_await std::move(loading);
    });
    co_await std::move(book);
    QCoro::Task<> characters = ChapterSplitEditorBridge::_refresh([]() -> QCoro::Task<> {
        if (!Get::isRegistered<EditorBodyTabManagerLogic>()) co_return;
        // A throw for one pane ends this step for the panes after it. The foreshadow step below is
        // separate and still goes through the panes from the start.
        for (const auto &pane : Get::find<EditorBodyTabManagerLogic>()->allTabLogics()) {
            QCoro::Task<> refreshing = pane->refreshCharacterHighlights();
            co_await std::move(refreshing);
        }
    });
    co_await std::move(characters);
    QCoro::Task<> foreshadows = ChapterSplitEditorBridge::_refresh([]() -> QCoro::Task<> {
        if (!Get::isRegistered<EditorBodyTabManagerLogic>()) co_return;
        for (const auto &pane : Get::find<EditorBodyTabManagerLogic>()->allTabLogics()) {
            QCoro::Task<> refreshing = pane->refreshForeshadowHighlights();
            co_await std::move(refreshing);
        }
    });
    co_await std::move(foreshadows);
    QCoro::Task<> bars = ChapterSplitEditorBridge::_refresh([]() -> QCoro::Task<> {
        if (Get::isRegistered<EditorTopBarLogic>()) Get::find<EditorTopBarLogic>()->refresh();
        if (Get::isRegistered<EditorBottomBarLogic>()) Get::find<EditorBottomBarLogic>()->refresh();
        co_return;
    });
    co_await std::move(bars);
    QCoro::Task<> mentions = ChapterSplitEditorBridge::_refresh([bookId]() -> QCoro::Task<> {
        QCoro::Task<bool> scanning = CharacterMentionService::instance().scanBook(bookId);
        co_await std::move(scanning);
    });
    co_await std::move(mentions);
}

void ChapterSplitEditorBridge::apply(const ChapterSplitWriteResult &result)
{
    const QString splitId = result.chapter.id.value();
    try {
        if (Get::isRegistered<EditorBodyTabManagerLogic>()) {
            for (const std::shared_ptr<EditorBodyTabLogic> &pane : Get::find<EditorBodyTabManagerLogic>()->allTabLogics()) {
                // Catches per pane, so one failing pane does not keep the others on old data. The
                // outer try covers the lookup of the panes.
                try {
                    if (!pane || pane->isClosed() || !pane->currentChapter()) continue;
                    const QString id = pane->currentChapterId();
                    // With panes on chapters a, b and c, a split of a and sorts holding only b: a
                    // takes the whole stored chapter, b takes its new position, and c is left as
                    // it is.
                    if (id == splitId) {
                        pane->applyPersistedChapter(result.chapter, 0);
                    } else if (result.sorts.contains(id)) {
                        // Starts from the pane's own chapter, so fields other than the position,
                        // the dirty mark and the time keep the values the pane holds.
                        ChapterEntity copy = *pane->currentChapter();
                        copy.sort = result.sorts.value(id);
                        copy.dirty = 1;
                        copy.updatedAt = result.updatedAt;
                        pane->setSearchChapter(copy);
                    }
                } catch (...) {
                    logError(QStringLiteral("章节拆分后分栏刷新失败，继续更新其他分栏: ")
                             + core::describeException(std::current_exception()));
                }
            }
        }
    } catch (...) {
        logError(QStringLiteral("章节拆分已保存，编辑器等待刷新"));
    }

    // After the guard's release: a pane's waiting save must not queue behind the reload.
    core::spawnDetached(refreshAfterSplit(result.chapter.bookId.value()), QStringLiteral("ChapterSplitEditorBridge.apply"));
}
