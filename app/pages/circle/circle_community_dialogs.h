#pragma once

// What the community's screens open: the neighbouring dialogs (post editor, search, topic
// ranking, messages, check-in, profiles and user lists, image preview, post detail, the
// post's more menu, reports, promotion) and the login. One object serves the whole
// community: it is made where the community is started (CircleCommunityDialogOpeners)
// and handed to every screen, which hands it on to the dialogs it opens. The header
// includes no screen, so a screen that opens others never reaches back to itself. Tests
// record the calls with a double.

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
    virtual void openLogin() = 0;
    virtual void openPostEditor(std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted) = 0;
    virtual void openSearch(const QString &keyword, std::function<void(const QString &)> applyKeyword,
                            TopicCallback onTopic, std::function<void()> onRefresh) = 0;
    virtual void openTopicRanking(const QList<CircleTopicEntity> &topics, TopicCallback onTopic) = 0;
    virtual void openMessages(int startIndex, std::function<void()> onRefresh, TopicCallback onTopic) = 0;
    virtual void openCheckIn(const std::optional<CircleCheckInStatusEntity> &status, std::function<void()> onChanged,
                             TopicCallback onTopic) = 0;
    // Checks in today; the new status, or none.
    virtual QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitCheckIn() = 0;
    virtual void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic) = 0;
    virtual void openUserList(const QString &title, const API &endpoint, const QString &emptyText, bool blockList,
                              std::function<void()> onChanged, TopicCallback onTopic) = 0;
    virtual void previewImages(const QList<CirclePostImageEntity> &images, int index) = 0;
    // The badges of a community user (a profile's "徽章" row).
    virtual void openBadgeList(qint64 userId) = 0;
    virtual void openPostDetail(qint64 postId, const CirclePostEntity &initial, PostChanged onChanged,
                                std::function<void()> onRefresh, TopicCallback onTopic, bool scrollToComments) = 0;
    virtual void openPostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                  PostChanged onChanged, std::function<void()> onRefresh) = 0;
    // The same menu opened from a profile: `profilePin` set adds the pin entry.
    virtual void openProfilePostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                         PostChanged onChanged, std::function<void()> onRefresh,
                                         std::optional<CircleProfilePinMenuEntry> profilePin) = 0;
    // The promotion purchase of an own post.
    virtual void openPromotion(qint64 postId) = 0;
    // The supporters of a post; `onTopic` (may be none) after a topic was picked in a
    // profile opened from the list.
    virtual void openSupporterList(qint64 postId, TopicCallback onTopic) = 0;
    // The report dialog for a "post", "user" or "comment" target; from a post detail
    // (`detailPostId`) with the detail's tag and look.
    virtual void openReport(const QString &targetType, qint64 targetId, std::optional<qint64> detailPostId = std::nullopt) = 0;
    // Why a running promotion of the post is ended ("platform" or "violation"); none
    // when the manager cancelled.
    virtual QCoro::Task<std::optional<QString>> choosePromotionEndReason() = 0;
    // Asks before a post replaces the one pinned on the own profile; `onConfirm` runs
    // only after "替换".
    virtual void confirmProfilePinReplacement(std::function<void()> onConfirm, qint64 userId) = 0;
};
