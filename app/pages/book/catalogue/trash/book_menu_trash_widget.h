#pragma once

// The catalogue's trash page (`BookTrashWidget`): the header with the empty-trash
// button and "完成", then one row per trashed chapter or outline: its title (with its
// volume, and an outline's kind in the accent colour) over its word count and the time
// left before the automatic clean-up. A right click offers "恢复章节" and "彻底删除".

#include "pages/book/catalogue/book_menu_page_widgets.h"
#include "pages/book/catalogue/trash/book_menu_trash_logic.h"

#include <QWidget>

class BookMenuTrashList;

// The header's empty-trash button: the sweep icon in a 30 px wide area that takes the
// hover colour.
class BookMenuTrashClearButton final : public QWidget {
public:
    BookMenuTrashClearButton(std::function<void()> onClick, QWidget *parent);
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onClick;
};

class BookTrashWidget final : public BookMenuPageView {
public:
    BookTrashWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit,
                    QWidget *parent = nullptr);

    const std::shared_ptr<BookMenuTrashLogic> &logic() const { return m_logic; }
    BookMenuTrashList *list() const { return m_list; }
    BookMenuTrashClearButton *clearButton() const { return m_clear; }

private:
    BookTrashWidget(std::shared_ptr<BookMenuTrashLogic> logic, QWidget *parent);

    std::shared_ptr<BookMenuTrashLogic> m_logic;
    BookMenuTrashList *m_list = nullptr;
    BookMenuTrashClearButton *m_clear = nullptr;
};

class BookMenuTrashList final : public BookMenuPageList {
public:
    BookMenuTrashList(std::shared_ptr<BookMenuTrashLogic> logic, QWidget *parent);
    int rowCount() const override;

protected:
    void paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style) override;
    void clickRow(int index, QPoint inRow, Qt::MouseButton button, QPoint globalPos) override;
    bool viewportEvent(QEvent *event) override;

private:
    std::shared_ptr<BookMenuTrashLogic> m_logic;
};
