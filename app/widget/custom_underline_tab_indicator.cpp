/*
 * Works out where a tab's underline goes, draws it, and blends two underline styles. One function
 * computes the rectangle, and both the clip path and the painter use it, so they cannot disagree.
 * The painter takes a copy of the style when it is created; later changes to the indicator do not
 * reach it.
 */
#include "widget/custom_underline_tab_indicator.h"

namespace {
double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

BorderSide lerpSide(const BorderSide &a, const BorderSide &b, double t)
{
    const QColor c = QColor::fromRgbF(float(mix(a.color.redF(), b.color.redF(), t)),
                                      float(mix(a.color.greenF(), b.color.greenF(), t)),
                                      float(mix(a.color.blueF(), b.color.blueF(), t)),
                                      float(mix(a.color.alphaF(), b.color.alphaF(), t)));
    // The width is held at zero or more, because t outside 0 to 1 can overshoot: from 2 to 4 at t
    // = -2 the mix gives -2.
    return {std::max(0.0, mix(a.width, b.width, t)), c};
}

DirectionalInsets lerpInsets(const DirectionalInsets &a, const DirectionalInsets &b, double t)
{
    return {mix(a.start, b.start, t), mix(a.top, b.top, t), mix(a.end, b.end, t), mix(a.bottom, b.bottom, t)};
}

CustomUnderlineTabIndicator withDefaultWidth(BorderSide side, DirectionalInsets insets)
{
    // indicatorWidth is left at its default of 12, so a blend does not carry over a custom length
    // from either side.
    CustomUnderlineTabIndicator out;
    out.borderSide = side;
    out.insets = insets;
    return out;
}
} // namespace

QRectF CustomUnderlineTabIndicator::indicatorRectFor(const QRectF &tabRect, Qt::LayoutDirection direction) const
{
    const QRectF inner = tabRect.marginsRemoved(insets.resolve(direction));
    // In a tab 100 × 40 at the origin with no insets and a side of 2, this gives left 44 and top
    // 38, a rectangle of 12 × 2. The length is not cut to fit: a tab narrower than the indicator
    // gets an underline that sticks out on both sides.
    const double left = inner.left() + (inner.width() - indicatorWidth) / 2.0;
    return QRectF(left, inner.bottom() - borderSide.width, indicatorWidth, borderSide.width);
}

QPainterPath CustomUnderlineTabIndicator::getClipPath(const QRectF &tabRect, Qt::LayoutDirection direction) const
{
    QPainterPath path;
    path.addRect(indicatorRectFor(tabRect, direction));
    return path;
}

CustomUnderlinePainter CustomUnderlineTabIndicator::createBoxPainter(std::function<void()> onChanged) const
{
    return CustomUnderlinePainter(*this, std::move(onChanged));
}

std::optional<CustomUnderlineTabIndicator> CustomUnderlineTabIndicator::lerpFrom(const CustomUnderlineTabIndicator *a,
                                                                                 double t) const
{
    if (!a) return std::nullopt;
    // This indicator is the end of the blend: t = 0 gives the other's side and insets, t = 1 its
    // own. lerpTo() runs the other way.
    return withDefaultWidth(lerpSide(a->borderSide, borderSide, t), lerpInsets(a->insets, insets, t));
}

std::optional<CustomUnderlineTabIndicator> CustomUnderlineTabIndicator::lerpTo(const CustomUnderlineTabIndicator *b,
                                                                               double t) const
{
    if (!b) return std::nullopt;
    return withDefaultWidth(lerpSide(borderSide, b->borderSide, t), lerpInsets(insets, b->insets, t));
}

CustomUnderlinePainter::CustomUnderlinePainter(const CustomUnderlineTabIndicator &indicator,
                                               std::function<void()> onChanged)
    : m_onChanged(std::move(onChanged)),
      m_indicatorWidth(indicator.indicatorWidth),
      m_side(indicator.borderSide),
      m_insets(indicator.insets)
{
}

void CustomUnderlinePainter::paint(QPainter &p, const QRectF &tabRect, Qt::LayoutDirection direction) const
{
    CustomUnderlineTabIndicator indicator;
    indicator.indicatorWidth = m_indicatorWidth;
    indicator.borderSide = m_side;
    indicator.insets = m_insets;
    const double half = m_side.width / 2.0;
    // The line is drawn through the middle of the rectangle's height, and its round ends add half
    // the width each. For 44 to 56 by 38 to 40 the line runs from 45 to 55 at y 39, and with its
    // caps fills exactly 44 to 56.
    const QRectF r = indicator.indicatorRectFor(tabRect, direction).adjusted(half, half, -half, -half);
    // Saved and restored so the caller's pen and render hints are unchanged afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_side.color, m_side.width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    p.restore();
}
