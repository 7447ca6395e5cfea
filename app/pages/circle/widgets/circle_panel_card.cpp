/*
 * Paints a rounded, bordered panel and a motionless ring, both laid out from the widget's current
 * rectangle at each paint.
 */
#include "pages/circle/widgets/circle_panel_card.h"

#include "pages/circle/utils/circle_style.h"
#include "utils/theme_util.h"
#include "widget/ui_style.h"

#include <QPainter>

CirclePanelCard::CirclePanelCard(QWidget *parent, double radius)
    : QWidget(parent)
    , m_radius(radius)
{
}

void CirclePanelCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1-pixel border from being cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(box, m_radius, m_radius);
}

CircleSpinner::CircleSpinner(int side, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("加载中"));
}

void CircleSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side but at least 2: side 16 gives 2, side 40 gives 4.
    const double stroke = std::max(2.0, m_side / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = m_color;
    track.setAlphaF(0.18);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree; the negative span runs clockwise, from the top round to
    // nine o'clock.
    p.drawArc(ring, 90 * 16, -270 * 16);
}
