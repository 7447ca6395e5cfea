#pragma once

// The pieces the catalogue's side pages (sorting, batch editing, the book's trash) are
// built of: their colours from the editor chrome, the 44 px header with its pill
// buttons, and a scrolling list of fixed 50 px rows painted straight from the page's
// controller (only the rows in view are drawn, so a book of ten thousand chapters
// scrolls as lightly as one of ten).

#include "pages/book/editor/editor_change_notifier.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class BookMenuPageLogic;
class QHBoxLayout;
class QPainter;
class QVBoxLayout;

struct BookMenuPageStyle {
    QColor hover;
    QColor divider;
    QColor title;
    QColor secondary;
    QColor disabled;
    QColor container;
    QColor brand;

    // The editor chrome's palette, or the theme's colours without an editor config.
    static BookMenuPageStyle current();
};

// "完成" and "全选": 44 by 24 px, fully rounded, 12 px label.
class BookMenuPillButton : public QWidget {
public:
    enum class Look {
        done,    // title-colour fill, container-colour label
        accent,  // accent fill, white label
        outline, // 1 px divider-colour outline, title-colour label
    };
    BookMenuPillButton(QString text, Look look, std::function<void()> onClick, QWidget *parent);

    QString text() const { return m_text; }
    Look look() const { return m_look; }
    void setLook(Look look);
    // As a click does.
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
    Look m_look;
    std::function<void()> m_onClick;
};

// The 44 px header of a side page with a divider line under it; its row holds the
// page's controls.
class BookMenuPageHeader : public QWidget {
public:
    static constexpr int kHeight = 44;
    explicit BookMenuPageHeader(QWidget *parent);
    QHBoxLayout *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// One line of 10 px secondary text, cut with an ellipsis (the headers' hints).
class BookMenuPageHint : public QWidget {
public:
    BookMenuPageHint(QString text, QWidget *parent);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The list of a side page: fixed 50 px rows, hover colour under the pointer.
class BookMenuPageList : public QAbstractScrollArea {
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kTrailingWidth = 44;

    explicit BookMenuPageList(QWidget *parent);

    // The rows changed: the scroll range follows and the view repaints.
    void refresh();
    int offset() const;
    // The row under a point of the viewport, -1 for none.
    int rowAtPoint(QPoint viewportPoint) const;
    // The band of a row in viewport coordinates.
    QRect rowRect(int index) const;
    int hoverRow() const { return m_hoverRow; }
    // Rows drawn by the last paint.
    int lastPaintedRows() const { return m_lastPaintedRows; }

    virtual int rowCount() const = 0;

protected:
    virtual void paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style) = 0;
    // A press and release on the same row.
    virtual void clickRow(int index, QPoint inRow, Qt::MouseButton button, QPoint globalPos);
    // Paints over the rows (the sorting page's dragged row).
    virtual void paintOverlay(QPainter &, const BookMenuPageStyle &) {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void setHoverRow(int row);

    // Shared painting of the rows' contents.
    static void paintArrow(QPainter &p, const QRect &box, bool expanded, const BookMenuPageStyle &style);
    // A title line and a second line from `textLeft` to `textRight`; `kind` follows the
    // title in the accent colour, `secondSize` is the second line's pixel size.
    static void paintLines(QPainter &p, const QRect &box, int textLeft, int textRight, const QString &title,
                           const QString &second, const BookMenuPageStyle &style, bool boldTitle = false,
                           const QString &kind = {}, int secondSize = 12);
    // A 14 px icon centred in the row's trailing 44 px.
    static void paintTrailingIcon(QPainter &p, const QRect &box, const QString &icon, const QColor &color);

private:
    int m_hoverRow = -1;
    int m_pressRow = -1;
    int m_lastPaintedRows = 0;
};

// A side page: its controller, the header (the page's controls, then "完成"), the list
// and an optional footer. It redraws on the controller's notification, a theme change
// and a change of the time display; closing it stops the controller.
class BookMenuPageView : public QWidget {
public:
    ~BookMenuPageView() override;
    void closePage();
    BookMenuPillButton *doneButton() const { return m_done; }

protected:
    BookMenuPageView(std::shared_ptr<BookMenuPageLogic> logic, QWidget *parent);
    BookMenuPageHeader *header() const { return m_header; }
    // Puts "完成" after the page's controls, the list and `footer` (may be null) under
    // the header, follows the controller with `onChange`, and opens the controller.
    void finishPage(BookMenuPageList *list, QWidget *footer, std::function<void()> onChange);

private:
    std::shared_ptr<BookMenuPageLogic> m_pageLogic;
    QVBoxLayout *m_column = nullptr;
    BookMenuPageHeader *m_header = nullptr;
    BookMenuPillButton *m_done = nullptr;
    EditorChangeNotifier::Subscription m_subscription;
    EditorChangeNotifier::Subscription m_timeSubscription;
};
