/*
 * Shows the account user's avatar by wrapping an AvatarWithFrame child. The address, size and
 * scale are stored here, while the frame and availability are read from the account each time; the
 * constructor, setAvatarUrl() and the account watcher all go through currentParams(), so they
 * can't disagree.
 */
#include "widget/user/user_avatar_with_frame.h"

#include "data/account/account.h"
#include "widget/account/account_state_watcher.h"

UserAvatarWithFrame::UserAvatarWithFrame(QString avatarUrl, double size, double frameScale, QWidget *parent)
    : QWidget(parent), m_avatarUrl(std::move(avatarUrl)), m_size(size), m_frameScale(frameScale)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_avatar = new AvatarWithFrame(currentParams(m_avatarUrl, m_size, m_frameScale), this);
    setFixedSize(m_avatar->sizeHint());
    new AccountStateWatcher(this, [this] { rebuild(); });
}

AvatarWithFrame::Params UserAvatarWithFrame::currentParams(QString avatarUrl, double size, double frameScale)
{
    AvatarWithFrame::Params params;
    params.avatarUrl = std::move(avatarUrl);
    params.size = size;
    params.frameScale = frameScale;
    // Without a user, the frame and availability keep the defaults of Params.
    if (const auto &user = Account::instance().user()) {
        params.avatarFrame = user->equippedDecoration(QString::fromLatin1(UserEntity::kAvatarFrameSlot));
        params.avatarAvailable = user->avatarAvailable.value_or(true);
    }
    return params;
}

void UserAvatarWithFrame::setAvatarUrl(QString url)
{
    m_avatarUrl = std::move(url);
    rebuild();
}

void UserAvatarWithFrame::rebuild()
{
    m_avatar->setParams(currentParams(m_avatarUrl, m_size, m_frameScale));
    // Must follow setParams(): the fixed size comes from the child's hint, which may change with
    // the new parameters.
    setFixedSize(m_avatar->sizeHint());
}

QSize UserAvatarWithFrame::sizeHint() const
{
    return m_avatar->sizeHint();
}
