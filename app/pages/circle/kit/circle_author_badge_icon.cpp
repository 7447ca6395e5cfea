/*
 * Keeps a copy of the author and rebuilds a row of at most two pictures from it, once at
 * construction and again whenever the shared VipNicknameState notifies. rebuild() first settles
 * m_member and m_badge, then creates the child widgets, and finally fixes the size, which
 * rowWidth() and sizeHint() compute from those two fields.
 */
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_layout.h"

#include "widget/avatar_with_frame.h"
#include "widget/user/vip_level_icon.h"
#include "widget/user/vip_nickname_state.h"

#include <QHBoxLayout>
#include <QPointer>

CircleAuthorBadgeIcon::CircleAuthorBadgeIcon(const std::optional<CircleAuthorEntity> &author, double size,
                                             QWidget *parent)
    : QWidget(parent)
    , m_author(author)
    , m_size(size)
{
    QHBoxLayout *row = circleRow(this, QMargins(0, 0, 0, 0), qRound(0.25 * size));
    // The listener holds a guarded pointer, so a notification that arrives after this widget is
    // gone does nothing.
    QPointer<CircleAuthorBadgeIcon> guard(this);
    m_listener = VipNicknameState::instance().listen([guard] {
        if (guard) guard->rebuild();
    });
    rebuild();
}

CircleAuthorBadgeIcon::~CircleAuthorBadgeIcon()
{
    // existing() can return null, in which case there is no state left to unregister from.
    if (auto *state = VipNicknameState::existing()) state->unlisten(m_listener);
}

void CircleAuthorBadgeIcon::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // takeAt() hands over only the layout item; the widget in it still belongs to this parent and
    // has to be deleted separately, or old icons would pile up with every rebuild.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_member = false;
    m_badge.clear();
    if (m_author) {
        // A missing membership or level ends up as level 0 in the isActive() call.
        const std::optional<qint64> level = m_author->vip ? m_author->vip->level : std::nullopt;
        m_member = VipNicknameState::instance().isActive(false, m_author->id, std::nullopt, std::nullopt, level.value_or(0));
        if (const auto badge = m_author->badge()) m_badge = badge->displayUrl();
    }
    if (m_member) {
        const QString address = m_author->vip ? m_author->vip->iconAddress() : QString();
        auto *icon = new VipLevelIcon(address, 0.94 * 1.7 * m_size, this);
        icon->setFixedSize(icon->sizeHint());
        row->addWidget(icon);
    }
    if (!m_badge.isEmpty()) {
        DecorationAssetImage::Params params;
        params.url = m_badge;
        params.height = 1.7 * m_size;
        params.width = 1.7 * m_size;
        auto *image = new DecorationAssetImage(std::move(params), this);
        image->setFixedSize(qRound(1.7 * m_size), qRound(1.7 * m_size));
        row->addWidget(image);
    }
    // Comes last because sizeHint() reads the m_member and m_badge values set above; with neither
    // picture the widget shrinks to 0 by 0.
    setFixedSize(sizeHint());
    updateGeometry();
}

int CircleAuthorBadgeIcon::rowWidth() const
{
    int width = 0;
    // Uses the same size expression as the icon made in rebuild(); the two must change together or
    // the row would be cut or padded.
    if (m_member) width += VipLevelIcon::boxSize(0.94 * 1.7 * m_size).width();
    // The gap counts only between two pictures. For m_size 14 it is qRound(3.5) = 4 and the badge
    // is qRound(23.8) = 24. It must equal the layout spacing set in the constructor.
    if (m_member && !m_badge.isEmpty()) width += qRound(0.25 * m_size);
    if (!m_badge.isEmpty()) width += qRound(1.7 * m_size);
    return width;
}

QSize CircleAuthorBadgeIcon::sizeHint() const
{
    if (!m_member && m_badge.isEmpty()) return QSize(0, 0);
    return QSize(rowWidth(), qRound(1.7 * m_size));
}
