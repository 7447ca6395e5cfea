#pragma once

// The community's dialogs as the application opens them: every entry shows its dialog on
// the dialog layer and hands this same object on to it, so a screen opened from another
// opens its neighbours the same way. Made once where the community is started.

#include "pages/circle/circle_community_dialogs.h"

#include <memory>

class CircleCommunityDialogOpeners : public CircleCommunityDialogs,
                                     public std::enable_shared_from_this<CircleCommunityDialogOpeners> {
public:
    void openLogin() override;
    void openPostEditor(std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted) override;
    void openSearch(const QString &keyword, std::function<void(const QString &)> applyKeyword, TopicCallback onTopic,
                    std::function<void()> onRefresh) override;
    void openTopicRanking(const QList<CircleTopicEntity> &topics, TopicCallback onTopic) override;
    void openMessages(int startIndex, std::function<void()> onRefresh, TopicCallback onTopic) override;
    void openCheckIn(const std::optional<CircleCheckInStatusEntity> &status, std::function<void()> onChanged,
                     TopicCallback onTopic) override;
    QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitCheckIn() override;
    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic) override;
    void openUserList(const QString &title, const API &endpoint, const QString &emptyText, bool blockList,
                      std::function<void()> onChanged, TopicCallback onTopic) override;
    void previewImages(const QList<CirclePostImageEntity> &images, int index) override;
    void openBadgeList(qint64 userId) override;
    void openPostDetail(qint64 postId, const CirclePostEntity &initial, PostChanged onChanged,
                        std::function<void()> onRefresh, TopicCallback onTopic, bool scrollToComments) override;
    void openPostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                          PostChanged onChanged, std::function<void()> onRefresh) override;
    void openProfilePostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                 PostChanged onChanged, std::function<void()> onRefresh,
                                 std::optional<CircleProfilePinMenuEntry> profilePin) override;
    void openPromotion(qint64 postId) override;
    void openSupporterList(qint64 postId, TopicCallback onTopic) override;
    void openReport(const QString &targetType, qint64 targetId, std::optional<qint64> detailPostId = std::nullopt) override;
    QCoro::Task<std::optional<QString>> choosePromotionEndReason() override;
    void confirmProfilePinReplacement(std::function<void()> onConfirm, qint64 userId) override;

protected:
    // What the opened dialogs are handed: this object, shared (it is always made shared).
    std::shared_ptr<CircleCommunityDialogs> handedOn() { return shared_from_this(); }
};
