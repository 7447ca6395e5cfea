#pragma once

// A book's trash page for characters or foreshadows in the catalogue side bar: a header
// with the clean button and "完成", then the trashed entries (or a spinner, or the empty
// state); a right click on an entry offers restoring it and erasing it for good.

#include "pages/book/characters/trash/book_trash_logic.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

class BookTrashView : public QWidget {
public:
    struct Texts {
        QString emptyText;
        QString cleanLabel;   // the clean button's accessible label
        QString cleanTitle;
        QString cleanText;
        QString restoreLabel; // "恢复角色" / "恢复伏笔"
        QString eraseTitle;
        QString eraseText;
        bool cleanDisabledWhenEmpty = false;
        // A row's accessible label from its entry (none: rows have none).
        std::function<QString(const BookTrashEntry &)> rowAccessible{};
    };

    BookTrashView(std::shared_ptr<BookTrashLogic> logic, Texts texts, std::function<void()> onBack, QWidget *parent = nullptr);
    ~BookTrashView() override;

    const std::shared_ptr<BookTrashLogic> &logic() const { return m_logic; }
    QWidget *cleanButton() const { return m_clean; }
    QWidget *doneButton() const { return m_done; }
    bool isSpinnerShown() const;
    bool isEmptyShown() const;
    // The row of an entry (tests, screenshots), or null.
    QWidget *rowFor(const QString &entryId) const;

    // The row menu's steps (also what a right click offers).
    void showItemMenu(const QString &entryId, QPoint windowPos);
    void confirmErase(const QString &entryId);
    void confirmClean();

    // Builds the header again (the editor settings changed its colours).
    void rebuildHeader();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    std::shared_ptr<BookTrashLogic> m_logic;
    Texts m_texts;
    std::function<void()> m_onBack;
    QWidget *m_header = nullptr;
    QWidget *m_clean = nullptr;
    QWidget *m_done = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_rows = nullptr;
};
