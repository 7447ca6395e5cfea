// The comment region of the post detail: paging the comments (a retained reload keeps
// the reader's place), the reply target, sending through the composer, support and
// oppose, pinning and deleting. Changes follow the service's replies only.

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/circle/circle_page.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/comments/circle_comment_removal.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

std::optional<qint64> circleCommentKeyOf(const CircleCommentEntity &comment)
{
    return comment.id;
}

// A root comment has both ids at 0, the same value that runSubmit sends as parentId when there is
// no reply target.
bool isRootComment(const CircleCommentEntity &comment)
{
    // A missing value counts as not 0.
    return comment.parentId.value_or(-1) == 0 && comment.rootId.value_or(-1) == 0;
}

} // namespace

QString CirclePostDetailLogic::commentKey(qint64 id)
{
    return QStringLiteral("circle_post_comment_%1").arg(id);
}

// With an id the key survives a reload. Without one it is built from the object's address, so it
// holds only for that very object and a copy gets another key. The "#" keeps the two forms apart.
QString CirclePostDetailLogic::commentKey(const CircleCommentEntity &comment)
{
    if (comment.id) return commentKey(*comment.id);
    return QStringLiteral("circle_post_comment_#%1").arg(quintptr(&comment));
}

// A manager reading through the manage endpoints may load comments of an unpublished post; other
// readers need a published one.
bool CirclePostDetailLogic::canLoadComments() const
{
    return useManageApi() || canInteract();
}

// Names closed comments as the cause when the post says so. A missing post gets the general
// refusal.
void CirclePostDetailLogic::toastCommentRefusal()
{
    const bool closed = m_state.post && m_state.post->commentClosed.value_or(false);
    toast(QString::fromUtf8(closed ? kCommentsClosed : kNotCommentable));
}

// ---- loading -------------------------------------------------------------------------

QCoro::Task<> CirclePostDetailLogic::_loadComments(bool reset, std::optional<qint64> addedRootId, QSet<qint64> relocatedIds,
                                                   bool retainLoaded)
{
    auto self = shared_from_this();
    if (m_disposed) co_return;
    if (!canLoadComments()) {
        // Comments may not be read in this state, so a load still under way is invalidated and the
        // region returns to an empty first page. Both flags are cleared here because the
        // invalidated load will not clear them.
        m_commentLoader.invalidate();
        m_state.comments.clear();
        m_state.commentPage = 1;
        m_state.commentTotalPages = 1;
        m_state.loadingComments = false;
        m_state.loadingMoreComments = false;
        changed();
        co_return;
    }
    // Applies to loading more only: it stops while a load is running or when the last page is in.
    // A reset passes through, even during another load.
    if (!reset && (m_commentLoader.loading() || m_commentLoader.currentPage() >= m_commentLoader.totalPages())) co_return;
    m_state.loadingComments = reset;
    m_state.loadingMoreComments = !reset;
    changed();

    const bool manage = useManageApi();
    const qint64 postId = m_options.postId;
    API api = manage ? API::getCircleManagePostComments(postId) : API::getCirclePostComments(postId);
    core::Json query{{"pageSize", kCommentPageSize}, {"sortType", m_state.commentSortType.toStdString()}};
    // The author filter goes out with the public endpoint only, which is why the test on
    // addedRootId below disregards the filter in manage mode.
    if (!manage) query["onlyAuthor"] = m_state.onlyAuthorComments;

    std::optional<ResponseEntity> reply;
    if (retainLoaded) {
        QSet<qint64> required;
        // These ids have to turn up again in a retained reload. Relocated comments are left out,
        // since a change of pin can move them to a page that was not loaded. Deleted ones are no
        // longer in the list, because runDeleteComment removes them before it calls this.
        for (const CircleCommentEntity &comment : std::as_const(m_state.comments))
            if (comment.id && !relocatedIds.contains(*comment.id)) required.insert(*comment.id);
        // A new root comment is demanded only if the last page was already in, as it may otherwise
        // belong to a page the reader has not reached. It is also left out when the author filter
        // would hide it, that is, when the filter is on, the public endpoint is used and the
        // reader is not the author.
        const bool lastPageIn = m_commentLoader.currentPage() >= m_commentLoader.totalPages();
        if (lastPageIn && addedRootId && (manage || !m_state.onlyAuthorComments || isAuthorSelf()))
            required.insert(*addedRootId);
        CircleListLoader::SatisfiedFn satisfied = [required](const core::Json &items) {
            QSet<qint64> seen;
            for (const core::Json &item : items)
                if (item.is_object() && item.contains("id") && item["id"].is_number_integer())
                    seen.insert(item["id"].get<qint64>());
            // Holds once each required id is among the items. With nothing required it is true at
            // once.
            return std::all_of(required.begin(), required.end(), [&](qint64 id) { return seen.contains(id); });
        };
        QCoro::Task<std::optional<ResponseEntity>> loading =
            m_commentLoader.reloadLoaded(std::move(api), std::move(satisfied), std::move(query));
        reply = co_await std::move(loading);
    } else {
        QCoro::Task<std::optional<ResponseEntity>> loading = m_commentLoader.load(std::move(api), reset, nullptr, std::move(query));
        reply = co_await std::move(loading);
    }
    // Superseded or the account not ready: the newer load clears the flags.
    if (!reply || !self->isMounted()) co_return;
    // The flags are cleared after this call whatever it finds, so a page that cannot be used still
    // ends the spinner.
    takeCommentPage(*reply, reset, retainLoaded, relocatedIds);
    m_state.loadingComments = false;
    m_state.loadingMoreComments = false;
    changed();
}

// Moves one answer into the comment list. A refusal or an unreadable page shows a toast and leaves
// the list and the page numbers as they were.
void CirclePostDetailLogic::takeCommentPage(const ResponseEntity &reply, bool replace, bool retained,
                                            const QSet<qint64> &relocatedIds)
{
    if (reply.status != 200 || !reply.data.is_object()) {
        toast(reply.message.isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage) : reply.message);
        return;
    }
    PageEntity page;
    try {
        page = circlePageFromJson(reply.data);
    } catch (const std::exception &) {
        toast(QString::fromUtf8(CircleListLoader::kInvalidPageMessage));
        return;
    }
    QList<CircleCommentEntity> incoming;
    incoming.reserve(qsizetype(page.list.size()));
    int skipped = 0;
    for (const core::Json &item : page.list) {
        if (!item.is_object()) {
            ++skipped;
            continue;
        }
        try {
            incoming.append(CircleCommentEntity::fromJson(item));
        } catch (const std::exception &) {
            // One unreadable comment must not cost the page (nor leave the spinner on).
            ++skipped;
        }
    }
    if (skipped)
        LogUtil::w(QStringLiteral("社区评论有 %1 条无法读取，已跳过 postId=%2").arg(skipped).arg(m_options.postId));
    // The last argument is true for a retained reload, for a reset and for an answer that is page
    // 1. It is false only for a further page, such as page 2 asked for by loadMoreComments.
    mergeCircleItems(m_state.comments, incoming, circleCommentKeyOf, retained || replace || page.currentPage == 1);
    m_state.commentPage = page.currentPage;
    m_state.commentTotalPages = page.totalPage;
    // The ids go along even when the set is empty, which clears the exclusions of an earlier
    // reload.
    if (retained) retainCommentPosition(relocatedIds);
}

void CirclePostDetailLogic::loadMoreComments()
{
    if (m_disposed) return;
    core::spawnDetached(_loadComments(false), QStringLiteral("CirclePostDetail.moreComments"));
}

void CirclePostDetailLogic::setCommentSortType(const QString &sortType)
{
    // Choosing the current order again must not throw away the loaded pages, which the reset below
    // would do.
    if (sortType == m_state.commentSortType) return;
    m_state.commentSortType = sortType;
    m_state.expandedReplyIds.clear();
    changed();
    core::spawnDetached(_loadComments(true), QStringLiteral("CirclePostDetail.sortComments"));
}

void CirclePostDetailLogic::toggleOnlyAuthorComments()
{
    m_state.onlyAuthorComments = !m_state.onlyAuthorComments;
    m_state.expandedReplyIds.clear();
    changed();
    core::spawnDetached(_loadComments(true), QStringLiteral("CirclePostDetail.onlyAuthor"));
}

void CirclePostDetailLogic::toggleReplies(const CircleCommentEntity &comment)
{
    if (!comment.id) return;
    // remove() returns true when the id was in the set, so one call both closes open replies and
    // tells whether they have to be opened.
    if (!m_state.expandedReplyIds.remove(*comment.id)) m_state.expandedReplyIds.insert(*comment.id);
    changed();
}

// ---- the reply target ------------------------------------------------------------------

void CirclePostDetailLogic::prepareReply(const CircleCommentEntity &comment)
{
    if (!requireLogin()) return;
    if (!canCreateComment()) {
        toastCommentRefusal();
        return;
    }
    switchReplyTarget(comment);
}

void CirclePostDetailLogic::switchReplyTarget(const std::optional<CircleCommentEntity> &target)
{
    // A send whose outcome is unclear is retried against the same target.
    if (m_composer->sending() || m_composer->resultUnconfirmed()) return;
    const std::optional<qint64> current = m_state.replyTarget ? m_state.replyTarget->id : std::nullopt;
    const std::optional<qint64> wanted = target ? target->id : std::nullopt;
    // Presence is compared as well as the id, because a target without an id and no target at all
    // both give nullopt.
    if (bool(m_state.replyTarget) == bool(target) && current == wanted) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    // May run much later, from the dialog. It therefore holds a weak pointer and its own copy of
    // the target, and looks again whether the page is still there. The draft is emptied before the
    // new target is set.
    const auto apply = [weak, target] {
        auto self = weak.lock();
        if (!self || !self->isMounted()) return;
        self->m_composer->reset();
        self->m_state.replyTarget = target;
        self->changed();
    };
    // Without a confirm handler the switch goes ahead at once, and a draft is dropped without a
    // question.
    if (m_composer->hasContent() && confirm) {
        confirm(QStringLiteral("已有未发送内容"), QStringLiteral("切换回复对象会放弃当前草稿及图片，是否继续？"),
                QStringLiteral("放弃并切换"), false, apply);
        return;
    }
    apply();
}

// ---- sending -------------------------------------------------------------------------

void CirclePostDetailLogic::submitComment()
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check()) return;
    if (!requireLogin()) return;
    if (!canCreateComment()) {
        toastCommentRefusal();
        return;
    }
    // The flag is set before the coroutine is spawned, so a second tap in between stops here. It
    // stays set until runSubmit has finished the reloads too.
    if (m_state.submittingComment || !m_state.post || !m_state.post->id) return;
    m_state.submittingComment = true;
    changed();
    core::spawnDetached(runSubmit(check), QStringLiteral("CirclePostDetail.submitComment"));
}

QCoro::Task<> CirclePostDetailLogic::runSubmit(AccountRequestGuard::Check check)
{
    auto self = shared_from_this();
    const bool reply = m_state.replyTarget.has_value();
    // 0 stands for a comment on the post itself. Whether this is a reply is noted before the wait,
    // since the target is reset afterwards and the toast and addedRootId still depend on it.
    const qint64 parentId = reply ? m_state.replyTarget->id.value_or(0) : 0;
    // The local shared pointer keeps the composer alive across the wait.
    std::shared_ptr<CircleCommentComposer> composer = m_composer;
    QCoro::Task<std::optional<ResponseEntity>> sending = composer->submit(m_options.postId, parentId);
    const std::optional<ResponseEntity> result = co_await std::move(sending);
    // After an account change onAccountInvalidated has already cleared submittingComment, so
    // nothing is written here.
    if (!check()) co_return;
    // The composer gave no reply to act on: the flag is released and neither the reply target nor
    // the composer is reset here.
    if (!result) {
        m_state.submittingComment = false;
        changed();
        co_return;
    }
    if (self->isMounted() && result->status == 200) {
        std::optional<CircleCommentEntity> created;
        if (result->data.is_object()) {
            try {
                // The comment counts as published even if the answer cannot be read. What is lost
                // is the reward and the id that the reload would look for.
                created = CircleCommentEntity::fromJson(result->data);
            } catch (const std::exception &) {
                LogUtil::w(QStringLiteral("新评论无法读取 postId=%1").arg(m_options.postId));
            }
        }
        // The gold counts only when the answer marks the red packet as claimed. Anything below 1
        // gets the plain toast; a reward of 5 opens the reward display and refreshes the user's
        // data.
        const qint64 reward =
            created && created->redPacketClaimed.value_or(false) ? created->redPacketGold.value_or(0) : 0;
        if (reward < 1) {
            toast(reply ? QStringLiteral("回复已发布") : QStringLiteral("评论已发布"));
        } else {
            if (showRedPacketReward) showRedPacketReward(reward);
            core::spawnDetached(Account::instance().updateUserInfo(), QStringLiteral("CirclePostDetail.rewardGold"));
        }
        composer->reset(true);
        m_state.replyTarget.reset();
        // Raised before changed(), so the listener sees the new retain version in the same call
        // that shows the emptied composer.
        retainCommentPosition();
        changed();
        std::optional<qint64> addedRootId;
        // Only a root comment is looked for in the reloaded list. A reply sits within its root's
        // replies, where the test in _loadComments does not look.
        if (!reply && created) addedRootId = created->id;
        // QCoro tasks start when called, so both loads are under way before the first is awaited.
        // The detail load gets false for refreshComments, otherwise it would start a comment load
        // of its own with a plain reset.
        QCoro::Task<> detail = _loadDetail(true, false);
        QCoro::Task<> comments = _loadComments(true, addedRootId, {}, true);
        co_await std::move(detail);
        co_await std::move(comments);
    } else if (self->isMounted()) {
        toast(result->message);
    }
    if (!self->isMounted()) co_return;
    m_state.submittingComment = false;
    changed();
}

// ---- support and oppose ----------------------------------------------------------------

int CirclePostDetailLogic::reactionOf(const core::Json &data)
{
    // Accepts the reaction as a whole number, a decimal or a text: 1, 1.0 and " 1 " all give 1.
    // Text that is no number, null and other types give 0, which runReaction takes as no reaction.
    if (data.is_number_integer()) return int(data.get<qint64>());
    if (data.is_number()) return int(data.get<double>());
    if (data.is_string()) {
        bool ok = false;
        const int value = QString::fromStdString(data.get<std::string>()).trimmed().toInt(&ok);
        return ok ? value : 0;
    }
    return 0;
}

void CirclePostDetailLogic::reactComment(const CircleCommentEntity &comment, int reaction)
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || !requireLogin() || !canInteract() || !comment.id) return;
    // One request at a time for a comment; others can be reacted to meanwhile. The coroutine gets
    // the id by value, because the comment itself may be replaced by a reload.
    if (m_state.reactingCommentIds.contains(*comment.id)) return;
    m_state.reactingCommentIds.insert(*comment.id);
    changed();
    core::spawnDetached(runReaction(check, *comment.id, reaction), QStringLiteral("CirclePostDetail.react"));
}

namespace {

// Searches the roots and one level of replies. The pointer leads into the list and holds only
// until the list changes, so it must not be kept across a co_await.
CircleCommentEntity *findCircleComment(QList<CircleCommentEntity> &comments, qint64 id)
{
    for (CircleCommentEntity &comment : comments) {
        if (comment.id == id) return &comment;
        for (CircleCommentEntity &reply : comment.replies)
            if (reply.id == id) return &reply;
    }
    return nullptr;
}

} // namespace

QCoro::Task<> CirclePostDetailLogic::runReaction(AccountRequestGuard::Check check, qint64 commentId, int reaction)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(API::reactCircleComment(), {.data = core::Json{{"commentId", commentId}, {"reaction", reaction}}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // Leaves without touching the set of busy ids; after an account change onAccountInvalidated
    // has emptied it.
    if (!reply || !check() || !self->isMounted()) co_return;
    if (reply->status == 200) {
        // Looked up after the wait because the list may have been reloaded. If the comment is gone
        // there is nothing to update.
        if (CircleCommentEntity *comment = findCircleComment(m_state.comments, commentId)) {
            const qint64 before = comment->myReaction.value_or(0);
            // The server's answer decides, not the reaction that was asked for. The old reaction
            // is taken out of the counts and the new one put in: with support 5, oppose 2 and a
            // change from 1 to -1, the counts become 4 and 3. An unchanged reaction cancels out.
            const int now = reactionOf(reply->data);
            qint64 support = comment->supportCount.value_or(0);
            qint64 oppose = comment->opposeCount.value_or(0);
            if (before == 1) --support;
            if (before == -1) --oppose;
            if (now == 1) ++support;
            if (now == -1) ++oppose;
            // Loaded counts can lag behind the reader's own reaction. A support count of 0 with a
            // withdrawn support would give -1 and is held at 0.
            comment->supportCount = std::clamp<qint64>(support, 0, kCountCeiling);
            comment->opposeCount = std::clamp<qint64>(oppose, 0, kCountCeiling);
            comment->myReaction = now;
        }
    } else {
        toast(circleReplyText(*reply));
    }
    m_state.reactingCommentIds.remove(commentId);
    changed();
}

// ---- pinning ---------------------------------------------------------------------------

bool CirclePostDetailLogic::canSetCommentTop(const CircleCommentEntity &comment) const
{
    if (!isCommunityManager() || !m_state.post) return false;
    if (m_state.post->status.value_or(QString()) == QLatin1String(CirclePostEntity::kStatusDeleted)) return false;
    if (!comment.id || comment.deleted.value_or(false) || !isRootComment(comment)) return false;
    // A pinned comment can be unpinned even when the post is no longer published. Pinning a new
    // one needs a published post.
    return comment.top.value_or(false) || canInteract();
}

void CirclePostDetailLogic::confirmCommentTop(const CircleCommentEntity &comment)
{
    // One change of pin at a time for the whole post, since pinning one comment also replaces
    // another.
    if (!canSetCommentTop(comment) || m_state.topUpdatingCommentId) return;
    const bool active = !comment.top.value_or(false);
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    // The dialog answers later, when the caller's reference may be gone, so a copy is captured.
    const CircleCommentEntity target = comment;
    const auto onConfirm = [weak, target, active] {
        if (auto self = weak.lock()) self->setCommentTop(target, active);
    };
    if (!confirm) return;
    if (active)
        confirm(QStringLiteral("置顶评论"), QStringLiteral("置顶后该评论将显示在评论区顶部，每帖最多置顶一条，将替换原有置顶评论。"),
                QStringLiteral("置顶"), false, onConfirm);
    else
        confirm(QStringLiteral("取消置顶"), QStringLiteral("取消后该评论将恢复原有排序，确认取消置顶吗？"),
                QStringLiteral("取消置顶"), false, onConfirm);
}

void CirclePostDetailLogic::setCommentTop(const CircleCommentEntity &comment, bool active)
{
    const AccountRequestGuard::Check check = accountRequest();
    // Checked again because the post may have changed while the dialog was open. canSetCommentTop
    // also ensures that the comment has an id, on which the reads below rely.
    if (!check() || !canSetCommentTop(comment) || m_state.topUpdatingCommentId) return;
    // Collects the comments whose place may change. Pinning 42 while 7 is pinned gives {42, 7};
    // unpinning 7 gives {7}.
    QSet<qint64> relocated{*comment.id};
    if (active)
        for (const CircleCommentEntity &loaded : std::as_const(m_state.comments))
            if (loaded.id && loaded.top.value_or(false)) relocated.insert(*loaded.id);
    m_state.topUpdatingCommentId = *comment.id;
    changed();
    core::spawnDetached(runCommentTop(check, *comment.id, active, relocated), QStringLiteral("CirclePostDetail.commentTop"));
}

QCoro::Task<> CirclePostDetailLogic::runCommentTop(AccountRequestGuard::Check check, qint64 commentId, bool active,
                                                   QSet<qint64> relocated)
{
    auto self = shared_from_this();
    core::Json body{{"postId", m_options.postId}, {"commentId", commentId}, {"active", active}};
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::setCircleCommentTop(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !self->isMounted() || !check()) co_return;
    if (reply->status == 200) {
        toast(active ? QStringLiteral("评论已置顶") : QStringLiteral("已取消置顶"));
        // The relocated ids are exempt from the required ones in the reload and are then handed to
        // retainCommentPosition as excluded.
        QCoro::Task<> reloading = _loadComments(true, std::nullopt, relocated, true);
        co_await std::move(reloading);
    } else {
        toast(circleReplyText(*reply));
    }
    // Tested again because the reload is a second wait. Until then the id stays set and blocks
    // another change of pin.
    if (!self->isMounted() || !check()) co_return;
    m_state.topUpdatingCommentId.reset();
    changed();
}

// ---- deleting --------------------------------------------------------------------------

void CirclePostDetailLogic::confirmDeleteComment(const CircleCommentEntity &comment)
{
    if (!comment.id || m_state.deletingCommentIds.contains(*comment.id) || !confirm) return;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    const CircleCommentEntity target = comment;
    // A missing parentId counts as a root here and gives the wording about replies, whereas
    // isRootComment takes a missing value as not a root.
    const QString message = comment.parentId.value_or(0) != 0 ? QStringLiteral("确认删除这条回复吗？")
                                                             : QStringLiteral("删除后关联回复也会被删除，确认删除吗？");
    confirm(QStringLiteral("删除评论"), message, QStringLiteral("删除"), true, [weak, target] {
        if (auto self = weak.lock()) self->deleteComment(target);
    });
}

void CirclePostDetailLogic::deleteComment(const CircleCommentEntity &comment)
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check() || !comment.id) return;
    if (m_state.deletingCommentIds.contains(*comment.id)) return;
    m_state.deletingCommentIds.insert(*comment.id);
    changed();
    core::spawnDetached(runDeleteComment(check, comment), QStringLiteral("CirclePostDetail.deleteComment"));
}

// The comment is taken by value, as the caller's reference need not last beyond the first wait.
// deleteComment has made sure that it has an id.
QCoro::Task<> CirclePostDetailLogic::runDeleteComment(AccountRequestGuard::Check check, CircleCommentEntity comment)
{
    auto self = shared_from_this();
    const qint64 id = *comment.id;
    API api = isCommunityManager() ? API::deleteCircleManageComment(id) : API::deleteCircleComment(id);
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(std::move(api));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    if (reply->status == 200) {
        toast(QStringLiteral("已删除"));
        // Each id reported as removed is also dropped from the sets kept per comment, so no open,
        // reacting or deleting mark stays behind for a comment that is gone.
        const QSet<qint64> removed = removeCircleComment(m_state.comments, id);
        for (qint64 gone : removed) {
            m_state.expandedReplyIds.remove(gone);
            m_state.reactingCommentIds.remove(gone);
            m_state.deletingCommentIds.remove(gone);
        }
        // The block on pinning would otherwise wait on a comment that no longer exists.
        if (m_state.topUpdatingCommentId && removed.contains(*m_state.topUpdatingCommentId))
            m_state.topUpdatingCommentId.reset();
        retainCommentPosition();
        changed();
        // Both loads start at once, as after sending. The list has already lost the deleted
        // comments, so the retained reload does not look for them.
        QCoro::Task<> detail = _loadDetail(true, false);
        QCoro::Task<> comments = _loadComments(true, std::nullopt, {}, true);
        co_await std::move(detail);
        co_await std::move(comments);
    } else {
        toast(circleReplyText(*reply));
    }
    if (!self->isMounted() || !check()) co_return;
    // Needed after a refusal, so that the comment can be deleted again. After a success the id has
    // usually gone already and this does nothing.
    m_state.deletingCommentIds.remove(id);
    changed();
}

void CirclePostDetailLogic::reportComment(const CircleCommentEntity &comment)
{
    if (!comment.id) return;
    showReportDialog(comment.id, QStringLiteral("comment"), QStringLiteral("投诉评论"));
}

// ---- the sort menu ---------------------------------------------------------------------

QString CirclePostDetailLogic::commentSortLabel(const QString &sortType)
{
    if (sortType == QLatin1String("hot")) return QStringLiteral("最热");
    if (sortType == QLatin1String("old")) return QStringLiteral("最早");
    // "new" has no test of its own: it and any unlisted value get this label.
    return QStringLiteral("最新");
}

void CirclePostDetailLogic::showCommentSortMenu(QWidget *anchor)
{
    // The QPointer turns null if the anchor widget is destroyed before the menu is shown.
    core::spawnDetached(runSortMenu(QPointer<QWidget>(anchor)), QStringLiteral("CirclePostDetail.sortMenu"));
}

QCoro::Task<> CirclePostDetailLogic::runSortMenu(QPointer<QWidget> anchor)
{
    auto self = shared_from_this();
    using Entry = CircleOverlayMenuEntry<QString>;
    QList<Entry> entries;
    for (const char *value : {"new", "hot", "old"}) {
        const QString v = QString::fromLatin1(value);
        const bool current = v == m_state.commentSortType;
        const QString label = commentSortLabel(v);
        // The row builder captures the label and the mark by value, so it does not depend on the
        // loop's variables when it runs.
        entries.append(Entry::item(v, [label, current] { return circleMenuTextRow(label, current); }, 42));
    }
    QCoro::Task<std::optional<QString>> showing = CircleOverlayUtil::showMenu<QString>(std::move(entries), anchor.data(), 112);
    const std::optional<QString> chosen = co_await std::move(showing);
    // Closing the menu without a choice changes nothing. Choosing the current order is stopped in
    // setCommentSortType.
    if (!chosen || !self->isMounted()) co_return;
    setCommentSortType(*chosen);
}
