#pragma once

// The memo workspace: the desk's tabs, the list of notes (the least that selects and
// creates notes) and the editor of the open note (title, image button, rich body).
//
// Edits are saved in the background one persist at a time; a persist writes only when the
// title or the body differs from what the note was opened with, so a note opened and left
// as it was is never rewritten. A body that cannot be read opens read-only as its plain
// text and is never written. Switching notes first saves the open one; when that fails
// the open note stays. In the trash notes open read-only and nothing is saved. While a
// sync runs the page takes no pointer input; when it touched memos the page reads them
// again, and ids the sync replaced are taken over without closing the open note.

#include "pages/memo/memo_page_state.h"
#include "pages/memo/memo_save_coordinator.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class SyncIdentityRepairResult;
struct SyncStateUpdateEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class RichTextController;


// What the page asks of the account; the application's by default.
struct MemoPageEnvironment {
    std::function<bool()> canOpenLocalContent;
    std::function<qint64()> sessionGeneration;
    // Whether a sync runs as the page starts.
    std::function<bool()> isSyncing;
    static MemoPageEnvironment application();
};

class MemoRichEditor;

class MemoPage : public QWidget {
public:
    static constexpr int kToolbarHeight = 52;
    static constexpr int kTitleFontSize = 26;
    static constexpr int kTitleMaxLength = 40;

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

    const MemoPageState &state() const { return m_state; }
    QListWidget *noteList() const { return m_list; }
    QLineEdit *titleField() const { return m_title; }
    MemoRichEditor *editor() const { return m_editor; }
    // Lies over the page while a sync runs and takes its pointer input.
    QWidget *syncShield() const { return m_syncShield; }
    RichTextController *controller() const { return m_controller; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void handleMemoChanged();
    QCoro::Task<> persistCurrentMemoSnapshot();
    // Re-reads the note and its images and puts them into the editor, unless a later
    // transition (`ticket`), a reload or another account came first.
    QCoro::Task<> loadNoteIntoEditor(MemoNoteEntity note, qint64 ticket);
    void showNoteInEditor(const MemoNoteEntity &note, QList<MemoAssetEntity> assets);
    void clearCurrentNoteEditor();
    QCoro::Task<> reconcileMemoAssets(std::optional<MemoNoteEntity> note);
    std::optional<ContentVisibilityScope> visibilityScope() const;
    void showEditorMode();
    void rebuildList();
    void updateListRow(const QString &id);
    void reportSaveFailure(std::exception_ptr error);
    void toast(const QString &message);

    MemoPageEnvironment m_environment;
    MemoPageState m_state;
    // The account session the open note was read in; its saves belong to it.
    std::optional<WriterSession> m_noteSession;
    MemoSaveCoordinator m_saver;
    bool m_loadingEditor = false;
    bool m_failureShown = false;
    bool m_disposed = false;

    QListWidget *m_list = nullptr;
    QStackedLayout *m_right = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_listHeader = nullptr;
    QPushButton *m_createButton = nullptr;
    QPushButton *m_trashButton = nullptr;
    QWidget *m_syncShield = nullptr;
    EventSubscription m_visibilityChanged;
    EventSubscription m_loginSucceeded;
    EventSubscription m_logoutSucceeded;
    EventSubscription m_syncState;
    EventSubscription m_trashCleaned;
    QWidget *m_editorPane = nullptr;
    QLineEdit *m_title = nullptr;
    QPushButton *m_imageButton = nullptr;
    RichTextController *m_controller = nullptr;
    MemoRichEditor *m_editor = nullptr;
};
