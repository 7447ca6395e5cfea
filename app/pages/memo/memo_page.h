#pragma once

// The memo workspace: the desk's tabs with the sync controls and the more menu, the group
// chips, the resizable note list (rows or cards under pinned and date headers, batch
// selection, menus) and the editor of the open note (title, image button, rich body). In
// the trash the top bar turns into "条目回收" with "清空回收站", and an open note shows
// read-only above "恢复" and "彻底删除".
//
// Actions that change note rows (pin, move, trash, restore, erase) save the open note
// first and give up silently when that fails; a database failure of the action itself
// is toasted and the list read again. Moving and trashing write all notes in one
// transaction, so a failure changes none of them.
//
// Edits are saved in the background one persist at a time; a persist writes only when the
// title or the body differs from what the note was opened with, so a note opened and left
// as it was is never rewritten, and it writes only those columns (with the edit time), so
// a pin, move or trash that a sync stored meanwhile stays. A body too large to be read
// back is refused with a message and stays in the editor. A body that cannot be read
// opens read-only as the note's plain text and is never written. Switching notes first
// saves the open one; when that fails the open note stays; the pictures its stored body
// no longer shows are then removed. In the trash notes open read-only and nothing is
// saved. While a sync runs the page takes no pointer input and its title and body no
// keys; when it touched memos the page reads them again, and ids the sync replaced are
// taken over without closing the open note.

#include "pages/memo/memo_page_state.h"
#include "pages/memo/memo_save_coordinator.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

#include "entity/memo/memo_group_entity.h"
#include "pages/memo/search/memo_global_search_logic.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/custom_popover_menu.h"

#include <QHash>
#include <QSet>

class QLabel;
class MemoGroupBar;
class MemoNoteListView;
class MemoResizeHandle;
class MemoReadonlyViewer;
class SyncIdentityRepairResult;
class WorkspaceBackTitle;
struct SyncStateUpdateEvent;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QStackedLayout;
class RichTextController;
class Delta;
struct MemoNoteEditOutcome;
struct MemoNoteEditInFlight;


// What the page asks of the account; the application's by default.
struct MemoPageEnvironment {
    std::function<bool()> canOpenLocalContent;
    std::function<qint64()> sessionGeneration;
    // Whether a sync runs as the page starts.
    std::function<bool()> isSyncing;
    // Whether the account session is ready (a search hit opens only then).
    std::function<bool()> isSessionReady;
    // The memo search dialog: the chosen hit, or none.
    std::function<QCoro::Task<std::optional<MemoSearchTarget>>()> showGlobalSearch;
    static MemoPageEnvironment application();
};

class MemoRichEditor;
class MemoToolbar;

class MemoPage : public QWidget {
public:
    static constexpr int kToolbarHeight = 52;
    static constexpr int kTitleFontSize = 26;
    static constexpr int kTitleMaxLength = 40;
    // Notes erased per commit when the trash is emptied.
    static constexpr int kCleanTrashBatch = 100;

    explicit MemoPage(std::function<void()> onShowBookshelf, QWidget *parent = nullptr,
                      MemoPageEnvironment environment = MemoPageEnvironment::application());
    ~MemoPage() override;

    // Reads groups, counts and the notes of the current mode in one use of the database
    // (and opens none); the page runs it once when built.
    QCoro::Task<> loadData();
    // Saves the open note, then opens `id`; a later selection supersedes this one.
    QCoro::Task<> selectNote(QString id);
    // A new empty note, listed first and opened.
    QCoro::Task<> createNote();
    // Saves what the editor holds; a failure reaches the caller (and is toasted once).
    QCoro::Task<> saveMemo();
    // saveMemo, true when it completed (a failure was reported already).
    QCoro::Task<bool> flushMemoBeforeTransition();
    QCoro::Task<bool> leaveCurrentNote(qint64 ticket);
    // The trash: after the open note is saved, its notes are listed; they open read-only.
    QCoro::Task<> enterTrashMode();
    QCoro::Task<> leaveTrashMode();
    QCoro::Task<> exitTrashMode() { return leaveTrashMode(); }

    // ---- the list -------------------------------------------------------------------
    // A click: in batch mode the note's check mark, else the note opens.
    void tapNote(const QString &id);
    void toggleSelected(const QString &id);
    void enterBatchMode(const std::optional<QString> &id = std::nullopt);
    void exitBatchMode();
    // A chip: saves the open note, then lists the chip's notes.
    QCoro::Task<> selectGroupFilter(std::optional<QString> filter);
    int listWidth() const { return m_listWidth; }
    void setListWidth(int width);

    // ---- menus ------------------------------------------------------------------------
    QList<CustomPopoverMenuItem> noteMenuItems(const QString &id);
    QList<CustomPopoverMenuItem> moreMenuItems();
    DialogHandle showNoteContextMenu(const QString &id, QPoint windowPos);
    DialogHandle showMoreMenu();

    // ---- actions (ids: none for the batch selection) -------------------------------------
    QCoro::Task<> togglePinnedOfSelected(std::optional<QSet<QString>> ids = std::nullopt);
    void showMoveGroupMenu(std::optional<QSet<QString>> ids = std::nullopt);
    QCoro::Task<> moveNotesToGroup(QSet<QString> ids, QString groupId);
    void showBatchDeleteDialog(std::optional<QSet<QString>> ids = std::nullopt);
    QCoro::Task<> moveNotesToTrash(QSet<QString> ids);
    QCoro::Task<> restoreNote(QString id);
    void showHardDeleteDialog(const QString &id);
    QCoro::Task<> hardDelete(QString id);
    QCoro::Task<bool> hardDeleteSilently(MemoNoteEntity note);
    void showCleanTrashDialog();
    QCoro::Task<> cleanTrash();
    void showDeleteGroupDialog(const MemoGroupEntity &group);
    QCoro::Task<> deleteMemoGroup(MemoGroupEntity group);
    void showCreateGroupDialog();
    QCoro::Task<> createGroup(QString name);
    void showRenameGroupDialog(const MemoGroupEntity &group);
    QCoro::Task<> renameMemoGroup(MemoGroupEntity group, QString name);
    DialogHandle showSettingsDialog();
    QCoro::Task<> openGlobalSearch();
    QCoro::Task<> openSearchTarget(MemoSearchTarget target);
    // The books tab: saves the open note, leaves batch mode and switches.
    QCoro::Task<> openBookshelfPage();
    // The next sort value of a new group: 0 without groups, else the highest plus one.
    static qint64 nextGroupSort(const QList<MemoGroupEntity> &groups);
    // While the memo tab is the desk's current tab.
    bool isActive() const;
    // Hidden notes were hidden or shown: read again (a note being opened is dropped).
    void refreshContentVisibility();
    // A sync's progress: pointer input is ignored while it runs; one that touched memos
    // makes the page read them again when it finishes.
    void handleSyncStateUpdate(const SyncStateUpdateEvent &event);
    // The sync replaced ids: the lists take the new ones and the open note is shown again
    // under its new id (its images under theirs).
    QCoro::Task<> handleIdentityRepair(SyncIdentityRepairResult result);
    // Another client's changes arrived: the list is read again and the open note takes
    // the stored group, pin and sync fields (and its text, unless the author has unsaved
    // edits); a note trashed or removed meanwhile is closed.
    QCoro::Task<> refreshAfterMemoSync();
    // Another account (or none): the open note is closed unsaved (its owner's saves ran
    // before the switch) and the list read again.
    QCoro::Task<> handleAccountChanged();
    // Chooses a picture and embeds it on a line of its own at the caret.
    QCoro::Task<> pickImage();
    // A fragment pasted into the open note: its pictures of other notes point to copies of
    // their own (made in the background), so erasing the original never takes them away.
    Delta adoptPastedImages(const Delta &fragment);

    const MemoPageState &state() const { return m_state; }
    MemoNoteListView *noteList() const { return m_list; }
    MemoGroupBar *groupBar() const { return m_groupBar; }
    MemoResizeHandle *resizeHandle() const { return m_resizeHandle; }
    QWidget *moreButton() const { return m_moreButton; }
    QWidget *trashTopBar() const { return m_trashTopBar; }
    QWidget *trashPreview() const { return m_trashPane; }
    // The listed note ids in list order.
    QStringList listedIds() const;
    QLineEdit *titleField() const { return m_title; }
    MemoRichEditor *editor() const { return m_editor; }
    MemoToolbar *toolbar() const { return m_toolbar; }
    // Lies over the page while a sync runs and takes its pointer input.
    QWidget *syncShield() const { return m_syncShield; }
    RichTextController *controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // While a sync runs the title and the body take no keys (the shield takes the pointer).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleMemoChanged();
    QCoro::Task<> persistCurrentMemoSnapshot();
    // The open note `noteId` held another version (or was gone) and its edit was stored as
    // a note of its own: the editor goes on with that note, its pictures renamed to the
    // copies'.
    void continueInKeptCopy(const QString &noteId, const QString &savedTitle, const MemoNoteEditOutcome &outcome);
    // Re-reads the note and its images and puts them into the editor, unless a later
    // transition (`ticket`), a reload or another account came first.
    QCoro::Task<> loadNoteIntoEditor(MemoNoteEntity note, qint64 ticket);
    void showNoteInEditor(const MemoNoteEntity &note, QList<MemoAssetEntity> assets);
    void clearCurrentNoteEditor();
    // Copies the pictures `copies` names (source id -> new id) into the note's folder and
    // records them; the open note then draws them.
    QCoro::Task<> copyPastedImages(QString noteId, QHash<QString, QString> copies, WriterSession session);
    // Removes the note's pictures its stored body no longer refers to.
    QCoro::Task<> reconcileMemoAssets(std::optional<QString> noteId);
    std::optional<ContentVisibilityScope> visibilityScope() const;
    void showEditorMode();
    void rebuildList();
    void updateListRow(const QString &id);
    void reportSaveFailure(std::exception_ptr error);
    void toast(const QString &message);
    void refreshChrome();
    void showSyncControls(bool shown);
    QSet<QString> idsOrSelection(const std::optional<QSet<QString>> &ids) const;
    // After a pin, move or trash: batch mode ends (or the selection clears) and the list
    // is read again.
    QCoro::Task<> finishBatchAction();
    // A failed action: toast and read the list again.
    QCoro::Task<> reportActionFailure(const QString &what, std::exception_ptr error);
    bool searchTargetValid(qint64 ticket, const MemoSearchTarget &target) const;

    MemoPageEnvironment m_environment;
    MemoPageState m_state;
    // The account session the open note was read in; its saves belong to it.
    std::optional<WriterSession> m_noteSession;
    // The write of the open note under way, if any: the page's last save comes after it.
    std::shared_ptr<MemoNoteEditInFlight> m_inFlight;
    MemoSaveCoordinator m_saver;
    bool m_loadingEditor = false;
    // The failure toasted since the last successful save (empty: none).
    QString m_failureShown;
    bool m_disposed = false;

    std::function<void()> m_onShowBookshelf;
    MemoNoteListView *m_list = nullptr;
    MemoGroupBar *m_groupBar = nullptr;
    MemoResizeHandle *m_resizeHandle = nullptr;
    QWidget *m_listPanel = nullptr;
    int m_listWidth = 300;
    QWidget *m_topBar = nullptr;
    QHBoxLayout *m_topRow = nullptr;
    QWidget *m_syncControls = nullptr;
    QWidget *m_moreButton = nullptr;
    QWidget *m_trashTopBar = nullptr;
    QWidget *m_trashPane = nullptr;
    MemoReadonlyViewer *m_trashViewer = nullptr;
    QStackedLayout *m_right = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_syncShield = nullptr;
    EventSubscription m_visibilityChanged;
    EventSubscription m_loginSucceeded;
    EventSubscription m_logoutSucceeded;
    EventSubscription m_syncState;
    EventSubscription m_trashCleaned;
    QWidget *m_editorPane = nullptr;
    QLineEdit *m_title = nullptr;
    MemoToolbar *m_toolbar = nullptr;
    RichTextController *m_controller = nullptr;
    MemoRichEditor *m_editor = nullptr;
};
