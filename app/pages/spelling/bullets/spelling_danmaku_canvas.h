#pragma once

// The one click-through layer over the window that paints every bullet comment and
// entry notice where it is at this moment. It never takes the pointer or the keyboard
// focus. What it paints comes from its owner (the danmaku manager) through the painter
// it was given, so the canvas knows nothing of the manager.

#include "core/clock.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSizeF>
#include <QWidget>

#include <functional>

class SpellingDanmakuCanvas : public QWidget {
public:
    // Paints everything on screen into `area` as it stands at `nowMs` (monotonic).
    using Paint = std::function<void(QPainter &painter, QSizeF area, qint64 nowMs)>;

    explicit SpellingDanmakuCanvas(Paint paint, QWidget *parent = nullptr) : QWidget(parent), m_paint(std::move(paint))
    {
        setObjectName(QStringLiteral("spellingDanmakuCanvas"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // As large as the layer allows: it covers the whole window.
    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_paint) return;
        QPainter painter(this);
        painter.setClipRegion(event->region());
        m_paint(painter, QSizeF(size()), core::Clock::instance().monotonicMs());
    }

private:
    Paint m_paint;
};
