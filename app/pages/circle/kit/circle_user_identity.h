#pragma once

// Who a community row is about: the avatar, the nickname (with the member style) and the
// badges. circleNickname() gives the nickname's parameters every row starts from;
// CircleUserIdentity keeps the three widgets of a row that places its children itself
// and binds them anew for another user.

#include "entity/circle/circle_author_entity.h"
#include "widget/user/user_nickname.h"

#include <QString>

#include <functional>
#include <optional>

class CircleAuthorBadgeIcon;
class QWidget;

// "用户" for a user without a nickname; the user's id and member level; the name bold
// at `pixelSize`.
UserNickname::Params circleNickname(const std::optional<CircleAuthorEntity> &user, double pixelSize = 14);

class CircleUserIdentity {
public:
    struct Params {
        double avatarSide = 38;
        double avatarFrameScale = 1.18;
        std::function<void()> onAvatarTap;
        // The row takes the clicks on all three.
        bool passClicks = true;
    };

    // Replaces the widgets on `row` with those of `user`, named by `nick`.
    void bind(QWidget *row, const std::optional<CircleAuthorEntity> &user, const UserNickname::Params &nick,
              const Params &params);
    // The avatar at `avatarX`, centred in `cardHeight`; the name from `left` at `nameTop`,
    // as wide as it wants up to `roomRight` less the badges, which follow it 5 px on,
    // 3 px lower.
    void place(int avatarX, int cardHeight, int left, int roomRight, int nameTop) const;

    QWidget *avatar() const { return m_avatar; }
    QWidget *name() const { return m_name; }
    CircleAuthorBadgeIcon *badge() const { return m_badge; }

private:
    QWidget *m_avatar = nullptr;
    QWidget *m_name = nullptr;
    CircleAuthorBadgeIcon *m_badge = nullptr;
};
