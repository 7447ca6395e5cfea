#pragma once

// The state behind a community user profile: the profile card's record and the user's
// activity in tabs (posts and comments; on the viewer's own profile also favourites and
// liked posts), paged by one CircleListLoader, sorted by the feed's shared sort, kept in
// step with posts changed in a detail dialog or the more menu, and the actions on it
// (like a post, follow, block, pin a post on the own profile).
//
// It follows the account through the host widget's AccountRefreshBinding: an account
// change drops everything and reloads once the new session is ready; replies of an
// earlier account, of a superseded request of the same key ("profile", "profilePin") or
// for a closed profile are dropped. The dialog shows it and calls its operations; every
// change of state calls `onRebuild` once.

#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "entity/circle/circle_comment_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"
#include "pages/circle/kit/circle_list_loader.h"
#include "pages/circle/kit/circle_logic_life.h"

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
class QWidget;
struct ResponseEntity;

class CircleUserProfileLogic : public std::enable_shared_from_this<CircleUserProfileLogic> {
public:
    using PostPtr = std::shared_ptr<CirclePostEntity>;
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;

    static constexpr int kPageSize = 12;
    static constexpr int kLoadMoreDistance = 180;
    static constexpr qint64 kMaxLikeCount = 2147483648LL;
    static constexpr const char *kNotInteractive = "当前帖子暂不可互动";
    static constexpr const char *kBlocked = "已拉黑";
    static constexpr const char *kUnblocked = "已取消拉黑";
    static constexpr const char *kUnreadableProfile = "主页资料读取失败，请稍后重试";
    static constexpr const char *kDialogTagPrefix = "circle_user_profile_dialog_";
    static constexpr const char *kMoreActionsTagPrefix = "circle_user_profile_more_actions_dialog_";

    enum Tab { postsTab = 0, commentsTab = 1, favoritesTab = 2, likedTab = 3 };

    // `host` is the dialog's content widget: the account binding belongs to it and the
    // state counts as shown while it lives. `dialogs` opens the neighbouring screens.
    static std::shared_ptr<CircleUserProfileLogic> create(QWidget *host, qint64 userId, std::function<void()> onChanged,
                                                          TopicCallback onTopicSelected,
                                                          std::shared_ptr<CircleCommunityDialogs> dialogs);
    ~CircleUserProfileLogic();

    // Binds to the account, listens to the feed preferences and loads everything.
    void initState();
    void dispose();
    bool isMounted() const;

    // Called after each change of state (the dialog re-applies itself).
    std::function<void()> onRebuild;
    // A first page starts: the list goes back to its top.
    std::function<void()> onScrollToTop;

    // ---- state ----
    qint64 userId() const { return m_userId; }
    const std::optional<CircleUserProfileEntity> &profile() const { return m_profile; }
    int tabIndex() const { return m_tabIndex; }
    const QList<PostPtr> &posts() const { return m_posts; }
    const QList<CircleCommentEntity> &comments() const { return m_comments; }
    int currentPage() const { return m_currentPage; }
    int totalPage() const { return m_totalPage; }
    bool profileLoading() const { return m_profileLoading; }
    bool listLoading() const { return m_listLoading; }
    bool loadingMore() const { return m_loadingMore; }
    const QString &sortType() const { return m_sortType; }
    bool simpleMode() const { return m_simpleMode; }
    bool followBusy() const { return m_followBusy; }
    bool blockBusy() const { return m_blockBusy; }
    bool pinBusy() const { return m_pinBusy; }
    const QSet<qint64> &likingPostIds() const { return m_likingPostIds; }
    CircleListLoader &listLoader() { return m_listLoader; }
    AccountRefreshBinding *binding() const { return m_life.binding; }
    CircleCommunityDialogs &dialogs() const { return *m_dialogs; }
    bool isSelf() const;
    bool hasTopicNavigation() const { return bool(m_onTopicSelected); }

    // "帖子", "评论", and on the own profile "收藏", "赞过".
    QStringList _tabs() const;
    // What the posts tab shows: the pinned post first (never twice); the other post tabs
    // show `posts` as they are.
    QList<PostPtr> shownPosts() const;

    // ---- operations ----
    void _refreshAll();
    void _loadProfile();
    void _loadList(bool refresh);
    // The activity list's scroll value changed: the next page within 180 px of the end.
    void _handleScroll(int value, int maximum);
    void selectTab(int index);
    void _handleFeedPreferenceChanged();
    void onAccountInvalidated();
    void onAccountRefresh() { _refreshAll(); }

    void _openDetail(qint64 postId, bool scrollToComments = false);
    void _syncPostFromDetail(const std::optional<CirclePostEntity> &post);
    bool _shouldKeepInCurrentPostList(const CirclePostEntity &post) const;
    void _togglePostLike(const PostPtr &post);
    void _toggleFollow();
    void _toggleBlock();
    void _showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position);
    void _toggleProfilePin(const PostPtr &post);
    QCoro::Task<> _changeProfilePin(qint64 postId, bool active);
    void _handleTopicSelected(const CircleTopicEntity &topic);

    // What the dialog opens from the profile.
    // A nested profile (a post's or comment's author, a mentioned user): its changes
    // refresh this one, and a topic chosen there passes through this profile.
    void openUserProfile(qint64 userId);
    void _showUserList(const QString &title, const API &api, const QString &emptyText);
    void _showBadgeList();
    void _reportUser();
    void _previewImage(const QList<CirclePostImageEntity> &images, int index);
    // A filter menu value: "sort:<type>", "mode:image" or "mode:simple". Only the feed
    // preferences are written; the state follows through their notifier.
    void _onFilterMenuSelected(const QString &value);

private:
    CircleUserProfileLogic() = default;
    void changed();
    AccountRequestGuard::Check accountRequest(const QString &key = {});
    bool isLoggedIn() const;
    PostPtr findPost(qint64 id) const;
    std::function<void(const CircleTopicEntity &)> topicHandOff();
    std::function<void()> refreshHandOff();

    QCoro::Task<> runProfile(AccountRequestGuard::Check check);
    QCoro::Task<> runList(bool refresh, int tab);
    QCoro::Task<> runLike(AccountRequestGuard::Check check, PostPtr post);
    void startRelation(bool block);
    QCoro::Task<> runRelation(AccountRequestGuard::Check check, bool block);
    void takeListReply(const ResponseEntity &reply, int tab);

    CircleLogicLife m_life;
    qint64 m_userId = 0;
    std::function<void()> m_onChanged;
    TopicCallback m_onTopicSelected;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;

    std::optional<CircleUserProfileEntity> m_profile;
    int m_tabIndex = postsTab;
    QList<PostPtr> m_posts;
    QList<CircleCommentEntity> m_comments;
    int m_currentPage = 1;
    int m_totalPage = 1;
    bool m_profileLoading = true;
    bool m_listLoading = true;
    bool m_loadingMore = false;
    CircleListLoader m_listLoader;
    QString m_sortType;
    bool m_simpleMode = false;
    bool m_followBusy = false;
    bool m_blockBusy = false;
    bool m_pinBusy = false;
    QSet<qint64> m_likingPostIds;
};
