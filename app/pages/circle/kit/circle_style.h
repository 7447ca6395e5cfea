#pragma once

// The community's look shared by every community screen: colour getters (read the
// appearance on every call, nothing cached), the panel shadow, the count text, the
// decoration of one-line text fields and the card and wash a hovered row paints.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

class QLineEdit;
class QPainter;
class QRectF;
class QWidget;

struct CircleShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
};

// What a one-line field in a box of a given height looks like.
struct CircleInputDecoration {
    QString hint;
    QColor hintColor;
    int fontSize = 13;
    // Top and bottom alike: (height - 1.35 × fontSize) / 2 within 0..16.
    double verticalPadding = 0;
    // Left and right alike: the given padding, 0 with a prefix icon.
    double horizontalPadding = 12;
    std::optional<QString> prefixIcon; // an SVG asset, drawn 18 wide in the hint colour
    bool hasSuffix = false;
    // The minimum slot of the prefix and of the suffix: 36 × height.
    QSize slot;

    static constexpr int kPrefixIconSize = 18;
    static constexpr int kSlotWidth = 36;
};

class CircleStyle {
public:
    static QColor secondaryTextColor();
    static QColor mutedTextColor();
    static QColor actionColor();
    static QColor borderColor();
    // Empty in dark mode; black at 5 %, offset (0, 6), blur 18 in light mode.
    static QList<CircleShadow> panelShadow();
    static QColor primaryActionDisabledColor();

    // Below 10000 the plain number; else count / 10000 with one decimal (half up, on
    // the exact quotient), as a whole number from 100 on, followed by "万".
    static QString formatCount(qint64 count);

    static CircleInputDecoration singleLineInputDecoration(const QString &hint, int fontSize, int height,
                                                           double horizontalPadding = 12,
                                                           std::optional<QString> prefixIcon = std::nullopt,
                                                           bool hasSuffix = false);
    // Styles `field` by `decoration` in a box `height` high: no frame, the hint in its
    // colour, the paddings as text margins, the prefix icon drawn in its slot and
    // `suffix` (may be null) placed in its slot at the right. Re-applied on a theme switch
    // by calling it again.
    static void applyInputDecoration(QLineEdit *field, const CircleInputDecoration &decoration, int height,
                                     QWidget *suffix = nullptr);
};

// The rounded card of a row within `box`: a one-pixel border, the hover colour under the
// pointer, else `idle` (the page background when invalid).
void circlePaintCard(QPainter &p, const QRectF &box, bool hovered, QColor idle = QColor(), double radius = 8);

// Fills all of `widget` with `color` in corners of `radius`: the wash under a hovered
// control.
void circlePaintWash(QPainter &p, const QWidget &widget, const QColor &color, double radius);
