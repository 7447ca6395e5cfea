/*
 * Draws a square icon button and decides when its tooltip appears. Clicks go through the base
 * class's clicked signal to one replaceable callback. Entering sets the hover flag and may start
 * the tooltip timer; leaving undoes both, and painting derives its colours from the hover, compact
 * and enabled state.
 */
#include "widget/image/preview_toolbar_button.h"

#include "widget/svg_asset_widget.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

PreviewToolbarButton::PreviewToolbarButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_params(std::move(params))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_params.label);
    applySize();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onClick) m_onClick();
    });
}

void PreviewToolbarButton::setLabel(const QString &label)
{
    if (label == m_params.label) return;
    m_params.label = label;
    setAccessibleName(label);
    // A tooltip already on screen is shown again with the new text; one still waiting reads the
    // label when its timer fires.
    if (m_tooltipShown && underMouse()) QToolTip::showText(mapToGlobal(QPoint(width() / 2, -8)), label, this);
}

void PreviewToolbarButton::setCompact(bool compact)
{
    if (compact == m_compact) return;
    m_compact = compact;
    applySize();
}

void PreviewToolbarButton::applySize()
{
    // Compact only ever shrinks: 36 becomes 30, while a 24 button stays 24.
    const int side = m_compact ? std::min(30, m_params.size) : m_params.size;
    setFixedSize(side, side);
}

QSize PreviewToolbarButton::sizeHint() const
{
    return size();
}

void PreviewToolbarButton::enterEvent(QEnterEvent *e)
{
    QAbstractButton::enterEvent(e);
    m_hover = true;
    update();
    if (!m_params.showTooltip) return;
    m_tooltipTimer = core::Scheduler::instance().after(
        kTooltipDelayMs,
        [this] {
            m_tooltipShown = true;
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, -8)), m_params.label, this);
        },
        this);
}

void PreviewToolbarButton::leaveEvent(QEvent *e)
{
    QAbstractButton::leaveEvent(e);
    m_hover = false;
    m_tooltipTimer.cancel();
    // Hides only a tooltip this button showed, because QToolTip is shared by the whole
    // application.
    if (m_tooltipShown) QToolTip::hideText();
    m_tooltipShown = false;
    update();
}

void PreviewToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    if (m_params.round) shape.addEllipse(box);
    else shape.addRoundedRect(box, 8, 8);
    // Disabled wins over hover. An idle toolbar button has alpha 0, so just its icon shows, while
    // an idle round one keeps a faint ground.
    const int alpha = !isEnabled() ? 20 : (m_hover ? 66 : (m_params.round ? 44 : 0));
    p.fillPath(shape, QColor(255, 255, 255, alpha));
    const double icon = m_compact ? std::min(16, m_params.iconSize) : m_params.iconSize;
    SvgAssetWidget::paint(p, box, m_params.icon, icon, QColor(255, 255, 255, isEnabled() ? 235 : 100));
}
