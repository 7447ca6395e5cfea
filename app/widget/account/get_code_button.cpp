/*
 * Shows a button whose text counts down the seconds left and then returns to the get-code text.
 * The controller holds the state, an end time and a clickable flag, and the button reads it again
 * at each repaint; changes reach the screen through refresh on the bound button. Since the widget
 * holds no countdown of its own, a new button given the same controller carries on with a running
 * one.
 */
#include "widget/account/get_code_button.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QMouseEvent>
#include <QPainter>

// ---- the controller ------------------------------------------------------------------

void GetCodeButtonController::setClickable(bool clickable)
{
    m_clickable = clickable;
    refresh();
}

void GetCodeButtonController::startTimer()
{
    // Stores an end time on the monotonic clock and not a counter, so late ticks and changes of
    // the system time do not shift the countdown. A second call starts it over.
    m_endMonotonicMs = core::Clock::instance().monotonicMs() + kCountdownMs;
    m_clickable = true;
    refresh();
}

int GetCodeButtonController::remainingSeconds() const
{
    if (!m_endMonotonicMs) return 0;
    const qint64 left = *m_endMonotonicMs - core::Clock::instance().monotonicMs();
    if (left <= 0) return 0;
    // Rounds up: 59001 ms left gives 60 and 1 ms gives 1, so 0 appears only when the time is
    // really over.
    return int((left + 999) / 1000);
}

QString GetCodeButtonController::text() const
{
    const int seconds = remainingSeconds();
    if (seconds < 1) return QStringLiteral("获取验证码");
    return QStringLiteral("还剩%1秒").arg(seconds);
}

void GetCodeButtonController::bind(GetCodeButton *button)
{
    m_bound = button;
}

void GetCodeButtonController::unbind(GetCodeButton *button)
{
    // A newer button may have bound itself before the old one is destroyed; the check keeps the
    // old one from detaching it.
    if (m_bound == button) m_bound = nullptr;
}

void GetCodeButtonController::refresh()
{
    if (m_bound) m_bound->refresh();
}

// ---- the button ----------------------------------------------------------------------

GetCodeButton::GetCodeButton(std::shared_ptr<GetCodeButtonController> controller, std::function<void()> onPressed,
                             QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_onPressed(std::move(onPressed))
{
    setObjectName(QStringLiteral("getCodeButton"));
    setMinimumHeight(30);
    AccessibleInfo::setRole(this, QAccessible::Button);
    // The controller must not be null here: it is used unchecked from now on, and setController
    // ignores a null one for the same reason.
    m_controller->bind(this);
    refresh();
}

GetCodeButton::~GetCodeButton()
{
    m_ticker.cancel();
    // The controller is shared and may outlive the button, so it must not keep pointing at it.
    m_controller->unbind(this);
}

void GetCodeButton::setController(std::shared_ptr<GetCodeButtonController> controller)
{
    if (!controller || controller == m_controller) return;
    m_controller->unbind(this);
    m_controller = std::move(controller);
    m_controller->bind(this);
    refresh();
}

void GetCodeButton::refresh()
{
    syncTimer();
    applyLook();
}

void GetCodeButton::syncTimer()
{
    // Cancelled first, so repeated refreshes never leave two tickers running; with no time left
    // none is started.
    m_ticker.cancel();
    if (m_controller->remainingSeconds() <= 0) return;
    m_ticker = core::Scheduler::instance().every(
        1000,
        [this] {
            // Calls applyLook and not refresh, which would cancel and recreate this ticker from
            // inside its own callback. Drawing comes before the check, so the last tick still
            // restores the get-code text.
            applyLook();
            if (m_controller->remainingSeconds() == 0) m_ticker.cancel();
        },
        this);
}

void GetCodeButton::applyLook()
{
    const bool usable = m_controller->clickable();
    setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    AccessibleInfo::setLabel(this, m_controller->text());
    updateGeometry();
    update();
}

QSize GetCodeButton::sizeHint() const
{
    // Wide enough for the longest text, so the field does not jump while counting.
    const QFont font = ThemeUtil::uiFont(14);
    const double widest = std::max(TextBlock::advance(font, QStringLiteral("获取验证码")),
                                   TextBlock::advance(font, QStringLiteral("还剩60秒")));
    return {int(std::ceil(widest)) + 8, 30};
}

void GetCodeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(ThemeUtil::uiFont(14));
    p.setPen(m_controller->clickable() ? UiStyle::accentColor() : ThemeUtil::disabledTextColor());
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_controller->text());
}

void GetCodeButton::mousePressEvent(QMouseEvent *event)
{
    // Absorbed in every state: a click on a counting button must not reach the field.
    event->accept();
}

void GetCodeButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Read at release, so a flag changed while the button was held down counts. The countdown
    // itself is not consulted.
    if (!m_controller->clickable()) return;
    if (m_onPressed) m_onPressed();
}
