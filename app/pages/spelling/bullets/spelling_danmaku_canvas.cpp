#include "pages/spelling/bullets/spelling_danmaku_canvas.h"

#include "core/clock.h"
#include "pages/spelling/bullets/spelling_danmaku_manager.h"

#include <QPaintEvent>
#include <QPainter>

SpellingDanmakuCanvas::SpellingDanmakuCanvas(QWidget *parent) : QWidget(parent)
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
    QPainter painter(this);
    painter.setClipRegion(event->region());
    SpellingDanmakuManager::instance().paintItems(painter, QSizeF(size()), core::Clock::instance().monotonicMs());
}
