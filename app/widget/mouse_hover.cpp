/*
 * Turns mouse presses into taps, secondary taps or long presses, and rebuilds its content when the
 * hover state flips. A press records button and position, movement past the slop cancels it, and a
 * timer may mark it as a long press. The release then reports a tap only if neither happened.
 */
#include "widget/mouse_hover.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

MouseHover::MouseHover(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setCursor(m_params.cursor);
    setAttribute(Qt::WA_Hover);
    if (m_params.builder) {
        // The layout exists only with a builder; rebuild() relies on the same condition when it
        // calls layout().
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        rebuild();
    }
}

void MouseHover::rebuild()
{
    if (!m_params.builder) {
        update();
        return;
    }
    // The builder runs while the old content is still in place, so content() inside it returns the
    // previous widget.
    QWidget *next = m_params.builder(this, m_hovering);
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Deferred, because the rebuild may have been set off by an event the old content is still
        // handling.
        m_content->deleteLater();
    }
    m_content = next;
    if (m_content) layout()->addWidget(m_content);
}

void MouseHover::hoverChanged()
{
    rebuild();
}

void MouseHover::setHovering(bool hovering)
{
    if (m_hovering == hovering) return;
    m_hovering = hovering;
    hoverChanged();
}

void MouseHover::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MouseHover::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MouseHover::mousePressEvent(QMouseEvent *event)
{
    const Qt::MouseButton b = event->button();
    if (b != Qt::LeftButton && b != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Kept in window coordinates for the callbacks; the local position below serves the slop
    // check.
    m_lastPress = mapTo(window(), event->position().toPoint());
    m_pressLocal = event->position().toPoint();
    m_pressed = b;
    m_longPressed = false;
    m_cancelled = false;
    if (b == Qt::LeftButton && m_params.onLongPress) {
        m_longPressTimer = core::Scheduler::instance().after(kLongPressMs, [this] {
            if (m_pressed != Qt::LeftButton || m_cancelled) return;
            m_longPressed = true;
            if (m_params.onLongPress) m_params.onLongPress();
        }, this);
    }
}

void MouseHover::mouseMoveEvent(QMouseEvent *event)
{
    // Horizontal and vertical distance are added: 9 + 9 = 18 still counts as a click, 10 + 9 = 19
    // does not. Coming back does not revive the press.
    if (m_pressed != Qt::NoButton && (event->position().toPoint() - m_pressLocal).manhattanLength() > kTapSlop) {
        m_cancelled = true;
        m_longPressTimer.cancel();
    }
    QWidget::mouseMoveEvent(event);
}

void MouseHover::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressed || m_pressed == Qt::NoButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const Qt::MouseButton b = m_pressed;
    // All state is settled before a callback runs, as this element may not exist afterwards.
    m_pressed = Qt::NoButton;
    m_longPressTimer.cancel();
    // A release after a long press, after a drag or outside the element is consumed without a tap.
    if (m_longPressed || m_cancelled || !rect().contains(event->position().toPoint())) return;
    // The callback may delete this element (a menu row closing its menu).
    const TapCallback fn = b == Qt::LeftButton ? m_params.onTap : m_params.onSecondaryTap;
    if (fn) fn(this, m_lastPress);
}

void MouseHover::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is a second press.
    mousePressEvent(event);
}
