#pragma once

// The strokes of one horizontal grid line of the editor's ruled-paper background. The
// grid-line settings decide where lines go and in which colour and width; this draws one
// line in its pattern. Lengths are logical pixels.

#include <QLineF>
#include <QList>
#include <QPointF>

class QPainter;
class QPen;

enum class GridLinePattern { solid, longDash, shortDash, dotted };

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
};
