/*
 * Opens the community's dialogs and menus for callers that pass plain data and callbacks. Many
 * methods build a dialog object from their arguments, show it and let the object go when the call
 * returns; others call a static function, and two are coroutines that give back a result. Dialogs
 * that take it are also given handedOn(). What happens in a dialog comes back to the caller
 * through the callbacks, which are moved or captured by value so that they do not depend on the
 * caller's variables.
 */
#include "pages/circle/circle_community_dialog_openers.h"

#include "core/async.h"
#include "pages/account/login_dialog.h"
#include "pages/circle/profile/circle_profile_pin_dialog.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"
#include "pages/circle/messages/circle_check_in_util.h"
#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/promotion/circle_promotion_dialog.h"
#include "pages/circle/promotion/circle_promotion_reason_dialog.h"
#include "pages/circle/moderation/circle_report_dialog.h"
#include "pages/circle/profile/circle_badge_list_dialog.h"
#include "pages/circle/messages/circle_check_in_dialog.h"
#include "pages/circle/kit/circle_image_preview_dialog.h"
#include "pages/circle/messages/circle_message_dialog.h"
#include "pages/circle/post_editor/circle_post_editor_dialog.h"
#include "pages/circle/search/circle_search_dialog.h"
#include "pages/circle/profile/circle_supporter_list_dialog.h"
#include "pages/circle/feed/circle_topic_dialog.h"
#include "pages/circle/profile/circle_user_list_dialog.h"
#include "pages/circle/profile/circle_user_profile_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"

void CircleCommunityDialogOpeners::openLogin()
{
    LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
}

void CircleCommunityDialogOpeners::openPostEditor(std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
{
    CirclePostEditorDialog{std::nullopt, std::move(onSubmitted)}.show();
}

void CircleCommunityDialogOpeners::openSearch(const QString &keyword, std::function<void(const QString &)> applyKeyword,
                                        TopicCallback onTopic, std::function<void()> onRefresh)
{
    // Here onTopic comes before onRefresh, the other way round from openMessages.
    CircleSearchDialog(handedOn(), keyword, std::move(applyKeyword), std::move(onTopic), std::move(onRefresh)).show();
}

void CircleCommunityDialogOpeners::openTopicRanking(const QList<CircleTopicEntity> &topics, TopicCallback onTopic)
{
    CircleTopicDialog{topics, std::move(onTopic)}.show();
}

void CircleCommunityDialogOpeners::openMessages(int startIndex, std::function<void()> onRefresh, TopicCallback onTopic)
{
    CircleMessageDialog(handedOn(), startIndex, std::move(onRefresh), std::move(onTopic)).show();
}

void CircleCommunityDialogOpeners::openCheckIn(const std::optional<CircleCheckInStatusEntity> &status,
                                         std::function<void()> onChanged, TopicCallback onTopic)
{
    CircleCheckInDialog(handedOn(), status, std::move(onChanged), std::move(onTopic)).show();
}

QCoro::Task<std::optional<CircleCheckInStatusEntity>> CircleCommunityDialogOpeners::submitCheckIn()
{
    // A QCoro task starts running when it is called, so the check-in is under way before the
    // co_await. The task is a local of this coroutine and stays alive while it is suspended. An
    // empty optional goes to the caller unchanged, and an exception from submit comes out of the
    // co_await and passes on to whoever awaits this one.
    QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitting = CircleCheckInUtil::submit();
    std::optional<CircleCheckInStatusEntity> status = co_await std::move(submitting);
    co_return status;
}

void CircleCommunityDialogOpeners::openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic)
{
    CircleUserProfileDialog(handedOn(), userId, std::move(onChanged), std::move(onTopic)).show();
}

void CircleCommunityDialogOpeners::openUserList(const QString &title, const API &endpoint, const QString &emptyText,
                                          bool blockList, std::function<void()> onChanged, TopicCallback onTopic)
{
    // The caller settles what the list holds through endpoint, and its heading and empty text with
    // it, so one dialog serves different lists.
    CircleUserListDialog(handedOn(), title, endpoint, emptyText, blockList, std::move(onChanged), std::move(onTopic)).show();
}

void CircleCommunityDialogOpeners::previewImages(const QList<CirclePostImageEntity> &images, int index)
{
    CircleImagePreviewDialog{images, index}.show();
}

void CircleCommunityDialogOpeners::openBadgeList(qint64 userId)
{
    CircleBadgeListDialog(userId).show();
}

void CircleCommunityDialogOpeners::openPostDetail(qint64 postId, const CirclePostEntity &initial, PostChanged onChanged,
                                            std::function<void()> onRefresh, TopicCallback onTopic, bool scrollToComments)
{
    CirclePostDetailDialog dialog;
    dialog.postId = postId;
    dialog.initialPost = initial;
    // Wrapped only when there is a callback; otherwise onPostChanged keeps its default instead of
    // holding a function that would call an empty one.
    if (onChanged) dialog.onPostChanged = [onChanged](const CirclePostEntity &post) { onChanged(post); };
    dialog.onRefresh = std::move(onRefresh);
    dialog.onTopicSelected = std::move(onTopic);
    dialog.scrollToComments = scrollToComments;
    // The fields above have to be set before this call, as the dialog object ends with the method.
    // handedOn() goes in here as an argument, while openSupporterList sets it as a field.
    dialog.show(handedOn());
}

void CircleCommunityDialogOpeners::openPostMoreMenu(const CirclePostEntity &post, QWidget *anchor, std::optional<QPoint> position,
                                              PostChanged onChanged, std::function<void()> onRefresh)
{
    // The same menu without a pin entry: nullopt leaves the three pin options at their defaults.
    openProfilePostMoreMenu(post, anchor, position, std::move(onChanged), std::move(onRefresh), std::nullopt);
}

void CircleCommunityDialogOpeners::openProfilePostMoreMenu(const CirclePostEntity &post, QWidget *anchor,
                                                     std::optional<QPoint> position, PostChanged onChanged,
                                                     std::function<void()> onRefresh,
                                                     std::optional<CircleProfilePinMenuEntry> profilePin)
{
    // The actions change this copy; the caller redraws from what it is handed.
    const auto shared = std::make_shared<CirclePostEntity>(post);
    CirclePostActionUtil::MenuOptions options;
    // The pin state, its busy flag and its action are set together or not at all.
    if (profilePin) {
        options.profilePinned = profilePin->pinned;
        options.profilePinBusy = profilePin->busy;
        options.onProfilePin = profilePin->onToggle;
    }
    // The two wrappers test for empty callbacks, so the menu can call them without a check.
    // *shared is read when the callback runs, so onChanged gets the post with the changes made up
    // to then. The one anchor fills both widget arguments.
    CirclePostActionUtil::showPostMoreMenu(
        anchor, anchor, position, shared,
        [shared, onChanged] {
            if (onChanged) onChanged(*shared);
        },
        [onRefresh] {
            if (onRefresh) onRefresh();
        },
        std::move(options));
}

void CircleCommunityDialogOpeners::confirmProfilePinReplacement(std::function<void()> onConfirm, qint64 userId)
{
    // Pins nothing in this method; what follows a confirmation is up to onConfirm.
    CircleProfilePinDialog::confirmReplacement(std::move(onConfirm), userId);
}

void CircleCommunityDialogOpeners::openPromotion(qint64 postId)
{
    CirclePromotionDialog::show(postId);
}

void CircleCommunityDialogOpeners::openSupporterList(qint64 postId, TopicCallback onTopic)
{
    CircleSupporterListDialog dialog;
    dialog.postId = postId;
    dialog.onTopicSelected = std::move(onTopic);
    // Set before show(), as the dialog object does not outlive this method.
    dialog.dialogs = handedOn();
    dialog.show();
}

void CircleCommunityDialogOpeners::openReport(const QString &targetType, qint64 targetId, std::optional<qint64> detailPostId)
{
    // Any type other than "user" and "comment" gets the title for posts. The comparison is
    // case-sensitive, so "User" would get that title too.
    const QString title = targetType == QLatin1String("user")      ? QStringLiteral("投诉用户")
                          : targetType == QLatin1String("comment") ? QStringLiteral("投诉评论")
                                                                   : QStringLiteral("投诉帖子");
    // Tests whether an id was given, not its value: an id of 0 still takes the detail branch.
    if (!detailPostId) {
        // The id comes first here and the type second, the reverse of this method's own
        // parameters.
        CirclePostActionUtil::showReportDialog(targetId, targetType, title);
        return;
    }
    CircleReportDialog dialog;
    dialog.targetId = targetId;
    dialog.targetType = targetType;
    dialog.title = title;
    // The tag is made from the post whose detail is open, not from the target: reporting comment 7
    // under post 42 gives targetId 7 and a tag for 42.
    dialog.tag = CircleReportDialog::detailTag(*detailPostId);
    dialog.detailLook = true;
    dialog.show();
}

QCoro::Task<std::optional<QString>> CircleCommunityDialogOpeners::choosePromotionEndReason()
{
    // Works as submitCheckIn does: the task lives in this coroutine until it finishes, and an
    // empty optional is passed on. That is distinct from a reason that is an empty string, so
    // callers should test the optional itself.
    QCoro::Task<std::optional<QString>> choosing = CirclePromotionReasonDialog::choose();
    const std::optional<QString> reason = co_await std::move(choosing);
    co_return reason;
}
