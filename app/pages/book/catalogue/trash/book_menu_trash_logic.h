#pragma once

// The controller of the catalogue's trash page: the book's chapters and outlines that
// were moved to the trash and not yet erased, newest deletion first, with the time left
// before the automatic clean-up erases them. One entry can be restored (its trashed
// volume comes back with it) or erased; the whole trash can be emptied. Every action
// first passes the ids through the sync's identity memory, and the list is read again
// after each action and after every automatic clean-up that erased chapters.

#include "event/event_bus.h"
#include "pages/book/catalogue/book_menu_page_logic.h"

#include <QList>
#include <QPoint>

class QWidget;
struct CustomPopoverMenuItem;

class BookMenuTrashLogic : public BookMenuPageLogic {
public:
    static constexpr const char *kCleaned = "清空成功";
    static constexpr const char *kDeleteFailed = "删除失败，请稍后重试";
    static constexpr const char *kRestoreFailed = "恢复失败，请稍后重试";

    BookMenuTrashLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit);

    bool isLoaded() const { return m_loaded; }
    const QList<ChapterEntity> &chapters() const { return m_chapters; }

    // The title of the chapter's volume, whatever state the volume is in; none when the
    // chapter has no volume or the volume row is gone.
    std::optional<QString> volumeTitle(const ChapterEntity &chapter) const;
    // "title - volume" for a chapter of a named volume, else the title alone.
    QString displayTitle(const ChapterEntity &chapter) const;
    // The kind an outline shows after its title ("作品大纲" …); empty for a text chapter.
    static QString kindLabel(const ChapterEntity &chapter);
    // "<n>字  剩余保留时间: <time>".
    static QString secondLine(const ChapterEntity &chapter);

    QCoro::Task<> load();
    QCoro::Task<bool> restoreChapter(ChapterEntity chapter);
    QCoro::Task<bool> hardDeleteChapter(ChapterEntity chapter);
    // Erases every listed entry, one after another; true only when all of them went.
    QCoro::Task<bool> cleanTrash();

    // The row's right-click menu.
    QList<CustomPopoverMenuItem> chapterMenuItems(const ChapterEntity &chapter);
    void showChapterMenu(const ChapterEntity &chapter, QWidget *anchor, QPoint windowPos);
    void showHardDeleteChapter(const ChapterEntity &chapter);
    void showCleanTrashDialog();

protected:
    void onOpen() override;
    void onClose() override;

private:
    static QCoro::Task<> runLoad(std::shared_ptr<BookMenuTrashLogic> self);
    static QCoro::Task<bool> runRestore(std::shared_ptr<BookMenuTrashLogic> self, ChapterEntity chapter);
    static QCoro::Task<bool> runErase(std::shared_ptr<BookMenuTrashLogic> self, ChapterEntity chapter);
    static QCoro::Task<bool> runClean(std::shared_ptr<BookMenuTrashLogic> self);
    // The record with the ids it has now, and the page's book id refreshed.
    ChapterEntity resolveChapterIdentity(ChapterEntity chapter);

    QList<ChapterEntity> m_chapters;
    QList<VolumeEntityPtr> m_volumes;
    bool m_loaded = false;
    quint64 m_loadSerial = 0;
    EventSubscription m_cleanSubscription;
};
