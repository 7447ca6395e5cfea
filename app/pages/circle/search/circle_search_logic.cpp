/*
 * Runs the community search from a keyword to the rows the screen shows. A new search raises
 * `m_generation`, sets the loading flags, and sends the request of the active tab in a detached
 * coroutine. That coroutine applies its reply only if the generation and the tab are still the
 * ones it started with. The lists, page numbers, flags and busy sets are shared by the methods
 * here, and `changed()` tells the screen to rebuild from them. Callbacks handed to other screens
 * hold weak pointers, so an open profile or post detail does not keep the search alive.
 */
#include "pages/circle/search/circle_search_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_logic_life.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QWidget>

#include <algorithm>

namespace {

// Callable from plain functions and coroutines alike: the toast runs on its own and the caller
// goes on at once.
void circleSearchToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleSearch.toast"));
}

// Finds the dialog by its tag, so it needs no handle and does nothing when no search is showing.
void closeSearchDialog()
{
    const QString tag = QString::fromLatin1(CircleSearchLogic::kDialogTag);
    if (DialogLayer::isShowing(tag)) core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleSearch.close"));
}

} // namespace

// Uses `new` because the constructor is private and `std::make_shared` could not reach it. The
// object must be owned by a shared pointer before `initState()`, which is a separate call for that
// reason. Field and keyword start equal and trimmed: " abc " gives "abc" in both. No request goes
// out yet.
std::shared_ptr<CircleSearchLogic> CircleSearchLogic::create(QWidget *host, QString initialKeyword, Callbacks callbacks,
                                                             std::shared_ptr<CircleCommunityDialogs> dialogs)
{
    std::shared_ptr<CircleSearchLogic> logic(new CircleSearchLogic());
    logic->m_life.host = host;
    logic->m_callbacks = std::move(callbacks);
    logic->m_dialogs = std::move(dialogs);
    logic->m_keyword = initialKeyword.trimmed();
    logic->keywordField = logic->m_keyword;
    // Taken before any search, so the first post request already carries the feed's sort.
    CircleFeedFilterMenu::takePreferences(logic->m_sortType, logic->m_simpleMode);
    return logic;
}

// A second `dispose()` is harmless: it returns as soon as `m_life.dispose()` reports false.
CircleSearchLogic::~CircleSearchLogic()
{
    dispose();
}

bool CircleSearchLogic::isOpen() const
{
    return m_life.isOpen();
}

// Does nothing once the search is closed or while no `onRebuild` is set, so coroutines may call it
// after their reply without checking again.
void CircleSearchLogic::changed()
{
    if (isOpen() && onRebuild) onRebuild();
}

AccountRequestGuard::Check CircleSearchLogic::accountRequest()
{
    return m_life.accountRequest();
}

// Depends on the shared owner that `create()` sets up: `weak_from_this()` would otherwise be empty
// and the callbacks below could never lock it.
void CircleSearchLogic::initState()
{
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    if (!m_life.start(weak, &CircleSearchLogic::onAccountInvalidated, &CircleSearchLogic::onAccountRefresh, &CircleSearchLogic::changed)) return;
    // The listener captures only the weak pointer, so being registered does not prolong the life
    // of the search.
    const int listener = CircleFeedPreferences::addVersionListener([weak] {
        if (auto self = weak.lock()) self->_handleFeedPreferenceChanged();
    });
    // Ties the removal to the disposal of `m_life`; the id is captured by value because `listener`
    // is a local.
    m_life.onDispose([listener] { CircleFeedPreferences::removeVersionListener(listener); });
    // A keyword passed in counts as submitted, so the search starts without a click.
    if (!m_keyword.isEmpty()) {
        m_hasSearched = true;
        _search(true);
    }
}

void CircleSearchLogic::dispose()
{
    if (!m_life.dispose()) return;
    m_postLoader.dispose();
    m_userLoader.dispose();
}

bool CircleSearchLogic::_activeResultIsEmpty() const
{
    switch (m_activeType) {
    case Type::posts: return m_posts.isEmpty();
    case Type::topics: return m_topics.isEmpty();
    case Type::users: return m_users.isEmpty();
    }
    return true;
}

// Reads the page numbers of the last applied reply, not those of the loaders. Page 1 of 3 gives
// true, page 3 of 3 false, and the starting value 1 of 1 also false. Topics arrive in one reply
// and have no further page.
bool CircleSearchLogic::hasMorePages() const
{
    if (m_activeType == Type::posts) return m_postPage < m_postTotalPages;
    if (m_activeType == Type::users) return m_userPage < m_userTotalPages;
    return false;
}

// ---- searching ------------------------------------------------------------------------

void CircleSearchLogic::_search(bool reset)
{
    if (m_keyword.isEmpty() || m_life.disposed) return;
    // Only a new search raises the generation; a further page keeps it. After a first search (0 to
    // 1), the request for page 2 carries 1 and is accepted. If the user submits again meanwhile,
    // the generation becomes 2 and that reply is dropped in `runPage()`.
    if (reset) ++m_generation;
    switch (m_activeType) {
    case Type::users: _searchUsers(reset); break;
    case Type::topics: _searchTopics(); break;
    case Type::posts: _searchPosts(reset); break;
    }
}

void CircleSearchLogic::_searchPosts(bool reset)
{
    // Asks for a further page only when the loader is idle and has one left: at page 3 of 3 it
    // returns. A reset skips this test, so a new search can start while an older request is still
    // running.
    if (!reset && (m_postLoader.loading() || m_postLoader.currentPage() >= m_postLoader.totalPages())) return;
    // Fixed before the request starts, as the value `runPage()` later compares with the current
    // one.
    const qint64 generation = m_generation;
    // Sets exactly one of the two flags: a reset marks the whole list as loading, a further page
    // only its end.
    m_loading = reset;
    m_loadingMore = !reset;
    changed();
    const core::Json body{{"pageSize", kPostPageSize}, {"keyword", m_keyword.toStdString()}, {"sortType", m_sortType.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> loading = m_postLoader.load(API::getCirclePostList(), reset, body);
    core::spawnDetached(runPage(false, generation, std::move(loading)), QStringLiteral("CircleSearch.posts"));
}

// Follows the same steps as `_searchPosts()`, but the keyword travels as query parameters with no
// body, and no sort is sent. A change of the feed's sort therefore needs no new user search.
void CircleSearchLogic::_searchUsers(bool reset)
{
    if (!reset && (m_userLoader.loading() || m_userLoader.currentPage() >= m_userLoader.totalPages())) return;
    const qint64 generation = m_generation;
    m_loading = reset;
    m_loadingMore = !reset;
    changed();
    const core::Json query{{"pageSize", kUserPageSize}, {"keyword", m_keyword.toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> loading = m_userLoader.load(API::searchCircleUser(), reset, nullptr, query);
    core::spawnDetached(runPage(true, generation, std::move(loading)), QStringLiteral("CircleSearch.users"));
}

// Waits for one page and hands it to the matching apply method. `self` keeps the object alive
// across the wait, so members can be read afterwards even if the screen has let go of it.
QCoro::Task<> CircleSearchLogic::runPage(bool users, qint64 generation, QCoro::Task<std::optional<ResponseEntity>> loading)
{
    auto self = shared_from_this();
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    // Whatever made the reply stale owns the flags now.
    if (!reply || !self->isOpen() || generation != m_generation) co_return;
    // Changing the tab does not raise the generation by itself, only the search it may start does,
    // so the tab is compared as well.
    if (m_activeType != (users ? Type::users : Type::posts)) co_return;
    if (users) applyUserPage(*reply);
    else applyPostPage(*reply);
}

namespace {

// Reads one page into `items` and returns whether it was usable. The whole page is parsed into
// `incoming` first, so an entry that throws leaves the shown list and the page numbers as they
// were.
template<typename T>
bool takeCircleSearchPage(const ResponseEntity &reply, QList<std::shared_ptr<T>> &items, int &page, int &totalPages)
{
    if (reply.status != 200 || !reply.data.is_object()) {
        circleSearchToast(reply.message.trimmed().isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage)
                                                            : reply.message);
        return false;
    }
    try {
        const PageEntity envelope = circlePageFromJson(reply.data);
        QList<std::shared_ptr<T>> incoming;
        // Entries that are not objects are skipped: an object, a null and an object give two
        // items. An object that `fromJson` rejects by throwing discards the whole page instead.
        for (const core::Json &item : envelope.list)
            if (item.is_object()) incoming.append(std::make_shared<T>(T::fromJson(item)));
        // Items are matched by id, and the last argument tells the merge whether this is the first
        // page: true for page 1, false for page 2.
        mergeCircleItems(items, incoming, [](const std::shared_ptr<T> &p) { return p ? p->id : std::nullopt; },
                         envelope.currentPage == 1);
        page = int(envelope.currentPage);
        totalPages = int(envelope.totalPage);
        return true;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("社区搜索结果无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        circleSearchToast(QString::fromUtf8(CircleListLoader::kInvalidPageMessage));
        return false;
    }
}

} // namespace

// Clears both flags even when the page was refused. Otherwise the spinner would stay and
// `_handleScroll()` would block every later page.
void CircleSearchLogic::applyPostPage(const ResponseEntity &reply)
{
    takeCircleSearchPage(reply, m_posts, m_postPage, m_postTotalPages);
    m_loading = false;
    m_loadingMore = false;
    changed();
}

void CircleSearchLogic::applyUserPage(const ResponseEntity &reply)
{
    takeCircleSearchPage(reply, m_users, m_userPage, m_userTotalPages);
    m_loading = false;
    m_loadingMore = false;
    changed();
}

// Empties the list before the request because `runTopics()` appends to it; repeating a search
// would otherwise show its topics twice.
void CircleSearchLogic::_searchTopics()
{
    const qint64 generation = m_generation;
    m_loading = true;
    m_loadingMore = false;
    m_topics.clear();
    changed();
    core::spawnDetached(runTopics(generation, m_keyword), QStringLiteral("CircleSearch.topics"));
}

// Takes the keyword by value, so the coroutine keeps the text it searched for while `m_keyword`
// may change during the wait.
QCoro::Task<> CircleSearchLogic::runTopics(qint64 generation, QString keyword)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        circleSend(API::searchCircleTopic(), core::Json{{"keyword", keyword.toStdString()}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !self->isOpen() || generation != m_generation || keyword != m_keyword || m_activeType != Type::topics)
        co_return;
    if (reply->status == 200) {
        // A successful reply whose data is not an array counts as no topics and shows no message.
        if (reply->data.is_array())
            for (const core::Json &item : reply->data) {
                if (!item.is_object()) continue;
                // The `try` sits inside the loop, so an unreadable topic costs only itself and the
                // others are still listed.
                try {
                    m_topics.append(CircleTopicEntity::fromJson(item));
                } catch (const std::exception &e) {
                    LogUtil::w(QStringLiteral("话题搜索结果无法读取 error=%1").arg(QString::fromUtf8(e.what())));
                }
            }
    } else {
        circleSearchToast(circleReplyText(*reply));
    }
    m_loading = false;
    changed();
}

// Loads the next page when less than `kLoadMoreDistance` remains below. With a maximum of 1000,
// 840 does nothing and 841 loads. A list too short to scroll has maximum 0, and 0 > -160 also
// loads. The flags are set before the request goes out, so a burst of scroll events does not ask
// for the same page repeatedly.
void CircleSearchLogic::_handleScroll(int value, int maximum)
{
    if (m_activeType == Type::topics || m_loading || m_loadingMore || !hasMorePages()) return;
    if (value > maximum - kLoadMoreDistance) _search(false);
}

void CircleSearchLogic::_submitSearch()
{
    const QString text = keywordField.trimmed();
    if (text.isEmpty()) {
        circleSearchToast(QString::fromUtf8(kEmptyKeyword));
        return;
    }
    // Submitting the same keyword keeps the old results while they are fetched again; a different
    // one removes them, so results never stand under a keyword they do not belong to.
    if (text != m_keyword) _clearResults();
    // Must be set before `_search()`, which reads `m_keyword` and returns when it is empty.
    m_keyword = text;
    m_hasSearched = true;
    _search(true);
}

// Page numbers go back to 1 of 1 together with the lists, so `hasMorePages()` is false until a
// reply arrives.
void CircleSearchLogic::_clearResults()
{
    m_postPage = m_postTotalPages = m_userPage = m_userTotalPages = 1;
    m_posts.clear();
    m_topics.clear();
    m_users.clear();
}

// Returns to the state before any search. No new request replaces the running ones, so the
// generation is raised here to make their replies stale. The loading flags are cleared here too,
// since a stale reply leaves them alone.
void CircleSearchLogic::_clearSearch()
{
    keywordField.clear();
    m_keyword.clear();
    m_hasSearched = false;
    ++m_generation;
    m_postPage = m_postTotalPages = m_userPage = m_userTotalPages = 1;
    m_loading = false;
    m_loadingMore = false;
    m_postLoader.invalidate();
    m_userLoader.invalidate();
    m_posts.clear();
    m_topics.clear();
    m_users.clear();
    changed();
}

// Choosing the active tab again does not repeat the search. The other lists are not cleared, so
// posts or users found earlier are there on return while the new search runs.
void CircleSearchLogic::selectType(Type type)
{
    if (type == m_activeType) return;
    m_activeType = type;
    // A page still on its way for the tab just left will be dropped and would never clear this
    // flag.
    m_loadingMore = false;
    changed();
    if (m_hasSearched && !m_keyword.isEmpty()) _search(true);
}

// ---- preferences and account ----------------------------------------------------------

void CircleSearchLogic::_onFilterMenuSelected(const QString &value)
{
    if (isOpen()) CircleFeedFilterMenu::apply(value, m_sortType, m_simpleMode, QStringLiteral("CircleSearch"));
}

// A new display mode only needs a rebuild. A new sort needs new posts, and only while the posts
// tab shows a search; on the other tabs it is used by the next post search.
void CircleSearchLogic::_handleFeedPreferenceChanged()
{
    bool sortChanged = false;
    if (!CircleFeedFilterMenu::takePreferences(m_sortType, m_simpleMode, &sortChanged)) return;
    if (sortChanged && m_activeType == Type::posts && m_hasSearched && !m_life.disposed) {
        // `_searchPosts()` is called directly, so the generation that `_search()` would raise is
        // raised here.
        ++m_generation;
        _searchPosts(true);
    }
    changed();
}

// Repeats the last submitted keyword, not text typed into the field since then.
void CircleSearchLogic::onAccountRefresh()
{
    if (m_hasSearched && !m_keyword.isEmpty()) _search(true);
}

// `m_keyword` and `m_hasSearched` stay, which lets `onAccountRefresh()` run the same search again.
// The busy sets must be emptied here, because likes and follows started under the former account
// return without removing their ids.
void CircleSearchLogic::onAccountInvalidated()
{
    ++m_generation;
    m_postLoader.invalidate();
    m_userLoader.invalidate();
    m_posts.clear();
    m_users.clear();
    m_likeBusy.clear();
    m_followBusy.clear();
    m_postPage = m_postTotalPages = m_userPage = m_userTotalPages = 1;
    m_loading = false;
    m_loadingMore = false;
}

// ---- actions on results ---------------------------------------------------------------

void CircleSearchLogic::_togglePostLike(const PostPtr &post)
{
    const auto check = m_life.signedInRequest([this] { m_dialogs->openLogin(); });
    if (!check) return;
    if (!post || !post->id) return;
    if (!post->isPublished()) {
        circleSearchToast(QString::fromUtf8(kNotInteractive));
        return;
    }
    // The request toggles, so a second click sent before the first reply would undo the first. The
    // id blocks the post until `runLike()` releases it.
    if (m_likeBusy.contains(*post->id)) return;
    m_likeBusy.insert(*post->id);
    core::spawnDetached(runLike(*check, post), QStringLiteral("CircleSearch.like"));
}

// Sends the like and writes the result into the shared post, so the entry in `m_posts` changes
// with it. An unclear outcome leads to a fresh read, a clear success to the new state, and a
// refusal to a message.
QCoro::Task<> CircleSearchLogic::runLike(AccountRequestGuard::Check check, PostPtr post)
{
    auto self = shared_from_this();
    const qint64 id = *post->id;
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::toggleCirclePostLike(id));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isOpen()) co_return; // the account reset empties the busy set
    if (circleOutcomeUnknown(*reply) || (reply->status == 200 && !reply->hasData())) {
        // Whether the post is liked now is not known: it is read again before another
        // like of it can go out.
        circleSearchToast(QString::fromUtf8(circleOutcomeUnknown(*reply) ? kCircleLikeUnknown : kCircleMalformedReply));
        QCoro::Task<std::optional<CirclePostEntity>> reading = circleReadPost(id);
        const std::optional<CirclePostEntity> fresh = co_await std::move(reading);
        if (!check() || !self->isOpen()) co_return;
        if (fresh) {
            post->liked = fresh->liked;
            post->likeCount = fresh->likeCount;
        }
        // Released only after the read, and also when the read brought nothing; the post then
        // keeps its old values but can be liked again.
        m_likeBusy.remove(id);
        changed();
        co_return;
    }
    if (reply->status == 200) {
        const bool liked = reply->data.is_boolean() && reply->data.get<bool>();
        // The count moves only when the state does. With 5 likes, not liked before and a reply of
        // true it becomes 6; if it was already liked it stays 5. Taking a like back at 0 stays 0.
        if (liked != post->liked.value_or(false))
            post->likeCount = std::max<qint64>(0, post->likeCount.value_or(0) + (liked ? 1 : -1));
        post->liked = liked;
        if (m_callbacks.onRefreshAll) m_callbacks.onRefreshAll();
    } else {
        const QString message = reply->message.trimmed();
        circleSearchToast(message.isEmpty() ? QString::fromUtf8(kCircleActionFailed) : reply->message);
    }
    m_likeBusy.remove(id);
    changed();
}

// The own row, a user without an id and a user whose request is still running are ignored.
// `changed()` comes before the request so that the button shows the busy state at once.
void CircleSearchLogic::_toggleUserFollow(const UserPtr &user)
{
    const auto check = m_life.signedInRequest([this] { m_dialogs->openLogin(); });
    if (!check) return;
    if (!user || !user->id || user->self.value_or(false) || m_followBusy.contains(*user->id)) return;
    m_followBusy.insert(*user->id);
    changed();
    core::spawnDetached(runFollow(*check, user), QStringLiteral("CircleSearch.follow"));
}

QCoro::Task<> CircleSearchLogic::runFollow(AccountRequestGuard::Check check, UserPtr user)
{
    auto self = shared_from_this();
    const qint64 id = *user->id;
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::toggleCircleUserFollow(id));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return;
    // Released before the open check, whatever the status, so a refused follow can be tried again.
    m_followBusy.remove(id);
    if (self->isOpen()) {
        if (reply->status == 200) {
            user->followedByMe = reply->data.is_boolean() && reply->data.get<bool>();
            // Friends means both follow each other. Following someone whose `followsMe` is unset
            // gives false, and unfollowing always ends it.
            user->friend_ = *user->followedByMe && user->followsMe.value_or(false);
            if (m_callbacks.onRefreshAll) m_callbacks.onRefreshAll();
        } else {
            circleSearchToast(circleReplyText(*reply));
        }
    }
    changed();
}

// A post without a status is kept; only a status that is present and not published removes it.
bool CircleSearchLogic::_shouldKeepInSearchResult(const CirclePostEntity &post)
{
    return !post.status || post.isPublished();
}

// Takes back a post that another screen changed. It is found by id because the callback delivers
// an entity, not the list's pointer. A kept post is overwritten in place, so whoever shares the
// pointer sees the new values.
void CircleSearchLogic::_syncPostFromDetail(const std::optional<CirclePostEntity> &post)
{
    if (!post || !post->id || m_life.disposed) return;
    const auto it = std::find_if(m_posts.begin(), m_posts.end(), [&](const PostPtr &p) { return p && p->id == post->id; });
    if (it == m_posts.end()) return;
    if (_shouldKeepInSearchResult(*post)) {
        **it = *post;
    } else {
        m_posts.erase(it);
        // An emptied list offers nothing to scroll, so the next page is fetched here: removing the
        // only post of page 1 of 3 asks for page 2.
        if (m_posts.isEmpty() && m_postPage < m_postTotalPages) _searchPosts(false);
    }
    changed();
}

CircleSearchLogic::TopicCallback CircleSearchLogic::topicHandOff()
{
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    return [weak](const CircleTopicEntity &topic) {
        if (auto self = weak.lock()) self->_handleTopicSelected(topic);
    };
}

// Passes two ways back: one updates or removes this single post, the other runs the post search
// again from the first page.
void CircleSearchLogic::_openDetail(const PostPtr &post, bool scrollToComments)
{
    if (!post || !post->id || m_life.disposed) return;
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    m_dialogs->openPostDetail(
        *post->id, *post,
        [weak](const std::optional<CirclePostEntity> &changed) {
            if (auto self = weak.lock()) self->_syncPostFromDetail(changed);
        },
        [weak] {
            if (auto self = weak.lock()) self->_searchPosts(true);
        },
        topicHandOff(), scrollToComments);
}

void CircleSearchLogic::_openAuthorProfile(const PostPtr &post)
{
    if (!post || !post->author || !post->author->id || m_life.disposed) return;
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    m_dialogs->openUserProfile(
        *post->author->id,
        [weak] {
            if (auto self = weak.lock()) self->_searchPosts(true);
        },
        topicHandOff());
}

// Unlike the author of a post, a user opened from the results leads back to a refresh of the
// users, not of the posts.
void CircleSearchLogic::_openUserProfile(const UserPtr &user)
{
    if (!user || !user->id || m_life.disposed) return;
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    m_dialogs->openUserProfile(
        *user->id,
        [weak] {
            if (auto self = weak.lock()) self->_refreshUsersAfterProfileChanged();
        },
        topicHandOff());
}

void CircleSearchLogic::_showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position)
{
    if (!post || m_life.disposed) return;
    const std::weak_ptr<CircleSearchLogic> weak = weak_from_this();
    m_dialogs->openPostMoreMenu(
        *post, anchor, position,
        [weak](const std::optional<CirclePostEntity> &changed) {
            if (auto self = weak.lock()) self->_syncPostFromDetail(changed);
        },
        [weak] {
            if (auto self = weak.lock()) self->_searchPosts(true);
        });
}

void CircleSearchLogic::_previewImage(const QList<CirclePostImageEntity> &images, int index)
{
    m_dialogs->previewImages(images, index);
}

void CircleSearchLogic::_refreshUsersAfterProfileChanged()
{
    // Comes before the checks, so the community page is refreshed even when the search shows
    // another tab or has been disposed.
    if (m_callbacks.onRefreshAll) m_callbacks.onRefreshAll();
    if (m_life.disposed || m_activeType != Type::users || !m_hasSearched || m_keyword.isEmpty()) return;
    ++m_generation;
    _searchUsers(true);
}

void CircleSearchLogic::_handleTopicSelected(const CircleTopicEntity &topic)
{
    // Copied first because closing the dialog may end this object; after that only the local copy
    // and `topic` are used.
    const TopicCallback onTopic = m_callbacks.onTopicSelected;
    closeSearchDialog();
    if (onTopic) onTopic(topic);
}

// Hands over the last submitted keyword, not unsent text in the field. Without one, the dialog
// stays open and nothing is called.
void CircleSearchLogic::_applyKeywordToFeed()
{
    const QString keyword = m_keyword.trimmed();
    if (keyword.isEmpty()) return;
    const auto apply = m_callbacks.onApplyKeyword;
    if (apply) apply(keyword);
    closeSearchDialog();
}
