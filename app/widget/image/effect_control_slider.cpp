/*
 * Paints a slider by hand and turns mouse positions into values. ValueSlider keeps one clamped
 * value and two opposite mappings between value and x, both inset by the thumb's radius; press,
 * move and release all go through dragTo(), which stores, repaints and reports.
 * EffectControlSlider sets a text label beside such a slider and passes its callbacks through.
 */
#include "widget/image/effect_control_slider.h"

#include "utils/theme_util.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double kSliderThumbRadius = 8;
constexpr double kSliderTrackHeight = 4;
} // namespace

ValueSlider::ValueSlider(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // std::clamp needs minimum <= maximum, so callers must pass an ordered range.
    m_value = std::clamp(m_params.value, m_params.minimum, m_params.maximum);
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
}

// Because this does not call onChanged, a handler may call it from inside onChanged to correct the
// thumb without starting a loop.
void ValueSlider::setValue(double value)
{
    m_value = std::clamp(value, m_params.minimum, m_params.maximum);
    update();
}

// At width 160 and range -1 to 1, value 0 gives t = 0.5 and x = 8 + 0.5 * 144 = 80. The inset
// keeps the whole thumb inside the widget at both ends.
QPointF ValueSlider::thumbCentre(double value) const
{
    const double span = m_params.maximum - m_params.minimum;
    // An empty range puts the thumb at the left end instead of dividing by zero.
    const double t = span > 0 ? (std::clamp(value, m_params.minimum, m_params.maximum) - m_params.minimum) / span : 0;
    return {kSliderThumbRadius + t * (width() - 2 * kSliderThumbRadius), height() / 2.0};
}

// The inverse of thumbCentre(): x = 80 in the same slider gives 72 / 144 = 0.5, hence 0. Positions
// beyond the track give the nearest end.
double ValueSlider::valueAt(double x) const
{
    // At least 1, so the division holds in a widget no wider than the thumb.
    const double track = std::max(1.0, width() - 2 * kSliderThumbRadius);
    const double t = std::clamp((x - kSliderThumbRadius) / track, 0.0, 1.0);
    return m_params.minimum + t * (m_params.maximum - m_params.minimum);
}

void ValueSlider::dragTo(double x)
{
    const double v = valueAt(x);
    // Skips repeated reports, for instance while the pointer moves on past an end of the track.
    if (v == m_value) return;
    m_value = v;
    update();
    if (m_params.onChanged) m_params.onChanged(m_value);
}

void ValueSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    // A press anywhere on the widget moves the thumb there at once; it need not hit the thumb.
    m_dragging = true;
    dragTo(e->position().x());
}

void ValueSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging) dragTo(e->position().x());
}

void ValueSlider::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_dragging) return;
    // Cleared before the callbacks, so isDragging() is already false in them. onChangeEnd runs
    // even when the value did not change, after any last onChanged.
    m_dragging = false;
    dragTo(e->position().x());
    if (m_params.onChangeEnd) m_params.onChangeEnd(m_value);
}

void ValueSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const QRectF track(kSliderThumbRadius, cy - kSliderTrackHeight / 2, width() - 2 * kSliderThumbRadius, kSliderTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerSeparatorColor());
    p.drawRoundedRect(track, kSliderTrackHeight / 2, kSliderTrackHeight / 2);
    const QPointF thumb = thumbCentre(m_value);
    p.setBrush(UiStyle::accentColor());
    // The accent part ends at the thumb's centre; the thumb is painted later and hides that end.
    p.drawRoundedRect(QRectF(track.left(), track.top(), thumb.x() - track.left(), kSliderTrackHeight), kSliderTrackHeight / 2,
                      kSliderTrackHeight / 2);
    p.setBrush(Qt::white);
    p.setPen(QPen(UiStyle::accentColor(), 2));
    // The pen is 2 wide and reaches 1 beyond the ellipse, so 7 + 1 gives the full radius of 8 used
    // by the mappings.
    p.drawEllipse(thumb, kSliderThumbRadius - 1, kSliderThumbRadius - 1);
}

namespace {

class EffectSliderLabel final : public QWidget {
public:
    // The fixed width makes the tracks of stacked rows start at the same x, whatever the label.
    explicit EffectSliderLabel(QString text) : m_text(std::move(text)) { setFixedSize(52, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ThemeUtil::uiFont(13));
        p.setPen(ThemeUtil::titleColor());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

EffectControlSlider::EffectControlSlider(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new EffectSliderLabel(m_params.label));
    // Reads m_params because `params` has been moved from. Empty callbacks may be passed on, as
    // ValueSlider tests them before calling.
    m_slider = new ValueSlider({.value = m_params.initialValue,
                                .minimum = m_params.minimum,
                                .maximum = m_params.maximum,
                                .onChanged = m_params.onChanged,
                                .onChangeEnd = m_params.onChangeEnd});
    row->addWidget(m_slider, 1);
}

double EffectControlSlider::value() const
{
    return m_slider->value();
}

void EffectControlSlider::resetSliderValue()
{
    // No callback runs, so the owner must restore its own copy of the value itself.
    m_slider->setValue(m_params.initialValue);
}
