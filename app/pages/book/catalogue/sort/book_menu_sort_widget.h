#pragma once

// The catalogue's sorting pages: chapter sorting (`BookChapterSortWidget`) and outline
// sorting (`BookOutlineSortWidget`). The header says "*按住四线图标可拖拽完成排序" and
// holds "完成"; each row carries the four-line drag handle (a volume only while it is
// collapsed). The drag is the list's own, on mouse events: while a row is held its
// place in the list stays empty and a floating copy follows the pointer; each row it
// passes over is offered to the controller, and letting go writes the order.

#include "pages/book/catalogue/book_menu_page_widgets.h"
#include "pages/book/catalogue/sort/book_menu_sort_logic.h"


class BookMenuSortList;

class BookMenuSortPage : public BookMenuPageView {
public:
    static constexpr const char *kHint = "*按住四线图标可拖拽完成排序";

    BookMenuSortPage(BookMenuSortLogic::Kind kind, QString bookId, std::shared_ptr<BookMenuEditor> editor,
                     std::function<void()> onExit, QWidget *parent = nullptr);

    const std::shared_ptr<BookMenuSortLogic> &logic() const { return m_logic; }
    BookMenuSortList *list() const { return m_list; }

private:
    BookMenuSortPage(std::shared_ptr<BookMenuSortLogic> logic, QWidget *parent);

    std::shared_ptr<BookMenuSortLogic> m_logic;
    BookMenuSortList *m_list = nullptr;
};

class BookChapterSortWidget final : public BookMenuSortPage {
public:
    BookChapterSortWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit,
                          QWidget *parent = nullptr)
        : BookMenuSortPage(BookMenuSortLogic::Kind::chapters, std::move(bookId), std::move(editor), std::move(onExit),
                           parent)
    {
    }
};

class BookOutlineSortWidget final : public BookMenuSortPage {
public:
    BookOutlineSortWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit,
                          QWidget *parent = nullptr)
        : BookMenuSortPage(BookMenuSortLogic::Kind::outlines, std::move(bookId), std::move(editor), std::move(onExit),
                           parent)
    {
    }
};

class BookMenuSortList final : public BookMenuPageList {
public:
    BookMenuSortList(std::shared_ptr<BookMenuSortLogic> logic, QWidget *parent);

    int rowCount() const override;
    // The drag handle of a row in viewport coordinates (empty when the row has none).
    QRect handleRect(int index) const;
    bool isDragging() const { return m_dragKey != 0; }
    quint64 draggedKey() const { return m_dragKey; }

protected:
    void paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style) override;
    void paintOverlay(QPainter &p, const BookMenuPageStyle &style) override;
    void clickRow(int index, QPoint inRow, Qt::MouseButton button, QPoint globalPos) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintContent(QPainter &p, const QRect &box, const BookMenuSortLogic::Row &row, const BookMenuPageStyle &style);
    void dragTo(int y);
    int indexOfKey(quint64 key) const;

    std::shared_ptr<BookMenuSortLogic> m_logic;
    quint64 m_dragKey = 0;
    quint64 m_lastTarget = 0;
    int m_dragY = 0;
    int m_grabOffset = 0;
};
