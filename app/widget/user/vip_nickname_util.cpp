/*
 * Decides from optional membership fields whether a user is shown as a member, and supplies the
 * name colours with the contrast arithmetic that tells whether they can be read. It keeps no
 * state; the clock is read only where an end time is compared with now.
 */
#include "widget/user/vip_nickname_util.h"

#include "core/clock.h"
#include "data/account/account.h"

#include <algorithm>
#include <cmath>

bool VipNicknameUtil::isActive(std::optional<bool> vipActive, std::optional<QString> vipEndAt,
                               std::optional<qint64> vipLevel)
{
    if (vipActive && !*vipActive) return false;
    if (vipEndAt && !vipEndAt->trimmed().isEmpty()) {
        // An end time that does not parse is no membership: never a guess, never a throw.
        const std::optional<qint64> end = Account::parseVipEndAt(*vipEndAt);
        // A readable end time settles it alone: a level of 3 does not outweigh a passed one, and
        // an end equal to now is already over.
        return end && *end > core::Clock::instance().nowMs();
    }
    if (vipActive) return *vipActive;
    return vipLevel.value_or(0) > 0;
}

QColor VipNicknameStyle::color(bool dark, bool onOverlay)
{
    if (!dark) return QColor::fromRgba(kLight);
    return QColor::fromRgba(onOverlay ? kDarkOnOverlay : kDark);
}

bool VipNicknameStyle::readableOn(const QColor &background, bool dark)
{
    const QColor member = QColor::fromRgba(dark ? kDarkOnOverlay : kLight);
    return contrastRatio(background, member) >= kReadableRatio;
}

double VipNicknameStyle::relativeLuminance(const QColor &color)
{
    // Undoes the sRGB curve, since the weights below apply to linear light.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double VipNicknameStyle::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // White against black gives 1.05 / 0.05 = 21, equal colours give 1; the 0.05 also keeps the
    // divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
