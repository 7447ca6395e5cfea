/*
 * Shows a paged list of users, either people to follow or the block list, with a button per row
 * that toggles the relation. Loaded pages are merged into m_users by id, and the content serves
 * them to the list as its row source through rowCount, rowKey, rowRevision, createRow and bindRow.
 * A toggle runs through beginToggle, the detached runUserToggle and an apply step that calls
 * endToggle; m_busy holds the ids on the way in between. Replies count only while the account they
 * were sent for is current and the widget still exists. Outside callbacks may close the dialog, so
 * the widget is checked again after them where it is still needed.
 */
#include "pages/circle/profile/circle_user_list_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_account_binding.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

void userListToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleUserListDialog.toast"));
}

std::optional<qint64> currentUserId()
{
    // Empty when nobody is signed in as well as when the account has no id.
    const auto &user = Account::instance().user();
    return user ? user->userId : std::nullopt;
}

} // namespace

// ---- dialog ----------------------------------------------------------------------------

CircleUserListDialog::CircleUserListDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, QString title, API api,
                                           QString emptyText, bool isBlockList, std::function<void()> onChanged,
                                           TopicCallback onTopicSelected)
    : dialogs(std::move(dialogs)), title(std::move(title)), api(std::move(api)), emptyText(std::move(emptyText)), isBlockList(isBlockList),
      onChanged(std::move(onChanged)), onTopicSelected(std::move(onTopicSelected))
{
}

// Built from the title, the endpoint and the block flag alone, so it comes out the same whenever
// it is asked for. show(), userListParams and _handleTopicSelected rely on that to mean the same
// dialog.
QString CircleUserListDialog::tag() const
{
    // The endpoint is identified by what it asks for: two open lists of one endpoint are
    // the same list.
    const size_t endpoint = qHash(api.method + QLatin1Char(' ') + api.url);
    return QString::fromLatin1(kTagPrefix) + QString::number(qHash(title)) + QLatin1Char('_')
           + QString::number(endpoint) + QLatin1Char('_') + (isBlockList ? QStringLiteral("true") : QStringLiteral("false"));
}

DialogHandle CircleUserListDialog::show() const
{
    // The builder owns a copy, so the list can be opened from a temporary.
    const CircleUserListDialog params = *this;
    return circleShowCentred(tag(),
                             [params](const DialogHandle &) -> QWidget * { return new CircleUserListContent(params); },
                             QColor(0, 0, 0, 61)); // black at 24 %
}

QString CircleUserListDialog::_userMeta(const CircleAuthorEntity &user)
{
    QStringList parts;
    const QString region = user.provinceCity.value_or(QString()).trimmed();
    if (!region.isEmpty()) parts << region;
    // At most one relation is named, the mutual one first: a friend who also follows the user
    // reads "好友" and not both. Region "上海", a friend, without a bio gives "上海 · 好友".
    if (user.friend_.value_or(false)) parts << QStringLiteral("好友");
    else if (user.followsMe.value_or(false)) parts << QStringLiteral("关注了你");
    const QString bio = user.bio.value_or(QString()).trimmed();
    if (!bio.isEmpty()) parts << bio;
    return parts.isEmpty() ? QStringLiteral("暂无简介") : parts.join(QStringLiteral(" · "));
}

QString CircleUserListDialog::followLabel(const CircleAuthorEntity &user, bool busy)
{
    // The order decides. The user's own row gets an empty label, which makes bind() hide the
    // button; a running request hides the relation. "互关" comes before "已关注" because a mutual
    // follow satisfies both tests. With followsMe alone the label is "回关".
    if (user.self.value_or(false)) return {};
    if (busy) return QStringLiteral("处理中");
    if (user.friend_.value_or(false)) return QStringLiteral("互关");
    if (user.followedByMe.value_or(false)) return QStringLiteral("已关注");
    if (user.followsMe.value_or(false)) return QStringLiteral("回关");
    return QStringLiteral("关注");
}

// ---- action button -----------------------------------------------------------------------

CircleUserActionButton::CircleUserActionButton(QWidget *parent) : CircleHoverable<QAbstractButton>(parent)
{
    setFixedHeight(30);
}

void CircleUserActionButton::setLook(const QString &label, Style style, bool actionable)
{
    setText(label);
    setAccessibleName(label);
    m_style = style;
    m_actionable = actionable;
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The size hint follows the label, so a change from "关注" to "取消拉黑" has to announce a new size
    // as well as a repaint.
    updateGeometry();
    update();
}

QSize CircleUserActionButton::sizeHint() const
{
    // The label plus 28 px of padding, at least 72 px: a text 30 px wide gives 72, one of 50 px
    // gives 78. The font must match the one in paintEvent, or the text would not fit its box.
    const int label = QFontMetrics(CircleLabels::font(12.5, QFont::Medium)).horizontalAdvance(text()) + 28;
    return QSize(std::max(72, label), 30);
}

void CircleUserActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1 px outline lies on whole pixels and inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A busy button shows no hover, in line with the click handler that ignores it.
    const bool hover = hovered() && m_actionable;
    QColor fill;
    QColor border;
    QColor label;
    if (m_style == Style::plain) {
        fill = ThemeUtil::titleColor();
        // Just the fill turns slightly see-through under the pointer; the border keeps the full
        // title colour.
        if (hover) fill.setAlphaF(ThemeUtil::isDarkMode() ? 0.82 : 0.86);
        border = ThemeUtil::titleColor();
        label = ThemeUtil::containerColor();
    } else {
        const QColor key = m_style == Style::danger ? CircleDialogKit::red() : CircleStyle::secondaryTextColor();
        fill = hover ? LearningStyle::hoverColor() : ThemeUtil::containerColor();
        border = key;
        // `border` is a copy, so the label below keeps the key colour at full strength.
        border.setAlphaF(0.34);
        label = key;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 15, 15);
    p.setFont(CircleLabels::font(12.5, QFont::Medium));
    p.setPen(label);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- row -----------------------------------------------------------------------------------

CircleUserListRow::CircleUserListRow(QWidget *parent) : CirclePlacedRow<CircleHoverable<QWidget>>(parent)
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    m_button = new CircleUserActionButton(this);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The button stays enabled while a request runs and the click is dropped here.
        if (m_button->actionable() && m_onAction) m_onAction();
    });
}

void CircleUserListRow::bind(const CircleAuthorEntity &user, const QString &button, CircleUserActionButton::Style style,
                             bool actionable, std::function<void()> onOpen, std::function<void()> onAction)
{
    m_user = user;
    m_meta = CircleUserListDialog::_userMeta(user);
    m_onOpen = std::move(onOpen);
    m_onAction = std::move(onAction);
    UserNickname::Params nick = circleNickname(user);
    // The first test matters: a user without an id and a signed-out account both give an empty
    // optional, and two empty optionals compare equal, which would mark a stranger as the current
    // user.
    nick.currentUser = user.id && user.id == currentUserId();
    m_identity.bind(this, user, nick, {});
    // Has to come before placeChildren(), which reads the button's visibility and size to decide
    // how much width the name gets. An empty label means no button.
    m_button->setVisible(!button.isEmpty());
    if (!button.isEmpty()) m_button->setLook(button, style, actionable);
    setAccessibleName(nick.text);
    placeChildren();
    update();
}

QString CircleUserListRow::buttonText() const
{
    // Asks for visibility relative to the row, so the answer is right even while the row itself is
    // not on screen.
    return m_button->isVisibleTo(this) ? m_button->text() : QString();
}

void CircleUserListRow::open()
{
    if (m_onOpen) m_onOpen();
}

void CircleUserListRow::placeChildren()
{
    const int card = height() - kGapBelow;
    const int inset = 12;
    // Works from the right edge inwards. In a row 400 px wide, with a 72 px button, the button
    // starts at 316 and the name may reach 306; without a button it may reach 388. The left edge
    // is 62: inset 12, avatar 38, gap 12.
    int right = width() - inset;
    if (m_button->isVisibleTo(this)) {
        const QSize hint = m_button->sizeHint();
        m_button->setGeometry(right - hint.width(), (card - 30) / 2, hint.width(), 30);
        right -= hint.width() + 10;
    }
    const int left = inset + 38 + 12;
    m_identity.place(inset, card, left, right, 10);
}

void CircleUserListRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    circlePaintCard(p, QRectF(0, 0, width(), height() - kGapBelow), hovered());
    // These edges repeat those of placeChildren(), so that the detail line starts and ends where
    // the name does; change both together. The width is held at 0 or more for a row narrower than
    // its button and insets.
    const int left = 12 + 38 + 12;
    int right = width() - 12;
    if (m_button->isVisibleTo(this)) right = m_button->geometry().left() - 10;
    const QFont font = CircleLabels::font(12);
    p.setFont(font);
    p.setPen(CircleStyle::secondaryTextColor());
    const QString meta = QFontMetrics(font).elidedText(m_meta, Qt::ElideRight, std::max(0, right - left));
    p.drawText(QRect(left, 33, std::max(0, right - left), 18), Qt::AlignLeft | Qt::AlignVCenter, meta);
}

void CircleUserListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only inside the row, so dragging off cancels the click. The base call
    // follows the callback, which therefore must leave this row alive.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
    QWidget::mouseReleaseEvent(event);
}

// ---- content -------------------------------------------------------------------------------

namespace {

// Both kinds of list share one panel; the block flag picks the icon, while title, empty text and
// tag come from the dialog.
CirclePagedListDialog::Params userListParams(const CircleUserListDialog &dialog)
{
    const QString icon = dialog.isBlockList ? QStringLiteral("assets/svgs/block.svg")
                                            : QStringLiteral("assets/svgs/circle_people.svg");
    auto params = CirclePagedListDialog::Params::titled(CircleDialogKit::panelSize(520, 640, 0.82, 0.78), icon, dialog.title,
                                                        QMargins(16, 12, 10, 0), dialog.emptyText, dialog.tag(),
                                                        QStringLiteral("CircleUserListDialog"));
    params.body = CirclePagedListDialog::Body::retained;
    params.stateMargins = QMargins(0, 0, 0, 12);
    params.footer.styledEndNote = true;
    params.loadMoreDistance = CircleUserListDialog::kLoadMoreDistance;
    return params;
}

} // namespace

// `params` is still whole when userListParams reads it: the base class is initialised before the
// member that moves from it.
CircleUserListContent::CircleUserListContent(CircleUserListDialog params, QWidget *parent)
    : CirclePagedListDialog(userListParams(params), parent), m_params(std::move(params))
{
    m_dialogs = m_params.dialogs;
    // Connects this object as the row source before the first load, so the list can ask for rows
    // once users arrive.
    attachRows(this);

    const QPointer<CircleUserListContent> self(this);
    // Also the source of the account checks in beginToggle, so it has to exist before a row can be
    // clicked.
    m_binding = circleAccountBinding(this, self, &CircleUserListContent::onAccountInvalidated,
                                     &CircleUserListContent::onAccountRefresh, &CircleUserListContent::rebuild);
    _loadList(true);
}

CircleUserListContent::~CircleUserListContent()
{
    // The base class is destroyed after the members of this one. Detaching here keeps it from
    // asking for rows when m_users is already gone.
    attachRows(nullptr);
}

void CircleUserListContent::_loadList(bool reset)
{
    loadPage(reset, m_params.api, core::Json{{"pageSize", CircleUserListDialog::kPageSize}});
}

void CircleUserListContent::applyPage(const ResponseEntity &reply)
{
    circleTakePage(reply, m_users, [](const CircleAuthorEntity &u) { return u.id; }, paging(), QStringLiteral("用户列表"));
    // Raised before finishPage(), so a row whose user took new data from this page already reports
    // a new revision.
    ++m_revision;
    finishPage();
}

int CircleUserListContent::indexOf(qint64 userId) const
{
    // Linear, and -1 when the user is not loaded. An entry without an id never matches.
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users[i].id == userId) return i;
    return -1;
}

namespace {

// What a toggle carries across its wait. The content is a QPointer because the request can outlive
// the dialog; the check belongs to the account that was current when the button was pressed.
struct UserToggleRun {
    QPointer<CircleUserListContent> content;
    AccountRequestGuard::Check check;
    qint64 userId = 0;
    bool block = false;
};

} // namespace

// Both parameters are taken by value so that they live in the coroutine until the reply is in; the
// caller has long returned by then. `apply` runs directly after the content was checked, which is
// why it may use its pointer at first without asking again.
static QCoro::Task<> runUserToggle(UserToggleRun run, std::function<void(const ResponseEntity &)> apply)
{
    const API api = run.block ? API::toggleCircleUserBlock(run.userId) : API::toggleCircleUserFollow(run.userId);
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(api);
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // A reply for an earlier account touches neither the row nor the busy ids: the
    // account change has emptied both.
    if (!reply || !run.check() || !run.content) co_return;
    apply(*reply);
}

std::optional<AccountRequestGuard::Check> CircleUserListContent::beginToggle(qint64 userId)
{
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    // A second click for an id already on its way would toggle the relation back, so it starts
    // nothing.
    if (!check() || m_busy.contains(userId)) return std::nullopt;
    if (!Account::instance().isLogin()) {
        m_dialogs->openLogin();
        return std::nullopt;
    }
    // Marked busy and raised in revision before rebuild(), so the row is bound again with "处理中".
    // Callers send the request only when they get a check back, and then endToggle has to follow
    // to free the id.
    m_busy.insert(userId);
    ++m_revisions[userId];
    rebuild();
    return check;
}

void CircleUserListContent::endToggle(qint64 userId)
{
    // Does not rebuild by itself: the callers change m_users first and then rebuild or reload, so
    // the row goes straight from busy to its new state.
    m_busy.remove(userId);
    ++m_revisions[userId];
}

void CircleUserListContent::_toggleFollow(qint64 userId)
{
    const std::optional<AccountRequestGuard::Check> check = beginToggle(userId);
    if (!check) return;
    const QPointer<CircleUserListContent> self(this);
    std::function<void(const ResponseEntity &)> apply = [self, userId](const ResponseEntity &reply) {
        self->endToggle(userId);
        // Looked up now and not when the button was pressed, since a reload in the meantime may
        // have moved or removed the user.
        const int index = self->indexOf(userId);
        if (reply.status == 200) {
            if (index >= 0) {
                CircleAuthorEntity &user = self->m_users[index];
                // The reply holds the new follow state; anything but a boolean true counts as not
                // following. The mutual flag is worked out from it: for someone who follows the
                // user, true gives "互关" and false gives "回关".
                user.followedByMe = reply.data.is_boolean() && reply.data.get<bool>();
                user.friend_ = *user.followedByMe && user.followsMe.value_or(false);
            }
            // Called even when the user is no longer in the list, because the relation has changed
            // all the same.
            if (self->m_params.onChanged) self->m_params.onChanged();
        } else {
            userListToast(circleReplyText(reply));
        }
        // onChanged may have closed the dialog, hence the check.
        if (self) self->rebuild();
    };
    core::spawnDetached(runUserToggle({self, *check, userId, false}, std::move(apply)),
                        QStringLiteral("CircleUserListDialog.follow"));
}

void CircleUserListContent::_toggleBlock(qint64 userId)
{
    const std::optional<AccountRequestGuard::Check> check = beginToggle(userId);
    if (!check) return;
    const QPointer<CircleUserListContent> self(this);
    std::function<void(const ResponseEntity &)> apply = [self, userId](const ResponseEntity &reply) {
        self->endToggle(userId);
        if (reply.status != 200) {
            userListToast(circleReplyText(reply));
            self->rebuild();
            return;
        }
        // True means the user is blocked after the toggle, so the row stays in the list and just
        // leaves its busy state.
        if (reply.data.is_boolean() && reply.data.get<bool>()) {
            userListToast(QString::fromUtf8(CircleUserListDialog::kBlocked));
            self->rebuild();
            return;
        }
        if (self->m_params.onChanged) self->m_params.onChanged();
        // The opener's callback may have destroyed the list; then there is neither a toast nor a
        // reload.
        if (!self) return;
        userListToast(QString::fromUtf8(CircleUserListDialog::kUnblocked));
        // Reloads from the first page instead of removing one entry, which keeps the paging in
        // step with the service.
        self->_loadList(true);
    };
    core::spawnDetached(runUserToggle({self, *check, userId, true}, std::move(apply)),
                        QStringLiteral("CircleUserListDialog.block"));
}

void CircleUserListContent::_refreshAfterChildChanged()
{
    const QPointer<CircleUserListContent> self(this);
    if (m_params.onChanged) m_params.onChanged();
    // Checked because onChanged may close this list.
    if (self) _loadList(true);
}

void CircleUserListContent::_handleTopicSelected(const CircleTopicEntity &topic)
{
    // Callback and tag are copied first: the dismissal can destroy this widget, and nothing below
    // reads a member any more.
    const CircleUserListDialog::TopicCallback onTopic = m_params.onTopicSelected;
    const QString tag = m_params.tag();
    if (DialogLayer::isShowing(tag))
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleUserListDialog.topic"));
    if (onTopic) onTopic(topic);
}

void CircleUserListContent::openProfile(qint64 userId)
{
    const QPointer<CircleUserListContent> self(this);
    CircleCommunityDialogs::TopicCallback onTopic;
    // Left empty when the opener takes no topics, so the profile does not get a callback that
    // would merely close this list.
    if (m_params.onTopicSelected)
        onTopic = [self](const CircleTopicEntity &topic) {
            if (self) self->_handleTopicSelected(topic);
        };
    m_dialogs->openUserProfile(
        userId,
        [self] {
            if (self) self->_refreshAfterChildChanged();
        },
        std::move(onTopic));
}

void CircleUserListContent::onAccountRefresh()
{
    // A block list belongs to an account, so there is nothing to load when signed out. Other lists
    // load again either way.
    if (m_params.isBlockList && !Account::instance().isLogin()) return;
    _loadList(true);
}

void CircleUserListContent::onAccountInvalidated()
{
    // Invalidates the loader along with the data, so that a page still on its way for the earlier
    // account does not fill the emptied list. The busy ids go too, as runUserToggle drops the
    // replies that would have freed them.
    loader().invalidate();
    m_users.clear();
    m_busy.clear();
    paging().clear();
    ++m_revision;
}

QString CircleUserListContent::buttonLabel(const CircleAuthorEntity &user) const
{
    const bool busy = user.id && m_busy.contains(*user.id);
    // The block list has no relation to show, so followLabel is used for the other lists alone.
    if (m_params.isBlockList) return busy ? QStringLiteral("处理中") : QStringLiteral("取消拉黑");
    return CircleUserListDialog::followLabel(user, busy);
}

// ---- view ----------------------------------------------------------------------------------

int CircleUserListContent::rowCount() const
{
    // No rows while loading, even if m_users still holds the users of the previous load.
    return loading() ? 0 : int(m_users.size());
}

std::optional<QString> CircleUserListContent::rowKey(int row) const
{
    // value() gives an empty user for a row out of range, so such a row has no key instead of
    // reading past the end.
    const auto &id = m_users.value(row).id;
    return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
}

qint64 CircleUserListContent::rowRevision(int row) const
{
    const auto &id = m_users.value(row).id;
    // Joins the list-wide and the per-user counter in one number: list revision 2 and user
    // revision 3 give 2000009. A toggle changes the number of its own row alone, a new page that
    // of the whole list.
    return m_revision * 1000003 + (id ? m_revisions.value(*id) : 0);
}

QWidget *CircleUserListContent::createRow(const QString &)
{
    return new CircleUserListRow;
}

void CircleUserListContent::bindRow(QWidget *widget, int row)
{
    auto *item = static_cast<CircleUserListRow *>(widget);
    const CircleAuthorEntity user = m_users.value(row);
    const qint64 id = user.id.value_or(0);
    const bool busy = m_busy.contains(id);
    CircleUserActionButton::Style style = CircleUserActionButton::Style::plain;
    // The block list is tested first, so its rows keep the danger look whatever the follow state
    // is.
    if (m_params.isBlockList) style = CircleUserActionButton::Style::danger;
    else if (user.followedByMe.value_or(false)) style = CircleUserActionButton::Style::selected;
    const QPointer<CircleUserListContent> self(this);
    const bool block = m_params.isBlockList;
    // The callbacks hold the user id and not the row number, because a widget's row may show a
    // different position after a reload. The QPointer covers a call that comes when the list is
    // gone.
    item->bind(
        user, buttonLabel(user), style, !busy,
        [self, id] {
            if (self) self->openProfile(id);
        },
        [self, id, block] {
            if (!self) return;
            if (block) self->_toggleBlock(id);
            else self->_toggleFollow(id);
        });
}

int CircleUserListContent::measureRow(int, int)
{
    // Rows have one fixed height, so neither the row nor the width matters.
    return CircleUserListRow::kHeight;
}

QList<CircleUserListRow *> CircleUserListContent::rows() const
{
    QList<CircleUserListRow *> shown;
    if (!list()->isVisibleTo(this)) return shown;
    // Rows without a widget at the moment are skipped, so the result can be shorter than m_users
    // and its index need not be the row number.
    for (int row = 0; row < int(m_users.size()); ++row)
        if (auto *w = qobject_cast<CircleUserListRow *>(list()->rowWidget(row))) shown << w;
    return shown;
}
