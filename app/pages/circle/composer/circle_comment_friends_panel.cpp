/*
 * Lists friends page by page with a search field, and reports a clicked one through a callback.
 * Typing starts a delayed search; _load() asks the loader for a page and hands the waiting to a
 * detached coroutine, which passes the reply to applyReply(). Both steps end in rebuildList(),
 * which builds the rows anew from m_friends and closes the list with the state named by
 * closingRow(). Requests take their keyword from the field at the moment they start.
 */
#include "pages/circle/composer/circle_comment_friends_panel.h"

#include "core/async.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/learning/learning_style.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A free function holding a QPointer, because the panel can be closed while the reply is awaited;
// a member coroutine would resume on a deleted object.
QCoro::Task<> runCommentFriendsPage(QPointer<CircleCommentFriendsPanel> panel,
                                    QCoro::Task<std::optional<ResponseEntity>> loading, bool refresh)
{
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    // Gone, declined or overtaken: nothing more happens.
    if (!panel || !reply) co_return;
    panel->applyReply(*reply, refresh);
}

// A missing nick and an empty one get the same placeholder.
QString commentFriendNick(const CircleAuthorEntity &user)
{
    const QString nick = user.nick.value_or(QString());
    return nick.isEmpty() ? QStringLiteral("用户") : nick;
}

} // namespace

// ---- row -------------------------------------------------------------------------------

CircleCommentFriendRow::CircleCommentFriendRow(const CircleAuthorEntity &user, QWidget *parent)
    : CircleHoverButton(parent), m_user(user)
{
    setAccessibleName(QStringLiteral("提及") + commentFriendNick(user));
    // The text serves the button itself; paintEvent() does not draw it, and the name on screen
    // comes from the child widget.
    setText(accessibleName());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
    QHBoxLayout *row = circleRow(this, QMargins(8, 0, 8, 0), 10);
    AvatarWithFrame::Params avatarParams;
    avatarParams.avatarUrl = user.avatar.value_or(QString());
    avatarParams.avatarAvailable = user.avatarAvailable.value_or(true);
    avatarParams.size = 30;
    avatarParams.frameScale = 1.0;
    auto *avatar = new AvatarWithFrame(std::move(avatarParams));
    // Avatar and name let mouse events through, so a click on either reaches the row.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->setFixedSize(30, 30);
    row->addWidget(avatar);
    UserNickname::Params nick;
    nick.text = commentFriendNick(user);
    nick.userId = user.id;
    if (user.vip) nick.vipLevel = user.vip->level;
    nick.font = ThemeUtil::uiFont(13);
    auto *name = new UserNickname(nick);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
}

// Draws just the hover background and leaves out the base painting, which would put the button
// text beneath the children.
void CircleCommentFriendRow::paintEvent(QPaintEvent *)
{
    if (!hovered()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::pageBgColor());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- panel -----------------------------------------------------------------------------

CircleCommentFriendsPanel::CircleCommentFriendsPanel(std::function<void(const CircleAuthorEntity &)> onSelect,
                                                     QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setFixedHeight(kHeight);
    QVBoxLayout *column = circleColumn(this, QMargins(0, 8, 0, 0), 6);
    m_field = new QLineEdit;
    m_field->setAccessibleName(QStringLiteral("搜索互相关注的好友"));
    m_field->setFont(ThemeUtil::uiFont(13));
    m_field->setAlignment(Qt::AlignCenter);
    CircleStyle::applyInputDecoration(m_field, CircleStyle::singleLineInputDecoration(QStringLiteral("搜索互相关注的好友"), 13, 38),
                                      38);
    m_field->setFixedHeight(38);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, ThemeUtil::pageBgColor());
    m_field->setPalette(fieldPalette);
    // Each change replaces the waiting timer, so typing three letters quickly leads to one search,
    // kSearchDelayMs after the last.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_search.cancel();
        m_search = core::Scheduler::instance().after(kSearchDelayMs, [this] { _load(true); }, this);
    });
    column->addWidget(m_field);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette transparent = m_scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(transparent);
    column->addWidget(m_scroll, 1);
    // Comes last because _load() reads the field and fills the scroll area.
    _load(true);
}

CircleCommentFriendsPanel::~CircleCommentFriendsPanel()
{
    m_search.cancel();
    m_loader.dispose();
}

// Asks for the next page or, when fresh, starts the list over. A changed keyword forces a fresh
// load: if the user types and taps for more before the delayed search fires, the next page of the
// old search would not fit the new text.
void CircleCommentFriendsPanel::_load(bool refresh)
{
    const QString keyword = m_field->text().trimmed();
    const bool fresh = refresh || keyword != m_keyword;
    m_keyword = keyword;
    m_error.clear();
    core::Json query{{"pageSize", kPageSize}, {"keyword", keyword.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> loading = m_loader.load(API::getCircleFriends(), fresh, nullptr, std::move(query));
    // Follows load(), so that closingRow() sees the loader's state for this request; the cleared
    // error no longer shows.
    rebuildList();
    core::spawnDetached(runCommentFriendsPage(QPointer(this), std::move(loading), fresh),
                        QStringLiteral("CircleCommentFriendsPanel"));
}

void CircleCommentFriendsPanel::_retry()
{
    // The retry reads the current text itself, so a search still waiting would only repeat the
    // request.
    m_search.cancel();
    // Repeats the kind of load that failed: after a failed next page this asks for that page again
    // instead of starting over.
    _load(m_failedRefresh);
}

void CircleCommentFriendsPanel::applyReply(const ResponseEntity &reply, bool refresh)
{
    const bool taken = circleReadPage(reply, m_friends, [](const CircleAuthorEntity &u) { return u.id; }, m_page, m_totalPages,
                                      QStringLiteral("评论好友列表"));
    if (!taken) {
        // The service's own message is preferred; a blank one is replaced by the general text, so
        // m_error is never empty after a failure and the retry row appears.
        m_error = reply.message.trimmed().isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage)
                                                    : reply.message.trimmed();
        m_failedRefresh = refresh;
    }
    rebuildList();
}

// Looks only in the list on display; a replaced list has left the scroll area, so its rows are not
// found while they await deletion.
QList<CircleCommentFriendRow *> CircleCommentFriendsPanel::rows() const
{
    return m_scroll->widget() ? m_scroll->widget()->findChildren<CircleCommentFriendRow *>() : QList<CircleCommentFriendRow *>();
}

// The first matching state wins: loading, error, empty list, more pages. Page 1 of 3 offers more,
// page 3 of 3 returns an empty text. rebuildList() compares these texts, so a change to one must
// be made in both places.
QString CircleCommentFriendsPanel::closingRow() const
{
    if (m_loader.loading()) return QStringLiteral("loading");
    if (!m_error.isEmpty()) return m_error;
    if (m_friends.isEmpty()) return QStringLiteral("暂无符合条件的好友");
    if (m_page < m_totalPages) return QStringLiteral("加载更多");
    return {};
}

void CircleCommentFriendsPanel::rebuildList()
{
    auto *list = new QWidget;
    QPalette transparent = list->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    list->setPalette(transparent);
    QVBoxLayout *rows = circleColumn(list, QMargins(0, 0, 4, 0), 0);
    for (const CircleAuthorEntity &user : std::as_const(m_friends)) {
        auto *row = new CircleCommentFriendRow(user);
        // The user is captured by value, because m_friends can change while the row still exists.
        connect(row, &QAbstractButton::clicked, this, [this, user] {
            if (m_onSelect) m_onSelect(user);
        });
        rows->addWidget(row);
    }
    auto *closing = new QWidget;
    // Keeps this space at the end of the list even when there is nothing to say.
    closing->setMinimumHeight(36);
    auto *line = new QHBoxLayout(closing);
    line->setContentsMargins(0, 0, 0, 0);
    const QString state = closingRow();
    if (state == QLatin1String("loading")) {
        line->addWidget(new CircleSpinner(18, CircleDialogKit::accentBlue()), 0, Qt::AlignCenter);
    } else if (!m_error.isEmpty()) {
        line->addStretch(1);
        line->addWidget(PlainTextLabel::create(m_error, ThemeUtil::uiFont(12), ThemeUtil::subtitleColor()));
        line->addWidget(new CircleCommentAction({QStringLiteral("重试"), {}, [this] { _retry(); }, false, true}));
        line->addStretch(1);
    } else if (state == QStringLiteral("暂无符合条件的好友")) {
        line->addWidget(PlainTextLabel::create(state, ThemeUtil::uiFont(13), ThemeUtil::subtitleColor()), 0, Qt::AlignCenter);
    } else if (state == QStringLiteral("加载更多")) {
        line->addWidget(new CircleCommentAction({state, {}, [this] { _load(false); }, false, true}), 0, Qt::AlignCenter);
    }
    rows->addWidget(closing);
    rows->addStretch(1);
    // Read before the exchange, since setWidget() puts the scroll bar back to 0; without it, each
    // loaded page would throw the user to the top.
    const int kept = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the old list at once, yet a button in it may be the sender of the
    // click being handled. Taking it out first allows a deferred deletion.
    QWidget *old = m_scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(list);
    m_scroll->verticalScrollBar()->setValue(kept);
}
