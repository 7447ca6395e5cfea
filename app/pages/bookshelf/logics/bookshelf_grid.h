#pragma once

// The card grid shared by the bookshelf's pages: how many columns fit a width, the gap
// between them and where each cell, card and caption lies.

#include <QPointF>
#include <QRectF>

struct BookshelfGrid {
    static constexpr double kStartGap = 55;
    static constexpr double kColumnGuess = 185; // a card of 130 and its gap of 55
    static constexpr double kMinCardWidth = 115;
    static constexpr double kMaxCardWidth = 130;
    static constexpr double kVerticalMargin = 25;
    static constexpr double kRowGap = 10;
    static constexpr double kCellRatio = 0.5769230769230769; // width : height = 15 : 26
    static constexpr double kCardRatio = 0.75;               // 3 : 4
    static constexpr double kCaptionGap = 10;

    double width = 0;
    int columns = 1;
    double gap = kStartGap;
    double cardWidth = 0;

    // Adjusts the gap until a card is 115 … 130 wide. Narrow widths, where no gap gives
    // such a card, still end with at least one column of a positive width.
    static BookshelfGrid forWidth(double width);

    double cellHeight() const { return cardWidth / kCellRatio; }
    double cardHeight() const { return cardWidth / kCardRatio; }
    int rowCount(int cellCount) const { return cellCount <= 0 ? 0 : (cellCount + columns - 1) / columns; }
    double contentHeight(int cellCount) const;
    QRectF cellRect(int index) const;
    QRectF cardRect(int index) const { return QRectF(cellRect(index).topLeft(), QSizeF(cardWidth, cardHeight())); }
    QRectF captionRect(int index) const;
    // The cell under a point, or -1 (gaps and margins belong to no cell).
    int cellAt(QPointF point, int cellCount) const;
};
