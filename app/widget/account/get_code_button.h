#pragma once

// The "获取验证码" button of the account forms and its controller. The controller keeps
// the end of the 60-second countdown and whether a send is running; the button only
// shows it. The countdown's end lives in the controller and the text is always
// computed from the clock, so a countdown goes on correctly when the button is
// rebuilt or a form switches modes, however late the ticks come.

#include "core/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GetCodeButton;

class GetCodeButtonController {
public:
    static constexpr qint64 kCountdownMs = 60'000;

    // Usable: no send running and no countdown.
    bool clickable() const { return m_clickable && remainingSeconds() == 0; }
    // Off while a send request runs; refreshes the bound button.
    void setClickable(bool clickable);
    // A successful send: the countdown starts now.
    void startTimer();

    // Seconds to the end of the countdown, rounded up (0.2 s left is 1); 0 without one.
    int remainingSeconds() const;
    // "获取验证码", or "还剩N秒" while counting.
    QString text() const;

    // The button that shows this controller (one at a time).
    GetCodeButton *boundButton() const { return m_bound.data(); }
    void bind(GetCodeButton *button);
    // Forgets `button` when it is the bound one.
    void unbind(GetCodeButton *button);

private:
    void refresh();

    bool m_clickable = true;
    // Monotonic time: a change of the system clock neither ends nor stretches a countdown.
    std::optional<qint64> m_endMonotonicMs;
    QPointer<GetCodeButton> m_bound;
};

class GetCodeButton : public QWidget {
public:
    GetCodeButton(std::shared_ptr<GetCodeButtonController> controller, std::function<void()> onPressed,
                  QWidget *parent = nullptr);
    ~GetCodeButton() override;

    // Rebinds to another controller (the button was rebuilt with it).
    void setController(std::shared_ptr<GetCodeButtonController> controller);
    const std::shared_ptr<GetCodeButtonController> &controller() const { return m_controller; }

    QString text() const { return m_controller->text(); }
    bool isUsable() const { return m_controller->clickable(); }
    // Whether the one-second ticker runs (only while counting).
    bool isTicking() const { return m_ticker.isActive(); }

    // The controller changed: restart the ticker as needed and redraw.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void syncTimer();
    void applyLook();

    std::shared_ptr<GetCodeButtonController> m_controller;
    std::function<void()> m_onPressed;
    core::TimerHandle m_ticker;
};
