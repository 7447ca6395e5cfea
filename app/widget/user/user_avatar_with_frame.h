#pragma once

// The logged-in user's avatar with the frame the user has put on, as the main window's
// user area and the profile editor show it. It follows the account: a new user record
// (a frame put on or taken off, a new picture), a login or a logout redraw it.

#include "widget/avatar_with_frame.h"

#include <QWidget>

class UserAvatarWithFrame : public QWidget {
public:
    UserAvatarWithFrame(QString avatarUrl, double size, double frameScale = AvatarWithFrame::kDefaultFrameScale,
                        QWidget *parent = nullptr);

    AvatarWithFrame *avatar() const { return m_avatar; }
    void setAvatarUrl(QString url);

    // The parameters for the account's current user: its equipped "avatar_frame" and its
    // avatarAvailable (shown when there is no user or no value).
    static AvatarWithFrame::Params currentParams(QString avatarUrl, double size, double frameScale);

    QSize sizeHint() const override;

private:
    void rebuild();

    QString m_avatarUrl;
    double m_size;
    double m_frameScale;
    AvatarWithFrame *m_avatar = nullptr;
};
