#include "widget/account/guest_login_tip.h"

#include "core/async.h"
#include "data/account/account.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/account/account_state_watcher.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/ui_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

// Ends a tip's opening when its open action (or the login dialog) is over, also when it
// failed; the failure still reaches the uncaught-error path.
class GuestLoginTipOpening {
public:
    static QCoro::Task<> run(QCoro::Task<> opening, QPointer<GuestLoginTip> tip)
    {
        std::exception_ptr failure;
        try {
            co_await opening;
        } catch (...) {
            failure = std::current_exception();
        }
        if (tip) tip->finishOpening();
        if (failure) std::rethrow_exception(failure);
    }
};

GuestLoginTip::GuestLoginTip(QString text, OpenAction onOpen, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_text(std::move(text)), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("guestLoginTip"));
    setOnTap([this](MouseHover *, QPoint) { handleTap(); });
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_text);
    // Whether to show it at first is the owner's call (GuestLoginTip::visible()); from
    // then on it follows the account.
    new AccountStateWatcher(this, [this] { syncVisibility(); });
}

void GuestLoginTip::setVisibleCheck(std::function<bool()> check)
{
    m_visibleCheck = std::move(check);
    syncVisibility();
}

void GuestLoginTip::syncVisibility()
{
    // A tip not placed yet is left alone (shown on its own it would be a window).
    if (!parentWidget()) return;
    const bool show = visibleNow();
    if (show == !isHidden()) return;
    setVisible(show);
}

bool GuestLoginTip::visible()
{
    const Account &account = Account::instance();
    return account.sessionReady() && !account.isLogin();
}

QFont GuestLoginTip::textFont()
{
    QFont font = ThemeUtil::uiFont(kTextPx, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

QColor GuestLoginTip::textColor()
{
    return UiStyle::redAccentColor();
}

QSizeF GuestLoginTip::textSize()
{
    const QFontMetricsF metrics(textFont());
    return {metrics.horizontalAdvance(QString::fromUtf8(kStandardText)), metrics.height()};
}

void GuestLoginTip::handleTap()
{
    if (m_opening || !visibleNow()) return;
    m_opening = true;
    QCoro::Task<> opening = [this]() -> QCoro::Task<> {
        if (m_onOpen) return m_onOpen();
        const QString tag = QString::fromLatin1(kLoginTag);
        // The dialog layer keeps one dialog per tag; the opening lasts while it is open.
        if (!DialogLayer::isShowing(tag)) SyncFeedbackActions::openLoginDialog(tag);
        const DialogHandle handle = DialogLayer::find(tag);
        return handle.closed();
    }();
    core::spawnDetached(GuestLoginTipOpening::run(std::move(opening), QPointer<GuestLoginTip>(this)),
                        QStringLiteral("GuestLoginTip.open"));
}

QSize GuestLoginTip::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const int height = std::max(kMinHeight, int(std::ceil(metrics.height())) + 4);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 4, height};
}

void GuestLoginTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(textFont());
    QColor color = textColor();
    if (hovering()) color.setAlphaF(0.8);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
