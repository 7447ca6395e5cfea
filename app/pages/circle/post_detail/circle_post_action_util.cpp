/*
 * Builds the more menu of a post and carries the chosen entry out. Control runs from
 * showPostMoreMenu through a detached coroutine into handlePostMoreAction, which can also be
 * called directly. Deleting, blocking and switching comments pass a confirmation first, while
 * following is sent at once. These four check the login and the target id, claim a key in one
 * shared set of running actions, and leave it to the request coroutine to free that key when it
 * ends. Follow and comment changes are written to the shared post object before the callback runs,
 * so a redraw reads the new state.
 */
#include "pages/circle/post_detail/circle_post_action_util.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/account/login_dialog.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/share/circle_post_share_dialog.h"
#include "pages/circle/promotion/circle_promotion_dialog.h"
#include "pages/circle/moderation/circle_report_dialog.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/ui_style.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Started detached, so the calling coroutine goes on to its callback without waiting for the toast
// to fade.
void actionToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePostActionUtil"));
}

// Signed out, this opens the login dialog and returns false. The callers then drop the action and
// nothing resumes it after the login, so the user has to choose it again.
bool actionRequireLogin()
{
    if (Account::instance().isLogin()) return true;
    LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
    return false;
}

// Only a JSON boolean true counts; a number 1 or a string "true" reads as false. The type is
// tested first so that get<bool>() is never asked to convert another type.
bool replyIsTrue(const core::Json &data)
{
    return data.is_boolean() && data.get<bool>();
}

// A toggle route answers with the new state; a reply without any says nothing of it.
constexpr const char *kActionMalformedReply = "返回数据异常，请稍后重试";

// The list actions running now, by action and target ("block:9"): while one runs, the
// same action on the same target is not sent again (the post detail keeps a busy flag
// the same way).
QSet<QString> &runningListActions()
{
    // One set for the whole process, created on first use, so two lists showing the same author
    // share the key. No lock guards it: keep its use on a single thread.
    static QSet<QString> running;
    return running;
}

// Holds an action's key while its request runs.
class ListActionBusy {
public:
    // Does not insert the key: startListAction must have done so with the very same string. A key
    // spelled differently here would leave the first one in the set and block that action until
    // the program ends.
    explicit ListActionBusy(QString key) : m_key(std::move(key)) {}
    // Runs on every way out of the owning coroutine, including the early co_return after a
    // refusal, so a failed action can be tried again.
    ~ListActionBusy() { runningListActions().remove(m_key); }
    // A copy would free the key when it died, while the request of the other holder was still
    // running.
    ListActionBusy(const ListActionBusy &) = delete;
    ListActionBusy &operator=(const ListActionBusy &) = delete;

private:
    QString m_key;
};

// Marks the action running; false when it runs already.
bool startListAction(const QString &key)
{
    // A refused start is silent: the callers return without a toast. On success the caller must
    // start the coroutine whose ListActionBusy removes the key.
    if (runningListActions().contains(key)) return false;
    runningListActions().insert(key);
    return true;
}

// The row of a menu entry: the icon, then the label on one line.
QWidget *actionMenuRow(const QString &icon, const QString &label, const QColor &color)
{
    // Returned without a parent, so whoever asked for the row has to take it over.
    auto *box = new QWidget;
    QHBoxLayout *row = circleRow(box, QMargins(0, 0, 0, 0), 8);
    auto *glyph = CircleSvgIcon::squared(icon, 17, color);
    row->addWidget(glyph);
    row->addWidget(PlainTextLabel::create(label, ThemeUtil::uiFont(13, QFont::Medium), color), 1);
    return box;
}

// Takes its arguments by value, since it is suspended while the menu is open and the function that
// started it has long returned. The widgets come as QPointer, which turns null when the widget is
// destroyed in the meantime.
QCoro::Task<> runPostMoreMenu(QPointer<QWidget> caller, QPointer<QWidget> anchor, std::optional<QPoint> position,
                              CirclePostPtr post, std::function<void()> onPostUpdated, std::function<void()> onPostRemoved,
                              CirclePostActionUtil::MenuOptions options)
{
    using Entry = CircleOverlayMenuEntry<int>;
    // A menu opened at a pointer position may come without a caller to watch.
    const bool watched = !caller.isNull();
    // The entries keep the order in which postMoreActions lists them.
    QList<Entry> entries;
    for (const CirclePostMoreAction action : CirclePostActionUtil::postMoreActions(*post, options.profilePinned)) {
        // Only the pin entry can be busy. It then stays visible, but greyed and passed as not
        // enabled, while the other entries keep working.
        const bool pinBusy = action == CirclePostMoreAction::toggleProfilePin && options.profilePinBusy;
        QColor color = ThemeUtil::titleColor();
        if (pinBusy) color = ThemeUtil::placeholderColor();
        else if (action == CirclePostMoreAction::deletePost || action == CirclePostMoreAction::blockAuthor)
            color = UiStyle::redAccentColor();
        const QString icon = CirclePostActionUtil::iconOf(action);
        const QString label = CirclePostActionUtil::label(action, *post, options);
        // The action travels as an int and is cast back after the choice. The builder captures
        // icon, label and colour by copy because it can run after this loop pass has ended.
        entries.append(Entry::item(int(action), [icon, label, color] { return actionMenuRow(icon, label, color); }, 38, !pinBusy));
    }
    // Happens, for instance, for a signed-out user on a post that is not published.
    if (entries.isEmpty()) co_return;
    QCoro::Task<std::optional<int>> showing =
        CircleOverlayUtil::showMenu<int>(std::move(entries), anchor.data(), CirclePostActionUtil::kMenuWidth, position);
    // Empty when the menu closed without a choice.
    const std::optional<int> chosen = co_await std::move(showing);
    // The caller may have gone while the menu was open.
    if (!chosen || (watched && !caller)) co_return;
    // The callbacks are handed over unchanged; which of them runs is settled by the action.
    CirclePostActionUtil::handlePostMoreAction(CirclePostMoreAction(*chosen), post, onPostUpdated, onPostRemoved,
                                               options.onProfilePin);
}

// A toggle of the relation to an author: the state the service answers with, or none
// (a refusal or a reply without data is said, an ended account session says nothing).
QCoro::Task<std::optional<bool>> authorToggleAnswer(API api)
{
    // The two layers of the result differ: nullopt means there is no new state to apply, false
    // means the service switched the relation off. Callers must test the optional before its
    // value.
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(std::move(api));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return std::nullopt;
    if (reply->status != 200) {
        actionToast(circleReplyText(*reply));
        co_return std::nullopt;
    }
    // Without data the direction of the toggle is unknown, so nothing is guessed and the caller
    // leaves the post as it was.
    if (!reply->hasData()) {
        actionToast(QString::fromUtf8(kActionMalformedReply));
        co_return std::nullopt;
    }
    co_return replyIsTrue(reply->data);
}

// The route is a toggle, so the toast follows the answer and not the menu label: if the author was
// blocked already, the same entry lifts the block.
QCoro::Task<> runBlockAuthor(qint64 authorId, std::function<void()> onPostRemoved)
{
    // Takes over the key claimed in _confirmBlockAuthor; both places must build the same string.
    const ListActionBusy busy(QStringLiteral("block:") + QString::number(authorId));
    QCoro::Task<std::optional<bool>> toggling = authorToggleAnswer(API::toggleCircleUserBlock(authorId));
    const std::optional<bool> blocked = co_await std::move(toggling);
    if (!blocked) co_return;
    actionToast(*blocked ? QStringLiteral("已拉黑") : QStringLiteral("已取消拉黑"));
    // Runs after either answer, since blocking and unblocking both change what the list should
    // show.
    if (onPostRemoved) onPostRemoved();
}

// Stores the state the service answers with instead of flipping the local one. Example: the post
// says followedByMe = false but the user already follows the author from elsewhere; the toggle
// answers false, so the post stays at false and the toast says "已取消关注".
QCoro::Task<> runFollowAuthor(qint64 authorId, CirclePostPtr post, std::function<void()> onPostUpdated)
{
    const ListActionBusy busy(QStringLiteral("follow:") + QString::number(authorId));
    QCoro::Task<std::optional<bool>> toggling = authorToggleAnswer(API::toggleCircleUserFollow(authorId));
    const std::optional<bool> answer = co_await std::move(toggling);
    if (!answer) co_return;
    const bool following = *answer;
    // Must come before onPostUpdated, which redraws from this same object.
    CirclePostActionUtil::applyFollow(*post, following);
    actionToast(following ? QStringLiteral("已关注") : QStringLiteral("已取消关注"));
    if (onPostUpdated) onPostUpdated();
}

// A status of 200 is enough here; the reply's data is not read. The post object is left untouched,
// and taking it off the screen is up to the callback.
QCoro::Task<> runDeletePost(qint64 postId, std::function<void()> onPostRemoved)
{
    const ListActionBusy busy(QStringLiteral("delete:") + QString::number(postId));
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::deleteCirclePost(), {.data = core::Json{{"postId", postId}}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    if (reply->status != 200) {
        actionToast(circleReplyText(*reply));
        co_return;
    }
    actionToast(QStringLiteral("帖子已删除"));
    if (onPostRemoved) onPostRemoved();
}

// Sends the wanted state, not a toggle, so the reply needs no data: after status 200 the value
// sent is the value stored.
QCoro::Task<> runCommentClosed(qint64 postId, bool closed, CirclePostPtr post, std::function<void()> onPostUpdated)
{
    const ListActionBusy busy(QStringLiteral("comments:") + QString::number(postId));
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(API::updateCirclePostCommentStatus(), {.data = core::Json{{"postId", postId}, {"commentClosed", closed}}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    if (reply->status != 200) {
        actionToast(circleReplyText(*reply));
        co_return;
    }
    // Written only after the service accepted it. A refused request leaves the old value, and with
    // it the old menu label.
    post->commentClosed = closed;
    actionToast(closed ? QStringLiteral("已关闭评论") : QStringLiteral("已开启评论"));
    if (onPostUpdated) onPostUpdated();
}

} // namespace

// ---- entries -------------------------------------------------------------------------

bool CirclePostActionUtil::isOwn(const CirclePostEntity &post)
{
    // A post without an author belongs to nobody, so it gets the entries for a stranger's post
    // when signed in.
    if (!post.author) return false;
    // A true `self` decides alone. False or absent does not mean foreign yet: the ids are compared
    // next.
    if (post.author->self.value_or(false)) return true;
    const auto &user = Account::instance().user();
    // Each optional is tested before it is dereferenced, so a missing id on either side gives
    // false and two missing ids never count as equal.
    return Account::instance().isLogin() && user && user->userId && post.author->id && *user->userId == *post.author->id;
}

// The order of the appends is the order on screen. Example: on someone else's published post a
// signed-in user gets share, follow, report post, report author, block; on an own published plain
// post with profilePinned = false it is share, pin, promote if offered, comments, delete.
QList<CirclePostMoreAction> CirclePostActionUtil::postMoreActions(const CirclePostEntity &post,
                                                                 std::optional<bool> profilePinned)
{
    const QString status = post.status.value_or(QString());
    const bool published = status == QLatin1String(CirclePostEntity::kStatusPublished);
    QList<CirclePostMoreAction> actions;
    // Signed out, sharing a published post is all there is; otherwise the list is empty and no
    // menu opens.
    if (!Account::instance().isLogin()) {
        if (published) actions << CirclePostMoreAction::share;
        return actions;
    }
    const bool own = isOwn(post);
    if (published) actions << CirclePostMoreAction::share;
    // Tests whether profilePinned is present, not whether it is true: a present false still offers
    // the entry, labelled "主页置顶". Announcements and activities cannot be pinned.
    if (profilePinned && own && published && !post.announcement.value_or(false) && !post.activity.value_or(false))
        actions << CirclePostMoreAction::toggleProfilePin;
    if (own && CirclePromotionUtil::canOffer(post)) actions << CirclePostMoreAction::promote;
    if (own && published) actions << CirclePostMoreAction::toggleComment;
    // Wider than the entries above: an own post that is not published can still be deleted, unless
    // it is deleted already.
    if (own && status != QLatin1String(CirclePostEntity::kStatusDeleted)) actions << CirclePostMoreAction::deletePost;
    // These do not depend on the status, so an unpublished post of another user still offers them.
    if (!own)
        actions << CirclePostMoreAction::toggleFollow << CirclePostMoreAction::reportPost << CirclePostMoreAction::reportAuthor
                << CirclePostMoreAction::blockAuthor;
    return actions;
}

// A toggle's label names what the click will do, the opposite of the present state: commentClosed
// = true gives "开启评论". An absent flag counts as false.
QString CirclePostActionUtil::label(CirclePostMoreAction action, const CirclePostEntity &post, const MenuOptions &options)
{
    switch (action) {
    case CirclePostMoreAction::promote: return QStringLiteral("推广帖子");
    case CirclePostMoreAction::share: return QStringLiteral("分享帖子");
    case CirclePostMoreAction::toggleProfilePin:
        // Comes before the pinned state, so a running update shows the same text in both
        // directions.
        if (options.profilePinBusy) return QStringLiteral("更新中…");
        return options.profilePinned.value_or(false) ? QStringLiteral("取消置顶") : QStringLiteral("主页置顶");
    case CirclePostMoreAction::toggleComment:
        return post.commentClosed.value_or(false) ? QStringLiteral("开启评论") : QStringLiteral("关闭评论");
    case CirclePostMoreAction::deletePost: return QStringLiteral("删除帖子");
    case CirclePostMoreAction::toggleFollow:
        return post.author && post.author->followedByMe.value_or(false) ? QStringLiteral("取消关注") : QStringLiteral("关注用户");
    case CirclePostMoreAction::reportPost: return QStringLiteral("投诉帖子");
    case CirclePostMoreAction::reportAuthor: return QStringLiteral("投诉用户");
    case CirclePostMoreAction::blockAuthor: return QStringLiteral("拉黑用户");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new action lacks a label.
    return {};
}

// The icon depends on the action alone; a toggle keeps the same one in both states, and only its
// label changes.
QString CirclePostActionUtil::iconOf(CirclePostMoreAction action)
{
    switch (action) {
    case CirclePostMoreAction::promote: return QStringLiteral("assets/svgs/circle_menu_trending.svg");
    case CirclePostMoreAction::share: return QString::fromLatin1(CircleSvgIcon::kShare);
    case CirclePostMoreAction::toggleProfilePin: return QStringLiteral("assets/svgs/circle_menu_pin.svg");
    case CirclePostMoreAction::toggleComment: return QStringLiteral("assets/svgs/circle_menu_comments_off.svg");
    case CirclePostMoreAction::deletePost: return QStringLiteral("assets/svgs/circle_menu_delete.svg");
    case CirclePostMoreAction::toggleFollow: return QStringLiteral("assets/svgs/circle_menu_person_add.svg");
    case CirclePostMoreAction::reportPost: return QStringLiteral("assets/svgs/circle_menu_report.svg");
    case CirclePostMoreAction::reportAuthor: return QStringLiteral("assets/svgs/circle_menu_person_off.svg");
    case CirclePostMoreAction::blockAuthor: return QStringLiteral("assets/svgs/circle_menu_block.svg");
    }
    return {};
}

// ---- the menu ------------------------------------------------------------------------

void CirclePostActionUtil::showPostMoreMenu(QWidget *caller, QWidget *anchor, std::optional<QPoint> position,
                                            CirclePostPtr post, std::function<void()> onPostUpdated,
                                            std::function<void()> onPostRemoved, MenuOptions options)
{
    if (!post) return;
    // The raw pointers are wrapped before the coroutine starts. A null caller is allowed and means
    // that the choice is carried out without watching any widget.
    core::spawnDetached(runPostMoreMenu(QPointer<QWidget>(caller), QPointer<QWidget>(anchor), position, std::move(post),
                                        std::move(onPostUpdated), std::move(onPostRemoved), std::move(options)),
                        QStringLiteral("CirclePostActionUtil.menu"));
}

// Repeats none of the conditions of postMoreActions: a direct caller has to make sure that the
// action fits the post. A missing id ends the action without a message.
void CirclePostActionUtil::handlePostMoreAction(CirclePostMoreAction action, CirclePostPtr post,
                                                std::function<void()> onPostUpdated, std::function<void()> onPostRemoved,
                                                std::function<void()> onProfilePin)
{
    if (!post) return;
    switch (action) {
    case CirclePostMoreAction::promote:
        if (post->id) CirclePromotionDialog::show(*post->id);
        return;
    case CirclePostMoreAction::share:
        // Shares the post object itself, not a copy, with the share dialog.
        if (post->id)
            core::spawnDetached(CirclePostShareDialog::show(post, std::move(onPostUpdated)),
                                QStringLiteral("CirclePostActionUtil.share"));
        return;
    case CirclePostMoreAction::toggleProfilePin:
        // Pinning is left wholly to the caller: no request is sent here and neither post callback
        // runs.
        if (onProfilePin) onProfilePin();
        return;
    case CirclePostMoreAction::toggleComment: _confirmToggleCommentClosed(post, std::move(onPostUpdated)); return;
    case CirclePostMoreAction::deletePost: _confirmDeletePost(post, std::move(onPostRemoved)); return;
    case CirclePostMoreAction::toggleFollow: _toggleFollowAuthor(post, std::move(onPostUpdated)); return;
    case CirclePostMoreAction::reportPost: showReportDialog(post->id, QStringLiteral("post"), QStringLiteral("投诉帖子")); return;
    case CirclePostMoreAction::reportAuthor:
        // Without an author an empty id is passed on, and showReportDialog then opens no report.
        showReportDialog(post->author ? post->author->id : std::nullopt, QStringLiteral("user"), QStringLiteral("投诉用户"));
        return;
    case CirclePostMoreAction::blockAuthor: _confirmBlockAuthor(post, std::move(onPostRemoved)); return;
    }
}

void CirclePostActionUtil::showReportDialog(std::optional<qint64> targetId, const QString &targetType, const QString &title)
{
    // The login is checked first, so a signed-out user sees the login dialog even when the target
    // has no id.
    if (!actionRequireLogin() || !targetId) return;
    CircleReportDialog dialog;
    dialog.targetId = *targetId;
    dialog.targetType = targetType;
    dialog.title = title;
    dialog.tag = QString::fromLatin1(CircleReportDialog::kListTag);
    dialog.show();
}

// ---- the confirmation ------------------------------------------------------------------

void CirclePostActionUtil::_showConfirmDialog(const QString &confirmText, const QString &message, std::function<void()> action,
                                              const QString &title, bool danger)
{
    const QString tag = QString::fromLatin1(kConfirmTag);
    // Dismisses by tag, so this must be the tag the dialog is shown under below. All confirmations
    // here share it.
    const auto close = [tag] { core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CirclePostActionUtil.confirm")); };
    // A fading dialog still takes clicks and Enter: its action runs once whatever comes after.
    const auto answered = std::make_shared<bool>(false);
    // Holds copies of all it uses, because the buttons call it after this function has returned.
    // `answered` is a shared pointer so that confirm and cancel see the same flag.
    const auto confirm = [close, action, answered] {
        if (*answered) return;
        *answered = true;
        // Closed before the action runs, as the action may open the login dialog.
        close();
        if (action) action();
    };
    // The builder copies its captures too, since the layer keeps it beyond this call.
    DialogLayer::show({
        .builder = [=](const DialogHandle &) -> QWidget * {
            QWidget *text = circle_detail::label(message, 13.5, QFont::Normal, CircleStyle::secondaryTextColor(), true);
            // Sets the flag as well, so a press on confirm while the cancelled dialog fades does
            // nothing.
            const auto cancel = [close, answered] {
                *answered = true;
                close();
            };
            return circle_detail::confirmCard(title, text, confirmText, danger, cancel, confirm);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

// ---- the actions -----------------------------------------------------------------------

QWidget *CirclePostActionUtil::menuRow(const QString &icon, const QString &label, const QColor &color)
{
    // Opens the file-local row builder to other code, so that menus built elsewhere get the same
    // look.
    return actionMenuRow(icon, label, color);
}

// Friendship is mutual following. Example: followsMe = true and following = true gives friend_ =
// true; unfollowing sets it to false whatever followsMe says. An absent followsMe counts as false.
void CirclePostActionUtil::applyFollow(CirclePostEntity &post, bool following)
{
    if (!post.author) return;
    post.author->followedByMe = following;
    post.author->friend_ = following && post.author->followsMe.value_or(false);
}

// Login, id and running key are checked after the confirmation, not when the question opens,
// because any of them can change while it is open. `post` must not be null; handlePostMoreAction
// ensures that.
void CirclePostActionUtil::_confirmBlockAuthor(CirclePostPtr post, std::function<void()> onPostRemoved)
{
    _showConfirmDialog(
        QStringLiteral("拉黑"), QStringLiteral("拉黑后将减少看到该作者内容，是否继续？"),
        [post, onPostRemoved] {
            const std::optional<qint64> authorId = post->author ? post->author->id : std::nullopt;
            if (!actionRequireLogin() || !authorId) return;
            if (!startListAction(QStringLiteral("block:") + QString::number(*authorId))) return;
            core::spawnDetached(runBlockAuthor(*authorId, onPostRemoved), QStringLiteral("CirclePostActionUtil.block"));
        },
        QStringLiteral("拉黑作者"), true);
}

// No question is asked, as following can be undone from the same entry. The key depends on the
// author, so a second post by the same author cannot send another toggle meanwhile.
void CirclePostActionUtil::_toggleFollowAuthor(CirclePostPtr post, std::function<void()> onPostUpdated)
{
    const std::optional<qint64> authorId = post->author ? post->author->id : std::nullopt;
    if (!actionRequireLogin() || !authorId) return;
    if (!startListAction(QStringLiteral("follow:") + QString::number(*authorId))) return;
    core::spawnDetached(runFollowAuthor(*authorId, post, std::move(onPostUpdated)), QStringLiteral("CirclePostActionUtil.follow"));
}

// The lambda's copy of the shared pointer keeps the post alive while the question is open, even if
// the list drops it.
void CirclePostActionUtil::_confirmDeletePost(CirclePostPtr post, std::function<void()> onPostRemoved)
{
    _showConfirmDialog(
        QStringLiteral("删除"),
        QStringLiteral("确认删除这个帖子吗？删除后将不再展示，也不能继续评论、点赞或恢复。正在进行的积分推广会立即终止，已扣积分不退还。"),
        [post, onPostRemoved] {
            const std::optional<qint64> postId = post->id;
            if (!actionRequireLogin() || !postId) return;
            // Claimed last: an earlier claim followed by a return would leave a key that no
            // coroutine frees.
            if (!startListAction(QStringLiteral("delete:") + QString::number(*postId))) return;
            core::spawnDetached(runDeletePost(*postId, onPostRemoved), QStringLiteral("CirclePostActionUtil.delete"));
        },
        QStringLiteral("删除帖子"), true);
}

void CirclePostActionUtil::_confirmToggleCommentClosed(CirclePostPtr post, std::function<void()> onPostUpdated)
{
    // The target is fixed when the question opens.
    const bool closed = !post->commentClosed.value_or(false);
    // `closed` is captured, not worked out again, so the request matches the question the user
    // read. With commentClosed absent or false it is true, and the dialog asks about closing.
    const auto action = [post, onPostUpdated, closed] {
        const std::optional<qint64> postId = post->id;
        if (!actionRequireLogin() || !postId) return;
        if (!startListAction(QStringLiteral("comments:") + QString::number(*postId))) return;
        core::spawnDetached(runCommentClosed(*postId, closed, post, onPostUpdated), QStringLiteral("CirclePostActionUtil.comments"));
    };
    // Both directions run the same action and differ only in wording; neither is marked as
    // dangerous, since the step can be reversed.
    if (closed)
        _showConfirmDialog(QStringLiteral("关闭"), QStringLiteral("关闭后任何人都不能继续新增评论，现有评论不受影响。"), action,
                           QStringLiteral("关闭评论"));
    else
        _showConfirmDialog(QStringLiteral("开启"), QStringLiteral("开启后用户可以继续发布评论和回复。"), action,
                           QStringLiteral("开启评论"));
}
