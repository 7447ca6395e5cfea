// The post detail's more menu and its actions: copy, share, edit, promote, the comment
// switch, delete (a community manager's on another's post through the manager
// endpoint, after the promotion end reason), follow, block and the reports. Block,
// follow and delete share `actionBusy` with the moderation actions.

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include "core/async.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/post_detail/circle_post_copy_util.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/ui_style.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

} // namespace

// ---- entries -------------------------------------------------------------------------

QList<CirclePostDetailMoreAction> CirclePostDetailLogic::detailMoreActions(const CirclePostEntity &post) const
{
    using A = CirclePostDetailMoreAction;
    // A post without a status is compared as an empty string, so the later tests never read an
    // empty optional.
    const QString status = post.status.value_or(QString());
    const bool published = status == QLatin1String(CirclePostEntity::kStatusPublished);
    // runMoreMenu lists the rows in the order they are added here, so moving a line moves its menu
    // row.
    QList<A> actions{A::copyBody};
    if (published) actions << A::share;
    // A logged-out reader stops here: copy and share on a published post, copy alone on one in
    // another state.
    if (!isLoggedIn()) return actions;
    if (isAuthorSelf()) {
        if (status == QLatin1String(CirclePostEntity::kStatusRejected)) actions << A::resubmitRejected;
        // This line and the next exclude each other. An unset pendingEdit counts as false, so a
        // published post of one's own shows either the edit row or the pending tip, never both.
        if (published && !post.pendingEdit.value_or(false)) actions << A::editPublished;
        if (published && post.pendingEdit.value_or(false)) actions << A::pendingEditTip;
        // Promotion is not tied to `published` here; canOffer alone decides it from the post.
        if (CirclePromotionUtil::canOffer(post)) actions << A::promote;
        if (published) actions << A::toggleComment;
        actions << A::deletePost;
    } else {
        // For another's published post a logged-in reader gets copy, share, follow, report post,
        // report author and block, in that order. This branch never adds deletePost, so the menu
        // offers deletion to the author only.
        actions << A::toggleFollow;
        if (published) actions << A::reportPost;
        actions << A::reportAuthor << A::blockAuthor;
    }
    return actions;
}

// Labels depend on the post as well as the action, because the comment and follow rows name what a
// click will do. The switch has no default, which lets a compiler warn about an enumerator that
// was added without a label.
QString CirclePostDetailLogic::detailMoreLabel(CirclePostDetailMoreAction action, const CirclePostEntity &post)
{
    using A = CirclePostDetailMoreAction;
    switch (action) {
    case A::promote: return QStringLiteral("推广帖子");
    case A::copyBody: return QStringLiteral("复制正文");
    case A::share: return QStringLiteral("分享帖子");
    case A::resubmitRejected: return QStringLiteral("重新编辑");
    case A::editPublished: return QStringLiteral("编辑帖子");
    case A::pendingEditTip: return QStringLiteral("待审核中");
    // The label states the coming change, not the present state: with commentClosed true it reads
    // 开启评论. handleDetailMoreAction negates the same flag, so text and effect must be changed
    // together.
    case A::toggleComment: return post.commentClosed.value_or(false) ? QStringLiteral("开启评论") : QStringLiteral("关闭评论");
    case A::deletePost: return QStringLiteral("删除帖子");
    case A::toggleFollow:
        // A missing author or an unset flag reads as not followed, which gives 关注用户.
        return post.author && post.author->followedByMe.value_or(false) ? QStringLiteral("取消关注") : QStringLiteral("关注用户");
    case A::reportPost: return QStringLiteral("投诉帖子");
    case A::reportAuthor: return QStringLiteral("投诉用户");
    case A::blockAuthor: return QStringLiteral("拉黑用户");
    }
    return {};
}

// The icon must be chosen by the same conditions as detailMoreLabel; otherwise a row would show
// the picture of one action beside the words of the opposite one.
QString CirclePostDetailLogic::detailMoreIcon(CirclePostDetailMoreAction action, const CirclePostEntity &post)
{
    using A = CirclePostDetailMoreAction;
    switch (action) {
    case A::promote: return QStringLiteral("assets/svgs/circle_menu_trending.svg");
    case A::copyBody: return QStringLiteral("assets/svgs/circle_menu_copy.svg");
    case A::share: return QStringLiteral("assets/svgs/circle_share.svg");
    case A::resubmitRejected:
    case A::editPublished: return QStringLiteral("assets/svgs/circle_detail_edit_note.svg");
    case A::pendingEditTip: return QStringLiteral("assets/svgs/circle_detail_pending.svg");
    case A::toggleComment:
        return post.commentClosed.value_or(false) ? QStringLiteral("assets/svgs/circle_menu_forum.svg")
                                                  : QStringLiteral("assets/svgs/circle_menu_comments_off.svg");
    case A::deletePost: return QStringLiteral("assets/svgs/circle_menu_delete.svg");
    case A::toggleFollow:
        return post.author && post.author->followedByMe.value_or(false) ? QStringLiteral("assets/svgs/circle_menu_person_remove.svg")
                                                                         : QStringLiteral("assets/svgs/circle_menu_person_add.svg");
    case A::reportPost: return QStringLiteral("assets/svgs/circle_menu_report.svg");
    case A::reportAuthor: return QStringLiteral("assets/svgs/circle_menu_person_off.svg");
    case A::blockAuthor: return QStringLiteral("assets/svgs/circle_menu_block.svg");
    }
    return {};
}

void CirclePostDetailLogic::openMoreMenu(QWidget *anchor)
{
    if (!m_state.post) return;
    // The menu runs as a detached coroutine because the click handler cannot wait for a choice.
    // The anchor travels as a QPointer, which turns null if the widget is destroyed in the
    // meantime.
    core::spawnDetached(runMoreMenu(QPointer<QWidget>(anchor)), QStringLiteral("CirclePostDetail.moreMenu"));
}

QCoro::Task<> CirclePostDetailLogic::runMoreMenu(QPointer<QWidget> anchor)
{
    // Holds the logic alive while the menu is open, since the coroutine touches members again
    // after the wait.
    auto self = shared_from_this();
    using Entry = CircleOverlayMenuEntry<int>;
    // The rows are built from this copy. handleDetailMoreAction reads m_state.post again after the
    // choice, so the action follows the record held at that moment.
    const CirclePostEntity post = *m_state.post;
    QList<Entry> entries;
    for (const CirclePostDetailMoreAction action : detailMoreActions(post)) {
        // Deleting and blocking are drawn in the red accent to set them apart from the other rows.
        const bool danger = action == CirclePostDetailMoreAction::deletePost || action == CirclePostDetailMoreAction::blockAuthor;
        const QColor color = danger ? UiStyle::redAccentColor() : ThemeUtil::titleColor();
        const QString icon = detailMoreIcon(action, post);
        const QString label = detailMoreLabel(action, post);
        // The action travels through the menu as its integer value and is cast back after the
        // choice. Icon, label and color are captured by value because these locals end with each
        // pass of the loop, while the row builder is kept in the entry.
        entries.append(Entry::item(int(action), [icon, label, color] { return CirclePostActionUtil::menuRow(icon, label, color); }, 38));
    }
    QCoro::Task<std::optional<int>> showing =
        CircleOverlayUtil::showMenu<int>(std::move(entries), anchor.data(), CirclePostActionUtil::kMenuWidth);
    const std::optional<int> chosen = co_await std::move(showing);
    // No value means the menu closed without a choice. A detail that was unmounted while the menu
    // was open must not start an action either.
    if (!chosen || !self->isMounted()) co_return;
    handleDetailMoreAction(CirclePostDetailMoreAction(*chosen));
}

void CirclePostDetailLogic::handleDetailMoreAction(CirclePostDetailMoreAction action)
{
    // Tested again although openMoreMenu did so, because the held post may have changed while the
    // menu was open.
    if (!m_state.post) return;
    using A = CirclePostDetailMoreAction;
    const CirclePostEntity &post = *m_state.post;
    switch (action) {
    case A::promote:
        if (post.id) m_dialogs->openPromotion(*post.id);
        return;
    case A::copyBody: copyPostBody(); return;
    case A::share: sharePost(); return;
    case A::resubmitRejected:
    case A::editPublished: openPostEditor(); return;
    case A::pendingEditTip: showPendingEditTip(); return;
    // Passes the wanted state, not the current one: commentClosed false or unset gives true, which
    // asks to close the comments.
    case A::toggleComment: confirmToggleCommentClosed(!post.commentClosed.value_or(false)); return;
    case A::deletePost: confirmDeletePost(); return;
    case A::toggleFollow: toggleFollowAuthor(); return;
    case A::reportPost: showReportDialog(post.id, QStringLiteral("post"), QStringLiteral("投诉帖子")); return;
    case A::reportAuthor:
        // An author record that is missing or has no id yields an empty target, and
        // showReportDialog then opens nothing.
        showReportDialog(post.author ? post.author->id : std::nullopt, QStringLiteral("user"), QStringLiteral("投诉用户"));
        return;
    case A::blockAuthor: confirmBlockAuthor(); return;
    }
}

void CirclePostDetailLogic::showReportDialog(std::optional<qint64> targetId, const QString &targetType, const QString &)
{
    // The login test comes first, so a logged-out user meets the login handling even when the
    // target has no id.
    if (!requireLogin() || !targetId) return;
    // The detail's post id goes along in both cases, so a report on a user still carries the post
    // it was made from.
    m_dialogs->openReport(targetType, *targetId, m_options.postId);
}

// ---- follow and block ------------------------------------------------------------------

void CirclePostDetailLogic::confirmBlockAuthor()
{
    // The confirm callback may be unset. Without it the block is neither asked for nor sent; the
    // other confirm methods keep the same rule.
    if (!confirm) return;
    // The dialog keeps this callback, so it holds a weak pointer: an open question does not extend
    // the life of the logic, and an answer after its end does nothing.
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    confirm(QStringLiteral("拉黑作者"), QStringLiteral("拉黑后将减少看到该作者内容，是否继续？"), QStringLiteral("拉黑"), true, [weak] {
        if (auto self = weak.lock()) self->blockAuthor();
    });
}

void CirclePostDetailLogic::blockAuthor()
{
    startAuthorToggle(true);
}

void CirclePostDetailLogic::toggleFollowAuthor()
{
    startAuthorToggle(false);
}

// Shared start of block and follow. All tests and the busy flag are settled here, before the
// coroutine exists, so a second click made while the first request is out is turned away at once.
void CirclePostDetailLogic::startAuthorToggle(bool block)
{
    // The same check goes into the coroutine and is asked again after the reply, so that an answer
    // is not applied once the check no longer holds.
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || !requireLogin()) return;
    // Collapses three possible gaps, no post, no author and no author id, into one empty value
    // that the next test rejects.
    const std::optional<qint64> authorId = m_state.post && m_state.post->author ? m_state.post->author->id : std::nullopt;
    if (m_state.actionBusy || !authorId) return;
    m_state.actionBusy = true;
    changed();
    core::spawnDetached(runAuthorToggle(check, *authorId, block),
                        block ? QStringLiteral("CirclePostDetail.block") : QStringLiteral("CirclePostDetail.follow"));
}

QCoro::Task<> CirclePostDetailLogic::runAuthorToggle(AccountRequestGuard::Check check, qint64 authorId, bool block)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(block ? API::toggleCircleUserBlock(authorId) : API::toggleCircleUserFollow(authorId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    if (reply->status == 200) {
        // The reply carries the new state, so one endpoint serves both directions. Only a JSON
        // true counts as on; any other data reads as off.
        const bool on = reply->data.is_boolean() && reply->data.get<bool>();
        if (block) {
            toast(on ? QStringLiteral("已拉黑") : QStringLiteral("已取消拉黑"));
        } else {
            // Following changes the held post, blocking does not. The post is tested again because
            // the state may have changed during the wait.
            if (m_state.post) CirclePostActionUtil::applyFollow(*m_state.post, on);
            toast(on ? QStringLiteral("已关注") : QStringLiteral("已取消关注"));
        }
        // Runs for block and follow alike, and after applyFollow, so that listeners find the new
        // follow state in the held record.
        notifyPostChanged();
        if (m_options.onRefresh) m_options.onRefresh();
    } else {
        toast(circleReplyText(*reply));
    }
    m_state.actionBusy = false;
    changed();
}

// ---- delete ----------------------------------------------------------------------------

void CirclePostDetailLogic::confirmDeletePost()
{
    if (!confirm) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    // The reason is fixed when the question is asked and travels unchanged into the request; it is
    // empty for someone who is not a community manager.
    const QString reason = isCommunityManager() ? QStringLiteral("社区管理删除") : QString();
    confirm(QStringLiteral("删除帖子"),
            QStringLiteral("确认删除这个帖子吗？删除后将不再展示，也不能继续评论、点赞或恢复。正在进行的积分推广会立即终止，已扣积分不退还。"),
            QStringLiteral("删除"), true, [weak, reason] {
                if (auto self = weak.lock())
                    core::spawnDetached(self->_deletePost(reason), QStringLiteral("CirclePostDetail.delete"));
            });
}

// The reason is taken by value because the coroutine outlives the callback that started it. The
// busy flag is raised only after the reason dialog, so cancelling there leaves nothing to reset.
QCoro::Task<> CirclePostDetailLogic::_deletePost(QString reason)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || m_state.actionBusy || !m_state.post || !m_state.post->id) co_return;
    // Copied before the first wait, so the request deletes the post that was confirmed even if the
    // held record changes while the reason dialog is open.
    const qint64 postId = *m_state.post->id;
    // A manager deleting a post of their own takes the author's route: no question about the
    // promotion, and the ordinary endpoint.
    const bool manage = isCommunityManager() && !isAuthorSelf();
    // Stays JSON null when no reason was asked for. The key is sent either way, so both endpoints
    // get a body of the same shape.
    core::Json endReason = nullptr;
    if (manage) {
        QCoro::Task<std::optional<QString>> choosing = m_dialogs->choosePromotionEndReason();
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!chosen) co_return;
        endReason = chosen->toStdString();
    }
    // The reason dialog can stay open for any length of time, so mounting and account are tested
    // anew before anything is sent.
    if (!self->isMounted() || !check()) co_return;
    m_state.actionBusy = true;
    changed();
    core::Json body{{"postId", postId}, {"promotionEndReason", endReason}, {"reason", reason.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(manage ? API::deleteCircleManagePost() : API::deleteCirclePost(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    if (reply->status == 200) {
        toast(QStringLiteral("帖子已删除"));
        // The status changes before notifyPostChanged, so that whoever is told already finds the
        // post marked as deleted.
        if (m_state.post) m_state.post->status = QString::fromLatin1(CirclePostEntity::kStatusDeleted);
        notifyPostChanged();
        closeManageDialog();
        // The manage dialog is closed first, then the detail itself. The dismissal is awaited, and
        // it may unmount the detail, which is why the flag is cleared through endAction with its
        // own mounted test.
        QCoro::Task<> closing = DialogLayer::dismiss(dialogTag());
        co_await std::move(closing);
    } else {
        toast(circleReplyText(*reply));
    }
    endAction();
}

// ---- copy, the pending edit, comments ------------------------------------------------------

void CirclePostDetailLogic::copyPostBody()
{
    if (!m_state.post) return;
    const QString text = CirclePostCopyUtil::bodyText(*m_state.post);
    // An empty body is not copied, so the clipboard keeps what it held before.
    if (text.isEmpty()) {
        toast(QStringLiteral("暂无可复制正文"));
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    toast(QStringLiteral("已复制正文"));
}

void CirclePostDetailLogic::showPendingEditTip()
{
    // Closes the manage dialog first so that the notice does not compete with it. The notice has
    // an empty callback, as it only informs.
    closeManageDialog();
    if (confirm)
        confirm(QStringLiteral("修改审核中"), QStringLiteral("这篇帖子已有修改内容在审核中，审核完成前暂不能继续编辑。"),
                QStringLiteral("知道了"), false, {});
}

// `closed` is the state to reach, and it picks the wording as well as the value sent. Both
// branches share one `run`, so the text and the request cannot differ in direction.
void CirclePostDetailLogic::confirmToggleCommentClosed(bool closed)
{
    if (!confirm) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    const auto run = [weak, closed] {
        if (auto self = weak.lock())
            core::spawnDetached(self->_updateCommentClosed(closed), QStringLiteral("CirclePostDetail.commentStatus"));
    };
    if (closed)
        confirm(QStringLiteral("关闭评论"), QStringLiteral("关闭后任何人都不能继续新增评论，现有评论不受影响。"), QStringLiteral("关闭"),
                false, run);
    else
        confirm(QStringLiteral("开启评论"), QStringLiteral("开启后用户可以继续发布评论和回复。"), QStringLiteral("开启"), false, run);
}

QCoro::Task<> CirclePostDetailLogic::_updateCommentClosed(bool closed)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || m_state.actionBusy || !m_state.post || !m_state.post->id) co_return;
    m_state.actionBusy = true;
    changed();
    core::Json body{{"postId", *m_state.post->id}, {"commentClosed", closed}};
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::updateCirclePostCommentStatus(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    const QString done = closed ? QStringLiteral("已关闭评论") : QStringLiteral("已开启评论");
    // Runs only on status 200. Capturing `this` holds because `self` lives in this frame until
    // settlePostChange, awaited below, has finished; that call also clears the busy flag.
    QCoro::Task<> settling = settlePostChange(*reply, done, [this, closed] {
        if (m_state.post) m_state.post->commentClosed = closed;
    });
    co_await std::move(settling);
}
