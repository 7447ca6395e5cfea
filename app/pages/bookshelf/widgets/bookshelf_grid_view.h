#pragma once

// The card grid of the bookshelf: every visible cell painted by BookListItemWidget (no
// widget per card), the caption under each card, the hover overlay with a book's six
// counts, and optionally the new-book card in the first cell.

#include "pages/bookshelf/logics/bookshelf_grid.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"

#include <QAbstractScrollArea>
#include <QPixmap>

#include <functional>

class BookshelfGridView : public QAbstractScrollArea {
public:
    explicit BookshelfGridView(QWidget *parent = nullptr);

    std::function<void(const ShelfItem &)> onTap;
    // `windowPosition`: the pointer in the main window's coordinates.
    std::function<void(const ShelfItem &, QPoint windowPosition)> onSecondaryTap;
    std::function<void()> onCreateBook;

    void setItems(QList<ShelfItem> items, bool showCreateCard);
    const QList<ShelfItem> &items() const { return m_items; }
    bool showsCreateCard() const { return m_createCard; }
    int cellCount() const { return int(m_items.size()) + (m_createCard ? 1 : 0); }
    BookshelfGrid grid() const { return BookshelfGrid::forWidth(viewport()->width()); }
    // The item of a cell (none for the new-book card).
    std::optional<ShelfItem> itemOfCell(int cell) const;
    // A cell's card in viewport coordinates (scrolling applied).
    QRectF cardRectOfCell(int cell) const;
    int hoveredCell() const { return m_hovered; }
    void setHoveredCell(int cell);

    // The overlay's rows: label, number, unit.
    struct CountRow {
        QString label;
        qint64 number;
        QString unit;
    };
    static QList<CountRow> countRows(const BookEntity &book);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int cellAtViewport(QPointF position) const;
    void updateScrollRange();
    void paintCreateCard(QPainter &p, const QRectF &card);
    void paintOverlay(QPainter &p, const QRectF &card, const BookEntity &book);

    QList<ShelfItem> m_items;
    bool m_createCard = false;
    int m_hovered = -1;
    QPixmap m_createPicture;
    QSize m_createPictureSize;
    bool m_createPictureDark = false;
};
