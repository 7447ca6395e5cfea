/*
 * Lists a book's trashed chapters and restores or erases them, singly or all together. The
 * coroutine bodies take a shared pointer to the logic object as a parameter, which keeps it alive
 * while they wait. They capture the writer session before the first wait and check it, along with
 * the closed state, before acting on a result. The lists are replaced only by a load, so the
 * actions change the store and then load again instead of editing the lists. Menus and dialogs
 * hold weak pointers and check again when the author chooses.
 */
#include "pages/book/catalogue/trash/book_menu_trash_logic.h"

#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_session.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

BookMenuTrashLogic::BookMenuTrashLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                       std::function<void()> onExit)
    : BookMenuPageLogic(std::move(bookId), std::move(editor), std::move(onExit))
{
}

void BookMenuTrashLogic::onOpen()
{
    // Weak, so the event subscription does not keep the logic object alive.
    std::weak_ptr<BookMenuTrashLogic> weak = selfAs<BookMenuTrashLogic>();
    // The automatic clean-up may erase what the page lists.
    m_cleanSubscription = eventBus.on<AutoCleanChapterTrashEvent>([weak](const AutoCleanChapterTrashEvent &) {
        if (auto self = weak.lock(); self && !self->isClosed())
            core::spawnDetached(self->load(), QStringLiteral("BookMenuTrashLogic.autoClean"));
    });
    core::spawnDetached(load(), QStringLiteral("BookMenuTrashLogic.load"));
}

void BookMenuTrashLogic::onClose()
{
    m_cleanSubscription.cancel();
}

// ---- the list ------------------------------------------------------------------------------

QCoro::Task<> BookMenuTrashLogic::load()
{
    // Not a coroutine itself: it only passes on a pointer that the coroutine's frame then owns.
    return runLoad(selfAs<BookMenuTrashLogic>());
}

QCoro::Task<> BookMenuTrashLogic::runLoad(std::shared_ptr<BookMenuTrashLogic> self)
{
    if (self->isClosed()) co_return;
    // Lets the newest load win. If loads 1 and 2 overlap, load 1 finds the counter at 2 when it
    // finishes and drops its lists, whichever ends first.
    const quint64 serial = ++self->m_loadSerial;
    const WriterSession session = WriterSession::capture();
    const QString bookId = self->refreshBookId();
    QList<VolumeEntityPtr> volumes;
    QList<ChapterEntity> chapters;
    try {
        VolumeListFilter filter;
        filter.bookId = bookId;
        QCoro::Task<QList<VolumeEntityPtr>> readVolumes = TBVolume(session).findVolumeList(filter);
        volumes = co_await std::move(readVolumes);
        QCoro::Task<QList<ChapterEntity>> readTrash = TrashUtil::instance().getDeletedChaptersByBookId(bookId, session);
        chapters = co_await std::move(readTrash);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The lists were being read for a session that is over, so this is no error to log.
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("回收站读取失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        // The lists of the last successful load stay in place.
        co_return;
    }
    if (self->isClosed() || serial != self->m_loadSerial || !session.isCurrent()) co_return;
    // There is no wait between these assignments, so volumes and chapters from the same load are
    // replaced together.
    self->m_volumes = std::move(volumes);
    self->m_chapters = std::move(chapters);
    // Set even when the trash is empty, which sets an empty list apart from one not read yet.
    self->m_loaded = true;
    self->update();
}

// Gives no value when the chapter has no volume or its volume is not in the list, and an empty
// string when the volume is there but has no title. displayTitle treats both alike.
std::optional<QString> BookMenuTrashLogic::volumeTitle(const ChapterEntity &chapter) const
{
    if (chapter.volumeId.isEmpty()) return std::nullopt;
    for (const VolumeEntityPtr &volume : m_volumes)
        if (volume && volume->id.optional() == chapter.volumeId) return volume->title.optional().value_or(QString());
    return std::nullopt;
}

QString BookMenuTrashLogic::displayTitle(const ChapterEntity &chapter) const
{
    const QString title = chapter.title.optional().value_or(QString());
    const std::optional<QString> volume = volumeTitle(chapter);
    if (!volume || volume->isEmpty()) return title;
    // A chapter "第一章" from the volume "卷一" reads "第一章 - 卷一".
    return title + QStringLiteral(" - ") + *volume;
}

QString BookMenuTrashLogic::kindLabel(const ChapterEntity &chapter)
{
    const QStringList &kinds = BookMenuLogic::outlineTypes();
    // Type 0 gets no label, and neither does a type past the end of the list: with four kinds, 1
    // to 3 would have a label and 4 would not.
    if (chapter.type < 1 || chapter.type >= kinds.size()) return QString();
    return kinds.at(int(chapter.type));
}

QString BookMenuTrashLogic::secondLine(const ChapterEntity &chapter)
{
    return QString::number(chapter.wordCount) + QStringLiteral("字  剩余保留时间: ")
        + TrashUtil::instance().getRemainingTime(chapter.deletedAt);
}

// Works on its own copy, so the entry in the list keeps the ids it was loaded with. The restore
// and erase paths call this just before using the record, because a menu or dialog may have held
// the chapter for a while.
ChapterEntity BookMenuTrashLogic::resolveChapterIdentity(ChapterEntity chapter)
{
    refreshBookId();
    chapter.id = resolveIdentity(QStringLiteral("chapter"), chapter.id.optional().value_or(QString()));
    chapter.bookId = resolveIdentity(QStringLiteral("book"), chapter.bookId.optional().value_or(QString()));
    chapter.volumeId = resolveIdentity(QStringLiteral("volume"), chapter.volumeId);
    return chapter;
}

// ---- the actions ---------------------------------------------------------------------------

QCoro::Task<bool> BookMenuTrashLogic::restoreChapter(ChapterEntity chapter)
{
    return runRestore(selfAs<BookMenuTrashLogic>(), std::move(chapter));
}

QCoro::Task<bool> BookMenuTrashLogic::runRestore(std::shared_ptr<BookMenuTrashLogic> self, ChapterEntity chapter)
{
    if (self->isClosed()) co_return false;
    const ChapterEntity record = self->resolveChapterIdentity(std::move(chapter));
    const WriterSession session = WriterSession::capture();
    QCoro::Task<bool> restoring = TrashUtil::instance().restoreChapter(record, session);
    const bool restored = co_await std::move(restoring);
    // False here does not mean that the restore failed; it may have taken effect, but the page it
    // would be reported to is closed or its session has changed.
    if (self->isClosed() || !session.isCurrent()) co_return false;
    if (!restored) {
        toast(QString::fromUtf8(kRestoreFailed), QStringLiteral("BookMenuTrashLogic.restore"));
        // A failed restore leaves the list as it is, without a reload.
        co_return false;
    }
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    co_return true;
}

QCoro::Task<bool> BookMenuTrashLogic::hardDeleteChapter(ChapterEntity chapter)
{
    return runErase(selfAs<BookMenuTrashLogic>(), std::move(chapter));
}

QCoro::Task<bool> BookMenuTrashLogic::runErase(std::shared_ptr<BookMenuTrashLogic> self, ChapterEntity chapter)
{
    if (self->isClosed()) co_return false;
    const ChapterEntity record = self->resolveChapterIdentity(std::move(chapter));
    const WriterSession session = WriterSession::capture();
    QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteChapter(record, session);
    const bool erased = co_await std::move(erasing);
    if (self->isClosed() || !session.isCurrent()) co_return false;
    if (!erased) toast(QString::fromUtf8(kDeleteFailed), QStringLiteral("BookMenuTrashLogic.erase"));
    // Unlike a restore, an erasure reloads after a failure too, so the list shows what the store
    // really holds.
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    // Reports the erasure itself; a reload that fails is logged by runLoad and does not change
    // this result.
    co_return erased;
}

QCoro::Task<bool> BookMenuTrashLogic::cleanTrash()
{
    return runClean(selfAs<BookMenuTrashLogic>());
}

QCoro::Task<bool> BookMenuTrashLogic::runClean(std::shared_ptr<BookMenuTrashLogic> self)
{
    if (self->isClosed()) co_return false;
    core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("BookMenuTrashLogic.clean"));
    const WriterSession session = WriterSession::capture();
    // A copy, because a load started during the waits, such as the one after an automatic
    // clean-up, replaces m_chapters while this loop runs.
    const QList<ChapterEntity> listed = self->m_chapters;
    int failures = 0;
    for (const ChapterEntity &chapter : listed) {
        // Checked before each entry, so closing the page or changing the session stops the
        // clean-up part way. Entries erased until then stay erased.
        if (self->isClosed() || !session.isCurrent()) break;
        const ChapterEntity record = self->resolveChapterIdentity(chapter);
        QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteChapter(record, session);
        // A failure is counted and the loop goes on with the next entry.
        if (!(co_await std::move(erasing))) ++failures;
    }
    if (self->isClosed() || !session.isCurrent()) {
        // This path shows no toast, so the loading indicator has to be taken away explicitly.
        core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("BookMenuTrashLogic.clean"));
        co_return false;
    }
    QCoro::Task<> reload = self->load();
    co_await std::move(reload);
    // The toast also takes the loading indicator away. An entry that could not be
    // erased stays listed, and the author is told so rather than told it is empty.
    toast(QString::fromUtf8(failures == 0 ? kCleaned : kDeleteFailed), QStringLiteral("BookMenuTrashLogic.clean"));
    // With five entries of which one fails, four are erased and the result is false. An empty list
    // never enters the loop and counts as success.
    co_return failures == 0;
}

// ---- the menus and confirmations -----------------------------------------------------------

QList<CustomPopoverMenuItem> BookMenuTrashLogic::chapterMenuItems(const ChapterEntity &chapter)
{
    // The items hold the chapter by value, so a reload while the menu is open does not affect
    // them. Restoring starts at once, while erasing only opens a confirmation.
    std::weak_ptr<BookMenuTrashLogic> weak = selfAs<BookMenuTrashLogic>();
    return {
        {.title = QStringLiteral("恢复章节"),
         .onTap =
             [weak, chapter] {
                 if (auto self = weak.lock(); self && !self->isClosed())
                     core::spawnDetached(self->restoreChapter(chapter), QStringLiteral("BookMenuTrashLogic.restore"));
             }},
        {.title = QStringLiteral("彻底删除"),
         .color = ThemeUtil::errorColor(),
         .onTap =
             [weak, chapter] {
                 if (auto self = weak.lock(); self && !self->isClosed()) self->showHardDeleteChapter(chapter);
             }},
    };
}

void BookMenuTrashLogic::showChapterMenu(const ChapterEntity &chapter, QWidget *anchor, QPoint windowPos)
{
    if (isClosed()) return;
    CustomPopoverMenu::showAtPoint(chapterMenuItems(chapter), anchor, windowPos);
}

void BookMenuTrashLogic::showHardDeleteChapter(const ChapterEntity &chapter)
{
    if (isClosed()) return;
    std::weak_ptr<BookMenuTrashLogic> weak = selfAs<BookMenuTrashLogic>();
    CustomAlertDialog{
        .title = QStringLiteral("彻底删除章节"),
        .content = QStringLiteral("彻底删除章节后，无法恢复，请谨慎操作！是否确认彻底删除？"),
        .onConfirm =
            [weak, chapter] {
                // The page may have closed while the question was open, so the check at the top is
                // repeated on confirmation.
                if (auto self = weak.lock(); self && !self->isClosed())
                    core::spawnDetached(self->hardDeleteChapter(chapter), QStringLiteral("BookMenuTrashLogic.erase"));
            },
        .clickMaskDismiss = false,
    }
        .show();
}

void BookMenuTrashLogic::showCleanTrashDialog()
{
    if (isClosed()) return;
    std::weak_ptr<BookMenuTrashLogic> weak = selfAs<BookMenuTrashLogic>();
    CustomAlertDialog{
        .title = QStringLiteral("清空回收站"),
        .content = QStringLiteral("清空回收站后，无法恢复，请谨慎操作！是否确认清空？"),
        .onConfirm =
            [weak] {
                // What gets erased is the list as it stands on confirmation, not as it stood when
                // the dialog opened, since runClean copies it only then.
                if (auto self = weak.lock(); self && !self->isClosed())
                    core::spawnDetached(self->cleanTrash(), QStringLiteral("BookMenuTrashLogic.clean"));
            },
        .clickMaskDismiss = false,
    }
        .show();
}
