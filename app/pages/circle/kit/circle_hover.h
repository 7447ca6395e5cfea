#pragma once

// A widget that knows whether the pointer is over it and paints again when that
// changes: the community's cards, rows, chips and text buttons draw their hover colour
// from hovered().

#include <QEnterEvent>
#include <QEvent>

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
