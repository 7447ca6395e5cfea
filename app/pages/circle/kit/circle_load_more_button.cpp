/*
 * Draws and tracks an outlined button whose box sits centred in a wider widget. setState() stores
 * the callback and derives the enabled state from it; boxRect() supplies the one rectangle that
 * painting, hit testing and the hover check share, so they cannot disagree. Mouse events feed
 * updateCursor(), which keeps the hover flag that paintEvent() reads.
 */
#include "pages/circle/kit/circle_load_more_button.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CircleLoadMoreButton::CircleLoadMoreButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Needed for hover: without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) m_onTap();
    });
    setState(label, std::move(onTap));
}

void CircleLoadMoreButton::setState(const QString &label, std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setText(label);
    setAccessibleName(label);
    setEnabled(static_cast<bool>(m_onTap));
    // Cleared by hand, since a disabled widget gets no mouse moves that would reset it.
    if (!isEnabled()) m_hover = false;
    setCursor(Qt::ArrowCursor);
    updateGeometry();
    update();
}

QSize CircleLoadMoreButton::sizeHint() const
{
    const QFontMetrics fm(ThemeUtil::uiFont(12, QFont::Medium));
    // Text 40 wide gives 40 + 32 = 72, raised to 104; text 100 wide gives 132.
    return QSize(std::max(kMinWidth, fm.horizontalAdvance(text()) + 2 * kPadding), kHeight);
}

QSize CircleLoadMoreButton::minimumSizeHint() const
{
    return sizeHint();
}

QRect CircleLoadMoreButton::boxRect() const
{
    const QSize box = sizeHint();
    const int w = std::min(box.width(), width());
    // In a widget 300 wide a 104 box starts at 98; in one narrower than the hint the box takes the
    // full width.
    return QRect((width() - w) / 2, 0, w, kHeight);
}

bool CircleLoadMoreButton::hitButton(const QPoint &pos) const
{
    return boxRect().contains(pos);
}

void CircleLoadMoreButton::updateCursor(const QPoint &pos)
{
    const bool over = isEnabled() && boxRect().contains(pos);
    if (over != m_hover) {
        m_hover = over;
        update();
    }
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CircleLoadMoreButton::enterEvent(QEnterEvent *event)
{
    updateCursor(event->position().toPoint());
    QAbstractButton::enterEvent(event);
}

void CircleLoadMoreButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    setCursor(Qt::ArrowCursor);
    update();
    QAbstractButton::leaveEvent(event);
}

void CircleLoadMoreButton::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position().toPoint());
    QAbstractButton::mouseMoveEvent(event);
}

void CircleLoadMoreButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    p.setOpacity(enabled ? 1.0 : kDisabledOpacity);
    // Half a pixel inwards puts the 1 wide pen on whole pixels and keeps the border from being cut
    // off at the widget's edge.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    if (enabled && m_hover) p.fillPath(path, LearningStyle::hoverColor());
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.drawPath(path);
    p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
    p.setPen(enabled ? CircleStyle::actionColor() : CircleStyle::mutedTextColor());
    p.drawText(boxRect(), Qt::AlignCenter, text());
}
