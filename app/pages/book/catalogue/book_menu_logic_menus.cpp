// The catalogue's menus: the book functions behind the header's more button and the
// right-click menus of chapters, outlines and volumes, with what their entries write.
//
// Every write goes over the stored row, not over the catalogue's in-memory copy: the
// catalogue's records are read when the book loads, and a pane or a sync may have
// written the row since, so writing the whole copy back would roll those writes back.
// Deletions go through the pane manager, which saves the panes that show the chapters
// before the transaction and empties them only after it committed.

#include "pages/book/catalogue/book_menu_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "data/trash_util.h"
#include "pages/book/catalogue/time/book_menu_time_dialog.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/hud_util.h"

namespace {

const QString kBookMenuMenusDeleteFailed = QStringLiteral("删除失败，请稍后重试");
const QString kBookMenuMenusSaveFailed = QStringLiteral("保存失败，请稍后重试");
const QString kBookMenuMenusChangeFailed = QStringLiteral("修改失败，请稍后重试");

// Detached, so a coroutine that reports a failure goes on to its return without waiting for the
// toast. The second argument is the label handed to the spawn, not text for the author.
void bookMenuMenusToast(const QString &text, const QString &what)
{
    core::spawnDetached(HUDUtil::showToast(text), what);
}

// Returns the pointer the open book itself holds, not a copy: a field set through it changes the
// catalogue's record. Null entries in the list are skipped, and an id the book no longer lists
// gives null, which callers have to handle.
VolumeEntityPtr bookMenuMenusVolume(const BookEntity &book, const QString &volumeId)
{
    for (const VolumeEntityPtr &volume : book.volumeList)
        if (volume && volume->id.value() == volumeId) return volume;
    return nullptr;
}

// Runs an action of the menu unless the controller has closed since the menu opened.
std::function<void()> bookMenuMenusEntry(std::weak_ptr<BookMenuLogic> weak,
                                         std::function<void(BookMenuLogic &)> action)
{
    // Holding a weak pointer keeps an open menu or dialog from extending the controller's life.
    // The lock is a strong reference for the length of the call, so the controller can't be
    // destroyed while the action runs.
    return [weak, action = std::move(action)] {
        if (auto self = weak.lock(); self && !self->isClosed()) action(*self);
    };
}

// A confirmation with "取消" and "确定" that a click on the mask does not close;
// "确定" runs the action unless the controller has closed meanwhile.
void bookMenuMenusConfirm(std::weak_ptr<BookMenuLogic> weak, const QString &title, const QString &content,
                          std::function<void(BookMenuLogic &)> action)
{
    CustomAlertDialog{
        .title = title,
        .content = content,
        .onConfirm = bookMenuMenusEntry(std::move(weak), std::move(action)),
        .clickMaskDismiss = false,
    }
        .show();
}

} // namespace

// ---- the book functions menu ---------------------------------------------------------------

void BookMenuLogic::moreFunction(QWidget *anchor)
{
    if (m_closed) return;
    // Tabs past the outline tab bring their own menu: tab 2 maps to entry 0 (characterMore), 3 to
    // entry 1 and 4 to entry 2. The subtraction has no bounds check, so a further tab needs an
    // entry in the array before it can reach this line.
    if (m_tabIndex > kOutlineTab) {
        static const Slot moreSlots[] = {Slot::characterMore, Slot::foreshadowMore, Slot::mindMapMore};
        // Both tests matter: the first covers a slot without a handler, the second a handler that
        // holds no callable. In either case the button does nothing, and the book functions menu
        // isn't shown in its place.
        if (const Handler run = handler(moreSlots[m_tabIndex - 2]); run && *run) (*run)(anchor);
        return;
    }
    CustomPopoverMenu menu;
    menu.anchorContext = anchor;
    menu.autoWidth = true;
    menu.items = bookFunctionItems();
    menu.show();
}

// Builds the list anew for each opening, because the sort entry's label depends on the current tab
// and order. Every action goes through bookMenuMenusEntry, so a tap after the controller has
// closed is dropped.
QList<CustomPopoverMenuItem> BookMenuLogic::bookFunctionItems()
{
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    // Settled while the menu is built and captured by the sort entry, so the tap turns the list
    // the label named even if the current tab has changed since.
    const int tab = m_tabIndex == kOutlineTab ? kOutlineTab : kChapterTab;
    const bool descending = tab == kOutlineTab ? m_isOutlineDescOrder : m_isDescOrder;
    // The label names the order a tap leads to, not the one in force: a chapter list in descending
    // order offers "章节正序", an ascending one "章节倒序".
    const QString order = (tab == kOutlineTab ? QStringLiteral("大纲") : QStringLiteral("章节")) +
                          (descending ? QStringLiteral("正序") : QStringLiteral("倒序"));
    return {
        {.title = QStringLiteral("修改信息"), .icon = QStringLiteral("assets/svgs/edit.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.modifyBookInfo(); })},
        {.title = QStringLiteral("时间显示"), .icon = QStringLiteral("assets/svgs/article_history.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.showTimeDisplayDialog(); })},
        {.title = order, .icon = QStringLiteral("assets/svgs/sort.svg"),
         .onTap = bookMenuMenusEntry(weak, [tab](BookMenuLogic &self) { self.flipOrderFromMenu(tab); })},
        {.title = QStringLiteral("大纲排序"), .icon = QStringLiteral("assets/svgs/outline_sort.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.enterPageFromMenu(outlineSort); })},
        {.title = QStringLiteral("章节排序"), .icon = QStringLiteral("assets/svgs/article_sort.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.enterPageFromMenu(chapterSort); })},
        {.title = QStringLiteral("批量操作"), .icon = QStringLiteral("assets/svgs/batch.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.enterPageFromMenu(batchEdit); })},
        {.title = QStringLiteral("导入章节"), .icon = QStringLiteral("assets/svgs/article_import.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.importChapter(); })},
        {.title = QStringLiteral("全书排版"), .icon = QStringLiteral("assets/svgs/format.svg"),
         .onTap = bookMenuMenusEntry(weak,
                                     [](BookMenuLogic &self) {
                                         // The returned task has to be handed on, since a menu
                                         // callback can't await it; the same holds for the other
                                         // coroutines started from menus and dialogs here.
                                         core::spawnDetached(self.formatAllChapters(),
                                                             QStringLiteral("BookMenuLogic.formatAllChapters"));
                                     })},
        {.title = QStringLiteral("导出书籍"), .icon = QStringLiteral("assets/svgs/article_export.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.exportBook(); })},
        {.title = QStringLiteral("回收站"), .icon = QStringLiteral("assets/svgs/trash_stroke.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.enterPageFromMenu(bookTrash); })},
        {.title = QStringLiteral("删除书籍"), .color = ThemeUtil::errorColor(),
         .icon = QStringLiteral("assets/svgs/article_delete.svg"),
         .onTap = bookMenuMenusEntry(weak, [](BookMenuLogic &self) { self.showDeleteBookDialog(); })},
    };
}

// Negates the order as it stands at the tap, while the label was made from the order at opening.
// The tab comes from the caller rather than from m_tabIndex for the reason given where it is
// captured.
void BookMenuLogic::flipOrderFromMenu(int tab)
{
    // The stored choice is written in the background; the list turns over at once.
    QCoro::Task<> flip = tab == kOutlineTab ? setOutlineDescOrder(!m_isOutlineDescOrder) : setDescOrder(!m_isDescOrder);
    core::spawnDetached(std::move(flip), QStringLiteral("BookMenuLogic.order"));
}

void BookMenuLogic::enterPageFromMenu(int mode)
{
    // The mode is set before update(), so the refresh already sees the new page.
    setPageMode(mode);
    update();
}

void BookMenuLogic::modifyBookInfo()
{
    if (m_closed) return;
    // The dialog is supplied from outside through m_bookDialogOpener; until one has been set the
    // entry has no effect.
    if (!m_bookDialogOpener) return;
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    // The callback may run long after this method has returned, so it holds a weak pointer and
    // tests m_closed again instead of relying on the check above.
    m_bookDialogOpener(book(), [weak] {
        if (auto self = weak.lock(); self && !self->m_closed)
            core::spawnDetached(self->updateBookInfo(), QStringLiteral("BookMenuLogic.modifyBookInfo"));
    });
}

void BookMenuLogic::showDeleteBookDialog()
{
    if (m_closed) return;
    bookMenuMenusConfirm(weak_from_this(), QStringLiteral("删除书籍"),
                         QStringLiteral("是否确认删除书籍？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的书籍。"),
                         [](BookMenuLogic &self) {
                             core::spawnDetached(self.deleteBook(), QStringLiteral("BookMenuLogic.deleteBook"));
                         });
}

QCoro::Task<bool> BookMenuLogic::deleteBook()
{
    // The work sits in a function that takes the controller as a shared pointer. The coroutine's
    // frame keeps that parameter, so the controller outlives each suspension even if its owner
    // lets go meanwhile. The other delete, change and rename wrappers do the same.
    return runDeleteBook(shared_from_this());
}

// Saves the pending edits, moves the book to the trash, then leaves the editor, each step only if
// the one before succeeded. The result tells whether the book was deleted, not whether the editor
// was left. m_closed is read again after the awaits because the controller can close during any of
// them.
QCoro::Task<bool> BookMenuLogic::runDeleteBook(std::shared_ptr<BookMenuLogic> self)
{
    if (self->m_closed) co_return false;
    // Captured before the first suspension, so the write further down carries the session the
    // deletion was started under and not whichever is current when the coroutine resumes.
    const WriterSession session = WriterSession::capture();
    // Comes before the deletion so that text still waiting in the panes reaches storage first; a
    // book restored from the trash would otherwise lack it. A failed save therefore stops the
    // deletion.
    QCoro::Task<bool> saving = self->m_editor->savePendingEdits();
    const bool saved = co_await std::move(saving);
    if (self->m_closed) co_return false;
    if (!saved) {
        // The book and every pane stay; the author learns why nothing happened.
        bookMenuMenusToast(kBookMenuMenusSaveFailed, QStringLiteral("BookMenuLogic.deleteBook"));
        co_return false;
    }
    // Under the id a sync may have given the book meanwhile.
    const QString bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), self->bookId());
    // Starts at 0 and keeps that value when the write throws, so an exception and an update that
    // matched no row end in the same branch below.
    qint64 changed = 0;
    try {
        QCoro::Task<qint64> trash = TBBook(session).softDeleteBook(bookId);
        changed = co_await std::move(trash);
    } catch (...) {
        // The exception stops here after being logged; the author sees the toast below instead.
        LogUtil::e(QStringLiteral("删除书籍失败：") + core::describeException(std::current_exception()), QString(), false);
    }
    if (changed == 0) {
        // No row took the deletion (a failed write, or the book was erased meanwhile):
        // leaving the editor would pretend the book went to the trash.
        if (!self->m_closed) bookMenuMenusToast(kBookMenuMenusDeleteFailed, QStringLiteral("BookMenuLogic.deleteBook"));
        co_return false;
    }
    // The row is already in the trash, so the answer is true even though the controller closed
    // meanwhile. Only leaving the editor is skipped.
    if (self->m_closed) co_return true;
    QCoro::Task<> leave = self->m_editor->exitEditor();
    co_await std::move(leave);
    co_return true;
}

// ---- the right-click menus ---------------------------------------------------------------

QList<CustomPopoverMenuItem> BookMenuLogic::chapterMenuItems(const ChapterEntity &chapter)
{
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    // Chapters and outlines share one entity and one menu: type 0 is a chapter, 1 and above is a
    // kind of outline. The flag picks the wording and decides whether the entry for changing the
    // type appears.
    const bool outline = chapter.type >= 1;
    QList<CustomPopoverMenuItem> items;
    // The actions capture the chapter by value, because the reference passed in need not last
    // until the tap. They therefore work with the record as it was when the menu was built.
    items << CustomPopoverMenuItem{
        .title = QStringLiteral("分屏编辑"),
        .onTap = bookMenuMenusEntry(weak, [chapter](BookMenuLogic &self) {
            core::spawnDetached(self.openChapterInNewPane(chapter), QStringLiteral("BookMenuLogic.newPane"));
        })};
    // Left out for chapters, which have no kind to choose; showEditOutlineDialog refuses a type
    // below 1 as well.
    if (outline) {
        items << CustomPopoverMenuItem{
            .title = QStringLiteral("修改类型"),
            .onTap = bookMenuMenusEntry(weak, [chapter](BookMenuLogic &self) { self.showEditOutlineDialog(chapter); })};
    }
    items << CustomPopoverMenuItem{
        .title = outline ? QStringLiteral("导出大纲") : QStringLiteral("导出章节"),
        .onTap = bookMenuMenusEntry(weak, [chapter](BookMenuLogic &self) { self.exportChapter(chapter); })};
    items << CustomPopoverMenuItem{
        .title = outline ? QStringLiteral("删除大纲") : QStringLiteral("删除章节"),
        .color = ThemeUtil::errorColor(),
        .onTap = bookMenuMenusEntry(weak, [chapter](BookMenuLogic &self) { self.showDeleteChapterDialog(chapter); })};
    return items;
}

QList<CustomPopoverMenuItem> BookMenuLogic::volumeMenuItems(const VolumeEntityPtr &volume)
{
    // Unlike the chapter menu, these actions share the volume's record through its pointer. It
    // stays alive while the menu is open, though the book may by then hold another record under
    // the same id, which is why deletion and export look the volume up again.
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    return {
        {.title = QStringLiteral("新建章节"),
         .onTap = bookMenuMenusEntry(weak, [volume](BookMenuLogic &self) { self.showCreateChapterDialog(volume); })},
        {.title = QStringLiteral("重命名"),
         .onTap = bookMenuMenusEntry(weak, [volume](BookMenuLogic &self) { self.showRenameVolumeDialog(volume); })},
        {.title = QStringLiteral("导出分卷"),
         .onTap = bookMenuMenusEntry(weak, [volume](BookMenuLogic &self) { self.exportVolume(volume); })},
        {.title = QStringLiteral("删除分卷"),
         .color = ThemeUtil::errorColor(),
         .onTap = bookMenuMenusEntry(weak, [volume](BookMenuLogic &self) { self.showDeleteVolumeDialog(volume); })},
    };
}

void BookMenuLogic::onRightClickChapter(const ChapterEntity &chapter, QWidget *anchor, QPoint windowPos)
{
    if (m_closed) return;
    CustomPopoverMenu::showAtPoint(chapterMenuItems(chapter), anchor, windowPos);
}

void BookMenuLogic::onRightClickVolume(const VolumeEntityPtr &volume, QWidget *anchor, QPoint windowPos)
{
    // The null test has to come before the menu is built, as the entries capture the pointer
    // without looking at it.
    if (m_closed || !volume) return;
    CustomPopoverMenu::showAtPoint(volumeMenuItems(volume), anchor, windowPos);
}

void BookMenuLogic::showDeleteChapterDialog(const ChapterEntity &chapter)
{
    if (m_closed) return;
    bookMenuMenusConfirm(weak_from_this(), QStringLiteral("删除章节"),
                         QStringLiteral("是否确认删除章节？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的章节。"),
                         [chapter](BookMenuLogic &self) {
                             core::spawnDetached(self.deleteChapter(chapter), QStringLiteral("BookMenuLogic.deleteChapter"));
                         });
}

QCoro::Task<bool> BookMenuLogic::deleteChapter(ChapterEntity chapter)
{
    // The chapter travels by value into the coroutine, whose frame then owns it; a reference could
    // dangle once the dialog that started the deletion is gone.
    return runDeleteChapter(shared_from_this(), std::move(chapter));
}

// Database first, memory second: the step writes the rows, the pane manager decides when it runs,
// and the open book is changed only after success. On failure the catalogue still lists the
// chapter, in agreement with the author seeing a failure toast.
QCoro::Task<bool> BookMenuLogic::runDeleteChapter(std::shared_ptr<BookMenuLogic> self, ChapterEntity chapter)
{
    if (self->m_closed) co_return false;
    const WriterSession session = WriterSession::capture();
    const QString chapterId = chapter.id.value();
    const QString bookId = self->bookId();
    // Taken from the open book before anything is awaited, and used to decide whether the
    // transaction also clears the book row's recent chapter.
    const bool wasRecent = self->book().recentChapterId == chapterId;
    // Captures plain values and no controller, so the writes don't depend on it staying open. A
    // coroutine lambda's captures live in the lambda object, not in the coroutine's frame: step
    // and body must stay named locals that outlast the awaits on them. Turning either into a
    // temporary would leave its coroutine reading destroyed captures.
    auto step = [session, chapterId, bookId, wasRecent]() -> QCoro::Task<bool> {
        // All these writes share one transaction, so the chapter can't land in the trash while a
        // character stays bound to it or its mentions remain. Every mapper takes txn for that
        // reason; one built on the session instead would write outside the transaction.
        auto body = [chapterId, bookId, wasRecent](WriterTransaction txn) -> QCoro::Task<void> {
            QCoro::Task<qint64> trash = TBChapter(txn).softDeleteChapter(chapterId);
            co_await std::move(trash);
            QCoro::Task<qint64> unbind = TBBookCharacter(txn).clearOutlineBinding(chapterId);
            co_await std::move(unbind);
            QCoro::Task<qint64> mentions = TBBookCharacterMention(txn).deleteByChapter(chapterId);
            co_await std::move(mentions);
            // The book row is left untouched when it pointed at another chapter, sparing it a
            // needless write.
            if (wasRecent) {
                QCoro::Task<qint64> recent = TBBook(txn).updateBookRecentChapterId(bookId, QString());
                co_await std::move(recent);
            }
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        co_return co_await std::move(running);
    };
    QSet<QString> ids{chapterId};
    QCoro::Task<bool> deleting = self->m_editor->deleteChapters(ids, step);
    const bool deleted = co_await std::move(deleting);
    // The outcome is still passed on, but the book, the catalogue and the toast are left alone
    // once the controller has closed.
    if (self->m_closed) co_return deleted;
    if (!deleted) {
        bookMenuMenusToast(kBookMenuMenusDeleteFailed, QStringLiteral("BookMenuLogic.deleteChapter"));
        co_return false;
    }
    BookEntity &book = self->book();
    // Compared afresh instead of reusing wasRecent: the author may have opened another chapter
    // during the await, and that newer value has to stay.
    if (book.recentChapterId == chapterId) book.recentChapterId = QString();
    book.removeChapter(chapterId);
    // Cleared before the catalogue is refreshed, so that the rebuild doesn't meet an active id
    // whose chapter has just been removed.
    if (self->m_activeChapterId == chapterId) self->m_activeChapterId.reset();
    self->refreshCatalog();
    self->update();
    co_return true;
}

void BookMenuLogic::showDeleteVolumeDialog(const VolumeEntityPtr &volume)
{
    if (m_closed || !volume) return;
    bookMenuMenusConfirm(weak_from_this(), QStringLiteral("删除分卷"),
                         QStringLiteral("是否确认删除分卷？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的分卷中的章节。"),
                         [volume](BookMenuLogic &self) {
                             core::spawnDetached(self.deleteVolume(volume), QStringLiteral("BookMenuLogic.deleteVolume"));
                         });
}

QCoro::Task<bool> BookMenuLogic::deleteVolume(VolumeEntityPtr volume)
{
    return runDeleteVolume(shared_from_this(), std::move(volume));
}

// Follows the same course as a chapter's deletion, with one more outcome: the transaction may
// commit yet leave chapters, or the volume itself, alone. Memory is edited by hand only when
// everything shown was deleted; otherwise the book is reloaded.
QCoro::Task<bool> BookMenuLogic::runDeleteVolume(std::shared_ptr<BookMenuLogic> self, VolumeEntityPtr volume)
{
    if (self->m_closed || !volume) co_return false;
    const WriterSession session = WriterSession::capture();
    // The volume as the open book holds it now, with the chapters it lists.
    const VolumeEntityPtr current = bookMenuMenusVolume(self->book(), volume->id.value());
    // Copied so that the step has its own list of chapters, unaffected by changes to the open
    // book's list during the awaits. The copy is shallow: the chapter records are still shared. If
    // the book no longer lists the volume, the one that was clicked is used.
    const VolumeEntity record = current ? *current : *volume;
    // Tells the pane manager which chapters may be open in panes, and serves again below to clear
    // the recent and active chapter. It stays empty for a volume without chapters, and the
    // deletion goes ahead all the same.
    QSet<QString> ids;
    for (const ChapterEntityPtr &chapter : record.chapterList)
        if (chapter) ids.insert(chapter->id.value());
    // The step can return no more than a bool, so the details of the deletion come out through
    // this shared object. Shared ownership keeps it valid for both the step and this coroutine.
    auto deletion = std::make_shared<TrashUtil::VolumeDeletion>();
    auto step = [record, session, deletion]() -> QCoro::Task<bool> {
        QCoro::Task<TrashUtil::VolumeDeletion> trash = TrashUtil::instance().deleteVolumeAsShown(record, session);
        *deletion = co_await std::move(trash);
        co_return deletion->committed;
    };
    QCoro::Task<bool> deleting = self->m_editor->deleteChapters(ids, step);
    const bool deleted = co_await std::move(deleting);
    if (self->m_closed) co_return deleted;
    if (!deleted) {
        bookMenuMenusToast(kBookMenuMenusDeleteFailed, QStringLiteral("BookMenuLogic.deleteVolume"));
        co_return false;
    }
    // With five chapters listed and one moved away by a sync, leftAlone is 1: the toast names one
    // chapter and the result is true. With volumeGone the result is false, although deleteChapters
    // reported success, because the volume wasn't deleted by this call.
    if (deletion->volumeGone || deletion->leftAlone > 0) {
        // A sync changed the volume while the author looked at it: what was left alone is
        // said, and the catalogue shows the book as it is now.
        bookMenuMenusToast(deletion->volumeGone
                               ? QStringLiteral("分卷已被移动或删除，未执行删除")
                               : QStringLiteral("分卷已删除，%1个章节已被移动或删除，未一并删除").arg(deletion->leftAlone),
                           QStringLiteral("BookMenuLogic.deleteVolume"));
        // The ids collected above no longer match what was deleted, so removing the volume from
        // memory by hand could drop chapters that still exist. Reloading takes the place of all
        // the edits below.
        QCoro::Task<> reload = self->m_editor->reloadBook();
        co_await std::move(reload);
        co_return !deletion->volumeGone;
    }
    BookEntity &book = self->book();
    if (ids.contains(book.recentChapterId)) book.recentChapterId = QString();
    if (self->m_activeChapterId && ids.contains(*self->m_activeChapterId)) self->m_activeChapterId.reset();
    const QString volumeId = record.id.value();
    // Removing the volume's record takes its chapter list out of the catalogue with it, so the
    // chapters need no removal one by one. The match is by id, since the pointer in the list may
    // differ from the one clicked.
    book.volumeList.removeIf([&volumeId](const VolumeEntityPtr &v) { return v && v->id.value() == volumeId; });
    self->refreshCatalog();
    self->update();
    co_return true;
}

void BookMenuLogic::showEditOutlineDialog(const ChapterEntity &outline)
{
    if (m_closed || outline.type < 1) return;
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    const QString outlineId = outline.id.value();
    // The first label stands for type 0 and is cut off, so a row's index is its type minus one:
    // type 3 selects index 2, and picking index 0 stores type 1. With five labels the clamp's
    // upper bound is 3, so a stored type of 9 selects the last row. At least two labels are
    // required, as std::clamp needs its upper bound not to lie below the lower.
    SingleSelectionDialog{
        .title = QStringLiteral("选择大纲类型"),
        .items = outlineTypes().mid(1),
        .selectedIndex = int(std::clamp<qint64>(outline.type - 1, 0, outlineTypes().size() - 2)),
        .onSelected =
            [weak, outlineId](int index) {
                auto self = weak.lock();
                if (!self || self->m_closed) return;
                core::spawnDetached(self->changeOutlineKind(outlineId, index + 1),
                                    QStringLiteral("BookMenuLogic.changeOutlineKind"));
            },
    }
        .show();
}

QCoro::Task<bool> BookMenuLogic::changeOutlineKind(QString outlineId, int kind)
{
    return runChangeOutlineKind(shared_from_this(), std::move(outlineId), kind);
}

QCoro::Task<bool> BookMenuLogic::runChangeOutlineKind(std::shared_ptr<BookMenuLogic> self, QString outlineId, int kind)
{
    // The lower bound keeps an outline from being turned into a chapter, which is what type 0
    // would mean; the upper keeps the type within the labels. Both are refused without a toast.
    if (self->m_closed || kind < 1 || kind >= outlineTypes().size()) co_return false;
    const WriterSession session = WriterSession::capture();
    // Read and written in one transaction: a pane's save between the two would
    // otherwise be written over with the text read before it.
    auto stored = std::make_shared<std::optional<ChapterEntity>>();
    auto body = [outlineId, kind, stored](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(txn).findChapter(outlineId);
        std::optional<ChapterEntity> row = co_await std::move(find);
        // Returning early doesn't fail the transaction. An outline that is missing or already in
        // the trash just leaves stored empty, and the author gets the failure toast.
        if (!row || row->deletedAt != 0) co_return;
        row->type = kind;
        QCoro::Task<ChapterUpdateResult> update = TBChapter(txn).updateChapter(*row);
        const ChapterUpdateResult result = co_await std::move(update);
        if (!result.isMissing()) *stored = std::move(row);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await std::move(running);
    // Neither half is enough alone: a commit may have found no row, and stored may have been
    // filled in the body before the commit failed.
    const bool written = committed && stored->has_value();
    if (self->m_closed) co_return written;
    if (!written) {
        bookMenuMenusToast(kBookMenuMenusChangeFailed, QStringLiteral("BookMenuLogic.changeOutlineKind"));
        co_return false;
    }
    // The open book may have been reloaded during the await, so the record is looked up by id now.
    // Only these three fields are taken over; the rest of the in-memory record stays as it is.
    if (const ChapterEntityPtr record = self->book().getChapterEntity(outlineId)) {
        record->type = kind;
        record->dirty = (*stored)->dirty;
        record->updatedAt = (*stored)->updatedAt;
    }
    self->dropOutlineLayout();
    // Panes showing this outline still hold the row from before the change, so they are loaded
    // again. This follows the update of the catalogue's record, so both agree on the new type by
    // the time update() runs.
    QCoro::Task<> reload = self->m_editor->reloadPanesShowing(outlineId);
    co_await std::move(reload);
    // Closing during the reload doesn't undo the stored change, so the answer stays true and just
    // the refresh is skipped.
    if (self->m_closed) co_return true;
    self->update();
    co_return true;
}

void BookMenuLogic::showRenameVolumeDialog(const VolumeEntityPtr &volume)
{
    if (m_closed || !volume) return;
    std::weak_ptr<BookMenuLogic> weak = weak_from_this();
    // The dialog keeps the id and not the record, so the rename applies to whatever row and record
    // carry that id when the author confirms.
    const QString volumeId = volume->id.value();
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("重命名分卷");
    dialog.initialText = volume->title.value();
    dialog.hintText = QStringLiteral("请输入新的分卷名称");
    dialog.maxLength = kTitleMaxLength;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.titleLabel = QStringLiteral("分卷名称");
    dialog.onConfirm = [weak, volumeId](const QString &text) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        core::spawnDetached(self->renameVolume(volumeId, text), QStringLiteral("BookMenuLogic.renameVolume"));
    };
    dialog.show();
}

QCoro::Task<bool> BookMenuLogic::renameVolume(QString volumeId, QString title)
{
    return runRenameVolume(shared_from_this(), std::move(volumeId), std::move(title));
}

QCoro::Task<bool> BookMenuLogic::runRenameVolume(std::shared_ptr<BookMenuLogic> self, QString volumeId, QString title)
{
    // Trimmed before the test, so a title of blanks counts as empty: "  " ends here with false, no
    // write and no toast, while " 第一卷 " is stored as "第一卷".
    title = title.trimmed();
    if (self->m_closed || title.isEmpty()) co_return false;
    const WriterSession session = WriterSession::capture();
    // One transaction, so that a write landing between the read and the update (a sync's
    // pull, another rename) is never rolled back by it.
    auto stored = std::make_shared<std::optional<VolumeEntity>>();
    auto body = [volumeId, title, stored](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<std::optional<VolumeEntity>> find = TBVolume(txn).findVolume(volumeId);
        std::optional<VolumeEntity> row = co_await std::move(find);
        // As with an outline's type, a missing row ends the body quietly; stored stays empty and
        // the toast follows from that.
        if (!row) co_return;
        row->title = title;
        QCoro::Task<qint64> update = TBVolume(txn).updateVolume(*row);
        co_await std::move(update);
        *stored = std::move(row);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await std::move(running);
    const bool written = committed && stored->has_value();
    if (self->m_closed) co_return written;
    if (!written) {
        bookMenuMenusToast(kBookMenuMenusChangeFailed, QStringLiteral("BookMenuLogic.renameVolume"));
        co_return false;
    }
    // Brings the open book's record in line with the row without a reload. If the book has dropped
    // the volume meanwhile there is nothing to adjust, and the rename still counts as done.
    if (const VolumeEntityPtr record = bookMenuMenusVolume(self->book(), volumeId)) {
        record->title = title;
        record->dirty = (*stored)->dirty;
        record->updatedAt = (*stored)->updatedAt;
    }
    // The laid-out chapter list still carries the old title, so it is discarded before update()
    // asks for a refresh.
    self->dropChapterLayout();
    self->update();
    co_return true;
}

void BookMenuLogic::exportVolume(const VolumeEntityPtr &volume)
{
    if (m_closed || !volume) return;
    // Prefers the book's present record, so chapters added or removed since the menu opened are
    // taken into account; the clicked record serves when the book no longer lists the volume.
    const VolumeEntityPtr current = bookMenuMenusVolume(book(), volume->id.value());
    QList<ChapterEntity> chapters;
    for (const ChapterEntityPtr &chapter : (current ? current : volume)->chapterList)
        if (chapter) chapters << *chapter;
    // Tested before the opener, so an empty volume gets its message whether or not an export page
    // has been set.
    if (chapters.isEmpty()) {
        bookMenuMenusToast(QStringLiteral("没有可导出章节"), QStringLiteral("BookMenuLogic.exportVolume"));
        return;
    }
    if (!m_exportOpener) return;
    // The mode follows the number of chapters, not the fact that a volume was chosen: a volume
    // with one chapter is exported in single chapter mode, one with two or more in multi chapter
    // mode.
    m_exportOpener(chapters.size() == 1 ? ExportMode::singleChapter : ExportMode::multiChapter, book(), chapters);
}
