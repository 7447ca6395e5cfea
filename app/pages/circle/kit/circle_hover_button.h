#pragma once

// A painted control of the community that repaints as the pointer comes and goes;
// hovered() says whether the pointer is over it.

#include <QAbstractButton>
#include <QPainter>
#include <QWidget>

template <typename Base>
class CircleHover : public Base {
public:
    using Base::Base;
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        this->update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        this->update();
    }

private:
    bool m_hovered = false;
};

using CircleHoverButton = CircleHover<QAbstractButton>;
using CircleHoverWidget = CircleHover<QWidget>;

// Fills all of `widget` with `color` in corners of `radius`: the wash under a hovered
// control.
inline void circlePaintWash(QPainter &p, const QWidget &widget, const QColor &color, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}
