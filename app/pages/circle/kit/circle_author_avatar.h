#pragma once

// A community author's round avatar with the equipped avatar frame over it. With a tap
// action the whole box (transparent corners of the frame included) takes the click and
// shows the pointing hand.

#include "entity/circle/circle_author_entity.h"

#include <QWidget>

#include <functional>
#include <optional>

class AvatarWithFrame;

class CircleAuthorAvatar : public QWidget {
    Q_OBJECT
public:
    CircleAuthorAvatar(const std::optional<CircleAuthorEntity> &author, double size, std::function<void()> onTap = {},
                       QWidget *parent = nullptr, double frameScale = 1.18);

    AvatarWithFrame *avatar() const { return m_avatar; }
    bool tappable() const { return static_cast<bool>(m_onTap); }
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AvatarWithFrame *m_avatar = nullptr;
    std::function<void()> m_onTap;
};
