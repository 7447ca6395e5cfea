/*
 * Draws the curved arrows between nodes and measures the rectangles they and their labels cover.
 * Drawing and measuring both start from computeArrowGeometry, which turns an arrow and the current
 * layout into two edge points and two control points, so they agree on where the curve runs. If
 * either node has no layout there is no geometry, and the arrow is neither drawn nor measured.
 * Nothing is kept between calls, so an arrow follows its nodes as soon as a new layout is passed
 * in. The painter's state is saved and restored around the drawing of each arrow.
 */
#include "mind_map_engine/rendering/arrow_renderer.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mind_map {

namespace {

// Length of each of the two strokes of a head. The smallest margin in getArrowBounds, 14, has to
// stay above it or heads would stick out of the bounds.
constexpr double kArrowWingLength = 12;
constexpr double kArrowLabelPadX = 6;
constexpr double kArrowLabelPadY = 3;
// A pattern whose dashes would number more than this on one contour is drawn solid: the
// dashes could not be seen apart, and walking them would stall the frame.
constexpr double kMaxArrowDashes = 100'000;

QPointF arrowCentre(const NodeLayout &layout)
{
    return layout.bounds().center();
}

// Also used by getArrowBounds, so the margin there grows with the width that is really drawn.
double arrowStrokeWidth(const ArrowData &arrow)
{
    const double width = arrow.style && arrow.style->strokeWidth ? *arrow.style->strokeWidth : 2;
    return std::isfinite(width) ? std::max(width, 0.0) : 2;
}

QColor arrowColour(const ArrowData &arrow, const ThemeVariables &v)
{
    const Argb base = arrow.style && arrow.style->strokeColor ? *arrow.style->strokeColor : v.accentColor;
    double opacity = arrow.style && arrow.style->opacity ? *arrow.style->opacity : 1.0;
    // A NaN or infinite opacity counts as fully opaque.
    if (!std::isfinite(opacity)) opacity = 1.0;
    return argbColor(base, opacity);
}

QPainterPath arrowCurve(const ArrowGeometry &g)
{
    QPainterPath path(g.start);
    path.cubicTo(g.control1, g.control2, g.end);
    return path;
}

// Uses the pen already set on the painter, so callers must draw the heads before changing it for
// anything else.
void drawArrowHeads(QPainter &painter, const ArrowData &arrow, const ArrowGeometry &g)
{
    auto head = [&painter](QPointF from, QPointF tip) {
        const auto wings = ArrowRenderer::calculateArrowWingPoints(from, tip);
        if (!wings) return;
        const QPointF points[3] = {wings->first, tip, wings->second};
        painter.drawPolyline(points, 3);
    };
    // A cubic curve arrives at its end along the line from the second control point, so that point
    // gives the head its direction; by symmetry the head at the start looks from the first control
    // point.
    head(g.control2, g.end);
    if (arrow.bidirectional) head(g.control1, g.start);
}

// Centres the box on the curve's midpoint. The minimum applies to the text width before padding,
// so a minimum of 24 gives a box at least 36 wide. The font must be the one drawArrow uses for the
// label, or the text would not fit the box.
QRectF arrowLabelBox(const ArrowGeometry &g, const QString &text, double minimumWidth)
{
    const RenderText label(text, renderFont(12, 500));
    const QPointF middle = ArrowUtils::calculateBezierPoint(g.start, g.control1, g.control2, g.end, 0.5);
    const double width = std::max(label.width(), minimumWidth) + 2 * kArrowLabelPadX;
    const double height = label.height() + 2 * kArrowLabelPadY;
    return {middle.x() - width / 2, middle.y() - height / 2, width, height};
}

} // namespace

// ---- ArrowUtils

std::pair<QPointF, QPointF> ArrowUtils::calculateDefaultDeltas(const NodeLayout &from, const NodeLayout &to)
{
    const QPointF c1 = arrowCentre(from);
    const QPointF c2 = arrowCentre(to);
    const double dx = c2.x() - c1.x();
    const double dy = c2.y() - c1.y();
    const double distance = std::hypot(dx, dy);
    // The reach of the control points grows with distance within limits: 400 apart gives 120,
    // anything under about 167 gives 50, and anything over about 667 gives 200.
    const double k = std::clamp(0.3 * distance, 50.0, 200.0);
    const double w1 = from.size.width(), h1 = from.size.height();
    const double w2 = to.size.width(), h2 = to.size.height();
    // Close nodes leave no room for a curve between them, so both control points move 200 to the
    // same side and the arrow bows out around the gap. A dx of 0 goes to the right.
    if (distance < 150) {
        const QPointF loop(dx >= 0 ? 200 : -200, 0);
        return {loop, loop};
    }
    // An offset of 0 counts as -1 here without effect: when one offset is 0, the branch for the
    // other axis is taken and this sign is not used.
    const double sx = dx > 0 ? 1 : -1;
    const double sy = dy > 0 ? 1 : -1;
    // Mainly horizontal: the curve leaves and arrives level. For widths 100 and 80, dx 400 and dy
    // 100, the distance is about 412 and k about 124, giving offsets of about (174, 0) and (-164,
    // 0). The next line does the same vertically with the heights.
    if (std::abs(dx) > 1.5 * std::abs(dy)) return {QPointF(sx * (w1 / 2 + k), 0), QPointF(-sx * (w2 / 2 + k), 0)};
    if (std::abs(dy) > 1.5 * std::abs(dx)) return {QPointF(0, sy * (h1 / 2 + k)), QPointF(0, -sy * (h2 / 2 + k))};
    // Near a diagonal both axes contribute. The cosine and sine already carry the signs of dx and
    // dy, so only the k terms need sx and sy.
    const double theta = std::atan2(dy, dx);
    return {QPointF(w1 / 2 * std::cos(theta) + 0.7 * k * sx, h1 / 2 * std::sin(theta) + 0.7 * k * sy),
            QPointF(-w2 / 2 * std::cos(theta) - 0.7 * k * sx, -h2 / 2 * std::sin(theta) - 0.7 * k * sy)};
}

QPointF ArrowUtils::calculateBezierPoint(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    // At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// ---- geometry

QPointF ArrowRenderer::calculateEdgePoint(const QRectF &rect, QPointF towards)
{
    const QPointF c = rect.center();
    const double w = rect.width();
    const double h = rect.height();
    const double dx = towards.x() - c.x();
    // Positive upwards, although y grows downwards on the canvas; hence the subtractions from
    // c.y() when the slope is turned back into a y.
    const double rise = c.y() - towards.y();
    // A vertical ray has no finite slope, so it takes the middle of the top or bottom edge. A
    // target on the centre itself gives the top.
    if (std::abs(dx) < 0.000001)
        return towards.y() <= c.y() ? QPointF(c.x(), c.y() - h / 2) : QPointF(c.x(), c.y() + h / 2);
    const double s = rise / dx;
    // A ray steeper than the rectangle's diagonal leaves through the top or bottom, a flatter one
    // through a side. With a 100 by 40 rectangle centred on (0, 0), the target (50, -50) has slope
    // 1, above 0.4, and gives (20, -20); the target (100, -20) has slope 0.2 and gives (50, -10).
    // Only the direction counts, so a target inside the rectangle still yields a point on its
    // edge.
    if (s > h / w || s < -h / w)
        return rise >= 0 ? QPointF(c.x() + (h / 2) / s, c.y() - h / 2) : QPointF(c.x() - (h / 2) / s, c.y() + h / 2);
    return towards.x() <= c.x() ? QPointF(c.x() - w / 2, c.y() + (w / 2) * s) : QPointF(c.x() + w / 2, c.y() - (w / 2) * s);
}

std::optional<ArrowGeometry> ArrowRenderer::computeArrowGeometry(const ArrowData &arrow, const LayoutResult &layouts)
{
    const NodeLayout *from = layouts.find(arrow.fromNodeId);
    const NodeLayout *to = layouts.find(arrow.toNodeId);
    if (!from || !to) return std::nullopt;
    QPointF delta1 = arrow.delta1;
    QPointF delta2 = arrow.delta2;
    // Only a pair of zeros asks for automatic offsets; if just one is zero, both are used as
    // stored. The computed pair is not written back, so it is worked out afresh for each layout.
    if (delta1 == QPointF(0, 0) && delta2 == QPointF(0, 0)) std::tie(delta1, delta2) = ArrowUtils::calculateDefaultDeltas(*from, *to);
    ArrowGeometry g;
    g.control1 = arrowCentre(*from) + delta1;
    g.control2 = arrowCentre(*to) + delta2;
    // Each end aims at its own control point, not at the other node, so the curve leaves the edge
    // in the direction it was bent. The control points must therefore be set first.
    g.start = calculateEdgePoint(from->bounds(), g.control1);
    g.end = calculateEdgePoint(to->bounds(), g.control2);
    return g;
}

std::optional<std::pair<QPointF, QPointF>> ArrowRenderer::calculateArrowWingPoints(QPointF from, QPointF tip)
{
    // Coinciding points give no direction, so there is no head to draw.
    if (std::abs(tip.x() - from.x()) < 0.000001 && std::abs(tip.y() - from.y()) < 0.000001) return std::nullopt;
    // Adding pi turns the angle to look back from the tip, and the wings open 30 degrees to either
    // side of it. From (0, 0) to the tip (100, 0) they end at about (89.6, 6) and (89.6, -6).
    const double phi = std::atan2(tip.y() - from.y(), tip.x() - from.x()) + std::numbers::pi;
    const double spread = std::numbers::pi / 6;
    return std::pair{tip + kArrowWingLength * QPointF(std::cos(phi - spread), std::sin(phi - spread)),
                     tip + kArrowWingLength * QPointF(std::cos(phi + spread), std::sin(phi + spread))};
}

// Flattens the path into polygons and cuts out the drawn parts by length along them, each returned
// as its own polyline. The pattern starts afresh on each contour.
std::vector<QPolygonF> ArrowRenderer::dashStretches(const QPainterPath &path, const std::vector<double> &pattern)
{
    // An entry that is not a positive length draws or skips nothing but still takes its turn.
    std::vector<double> lengths;
    lengths.reserve(pattern.size());
    double cycle = 0;
    for (double entry : pattern) {
        lengths.push_back(std::isfinite(entry) && entry > 0 ? entry : 0);
        cycle += lengths.back();
    }
    const QList<QPolygonF> contours = path.toSubpathPolygons();
    std::vector<QPolygonF> stretches;
    for (const QPolygonF &contour : contours) {
        if (contour.size() < 2) continue;
        // Running length from the contour's start to each of its points; it never decreases, which
        // the forward searches below rely on.
        std::vector<double> along(static_cast<std::size_t>(contour.size()), 0.0);
        for (qsizetype i = 1; i < contour.size(); ++i)
            along[i] = along[i - 1] + QLineF(contour[i - 1], contour[i]).length();
        const double total = along.back();
        // Besides limiting the count, this keeps out patterns that are empty or sum to 0, for
        // which the loop below would divide by zero or never advance. The estimate is rounds times
        // entries: a length of 1000 with 6 and 4 makes 100 rounds, or 200 entries.
        if (!(cycle > 0) || !std::isfinite(total) || total / cycle * double(lengths.size()) > kMaxArrowDashes) {
            stretches.push_back(contour);
            continue;
        }
        // Only moves the segment forward, so distances must be asked for in rising order. That
        // makes one pass over the contour enough for all its dashes. A segment of length 0 yields
        // its first point.
        auto pointAt = [&](double distance, qsizetype &segment) {
            while (segment + 1 < contour.size() - 1 && along[segment + 1] < distance) ++segment;
            const double length = along[segment + 1] - along[segment];
            const double t = length > 0 ? (distance - along[segment]) / length : 0;
            return contour[segment] + (contour[segment + 1] - contour[segment]) * std::clamp(t, 0.0, 1.0);
        };
        qsizetype segment = 0;
        double distance = 0;
        // The index runs on across rounds, so with an odd number of entries drawn and skipped swap
        // each round: 6, 4, 2 draws 6, skips 4, draws 2, then skips 6, draws 4, skips 2.
        for (std::size_t index = 0; distance < total; ++index) {
            const double entry = lengths[index % lengths.size()];
            // The last dash is cut off at the end of the contour.
            const double stop = std::min(distance + entry, total);
            if (index % 2 == 0 && stop > distance) {
                QPolygonF stretch;
                stretch << pointAt(distance, segment);
                // The contour's own points between the two ends go into the stretch as well;
                // without them a long dash would cut straight across a bend.
                qsizetype inner = segment + 1;
                while (inner < contour.size() && along[inner] < stop) stretch << contour[inner++];
                qsizetype endSegment = segment;
                stretch << pointAt(stop, endSegment);
                segment = endSegment;
                stretches.push_back(std::move(stretch));
            }
            distance += entry;
        }
    }
    return stretches;
}

// ---- drawing

void ArrowRenderer::drawArrow(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                              const MindMapTheme &theme)
{
    const auto g = computeArrowGeometry(arrow, layouts);
    if (!g) return;
    const ThemeVariables &v = theme.variables();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(roundPen(arrowColour(arrow, v), arrowStrokeWidth(arrow)));
    painter.setBrush(Qt::NoBrush);
    const QPainterPath curve = arrowCurve(*g);
    static const std::vector<double> defaultPattern{6, 4};
    const std::vector<double> &pattern =
        arrow.style && arrow.style->dashPattern ? *arrow.style->dashPattern : defaultPattern;
    // An unbroken line strokes the curve itself, while dashes are laid along its flattened form.
    if (pattern.empty()) {
        painter.drawPath(curve);
    } else {
        for (const QPolygonF &stretch : dashStretches(curve, pattern)) painter.drawPolyline(stretch);
    }
    // Comes after the dashes so the heads are whole strokes, and before the label, which replaces
    // the pen and brush.
    drawArrowHeads(painter, arrow, *g);
    if (arrow.label && !arrow.label->isEmpty()) {
        // The label goes on last, and its nearly opaque background covers the line running beneath
        // it.
        const QRectF box = arrowLabelBox(*g, *arrow.label, 0);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 4, 4);
        painter.setPen(QPen(argbColor(v.mainColor, 0.3), 1));
        painter.setBrush(argbColor(v.bgColor, 0.9));
        painter.drawPath(rounded);
        // Placed from the centre by its own width; as the box was made with a minimum of 0, the
        // text starts 6 from the left edge and 3 from the top.
        const RenderText label(*arrow.label, renderFont(12, 500));
        label.draw(painter, QPointF(box.center().x() - label.width() / 2, box.top() + kArrowLabelPadY),
                   argbColor(v.mainColor));
    }
    painter.restore();
}

// A translucent band of fixed width 6 along the curve and heads, whatever the arrow's own stroke
// width, meant to lie under the arrow.
void ArrowRenderer::drawSelectedArrowHighlight(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                                               const MindMapTheme &theme)
{
    const auto g = computeArrowGeometry(arrow, layouts);
    if (!g) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(roundPen(argbColor(theme.variables().selectedColor, 0.45), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrowCurve(*g));
    drawArrowHeads(painter, arrow, *g);
    painter.restore();
}

void ArrowRenderer::drawControlPoints(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                                      const MindMapTheme &theme)
{
    const auto g = computeArrowGeometry(arrow, layouts);
    if (!g) return;
    const ThemeVariables &v = theme.variables();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(argbColor(v.mainColor, 0.3), 1));
    // The guide lines go first so that the filled handles cover their ends.
    painter.drawLine(g->start, g->control1);
    painter.drawLine(g->end, g->control2);
    painter.setPen(QPen(argbColor(v.mainColor), 2));
    painter.setBrush(argbColor(v.accentColor));
    painter.drawEllipse(g->control1, 6, 6);
    painter.drawEllipse(g->control2, 6, 6);
    painter.restore();
}

// The selected arrow is held back and drawn after the others, highlight first, so that it lies on
// top of them. Ids are taken to be unique in the list.
void ArrowRenderer::drawAllArrows(QPainter &painter, const std::vector<ArrowData> &arrows, const LayoutResult &layouts,
                                  const MindMapTheme &theme, const std::optional<QString> &selectedArrowId)
{
    const ArrowData *selected = nullptr;
    for (const ArrowData &arrow : arrows) {
        if (selectedArrowId && arrow.id == *selectedArrowId) {
            selected = &arrow;
            continue;
        }
        drawArrow(painter, arrow, layouts, theme);
    }
    // Reached with nothing selected, or with an id that no arrow in the list has.
    if (!selected) return;
    drawSelectedArrowHighlight(painter, *selected, layouts, theme);
    drawArrow(painter, *selected, layouts, theme);
}

// ---- rectangles

std::optional<QRectF> ArrowRenderer::getArrowBounds(const ArrowData &arrow, const LayoutResult &layouts,
                                                    const MindMapTheme &theme)
{
    Q_UNUSED(theme);
    const auto g = computeArrowGeometry(arrow, layouts);
    if (!g) return std::nullopt;
    // A cubic curve stays within the hull of its four points, so their extremes enclose it without
    // walking the curve. The box may be larger than the curve, but it also takes in the control
    // points.
    const double left = std::min({g->start.x(), g->control1.x(), g->control2.x(), g->end.x()});
    const double right = std::max({g->start.x(), g->control1.x(), g->control2.x(), g->end.x()});
    const double top = std::min({g->start.y(), g->control1.y(), g->control2.y(), g->end.y()});
    const double bottom = std::max({g->start.y(), g->control1.y(), g->control2.y(), g->end.y()});
    // The stroke only decides for widths above 24: width 2 gives the minimum of 14, width 40 gives
    // 22.
    const double margin = std::max(0.5 * arrowStrokeWidth(arrow) + 2, 14.0);
    QRectF bounds = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
    // The label can reach beyond the curve's box on a short arrow; the extra 2 leaves room for its
    // border.
    if (arrow.label && !arrow.label->isEmpty())
        bounds = bounds.united(arrowLabelBox(*g, *arrow.label, 0).adjusted(-2, -2, 2, 2));
    return bounds;
}

std::optional<QRectF> ArrowRenderer::getArrowLabelBounds(const ArrowData &arrow, const LayoutResult &layouts,
                                                         const MindMapTheme &theme,
                                                         const std::optional<QString> &overrideLabel)
{
    Q_UNUSED(theme);
    const auto g = computeArrowGeometry(arrow, layouts);
    if (!g) return std::nullopt;
    // An override replaces the stored label even when it is empty, so text being edited can be
    // measured before it is saved, and clearing it gives the blank box below.
    const QString label = overrideLabel ? *overrideLabel : arrow.label.value_or(QString());
    // An arrow without a label still gets a box to type the first letters into.
    if (label.isEmpty()) return arrowLabelBox(*g, QStringLiteral(" "), 24);
    return arrowLabelBox(*g, label, 0);
}

} // namespace mind_map
