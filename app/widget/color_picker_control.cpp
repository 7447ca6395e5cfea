/*
 * Draws an HSV colour picker and turns pointer positions into colours. The four HSV numbers are
 * the working state and m_color is the result made from them. A press chooses the part being
 * dragged, dragTo() converts the position into that part's numbers, and report() composes the
 * colour, repaints and calls the callback. setColor() goes the other way, splitting a colour into
 * the numbers without the callback. Painting and hit testing share the same three rectangles, so a
 * change of layout belongs there and in sizeHint().
 */
#include "widget/color_picker_control.h"

#include "utils/theme_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Fills the rectangle with 5-pixel squares counted from its own corner; a 40-pixel circle gets 8
// by 8. Squares may run past the edge, and the clip trims them to the shape. Saving and restoring
// keeps that clip from affecting later drawing.
void paintChecker(QPainter &p, const QRectF &r, const QPainterPath &clip)
{
    p.save();
    p.setClipPath(clip);
    const int cell = 5;
    for (int y = 0; y * cell < r.height(); ++y)
        for (int x = 0; x * cell < r.width(); ++x)
            p.fillRect(QRectF(r.left() + x * cell, r.top() + y * cell, cell, cell),
                       (x + y) % 2 ? QColor(0xCC, 0xCC, 0xCC) : QColor(Qt::white));
    p.restore();
}

// A white disc lies under a smaller coloured one, which leaves a ring 3 pixels wide: radius 8
// gives discs of 9.5 and 6.5. With its outline, the area's thumb of radius 7 reaches 9 pixels from
// its centre, which fits within kInset at the area's corners.
void paintThumb(QPainter &p, QPointF centre, double radius, const QColor &fill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, radius + 1.5, radius + 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius - 1.5, radius - 1.5);
    p.restore();
}
} // namespace

ColorPickerControl::ColorPickerControl(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setColor(m_params.color);
}

QSize ColorPickerControl::sizeHint() const
{
    const int area = int(std::round(m_params.width * m_params.areaHeightRatio));
    // For the default width of 350 the area is 175 high, so the whole is 370 by 175 + 12 + 56 + 4
    // + 20 = 267.
    return {m_params.width + 2 * kInset, area + kGap + kSliderHeight * 2 + 4 + 2 * kInset};
}

QRect ColorPickerControl::areaRect() const
{
    return QRect(kInset, kInset, m_params.width, int(std::round(m_params.width * m_params.areaHeightRatio)));
}

QRect ColorPickerControl::hueRect() const
{
    // Starts right of the indicator, at 10 + 40 + 12 = 62, and ends level with the area's right
    // edge. At the default width that leaves 298 pixels.
    const int left = kInset + kIndicator + kGap;
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap.
    return QRect(left, areaRect().bottom() + 1 + kGap, m_params.width + kInset - left, kSliderHeight);
}

QRect ColorPickerControl::alphaRect() const
{
    const QRect hue = hueRect();
    return hue.translated(0, kSliderHeight + 4);
}

void ColorPickerControl::setColor(const QColor &color)
{
    m_color = color.toRgb();
    float h = 0, s = 0, v = 0, a = 0;
    m_color.getHsvF(&h, &s, &v, &a);
    // Grey has no hue of its own: keep the one shown.
    if (h >= 0) m_hue = h;
    m_sat = s;
    m_val = v;
    m_alpha = a;
    update();
}

QColor ColorPickerControl::composed() const
{
    return QColor::fromHsvF(float(m_hue), float(m_sat), float(m_val), float(m_alpha)).toRgb();
}

void ColorPickerControl::report()
{
    // The HSV numbers are not derived again from the result, so dragging down to black keeps both
    // saturation and hue for the way back up. The colour is stored before the callback, which can
    // thus read it through color().
    m_color = composed();
    update();
    if (m_params.onColorChanged) m_params.onColorChanged(m_color);
}

void ColorPickerControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    // A press up to 14 pixels beyond either end of a slider still takes hold of it; dragTo()
    // clamps the value.
    const int pad = kSliderHeight / 2;
    if (areaRect().contains(p)) m_dragging = Part::Area;
    else if (hueRect().adjusted(-pad, 0, pad, 0).contains(p)) m_dragging = Part::Hue;
    else if (alphaRect().adjusted(-pad, 0, pad, 0).contains(p)) m_dragging = Part::Alpha;
    else return;
    // The press itself already moves the thumb, so a plain click picks a colour.
    dragTo(event->position());
}

void ColorPickerControl::mouseMoveEvent(QMouseEvent *event)
{
    // The part chosen at the press stays in charge, even when the pointer wanders over another
    // one.
    if (m_dragging != Part::None) dragTo(event->position());
}

void ColorPickerControl::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = Part::None;
}

void ColorPickerControl::dragTo(QPointF pos)
{
    // Position on a slider as 0 to 1. The ends lie half the height inside the rectangle, where the
    // thumb's centre stops: for 298 pixels starting at 62, the travel is 270 and x = 211 gives
    // 0.5. The lower bound of 1 prevents division by zero on a very narrow slider. This must stay
    // the inverse of thumbX in paintEvent().
    auto along = [](const QRect &r, double x) {
        const double inset = r.height() / 2.0;
        return std::clamp((x - r.left() - inset) / std::max(1.0, r.width() - 2 * inset), 0.0, 1.0);
    };
    switch (m_dragging) {
    case Part::Area: {
        const QRectF a(areaRect());
        m_sat = std::clamp((pos.x() - a.left()) / a.width(), 0.0, 1.0);
        m_val = 1.0 - std::clamp((pos.y() - a.top()) / a.height(), 0.0, 1.0);
        break;
    }
    // Hue is a circle on which 1 is the same red as 0, so the value stops just short of the wrap.
    case Part::Hue: m_hue = std::min(along(hueRect(), pos.x()), 0.9999); break;
    case Part::Alpha: m_alpha = along(alphaRect(), pos.x()); break;
    case Part::None: return;
    }
    report();
}

void ColorPickerControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Saturation (left to right) and value (top to bottom) at the current hue.
    const QRectF area(areaRect());
    QPainterPath areaPath;
    areaPath.addRoundedRect(area, m_params.areaRadius, m_params.areaRadius);
    p.save();
    p.setClipPath(areaPath);
    // Pure hue, then white fading to the right, then black growing downwards. For red, the centre
    // goes from (255, 0, 0) to about (255, 128, 128) to (128, 64, 64), which is saturation and
    // value 0.5. White has to come before black, or the bottom edge would not be black.
    p.fillRect(area, QColor::fromHsvF(float(m_hue), 1.0f, 1.0f));
    QLinearGradient white(area.topLeft(), area.topRight());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(area, white);
    QLinearGradient black(area.topLeft(), area.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, Qt::black);
    p.fillRect(area, black);
    // Lifts the rounded clip, so the thumb can overhang the area's edge.
    p.restore();
    // Leaves alpha out, so the area's thumb stays solid however transparent the chosen colour is.
    const QColor opaque = QColor::fromHsvF(float(m_hue), float(m_sat), float(m_val));
    paintThumb(p, QPointF(area.left() + m_sat * area.width(), area.top() + (1 - m_val) * area.height()), 7, opaque);

    // The colour itself, over a checkerboard for its transparency.
    const QRectF indicator(kInset, hueRect().top() + (kSliderHeight * 2 + 4 - kIndicator) / 2.0, kIndicator, kIndicator);
    QPainterPath circle;
    circle.addEllipse(indicator);
    paintChecker(p, indicator, circle);
    p.fillPath(circle, m_color);
    p.setPen(QPen(ThemeUtil::containerShadowColor(), 1));
    p.drawEllipse(indicator);

    // The visible bar is 10 pixels high, while the rectangle that takes the pointer is 28.
    auto track = [](const QRect &r) {
        const QRectF t(r.left(), r.center().y() - 5, r.width(), 10);
        QPainterPath path;
        path.addRoundedRect(t, 5, 5);
        return std::pair{t, path};
    };
    auto thumbX = [](const QRect &r, double v) {
        const double inset = r.height() / 2.0;
        return r.left() + inset + v * (r.width() - 2 * inset);
    };

    // Hue.
    {
        auto [t, path] = track(hueRect());
        QLinearGradient g(t.topLeft(), t.topRight());
        // Seven stops, 60 degrees apart. Between neighbours only one of red, green and blue
        // changes, so the gradient's straight blend follows the true hues.
        for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
        p.fillPath(path, g);
        paintThumb(p, QPointF(thumbX(hueRect(), m_hue), t.center().y()), 8, QColor::fromHsvF(float(m_hue), 1, 1));
    }
    // Alpha.
    {
        auto [t, path] = track(alphaRect());
        paintChecker(p, t, path);
        QLinearGradient g(t.topLeft(), t.topRight());
        QColor clear = opaque;
        // The same colour at zero alpha, so only transparency changes along the bar and the
        // checkerboard shows through at the left.
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(1, opaque);
        p.fillPath(path, g);
        // Filled with the colour including its alpha; over the thumb's white disc it turns paler
        // as alpha falls.
        paintThumb(p, QPointF(thumbX(alphaRect(), m_alpha), t.center().y()), 8, m_color);
    }
}
