#pragma once

// The memo workspace: the desk's tabs, the list of notes (the least that selects and
// creates notes) and the editor of the open note (title, image button, rich body).
//
// Edits are saved in the background one persist at a time; a persist writes only when the
// title or the body differs from what the note was opened with, so a note opened and left
// as it was is never rewritten. A body that cannot be read opens read-only as its plain
// text and is never written. Switching notes first saves the open one; when that fails
// the open note stays.

#include "pages/memo/memo_page_state.h"
#include "pages/memo/memo_save_coordinator.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class RichTextController;
class RichTextEditor;

class MemoPage : public QWidget {
public:
    static constexpr int kToolbarHeight = 52;
    static constexpr int kTitleFontSize = 26;

    explicit MemoPage(std::function<void()> onShowBookshelf, QWidget *parent = nullptr);
    ~MemoPage() override;

    // Reads the notes (and opens none); the page runs it once when built.
    QCoro::Task<> loadData();
    // Saves the open note, then opens `id`; a later selection supersedes this one.
    QCoro::Task<> selectNote(QString id);
    // A new empty note, listed first and opened.
    QCoro::Task<> createNote();
    // Saves what the editor holds; a failure reaches the caller (and is toasted once).
    QCoro::Task<> flushMemoBeforeTransition();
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
    RichTextEditor *editor() const { return m_editor; }
    RichTextController *controller() const { return m_controller; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void handleMemoChanged();
    QCoro::Task<> persistCurrentMemoSnapshot();
    void loadNoteIntoEditor(const MemoNoteEntity &note);
    void clearCurrentNoteEditor();
    void rebuildList();
    void reportSaveFailure();
    void toast(const QString &message);

    MemoPageState m_state;
    MemoSaveCoordinator m_saver;
    qint64 m_selection = 0;
    bool m_loadingEditor = false;
    bool m_failureShown = false;

    QListWidget *m_list = nullptr;
    QStackedLayout *m_right = nullptr;
    QLabel *m_empty = nullptr;
    EventSubscription m_memoChanged;
    EventSubscription m_accountChanged;
    QWidget *m_editorPane = nullptr;
    QLineEdit *m_title = nullptr;
    QPushButton *m_imageButton = nullptr;
    RichTextController *m_controller = nullptr;
    RichTextEditor *m_editor = nullptr;
};
