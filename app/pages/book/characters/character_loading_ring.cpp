/*
 * Draws a three-quarter arc whose angle follows the monotonic clock; the timer only asks for
 * repaints, so a late tick does not slow the turning.
 */
#include "pages/book/characters/character_loading_ring.h"

#include "utils/theme_util.h"

#include <QPainter>

#include <cmath>

CharacterLoadingRing::CharacterLoadingRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(20, 20);
}

void CharacterLoadingRing::showEvent(QShowEvent *)
{
    // Restarts the angle at zero on each show.
    m_started = core::Clock::instance().monotonicMs();
    m_tick = core::Scheduler::instance().every(16, [this] { update(); }, this);
}

void CharacterLoadingRing::hideEvent(QHideEvent *)
{
    // Stops repaints while hidden.
    m_tick.cancel();
}

void CharacterLoadingRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeUtil::titleColor(), 2, Qt::SolidLine, Qt::RoundCap));
    // At 0.36° per millisecond a turn takes 1000 ms. After 250 ms `turn` is 90 and the start angle
    // -1440, as drawArc counts sixteenths of a degree; negative means clockwise.
    const double turn = std::fmod((core::Clock::instance().monotonicMs() - m_started) * 0.36, 360.0);
    p.drawArc(QRectF(1, 1, 18, 18), int(-turn * 16), 270 * 16);
}
