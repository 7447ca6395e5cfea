/*
 * Keeps its own copy of a book's catalogue with selection and expansion flags on the entities, and
 * runs move, merge, export and delete on the selected chapters. The page draws from a row list
 * that is rebuilt only after something marked it stale. Each operation first turns the selection
 * into current ids, then works on the database under a captured writer session, and checks after
 * waiting whether the page is still open. Move, merge and delete reload the book once they
 * succeed, which ends the selection; export leaves it as it is.
 */
#include "pages/book/catalogue/batch/book_menu_batch_logic.h"

#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_identity_repair_result.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/sort/book_menu_sort_writer.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"

#include <QSet>

namespace {

const QString kBookMenuBatchExportFailed = QStringLiteral("导出失败，请稍后重试");

// A selected chapter as the merge and the deletion take it: its current id and what
// the page shows of it.
struct BookMenuBatchSource {
    QString id;
    QString title;
    // Empty for a chapter that stands outside the volumes. The merge compares it with the stored
    // row to notice that the chapter has moved.
    QString volumeId;
};

} // namespace

BookMenuBatchLogic::BookMenuBatchLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                       std::function<void()> onExit)
    : BookMenuPageLogic(std::move(bookId), std::move(editor), std::move(onExit))
{
}

void BookMenuBatchLogic::onOpen()
{
    listenForIdentityRepairs();
    core::spawnDetached(load(), QStringLiteral("BookMenuBatchLogic.load"));
}

void BookMenuBatchLogic::changed()
{
    // Marked before update(), so that whoever reads rows() because of the update gets a rebuilt
    // list.
    m_rowsStale = true;
    update();
}

// ---- the copy of the book ------------------------------------------------------------------

QCoro::Task<> BookMenuBatchLogic::load()
{
    return runLoad(selfAs<BookMenuBatchLogic>());
}

// The coroutine holds self by value, so the object outlives the wait even when the page lets go of
// it meanwhile.
QCoro::Task<> BookMenuBatchLogic::runLoad(std::shared_ptr<BookMenuBatchLogic> self)
{
    QCoro::Task<std::optional<std::optional<BookEntity>>> reading = readForLoad(self);
    std::optional<std::optional<BookEntity>> read = co_await std::move(reading);
    // Two levels of absence: an empty outer value means there is no result to take, and the
    // current copy stays; an empty inner value means there is no book, and m_book becomes empty,
    // which leaves rows() with nothing to show.
    if (!read) co_return;
    std::optional<BookEntity> book = std::move(*read);
    // Has to come before the assignment below, which drops the old copy and with it the expansion
    // the author chose.
    if (self->m_book && book) keepExpandedFlags(*self->m_book, *book);
    // Records read anew: every selection ends here.
    self->m_book = std::move(book);
    self->changed();
}

void BookMenuBatchLogic::onIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_book) replaceCatalogueIdentities(*m_book, result);
    m_rowsStale = true;
}

// Rebuilds the cached list only when it is stale and returns a reference to it, so the content
// changes under a caller that keeps the reference past the next change. An expanded volume with
// two chapters, a collapsed one with three and one loose chapter give five rows: volume, two
// chapters, volume, loose chapter.
const QList<BookMenuBatchLogic::Row> &BookMenuBatchLogic::rows() const
{
    if (!m_rowsStale) return m_rows;
    m_rowsStale = false;
    m_rows.clear();
    if (!m_book) return m_rows;
    for (const VolumeEntityPtr &volume : m_book->volumeList) {
        m_rows.append(Row{volume, nullptr});
        // Collapsing hides only the rows. The chapters inside stay selected and are still reached
        // by forEachChapter, so an operation can include chapters that are not on display.
        if (volume->isExpanded)
            for (const ChapterEntityPtr &chapter : volume->chapterList) m_rows.append(Row{nullptr, chapter});
    }
    for (const ChapterEntityPtr &chapter : m_book->chapterList) m_rows.append(Row{nullptr, chapter});
    return m_rows;
}

void BookMenuBatchLogic::switchVolumeExpandStatus(const VolumeEntityPtr &volume)
{
    if (isClosed() || !volume) return;
    volume->isExpanded = !volume->isExpanded;
    changed();
}

// ---- selection -----------------------------------------------------------------------------

template<typename F>
void BookMenuBatchLogic::forEachChapter(F visit) const
{
    // Visits the volumes' chapters first and the loose ones last, and stops as soon as visit
    // returns false. The merged text follows this same order.
    if (!m_book) return;
    for (const VolumeEntityPtr &volume : m_book->volumeList)
        for (const ChapterEntityPtr &chapter : volume->chapterList)
            if (!visit(chapter)) return;
    for (const ChapterEntityPtr &chapter : m_book->chapterList)
        if (!visit(chapter)) return;
}

bool BookMenuBatchLogic::isExistsSelected() const
{
    bool found = false;
    forEachChapter([&found](const ChapterEntityPtr &chapter) {
        // Holds the flag of the chapter visited last; since the walk ends at the first selected
        // one, it is true exactly when there is one.
        found = chapter->isSelected;
        return !found;
    });
    return found;
}

bool BookMenuBatchLogic::isSelectedAll() const
{
    if (!m_book) return false;
    // Stays true for a book without chapters, while a missing book gives false above.
    bool all = true;
    forEachChapter([&all](const ChapterEntityPtr &chapter) {
        all = chapter->isSelected;
        return all;
    });
    return all;
}

bool BookMenuBatchLogic::isExistsNotSelectedOfVolume(const VolumeEntityPtr &volume) const
{
    if (!volume) return false;
    return std::any_of(volume->chapterList.cbegin(), volume->chapterList.cend(),
                       [](const ChapterEntityPtr &chapter) { return !chapter->isSelected; });
}

// True when no chapter of the volume is selected, not when exactly one is unselected. A null or
// empty volume counts as having none selected.
bool BookMenuBatchLogic::isOneNotSelectedOfVolume(const VolumeEntityPtr &volume) const
{
    if (!volume) return true;
    return std::none_of(volume->chapterList.cbegin(), volume->chapterList.cend(),
                        [](const ChapterEntityPtr &chapter) { return chapter->isSelected; });
}

BookMenuBatchLogic::VolumeCheck BookMenuBatchLogic::volumeCheck(const VolumeEntityPtr &volume) const
{
    // Asked first so that an empty volume shows as none; the second test alone would report it as
    // all. With three chapters, zero selected gives none, two give partial and three give all.
    if (isOneNotSelectedOfVolume(volume)) return VolumeCheck::none;
    return isExistsNotSelectedOfVolume(volume) ? VolumeCheck::partial : VolumeCheck::all;
}

// The entries are the objects of m_book, not copies. A reload replaces them, so the operations
// that write copy out ids before their first wait.
QList<ChapterEntityPtr> BookMenuBatchLogic::selectedChapters() const
{
    QList<ChapterEntityPtr> selected;
    forEachChapter([&selected](const ChapterEntityPtr &chapter) {
        if (chapter->isSelected) selected.append(chapter);
        return true;
    });
    return selected;
}

void BookMenuBatchLogic::switchSelectedChapterStatus(const ChapterEntityPtr &chapter)
{
    if (isClosed() || !chapter) return;
    chapter->isSelected = !chapter->isSelected;
    changed();
}

void BookMenuBatchLogic::switchSelectedVolumeStatus(const VolumeEntityPtr &volume)
{
    if (isClosed() || !volume) return;
    // Decided once before the loop, because the loop changes the flags it depends on. A volume
    // with one of three chapters selected becomes fully selected; the next click clears all three.
    const bool select = isExistsNotSelectedOfVolume(volume);
    for (const ChapterEntityPtr &chapter : volume->chapterList) chapter->isSelected = select;
    changed();
}

void BookMenuBatchLogic::switchSelectedAllStatus()
{
    if (isClosed()) return;
    const bool select = !isSelectedAll();
    forEachChapter([select](const ChapterEntityPtr &chapter) {
        chapter->isSelected = select;
        return true;
    });
    changed();
}

// ---- the dialogs ---------------------------------------------------------------------------

void BookMenuBatchLogic::showSelectVolumeDialog()
{
    if (isClosed() || !m_volumePicker || !isExistsSelected()) return;
    // The picker may answer after the page is gone. A weak pointer does not keep the logic alive
    // until then, and a late answer is dropped when the lock fails or the page has closed.
    std::weak_ptr<BookMenuBatchLogic> weak = selfAs<BookMenuBatchLogic>();
    m_volumePicker(bookId(), [weak](const QString &volumeId) {
        if (auto self = weak.lock(); self && !self->isClosed())
            core::spawnDetached(self->moveToVolumeOfSelected(volumeId), QStringLiteral("BookMenuBatchLogic.move"));
    });
}

void BookMenuBatchLogic::showMergeNewChapterDialog()
{
    if (isClosed() || !isExistsSelected()) return;
    std::weak_ptr<BookMenuBatchLogic> weak = selfAs<BookMenuBatchLogic>();
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("合并章节");
    dialog.hintText = QStringLiteral("请输入合并后的章节名");
    dialog.maxLength = BookMenuLogic::kTitleMaxLength;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.onConfirm = [weak](const QString &title) {
        // runMerge trims again and refuses an empty title, so the same rule holds for a caller
        // that does not come through this dialog.
        if (auto self = weak.lock(); self && !self->isClosed())
            core::spawnDetached(self->mergeOfSelected(title.trimmed()), QStringLiteral("BookMenuBatchLogic.merge"));
    };
    dialog.show();
}

void BookMenuBatchLogic::exportOfSelected()
{
    if (isClosed() || !m_exportOpener || !isExistsSelected()) return;
    core::spawnDetached(collectExportOfSelected(), QStringLiteral("BookMenuBatchLogic.export"));
}

void BookMenuBatchLogic::showDeleteOfSelectedDialog()
{
    if (isClosed() || !isExistsSelected()) return;
    std::weak_ptr<BookMenuBatchLogic> weak = selfAs<BookMenuBatchLogic>();
    CustomAlertDialog{
        .title = QStringLiteral("删除选中章节"),
        .content = QStringLiteral("删除章节后，可以在恢复有效期内在回收站恢复章节，是否确认删除？"),
        .onConfirm =
            [weak] {
                if (auto self = weak.lock(); self && !self->isClosed())
                    core::spawnDetached(self->deleteOfSelected(), QStringLiteral("BookMenuBatchLogic.delete"));
            },
        .clickMaskDismiss = false,
    }
        .show();
}

// ---- move ----------------------------------------------------------------------------------

QCoro::Task<bool> BookMenuBatchLogic::moveToVolumeOfSelected(QString volumeId)
{
    return runMove(selfAs<BookMenuBatchLogic>(), std::move(volumeId));
}

QCoro::Task<bool> BookMenuBatchLogic::runMove(std::shared_ptr<BookMenuBatchLogic> self, QString volumeId)
{
    if (self->isClosed()) co_return false;
    QStringList ids;
    // Ids are resolved now because an identity repair may have replaced the ones the list was read
    // with.
    for (const ChapterEntityPtr &chapter : self->selectedChapters())
        ids << resolveIdentity(QStringLiteral("chapter"), chapter->id.value());
    if (ids.isEmpty()) co_return false;
    const QString target = resolveIdentity(QStringLiteral("volume"), volumeId);
    const QString bookId = self->refreshBookId();
    // Captured before the wait and compared after it: if the account changed in between, the
    // outcome belongs to the former session, and neither a message nor a reload follows.
    const WriterSession session = WriterSession::capture();
    // A coroutine lambda reads its captures from the closure object, not from its own frame.
    // Keeping body as a named local holds that object until the transaction has been awaited.
    auto body = [bookId, ids, target](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<qint64> moving = BookMenuOrderWriter(txn).appendToVolume(bookId, ids, target);
        co_await std::move(moving);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool moved = co_await std::move(running);
    if (self->isClosed() || !session.isCurrent()) co_return false;
    if (!moved) {
        toast(QString::fromUtf8(kMoveFailed), QStringLiteral("BookMenuBatchLogic.move"));
        co_return false;
    }
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    co_return true;
}

// ---- merge ---------------------------------------------------------------------------------

QCoro::Task<bool> BookMenuBatchLogic::mergeOfSelected(QString title)
{
    return runMerge(selfAs<BookMenuBatchLogic>(), std::move(title));
}

QCoro::Task<bool> BookMenuBatchLogic::runMerge(std::shared_ptr<BookMenuBatchLogic> self, QString title)
{
    title = title.trimmed();
    if (self->isClosed() || title.isEmpty()) co_return false;
    QList<BookMenuBatchSource> sources;
    // Plain values are copied here, since the waits below give a reload the chance to replace the
    // entities.
    for (const ChapterEntityPtr &chapter : self->selectedChapters())
        sources.append(BookMenuBatchSource{resolveIdentity(QStringLiteral("chapter"), chapter->id.value()),
                                           chapter->title.optional().value_or(QString()),
                                           resolveIdentity(QStringLiteral("volume"), chapter->volumeId)});
    if (sources.isEmpty()) co_return false;
    // The panes first: the merge takes the texts as the author sees them.
    QCoro::Task<bool> saving = self->editor().savePendingEdits();
    const bool saved = co_await std::move(saving);
    if (self->isClosed()) co_return false;
    if (!saved) {
        toast(QString::fromUtf8(kSaveFailed), QStringLiteral("BookMenuBatchLogic.merge"));
        co_return false;
    }
    const QString bookId = self->refreshBookId();
    const WriterSession session = WriterSession::capture();
    // Chapters a sync moved out of the volume they were shown in, into another book, or
    // into the trash since the list was read are left out of the merge and counted.
    auto leftAlone = std::make_shared<int>(0);
    // The count sits behind a shared pointer because the body captures by value, yet the code
    // after the transaction has to read it.
    auto body = [bookId, sources, title, leftAlone](WriterTransaction txn) -> QCoro::Task<bool> {
        QString text;
        QString target;
        int taken = 0;
        for (const BookMenuBatchSource &source : sources) {
            QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(txn).findChapter(source.id);
            const std::optional<ChapterEntity> stored = co_await std::move(find);
            const bool asShown = stored && stored->deletedAt == 0 && stored->expunged == 0
                                 && stored->bookId == bookId && stored->volumeId == source.volumeId;
            if (!asShown) {
                ++*leftAlone;
                continue;
            }
            ++taken;
            // Each source adds its title and its content, both followed by a line break. Chapters
            // "One" with "abc" and "Two" with "de" give the lines One, abc, Two, de. The titles
            // are therefore part of the text that is counted for wordCount.
            text += stored->title.optional().value_or(QString()) + QLatin1Char('\n');
            text += stored->content + QLatin1Char('\n');
            // The last merged chapter that has a volume decides the target; loose chapters do not
            // reset it. Sources from volume A, volume B and outside any volume put the result into
            // B. If all are loose, the target stays empty and the new chapter is loose too.
            if (!source.volumeId.isEmpty()) target = source.volumeId;
        }
        // Together with rollbackOnFalse this ends the transaction without a new chapter.
        if (taken == 0) co_return false;
        if (!target.isEmpty()) {
            // A volume trashed meanwhile would hide the new chapter from every list.
            QCoro::Task<std::optional<VolumeEntity>> findVolume = TBVolume(txn).findVolume(target, false, false);
            if (!(co_await std::move(findVolume))) target.clear();
        }
        QCoro::Task<qint64> readSort = TBChapter(txn).getChapterMaxSort(bookId, target, false);
        const qint64 maxSort = co_await std::move(readSort);
        ChapterEntity merged;
        merged.id = IDUtil::getId();
        merged.bookId = bookId;
        merged.volumeId = target;
        merged.title = title;
        merged.content = text;
        merged.wordCount = StringUtil::getTextContentCount(text);
        // One past the highest sort found for the target, so 7 gives 8 and the new chapter comes
        // after the others. The source chapters are only read; they stay where they are.
        merged.sort = maxSort + 1;
        QCoro::Task<qint64> insert = TBChapter(txn).createChapter(merged);
        co_await std::move(insert);
        co_return true;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.rollbackOnFalse = true, .session = session});
    const bool merged = co_await std::move(running);
    if (self->isClosed() || !session.isCurrent()) co_return false;
    // Has to be asked before the general failure: with nothing taken the body returns false, so
    // merged is false here as well, and the author would get the message of a failed merge. The
    // reload then shows where the chapters went.
    if (*leftAlone == int(sources.size())) {
        toast(QStringLiteral("选中的章节已被移动或删除，未合并"), QStringLiteral("BookMenuBatchLogic.merge"));
        QCoro::Task<> reload = self->load();
        co_await std::move(reload);
        co_return false;
    }
    if (!merged) {
        toast(QString::fromUtf8(kMergeFailed), QStringLiteral("BookMenuBatchLogic.merge"));
        co_return false;
    }
    // Of five selected chapters with two left out, the other three are merged and the message
    // names 2.
    if (*leftAlone > 0)
        toast(QStringLiteral("已合并，%1个章节已被移动或删除，未合并").arg(*leftAlone), QStringLiteral("BookMenuBatchLogic.merge"));
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    co_return true;
}

// ---- export --------------------------------------------------------------------------------

QCoro::Task<bool> BookMenuBatchLogic::collectExportOfSelected()
{
    return runExport(selfAs<BookMenuBatchLogic>());
}

QCoro::Task<bool> BookMenuBatchLogic::runExport(std::shared_ptr<BookMenuBatchLogic> self)
{
    if (self->isClosed() || !self->m_exportOpener) co_return false;
    const QList<ChapterEntityPtr> selected = self->selectedChapters();
    if (selected.isEmpty()) co_return false;
    const WriterSession session = WriterSession::capture();
    QList<ChapterEntity> chapters;
    try {
        for (const ChapterEntityPtr &chapter : selected) {
            // A copy, so that the stored title and text put into it below do not alter the entity
            // the page shows.
            ChapterEntity record = *chapter;
            record.id = resolveIdentity(QStringLiteral("chapter"), chapter->id.value());
            QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(session).findChapter(record.id.value());
            const std::optional<ChapterEntity> stored = co_await std::move(find);
            // A chapter that is no longer found is exported with the title and content of the
            // page's own copy.
            if (stored) {
                record.title = stored->title;
                record.content = stored->content;
            }
            chapters.append(std::move(record));
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // The session changed between two reads. What was collected so far is dropped without a
        // message, because it belongs to the former account.
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("导出选中章节失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        if (!self->isClosed()) toast(kBookMenuBatchExportFailed, QStringLiteral("BookMenuBatchLogic.export"));
        co_return false;
    }
    // The reads above suspended, so both conditions from the start are asked again before the
    // opener is called.
    if (self->isClosed() || !self->m_exportOpener) co_return false;
    self->m_exportOpener(chapters, chapters.size() == 1 ? ExportMode::singleChapter : ExportMode::multiChapter);
    co_return true;
}

// ---- delete --------------------------------------------------------------------------------

QCoro::Task<bool> BookMenuBatchLogic::deleteOfSelected()
{
    return runDelete(selfAs<BookMenuBatchLogic>());
}

QCoro::Task<bool> BookMenuBatchLogic::runDelete(std::shared_ptr<BookMenuBatchLogic> self)
{
    if (self->isClosed()) co_return false;
    QStringList ordered;
    // The list keeps the catalogue order for the statements; the set answers the lookups and drops
    // a second entry whose id resolves to the same chapter.
    QSet<QString> ids;
    for (const ChapterEntityPtr &chapter : self->selectedChapters()) {
        const QString id = resolveIdentity(QStringLiteral("chapter"), chapter->id.value());
        if (ids.contains(id)) continue;
        ordered << id;
        ids.insert(id);
    }
    if (ordered.isEmpty()) co_return false;
    const QString bookId = self->refreshBookId();
    const WriterSession session = WriterSession::capture();
    // The database work is passed to the editor as a callable instead of being run here. It
    // captures values only and does not touch this object, so it does not depend on the page
    // staying open.
    auto step = [session, ordered, ids, bookId]() -> QCoro::Task<bool> {
        auto body = [ordered, ids, bookId](WriterTransaction txn) -> QCoro::Task<void> {
            for (const QString &id : ordered) {
                // The trashing, the outline bindings, the mentions and the book's recent chapter
                // change in one transaction, so a failure part of the way leaves none of them
                // changed alone.
                QCoro::Task<qint64> trash = TBChapter(txn).softDeleteChapter(id);
                co_await std::move(trash);
                QCoro::Task<qint64> unbind = TBBookCharacter(txn).clearOutlineBinding(id);
                co_await std::move(unbind);
                QCoro::Task<qint64> mentions = TBBookCharacterMention(txn).deleteByChapter(id);
                co_await std::move(mentions);
            }
            QCoro::Task<std::optional<BookEntity>> find = TBBook(txn).findBook(bookId, false);
            const std::optional<BookEntity> book = co_await std::move(find);
            // Without this the book would go on naming a trashed chapter as its recent one. A
            // recent chapter outside the deleted set is left as it is.
            if (book && ids.contains(book->recentChapterId)) {
                QCoro::Task<qint64> recent = TBBook(txn).updateBookRecentChapterId(bookId, QString());
                co_await std::move(recent);
            }
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        co_return co_await std::move(running);
    };
    QCoro::Task<bool> deleting = self->editor().deleteChapters(ids, step);
    const bool deleted = co_await std::move(deleting);
    // Unlike move and merge, a page closed meanwhile still reports the real result, since the
    // deletion has already been carried out or has failed.
    if (self->isClosed()) co_return deleted;
    if (!deleted) {
        if (session.isCurrent()) toast(QString::fromUtf8(kDeleteFailed), QStringLiteral("BookMenuBatchLogic.delete"));
        co_return false;
    }
    // The editor keeps its own book in memory, where the recent chapter has to be cleared as well.
    // Its ids are resolved before comparing, because that copy may still carry ones that a repair
    // replaced.
    BookEntity &open = self->editor().book();
    const QString openId = resolveIdentity(QStringLiteral("book"), open.id.optional().value_or(QString()));
    if (openId == bookId && ids.contains(resolveIdentity(QStringLiteral("chapter"), open.recentChapterId)))
        open.recentChapterId = QString();
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    co_return true;
}
