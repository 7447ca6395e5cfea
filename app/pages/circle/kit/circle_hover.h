#pragma once

// A widget that knows whether the pointer is over it and paints again when that
// changes: the community's cards, rows, chips and text buttons draw their hover colour
// from hovered(), most with circlePaintCard or circlePaintWash (circle_style.h).

#include "pages/circle/kit/circle_style.h"

#include <QAbstractButton>
#include <QColor>
#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QRectF>
#include <QResizeEvent>
#include <QWidget>

// A row that places its children itself, and again on every resize.
template<typename Base>
class CirclePlacedRow : public Base {
public:
    using Base::Base;

protected:
    virtual void placeChildren() = 0;
    void resizeEvent(QResizeEvent *event) override
    {
        Base::resizeEvent(event);
        placeChildren();
    }
};

template<typename Base>
class CircleHoverable : public Base {
public:
    using Base::Base;
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        this->update();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        this->update();
        Base::leaveEvent(event);
    }

private:
    bool m_hovered = false;
};

using CircleHoverButton = CircleHoverable<QAbstractButton>;
using CircleHoverWidget = CircleHoverable<QWidget>;
