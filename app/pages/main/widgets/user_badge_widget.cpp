/*
 * Turns a user record into a row of up to two images, the membership icon first and the equipped
 * badge second. setUser() works out both from the record, stores the result in the members that
 * the accessors read, then replaces the row's contents and hides the widget when there is nothing
 * to show. The static readers tolerate a missing or oddly typed "vip" record and fall back to
 * level 0 or an empty address.
 */
#include "pages/main/widgets/user_badge_widget.h"

#include "entity/account/user_entity.h"
#include "widget/avatar_with_frame.h"

#include <QHBoxLayout>

#include <cmath>

namespace {

// A text field of the "vip" record; absent or not text: none.
std::optional<QString> userBadgeVipText(const core::Json &vip, const char *key)
{
    const auto it = vip.find(key);
    if (it == vip.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

UserBadgeWidget::UserBadgeWidget(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Layout spacing is a whole number, so 4.5 is rounded away from zero to 5 px.
    row->setSpacing(int(std::lround(kGap)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Accepts the level as a number or as text: 3, 3.7 and " 3 " all give 3. Text that is not a number
// gives 0, because toLongLong() returns 0 on failure.
qint64 UserBadgeWidget::vipLevel(const UserEntity &user)
{
    if (!user.vip || !user.vip->is_object()) return 0;
    const auto it = user.vip->find("level");
    if (it == user.vip->end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number()) return qint64(it->get<double>());
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).trimmed().toLongLong();
    return 0;
}

QString UserBadgeWidget::vipIconAddress(const UserEntity &user)
{
    if (!user.vip || !user.vip->is_object()) return QString();
    if (auto url = userBadgeVipText(*user.vip, "iconUrl")) return *url;
    if (auto icon = userBadgeVipText(*user.vip, "icon")) return *icon;
    return QString();
}

void UserBadgeWidget::setUser(const std::optional<UserEntity> &user, bool vipActive)
{
    // The test for a user comes first, as vipLevel() gets the dereferenced optional.
    const bool showsVip = user && vipActive && vipLevel(*user) > 0;
    const QString vipUrl = showsVip ? vipIconAddress(*user) : QString();
    QString badge;
    if (user)
        if (const auto item = user->equippedDecoration(QStringLiteral("badge"))) badge = item->displayUrl();
    m_showsVip = showsVip;
    m_vipIconUrl = vipUrl;
    m_badgeUrl = badge;
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Taking an item out does not delete its widget, so both are deleted here; otherwise old
    // badges would pile up on each call.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_showsVip) {
        // The level icon is contained in a box twice as wide as high, keeping its proportions.
        row->addWidget(new DecorationAssetImage({.url = m_vipIconUrl, .width = kVipIconHeight * 2, .height = kVipIconHeight}));
    }
    if (!m_badgeUrl.isEmpty())
        row->addWidget(new DecorationAssetImage({.url = m_badgeUrl, .width = kBadgeSize, .height = kBadgeSize}));
    // badgeCount() reads m_showsVip and m_badgeUrl, so they must be assigned before this.
    setVisible(badgeCount() > 0);
    updateGeometry();
}
