#pragma once

// The community home's state and work: the feed (paged by a CircleListLoader, filtered
// by a tab, a topic or a keyword, sorted by one of three orders), the pinned posts and
// announcements, the topic ranking, the check-in status, the unread message count and
// the promoted posts. The page (CirclePage) shows it and calls its operations; every
// reply is taken only while the account session it was sent for still holds (the
// page's AccountRefreshBinding) and, for keyed loads, while it is the newest of its key.
//
// Posts are shared objects changed in place by actions (a like, a detail's report).

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshBinding;
class CircleCommunityDialogs;
class CirclePromotionController;
class EventSubscription;
struct CirclePostEditorSubmitResult;
class QWidget;

class CirclePageLogic : public std::enable_shared_from_this<CirclePageLogic> {
public:
    using PostPtr = std::shared_ptr<CirclePostEntity>;

    static constexpr int kPageSize = 12;
    static constexpr int kLoadMoreDistance = 180;
    static constexpr const char *kNotInteractive = "当前帖子暂不可互动";
    static constexpr const char *kCheckedIn = "今日已签到";
    static constexpr const char *kLikeUnknown = "点赞结果未知，正在刷新";
    static constexpr const char *kMalformedReply = "返回数据异常，请稍后重试";
    static constexpr const char *kActionFailed = "操作失败，请稍后重试";
    static constexpr const char *kUserLoading = "用户信息加载中，请稍后";

    struct Tab {
        QString label;
        QString code;
    };
    static const QList<Tab> &tabs();

    // `host` is the page widget: the account binding belongs to it, and the state counts
    // as mounted while it lives. `dialogs` opens the community's other screens.
    static std::shared_ptr<CirclePageLogic> create(QWidget *host, std::shared_ptr<CircleCommunityDialogs> dialogs);
    ~CirclePageLogic();

    // Subscribes and refreshes everything (the page's start).
    void start();
    void dispose();
    bool isMounted() const;

    // Called after each change of state (the page re-applies itself).
    std::function<void()> onChanged;
    // The feed goes back to its top (a first-page load).
    std::function<void()> onScrollToTop;

    // ---- state ----
    const QList<PostPtr> &posts() const { return m_posts; }
    const QList<PostPtr> &topPosts() const { return m_topPosts; }
    const QList<PostPtr> &announcements() const { return m_announcements; }
    const QList<CircleTopicEntity> &topics() const { return m_topics; }
    // The last load of the hot topics failed (no reply, a refusal, or no list in it).
    bool topicsLoadFailed() const { return m_topicsLoadFailed; }
    int selectedTab() const { return m_selectedTab; }
    const QString &sortType() const { return m_sortType; }
    bool simpleMode() const { return m_simpleMode; }
    const QString &keyword() const { return m_keyword; }
    const QString &searchText() const { return m_searchText; }
    const std::optional<CircleTopicEntity> &activeTopic() const { return m_activeTopic; }
    bool topicDetailLoading() const { return m_topicDetailLoading; }
    int topicDetailRequest() const { return m_topicDetailRequest; }
    bool refreshing() const { return m_refreshing; }
    bool loadingMore() const { return m_loadingMore; }
    // Why the first page of the feed could not be loaded (the reply's message); empty
    // once a first page loads or while one is on its way.
    const QString &loadError() const { return m_loadError; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    const std::optional<CircleCheckInStatusEntity> &checkInStatus() const { return m_checkInStatus; }
    bool checkingIn() const { return m_checkingIn; }
    const QSet<qint64> &pendingLikeIds() const { return m_pendingLikeIds; }
    std::optional<qint64> focusedPostId() const { return m_focusedPostId; }
    CircleListLoader &listLoader() { return m_loader; }
    CirclePromotionController &promotionController() const { return *m_promotion; }
    AccountRefreshBinding *binding() const { return m_binding; }

    QString currentTabCode() const;
    bool showPromotions() const;
    int messageUnreadCount() const;
    // The posts of the regular list: without the promoted ones while promotions show.
    QList<PostPtr> regularPosts() const;

    // ---- operations ----
    void refreshAll();
    void loadPostList(bool reset);
    void loadPinnedData();
    void loadTopicRank();
    void loadCheckInStatus();
    void loadMessageUnreadCounts();
    void loadActiveTopicDetail();
    void selectTab(int index);
    void clearTopic();
    void selectTopic(const CircleTopicEntity &topic);
    void applySearchKeyword(const QString &text);
    void clearSearch();
    void showSearchDialog();
    void focusTopicPanel();
    void showFilterMenu(QWidget *anchor);
    void onFilterMenuSelected(const QString &value);
    void showMessageDialog();
    // Opens the messages when "我的消息" asked for them and the request is still waiting.
    void answerMessagesRequest();
    void handleCheckInAction();
    void doCheckIn();
    void showPublishDialog();
    void handlePostSubmitted(const CirclePostEditorSubmitResult &result);
    void showMyProfileDialog();
    void showMyBlockListDialog();
    // An author's profile (a card's avatar).
    void showUserProfile(qint64 userId);
    void openLogin();
    void openDetailDialog(const PostPtr &post, bool scrollToComments = false);
    void togglePostLike(const PostPtr &post);
    void previewImage(const QList<CirclePostImageEntity> &images, int index);
    void showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position);
    void syncPostFromDetail(const std::optional<CirclePostEntity> &post);
    // The feed's scroll value changed; the next page when within 180 px of the end.
    void handleScroll(int value, int maximum);

    bool shouldKeepInPublicFeed(const CirclePostEntity &post) const;
    bool shouldKeepInCurrentFeed(const CirclePostEntity &post) const;
    // The feed body: "pageSize", "sortType", "topicId" or "tab", "keyword" when set.
    core::Json feedBody() const;
    // The posts of a list reply that read; an unreadable one is left out and logged.
    static QList<PostPtr> parsePostList(const core::Json &data, const QString &where);

    // The account binding's two actions (public for tests).
    void onAccountInvalidated();
    void onAccountRefresh() { refreshAll(); }

private:
    CirclePageLogic() = default;
    void changed();
    AccountRequestGuard::Check accountRequest(const QString &key = {});
    bool isLoggedIn() const;
    void handleFeedPreferenceChanged();

    QCoro::Task<> runLoadPostList(bool reset);
    QCoro::Task<> runPinned(QString key, AccountRequestGuard::Check check);
    QCoro::Task<> runTopicRank(AccountRequestGuard::Check check);
    QCoro::Task<> runCheckInStatus(AccountRequestGuard::Check check);
    QCoro::Task<> runTopicDetail(AccountRequestGuard::Check check, qint64 topicId, int request);
    QCoro::Task<> runLike(AccountRequestGuard::Check check, PostPtr post);
    QCoro::Task<> runCheckIn(AccountRequestGuard::Check check);
    QCoro::Task<> runFilterMenu(QPointer<QWidget> anchor);

    QPointer<QWidget> m_host;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;
    AccountRefreshBinding *m_binding = nullptr;
    bool m_started = false;
    bool m_disposed = false;

    QList<PostPtr> m_posts;
    QList<PostPtr> m_topPosts;
    QList<PostPtr> m_announcements;
    QList<CircleTopicEntity> m_topics;
    bool m_topicsLoadFailed = false;
    int m_selectedTab = 0;
    QString m_sortType;
    bool m_simpleMode = false;
    QString m_keyword;
    QString m_searchText;
    std::optional<CircleTopicEntity> m_activeTopic;
    bool m_topicDetailLoading = false;
    int m_topicDetailRequest = 0;
    bool m_refreshing = true;
    bool m_loadingMore = false;
    QString m_loadError;
    int m_currentPage = 1;
    int m_totalPages = 1;
    std::optional<CircleCheckInStatusEntity> m_checkInStatus;
    bool m_checkingIn = false;
    QSet<qint64> m_pendingLikeIds;
    std::optional<qint64> m_focusedPostId;
    CircleListLoader m_loader;
    std::shared_ptr<CirclePromotionController> m_promotion;
    int m_promotionListener = 0;
    int m_preferenceListener = 0;
    QList<std::shared_ptr<EventSubscription>> m_subscriptions;
    QMetaObject::Connection m_reminders;
};
