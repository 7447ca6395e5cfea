/*
 * Wraps an AvatarWithFrame child that does all the drawing, while this widget contributes the size
 * and the click handling. The child's size hint fixes the box, and the child is then stretched
 * over it.
 */
#include "pages/circle/kit/circle_author_avatar.h"

#include "widget/avatar_with_frame.h"

#include <QMouseEvent>

CircleAuthorAvatar::CircleAuthorAvatar(const std::optional<CircleAuthorEntity> &author, double size,
                                       std::function<void()> onTap, QWidget *parent, double frameScale)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    AvatarWithFrame::Params params;
    params.avatarUrl = author ? author->avatar.value_or(QString()) : QString();
    // Only an explicit false from the author marks the picture as unavailable; a missing author or
    // a missing flag counts as available.
    params.avatarAvailable = !author || author->avatarAvailable.value_or(true);
    params.avatarFrame = author ? author->avatarFrame() : std::nullopt;
    params.size = size;
    params.frameScale = frameScale;
    m_avatar = new AvatarWithFrame(std::move(params), this);
    // The box takes the click, not the picture under the pointer.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    const QSize side = m_avatar->sizeHint();
    setFixedSize(side);
    m_avatar->setGeometry(rect());
}

QSize CircleAuthorAvatar::sizeHint() const
{
    return m_avatar->sizeHint();
}

void CircleAuthorAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the box, so dragging off before letting go cancels the tap.
    // Without a callback the event goes to the base class.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CircleAuthorAvatar::resizeEvent(QResizeEvent *)
{
    m_avatar->setGeometry(rect());
}
