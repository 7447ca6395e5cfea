#pragma once

// The state of the community search: one keyword searched as posts, topics or users,
// posts and users paged by their own list loaders, topics in one request. A newer
// search makes the replies of older ones stale (a generation, the loaders' own
// generations, the keyword and the active tab); the search follows the feed's sort and
// display mode and the account (an account change empties posts and users, and the
// search runs again once the new session is ready). It also carries out what the
// results offer: like a post, follow a user, take back a post changed in its detail,
// hand a topic or the keyword to the community page. Every change calls `onRebuild`.

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_list_loader.h"
#include "pages/circle/kit/circle_logic_life.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshBinding;
class CircleCommunityDialogs;
class QWidget;
struct ResponseEntity;

class CircleSearchLogic : public std::enable_shared_from_this<CircleSearchLogic> {
public:
    using PostPtr = std::shared_ptr<CirclePostEntity>;
    using UserPtr = std::shared_ptr<CircleAuthorEntity>;
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    enum class Type { posts, topics, users };

    static constexpr const char *kDialogTag = "circle_search_dialog";
    static constexpr int kPostPageSize = 10;
    static constexpr int kUserPageSize = 20;
    static constexpr int kLoadMoreDistance = 160;
    static constexpr const char *kEmptyKeyword = "请输入搜索关键词";
    static constexpr const char *kNotInteractive = "当前帖子暂不可互动";

    struct Callbacks {
        std::function<void(const QString &)> onApplyKeyword;
        TopicCallback onTopicSelected;
        std::function<void()> onRefreshAll;
    };

    // `host` is the dialog's content: the account binding belongs to it and the state
    // counts as open while it lives. `dialogs` opens the neighbouring screens.
    static std::shared_ptr<CircleSearchLogic> create(QWidget *host, QString initialKeyword, Callbacks callbacks,
                                                     std::shared_ptr<CircleCommunityDialogs> dialogs);
    ~CircleSearchLogic();

    void initState();
    void dispose();
    bool isOpen() const;

    std::function<void()> onRebuild;

    // ---- state ----
    Type activeType() const { return m_activeType; }
    const QString &keyword() const { return m_keyword; }
    // What the field holds (the screen writes it as the user types).
    QString keywordField;
    bool hasSearched() const { return m_hasSearched; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    qint64 searchGeneration() const { return m_generation; }
    const QList<PostPtr> &posts() const { return m_posts; }
    const QList<CircleTopicEntity> &topics() const { return m_topics; }
    const QList<UserPtr> &users() const { return m_users; }
    int postPage() const { return m_postPage; }
    int postTotalPages() const { return m_postTotalPages; }
    int userPage() const { return m_userPage; }
    int userTotalPages() const { return m_userTotalPages; }
    const QString &sortType() const { return m_sortType; }
    bool simpleMode() const { return m_simpleMode; }
    const QSet<qint64> &likeBusyPostIds() const { return m_likeBusy; }
    const QSet<qint64> &followBusyUserIds() const { return m_followBusy; }
    CircleListLoader &postLoader() { return m_postLoader; }
    CircleListLoader &userLoader() { return m_userLoader; }
    AccountRefreshBinding *binding() const { return m_life.binding; }
    bool _activeResultIsEmpty() const;
    bool hasMorePages() const;

    // ---- operations ----
    void _search(bool reset);
    void _searchPosts(bool reset);
    void _searchUsers(bool reset);
    void _searchTopics();
    // The result list's scroll value changed.
    void _handleScroll(int value, int maximum);
    void _submitSearch();
    void _clearResults();
    void _clearSearch();
    void selectType(Type type);
    void _handleFeedPreferenceChanged();
    void _onFilterMenuSelected(const QString &value);
    void _togglePostLike(const PostPtr &post);
    void _toggleUserFollow(const UserPtr &user);
    void _syncPostFromDetail(const std::optional<CirclePostEntity> &post);
    static bool _shouldKeepInSearchResult(const CirclePostEntity &post);
    void _openDetail(const PostPtr &post, bool scrollToComments = false);
    void _openAuthorProfile(const PostPtr &post);
    void _openUserProfile(const UserPtr &user);
    void _showPostMoreMenu(const PostPtr &post, QWidget *anchor, std::optional<QPoint> position);
    void _previewImage(const QList<CirclePostImageEntity> &images, int index);
    void _refreshUsersAfterProfileChanged();
    void _handleTopicSelected(const CircleTopicEntity &topic);
    void _applyKeywordToFeed();
    void onAccountRefresh();
    void onAccountInvalidated();

    // The page replies as the searches apply them (benchmarks).
    void applyPostPage(const ResponseEntity &reply);
    void applyUserPage(const ResponseEntity &reply);

private:
    CircleSearchLogic() = default;
    void changed();
    AccountRequestGuard::Check accountRequest();
    TopicCallback topicHandOff();
    QCoro::Task<> runPage(bool users, qint64 generation, QCoro::Task<std::optional<ResponseEntity>> loading);
    QCoro::Task<> runTopics(qint64 generation, QString keyword);
    QCoro::Task<> runLike(AccountRequestGuard::Check check, PostPtr post);
    QCoro::Task<> runFollow(AccountRequestGuard::Check check, UserPtr user);

    CircleLogicLife m_life;
    Callbacks m_callbacks;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;

    Type m_activeType = Type::posts;
    QString m_keyword;
    bool m_hasSearched = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    qint64 m_generation = 0;
    QList<PostPtr> m_posts;
    QList<CircleTopicEntity> m_topics;
    QList<UserPtr> m_users;
    int m_postPage = 1;
    int m_postTotalPages = 1;
    int m_userPage = 1;
    int m_userTotalPages = 1;
    CircleListLoader m_postLoader;
    CircleListLoader m_userLoader;
    QString m_sortType;
    bool m_simpleMode = false;
    QSet<qint64> m_likeBusy;
    QSet<qint64> m_followBusy;
};
