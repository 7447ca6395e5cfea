#pragma once

// The card of one book or one group in the bookshelf's grids, drawn by the grid for
// each visible cell (a delegate, not a widget per card). A book card is its cover: the
// custom picture, or a preset picture with the title and author written vertically. A
// group card is dark, with the covers of its first four books. Both carry the hidden
// mark. Pictures come from BookCoverImageCache; a card whose picture is still being
// decoded asks for a repaint through `repaint`.

#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "widget/vertical_text.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>

class BookListItemWidget {
public:
    static constexpr double kRadius = 6;
    static constexpr int kTitleUnits = 10;
    static constexpr double kDarkOpacity = 0.85;
    // The least space between a cover's title and its author.
    static constexpr double kPresetTextGap = 4;
    static inline const QColor kGroupColor = QColor(0x22, 0x25, 0x2B);

    explicit BookListItemWidget(ShelfItem item) : m_item(std::move(item)) {}

    // "已隐藏", "随组隐藏" or nothing.
    static QString visibilityLabel(const ShelfItem &item);
    // The first 10 UTF-16 units of the name and "~" when it is longer; a surrogate pair
    // at the cut stays whole.
    static QString coverTitle(const QString &name);
    static QString coverAuthor(const QString &author) { return author + QStringLiteral(" 著"); }
    // The cover title as painted in columns `columnHeight` high within `maxWidth`: cut
    // with a vertical ellipsis when it does not fit, and never with its "~" alone at
    // the top of a column.
    static QString fittedCoverTitle(const QString &title, double columnHeight, const VerticalTextStyle &style,
                                    double maxWidth);

    void paint(QPainter &p, const QRectF &card, const std::function<void()> &repaint) const;

    // A book's cover filling `box` (used by the group thumbnails and the dialog).
    static void paintBookCover(QPainter &p, const QRectF &box, const BookEntity &book, bool hideTitle, double radius,
                               const std::function<void()> &repaint);
    // The preset picture's vertical title (from the top left) and author (from the top
    // right); each wraps into columns and is cut short with an ellipsis before the two
    // would meet.
    struct PresetText {
        QString title;
        QString author;
        double inset = 12;
        double top = 10;
        int titleWeight = 600;
        double titleSize = 11;
        int authorWeight = 400;
        double authorSize = 8;
        double columnHeight = 0;
    };
    static void paintPresetText(QPainter &p, const QRectF &box, const QString &preset, const PresetText &text);
    static void paintGroupCover(QPainter &p, const QRectF &card, const GroupEntity &group,
                                const std::function<void()> &repaint);
    static void paintVisibilityMark(QPainter &p, const QRectF &card, const QString &label);
    // The light card's soft shadow towards the bottom right, copied from a picture made
    // once per size and ratio to the whole pixel nearest the card; and its shapes.
    static void paintShadow(QPainter &p, const QRectF &card);
    static void paintShadowShapes(QPainter &p, const QRectF &card);

private:
    ShelfItem m_item;
};

// The blue corner triangle of a selected card (the batch-edit page): the half of the
// area above its diagonal from the top left to the bottom right.
class TrianglePainter {
public:
    static void paint(QPainter &p, const QSizeF &size);
};
