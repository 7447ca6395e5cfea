/*
 * Paints a switch and turns taps, drags and accessible activation into requests to the owner,
 * never changing the stored value by itself. Two animations drive the drawing: one moves the thumb
 * between off and on, the other widens it while it is pressed. The owner's answer comes through
 * setValue(), which starts the thumb's movement. A drag moves the thumb directly, so its release
 * sets m_resumePending; whoever sees that flag first, setValue() or the release handler, sends the
 * thumb to the side of the stored value.
 */
#include "widget/custom_switch.h"

#include "utils/theme_util.h"
#include "widget/ui_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
QColor lerp(const QColor &a, const QColor &b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}
} // namespace

CustomSwitch::CustomSwitch(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_position(200, this), m_reaction(300, this)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // Set directly rather than animated, so a switch created as on starts with its thumb already
    // at the far end.
    m_position.setValue(m_params.value ? 1.0 : 0.0);
    m_position.setCurve(QEasingCurve::Linear);
    m_reaction.setCurve(UiAnimation::ease());
    m_position.onChanged = [this] { update(); };
    m_reaction.onChanged = [this] { update(); };
    AccessibleInfo::setRole(this, QAccessible::CheckBox);
    AccessibleInfo::setChecked(this, m_params.value);
    applyInteractive();
}

QColor CustomSwitch::defaultTrackColor(bool dark, bool highContrast)
{
    if (highContrast) return QColor::fromRgba(dark ? 0x66787880 : 0x3D787880);
    return QColor::fromRgba(dark ? 0x51787880 : 0x28787880);
}

void CustomSwitch::applyInteractive()
{
    const bool on = isInteractive();
    setEnabled(on);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The repaint is needed because a switch without a callback is drawn at half opacity.
    update();
}

void CustomSwitch::setOnChanged(std::function<void(bool)> fn)
{
    m_params.onChanged = std::move(fn);
    applyInteractive();
}

void CustomSwitch::setValue(bool value)
{
    const bool changed = value != m_params.value;
    m_params.value = value;
    AccessibleInfo::setChecked(this, value);
    // The pending flag matters when the value is unchanged: after a drag, an owner that passes the
    // old value back must still get the thumb moved home.
    if (changed || m_resumePending) resumePositionAnimation(m_resumePending);
}

void CustomSwitch::resumePositionAnimation(bool isLinear)
{
    m_resumePending = false;
    // After a drag the curve stays linear, so the thumb goes on from where it was let go instead
    // of jumping to another curve's position.
    if (isLinear) m_position.setCurve(QEasingCurve::Linear);
    else m_position.setCurve(UiAnimation::ease(), UiAnimation::easeFlipped());
    if (m_params.value) m_position.forward();
    else m_position.reverse();
}

void CustomSwitch::emitChanged(bool next)
{
    // Copied first: the owner may answer by destroying the switch.
    const auto fn = m_params.onChanged;
    if (fn) fn(next);
}

QRectF CustomSwitch::thumbRect() const
{
    const double x = (width() - kWidth) / 2.0;
    const double t = layoutDirection() == Qt::RightToLeft ? 1.0 - position() : position();
    const double r = reaction();
    // Offsets are from the track's left edge. At rest the thumb spans 2 to 22 when off and 20 to
    // 40 when on. Fully pressed it grows by 7 towards the middle: 2 to 29 when off, 13 to 40 when
    // on. Right-to-left layouts mirror this through t.
    const double left = (x + 2) + ((x + 20 - 7 * r) - (x + 2)) * t;
    const double right = (x + 22 + 7 * r) + ((x + 40) - (x + 22 + 7 * r)) * t;
    const double top = (height() - 20) / 2.0;
    return QRectF(left, top, right - left, 20);
}

QColor CustomSwitch::trackColorNow() const
{
    const QColor off = m_params.trackColor.value_or(defaultTrackColor(ThemeUtil::isDarkMode()));
    const QColor on = m_params.activeColor.value_or(ThemeUtil::titleColor());
    // The clamp keeps the colour between off and on even if the position leaves the range 0 to 1.
    return lerp(off, on, std::clamp(position(), 0.0, 1.0));
}

void CustomSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isInteractive()) p.setOpacity(0.5);
    const QRectF track((width() - kWidth) / 2.0, (height() - kHeight) / 2.0, kWidth, kHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 12, 12);
    p.fillPath(trackPath, trackColorNow());

    // Clipping keeps the thumb's shadows from spilling outside the rounded track.
    p.setClipPath(trackPath);
    const QRectF thumb = thumbRect();
    UiStyle::paintShadow(p, thumb, 10, QColor::fromRgba(0x26000000), 8, 0, QPointF(0, 3));
    UiStyle::paintShadow(p, thumb, 10, QColor::fromRgba(0x0F000000), 1, 0, QPointF(0, 3));
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(thumb, 10, 10);
    p.fillPath(thumbPath, m_params.thumbColor.value_or(QColor(Qt::white)));
}

void CustomSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isInteractive()) {
        event->ignore();
        return;
    }
    event->accept();
    m_pressed = true;
    m_dragging = false;
    m_pressX = m_lastX = event->position().x();
    // Tap-down (and a possible drag start) press the thumb in.
    m_resumePending = false;
    m_reaction.forward();
}

void CustomSwitch::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) return;
    const double x = event->position().x();
    if (!m_dragging) {
        // A movement of exactly 2 still counts as a tap; beyond that it is a drag until release.
        if (std::abs(x - m_pressX) <= kDragSlop) return;
        // The drag starts where the pointer went down.
        m_dragging = true;
        m_resumePending = false;
        m_reaction.forward();
        m_lastX = m_pressX;
    }
    m_position.setCurve(QEasingCurve::Linear);
    // 18 is the resting thumb's travel, from 2 to 20, so a move of 9 pixels shifts the position by
    // 0.5. In right-to-left layouts the sign is turned round.
    const double delta = (x - m_lastX) / 18.0;
    m_lastX = x;
    const double dir = layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0;
    m_position.setValue(m_position.value() + dir * delta);
}

void CustomSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) return;
    m_pressed = false;
    // The owner's callback may destroy the switch, so this pointer is checked before any member is
    // touched again.
    QPointer<CustomSwitch> self(this);
    if (m_dragging) {
        m_dragging = false;
        // Must be set before the owner is asked, since the owner may call setValue() inside the
        // callback, which uses up the flag.
        m_resumePending = true;
        // Exactly half way counts as on. The owner is asked only when this differs from the stored
        // value.
        const bool next = position() >= 0.5;
        if (next != m_params.value) emitChanged(!m_params.value);
        if (!self) return;
        m_reaction.reverse();
        // An owner that kept the value lets the thumb spring back.
        if (m_resumePending) resumePositionAnimation(true);
        return;
    }
    m_resumePending = false;
    m_reaction.reverse();
    // A tap let go outside the switch is dropped. The request comes last because the switch may
    // not survive it.
    if (rect().contains(event->position().toPoint())) emitChanged(!m_params.value);
}

void CustomSwitch::accessibleActivate()
{
    if (isInteractive()) emitChanged(!m_params.value);
}

void CustomSwitch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) update();
}
