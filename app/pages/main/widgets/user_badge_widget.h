#pragma once

// The badges beside a logged-in user's nickname on the main page: the membership level
// icon (an active membership above level 0) and the equipped badge decoration, 4.5 px
// apart. With neither it takes no space.

#include <QWidget>

#include <optional>

struct UserEntity;

class UserBadgeWidget : public QWidget {
public:
    static constexpr double kVipIconHeight = 25.38;
    static constexpr double kBadgeSize = 27;
    static constexpr double kGap = 4.5;

    explicit UserBadgeWidget(QWidget *parent = nullptr);

    // Builds the badges of `user` with its membership `vipActive`.
    void setUser(const std::optional<UserEntity> &user, bool vipActive);

    bool showsVipIcon() const { return m_showsVip; }
    const QString &vipIconUrl() const { return m_vipIconUrl; }
    // Empty: no badge decoration.
    const QString &badgeUrl() const { return m_badgeUrl; }
    int badgeCount() const { return int(m_showsVip) + int(!m_badgeUrl.isEmpty()); }

    // The membership level of a user's "vip" record (absent: 0) and its icon address
    // ("iconUrl", else "icon", else empty).
    static qint64 vipLevel(const UserEntity &user);
    static QString vipIconAddress(const UserEntity &user);

private:
    bool m_showsVip = false;
    QString m_vipIconUrl;
    QString m_badgeUrl;
};
