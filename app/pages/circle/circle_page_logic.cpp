/*
 * Holds the state behind the community home and turns gestures, account changes and app events
 * into requests and dialogs. start() subscribes and loads everything, and dispose() undoes that
 * for good. Posts, pinned lists, topics and check-in status are loaded by detached coroutines that
 * keep the object alive and, after waiting, drop a reply that came too late. What they accept goes
 * into shared members, and changed() tells the page to read them again. Filter methods set their
 * members before they call loadPostList(true), because feedBody() builds the request from those
 * members.
 */
#include "pages/circle/circle_page_logic.h"

#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "data/reminder/personal_reminder_controller.h"
#include "entity/circle/circle_page.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_account_binding.h"
#include "pages/circle/messages/circle_messages_request.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"

#include <QWidget>

namespace {

// Tab switch events with any other index do not concern this page. The same index is fired to
// bring the page forward when a topic is picked in the messages.
constexpr int kCirclePageTabIndex = 3;

// Showing a toast is a task of its own; it is detached so that callers need not wait for it.
void circlePageToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePage.toast"));
}

} // namespace

// The order is part of the contract: m_selectedTab is an index into this list, and
// handlePostSubmitted() uses 0 for "all". The codes are sent with the feed request and compared in
// shouldKeepInCurrentFeed(), so they cannot be renamed here alone.
const QList<CirclePageLogic::Tab> &CirclePageLogic::tabs()
{
    static const QList<Tab> list = {
        {QStringLiteral("全部"), QStringLiteral("all")},          {QStringLiteral("热点"), QStringLiteral("hot")},
        {QStringLiteral("精华"), QStringLiteral("essence")},      {QStringLiteral("公告"), QStringLiteral("announcement")},
        {QStringLiteral("活动"), QStringLiteral("activity")},
    };
    return list;
}

// The object must be owned by a shared_ptr before start() runs, since weak_from_this() and
// shared_from_this() depend on it. Nothing is requested yet, but the sort order and mode are read
// here so that the first feed request already uses them.
std::shared_ptr<CirclePageLogic> CirclePageLogic::create(QWidget *host, std::shared_ptr<CircleCommunityDialogs> dialogs)
{
    std::shared_ptr<CirclePageLogic> logic(new CirclePageLogic());
    logic->m_host = host;
    logic->m_dialogs = std::move(dialogs);
    CircleFeedFilterMenu::takePreferences(logic->m_sortType, logic->m_simpleMode);
    logic->m_promotion = CirclePromotionController::create();
    return logic;
}

// Covers the case that nobody called dispose(); after an earlier call this does nothing.
CirclePageLogic::~CirclePageLogic()
{
    dispose();
}

// Coroutines ask this after each wait, because the page may have been closed in the meantime.
bool CirclePageLogic::isMounted() const
{
    return !m_disposed && m_host;
}

void CirclePageLogic::changed()
{
    if (isMounted() && onChanged) onChanged();
}

// Returns a check that tells later whether the request still counts. Taking a new one under the
// same key outdates the earlier one, so loads that may overlap need keys of their own.
AccountRequestGuard::Check CirclePageLogic::accountRequest(const QString &key)
{
    return circleAccountRequest(m_binding, key);
}

bool CirclePageLogic::isLoggedIn() const
{
    return Account::instance().isLogin();
}

// Runs once, and not at all after dispose() or without a host. Subscriptions are made before the
// first load, so no change that load causes is missed.
void CirclePageLogic::start()
{
    if (m_started || m_disposed || !m_host) return;
    m_started = true;
    // The callbacks below hold the object weakly. Some of them are stored in its own members, and
    // a strong pointer there would keep it alive forever.
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_binding = circleAccountBinding(m_host, weak, &CirclePageLogic::onAccountInvalidated, &CirclePageLogic::onAccountRefresh,
                                     &CirclePageLogic::changed);

    // Nothing needs copying on this signal, because messageUnreadCount() asks the controller
    // directly. With the host as context, the connection also ends when the host is destroyed.
    m_reminders = QObject::connect(&PersonalReminderController::instance(), &PersonalReminderController::changed, m_host,
                                   [weak] {
                                       if (auto self = weak.lock()) self->changed();
                                   });
    m_subscriptions.append(std::make_shared<EventSubscription>(
        eventBus.on<CircleCheckInChangedEvent>([weak](const CircleCheckInChangedEvent &event) {
            auto self = weak.lock();
            if (!self || !self->isMounted()) return;
            const Account &account = Account::instance();
            // An event from an earlier session, or one arriving before the session is ready, would
            // show another account's check-in.
            if (event.generation != account.sessionGeneration() || !account.sessionReady()) return;
            // A newer truth than any status load still running.
            (void)self->accountRequest(QStringLiteral("_loadCheckInStatus"));
            // An event without a status means it is unknown, so the old one is cleared, not kept.
            if (event.status) self->m_checkInStatus = *event.status;
            else self->m_checkInStatus.reset();
            self->changed();
        })));
    m_subscriptions.append(std::make_shared<EventSubscription>(
        eventBus.on<MainPageTabSwitchEvent>([weak](const MainPageTabSwitchEvent &event) {
            auto self = weak.lock();
            if (!self || !self->isMounted() || !self->m_binding) return;
            // The messages request is answered before the early returns below, so it is served
            // even when posts are already loaded or an account refresh is pending.
            if (event.index == kCirclePageTabIndex) self->answerMessagesRequest();
            if (self->m_binding->accountRefreshPending() || event.index != kCirclePageTabIndex) return;
            // Coming back to the tab reloads only an empty feed with no load running; otherwise
            // the posts and the reader's place stay.
            if (!self->m_posts.isEmpty() || self->m_loader.loading()) return;
            self->refreshAll();
        })));
    m_promotionListener = m_promotion->addListener([weak] {
        if (auto self = weak.lock()) self->changed();
    });
    m_preferenceListener = CircleFeedPreferences::addVersionListener([weak] {
        if (auto self = weak.lock()) self->handleFeedPreferenceChanged();
    });
    refreshAll();
    // "我的消息" asked before this page was built: the switch that built it carried it.
    answerMessagesRequest();
}

// The messages open only if the request belongs to the current session. One made before an account
// switch opens nothing.
void CirclePageLogic::answerMessagesRequest()
{
    const std::optional<qint64> generation = CircleMessagesRequest::take();
    if (generation && PersonalReminderController::instance().isCurrentSession(*generation)) showMessageDialog();
}

// May be called repeatedly. The flag is set first, so anything triggered by the teardown already
// finds isMounted() false and does not call back into the page.
void CirclePageLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    QObject::disconnect(m_reminders);
    m_subscriptions.clear();
    if (m_promotion) {
        // The listener is removed before the controller is disposed, so disposing it cannot report
        // back here.
        m_promotion->removeListener(m_promotionListener);
        m_promotion->dispose();
    }
    m_loader.dispose();
    if (m_preferenceListener) CircleFeedPreferences::removeVersionListener(m_preferenceListener);
    if (m_binding) {
        m_binding->guard().dispose();
        // deleteLater() lets a call still running inside the binding return first. Without a host
        // the pointer is only dropped.
        if (m_host) m_binding->deleteLater();
        m_binding = nullptr;
    }
}

// ---- getters -----------------------------------------------------------------------

QString CirclePageLogic::currentTabCode() const
{
    // An index outside the list counts as "all": with five tabs, both -1 and 5 give that code.
    if (m_selectedTab >= 0 && m_selectedTab < tabs().size()) return tabs()[m_selectedTab].code;
    return QStringLiteral("all");
}

// Promotions belong to the unfiltered home only. The page, regularPosts() and the promotion
// refresh all use this one test, so they agree on whether promotions are on show.
bool CirclePageLogic::showPromotions() const
{
    return currentTabCode() == QLatin1String("all") && !m_activeTopic && m_keyword.isEmpty();
}

int CirclePageLogic::messageUnreadCount() const
{
    return PersonalReminderController::instance().unreadCount();
}

// The promotion items play a part only while they are shown; otherwise the loaded posts are
// returned as they are. The result can therefore change without m_posts changing.
QList<CirclePageLogic::PostPtr> CirclePageLogic::regularPosts() const
{
    if (!showPromotions()) return m_posts;
    return circleRegularFeedPosts(m_posts, m_promotion->items());
}

// A topic takes the place of the tab: with topic 7 active on the "hot" tab, topicId 7 is sent and
// no tab. A keyword is added to either. The page to fetch is left to m_loader, which gets this
// body along with the reset flag.
core::Json CirclePageLogic::feedBody() const
{
    core::Json body = core::Json::object();
    body["pageSize"] = kPageSize;
    body["sortType"] = m_sortType.toStdString();
    if (m_activeTopic && m_activeTopic->id) body["topicId"] = *m_activeTopic->id;
    else body["tab"] = currentTabCode().toStdString();
    if (!m_keyword.isEmpty()) body["keyword"] = m_keyword.toStdString();
    return body;
}

// Returns the posts that could be read, which may be fewer than the data holds. Data that is not
// an array gives an empty list, and entries that are not objects are passed over without a log
// line.
QList<CirclePageLogic::PostPtr> CirclePageLogic::parsePostList(const core::Json &data, const QString &where)
{
    QList<PostPtr> posts;
    if (!data.is_array()) return posts;
    int skipped = 0;
    for (const core::Json &item : data) {
        if (!item.is_object()) continue;
        try {
            posts.append(std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(item)));
        } catch (const std::exception &e) {
            // One unreadable post must not cost the reader the whole page.
            ++skipped;
            LogUtil::w(QStringLiteral("社区帖子无法读取，已跳过 where=%1, error=%2").arg(where, QString::fromUtf8(e.what())));
        }
    }
    Q_UNUSED(skipped);
    return posts;
}

// A missing status counts as published; only a status that says otherwise removes the post.
bool CirclePageLogic::shouldKeepInPublicFeed(const CirclePostEntity &post) const
{
    if (post.status && *post.status != QLatin1String(CirclePostEntity::kStatusPublished)) return false;
    return shouldKeepInCurrentFeed(post);
}

// Decides whether a post still fits the selected filter after it changed. Only three tabs depend
// on a flag of the post: on "essence", a post that lost its flag goes, while "all", "hot" and an
// active topic keep everything.
bool CirclePageLogic::shouldKeepInCurrentFeed(const CirclePostEntity &post) const
{
    if (m_activeTopic) return true;
    const QString code = currentTabCode();
    if (code == QLatin1String("announcement")) return post.announcement.value_or(false);
    if (code == QLatin1String("activity")) return post.activity.value_or(false);
    if (code == QLatin1String("essence")) return post.essence.value_or(false);
    return true;
}

// ---- loading -----------------------------------------------------------------------

void CirclePageLogic::refreshAll()
{
    // The loads run independently and may finish in any order; each reports through changed() on
    // its own, so one failure does not hold up the others.
    if (m_disposed) return;
    loadPinnedData();
    loadTopicRank();
    loadCheckInStatus();
    loadMessageUnreadCounts();
    loadPostList(true);
}

void CirclePageLogic::loadPostList(bool reset)
{
    if (m_disposed) return;
    core::spawnDetached(runLoadPostList(reset), QStringLiteral("CirclePage.loadPostList"));
}

QCoro::Task<> CirclePageLogic::runLoadPostList(bool reset)
{
    // The coroutine is detached, so this pointer alone guarantees that the members still exist
    // after the wait.
    auto self = shared_from_this();
    // Promotions are refreshed with the first page only, not when a further page is added.
    if (reset) core::spawnDetached(m_promotion->refresh(showPromotions()), QStringLiteral("CirclePage.promotions"));
    // A further page is refused while a load is running or after the last page. A reset is let
    // through even then, because a new filter cannot wait for the old one's page.
    if (!reset && (m_loader.loading() || m_loader.currentPage() >= m_loader.totalPages())) co_return;
    if (reset) {
        // Dropping the old error here matters for the retry button: the page shows the spinner
        // instead of the old reason.
        m_refreshing = true;
        m_loadingMore = false;
        m_loadError.clear();
        if (onScrollToTop && isMounted()) onScrollToTop();
    } else {
        m_loadingMore = true;
    }
    changed();
    QCoro::Task<std::optional<ResponseEntity>> loading = m_loader.load(API::getCirclePostList(), reset, feedBody());
    std::optional<ResponseEntity> reply = co_await std::move(loading);
    // Without a reply the loading flags are left alone. When an account change invalidated the
    // loader, onAccountInvalidated() has reset them already.
    if (!reply || !self->isMounted()) co_return;
    bool taken = false;
    // A page without its list is a broken reply, not an empty feed.
    if (reply->status == 200 && circlePageCarriesList(reply->data)) {
        try {
            // The list is taken out of the reply: nothing reads the reply's data after.
            const PageEntity page = circlePageFromJson(std::move(reply->data));
            const QList<PostPtr> incoming = parsePostList(page.list, QStringLiteral("feed"));
            // Posts are matched by id. Whether this is the first page is taken from the reply's
            // own page number, not from the reset flag.
            mergeCircleItems(m_posts, incoming, [](const PostPtr &p) { return p->id; }, page.currentPage == 1);
            // The page numbers change only after the page has been read. If reading it throws, the
            // posts and numbers from before stay in place.
            m_currentPage = page.currentPage;
            m_totalPages = page.totalPage;
            taken = true;
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("社区帖子列表无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!taken) {
        // The server's message is used only for a failed status with real text. Status 200 with a
        // broken page, or status 500 with a blank message, gives the general message instead.
        const QString message = reply->status == 200 || reply->message.trimmed().isEmpty()
                                    ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage)
                                    : reply->message;
        circlePageToast(message);
        // A failed first page leaves the list with its reason and a way to try again.
        if (reset) m_loadError = message;
    }
    m_refreshing = false;
    m_loadingMore = false;
    changed();
}

// Called with the scroll bar's position and range. The next page is requested once less than
// kLoadMoreDistance remains below; at 1900 of 2000, 100 remain. The guards stop the many calls of
// a single scroll from starting it again.
void CirclePageLogic::handleScroll(int value, int maximum)
{
    if (m_loadingMore || m_refreshing || m_loader.loading()) return;
    if (m_currentPage >= m_totalPages) return;
    if (value > maximum - kLoadMoreDistance) loadPostList(false);
}

void CirclePageLogic::loadPinnedData()
{
    if (m_disposed) return;
    // Each list has a key of its own, so asking for one does not outdate the other.
    const auto announcements = accountRequest(QStringLiteral("announcements"));
    const auto tops = accountRequest(QStringLiteral("tops"));
    core::spawnDetached(runPinned(QStringLiteral("announcements"), announcements), QStringLiteral("CirclePage.pinned"));
    core::spawnDetached(runPinned(QStringLiteral("tops"), tops), QStringLiteral("CirclePage.pinned"));
}

// The key selects the request, the member to fill and the name used in the log. It is passed by
// value because the coroutine outlives its caller. A failed reply keeps the list already shown.
QCoro::Task<> CirclePageLogic::runPinned(QString key, AccountRequestGuard::Check check)
{
    auto self = shared_from_this();
    const bool announcements = key == QLatin1String("announcements");
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(announcements ? API::getCircleAnnouncementList() : API::getCircleTopList());
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || reply->status != 200 || !self->isMounted() || !check()) co_return;
    (announcements ? m_announcements : m_topPosts) = parsePostList(reply->data, key);
    changed();
}

void CirclePageLogic::loadTopicRank()
{
    if (m_disposed) return;
    const auto check = accountRequest();
    if (!check()) return;
    core::spawnDetached(runTopicRank(check), QStringLiteral("CirclePage.topics"));
}

QCoro::Task<> CirclePageLogic::runTopicRank(AccountRequestGuard::Check check)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::getCircleTopicRank());
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return;
    // Only a list is an answer; a failure keeps the topics shown and says so where none are.
    if (reply->status != 200 || !reply->data.is_array()) {
        LogUtil::w(QStringLiteral("社区热门话题加载失败 status=%1").arg(reply->status));
        m_topicsLoadFailed = true;
        changed();
        co_return;
    }
    // The topics are collected aside and moved in at the end, so the old ranking stays intact
    // until the new one is complete.
    QList<CircleTopicEntity> topics;
    for (const core::Json &item : reply->data)
        if (item.is_object()) topics.append(CircleTopicEntity::fromJson(item));
    m_topics = std::move(topics);
    m_topicsLoadFailed = false;
    changed();
}

void CirclePageLogic::loadCheckInStatus()
{
    if (m_disposed) return;
    // The check is taken before the login test on purpose: even when signed out, it outdates a
    // status load still running, whose reply would otherwise bring the cleared status back.
    const auto check = accountRequest(QStringLiteral("_loadCheckInStatus"));
    if (!check()) return;
    if (!isLoggedIn()) {
        m_checkInStatus.reset();
        changed();
        return;
    }
    core::spawnDetached(runCheckInStatus(check), QStringLiteral("CirclePage.checkIn"));
}

QCoro::Task<> CirclePageLogic::runCheckInStatus(AccountRequestGuard::Check check)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::getCircleCheckInStatus());
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    // Any failure here is silent and keeps the status shown, since nobody asked for this load
    // directly.
    if (!reply || !self->isMounted() || !check() || reply->status != 200 || !reply->data.is_object()) co_return;
    try {
        m_checkInStatus = CircleCheckInStatusEntity::fromJson(reply->data);
    } catch (const std::exception &) {
        co_return; // an unreadable status keeps the old one
    }
    changed();
}

// No result is stored here; the unread count lives in the controller, whose change signal start()
// passes on.
void CirclePageLogic::loadMessageUnreadCounts()
{
    core::spawnDetached(PersonalReminderController::instance().refreshMessages(), QStringLiteral("CirclePage.messages"));
}

// ---- filters -----------------------------------------------------------------------

void CirclePageLogic::selectTab(int index)
{
    // Choosing the current tab again does nothing, unless a topic is active: then it is the way
    // back to that tab. The keyword is kept, so a search carries over from "all" to "hot".
    if (index == m_selectedTab && !m_activeTopic) return;
    m_activeTopic.reset();
    m_selectedTab = index;
    changed();
    loadPostList(true);
}

void CirclePageLogic::clearTopic()
{
    // Raising the number makes runTopicDetail() drop a reply still on its way. That early exit
    // does not touch the loading flag, so it is cleared here.
    ++m_topicDetailRequest;
    m_activeTopic.reset();
    m_topicDetailLoading = false;
    changed();
    loadPostList(true);
}

// A topic and a search exclude each other, so the keyword goes. The topic as given is shown at
// once, and its detail replaces it when it arrives. A topic without an id cannot be requested and
// is ignored.
void CirclePageLogic::selectTopic(const CircleTopicEntity &topic)
{
    if (!topic.id || m_disposed) return;
    m_keyword.clear();
    m_searchText.clear();
    m_activeTopic = topic;
    changed();
    loadActiveTopicDetail();
    loadPostList(true);
}

void CirclePageLogic::loadActiveTopicDetail()
{
    const auto check = accountRequest();
    if (!check() || !m_activeTopic || !m_activeTopic->id) return;
    // Each detail request gets its own number. If topic A is opened as 1 and then B as 2, A's late
    // reply finds 2 and is dropped.
    const int request = ++m_topicDetailRequest;
    m_topicDetailLoading = true;
    changed();
    core::spawnDetached(runTopicDetail(check, *m_activeTopic->id, request), QStringLiteral("CirclePage.topicDetail"));
}

QCoro::Task<> CirclePageLogic::runTopicDetail(AccountRequestGuard::Check check, qint64 topicId, int request)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::getCircleTopicDetail(topicId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted() || m_topicDetailRequest != request) co_return;
    // The number alone is not enough: selectTab() and a new search drop the topic without raising
    // it, so the topic itself is compared too.
    if (!m_activeTopic || m_activeTopic->id != topicId) co_return;
    m_topicDetailLoading = false;
    // On failure the topic stays selected with the data it came with, and only a toast tells of
    // it.
    if (reply->status == 200 && reply->data.is_object()) m_activeTopic = CircleTopicEntity::fromJson(reply->data);
    else circlePageToast(circleReplyText(*reply));
    changed();
}

// Blank input is ignored and does not end a running search; clearSearch() does that. Surrounding
// spaces are cut, so "  abc " searches for "abc". An active topic is left, which makes the search
// apply to the selected tab.
void CirclePageLogic::applySearchKeyword(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    m_activeTopic.reset();
    m_keyword = trimmed;
    m_searchText = trimmed;
    changed();
    loadPostList(true);
}

void CirclePageLogic::clearSearch()
{
    // Without a search there is nothing to undo, and the feed is not reloaded for it.
    if (m_searchText.isEmpty() && m_keyword.isEmpty()) return;
    m_searchText.clear();
    m_keyword.clear();
    changed();
    loadPostList(true);
}

void CirclePageLogic::handleFeedPreferenceChanged()
{
    bool sortChanged = false;
    if (!CircleFeedFilterMenu::takePreferences(m_sortType, m_simpleMode, &sortChanged)) return;
    if (!isMounted()) return;
    // The sort order is part of the request, so it needs a new load. Simple mode only affects how
    // the cards look, and a redraw is enough.
    if (sortChanged) loadPostList(true);
    changed();
}

// No load is started here. The listener set in start() calls handleFeedPreferenceChanged(), which
// decides whether the feed has to be fetched again.
void CirclePageLogic::onFilterMenuSelected(const QString &value)
{
    if (isMounted()) CircleFeedFilterMenu::apply(value, m_sortType, m_simpleMode, QStringLiteral("CirclePage"));
}

void CirclePageLogic::showFilterMenu(QWidget *anchor)
{
    core::spawnDetached(runFilterMenu(QPointer<QWidget>(anchor)), QStringLiteral("CirclePage.filterMenu"));
}

// The guarded pointer turns null if the anchor is deleted before the menu opens. The page may
// close while the menu is up, so onFilterMenuSelected() tests that again.
QCoro::Task<> CirclePageLogic::runFilterMenu(QPointer<QWidget> anchor)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<QString>> showing = CircleFeedFilterMenu::show(anchor.data(), m_sortType, m_simpleMode);
    const std::optional<QString> chosen = co_await std::move(showing);
    if (chosen) self->onFilterMenuSelected(*chosen);
}

// ---- dialogs -----------------------------------------------------------------------

void CirclePageLogic::showSearchDialog()
{
    // The dialogs get weak pointers, so one that is still open after the page has gone finds
    // nothing to call. The other dialog methods follow the same pattern.
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openSearch(
        m_keyword,
        [weak](const QString &text) {
            if (auto self = weak.lock()) self->applySearchKeyword(text);
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        },
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        });
}

void CirclePageLogic::focusTopicPanel()
{
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openTopicRanking(m_topics, [weak](const CircleTopicEntity &topic) {
        if (auto self = weak.lock()) self->selectTopic(topic);
    });
}

void CirclePageLogic::showMessageDialog()
{
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openMessages(
        0,
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            // The tab switch comes before the topic is selected, so the reader sees the topic's
            // posts whichever main tab was showing.
            eventBus.fire(MainPageTabSwitchEvent(kCirclePageTabIndex));
            if (auto self = weak.lock()) self->selectTopic(topic);
        });
}

void CirclePageLogic::handleCheckInAction()
{
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openCheckIn(
        m_checkInStatus,
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        });
}

// Checks in directly, without the dialog of handleCheckInAction(). A status already known as
// checked in ends in a toast without a request.
void CirclePageLogic::doCheckIn()
{
    const auto check = accountRequest();
    if (!check()) return;
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    if (m_checkInStatus && m_checkInStatus->checkedIn.value_or(false)) {
        circlePageToast(QString::fromUtf8(kCheckedIn));
        return;
    }
    if (m_checkingIn) return;
    // Set before the coroutine is started, so a second press is refused while the first is under
    // way.
    m_checkingIn = true;
    changed();
    core::spawnDetached(runCheckIn(check), QStringLiteral("CirclePage.doCheckIn"));
}

QCoro::Task<> CirclePageLogic::runCheckIn(AccountRequestGuard::Check check)
{
    auto self = shared_from_this();
    // A failure is held back until m_checkingIn is cleared, since otherwise no further check-in
    // would be possible, and is then passed on. The returned status is not used here;
    // m_checkInStatus follows the change event and the status load.
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitting = m_dialogs->submitCheckIn();
        co_await std::move(submitting);
    } catch (...) {
        error = std::current_exception();
    }
    // After an account change the flag was already reset and may now belong to the new account's
    // check-in, so it is left alone.
    if (self->isMounted() && check()) {
        m_checkingIn = false;
        changed();
    }
    if (error) std::rethrow_exception(error);
}

void CirclePageLogic::showPublishDialog()
{
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openPostEditor([weak](const CirclePostEditorSubmitResult &result) {
        if (auto self = weak.lock()) self->handlePostSubmitted(result);
    });
}

// Goes back to the unfiltered "all" tab and reloads everything, so the author lands on the plain
// feed. Only an approved post with a known id becomes the focused one; a post still waiting for
// approval clears the focus.
void CirclePageLogic::handlePostSubmitted(const CirclePostEditorSubmitResult &result)
{
    m_activeTopic.reset();
    m_selectedTab = 0;
    m_keyword.clear();
    m_focusedPostId = result.approved && result.post ? result.post->id : std::nullopt;
    m_searchText.clear();
    refreshAll();
}

void CirclePageLogic::showMyProfileDialog()
{
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    const auto &user = Account::instance().user();
    // Being logged in does not mean that the user's data is there yet, so a missing user or id is
    // answered with a toast.
    if (!user || !user->userId) {
        circlePageToast(QString::fromUtf8(kUserLoading));
        return;
    }
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openUserProfile(
        *user->userId,
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        });
}

// Unlike showMyProfileDialog(), this asks for no login, so other people's profiles can be opened
// when signed out.
void CirclePageLogic::showUserProfile(qint64 userId)
{
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openUserProfile(
        userId,
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        });
}

void CirclePageLogic::openLogin()
{
    m_dialogs->openLogin();
}

void CirclePageLogic::showMyBlockListDialog()
{
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openUserList(
        QStringLiteral("黑名单"), API::getCircleBlockedUsers(), QStringLiteral("暂无拉黑用户"), true,
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        });
}

void CirclePageLogic::previewImage(const QList<CirclePostImageEntity> &images, int index)
{
    m_dialogs->previewImages(images, index);
}

void CirclePageLogic::openDetailDialog(const PostPtr &post, bool scrollToComments)
{
    if (!post || !post->id) return;
    // The id is remembered for syncPostFromDetail(): when the detail reports that the post is
    // gone, it passes no post and therefore no id.
    m_focusedPostId = post->id;
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openPostDetail(
        *post->id, *post,
        [weak](const std::optional<CirclePostEntity> &changedPost) {
            if (auto self = weak.lock()) self->syncPostFromDetail(changedPost);
        },
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        },
        [weak](const CircleTopicEntity &topic) {
            if (auto self = weak.lock()) self->selectTopic(topic);
        },
        scrollToComments);
}

// Changes made from the menu return the same way as those from the detail, through
// syncPostFromDetail().
void CirclePageLogic::showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position)
{
    if (!post) return;
    const std::weak_ptr<CirclePageLogic> weak = weak_from_this();
    m_dialogs->openPostMoreMenu(
        *post, anchor, position,
        [weak](const std::optional<CirclePostEntity> &changedPost) {
            if (auto self = weak.lock()) self->syncPostFromDetail(changedPost);
        },
        [weak] {
            if (auto self = weak.lock()) self->refreshAll();
        });
}

// ---- likes and the detail's reports ------------------------------------------------

void CirclePageLogic::togglePostLike(const PostPtr &post)
{
    const auto check = accountRequest();
    if (!check() || !post) return;
    if (!isLoggedIn()) {
        m_dialogs->openLogin();
        return;
    }
    if (!post->isPublished()) {
        circlePageToast(QString::fromUtf8(kNotInteractive));
        return;
    }
    // The request is a toggle, so a second tap sent before the first is answered could undo it.
    // Likes of different posts may run side by side.
    if (!post->id || m_pendingLikeIds.contains(*post->id)) return;
    m_pendingLikeIds.insert(*post->id);
    core::spawnDetached(runLike(check, post), QStringLiteral("CirclePage.like"));
}

QCoro::Task<> CirclePageLogic::runLike(AccountRequestGuard::Check check, PostPtr post)
{
    auto self = shared_from_this();
    const qint64 id = *post->id;
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::toggleCirclePostLike(id));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || !self->isMounted()) co_return; // an account change clears the set
    // The same post can exist as separate objects in the feed and among the promotions. The tapped
    // object has been updated by then; this carries its state to every copy with the same id, so
    // post 42 shows the same heart in both places.
    const auto spread = [&] {
        const auto follow = [&](CirclePostEntity &copy) {
            if (&copy == post.get() || copy.id != id) return;
            copy.liked = post->liked;
            copy.likeCount = post->likeCount;
        };
        for (const PostPtr &p : std::as_const(m_posts)) follow(*p);
        for (CirclePromotionItemEntity &item : m_promotion->mutableItems())
            if (item.post) follow(*item.post);
    };
    // Sending the toggle again is no way out of an unclear outcome: if the first one did arrive,
    // the second would take the like back.
    const bool unclear = circleOutcomeUnknown(*reply);
    const bool malformed = reply->status == 200 && !reply->hasData();
    if (unclear || malformed) {
        // Whether the post is liked now is not known: it is read again before another
        // like of it can go out.
        circlePageToast(QString::fromUtf8(malformed ? kMalformedReply : kLikeUnknown));
        QCoro::Task<std::optional<ResponseEntity>> reading = accountRequestInSession(API::getCirclePostDetail(id));
        const std::optional<ResponseEntity> detail = co_await std::move(reading);
        if (!detail || !check() || !self->isMounted()) co_return;
        if (detail->status == 200 && detail->data.is_object()) {
            try {
                const CirclePostEntity fresh = CirclePostEntity::fromJson(detail->data);
                if (fresh.id == id) {
                    post->liked = fresh.liked;
                    post->likeCount = fresh.likeCount;
                    spread();
                }
            } catch (const std::exception &e) {
                LogUtil::w(QStringLiteral("社区帖子点赞状态无法读取 postId=%1, error=%2").arg(id).arg(QString::fromUtf8(e.what())));
            }
        }
        // The id is released only now, after the second read, and even if that read brought
        // nothing usable; otherwise the post could not be liked again.
        m_pendingLikeIds.remove(id);
        changed();
        co_return;
    }
    if (reply->status == 200) {
        // Only a boolean true counts as liked; any other data counts as not liked.
        const bool liked = reply->data.is_boolean() && reply->data.get<bool>();
        const bool before = post->liked.value_or(false);
        post->liked = liked;
        // The count moves only if the state really changed: from not liked to liked 9 becomes 10,
        // while a post already shown as liked stays at 10. It does not fall below 0, and a missing
        // count starts from 0.
        if (liked != before) post->likeCount = std::max<qint64>(0, post->likeCount.value_or(0) + (liked ? 1 : -1));
        spread();
        m_pendingLikeIds.remove(id);
        changed();
    } else {
        const QString message = reply->message.trimmed();
        circlePageToast(message.isEmpty() ? QString::fromUtf8(kActionFailed) : reply->message);
        m_pendingLikeIds.remove(id);
        changed();
    }
}

// Takes over what a detail or menu reports about a post. An empty value means the post is gone,
// and m_focusedPostId then says which one was meant; without either id there is nothing to do.
void CirclePageLogic::syncPostFromDetail(const std::optional<CirclePostEntity> &post)
{
    const std::optional<qint64> id = post ? post->id : m_focusedPostId;
    if (!id) return;
    m_promotion->syncPost(*id, post);
    bool removed = false;
    const auto it = std::find_if(m_posts.begin(), m_posts.end(), [&](const PostPtr &p) { return p->id == id; });
    if (it != m_posts.end()) {
        // A post that is gone, unpublished or outside the current tab is removed. Otherwise the
        // shared object is overwritten in place, so cards and callbacks that hold the pointer see
        // the new content.
        if (!post || !shouldKeepInPublicFeed(*post)) {
            m_posts.erase(it);
            removed = true;
            if (m_focusedPostId == id) m_focusedPostId.reset();
        } else {
            **it = *post;
        }
    }
    // The notices are separate objects that are not patched here, so they are fetched again.
    loadPinnedData();
    // If the last loaded post was removed while pages remain, the next page is loaded, as the feed
    // is not really empty.
    if (removed && m_posts.isEmpty() && m_currentPage < m_totalPages) loadPostList(false);
    changed();
}

// Drops what belonged to the former account, while tab, topic and keyword stay. The loader is
// invalidated along with the posts, so a page still on its way cannot refill the emptied list.
void CirclePageLogic::onAccountInvalidated()
{
    m_loadError.clear();
    m_promotion->clear();
    m_loader.invalidate();
    m_posts.clear();
    m_announcements.clear();
    m_topPosts.clear();
    // runLike() returns without removing its id once the account has changed, so the pending ids
    // have to be cleared here.
    m_pendingLikeIds.clear();
    // Page 1 of 1 means that no further pages are known, so scrolling cannot ask for more before a
    // new first page has arrived.
    m_currentPage = 1;
    m_totalPages = 1;
    m_refreshing = false;
    m_loadingMore = false;
    m_checkingIn = false;
    m_checkInStatus.reset();
}
