#pragma once

// A painted button of the community that repaints as the pointer comes and goes;
// hovered() says whether the pointer is over it.

#include <QAbstractButton>

class CircleHoverButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }

private:
    bool m_hovered = false;
};
