/*
 * Paints evenly spaced ruled lines by drawing one line into an image strip and copying that strip
 * to each visible row. Stroke width and row positions are rounded to device pixels first, so that
 * every copy looks alike. The strip is kept until its size, ratio, colour or pattern changes,
 * which makes repeated paints mostly image copies.
 */
#include "pages/book/highlights/grid_line_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

QList<QLineF> GridLinePainter::dashSegments(qreal width, qreal y, qreal dash, qreal gap)
{
    QList<QLineF> segments;
    if (width <= 0 || dash <= 0) return segments;
    // The last dash is cut at the width: for width 10, dash 4 and gap 3 the segments are 0 to 4
    // and 7 to 10. The sum of dash and gap must be positive for the loop to advance.
    for (qreal x = 0; x < width; x += dash + gap) segments.append(QLineF(x, y, std::min(x + dash, width), y));
    return segments;
}

QList<QPointF> GridLinePainter::dotCentres(qreal width, qreal y, qreal strokeWidth)
{
    QList<QPointF> centres;
    const qreal r = strokeWidth / 2;
    // Dots are at least 4 apart and lie wholly within the width: a stroke of 1 over width 10 gives
    // centres at 0.5, 4.5 and 8.5.
    const qreal spacing = std::max<qreal>(3 * strokeWidth, 4);
    if (r <= 0) return centres;
    for (qreal x = r; x <= width - r; x += spacing) centres.append(QPointF(x, y));
    return centres;
}

void GridLinePainter::drawDashedLine(QPainter &painter, const QPen &pen, qreal width, qreal y, qreal dash, qreal gap)
{
    QPen rounded = pen;
    // Round caps reach half a stroke beyond each end, so the visible gaps are one stroke narrower
    // than the gap given.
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
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
        for (const QPointF &centre : dotCentres(width, y, pen.widthF())) painter.drawEllipse(centre, r, r);
        painter.restore();
        break;
    }
    }
}

int GridLinePainter::deviceStrokeWidth(qreal strokeWidth, qreal devicePixelRatio)
{
    const qreal r = std::max<qreal>(1, devicePixelRatio);
    // At least one device pixel, so a thin line never vanishes: 0.3 at ratio 1 gives 1, and 1.0 at
    // ratio 1.5 gives 2.
    return std::max(1, int(std::lround(strokeWidth * r)));
}

qreal GridLinePainter::snapY(qreal y, int deviceStroke, qreal devicePixelRatio)
{
    const qreal r = std::max<qreal>(1, devicePixelRatio);
    // An odd stroke is centred on a pixel, an even one on a pixel boundary, so both edges fall
    // between pixels. At ratio 1, y 10.3 becomes 10.5 for stroke 1 and 10 for stroke 2.
    if (deviceStroke % 2 == 1) return (std::floor(y * r) + 0.5) / r;
    return std::round(y * r) / r;
}

QList<qreal> GridLinePainter::rowPositions(const GridLineRows &rows, const QRectF &surface, const QRectF &area)
{
    QList<qreal> ys;
    if (!rows.enabled || !(rows.rowHeight > 0) || surface.width() <= 0 || surface.height() <= 0) return ys;
    const QRectF clip = area.intersected(surface);
    if (clip.isEmpty()) return ys;
    const qreal r = std::max<qreal>(1, rows.devicePixelRatio);
    const int p = deviceStrokeWidth(rows.strokeWidth, r);
    // Half the stroke plus the half device pixel by which snapping can move a row; without it,
    // rows just outside the clip whose ink reaches in would be missed.
    const qreal half = p / r / 2 + 0.5 / r;
    const qreal first = surface.top() + rows.lineOffset;
    // Jumps to the first row that can show. With first 20, row height 30, clip top 100 and half 1,
    // the quotient 2.63 rounds up to 3 and the loop starts at 110.
    const qreal k = std::max<qreal>(0, std::ceil((clip.top() - half - first) / rows.rowHeight));
    for (qreal y = first + k * rows.rowHeight; y < clip.bottom() + half && y - surface.top() < surface.height();
         y += rows.rowHeight)
        ys.append(snapY(y, p, r));
    return ys;
}

const QImage &GridLinePainter::strip(const StripKey &key)
{
    if (m_stripKey && *m_stripKey == key) return m_strip;
    const qreal r = key.devicePixelRatio;
    // One transparent pixel row above and one below leave room for antialiasing around the stroke.
    m_strip = QImage(key.deviceWidth, key.deviceStroke + 2, QImage::Format_ARGB32_Premultiplied);
    m_strip.fill(Qt::transparent);
    m_strip.setDevicePixelRatio(r);
    {
        QPainter painter(&m_strip);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor::fromRgba(key.color));
        pen.setWidthF(key.deviceStroke / r);
        drawLine(painter, pen, key.pattern, key.deviceWidth / r, (1 + key.deviceStroke / 2.0) / r);
    }
    // Only one strip is held, so the returned reference shows a different image after a call with
    // another key.
    m_stripKey = key;
    ++m_stripRenders;
    return m_strip;
}

void GridLinePainter::paint(QPainter &painter, const QRectF &surface, const GridLineRows &rows,
                            std::optional<QRectF> visible)
{
    if (!rows.enabled || !(rows.rowHeight > 0) || rows.color.alpha() == 0) return;
    QRectF area = painter.hasClipping() ? painter.clipBoundingRect() : surface;
    if (visible) area = area.intersected(*visible);
    const QList<qreal> ys = rowPositions(rows, surface, area);
    if (ys.isEmpty()) return;
    const qreal r = std::max<qreal>(1, rows.devicePixelRatio);
    const int p = deviceStrokeWidth(rows.strokeWidth, r);
    const qreal left = std::round(surface.left() * r) / r;
    // The width is rounded up so that a fractional last pixel is still covered.
    const StripKey key{int(std::ceil(surface.width() * r)), p, r, rows.color.rgba(), rows.pattern};
    const QImage &image = strip(key);
    // Must match the line's height inside the strip, as y is the stroke's centre. At ratio 1 and
    // stroke 1, y 10.5 puts the image at 9 and the line exactly on pixel row 10.
    const qreal above = (1 + p / 2.0) / r;
    for (qreal y : ys) painter.drawImage(QPointF(left, y - above), image);
}
