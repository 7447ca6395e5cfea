#pragma once

// The catalogue's batch page (`BookBatchEditWidget`): the header with the hint
// "*点击分卷可选中分卷内所有章节", "全选" and "完成"; the volumes (with a three-state
// box that selects or clears all their chapters) and chapters (each with its box); and
// the bottom bar of the actions on the selection, drawn disabled while nothing is
// selected. Actions whose dialog the catalogue does not provide yet are left out of
// the bar.

#include "pages/book/catalogue/batch/book_menu_batch_logic.h"
#include "pages/book/catalogue/book_menu_page_widgets.h"

#include <QStringList>

class BookMenuBatchList;

// The bottom bar: equal cells separated by short divider marks.
class BookMenuBatchBar final : public QWidget {
public:
    static constexpr int kHeight = 44;
    struct Cell {
        QString label;
        std::function<void()> onClick;
    };
    BookMenuBatchBar(std::function<bool()> isEnabled, QWidget *parent);

    void setCells(QList<Cell> cells);
    QStringList labels() const;
    bool isEnabled() const { return m_isEnabled && m_isEnabled(); }
    // A click on the cell with that label, as the pointer gives it.
    void clickLabel(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int cellAt(QPoint pos) const;
    QRect cellRect(int index) const;

    std::function<bool()> m_isEnabled;
    QList<Cell> m_cells;
    int m_hoverCell = -1;
};

class BookBatchEditWidget final : public BookMenuPageView {
public:
    static constexpr const char *kHint = "*点击分卷可选中分卷内所有章节";

    BookBatchEditWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit,
                        QWidget *parent = nullptr);

    const std::shared_ptr<BookMenuBatchLogic> &logic() const { return m_logic; }
    BookMenuBatchList *list() const { return m_list; }
    BookMenuBatchBar *bar() const { return m_bar; }
    BookMenuPillButton *selectAllButton() const { return m_selectAll; }
    // The bar offers the actions the installed dialogs allow (call after installing one).
    void refreshBar();

private:
    BookBatchEditWidget(std::shared_ptr<BookMenuBatchLogic> logic, QWidget *parent);
    void rebuild();

    std::shared_ptr<BookMenuBatchLogic> m_logic;
    BookMenuBatchList *m_list = nullptr;
    BookMenuBatchBar *m_bar = nullptr;
    BookMenuPillButton *m_selectAll = nullptr;
};

class BookMenuBatchList final : public BookMenuPageList {
public:
    BookMenuBatchList(std::shared_ptr<BookMenuBatchLogic> logic, QWidget *parent);
    int rowCount() const override;
    // The icon a row's box shows now.
    QString checkIcon(int index) const;

    // As the pointer clicks the row (on its box when `onBox`).
    void clickAt(int index, bool onBox);

protected:
    void paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style) override;
    void clickRow(int index, QPoint inRow, Qt::MouseButton button, QPoint globalPos) override;

private:
    std::shared_ptr<BookMenuBatchLogic> m_logic;
};
