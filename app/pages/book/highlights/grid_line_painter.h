#pragma once

// The ruled-paper lines of the editor body and of the grid-line previews: one horizontal
// line under every text row, in a pattern (solid, long dash, short dash, dots). Lengths
// are logical pixels; every line is snapped to device pixels so it stays crisp at any
// device pixel ratio.
//
// Only the rows crossing the painted area are drawn. A row is drawn from a strip image
// rendered once per width, pattern, colour and stroke, so a tall view of dotted lines
// costs one blit per row, not thousands of circles.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;
class QPen;

enum class GridLinePattern { solid, longDash, shortDash, dotted };

// Where and how the lines of a surface are drawn.
struct GridLineRows {
    bool enabled = false;
    qreal rowHeight = 0;  // distance between two lines
    qreal lineOffset = 0; // y of the first line below the surface's top
    QColor color;
    qreal strokeWidth = 1.0;
    GridLinePattern pattern = GridLinePattern::shortDash;
    qreal devicePixelRatio = 1.0;
    bool operator==(const GridLineRows &) const = default;
};

class GridLinePainter {
public:
    static constexpr qreal kLongDash = 8, kLongGap = 5;
    static constexpr qreal kShortDash = 4, kShortGap = 3;

    // Draws the line at `y` from x = 0 to `width` with `pen` (colour and stroke width
    // set by the caller).
    static void drawLine(QPainter &painter, const QPen &pen, GridLinePattern pattern, qreal width, qreal y);
    // Round-capped dashes from x = 0: one every dash + gap, the last cut at `width`.
    static void drawDashedLine(QPainter &painter, const QPen &pen, qreal width, qreal y, qreal dash, qreal gap);

    static QList<QLineF> dashSegments(qreal width, qreal y, qreal dash, qreal gap);
    // Dots of radius strokeWidth / 2, max(3 × strokeWidth, 4) apart, from x = radius while
    // the dot fits inside `width`.
    static QList<QPointF> dotCentres(qreal width, qreal y, qreal strokeWidth);

    // The stroke in whole device pixels: width × ratio rounded, at least 1.
    static int deviceStrokeWidth(qreal strokeWidth, qreal devicePixelRatio);
    // `y` on the device grid: a stroke of an odd number of device pixels is centred on
    // a pixel's middle, an even one on a pixel boundary.
    static qreal snapY(qreal y, int deviceStroke, qreal devicePixelRatio);
    // The snapped y (painter coordinates) of every line of a surface at `surface` that
    // crosses `area`: from the first row reaching into it, while above its bottom and
    // inside the surface.
    static QList<qreal> rowPositions(const GridLineRows &rows, const QRectF &surface, const QRectF &area);

    // Paints the lines of the surface at `surface` (painter coordinates) that cross the
    // painter's clip and `visible` (when given).
    void paint(QPainter &painter, const QRectF &surface, const GridLineRows &rows,
               std::optional<QRectF> visible = std::nullopt);
    // How many times a row strip was rendered (a new width, pattern, colour or stroke).
    int stripRenders() const { return m_stripRenders; }

private:
    struct StripKey {
        int deviceWidth = 0;
        int deviceStroke = 0;
        qreal devicePixelRatio = 1;
        QRgb color = 0;
        GridLinePattern pattern = GridLinePattern::solid;
        bool operator==(const StripKey &) const = default;
    };
    const QImage &strip(const StripKey &key);

    std::optional<StripKey> m_stripKey;
    QImage m_strip;
    int m_stripRenders = 0;
};
