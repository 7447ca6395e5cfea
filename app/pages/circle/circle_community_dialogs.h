#pragma once

// What the community home and the post detail open: the neighbouring dialogs (post
// editor, search, topic ranking, messages, check-in, profiles and user lists, image
// preview, post detail, the post's more menu, reports, promotion) and the login. Every
// entry opens its dialog. Tests record the calls with a double.

#include "data/http/api.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What the post editor reports after a successful submission.
struct CirclePostEditorSubmitResult {
    bool success = false;
    bool approved = false;
    bool rejected = false;
    QString reviewReason;
    std::optional<CirclePostEntity> post;
};

// The pin entry of a post's more menu on the posts tab of the own profile: "主页置顶",
// "取消置顶" or, while a pin request runs, "更新中…".
struct CircleProfilePinMenuEntry {
    bool pinned = false;
    bool busy = false;
    std::function<void()> onToggle;
};

class CircleCommunityDialogs {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    using PostChanged = std::function<void(const std::optional<CirclePostEntity> &)>;

    virtual ~CircleCommunityDialogs() = default;

    // The login dialog (tag "account-login").
    virtual void openLogin();
    virtual void openPostEditor(std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted);
    virtual void openSearch(const QString &keyword, std::function<void(const QString &)> applyKeyword,
                            TopicCallback onTopic, std::function<void()> onRefresh);
    virtual void openTopicRanking(const QList<CircleTopicEntity> &topics, TopicCallback onTopic);
    virtual void openMessages(int startIndex, std::function<void()> onRefresh, TopicCallback onTopic);
    virtual void openCheckIn(const std::optional<CircleCheckInStatusEntity> &status, std::function<void()> onChanged,
                             TopicCallback onTopic);
    // Checks in today; the new status, or none.
    virtual QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitCheckIn();
    virtual void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic);
    virtual void openUserList(const QString &title, const API &endpoint, const QString &emptyText, bool blockList,
                              std::function<void()> onChanged, TopicCallback onTopic);
    virtual void previewImages(const QList<CirclePostImageEntity> &images, int index);
    // The badges of a community user (a profile's "徽章" row).
    virtual void openBadgeList(qint64 userId);
    virtual void openPostDetail(qint64 postId, const CirclePostEntity &initial, PostChanged onChanged,
                                std::function<void()> onRefresh, TopicCallback onTopic, bool scrollToComments);
    virtual void openPostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                  PostChanged onChanged, std::function<void()> onRefresh);
    // The same menu opened from a profile: `profilePin` set adds the pin entry.
    virtual void openProfilePostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                         PostChanged onChanged, std::function<void()> onRefresh,
                                         std::optional<CircleProfilePinMenuEntry> profilePin);
    // The promotion purchase of an own post.
    virtual void openPromotion(qint64 postId);
    // The supporters of a post; `onTopic` (may be none) after a topic was picked in a
    // profile opened from the list.
    virtual void openSupporterList(qint64 postId, TopicCallback onTopic);
    // The report dialog for a "post", "user" or "comment" target; from a post detail
    // (`detailPostId`) with the detail's tag and look.
    virtual void openReport(const QString &targetType, qint64 targetId, std::optional<qint64> detailPostId = std::nullopt);
    // Why a running promotion of the post is ended ("platform" or "violation"); none
    // when the manager cancelled.
    virtual QCoro::Task<std::optional<QString>> choosePromotionEndReason();
    // Asks before a post replaces the one pinned on the own profile; `onConfirm` runs
    // only after "替换".
    virtual void confirmProfilePinReplacement(std::function<void()> onConfirm, qint64 userId);
};
