/*
 * A clickable underlined text that acts only while the session is ready and nobody is logged in.
 * One font serves measuring and painting, so the size hint fits the drawn text, and a tap goes
 * either to the action given at construction or to the login dialog.
 */
#include "widget/sync/guest_login_tip.h"

#include "data/sync/sync_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/ui_style.h"
#include "utils/theme_util.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

GuestLoginTip::GuestLoginTip(QString text, std::function<void()> onTap, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_text(std::move(text)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("guestLoginTip"));
    setOnTap([this](MouseHover *, QPoint) { handleTap(); });
    AccessibleInfo::setRole(this, QAccessible::Link);
    AccessibleInfo::setLabel(this, m_text);
}

bool GuestLoginTip::visible()
{
    const SyncEngineNeighbours &account = SyncUtil::instance().neighbours();
    return account.isSessionReady() && !account.isLogin();
}

QFont GuestLoginTip::tipFont()
{
    QFont font = ThemeUtil::uiFont(kTextPx, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

QSizeF GuestLoginTip::textSize()
{
    // Measures a fixed phrase rather than a tip's own text, so it needs no instance.
    const QFontMetricsF metrics(tipFont());
    return {metrics.horizontalAdvance(QStringLiteral("备份数据到云端")), metrics.height()};
}

void GuestLoginTip::handleTap()
{
    // Asked again at the tap, because the account may have changed while the tip stayed on screen.
    if (!visible()) return;
    if (m_onTap) {
        m_onTap();
        return;
    }
    const QString tag = QString::fromLatin1(SyncFeedbackActions::kLoginTag);
    // The shared tag keeps a second tap from stacking another login dialog.
    if (DialogLayer::isShowing(tag)) return;
    SyncFeedbackActions::openLoginDialog(tag);
}

QSize GuestLoginTip::sizeHint() const
{
    const QFontMetricsF metrics(tipFont());
    // Rounded up before the margin is added: a width of 130.2 gives 131 + 4 = 135.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 4, int(std::ceil(metrics.height())) + 4};
}

void GuestLoginTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(tipFont());
    QColor color = UiStyle::redAccentColor();
    if (hovering()) color.setAlphaF(0.8);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
