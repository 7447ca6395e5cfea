#include "pages/circle/kit/circle_user_identity.h"

#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_labels.h"

#include <QWidget>

UserNickname::Params circleNickname(const std::optional<CircleAuthorEntity> &user, double pixelSize)
{
    UserNickname::Params nick;
    nick.text = user && user->nick && !user->nick->isEmpty() ? *user->nick : QStringLiteral("用户");
    nick.userId = user ? user->id : std::nullopt;
    if (user && user->vip) nick.vipLevel = user->vip->level;
    nick.font = CircleLabels::font(pixelSize, QFont::DemiBold);
    return nick;
}

void CircleUserIdentity::bind(QWidget *row, const std::optional<CircleAuthorEntity> &user, const UserNickname::Params &nick,
                              const Params &params)
{
    delete m_avatar;
    delete m_name;
    delete m_badge;
    m_avatar = new CircleAuthorAvatar(user, params.avatarSide, params.onAvatarTap, row, params.avatarFrameScale);
    m_name = new UserNickname(nick, row);
    m_badge = new CircleAuthorBadgeIcon(user, 14, row);
    for (QWidget *w : {m_avatar, m_name, static_cast<QWidget *>(m_badge)}) {
        if (params.passClicks) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->show();
    }
}

void CircleUserIdentity::place(int avatarX, int cardHeight, int left, int roomRight, int nameTop) const
{
    if (m_avatar) {
        const QSize avatar = m_avatar->sizeHint();
        m_avatar->setGeometry(avatarX, (cardHeight - avatar.height()) / 2, avatar.width(), avatar.height());
    }
    if (!m_name || !m_badge) return;
    const int badge = m_badge->rowWidth();
    const int room = std::max(0, roomRight - left - (badge > 0 ? badge + 5 : 0));
    const int nameWidth = std::min(room, m_name->sizeHint().width());
    m_name->setGeometry(left, nameTop, nameWidth, 20);
    m_badge->setGeometry(left + nameWidth + 5, nameTop + 3, badge, 14);
}
