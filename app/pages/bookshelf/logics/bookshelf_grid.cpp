#include "pages/bookshelf/logics/bookshelf_grid.h"

#include <QSet>

#include <cmath>

namespace {

struct BookshelfGridStep {
    int columns;
    double cardWidth;
};

BookshelfGridStep bookshelfGridStep(double width, double gap, double columnWidth)
{
    const int columns = std::max(1, int(std::floor(width / columnWidth)));
    return {columns, (width - (columns + 1) * gap) / columns};
}

} // namespace

BookshelfGrid BookshelfGrid::forWidth(double width)
{
    BookshelfGrid grid;
    grid.width = std::max(0.0, width);
    double gap = kStartGap;
    BookshelfGridStep step = bookshelfGridStep(grid.width, gap, kColumnGuess);
    // Above 565 the gap only shrinks and the loop ends; below it the card can jump
    // around the range as the column count changes, so a gap seen before ends it, and
    // so does a gap that would grow past the starting one.
    QSet<int> seenGaps{int(gap)};
    while ((step.cardWidth < kMinCardWidth || step.cardWidth > kMaxCardWidth) && gap > 0) {
        const double next = step.cardWidth < kMinCardWidth ? gap + 1 : gap - 1;
        if (next > kStartGap || seenGaps.contains(int(next))) break;
        seenGaps.insert(int(next));
        gap = next;
        step = bookshelfGridStep(grid.width, gap, gap + kMaxCardWidth);
    }
    if (step.cardWidth < 1) {
        // Narrower than one card and its margins: the margins give way first.
        step.columns = 1;
        gap = std::max(0.0, std::min(gap, (grid.width - kMinCardWidth) / 2));
        step.cardWidth = std::max(1.0, grid.width - 2 * gap);
    }
    grid.columns = step.columns;
    grid.gap = gap;
    grid.cardWidth = step.cardWidth;
    return grid;
}

double BookshelfGrid::contentHeight(int cellCount) const
{
    const int rows = rowCount(cellCount);
    if (rows == 0) return 2 * kVerticalMargin;
    return 2 * kVerticalMargin + rows * cellHeight() + (rows - 1) * kRowGap;
}

QRectF BookshelfGrid::cellRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(gap + column * (cardWidth + gap), kVerticalMargin + row * (cellHeight() + kRowGap), cardWidth,
                  cellHeight());
}

QRectF BookshelfGrid::captionRect(int index) const
{
    const QRectF cell = cellRect(index);
    const double top = cell.top() + cardHeight() + kCaptionGap;
    return QRectF(cell.left(), top, cardWidth, std::max(0.0, cell.bottom() - top));
}

int BookshelfGrid::cellAt(QPointF point, int cellCount) const
{
    if (point.x() < gap || point.y() < kVerticalMargin) return -1;
    const int column = int((point.x() - gap) / (cardWidth + gap));
    const int row = int((point.y() - kVerticalMargin) / (cellHeight() + kRowGap));
    if (column >= columns) return -1;
    const int index = row * columns + column;
    if (index >= cellCount || !cellRect(index).contains(point)) return -1;
    return index;
}
