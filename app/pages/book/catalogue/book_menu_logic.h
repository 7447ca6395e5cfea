#pragma once

// The controller of the catalogue side bar at the left of the editor: which tab shows,
// which outline kind the outline tab filters on, which page replaces the tabs, which
// chapter row is active, the scroll memory of the chapter list and of every outline
// filter, the cached row layouts, the side bar's width and collapse. It answers the
// catalogue's clicks, the other editor parts' requests to reveal a chapter or volume,
// creates volumes, chapters and outlines, and follows identity repairs.
//
// One per editor page, registered by type right after the book editor's controller. It
// reads the open book from the editor at every use and never loads books itself. Views
// redraw on its one change notification.

#include "entity/book/book_entity.h"
#include "pages/book/catalogue/list/book_menu_layout.h"
#include "pages/book/catalogue/list/book_menu_scroll_state.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/export/book_export_mode.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BookMenuTimeDialog;
class BookMenuTimeLogic;
class QWidget;
struct CustomPopoverMenuItem;

// The editor's paragraph layout as "全书排版" applies it: the empty lines between
// paragraphs (-1 keeps the line breaks as they are), the indent, the collapsed spaces.
struct BookMenuFormatOptions {
    int blankLines = 0;
    bool indent = false;
    bool collapseSpaces = false;
};

// What the catalogue needs of the editor around it. The production one finds the
// editor's controllers in the locator; tests put a double in its place.
class BookMenuEditor {
public:
    virtual ~BookMenuEditor() = default;

    // The open book (an empty one when no editor is there).
    virtual BookEntity &book() = 0;
    // The editor was opened on a search result.
    virtual bool hasSearchTarget() const = 0;
    virtual bool isJumpToRecentChapter() const = 0;
    virtual bool isFormatIntent() const = 0;
    // The pane manager: true when the chapter is shown.
    virtual QCoro::Task<bool> openChapterInActivePane(QString chapterId) = 0;
    virtual QCoro::Task<bool> openChapterInNewPane(QString chapterId) = 0;
    // The pane that shows or loads the chapter, made active; false when there is none.
    virtual bool activatePaneOf(const QString &chapterId) = 0;
    virtual QCoro::Task<> updateBookRecentChapterId(QString chapterId) = 0;
    // Reads the book again (which redraws the catalogue).
    virtual QCoro::Task<> reloadBook() = 0;
    // The pane manager's deletion: saves the panes showing the chapters, runs `step`
    // (one transaction), then empties those panes. True only when all of it happened.
    virtual QCoro::Task<bool> deleteChapters(QSet<QString> chapterIds, std::function<QCoro::Task<bool>()> step) = 0;
    // Every pane's pending edits; false when any of them could not be saved.
    virtual QCoro::Task<bool> savePendingEdits() = 0;
    // Leaves the editor without saving again (the caller saved).
    virtual QCoro::Task<> exitEditor() = 0;
    // Every pane showing the chapter reads it again from the database.
    virtual QCoro::Task<> reloadPanesShowing(QString chapterId) = 0;
    // Every pane showing a chapter of the book reads its text again from the database,
    // pane after pane.
    virtual QCoro::Task<> reloadPanesOfBook(QString bookId) = 0;
    virtual BookMenuFormatOptions formatOptions() const = 0;

    static std::shared_ptr<BookMenuEditor> fromLocator();
};

// Opens the create-outline dialog for a book with an initial kind (1..6); `onCreated`
// runs after the outline was written. The side bar's view installs it.
using BookMenuOutlineDialogOpener =
    std::function<void(const QString &bookId, int initialKind, std::function<void()> onCreated)>;
// Opens the book dialog in edit mode for the open book; `onSaved` runs after it stored
// the book. The side bar's view installs it.
using BookMenuBookDialogOpener = std::function<void(const BookEntity &book, std::function<void()> onSaved)>;
// Opens the volume picker for a book: `onComplete` gets the chosen volume id (empty for
// the top level) after "确定"; `onVolumeCreated` runs after a volume was created in it.
using BookMenuVolumePickerOpener =
    std::function<void(const QString &bookId, std::function<void(const QString &volumeId)> onComplete,
                       std::function<void()> onVolumeCreated)>;
// Opens the export dialog on a book or on chapters. The side bar's view installs both.
using BookMenuExportOpener =
    std::function<void(ExportMode mode, const BookEntity &book, const QList<ChapterEntity> &chapters)>;

class BookMenuLogic : public std::enable_shared_from_this<BookMenuLogic> {
public:
    static constexpr int kTabCount = 5;
    static constexpr int kChapterTab = 0;
    static constexpr int kOutlineTab = 1;
    static constexpr int kMindMapTab = 4;
    static constexpr double kMinSidebarWidth = 250;
    static constexpr double kMaxSidebarWidth = 400;
    static constexpr int kTitleMaxLength = 40;
    static constexpr const char *kDescOrderKey = "IS_BOOK_MENU_DESC_ORDER";
    static constexpr const char *kOutlineDescOrderKey = "IS_BOOK_MENU_OUTLINE_DESC_ORDER";

    enum PageMode {
        tabs = 0,
        outlineSort = 1,
        chapterSort = 2,
        batchEdit = 3,
        bookTrash = 4,
        characterTrash = 5,
        foreshadowTrash = 6,
        mindMapTrash = 7,
    };

    explicit BookMenuLogic(std::shared_ptr<BookMenuEditor> editor = nullptr);
    ~BookMenuLogic();
    BookMenuLogic(const BookMenuLogic &) = delete;
    BookMenuLogic &operator=(const BookMenuLogic &) = delete;

    // Locator hooks.
    void onInit();
    void onClose();
    bool isClosed() const { return m_closed; }

    static const QStringList &tabTitles();
    static const QStringList &outlineTypes();

    // ---- state -------------------------------------------------------------------------
    BookEntity &book() const { return m_editor->book(); }
    QString bookId() const { return m_editor->book().id.value(); }
    BookMenuEditor &editor() const { return *m_editor; }
    const std::shared_ptr<BookMenuEditor> &editorPtr() const { return m_editor; }

    int currentTab() const { return m_tabIndex; }
    // Selects a tab (the tab bar animates to it) and runs the tab listener.
    void setCurrentTab(int index);
    int lastTabIndex() const { return m_lastTabIndex; }
    bool isMindMapTab() const { return m_tabIndex == kMindMapTab; }

    int outlineSelectedIndex() const { return m_outlineSelectedIndex; }
    int pageMode() const { return m_pageMode; }
    // A mode other than the tabs also cancels pending reveals; the caller redraws.
    void setPageMode(int mode);
    bool isDescOrder() const { return m_isDescOrder; }
    bool isOutlineDescOrder() const { return m_isOutlineDescOrder; }
    // The book functions menu flips the orders and stores them.
    QCoro::Task<> setDescOrder(bool descending);
    QCoro::Task<> setOutlineDescOrder(bool descending);
    bool isCharacterListReversed() const { return m_isCharacterListReversed; }
    bool isForeshadowListReversed() const { return m_isForeshadowListReversed; }
    bool isMindMapListReversed() const { return m_isMindMapListReversed; }

    const std::optional<QString> &activeChapterId() const { return m_activeChapterId; }
    const std::optional<QString> &selectedMindMapId() const { return m_selectedMindMapId; }
    void setSelectedMindMapIdSilently(std::optional<QString> id) { m_selectedMindMapId = std::move(id); }
    void setActiveChapterIdSilently(std::optional<QString> id) { m_activeChapterId = std::move(id); }

    BookMenuScrollState &chapterScrollState() { return *m_chapterScrollState; }
    const std::shared_ptr<BookMenuScrollState> &chapterScrollStatePtr() const { return m_chapterScrollState; }
    BookMenuScrollState &outlineScrollState();
    const QMap<int, std::shared_ptr<BookMenuScrollState>> &outlineScrollStates() const { return m_outlineScrollStates; }
    // The scroll state object of the current filter (views key their list on it).
    std::shared_ptr<BookMenuScrollState> outlineScrollStatePtr();

    const BookMenuLayout &chapterLayout() { return *chapterLayoutPtr(); }
    const BookMenuLayout &outlineLayout() { return *outlineLayoutPtr(); }
    // The same layouts as shared values, for views that hold on to what they paint.
    BookMenuLayoutPtr chapterLayoutPtr();
    BookMenuLayoutPtr outlineLayoutPtr();
    QList<ChapterEntityPtr> showOutlineList() const;

    double sidebarWidth() const { return m_sidebarWidth; }
    double lastSidebarWidth() const { return m_lastSidebarWidth; }
    bool isCollapse() const { return m_isCollapse; }

    // ---- handler slots of the character, foreshadow and mind-map tabs --------------------
    using Handler = std::shared_ptr<std::function<void(QWidget *anchor)>>;
    enum class Slot { characterCreate, characterMore, foreshadowCreate, foreshadowMore, mindMapCreate, mindMapMore };
    void setHandler(Slot slot, Handler handler);
    // Empties the slot only while it still holds `handler` (a newer view keeps its own).
    void clearHandler(Slot slot, const Handler &handler);
    Handler handler(Slot slot) const;

    // ---- operations ----------------------------------------------------------------------
    void updateActiveChapter(std::optional<QString> chapterId);
    void autoScrollToChapter(const ChapterEntity &chapter, bool animated = true,
                             std::function<bool()> isCurrent = {});
    void revealSearchVolume(const QString &volumeId, std::function<bool()> searchIsCurrent);
    void setOutlineSelectedIndex(int index);
    void refreshCatalog();
    void replaceCatalogIdentities(const QHash<QString, QString> &chapters, const QHash<QString, QString> &volumes);
    // Makes the catalogue fit the book the editor has just switched to (the open book is
    // already the new one): reveals dropped, filters and pages reset, the chapter list
    // back where it was left in that book (the top for a book not opened before).
    void resetForBook(std::optional<ChapterEntity> chapter);
    QCoro::Task<> onLeftClickChapter(ChapterEntity chapter);
    QCoro::Task<> openChapterInNewPane(ChapterEntity chapter);
    void onLeftClickVolume(const QString &volumeId);
    void selectMindMap(const QString &mindMapId);
    void enterCharacterTrash();
    void enterForeshadowTrash();
    void enterMindMapTrash();
    void switchCharacterListOrder();
    void switchForeshadowListOrder();
    void switchMindMapListOrder();
    void updateCollapseStatus();
    void setSidebarWidth(double width);
    // The resize handle's drag: the current width plus `delta`, kept within 250..400.
    void dragSidebarWidth(double delta);
    QCoro::Task<> updateBookInfo();
    // Back from a page: the tabs again; a page of the catalogue itself reloads the book.
    void backFromPage();
    void cancelPendingLocations();

    // ---- creation ------------------------------------------------------------------------
    // The header's add button on the current tab.
    void onClickAdd(QWidget *anchor);
    void showCreateVolumeDialog();
    void showCreateChapterOfVolumeDialog();
    void showCreateChapterDialog(VolumeEntityPtr volume);
    void showCreateOutlineDialog();
    QCoro::Task<> createVolume(QString title);
    // Without a title: the next chapter title of the volume (or of the loose chapters).
    QCoro::Task<> createChapter(VolumeEntityPtr volume, std::optional<QString> title = std::nullopt);
    // The "新建章节" row: the next chapter at once; a failure is shown as a toast.
    void createChapterFromRow(const QString &volumeId);
    static QString parseNextChapterTitle(const QList<ChapterEntityPtr> &chapters);
    // The initial kind of the create-outline dialog for the current filter.
    int outlineDialogInitialKind() const { return m_outlineSelectedIndex >= 2 ? m_outlineSelectedIndex : 1; }
    void setOutlineDialogOpener(BookMenuOutlineDialogOpener opener) { m_outlineDialogOpener = std::move(opener); }

    // ---- the book functions menu -------------------------------------------------------------
    // The header's more button: the book's functions on the chapter and outline tabs, the
    // list's own menu (its handler slot) on the others.
    void moreFunction(QWidget *anchor);
    // The entries of the book functions menu for the current tab, in display order.
    QList<CustomPopoverMenuItem> bookFunctionItems();
    void setBookDialogOpener(BookMenuBookDialogOpener opener) { m_bookDialogOpener = std::move(opener); }
    void modifyBookInfo();
    void showDeleteBookDialog();
    // Saves every pane, moves the book to the bookshelf trash and leaves the editor;
    // false (and the editor stays) when the panes could not be saved or the write failed.
    QCoro::Task<bool> deleteBook();
    void setVolumePickerOpener(BookMenuVolumePickerOpener opener) { m_volumePickerOpener = std::move(opener); }
    void setExportOpener(BookMenuExportOpener opener) { m_exportOpener = std::move(opener); }
    // "全书排版": every chapter and outline of the book laid out with the editor's
    // paragraph settings in one transaction, after the panes were saved; the panes read
    // the new texts afterwards. Only rows whose text changes are written. False (told as
    // "排版失败", nothing written) when the panes could not be saved or the transaction
    // failed.
    QCoro::Task<bool> formatAllChapters();
    // "导入章节": a text or Word file picked, read and, after the volume picker, stored
    // as a new chapter.
    void importChapter();
    QCoro::Task<> importChapterFromFile();
    // The chapter read from a file, stored unformatted after the last chapter of the
    // volume (or of the top level); the book is read again. False when the title was
    // refused (told) or the write failed.
    QCoro::Task<bool> createImportChapter(QString content, QString title, QString volumeId);
    void exportBook();
    void exportChapter(const ChapterEntity &chapter);

    // ---- the right-click menus -----------------------------------------------------------
    // Entries of a text chapter's or an outline's menu, and of a volume's menu.
    QList<CustomPopoverMenuItem> chapterMenuItems(const ChapterEntity &chapter);
    QList<CustomPopoverMenuItem> volumeMenuItems(const VolumeEntityPtr &volume);
    // Open the menus at a point of the window.
    void onRightClickChapter(const ChapterEntity &chapter, QWidget *window, QPoint windowPos);
    void onRightClickVolume(const VolumeEntityPtr &volume, QWidget *window, QPoint windowPos);
    void showDeleteChapterDialog(const ChapterEntity &chapter);
    void showDeleteVolumeDialog(const VolumeEntityPtr &volume);
    void showEditOutlineDialog(const ChapterEntity &outline);
    void showRenameVolumeDialog(const VolumeEntityPtr &volume);
    void exportVolume(const VolumeEntityPtr &volume);
    // Moves the chapter or outline to the book's trash through the pane manager; a
    // refusal or failure is told as a toast and changes nothing in memory.
    QCoro::Task<bool> deleteChapter(ChapterEntity chapter);
    // Moves the volume's chapters (and the volume) to the trash, or erases an empty one.
    QCoro::Task<bool> deleteVolume(VolumeEntityPtr volume);
    // Writes the outline's kind (1..6) over its stored row; the panes showing it reload.
    QCoro::Task<bool> changeOutlineKind(QString outlineId, int kind);
    // Writes the volume's new title over its stored row.
    QCoro::Task<bool> renameVolume(QString volumeId, QString title);

    // ---- the time display -----------------------------------------------------------------
    const std::shared_ptr<BookMenuTimeLogic> &timeDisplayLogic() const { return m_timeDisplayLogic; }
    const std::shared_ptr<BookMenuTimeDialog> &timeDisplayDialog() const { return m_timeDisplayDialog; }
    void showTimeDisplayDialog();

    EditorChangeNotifier &changes() { return m_changes; }
    void update() { m_changes.notify(); }

private:
    static QCoro::Task<> openChapter(std::shared_ptr<BookMenuLogic> self, ChapterEntity chapter, bool newPane);
    static QCoro::Task<> runCreation(std::shared_ptr<BookMenuLogic> self, QCoro::Task<> creation,
                                     std::function<void()> onFailure);
    static QCoro::Task<> insertChapter(std::shared_ptr<BookMenuLogic> self, QString volumeId,
                                       std::optional<QString> title, std::optional<QString> content = std::nullopt);
    static QCoro::Task<> insertVolume(std::shared_ptr<BookMenuLogic> self, QString title);
    static QCoro::Task<bool> runDeleteChapter(std::shared_ptr<BookMenuLogic> self, ChapterEntity chapter);
    static QCoro::Task<bool> runDeleteVolume(std::shared_ptr<BookMenuLogic> self, VolumeEntityPtr volume);
    static QCoro::Task<bool> runChangeOutlineKind(std::shared_ptr<BookMenuLogic> self, QString outlineId, int kind);
    static QCoro::Task<bool> runRenameVolume(std::shared_ptr<BookMenuLogic> self, QString volumeId, QString title);
    static QCoro::Task<bool> runDeleteBook(std::shared_ptr<BookMenuLogic> self);
    static QCoro::Task<bool> runFormatAll(std::shared_ptr<BookMenuLogic> self);
    static QCoro::Task<> runImportChapter(std::shared_ptr<BookMenuLogic> self);
    static QCoro::Task<bool> runCreateImportChapter(std::shared_ptr<BookMenuLogic> self, QString content, QString title,
                                                    QString volumeId);
    void flipOrderFromMenu(int tab);
    void enterPageFromMenu(int mode);
    void onTabChanged();
    void revealActiveAfterOrderChange(int tab);
    void askVolumeTitle(const QString &initialText);
    void askChapterTitle(const QString &volumeId, const QString &initialText);
    void expandChapterVolume(const QString &chapterId);
    void dropChapterLayout() { m_chapterLayout.reset(); }
    void dropOutlineLayout() { m_outlineLayout.reset(); }

    std::shared_ptr<BookMenuEditor> m_editor;
    int m_tabIndex = 0;
    int m_lastTabIndex = 0;
    int m_outlineSelectedIndex = 0;
    int m_pageMode = tabs;
    bool m_isDescOrder = false;
    bool m_isOutlineDescOrder = false;
    bool m_isCharacterListReversed = false;
    bool m_isForeshadowListReversed = false;
    bool m_isMindMapListReversed = false;
    QHash<int, Handler> m_handlers;
    std::optional<QString> m_activeChapterId;
    std::optional<QString> m_selectedMindMapId;
    std::shared_ptr<BookMenuScrollState> m_chapterScrollState = std::make_shared<BookMenuScrollState>();
    QMap<int, std::shared_ptr<BookMenuScrollState>> m_outlineScrollStates;
    // The book whose chapter list `m_chapterScrollState` scrolls, and where the lists of
    // the books opened before in this editor were left.
    QString m_scrollBookId;
    QHash<QString, double> m_chapterOffsetsByBook;
    BookMenuLayoutPtr m_chapterLayout;
    BookMenuLayoutPtr m_outlineLayout;
    double m_sidebarWidth = kMinSidebarWidth;
    double m_lastSidebarWidth = kMinSidebarWidth;
    bool m_isCollapse = false;
    bool m_closed = false;
    std::shared_ptr<BookMenuTimeLogic> m_timeDisplayLogic;
    std::shared_ptr<BookMenuTimeDialog> m_timeDisplayDialog;
    EditorChangeNotifier::Subscription m_timeSubscription;
    BookMenuOutlineDialogOpener m_outlineDialogOpener;
    BookMenuBookDialogOpener m_bookDialogOpener;
    BookMenuVolumePickerOpener m_volumePickerOpener;
    BookMenuExportOpener m_exportOpener;
    EditorChangeNotifier m_changes;
};
