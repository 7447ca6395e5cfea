/*
 * Loads a community user's profile and the list of the selected tab, and carries out the like,
 * follow, block and pin actions. An action checks its preconditions, raises a busy or loading
 * flag, calls changed() and starts a detached coroutine; the coroutine awaits the reply, checks
 * that the view and the account request still hold, then writes the members and calls changed()
 * again. Posts, favourites and liked posts share m_posts, while comments use m_comments. The
 * profile's pinned post is merged into m_posts whenever either of them is loaded. create() only
 * fills the object; initState() must follow to start the listeners and the first load.
 */
#include "pages/circle/profile/circle_user_profile_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/profile/circle_profile_pin.h"
#include "pages/circle/kit/circle_logic_life.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QWidget>

#include <algorithm>

namespace {

void circleProfileToast(const QString &message)
{
    // Detached, so plain methods and coroutines alike can show a message without waiting for it.
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleUserProfile.toast"));
}

void circleProfileCloseDialog(const QString &tag)
{
    // Callers need not know whether the dialog is open: runRelation() closes the "more" card after
    // a follow too, which may have been started without that card.
    if (!DialogLayer::isShowing(tag)) return;
    core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleUserProfile.close"));
}

// Key function for mergeCircleItems(); a null post yields no key instead of being dereferenced.
std::optional<qint64> circleProfilePostKey(const std::shared_ptr<CirclePostEntity> &post)
{
    return post ? post->id : std::nullopt;
}

std::optional<qint64> circleProfileCommentKey(const CircleCommentEntity &comment)
{
    return comment.id;
}

} // namespace

// Starts no request and registers no listener. Both wait for initState(), because weak_from_this()
// yields nothing until a shared_ptr owns the object.
std::shared_ptr<CircleUserProfileLogic> CircleUserProfileLogic::create(QWidget *host, qint64 userId,
                                                                       std::function<void()> onChanged,
                                                                       TopicCallback onTopicSelected,
                                                                       std::shared_ptr<CircleCommunityDialogs> dialogs)
{
    std::shared_ptr<CircleUserProfileLogic> logic(new CircleUserProfileLogic());
    logic->m_life.host = host;
    logic->m_userId = userId;
    logic->m_onChanged = std::move(onChanged);
    logic->m_onTopicSelected = std::move(onTopicSelected);
    logic->m_dialogs = std::move(dialogs);
    // Read before the first load, since runList() sends m_sortType with post requests.
    CircleFeedFilterMenu::takePreferences(logic->m_sortType, logic->m_simpleMode);
    return logic;
}

CircleUserProfileLogic::~CircleUserProfileLogic()
{
    // Harmless after an explicit dispose(): m_life.dispose() then returns false and the rest is
    // skipped.
    dispose();
}

bool CircleUserProfileLogic::isMounted() const
{
    return m_life.isOpen();
}

// Coroutines may call this at any point; it does nothing once the view is gone or when no rebuild
// handler is set.
void CircleUserProfileLogic::changed()
{
    if (isMounted() && onRebuild) onRebuild();
}

// The caller keeps the returned check and calls it again after each wait. A new request under the
// same key makes the earlier check fail, which _changeProfilePin() uses to cut off a running
// profile load.
AccountRequestGuard::Check CircleUserProfileLogic::accountRequest(const QString &key)
{
    return m_life.accountRequest(key);
}

bool CircleUserProfileLogic::isLoggedIn() const
{
    return Account::instance().isLogin();
}

// False until a profile has loaded, and again after an account reset. The favourites and liked
// tabs and the pin entry therefore stay away during that time.
bool CircleUserProfileLogic::isSelf() const
{
    return m_profile && m_profile->self.value_or(false);
}

void CircleUserProfileLogic::initState()
{
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    // When the start is refused, no second preference listener is added and nothing is loaded.
    if (!m_life.start(weak, &CircleUserProfileLogic::onAccountInvalidated, &CircleUserProfileLogic::onAccountRefresh, &CircleUserProfileLogic::changed)) return;
    // Holds a weak pointer, so the registered listener does not keep this object alive.
    const int listener = CircleFeedPreferences::addVersionListener([weak] {
        if (auto self = weak.lock()) self->_handleFeedPreferenceChanged();
    });
    // Ties the removal to the end of the life object, so the listener is not left registered after
    // dispose().
    m_life.onDispose([listener] { CircleFeedPreferences::removeVersionListener(listener); });
    _refreshAll();
}

void CircleUserProfileLogic::dispose()
{
    if (!m_life.dispose()) return;
    m_listLoader.dispose();
}

// ---- what the dialog shows ----------------------------------------------------------

QStringList CircleUserProfileLogic::_tabs() const
{
    // The order must match postsTab, commentsTab, favoritesTab and likedTab, because selectTab()
    // stores the position as m_tabIndex. Another user's profile has two entries, the viewer's own
    // has four.
    QStringList tabs{QStringLiteral("帖子"), QStringLiteral("评论")};
    if (isSelf()) tabs << QStringLiteral("收藏") << QStringLiteral("赞过");
    return tabs;
}

QList<CircleUserProfileLogic::PostPtr> CircleUserProfileLogic::shownPosts() const
{
    // Only the posts tab gives the pinned post special handling; favourites and liked posts are
    // returned as loaded.
    if (m_tabIndex != postsTab) return m_posts;
    return circleProfilePosts(m_posts, m_profile ? m_profile->profilePinnedPost : std::nullopt);
}

CircleUserProfileLogic::PostPtr CircleUserProfileLogic::findPost(qint64 id) const
{
    // Posts without an id never match, since an empty optional does not equal a number. The result
    // shares ownership with the list, so changes made through it show up in the row.
    for (const PostPtr &post : m_posts)
        if (post && post->id == id) return post;
    return nullptr;
}

// ---- loading ------------------------------------------------------------------------

void CircleUserProfileLogic::_refreshAll()
{
    if (m_life.disposed) return;
    // The two loads run side by side and either may answer first. That is why both runProfile()
    // and takeListReply() merge the pinned post into m_posts.
    _loadProfile();
    _loadList(true);
}

// Calling this during a running load is fine: the new "profile" request replaces the old one,
// whose reply is then dropped.
void CircleUserProfileLogic::_loadProfile()
{
    const auto check = accountRequest(QStringLiteral("profile"));
    if (!check()) return;
    m_profileLoading = true;
    changed();
    core::spawnDetached(runProfile(check), QStringLiteral("CircleUserProfile.profile"));
}

QCoro::Task<> CircleUserProfileLogic::runProfile(AccountRequestGuard::Check check)
{
    // Keeps the object alive across the wait, even if the dialog releases it meanwhile.
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::getCircleUserProfile(m_userId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // Leaves m_profileLoading alone on purpose: when the check fails, a newer load, the pin change
    // or the account reset has taken over that flag.
    if (!reply || !self->isMounted() || !check()) co_return;
    m_profileLoading = false;
    std::optional<CircleUserProfileEntity> loaded;
    // A 200 reply whose data is not an object is handled like a failed one. In both cases the
    // profile shown before stays.
    if (reply->status == 200 && reply->data.is_object()) {
        try {
            loaded = CircleUserProfileEntity::fromJson(reply->data);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("社区主页资料无法读取 error=%1").arg(QString::fromUtf8(e.what())));
            circleProfileToast(QString::fromUtf8(kUnreadableProfile));
        }
    } else {
        circleProfileToast(circleReplyText(*reply));
    }
    if (loaded) {
        m_profile = std::move(loaded);
        mergeCircleProfilePinnedPost(m_posts, *m_profile);
        // Example: the liked tab is the fourth, but a profile that is no longer the viewer's own
        // has two tabs, so the index lies past the end.
        if (m_tabIndex >= _tabs().size()) {
            // The favourites or liked list of a profile that is not the viewer's own any
            // more must not stay on screen under the posts tab: load the posts.
            m_tabIndex = postsTab;
            _loadList(true);
        }
    }
    changed();
}

void CircleUserProfileLogic::_loadList(bool refresh)
{
    if (m_life.disposed) return;
    // Loading more stops while a page is under way or after the last page. A refresh skips this
    // test, so a tab or sort change can start at once.
    if (!refresh && (m_listLoader.loading() || m_listLoader.currentPage() >= m_listLoader.totalPages())) return;
    // Favourites and liked posts are requested only for the signed-in viewer's own profile.
    if (m_tabIndex > commentsTab && !(isSelf() && isLoggedIn())) return;
    if (refresh) {
        m_listLoading = true;
        // The refresh starts again from the first page, so the footer must not go on showing a
        // further page as loading.
        m_loadingMore = false;
        if (onScrollToTop && isMounted()) onScrollToTop();
    } else {
        m_loadingMore = true;
    }
    changed();
    // The tab is passed by value, so the reply is read as the kind of list that was asked for even
    // if m_tabIndex changes during the wait.
    core::spawnDetached(runList(refresh, m_tabIndex), QStringLiteral("CircleUserProfile.list"));
}

QCoro::Task<> CircleUserProfileLogic::runList(bool refresh, int tab)
{
    auto self = shared_from_this();
    std::optional<ResponseEntity> reply;
    if (tab == commentsTab) {
        // Comments are requested without a sort type, which is why a sort change does not reload
        // this tab.
        QCoro::Task<std::optional<ResponseEntity>> loading = m_listLoader.load(
            API::getCircleUserComments(m_userId), refresh, nullptr, core::Json{{"pageSize", kPageSize}});
        reply = co_await std::move(loading);
    } else {
        const API api = tab == favoritesTab ? API::getCircleUserFavorites(m_userId)
                        : tab == likedTab   ? API::getCircleUserLiked(m_userId)
                                            : API::getCircleUserPosts(m_userId);
        core::Json body{{"pageSize", kPageSize}, {"sortType", m_sortType.toStdString()}};
        QCoro::Task<std::optional<ResponseEntity>> loading = m_listLoader.load(api, refresh, std::move(body));
        reply = co_await std::move(loading);
    }
    // Without a reply the lists and both loading flags stay untouched, as a later load may already
    // own them.
    if (!reply || !self->isMounted()) co_return;
    takeListReply(*reply, tab);
    m_listLoading = false;
    m_loadingMore = false;
    changed();
}

// Turns one page into rows. A failed or unreadable page shows a message and leaves the rows and
// page counters as they were.
void CircleUserProfileLogic::takeListReply(const ResponseEntity &reply, int tab)
{
    if (reply.status != 200 || !reply.data.is_object()) {
        circleProfileToast(reply.message.isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage)
                                                   : reply.message);
        return;
    }
    PageEntity page;
    try {
        page = circlePageFromJson(reply.data);
    } catch (const std::exception &) {
        circleProfileToast(QString::fromUtf8(CircleListLoader::kInvalidPageMessage));
        return;
    }
    // _handleScroll() and _syncPostFromDetail() read these counters to decide whether another page
    // exists.
    m_currentPage = page.currentPage;
    m_totalPage = page.totalPage;
    // Page 1 starts the list afresh, later pages add to it. The flag tells the merge which case
    // applies.
    const bool first = page.currentPage == 1;
    int skipped = 0;
    if (tab == commentsTab) {
        QList<CircleCommentEntity> incoming;
        for (const core::Json &item : page.list) {
            // Entries that are not objects are dropped silently; only those that fail to parse
            // count towards the logged number.
            if (!item.is_object()) continue;
            try {
                incoming.append(CircleCommentEntity::fromJson(item));
            } catch (const std::exception &) {
                ++skipped; // one unreadable comment must not cost the whole page
            }
        }
        mergeCircleItems(m_comments, incoming, circleProfileCommentKey, first);
        // The other kind of row is cleared only when the new first page has arrived, so switching
        // tabs does not empty the list before the reply.
        if (first) m_posts.clear();
    } else {
        QList<PostPtr> incoming;
        for (const core::Json &item : page.list) {
            if (!item.is_object()) continue;
            try {
                incoming.append(std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(item)));
            } catch (const std::exception &) {
                ++skipped;
            }
        }
        mergeCircleItems(m_posts, incoming, circleProfilePostKey, first);
        if (first) m_comments.clear();
        // Needed for each page of posts, because the merge above has just changed m_posts.
        if (m_profile) mergeCircleProfilePinnedPost(m_posts, *m_profile);
    }
    if (skipped) LogUtil::w(QStringLiteral("社区主页列表有 %1 项无法读取，已跳过").arg(skipped));
}

void CircleUserProfileLogic::_handleScroll(int value, int maximum)
{
    // Scroll events arrive in quick succession; without this test several of them near the end
    // would each ask for a page.
    if (!isMounted() || m_loadingMore || m_listLoader.loading()) return;
    if (m_currentPage >= m_totalPage) return;
    if (value >= maximum - kLoadMoreDistance) _loadList(false);
}

void CircleUserProfileLogic::selectTab(int index)
{
    // Tapping the current tab does nothing. On another user's profile index 2 is refused, because
    // _tabs() has only two entries there.
    if (index == m_tabIndex || index < 0 || index >= _tabs().size()) return;
    m_tabIndex = index;
    _loadList(true);
}

void CircleUserProfileLogic::_handleFeedPreferenceChanged()
{
    bool sortChanged = false;
    if (!CircleFeedFilterMenu::takePreferences(m_sortType, m_simpleMode, &sortChanged) || !isMounted()) return;
    // A new sort order needs new data from the server, whereas a change of the simple mode only
    // needs the rebuild below.
    if (sortChanged && m_tabIndex != commentsTab) _loadList(true);
    changed();
}

// Drops everything that belonged to the previous account. Coroutines still waiting for a reply
// find their check failed and return without tidying up, so their busy marks have to be cleared
// here.
void CircleUserProfileLogic::onAccountInvalidated()
{
    m_listLoader.invalidate();
    m_profile.reset();
    // With the profile gone isSelf() is false, so the favourites and liked tabs no longer exist.
    if (m_tabIndex > commentsTab) m_tabIndex = postsTab;
    m_posts.clear();
    m_comments.clear();
    m_likingPostIds.clear();
    m_currentPage = 1;
    m_totalPage = 1;
    // Set although no load starts here; the next profile reply that passes its checks clears it.
    m_profileLoading = true;
    m_listLoading = m_loadingMore = false;
    m_followBusy = m_blockBusy = m_pinBusy = false;
}

// ---- posts changed elsewhere ---------------------------------------------------------

void CircleUserProfileLogic::_openDetail(qint64 postId, bool scrollToComments)
{
    if (!postId || m_life.disposed) return;
    CirclePostEntity initial;
    // The detail opens with the best copy at hand: the loaded row, then the pinned post, which may
    // not be among the loaded rows, and finally an entity holding only the id.
    if (const PostPtr loaded = findPost(postId)) initial = *loaded;
    else if (m_profile && m_profile->profilePinnedPost && m_profile->profilePinnedPost->id == postId)
        initial = *m_profile->profilePinnedPost;
    else initial.id = postId;
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    CircleCommunityDialogs::TopicCallback onTopic;
    if (m_onTopicSelected) {
        onTopic = [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->_handleTopicSelected(topic);
        };
    }
    m_dialogs->openPostDetail(
        postId, initial,
        [weak](const std::optional<CirclePostEntity> &post) {
            if (auto self = weak.lock()) self->_syncPostFromDetail(post);
        },
        [weak] {
            if (auto self = weak.lock()) self->_refreshAll();
        },
        std::move(onTopic), scrollToComments);
}

// Decides whether a changed post still belongs in the open tab. A deleted post never does, and an
// unliked one leaves the liked tab. On another user's profile a post with a status must be
// published, while one without a status stays; the own profile keeps unpublished posts.
bool CircleUserProfileLogic::_shouldKeepInCurrentPostList(const CirclePostEntity &post) const
{
    if (post.status && *post.status == QLatin1String(CirclePostEntity::kStatusDeleted)) return false;
    if (m_tabIndex == favoritesTab && !post.favorited.value_or(false)) return false;
    if (m_tabIndex == likedTab && !post.liked.value_or(false)) return false;
    if (!isSelf() && post.status) return post.isPublished();
    return true;
}

void CircleUserProfileLogic::_syncPostFromDetail(const std::optional<CirclePostEntity> &post)
{
    if (!post || !post->id || m_life.disposed) return;
    const qint64 id = *post->id;
    if (m_profile && m_profile->profilePinnedPost && m_profile->profilePinnedPost->id == id) {
        // A post that can no longer be pinned loses its place on the profile at once, before the
        // reload below answers.
        if (circleProfilePostPinnable(*post)) m_profile->profilePinnedPost = *post;
        else m_profile->profilePinnedPost.reset();
    }
    if (m_tabIndex == commentsTab) {
        // Comment rows cannot be updated from a post entity, so the list is read again.
        _loadList(true);
    } else {
        const auto it = std::find_if(m_posts.begin(), m_posts.end(), [&](const PostPtr &p) { return p && p->id == id; });
        if (it != m_posts.end()) {
            if (_shouldKeepInCurrentPostList(*post)) {
                **it = *post;
            } else {
                m_posts.erase(it);
                // Example: the last row left on page 1 of 3 is removed. An empty list cannot be
                // scrolled to fetch more, so the next page is requested here.
                if (m_posts.isEmpty() && m_currentPage < m_totalPage) _loadList(false);
            }
        }
    }
    _loadProfile();
    if (m_onChanged) m_onChanged();
    changed();
}

// ---- actions ------------------------------------------------------------------------

void CircleUserProfileLogic::_togglePostLike(const PostPtr &post)
{
    const auto check = accountRequest();
    if (!check()) return;
    // The id stays in the set until the reply is handled, so a second tap cannot send another
    // toggle that would undo the first.
    if (!post || !post->id || m_likingPostIds.contains(*post->id)) return;
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    if (!post->isPublished()) {
        circleProfileToast(QString::fromUtf8(kNotInteractive));
        return;
    }
    m_likingPostIds.insert(*post->id);
    changed();
    core::spawnDetached(runLike(check, post), QStringLiteral("CircleUserProfile.like"));
}

QCoro::Task<> CircleUserProfileLogic::runLike(AccountRequestGuard::Check check, PostPtr post)
{
    auto self = shared_from_this();
    // Copied before the wait, because the shared post can be overwritten by _syncPostFromDetail()
    // meanwhile.
    const qint64 id = *post->id;
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::toggleCirclePostLike(id));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return; // the account reset clears the busy ids
    if (circleOutcomeUnknown(*reply) || (reply->status == 200 && !reply->hasData())) {
        // Whether the post is liked now is not known: it is read again before another
        // like of it can go out.
        circleProfileToast(QString::fromUtf8(circleOutcomeUnknown(*reply) ? kCircleLikeUnknown : kCircleMalformedReply));
        QCoro::Task<std::optional<CirclePostEntity>> reading = circleReadPost(id);
        const std::optional<CirclePostEntity> fresh = co_await std::move(reading);
        if (!check()) co_return;
        // Released before the mounted test, so the mark goes away even when the view has closed.
        m_likingPostIds.remove(id);
        if (!self->isMounted()) co_return;
        if (fresh) {
            // Only the like fields are taken over; the rest of the shared post keeps its values.
            post->liked = fresh->liked;
            post->likeCount = fresh->likeCount;
        }
        changed();
        co_return;
    }
    m_likingPostIds.remove(id);
    if (!self->isMounted()) co_return;
    if (reply->status != 200) {
        const QString message = reply->message.trimmed();
        circleProfileToast(message.isEmpty() ? QString::fromUtf8(kCircleActionFailed) : reply->message);
        changed();
        co_return;
    }
    // The reply carries the new state as a boolean; any other value counts as not liked.
    const bool liked = reply->data.is_boolean() && reply->data.get<bool>();
    post->liked = liked;
    // A missing count is taken as 0. A like turns 9 into 10, and an unlike at 0 gives -1, which is
    // raised to 0.
    post->likeCount = std::clamp<qint64>(post->likeCount.value_or(0) + (liked ? 1 : -1), 0, kMaxLikeCount);
    // Removing a like on the liked tab makes the post leave that list. The removal goes by id,
    // since the list may have been rebuilt during the wait.
    if (!_shouldKeepInCurrentPostList(*post))
        m_posts.removeIf([id](const PostPtr &p) { return p && p->id == id; });
    _loadProfile();
    if (m_onChanged) m_onChanged();
    changed();
}

void CircleUserProfileLogic::_toggleFollow()
{
    startRelation(false);
}

void CircleUserProfileLogic::_toggleBlock()
{
    startRelation(true);
}

void CircleUserProfileLogic::startRelation(bool block)
{
    const auto check = m_life.signedInRequest([this] { m_dialogs->openLogin(); });
    if (!check) return;
    // Follow and block have separate flags, so each blocks only its own repetition and the two may
    // run at the same time.
    bool &busy = block ? m_blockBusy : m_followBusy;
    if (busy) return;
    busy = true;
    changed();
    core::spawnDetached(runRelation(*check, block),
                        block ? QStringLiteral("CircleUserProfile.block") : QStringLiteral("CircleUserProfile.follow"));
}

QCoro::Task<> CircleUserProfileLogic::runRelation(AccountRequestGuard::Check check, bool block)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        circleSend(block ? API::toggleCircleUserBlock(m_userId) : API::toggleCircleUserFollow(m_userId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // When the account has changed, the flag is left alone, because onAccountInvalidated() has
    // already cleared it.
    if (!reply || !check() || !self->isMounted()) co_return;
    (block ? m_blockBusy : m_followBusy) = false;
    if (reply->status == 200) {
        const bool now = reply->data.is_boolean() && reply->data.get<bool>();
        // Shows the new state right away; the reload below then brings the server's full profile.
        if (m_profile) (block ? m_profile->blocked : m_profile->followed) = now;
        if (block) circleProfileToast(QString::fromUtf8(now ? kBlocked : kUnblocked));
        circleProfileCloseDialog(QString::fromLatin1(kMoreActionsTagPrefix) + QString::number(m_userId));
        if (m_onChanged) m_onChanged();
        _loadProfile();
    } else {
        circleProfileToast(circleReplyText(*reply));
    }
    changed();
}

void CircleUserProfileLogic::_showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position)
{
    if (!post || m_life.disposed) return;
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    std::optional<CircleProfilePinMenuEntry> pin;
    // isSelf() is true only with a loaded profile, so m_profile can be dereferenced below without
    // another test.
    if (m_tabIndex == postsTab && isSelf()) {
        CircleProfilePinMenuEntry entry;
        const auto &pinned = m_profile->profilePinnedPost;
        // The test for an id keeps two posts without ids from being taken for the same one.
        entry.pinned = pinned && pinned->id && pinned->id == post->id;
        entry.busy = m_pinBusy;
        entry.onToggle = [weak, post] {
            if (auto self = weak.lock()) self->_toggleProfilePin(post);
        };
        pin = std::move(entry);
    }
    m_dialogs->openProfilePostMoreMenu(
        *post, anchor, position,
        [weak, post](const std::optional<CirclePostEntity> &changedPost) {
            auto self = weak.lock();
            if (!self) return;
            // The menu's actions change the post itself; a copy it hands back wins.
            if (changedPost) *post = *changedPost;
            // The argument is converted to a temporary optional holding a copy, so it stays valid
            // if the sync removes the row from m_posts.
            self->_syncPostFromDetail(*post);
        },
        [weak] {
            if (auto self = weak.lock()) self->_refreshAll();
        },
        std::move(pin));
}

void CircleUserProfileLogic::_toggleProfilePin(const PostPtr &post)
{
    if (m_pinBusy || !post || !post->id || m_tabIndex != postsTab || !isSelf()) return;
    const auto check = accountRequest();
    const CircleProfilePostPtr current = resolveCircleProfilePinnedPost(m_posts, m_profile->profilePinnedPost);
    const qint64 postId = *post->id;
    // The wanted state, not the present one. With post 7 pinned, choosing 7 gives false and unpins
    // it, while choosing 9 gives true and replaces it.
    const bool active = !current || current->id != postId;
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    // May run much later, after the confirmation, so the view and the account are tested again.
    // The check was taken before the question, so an account change in between cancels the pin.
    const auto go = [weak, check, postId, active] {
        auto self = weak.lock();
        if (!self || !self->isMounted() || !check()) return;
        core::spawnDetached(self->_changeProfilePin(postId, active), QStringLiteral("CircleUserProfile.pin"));
    };
    // Only replacing a different pinned post asks first; a first pin and an unpin go straight
    // ahead.
    if (active && current) m_dialogs->confirmProfilePinReplacement(go, m_userId);
    else go();
}

QCoro::Task<> CircleUserProfileLogic::_changeProfilePin(qint64 postId, bool active)
{
    auto self = shared_from_this();
    const auto &user = Account::instance().user();
    // Tested again because time may have passed since the menu was opened, and another pin change
    // may have started.
    if (m_pinBusy || !isSelf() || !user || user->userId != m_userId) co_return;
    const auto pinCheck = accountRequest(QStringLiteral("profilePin"));
    (void)accountRequest(QStringLiteral("profile")); // a running profile load must not overwrite the result
    if (!isMounted() || !pinCheck()) co_return;
    m_pinBusy = true;
    // The profile load cut off above returns without resetting this flag, so it has to be done
    // here.
    m_profileLoading = false;
    changed();
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    // Also handed to setCircleProfilePin(), and weak so that holding it does not keep this object
    // alive.
    const auto isCurrent = [weak, pinCheck] {
        auto alive = weak.lock();
        return alive && alive->isMounted() && pinCheck();
    };
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<CircleUserProfileEntity>> pinning =
            setCircleProfilePin(active, isCurrent, postId, m_userId);
        const std::optional<CircleUserProfileEntity> profile = co_await std::move(pinning);
        // Another action may have started a profile load during the wait. It is cut off again
        // before the result is stored, so its older data cannot replace the new pin.
        if (profile && isCurrent()) {
            (void)accountRequest(QStringLiteral("profile"));
            m_profile = *profile;
            m_profileLoading = false;
            mergeCircleProfilePinnedPost(m_posts, *m_profile);
            changed();
        }
    } catch (...) {
        // Kept until the busy flag is cleared; rethrowing at once would leave pinning blocked.
        error = std::current_exception();
    }
    if (isCurrent()) {
        m_pinBusy = false;
        changed();
    }
    if (error) std::rethrow_exception(error);
}

void CircleUserProfileLogic::_handleTopicSelected(const CircleTopicEntity &topic)
{
    if (!m_onTopicSelected) return;
    // Copied first, so the handler can still be called whatever closing the dialog does to this
    // object.
    const TopicCallback handOn = m_onTopicSelected;
    circleProfileCloseDialog(QString::fromLatin1(kDialogTagPrefix) + QString::number(m_userId));
    handOn(topic);
}

// ---- what the profile opens ---------------------------------------------------------

CircleCommunityDialogs::TopicCallback CircleUserProfileLogic::topicHandOff()
{
    // An empty callback tells the opened dialog that no topic handler exists, instead of giving it
    // one that does nothing.
    if (!m_onTopicSelected) return {};
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    return [weak](const CircleTopicEntity &topic) {
        if (auto self = weak.lock()) self->_handleTopicSelected(topic);
    };
}

std::function<void()> CircleUserProfileLogic::refreshHandOff()
{
    // The opened dialog may outlive this profile; with a weak pointer its refresh then simply does
    // nothing.
    const std::weak_ptr<CircleUserProfileLogic> weak = weak_from_this();
    return [weak] {
        if (auto self = weak.lock()) self->_refreshAll();
    };
}

void CircleUserProfileLogic::openUserProfile(qint64 userId)
{
    if (userId < 1 || m_life.disposed) return;
    m_dialogs->openUserProfile(userId, refreshHandOff(), topicHandOff());
}

void CircleUserProfileLogic::_showUserList(const QString &title, const API &api, const QString &emptyText)
{
    if (m_life.disposed) return;
    m_dialogs->openUserList(title, api, emptyText, false, refreshHandOff(), topicHandOff());
}

void CircleUserProfileLogic::_showBadgeList()
{
    if (!m_life.disposed) m_dialogs->openBadgeList(m_userId);
}

void CircleUserProfileLogic::_reportUser()
{
    // The card is closed before the report opens, so the two are not left stacked.
    circleProfileCloseDialog(QString::fromLatin1(kMoreActionsTagPrefix) + QString::number(m_userId));
    m_dialogs->openReport(QStringLiteral("user"), m_userId);
}

void CircleUserProfileLogic::_previewImage(const QList<CirclePostImageEntity> &images, int index)
{
    m_dialogs->previewImages(images, index);
}

void CircleUserProfileLogic::_onFilterMenuSelected(const QString &value)
{
    // A choice that arrives after the profile has closed is ignored. No load starts here;
    // _handleFeedPreferenceChanged() is where a changed sort order reloads the list.
    if (isMounted()) CircleFeedFilterMenu::apply(value, m_sortType, m_simpleMode, QStringLiteral("CircleUserProfile"));
}
