/*
 * Turns a left-button drag into a list of point indexes and paints its progress. Press and move
 * both go through track(), which joins the point under the pointer and stores the position;
 * paintEvent() draws from that same state. A drag ends in mouseReleaseEvent(), which reports a
 * pattern if a point was joined, or in cancel(), which reports nothing.
 */
#include "widget/gesture_recognition_v2/gesture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace gesture_recognition_v2 {

GestureState GestureState::forPad(double padSize)
{
    GestureState state;
    for (int i = 0; i < 9; ++i) {
        Point p;
        // Centres lie at 1/6, 3/6 and 5/6 of the pad: for size 400, index 5 (column 2, row 1) is
        // at about (333.3, 200).
        p.x = (2 * (i % 3) + 1) * padSize / 6;
        p.y = (2 * (i / 3) + 1) * padSize / 6;
        p.index = i;
        state.points << p;
    }
    return state;
}

int GestureState::hitTest(double x, double y) const
{
    // A default-constructed state has no points, and the lookups below index up to 6.
    if (points.size() != 9) return -1;
    // Column and row are found separately, from the top row's x and the left column's y. On a 400
    // pad (210, 70) is within 16 of x 200 and y 66.7, so column 1, row 0, index 1.
    int column = -1;
    int row = -1;
    for (int c = 0; c < 3 && column < 0; ++c)
        if (std::abs(x - points[c].x) <= hitHalfSize) column = c;
    for (int r = 0; r < 3 && row < 0; ++r)
        if (std::abs(y - points[r * 3].y) <= hitHalfSize) row = r;
    return column >= 0 && row >= 0 ? row * 3 + column : -1;
}

void GestureState::join(int index)
{
    // A miss from hitTest() arrives here as -1 and is dropped.
    if (index < 0 || index >= points.size() || points[index].selected) return;
    points[index].selected = true;
    selectedPoints << points[index];
}

void GestureState::clear()
{
    // The flags go together with the list; a point left flagged could not be joined again.
    for (Point &p : points) p.selected = false;
    selectedPoints.clear();
}

QList<int> GestureState::selectedIndexes() const
{
    QList<int> indexes;
    for (const Point &p : selectedPoints) indexes << p.index;
    return indexes;
}

// m_state is built from m_params, as params has been moved from; this needs m_params declared
// before m_state.
GestureView::GestureView(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_state(GestureState::forPad(m_params.padSize))
{
    setObjectName(QStringLiteral("gesturePad"));
    const int side = int(std::ceil(m_params.padSize));
    setFixedSize(side, side);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true); // moves count only between a press and its release
}

QPointF GestureView::trailingEnd() const
{
    // During a drag the pointer can leave the pad: (-20, 450) on a 400 pad ends the line at (0,
    // 400).
    return {qBound(0.0, m_state.pointerPoint.x, double(width())), qBound(0.0, m_state.pointerPoint.y, double(height()))};
}

void GestureView::cancel()
{
    m_dragging = false;
    m_state.clear();
    update();
}

void GestureView::track(QPointF position)
{
    m_state.join(m_state.hitTest(position.x(), position.y()));
    m_state.pointerPoint.x = position.x();
    m_state.pointerPoint.y = position.y();
    update();
}

void GestureView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_state.clear();
    track(event->position());
}

void GestureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) return;
    track(event->position());
}

void GestureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    if (m_state.selectedPoints.isEmpty()) {
        update();
        return;
    }
    m_state.pointerPoint.x = m_state.selectedPoints.last().x;
    m_state.pointerPoint.y = m_state.selectedPoints.last().y;
    // Copied before clear() empties the list; the callback runs last and finds the pad already
    // reset.
    const QList<int> pattern = m_state.selectedIndexes();
    m_state.clear();
    update();
    if (m_params.onPatternComplete) m_params.onPatternComplete(pattern);
}

void GestureView::hideEvent(QHideEvent *event)
{
    // A hidden pad may never get the release. With m_dragging left set and mouse tracking on,
    // plain moves would join points once it is shown again.
    QWidget::hideEvent(event);
    cancel();
}

void GestureView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor idle = m_params.idleColor ? m_params.idleColor() : QColor(Qt::gray);
    for (const Point &point : m_state.points) {
        const QColor color = point.selected ? m_params.selectedColor : idle;
        const QPointF centre(point.x, point.y);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(centre, m_params.dotRadius, m_params.dotRadius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, m_params.ringStroke));
        p.drawEllipse(centre, m_params.ringRadius, m_params.ringRadius);
    }
    if (m_state.selectedPoints.isEmpty()) return;
    QPainterPath path(QPointF(m_state.selectedPoints.first().x, m_state.selectedPoints.first().y));
    for (qsizetype i = 1; i < m_state.selectedPoints.size(); ++i)
        path.lineTo(m_state.selectedPoints[i].x, m_state.selectedPoints[i].y);
    // With a single joined point this is the only segment, from that point to the pointer.
    path.lineTo(trailingEnd());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_params.selectedColor, m_params.lineStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace gesture_recognition_v2
