#pragma once

// The card grid of the bookshelf: every visible cell painted by BookListItemWidget (no
// widget per card), the caption under each card, the hover overlay with a book's six
// counts, and optionally the new-book card in the first cell. The pages below the desk
// (sorting, batch editing, the trash) use it with a cell style of their own.
//
// A card is drawn once into a picture of its own and then copied: a paint redraws only
// the cells its region touches, from those pictures and the captions elided once. A card
// whose cover was still being decoded is drawn again when the cover is ready.

#include "pages/bookshelf/logics/bookshelf_grid.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QFont>
#include <QHash>
#include <QPixmap>

#include <functional>

class BookshelfGridView : public QAbstractScrollArea {
public:
    // How a page's cells differ from the desk's.
    struct CellStyle {
        // The text under a card; default the name.
        std::function<QString(const ShelfItem &)> caption{};
        int captionSize = 13;
        int captionWeight = QFont::Normal;
        QColor (*captionColor)() = nullptr; // default the title colour
        // The hover layer with a book's counts: its black, corner radius and where its
        // rows start inside the card.
        bool overlay = true;
        int overlayAlpha = 64;
        double overlayRadius = 6;
        QPointF overlayInset{10, 10};
        // The hand pointer over cards (they do something on a click).
        bool handCursor = true;
        // Drawn over a card after it (a selection mark).
        std::function<void(QPainter &, const QRectF &card, const ShelfItem &)> decorate{};
    };

    explicit BookshelfGridView(QWidget *parent = nullptr);

    void setCellStyle(CellStyle style);
    const CellStyle &cellStyle() const { return m_style; }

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

    // What a card's picture depends on: a card whose key is unchanged is not drawn again.
    static QString cardKey(const ShelfItem &item);
    // Card pictures drawn so far (for checks) and how many are kept now.
    int cardsDrawn() const { return m_cardsDrawn; }
    int cachedCards() const { return m_cards.size(); }

protected:
    // A cell left empty while its card is drawn elsewhere (being dragged); -1: none.
    void setVacantCell(int cell);
    int vacantCell() const { return m_vacant; }
    // One card with its caption (and hover layer and decoration) in `card`.
    void paintCell(QPainter &p, const QRectF &card, const QRectF &caption, const ShelfItem &item, bool hovered);
    int cellAtViewport(QPointF position) const;
    void updateScrollRange();

    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void paintCreateCard(QPainter &p, const QRectF &card);
    // The card's cover, shadow and hidden mark, copied from its picture (drawn on a miss).
    void paintCard(QPainter &p, const QRectF &card, const ShelfItem &item);
    QString elidedCaption(const QString &text, const QFont &font, double width);
    void paintOverlay(QPainter &p, const QRectF &card, const BookEntity &book);

    QList<ShelfItem> m_items;
    CellStyle m_style;
    int m_vacant = -1;
    bool m_createCard = false;
    int m_hovered = -1;
    QPixmap m_createPicture;
    QSize m_createPictureSize;
    bool m_createPictureDark = false;
    // Card pictures by cardKey, size, position in the pixel and appearance; cost in KiB.
    QCache<QString, QPixmap> m_cards;
    int m_cardsDrawn = 0;
    // A cover turned ready while its card was being drawn: that picture is not kept.
    bool m_drawingCard = false;
    bool m_drawnCardStale = false;
    // Elided captions of the current width and font.
    QHash<QString, QString> m_captions;
    QString m_captionsFor;
};
