/*
 * Paints an antialiased disc that fills a square widget of fixed size, with a translucent
 * background so that the corners stay clear.
 */
#include "widget/red_dot_widget.h"

#include "widget/ui_style.h"

#include <QPainter>

RedDotWidget::RedDotWidget(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RedDotWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(UiStyle::redAccentColor());
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
}
