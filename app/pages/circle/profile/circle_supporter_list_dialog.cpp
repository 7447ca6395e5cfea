/*
 * Shows who supported a post as a paged list of cards and leads from a card to that user's
 * profile. The content widget starts loading in its constructor; a reply is merged into
 * m_supporters by user id, and addRows turns that list into row widgets. Callbacks handed to the
 * profile hold the content through a QPointer, because the profile can outlive this list. A topic
 * chosen in the profile comes back through _handleTopicSelected, which dismisses the list and
 * passes the topic on.
 */
#include "pages/circle/profile/circle_supporter_list_dialog.h"

#include "core/async.h"
#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The key by which applyReply merges pages. It is empty both when the supporter has no user and
// when the user has no id.
std::optional<qint64> supporterKey(const CircleSupporterEntity &supporter)
{
    return supporter.user ? supporter.user->id : std::nullopt;
}

} // namespace

// ---- dialog ----------------------------------------------------------------------------

QString CircleSupporterListDialog::tagFor(qint64 postId)
{
    return QString::fromLatin1(kTagPrefix) + QString::number(postId);
}

QString CircleSupporterListDialog::detailText(const CircleSupporterEntity &supporter)
{
    // The region is trimmed before the test, so one made of spaces counts as none. A region " 广东 "
    // with 50 points gives "广东 · 最近支持 50 积分"; a missing amount reads as 0.
    const QString region = supporter.user && supporter.user->provinceCity ? supporter.user->provinceCity->trimmed() : QString();
    const QString gold = QStringLiteral("最近支持 %1 积分").arg(supporter.gold.value_or(0));
    return region.isEmpty() ? gold : region + QStringLiteral(" · ") + gold;
}

DialogHandle CircleSupporterListDialog::show() const
{
    // The builder keeps its own copy of the options, so the object show() was called on may be a
    // temporary.
    const CircleSupporterListDialog options = *this;
    return circleShowCentred(
        tagFor(postId), [options](const DialogHandle &) -> QWidget * { return new CircleSupporterListContent(options); },
        QColor(0, 0, 0, 61)); // black at 24 %
}

// ---- row -------------------------------------------------------------------------------

CircleSupporterRow::CircleSupporterRow(const CircleSupporterEntity &supporter, QWidget *parent)
    : CircleHoverable<QAbstractButton>(parent), m_supporter(supporter)
{
    const std::optional<CircleAuthorEntity> &user = supporter.user;
    // Must stay the same test as in addRows, which connects the click: otherwise a row could show
    // the hand cursor and do nothing, or open a profile under an arrow. A row without a user id
    // stays enabled and so keeps its normal look.
    const bool tappable = user && user->id;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(true);
    setFixedHeight(62);
    const UserNickname::Params nick = circleNickname(user);
    setAccessibleName(nick.text);
    QHBoxLayout *row = circleRow(this, QMargins(12, 0, 12, 0), 10);
    auto *avatar = new CircleAuthorAvatar(user, 38);
    // The row itself is the button. This child, like the name, badges, detail and time below, lets
    // the mouse through, so that a click on it reaches the row and not the child.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    auto *name = new UserNickname(nick);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(name);
    auto *badges = new CircleAuthorBadgeIcon(user, 14);
    badges->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(badges);
    first->addStretch(1);
    texts->addLayout(first);
    auto *detail = CircleLabels::text(CircleSupporterListDialog::detailText(supporter), 12, CircleStyle::secondaryTextColor());
    detail->setObjectName(QStringLiteral("detail"));
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto *time = CircleLabels::text(CircleTimeUtil::format(supporter.createdAt), 12, CircleStyle::mutedTextColor());
    time->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(time, 0, Qt::AlignVCenter);
}

// QAbstractButton leaves its painting to the subclass. Just the card and its hover state are drawn
// here; the texts and the avatar are child widgets on top.
void CircleSupporterRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    circlePaintCard(p, QRectF(rect()), hovered());
}

// ---- content ---------------------------------------------------------------------------

namespace {

// Gets the same tag as show(), so the panel and the dialog layer speak of the same dialog.
CirclePagedListDialog::Params supporterListParams(qint64 postId)
{
    auto params = CirclePagedListDialog::Params::titled(
        CircleDialogKit::panelSize(520, 100000, 0.82, 0.76), QStringLiteral("assets/svgs/circle_support.svg"),
        QStringLiteral("支持者"), QMargins(14, 12, 14, 14), QStringLiteral("暂无支持者"),
        CircleSupporterListDialog::tagFor(postId), QStringLiteral("CircleSupporterListDialog"));
    params.loadMoreDistance = CircleSupporterListDialog::kLoadMoreDistance;
    return params;
}

} // namespace

// The base class is built first and reads the post id before `options` is moved from. m_tag then
// has to read m_options, which is declared ahead of it and already filled.
CircleSupporterListContent::CircleSupporterListContent(CircleSupporterListDialog options, QWidget *parent)
    : CirclePagedListDialog(supporterListParams(options.postId), parent), m_options(std::move(options)),
      m_tag(CircleSupporterListDialog::tagFor(m_options.postId))
{
    _loadList(true);
}

void CircleSupporterListContent::_loadList(bool refresh)
{
    // A refresh asks for the list from its start, otherwise for the page after those loaded. The
    // reply comes back through takePage to applyReply.
    loadPage(refresh, API::getCirclePostSupporters(m_options.postId),
             core::Json{{"pageSize", CircleSupporterListDialog::kPageSize}});
}

void CircleSupporterListContent::applyReply(const ResponseEntity &reply)
{
    // Merged before finishPage(), because itemCount() and addRows() read m_supporters.
    circleTakePage(reply, m_supporters, supporterKey, paging(), QStringLiteral("支持者列表"), true);
    finishPage();
}

void CircleSupporterListContent::_handleTopicSelected(const CircleTopicEntity &topic)
{
    // Copied before the dismissal starts, since closing the list can destroy this widget and
    // m_options with it. The dismissal is not awaited: the topic goes on at once.
    const auto onTopic = m_options.onTopicSelected;
    core::spawnDetached(DialogLayer::dismiss(m_tag), QStringLiteral("CircleSupporterListDialog.topic"));
    if (onTopic) onTopic(topic);
}

void CircleSupporterListContent::openProfile(qint64 userId)
{
    QPointer<CircleSupporterListContent> self(this);
    CircleCommunityDialogs::TopicCallback onTopic;
    // Without a topic callback from the opener the profile gets an empty one, not a wrapper that
    // would close this list and lead nowhere.
    if (m_options.onTopicSelected)
        onTopic = [self](const CircleTopicEntity &topic) {
            if (self) self->_handleTopicSelected(topic);
        };
    // `dialogs` is used without a check, so the opener has to set it before a row with a user id
    // can be clicked.
    m_options.dialogs->openUserProfile(
        userId,
        [self] {
            // Starts again from the first page, as the change may have altered any row already
            // loaded.
            if (self) self->_loadList(true);
        },
        std::move(onTopic));
}

QList<CircleSupporterRow *> CircleSupporterListContent::rows() const
{
    // Empty while there is no scroll area yet.
    return scrollArea() ? scrollArea()->findChildren<CircleSupporterRow *>() : QList<CircleSupporterRow *>();
}

void CircleSupporterListContent::addRows(QVBoxLayout *rows)
{
    // Builds rows for the whole merged list, not just the latest page; a layout still holding
    // earlier rows would show those supporters twice.
    for (const CircleSupporterEntity &supporter : std::as_const(m_supporters)) {
        auto *row = new CircleSupporterRow(supporter);
        if (supporter.user && supporter.user->id) {
            // The click keeps the id by value, so it does not depend on the entry staying in
            // m_supporters when a later reply changes the list.
            const qint64 userId = *supporter.user->id;
            connect(row, &QAbstractButton::clicked, this, [this, userId] { openProfile(userId); });
        }
        rows->addWidget(row);
    }
}
