/*
 * Shows the dialog for picking a friend to mention and loads its list page by page. _loadList
 * marks the kind of load, redraws and starts a detached coroutine; the coroutine hands the reply
 * to applyReply, which merges the page, clears the marks and redraws. Scrolling near the end
 * starts the next page. Each redraw goes through rebuildBody, which replaces the whole body from
 * the friends, the page counters and the two loading marks, so state must be set before it is
 * called. A tap on a friend not yet added goes to the caller's callback.
 */
#include "pages/circle/composer/circle_mention_friend_dialog.h"

#include "core/async.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/learning/learning_style.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {


// The dialog can close while the page is loading, so the content is held by a QPointer and tested
// after the wait, before it is touched.
QCoro::Task<> runFriendPage(QPointer<CircleMentionFriendDialogContent> content, QCoro::Task<std::optional<ResponseEntity>> loading)
{
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    if (!content) co_return;
    // Declined or overtaken: the newer load, if any, clears the marks when it ends.
    if (!reply) co_return;
    content->applyReply(&*reply);
}

void friendPickerToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("CircleMentionFriendDialog"));
}

} // namespace

DialogHandle CircleMentionFriendDialog::show() const
{
    // The builder captures copies, not `this`, so it does not depend on this object still existing
    // when it runs.
    const QSet<qint64> selected = selectedUserIds;
    const auto callback = onSelected;
    return DialogLayer::show({
        .builder = [selected, callback](const DialogHandle &) -> QWidget * {
            return new CircleMentionFriendDialogContent(selected, callback);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 56), // black at 22 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
    });
}

// ---- row ---------------------------------------------------------------------------

CircleMentionFriendRow::CircleMentionFriendRow(const CircleAuthorEntity &user, bool added, std::function<void()> onTap,
                                               QWidget *parent)
    : CircleHoverWidget(parent)
    , m_added(added)
    , m_nick(user.nick.value_or(QString()).isEmpty() ? QStringLiteral("用户") : *user.nick)
    , m_region(user.provinceCity.value_or(QString()).trimmed())
    , m_onTap(std::move(onTap))
{
    setFixedHeight(58);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_added ? m_nick + QStringLiteral(" 已添加") : m_nick);
    QHBoxLayout *row = circleRow(this, QMargins(10, 0, 12, 0), 10);
    auto *avatar = new CircleAuthorAvatar(user, 36, {}, nullptr, 1.18);
    // The avatar and the name let mouse events through, so that hovering and clicking on them
    // reach the row itself.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    UserNickname::Params nick;
    nick.text = m_nick;
    nick.userId = user.id;
    nick.currentUser = false;
    if (user.vip) nick.vipLevel = user.vip->level;
    nick.font = ThemeUtil::uiFont(14, QFont::Medium);
    auto *name = new UserNickname(nick);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With an Ignored width, a long nickname or region takes the space the row has left and does
    // not force the row wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    if (!m_region.isEmpty()) {
        auto *region = CircleDialogKit::mutedLabel(m_region, 12);
        region->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(region);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    if (m_added) {
        row->addWidget(CircleDialogKit::mutedLabel(QStringLiteral("已添加"), 12));
    } else {
        auto *at = PlainTextLabel::create(QStringLiteral("@"), ThemeUtil::uiFont(22, QFont::DemiBold), CircleDialogKit::accentBlue());
        row->addWidget(at);
    }
}

void CircleMentionFriendRow::paintEvent(QPaintEvent *)
{
    // The row paints nothing of its own until hovered; its content is drawn by the child widgets.
    if (!hovered()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(LearningStyle::hoverColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void CircleMentionFriendRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the tap. The callback comes last, so nothing here touches
    // the row after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- content -----------------------------------------------------------------------

CircleMentionFriendDialogContent::CircleMentionFriendDialogContent(
    QSet<qint64> selectedUserIds, std::function<void(const CircleAuthorEntity &)> onSelected, QWidget *parent,
    bool loadAtStart)
    : QWidget(parent)
    , m_selectedUserIds(std::move(selectedUserIds))
    , m_onSelected(std::move(onSelected))
{
    setFixedSize(CircleDialogKit::panelSize(480, 560, 0.78, 0.72));
    QVBoxLayout *column = circlePanelColumn(this, 8, QMargins(16, 10, 12, 12), 8);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(PlainTextLabel::create(QStringLiteral("@"), ThemeUtil::uiFont(18, QFont::DemiBold), CircleDialogKit::accentBlue()));
    bar->addWidget(PlainTextLabel::create(QStringLiteral("@好友"), ThemeUtil::uiFont(17, QFont::DemiBold),
                                          ThemeUtil::titleColor()),
                   1);
    auto *refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
    // A refresh is not held back by a load in progress, unlike a further page.
    connect(refresh, &QAbstractButton::clicked, this, [this] { _loadList(true); });
    bar->addWidget(refresh);
    m_refresh = refresh;
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    // The dialog is dismissed by its tag, the same one show() registers, so the content needs no
    // handle to it.
    connect(close, &QAbstractButton::clicked, this,
            [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleMentionFriendDialog::kTag)),
                                     QStringLiteral("CircleMentionFriendDialog")); });
    bar->addWidget(close);
    column->addLayout(bar);

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout, 1);
    // Gives the panel a body even when loadAtStart is false; with no friends and no load running,
    // that is the empty message.
    rebuildBody();
    if (loadAtStart) _loadList(true);
}

CircleMentionFriendDialogContent::~CircleMentionFriendDialogContent()
{
    // Ends the loader's work together with the content, while the QPointer in runFriendPage covers
    // a coroutine that resumes later.
    m_loader.dispose();
}

void CircleMentionFriendDialogContent::_loadList(bool refresh)
{
    // A further page is skipped while another load runs or once the last page is reached. A
    // refresh passes in either case.
    if (!refresh && (m_loader.loading() || m_loader.currentPage() >= m_loader.totalPages())) return;
    // Exactly one of the two marks is set, so a refresh started during a further page also takes
    // over its mark. Both are set before the redraw, which reads them to choose a spinner.
    m_loading = refresh;
    m_loadingMore = !refresh;
    rebuildBody();
    core::spawnDetached(runFriendPage(QPointer(this), m_loader.load(API::getCircleFriends(), refresh, nullptr,
                                                                    core::Json{{"pageSize", CircleMentionFriendDialog::kPageSize}})),
                        QStringLiteral("CircleMentionFriendDialog.load"));
}

// The pointer is dereferenced without a test, so callers must pass a real reply; runFriendPage
// returns early when it has none.
void CircleMentionFriendDialogContent::applyReply(const ResponseEntity *reply)
{
    const bool taken = circleReadPage(*reply, m_friends, [](const CircleAuthorEntity &u) { return u.id; }, m_page, m_totalPages,
                                      QStringLiteral("互关好友列表"));
    // The service's own message is preferred, with the loader's general text as the fallback when
    // it is empty.
    if (!taken) friendPickerToast(reply->message.isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage) : reply->message);
    // The marks are cleared on failure as well. Otherwise _handleScroll would keep returning early
    // and no further page could be asked for by scrolling.
    m_loading = false;
    m_loadingMore = false;
    rebuildBody();
}

void CircleMentionFriendDialogContent::_handleScroll()
{
    // m_scroll is null while the list is empty. The marks keep the many scroll events of one
    // movement from each asking for a page.
    if (!m_scroll || m_loading || m_loadingMore || m_page >= m_totalPages) return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() > bar->maximum() - CircleMentionFriendDialog::kLoadMoreDistance) _loadList(false);
}

void CircleMentionFriendDialogContent::tapFriend(const CircleAuthorEntity &user)
{
    // A friend without an id cannot be matched against the selected ids, so such a tap goes on to
    // the callback.
    if (user.id && m_selectedUserIds.contains(*user.id)) {
        friendPickerToast(QStringLiteral("已添加该好友"));
        return;
    }
    if (m_onSelected) m_onSelected(user);
}

QList<CircleMentionFriendRow *> CircleMentionFriendDialogContent::rows() const
{
    // The row classes carry no meta-object of their own, so they are told apart by type.
    QList<CircleMentionFriendRow *> found;
    // Searches m_body and not the whole panel, because a replaced body may still await deletion
    // with its old rows inside.
    if (!m_body) return found;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<CircleMentionFriendRow *>(w)) found.append(row);
    return found;
}

QString CircleMentionFriendDialogContent::messageText() const
{
    // The label is found by the object name rebuildBody gives it. That name exists only in the
    // empty, not loading state, so the result is an empty string otherwise.
    const auto *label = m_body ? m_body->findChild<QLabel *>(QStringLiteral("message")) : nullptr;
    return label ? label->text() : QString();
}

QString CircleMentionFriendDialogContent::footerText() const
{
    // Present only while more pages remain and none is being fetched; during the fetch a spinner
    // stands in its place.
    const auto *label = m_body ? m_body->findChild<QLabel *>(QStringLiteral("footer")) : nullptr;
    return label ? label->text() : QString();
}

bool CircleMentionFriendDialogContent::spinnerShown() const
{
    // True for either spinner, the one in the empty body or the one in the footer.
    return m_body && m_body->findChild<CircleSpinner *>();
}

void CircleMentionFriendDialogContent::rebuildBody()
{
    // The list keeps its scroll position across a rebuild (a further page appends).
    const int keptScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_body) {
        m_body->hide();
        // A rebuild can start from a signal of this very scroll bar, through _handleScroll and
        // _loadList, so deleting at once would destroy the sender in mid-signal. Hiding it first
        // takes the old body out of view and out of the layout until the deletion happens.
        m_body->deleteLater();
        m_body = nullptr;
        m_scroll = nullptr;
    }
    if (m_friends.isEmpty()) {
        m_body = new QWidget;
        auto *centre = new QVBoxLayout(m_body);
        centre->addStretch(1);
        // The m_loading mark shows only here: a refresh over a filled list keeps the rows in view
        // without a spinner.
        if (m_loading) {
            centre->addWidget(new CircleSpinner(22, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
        } else {
            auto *message = CircleDialogKit::mutedLabel(QStringLiteral("暂无互关好友"), 13);
            message->setObjectName(QStringLiteral("message"));
            centre->addWidget(message, 0, Qt::AlignHCenter);
        }
        centre->addStretch(1);
        m_bodyLayout->addWidget(m_body);
        return;
    }
    const CircleClearScrollList clear = circleClearScrollList(QMargins(0, 0, 4, 0), 2);
    QScrollArea *scroll = clear.scroll;
    QWidget *list = clear.list;
    QVBoxLayout *rows = clear.rows;
    for (const CircleAuthorEntity &user : std::as_const(m_friends)) {
        const bool added = user.id && m_selectedUserIds.contains(*user.id);
        // The row's callback holds its own copy of the friend, because m_friends may be changed by
        // a later reply while the row still exists.
        rows->addWidget(new CircleMentionFriendRow(user, added, [this, user] { tapFriend(user); }));
    }
    // At page 1 of 3 the footer shows the scroll hint, or a spinner while page 2 loads. At page 3
    // of 3 with nothing loading there is no footer.
    if (m_loadingMore || m_page < m_totalPages) {
        auto *footer = new QWidget;
        footer->setFixedHeight(40);
        auto *centre = new QHBoxLayout(footer);
        if (m_loadingMore) {
            centre->addWidget(new CircleSpinner(18, CircleDialogKit::accentBlue()), 0, Qt::AlignCenter);
        } else {
            auto *hint = CircleDialogKit::mutedLabel(QStringLiteral("继续向下滚动加载"), 12);
            hint->setObjectName(QStringLiteral("footer"));
            centre->addWidget(hint, 0, Qt::AlignCenter);
        }
        rows->addWidget(footer);
    }
    // Takes up spare height, so a short list stays at the top and its rows are not spread apart.
    rows->addStretch(1);
    scroll->setWidget(list);
    m_scroll = scroll;
    m_body = scroll;
    m_bodyLayout->addWidget(m_body);
    // Sizes the list now, so that the bar has a range in which to restore the position. Qt clamps
    // a kept value beyond the new maximum, as after a refresh that shortened the list.
    list->adjustSize();
    scroll->verticalScrollBar()->setValue(keptScroll);
    // Connected after the position is restored; otherwise setValue near the end would call
    // _handleScroll and could start a load from within the rebuild.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _handleScroll(); });
}
