#pragma once

// The card of a small community dialog (a confirmation, a notice): it takes the focus
// when shown, and Enter or Return runs `onEnter`, as its default button does.

#include <QKeyEvent>
#include <QShowEvent>
#include <QWidget>

#include <functional>
#include <utility>

template <typename Base>
class CircleEnterCard : public Base {
public:
    template <typename... BaseArgs>
    explicit CircleEnterCard(std::function<void()> onEnter, BaseArgs &&...baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), m_onEnter(std::move(onEnter))
    {
        this->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onEnter) {
            m_onEnter();
            return;
        }
        Base::keyPressEvent(event);
    }
    void showEvent(QShowEvent *event) override
    {
        Base::showEvent(event);
        this->setFocus(Qt::OtherFocusReason);
    }

private:
    std::function<void()> m_onEnter;
};
