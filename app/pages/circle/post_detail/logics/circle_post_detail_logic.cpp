/*
 * Loads one post and carries out the reader's actions on it, keeping what the screen shows in
 * m_state. create() builds the object, start() binds it to the account and sends the first load,
 * and dispose() ends it. An action typically takes a check, sets its busy flag and spawns a
 * coroutine, which holds the object by shared_from_this() and tests isMounted() and check() after
 * a wait before it writes state. onAccountInvalidated() empties the state and the busy flags,
 * which is why a coroutine whose check fails can simply leave.
 */
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_account_binding.h"
#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QWidget>

#include <algorithm>

namespace {

// The reply's message, or a short text when a refusal came without one.
QString circleDetailRefusal(const ResponseEntity &reply)
{
    // Trimmed only to test for blanks; a message with text in it is shown as it came.
    const QString message = reply.message.trimmed();
    return message.isEmpty() ? QString::fromUtf8(CirclePostDetailLogic::kActionFailed) : reply.message;
}

} // namespace

// The object has to be held by a shared_ptr, since its coroutines and callbacks use
// shared_from_this() and weak_from_this(). Nothing is requested before start(). The dialogs must
// be given, as they are used without a test; missing actions are replaced by a default object.
std::shared_ptr<CirclePostDetailLogic> CirclePostDetailLogic::create(QWidget *host, CirclePostDetailOptions options,
                                                                     std::shared_ptr<CircleCommunityDialogs> dialogs,
                                                                     std::shared_ptr<CirclePostDetailActions> actions)
{
    std::shared_ptr<CirclePostDetailLogic> logic(new CirclePostDetailLogic());
    logic->m_host = host;
    logic->m_options = std::move(options);
    logic->m_dialogs = std::move(dialogs);
    logic->m_actions = actions ? std::move(actions) : std::make_shared<CirclePostDetailActions>();
    // A post handed in by the opener can be shown before the first load answers. It also decides
    // in useManageApi which endpoint that load takes.
    logic->m_state.post = logic->m_options.initialPost;
    logic->m_state.pendingScrollToComments = logic->m_options.scrollToComments;
    logic->m_state.sessionGeneration = Account::instance().sessionGeneration();
    logic->m_composer = CircleCommentComposer::create();
    return logic;
}

CirclePostDetailLogic::~CirclePostDetailLogic()
{
    dispose();
}

void CirclePostDetailLogic::start()
{
    // Runs once: a second call would bind to the account and load again.
    if (m_started || m_disposed || !m_host) return;
    m_started = true;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    // The binding comes before the load because accountRequest reads m_binding. It gets a weak
    // pointer, so it does not keep this object alive.
    m_binding = circleAccountBinding(m_host, weak, &CirclePostDetailLogic::onAccountInvalidated, &CirclePostDetailLogic::onAccountRefresh,
                                     &CirclePostDetailLogic::changed);
    loadDetail();
}

void CirclePostDetailLogic::dispose()
{
    if (m_disposed) return;
    // Set before the rest is taken down, so isMounted() is already false and changed() stays
    // silent during the teardown. It also makes the destructor's call harmless after an explicit
    // dispose().
    m_disposed = true;
    m_commentLoader.dispose();
    if (m_composer) m_composer->dispose();
    if (m_binding) {
        m_binding->guard().dispose();
        if (m_host) m_binding->deleteLater();
        m_binding = nullptr;
    }
}

bool CirclePostDetailLogic::isMounted() const
{
    return !m_disposed && m_host;
}

void CirclePostDetailLogic::changed()
{
    if (isMounted() && onChanged) onChanged();
}

void CirclePostDetailLogic::toast(const QString &message) const
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePostDetail.toast"));
}

AccountRequestGuard::Check CirclePostDetailLogic::accountRequest(const QString &key)
{
    return circleAccountRequest(m_binding, key);
}

QString CirclePostDetailLogic::dialogTag() const
{
    // The post's id is part of the tag, so close() dismisses the dialog of this post and not that
    // of another.
    return QString::fromLatin1(kDialogTagPrefix) + QString::number(m_options.postId);
}

QString CirclePostDetailLogic::confirmDialogTag() const
{
    return QString::fromLatin1(kConfirmTagPrefix) + QString::number(m_options.postId);
}

// ---- tests ---------------------------------------------------------------------------

bool CirclePostDetailLogic::isLoggedIn() const
{
    return Account::instance().isLogin();
}

bool CirclePostDetailLogic::isAuthorSelf() const
{
    const auto &user = Account::instance().user();
    // An unknown id on either side counts as not the author, so two missing ids never match.
    if (!isLoggedIn() || !user || !user->userId) return false;
    if (!m_state.post || !m_state.post->author || !m_state.post->author->id) return false;
    return *user->userId == *m_state.post->author->id;
}

bool CirclePostDetailLogic::canInteract() const
{
    return m_state.post && m_state.post->isPublished();
}

bool CirclePostDetailLogic::isCommunityManager() const
{
    const auto &user = Account::instance().user();
    return user && user->communityRole && *user->communityRole == QLatin1String("1");
}

bool CirclePostDetailLogic::useManageApi() const
{
    if (!isCommunityManager()) return false;
    if (m_options.openInManageMode) return true;
    // A manager switches to the manage endpoints when the post at hand is not published. While no
    // post is held the public ones are used, unless the page was opened in manage mode.
    return m_state.post && !m_state.post->isPublished();
}

bool CirclePostDetailLogic::canCreateComment() const
{
    // canInteract() has to come first, as it proves that a post is held before the second test
    // reads it.
    return canInteract() && !m_state.post->commentClosed.value_or(false);
}

bool CirclePostDetailLogic::isPollOptionChosen(const CirclePollEntity &poll, const CirclePollOptionEntity &option) const
{
    // An option is shown as chosen if the server marks it, if the reader has ticked it locally, or
    // if it is among the poll's own record of the reader's choices.
    if (option.selected.value_or(false)) return true;
    if (!option.id) return false;
    return m_state.selectedPollOptionIds.contains(*option.id) || poll.myOptionIds.contains(*option.id);
}

// ---- loading -------------------------------------------------------------------------

bool CirclePostDetailLogic::requireLogin()
{
    if (isLoggedIn()) return true;
    // Opens the login and returns false. The caller stops there, and the action is not taken up
    // again after the login.
    m_dialogs->openLogin();
    return false;
}

void CirclePostDetailLogic::loadDetail(bool notify, bool refreshComments)
{
    if (m_disposed) return;
    core::spawnDetached(_loadDetail(notify, refreshComments), QStringLiteral("CirclePostDetail.loadDetail"));
}

void CirclePostDetailLogic::reseedPoll()
{
    // Local ticks are dropped in favour of the choices in the post, without duplicates: 3, 3, 5
    // becomes 3, 5. A post without a poll leaves the list empty.
    m_state.selectedPollOptionIds.clear();
    if (m_state.post && m_state.post->poll)
        for (qint64 id : m_state.post->poll->myOptionIds)
            if (!m_state.selectedPollOptionIds.contains(id)) m_state.selectedPollOptionIds.append(id);
}

// Raises the version by which a listener can tell that the place has to be kept. Without a set,
// the excluded ids of the previous call stay in force; an empty set clears them.
void CirclePostDetailLogic::retainCommentPosition(std::optional<QSet<qint64>> excludedIds)
{
    ++m_state.commentRetainVersion;
    if (excludedIds) m_state.retainExcludedIds = std::move(*excludedIds);
}

// Reads the post and puts it in place of the one held. With refreshComments the comments are
// loaded anew from the first page; without it they stay, and their position is retained.
QCoro::Task<> CirclePostDetailLogic::_loadDetail(bool notify, bool refreshComments)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("detail"));
    if (!check()) co_return;
    m_state.loadingDetail = true;
    changed();
    const qint64 postId = m_options.postId;
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(
        useManageApi() ? API::getCircleManagePostDetail(postId) : API::getCirclePostDetail(postId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // An answer for a page that is gone or an account that has changed is dropped whole.
    if (!reply || !self->isMounted() || !check()) co_return;

    std::optional<CirclePostEntity> loaded;
    bool unreadable = false;
    if (reply->status == 200 && reply->data.is_object()) {
        try {
            loaded = CirclePostEntity::fromJson(reply->data);
            // An answer without the post's id is no post: it would empty the screen.
            if (!loaded->id) {
                loaded.reset();
                unreadable = true;
                LogUtil::w(QStringLiteral("社区帖子详情缺少帖子 postId=%1").arg(postId));
            }
        } catch (const std::exception &e) {
            // A post that cannot be read is a failed load: the one on screen stays.
            unreadable = true;
            LogUtil::e(QStringLiteral("社区帖子详情无法读取 postId=%1, error=%2").arg(postId).arg(QString::fromUtf8(e.what())),
                       {}, false);
        }
    }
    // On failure the held post and its comments stay. The saved scroll offset and the pending
    // scroll to the comments are not used up either, so a later load that succeeds can still apply
    // them.
    if (!loaded) {
        m_state.loadingDetail = false;
        changed();
        toast(unreadable ? QString::fromUtf8(kUnreadable) : circleDetailRefusal(*reply));
        co_return;
    }

    m_state.post = std::move(loaded);
    // Must follow the new post, which it reads. Ticks not yet sent are lost with each successful
    // load.
    reseedPoll();
    m_state.loadingDetail = false;
    if (!refreshComments) retainCommentPosition();
    changed();

    // Taken and cleared in one step, so an offset is applied by one load only.
    const std::optional<double> offset = std::exchange(m_state.retainedScrollOffset, std::nullopt);
    const auto restoreOffset = [this, check, offset] {
        if (!offset) return;
        const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
        // Waits for the next frame, when the page has had a chance to lay out the new content, and
        // then checks once more that page and account are the same.
        core::Scheduler::instance().nextFrame(
            [weak, check, offset] {
                auto logic = weak.lock();
                if (!logic || !logic->isMounted() || !check() || !logic->jumpToOffset) return;
                logic->jumpToOffset(*offset);
            },
            m_host);
    };
    if (notify) notifyPostChanged();
    // The reader goes back to where they were once the comments beneath the post are in:
    // restored over the post alone, the offset would be clamped short of the page.
    if (refreshComments) {
        QCoro::Task<> loading = _loadComments(true);
        co_await std::move(loading);
    }
    // The comments may have taken a while, so page and account are tested again before anything
    // scrolls.
    if (!self->isMounted() || !check()) co_return;
    restoreOffset();
    runPendingScrollToComments();
}

void CirclePostDetailLogic::runPendingScrollToComments()
{
    if (!m_state.pendingScrollToComments) return;
    // Cleared before the jump is scheduled, so later loads do not pull the reader back to the
    // comments.
    m_state.pendingScrollToComments = false;
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame(
        [weak] {
            auto logic = weak.lock();
            if (logic && logic->isMounted() && logic->scrollToCommentsHeader) logic->scrollToCommentsHeader();
        },
        m_host);
}

void CirclePostDetailLogic::scrollToComments()
{
    if (scrollToCommentsHeader) scrollToCommentsHeader();
}

// Clears what belongs to the account that was active. If the session is the same, the draft, the
// reply target and the open replies survive, and only the loaded data and the busy flags go.
void CirclePostDetailLogic::onAccountInvalidated()
{
    const qint64 generation = Account::instance().sessionGeneration();
    if (generation != m_state.sessionGeneration) {
        // Another session: the unsent comment belongs to the account that left.
        m_state.sessionGeneration = generation;
        m_composer->reset();
        m_state.replyTarget.reset();
        m_state.expandedReplyIds.clear();
    }
    // Read before the post and comments are cleared, while the page still has its full height.
    // _loadDetail restores the offset later.
    if (scrollOffset)
        if (const std::optional<double> offset = scrollOffset()) m_state.retainedScrollOffset = offset;
    // A comment page still on its way must not be merged into the emptied list.
    m_commentLoader.invalidate();
    m_state.post.reset();
    m_state.comments.clear();
    m_state.selectedPollOptionIds.clear();
    m_state.reactingCommentIds.clear();
    m_state.deletingCommentIds.clear();
    m_state.topUpdatingCommentId.reset();
    // Set although no request is sent from here, so the emptied page counts as loading.
    m_state.loadingDetail = true;
    m_state.loadingComments = false;
    m_state.loadingMoreComments = false;
    m_state.commentPage = 1;
    m_state.commentTotalPages = 1;
    // The coroutines behind these flags return without resetting them once their check fails, so
    // without this a button could stay blocked.
    m_state.likeBusy = false;
    m_state.favoriteBusy = false;
    m_state.submittingComment = false;
    m_state.actionBusy = false;
    m_state.votingPoll = false;
    m_state.supportingAuthor = false;
}

// ---- small operations ----------------------------------------------------------------

void CirclePostDetailLogic::notifyPostChanged()
{
    // Both callbacks are optional. The feed refresh is called even when no post is held.
    if (m_options.onPostChanged && m_state.post) m_options.onPostChanged(*m_state.post);
    if (m_options.onFeedRefresh) m_options.onFeedRefresh();
}

void CirclePostDetailLogic::close()
{
    core::spawnDetached(DialogLayer::dismiss(dialogTag()), QStringLiteral("CirclePostDetail.close"));
}

void CirclePostDetailLogic::openUserProfile(qint64 userId)
{
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    m_dialogs->openUserProfile(
        userId,
        [weak] {
            if (auto self = weak.lock()) self->loadDetail(true);
        },
        topicHandOff());
}

std::function<void(const CircleTopicEntity &)> CirclePostDetailLogic::topicHandOff()
{
    // An empty function tells the dialogs that topics cannot be handed over from here.
    if (!m_options.onTopicSelected) return {};
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    return [weak](const CircleTopicEntity &topic) {
        if (auto self = weak.lock()) self->selectTopic(topic);
    };
}

void CirclePostDetailLogic::selectTopic(const CircleTopicEntity &topic)
{
    // The callback outlives the dialog: take it before the dialog goes.
    const auto onTopicSelected = m_options.onTopicSelected;
    close();
    if (onTopicSelected) onTopicSelected(topic);
}

void CirclePostDetailLogic::openPostEditor()
{
    if (!m_state.post) return;
    closeManageDialog();
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    m_actions->editPost(*m_state.post, [weak](const CirclePostEditorSubmitResult &result) {
        if (auto self = weak.lock()) self->handlePostEditorSubmitted(result);
    });
}

void CirclePostDetailLogic::handlePostEditorSubmitted(const CirclePostEditorSubmitResult &result)
{
    // Copied first, as it is called last, after the state has changed.
    const auto onRefresh = m_options.onRefresh;
    if (result.post) {
        // The edited post is shown at once, and the load below then replaces it with what the
        // server holds.
        m_state.post = *result.post;
        reseedPoll();
        changed();
    }
    if (!m_disposed) loadDetail(true);
    if (onRefresh) onRefresh();
}

void CirclePostDetailLogic::sharePost()
{
    if (!m_state.post || !m_state.post->id) return;
    // Only a published post can be shared; the reader is told why nothing opens.
    if (!canInteract()) {
        toast(QString::fromUtf8(kNotShareable));
        return;
    }
    const std::weak_ptr<CirclePostDetailLogic> weak = weak_from_this();
    m_actions->sharePost(*m_state.post, [weak] {
        auto self = weak.lock();
        if (!self || !self->isMounted()) return;
        // Counted locally when the share callback runs, with a missing count taken as 0: 4 becomes
        // 5. The feed hears of it through notifyPostChanged.
        if (self->m_state.post) self->m_state.post->shareCount = self->m_state.post->shareCount.value_or(0) + 1;
        self->notifyPostChanged();
        self->changed();
    });
}

void CirclePostDetailLogic::previewImages(const QList<CirclePostImageEntity> &images, int index)
{
    m_dialogs->previewImages(images, index);
}

void CirclePostDetailLogic::showPostLikeUserList()
{
    if (!m_state.post || !m_state.post->id) return;
    m_dialogs->openUserList(QStringLiteral("点赞用户"), API::getCirclePostLikes(*m_state.post->id), QStringLiteral("暂无点赞"),
                            false, {}, topicHandOff());
}

// ---- likes and favourites -------------------------------------------------------------

void CirclePostDetailLogic::toggleLike()
{
    toggle(true);
}

void CirclePostDetailLogic::toggleFavorite()
{
    toggle(false);
}

// Shared by like and favourite, each with its own busy flag, so one can be toggled while the other
// is still waiting.
void CirclePostDetailLogic::toggle(bool like)
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check()) return;
    if (!requireLogin()) return;
    bool &busy = like ? m_state.likeBusy : m_state.favoriteBusy;
    // The server flips the state itself, so a second request before the first is answered would
    // undo it; the busy flag prevents that.
    if (!canInteract() || busy || !m_state.post || !m_state.post->id) return;
    busy = true;
    changed();
    core::spawnDetached(runToggle(check, like, *m_state.post->id), QStringLiteral("CirclePostDetail.toggle"));
}

QCoro::Task<> CirclePostDetailLogic::runToggle(AccountRequestGuard::Check check, bool like, qint64 postId)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(like ? API::toggleCirclePostLike(postId) : API::toggleCirclePostFavorite(postId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // After an account change the flags were cleared with the rest of the state.
    if (!reply || !self->isMounted() || !check()) co_return;
    const bool unclear = circleOutcomeUnknown(*reply);
    const bool malformed = reply->status == 200 && !reply->hasData();
    if (unclear || malformed) {
        // Whether the post is liked now is not known here: the post is read again before
        // another toggle can go out.
        toast(QString::fromUtf8(malformed ? kMalformedReply : like ? kLikeUnknown : kFavoriteUnknown));
        QCoro::Task<> reloading = _loadDetail(true, false);
        co_await std::move(reloading);
        if (!self->isMounted() || !check()) co_return;
    } else if (reply->status == 200) {
        // The post may have been replaced or cleared during the wait, so the answer is applied
        // only to the post it was sent for.
        if (m_state.post && m_state.post->id == postId) {
            CirclePostEntity &post = *m_state.post;
            // The server's answer is taken as the new state. A value that is not a boolean counts
            // as false.
            const bool now = reply->data.is_boolean() && reply->data.get<bool>();
            std::optional<bool> &state = like ? post.liked : post.favorited;
            std::optional<qint64> &count = like ? post.likeCount : post.favoriteCount;
            const bool before = state.value_or(false);
            state = now;
            // The count moves only with a change of state: from not liked to liked, 10 becomes 11,
            // while an answer that matches the state shown leaves it at 10. A missing or zero
            // count never falls below 0.
            if (now != before) {
                count = std::clamp<qint64>(count.value_or(0) + (now ? 1 : -1), 0, kCountCeiling);
                notifyPostChanged();
            }
        }
    } else {
        toast(circleDetailRefusal(*reply));
    }
    (like ? m_state.likeBusy : m_state.favoriteBusy) = false;
    changed();
}

// ---- the poll -------------------------------------------------------------------------

void CirclePostDetailLogic::togglePollOption(qint64 optionId)
{
    if (!m_state.post || !m_state.post->poll) return;
    const CirclePollEntity &poll = *m_state.post->poll;
    // A poll the reader has voted in takes no more ticks.
    if (poll.voted.value_or(false)) return;
    QList<qint64> &ticked = m_state.selectedPollOptionIds;
    if (poll.multipleChoice.value_or(false)) {
        if (ticked.contains(optionId)) ticked.removeAll(optionId);
        else ticked.append(optionId);
    } else {
        // A single choice replaces the former one. Ticking the same option again keeps it ticked.
        ticked = {optionId};
    }
    changed();
}

void CirclePostDetailLogic::submitPollVote()
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check()) return;
    if (!requireLogin()) return;
    if (!canInteract() || !m_state.post || !m_state.post->poll) {
        toast(QString::fromUtf8(kNotInteractive));
        return;
    }
    if (m_state.votingPoll) return;
    if (m_state.selectedPollOptionIds.isEmpty()) {
        toast(QString::fromUtf8(kChoosePollOption));
        return;
    }
    m_state.votingPoll = true;
    changed();
    // The ids go in by value, so ticks changed while the vote is under way do not alter what is
    // sent.
    core::spawnDetached(runVote(check, m_options.postId, m_state.selectedPollOptionIds),
                        QStringLiteral("CirclePostDetail.vote"));
}

QCoro::Task<> CirclePostDetailLogic::runVote(AccountRequestGuard::Check check, qint64 postId, QList<qint64> optionIds)
{
    auto self = shared_from_this();
    core::Json ids = core::Json::array();
    for (qint64 id : optionIds) ids.push_back(id);
    core::Json body = core::Json::object();
    body["postId"] = postId;
    body["optionIds"] = std::move(ids);
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::voteCirclePost(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !self->isMounted() || !check()) co_return;
    std::optional<CirclePollEntity> poll;
    if (reply->status == 200 && reply->data.is_object()) {
        try {
            poll = CirclePollEntity::fromJson(reply->data);
            // A poll without its options is no answer: it would empty the poll on screen.
            if (poll->optionList.isEmpty()) {
                poll.reset();
                LogUtil::w(QStringLiteral("投票结果缺少选项 postId=%1").arg(postId));
            }
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("投票结果无法读取 postId=%1, error=%2").arg(postId).arg(QString::fromUtf8(e.what())));
        }
    }
    if (poll && m_state.post) {
        // The whole poll is replaced by the answer, and reseedPoll then takes the ticks from it
        // instead of from what was sent.
        m_state.post->poll = *poll;
        reseedPoll();
        toast(QString::fromUtf8(kVoted));
        notifyPostChanged();
    } else if (reply->status == 200) {
        // A success without a poll in it is no result: the ticks stay for another try.
        toast(QString::fromUtf8(kMalformedReply));
    } else if (circleOutcomeUnknown(*reply)) {
        // The vote may have been counted: the poll is read again before another vote.
        toast(QString::fromUtf8(kVoteUnknown));
        QCoro::Task<> reloading = _loadDetail(true, false);
        co_await std::move(reloading);
        // The reload was another wait, so the account may have changed since. Until here
        // votingPoll stays set and holds back a second vote.
        if (!self->isMounted() || !check()) co_return;
    } else {
        toast(circleDetailRefusal(*reply));
    }
    m_state.votingPoll = false;
    changed();
}
