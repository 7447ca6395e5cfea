/*
 * Paints a rounded panel and a turning progress ring. A card watches its parent through an event
 * filter and draws its shadow with a painter on the parent, then fills and outlines itself in its
 * own paint event; the filter moves along when the card is reparented. The ring stores no angle:
 * showing it records a start time and starts a timer that just asks for repaints, and painting
 * derives the angle from the clock, so late frames cause no drift.
 */
#include "pages/circle/kit/circle_panel_card.h"

#include "pages/circle/kit/circle_style.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/ui_style.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

CirclePanelCard::CirclePanelCard(QWidget *parent, double radius)
    : QWidget(parent)
    , m_radius(radius)
{
    attachToParent();
}

CirclePanelCard::~CirclePanelCard()
{
    if (m_host) m_host->removeEventFilter(this);
}

void CirclePanelCard::attachToParent()
{
    if (m_host == parentWidget()) return;
    if (m_host) m_host->removeEventFilter(this);
    m_host = parentWidget();
    if (m_host) m_host->installEventFilter(this);
}

bool CirclePanelCard::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) attachToParent();
    return QWidget::event(event);
}

bool CirclePanelCard::eventFilter(QObject *watched, QEvent *event)
{
    // The parent's own paint event: its background is drawn already, its children not yet.
    if (watched == m_host && event->type() == QEvent::Paint && isVisible()) paintShadowOn(m_host);
    return QWidget::eventFilter(watched, event);
}

void CirclePanelCard::paintShadowOn(QWidget *host)
{
    const QList<CircleShadow> shadows = CircleStyle::panelShadow();
    if (shadows.isEmpty()) return;
    QPainter p(host);
    p.setRenderHint(QPainter::Antialiasing);
    // geometry() is in the parent's coordinates, which are those of a painter opened on the host;
    // rect() would put the shadow at the parent's corner.
    const QRectF card = QRectF(geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    for (const CircleShadow &shadow : shadows)
        UiStyle::paintShadow(p, card, m_radius, shadow.color, shadow.blurRadius, 0, shadow.offset);
}

void CirclePanelCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1 px outline inside the widget: at width 100 the path
    // runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(box, m_radius, m_radius);
}

// ---- the spinner -------------------------------------------------------------------

CircleSpinner::CircleSpinner(int side, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("加载中"));
}

double CircleSpinner::angle() const
{
    if (!m_tick.isActive()) return 0;
    const qint64 elapsed = core::Clock::instance().monotonicMs() - m_started;
    // 1250 ms after showing, 250 ms are left of the current turn, which gives 250 * 360 / 1000 =
    // 90 degrees.
    return std::fmod(double(elapsed % kPeriodMs) * 360.0 / kPeriodMs, 360.0);
}

void CircleSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A still ring where motion is to be reduced; otherwise one turn a second, redrawn
    // on the scheduler's frames while shown.
    if (MotionPreferences::disableAnimations()) return;
    m_started = core::Clock::instance().monotonicMs();
    m_tick = core::Scheduler::instance().every(16, [this] { update(); }, this);
}

void CircleSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.cancel();
}

void CircleSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side, but at least 2 px: 24 gives 2.4, while 16 would give 1.6 and gets 2.
    const double stroke = std::max(2.0, m_side / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = m_color;
    track.setAlphaF(0.18);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run anticlockwise from three o'clock; the arc starts at the top and
    // moves clockwise with `angle`.
    const double start = 90.0 - angle();
    // drawArc takes sixteenths of a degree and a negative span runs clockwise: at an angle of 90
    // the three-quarter arc starts at 0, three o'clock.
    p.drawArc(ring, int(start * 16), -270 * 16);
}
