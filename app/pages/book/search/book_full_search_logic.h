#pragma once

// The full-book search panel of the editor's right side bar: the keyword typed in its
// field is searched in the texts of every chapter and outline of the open book, and the
// chapters that hold it are listed in catalogue order with the match count and the text
// around the first match. Clicking one opens it and hands the keyword to the chapter's
// find box.
//
// Every keystroke asks for a search, but only one runs at a time: a keyword typed while
// one runs waits, and only the newest waiting keyword runs next. The book's texts are
// kept in a snapshot that each search refreshes for the chapters whose change time moved,
// and a worker scans it, so a long book never stalls the window. The refresh icon turns
// while a search runs and for at least a second after the newest one started. A failed
// read stops the icon and leaves the list as it was.

#include "data/search/book_text_snapshot.h"
#include "data/sync/sync_identity_repair_result.h"
#include "entity/book/chapter_entity.h"
#include "pages/book/editor/editor_change_notifier.h"

#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// One listed chapter.
struct BookFullSearchRow {
    ChapterEntity chapter; // ids brought up to date by identity repairs
    qsizetype matchCount = 0;
    qsizetype firstMatch = 0;
    QString before;
    QString match;
    QString after;
};

class BookFullSearchLogic : public std::enable_shared_from_this<BookFullSearchLogic> {
public:
    static constexpr qint64 kMinSpinMs = 1000;

    BookFullSearchLogic();
    ~BookFullSearchLogic();

    // Locator hooks.
    void onInit();
    void onClose();

    // The hot key and the top bar's item: resets the panel when it is the open one,
    // else focuses its field after the next frame; then toggles the side bar slot.
    void switchFullSearchPanel();
    bool isShown() const;
    // Empties the field and the list, stops the icon, forgets the selection and the
    // book's texts. Also on a book switch and the panel's own close button.
    void resetFullSearchPanel();
    // The close button: resets and closes the slot.
    void closePanel();

    // The field's text, on every change.
    void setKeyword(const QString &text);
    // Searches the field's current text (also the refresh icon's tap).
    void startLoadData();
    // Opens a listed chapter in the active pane and searches the keyword in it.
    QCoro::Task<> onClickResultItem(ChapterEntity chapter);
    void applyIdentityRepair(const SyncIdentityRepairResult &repair);

    // ---- state ------------------------------------------------------------------------
    const QString &keyword() const { return m_keyword; }
    const QList<BookFullSearchRow> &results() const { return m_results; }
    const std::optional<QString> &selectedChapterId() const { return m_selectedChapterId; }
    bool isSpinning() const { return m_spinning; }
    bool isSearching() const { return m_running; }
    qint64 generation() const { return m_generation; }
    const BookTextSnapshot &snapshot() const { return *m_snapshot; }
    // The view focuses its field when asked.
    void setFocusField(std::function<void()> focus) { m_focusField = std::move(focus); }

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

private:
    static QCoro::Task<> runSearches(std::shared_ptr<BookFullSearchLogic> self);
    void finishSpin(qint64 generation);
    void stopSpinner();
    void notify() { m_changes.notify(); }

    QString m_keyword;
    QList<BookFullSearchRow> m_results;
    std::optional<QString> m_selectedChapterId;
    qint64 m_generation = 0;
    bool m_closed = false;
    bool m_running = false;
    std::optional<QString> m_waiting; // the newest keyword asked for while a search ran
    bool m_spinning = false;
    qint64 m_spinStartedAt = 0;
    core::TimerHandle m_spinStop;
    std::shared_ptr<BookTextSnapshot> m_snapshot = std::make_shared<BookTextSnapshot>();
    std::unique_ptr<QObject> m_repairOwner;
    std::function<void()> m_focusField;
    EditorChangeNotifier m_changes;
};
