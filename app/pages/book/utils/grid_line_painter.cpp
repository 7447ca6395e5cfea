/*
 * Draws one horizontal line as a solid stroke, dashes or dots. drawLine picks the pattern, while
 * dashSegments and dotCentres only compute positions, so the geometry can be used without a
 * painter. Painter state is saved and restored around each drawing.
 */
#include "pages/book/utils/grid_line_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

QList<QLineF> GridLinePainter::dashSegments(qreal width, qreal y, qreal dash, qreal gap)
{
    QList<QLineF> segments;
    if (width <= 0 || dash <= 0) return segments;
    // Width 20 with dash 8 and gap 5 gives 0 to 8 and 13 to 20, the second cut from 21.
    for (qreal x = 0; x < width; x += dash + gap) segments.append(QLineF(x, y, std::min(x + dash, width), y));
    return segments;
}

QList<QPointF> GridLinePainter::dotCentres(qreal width, qreal y, qreal strokeWidth)
{
    QList<QPointF> centres;
    const qreal r = strokeWidth / 2;
    const qreal spacing = std::max<qreal>(3 * strokeWidth, 4);
    if (r <= 0) return centres;
    // Stroke width 1 and width 10 give centres at 0.5, 4.5 and 8.5.
    for (qreal x = r; x <= width - r; x += spacing) centres.append(QPointF(x, y));
    return centres;
}

void GridLinePainter::drawDashedLine(QPainter &painter, const QPen &pen, qreal width, qreal y, qreal dash, qreal gap)
{
    QPen rounded = pen;
    // Round caps add half the pen width at each dash end, so a gap of 5 looks like 4 with a pen of
    // width 1.
    rounded.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setPen(rounded);
    const QList<QLineF> segments = dashSegments(width, y, dash, gap);
    painter.drawLines(segments);
    painter.restore();
}

void GridLinePainter::drawLine(QPainter &painter, const QPen &pen, GridLinePattern pattern, qreal width, qreal y)
{
    switch (pattern) {
    case GridLinePattern::solid: {
        QPen flat = pen;
        // A flat cap ends the line exactly at 0 and width.
        flat.setCapStyle(Qt::FlatCap);
        painter.save();
        painter.setPen(flat);
        painter.drawLine(QLineF(0, y, width, y));
        painter.restore();
        break;
    }
    case GridLinePattern::longDash:
        drawDashedLine(painter, pen, width, y, kLongDash, kLongGap);
        break;
    case GridLinePattern::shortDash:
        drawDashedLine(painter, pen, width, y, kShortDash, kShortGap);
        break;
    case GridLinePattern::dotted: {
        const qreal r = pen.widthF() / 2;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // An outline would make the dots larger than r.
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
        for (const QPointF &centre : dotCentres(width, y, pen.widthF())) painter.drawEllipse(centre, r, r);
        painter.restore();
        break;
    }
    }
}
