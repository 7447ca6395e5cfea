/*
 * Each paint event is turned into one call of the painter function given at construction, with the
 * widget's current size and the monotonic time, so positions are worked out afresh for every
 * frame.
 */
#include "pages/spelling/bullets/spelling_danmaku_canvas.h"

#include "core/clock.h"

#include <QPaintEvent>
#include <QPainter>

SpellingDanmakuCanvas::SpellingDanmakuCanvas(Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("spellingDanmakuCanvas"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

SpellingDanmakuCanvas::~SpellingDanmakuCanvas() = default;

void SpellingDanmakuCanvas::paintEvent(QPaintEvent *event)
{
    if (!m_paint) return;
    QPainter painter(this);
    // Drawing stays inside the region that was asked to be repainted, even when the painter
    // function draws every bubble.
    painter.setClipRegion(event->region());
    m_paint(painter, QSizeF(size()), core::Clock::instance().monotonicMs());
}
