/*
 * Draws a small picture of a trip and, while the trip is under way, repaints it about 30 times a
 * second. Showing the widget, setMoving() and a change of the motion preferences lead to
 * evaluate(), the one place that starts the timer; hiding stops it directly. The ticks carry no
 * position: paintEvent() gets it from the clock through phase(), so a late tick costs smoothness
 * but not timing.
 */
#include "pages/pet/visit/pet_scene_journey.h"

#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

QColor petJourneyWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// `over` with `top` at `alpha` laid on it, opaque.
QColor petJourneyBlend(const QColor &over, const QColor &top, double alpha)
{
    // Mixes channel by channel: alpha 0 gives `over`, 1 gives `top`. The roof's 0.32 is 68% paper
    // and 32% leaf, and being opaque it covers the upper edge of the house drawn before it.
    return QColor::fromRgbF(float(over.redF() * (1 - alpha) + top.redF() * alpha),
                            float(over.greenF() * (1 - alpha) + top.greenF() * alpha),
                            float(over.blueF() * (1 - alpha) + top.blueF() * alpha));
}

} // namespace

PetSceneJourney::PetSceneJourney(bool moving, QWidget *parent) : QWidget(parent), m_moving(moving)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The listener captures `this`, so the destructor has to drop it. No timer starts here; the
    // first showEvent() sees to that.
    m_motionListener = MotionPreferences::listen([this] { evaluate(); });
    m_reducedMotion = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
}

PetSceneJourney::~PetSceneJourney()
{
    MotionPreferences::unlisten(m_motionListener);
}

void PetSceneJourney::setMoving(bool moving)
{
    if (m_moving == moving) return;
    m_moving = moving;
    evaluate();
}

bool PetSceneJourney::animating() const
{
    return m_moving && !m_reducedMotion;
}

double PetSceneJourney::phase() const
{
    const qint64 elapsed = core::Clock::instance().monotonicMs() - m_start;
    // The second modulo keeps the result from 0 up to, but not including, 1 even when the clock
    // reads earlier than m_start: -400 ms gives (-400 + 1600) % 1600 = 1200, so 0.75.
    return double(((elapsed % kPeriodMs) + kPeriodMs) % kPeriodMs) / double(kPeriodMs);
}

void PetSceneJourney::evaluate()
{
    m_reducedMotion = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
    const bool run = animating() && isVisible();
    if (!run) {
        if (m_ticks.isActive()) m_ticks.cancel();
    } else if (!m_ticks.isActive()) {
        // Reset only when the timer starts: a new run begins at phase 0 with the first paw
        // brightest, and a further evaluate() during the run doesn't make the wave jump.
        m_start = core::Clock::instance().monotonicMs();
        m_ticks = core::Scheduler::instance().every(1000 / 30, [this] { update(); }, this);
    }
    // Needed on stopping too, so that the paws leave their last wave brightness for the still one.
    update();
}

void PetSceneJourney::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    evaluate();
}

void PetSceneJourney::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticks.cancel();
}

double PetSceneJourney::pawAlpha(int index, std::optional<double> t)
{
    // The peak reaches paw `index` at t = index / 4, so 400 ms after the paw before it. At t =
    // 0.25 paw 1 has b = 1 and opacity 0.85, paw 3 has b = 0 and 0.2, and paws 0 and 2 have 0.525.
    const double b = t ? (std::cos((*t - index / 4.0) * 2 * std::numbers::pi) + 1) / 2 : 0.65;
    return 0.2 + 0.65 * b;
}

void PetSceneJourney::paint(QPainter &p, const QSizeF &size, bool dark, std::optional<double> t)
{
    PetScenePalette palette;
    palette.dark = dark;
    const QColor sky = dark ? QColor(0x15, 0x2E, 0x43) : QColor(0xB8, 0xDE, 0xEB);
    const QColor leaf = dark ? QColor(0x21, 0x43, 0x42) : QColor(0x78, 0x9E, 0x68);
    const double s = std::min(size.width() / 220.0, size.height() / 136.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Centres what the smaller scale leaves over: 440 × 136 gives s = 1 and a shift of 110 to the
    // right.
    p.translate((size.width() - 220 * s) / 2, (size.height() - 136 * s) / 2);
    p.scale(s, s);
    auto outline = [](const QColor &c) {
        QPen pen(c, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    // Halo.
    p.setPen(Qt::NoPen);
    p.setBrush(petJourneyWithAlpha(sky, 0.38));
    p.drawEllipse(QPointF(171, 65), 43, 43);
    // House.
    const QRectF house(QPointF(146, 62), QPointF(198, 115));
    p.setBrush(palette.well());
    p.drawRoundedRect(house, 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(outline(palette.line()));
    p.drawRoundedRect(house, 3, 3);
    // Roof.
    QPainterPath roof;
    roof.moveTo(140, 63);
    roof.lineTo(172, 42);
    roof.lineTo(204, 63);
    roof.closeSubpath();
    p.fillPath(roof, petJourneyBlend(palette.paper(), leaf, 0.32));
    p.setPen(outline(petJourneyWithAlpha(palette.accent(), 0.7)));
    p.drawPath(roof);
    // Door with its two upper corners rounded.
    QPainterPath door;
    door.moveTo(163, 115);
    door.lineTo(163, 89);
    door.arcTo(QRectF(163, 80, 18, 18), 180, -90);
    door.arcTo(QRectF(163, 80, 18, 18), 90, -90);
    door.lineTo(181, 115);
    door.closeSubpath();
    p.fillPath(door, palette.paper());
    p.setPen(outline(palette.line()));
    p.drawPath(door);
    p.drawLine(QPointF(160, 116), QPointF(184, 116));
    // Bushes.
    p.setPen(Qt::NoPen);
    p.setBrush(petJourneyWithAlpha(leaf, 0.42));
    p.drawEllipse(QPointF(146, 110), 7, 7);
    p.drawEllipse(QPointF(137, 113), 5, 5);
    p.drawEllipse(QPointF(201, 109), 8, 8);
    p.drawEllipse(QPointF(209, 113), 5, 5);
    // Ground.
    p.setPen(outline(petJourneyWithAlpha(palette.line(), 0.4)));
    p.drawLine(QPointF(133, 122), QPointF(214, 122));
    // Paws.
    static const QPointF points[4] = {{28, 113}, {60, 98}, {92, 109}, {124, 97}};
    static const double turns[4] = {1.3, 1.15, 1.3, 1.15};
    static const QRectF ovals[5] = {QRectF(QPointF(-4, -2), QPointF(4, 5)), QRectF(QPointF(-7, -6), QPointF(-4, -2)),
                                    QRectF(QPointF(-3.5, -9), QPointF(-0.5, -4.5)),
                                    QRectF(QPointF(0.5, -9), QPointF(3.5, -4.5)), QRectF(QPointF(4, -6), QPointF(7, -2))};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(points[i]);
        // The turns are in radians while rotate() takes degrees: 1.3 becomes about 74.5 clockwise,
        // which points the toes, drawn upwards, to the right at the house.
        p.rotate(turns[i] * 180.0 / std::numbers::pi);
        p.setBrush(petJourneyWithAlpha(palette.accent(), pawAlpha(i, t)));
        for (const QRectF &oval : ovals) p.drawEllipse(oval);
        p.restore();
    }
    p.restore();
}

void PetSceneJourney::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, size(), PetScenePalette::of(this).dark, animating() ? std::optional<double>(phase()) : std::nullopt);
}
