#pragma once

// The state and work of one post's detail dialog: loading the post (the manager
// endpoint for a community manager looking at a post that is not published, or in
// management mode), following the account (its data dropped on a change, loaded again
// once the new session is ready), likes, favourites and the poll vote, and the small
// operations the dialog's parts share (login requirement, author and interaction tests,
// telling the opener about a change, profiles, topics, the editor, sharing).
//
// Every request takes a check of the dialog's AccountRefreshBinding before it is sent
// and tests it after the reply: a reply for an earlier account, a closed dialog or (for
// the keyed "detail" load) an older request is dropped without a word. Changes come
// from the service's replies, never ahead of them.

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_comment_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshBinding;
class CircleCommentComposer;
class CircleCommunityDialogs;
class CirclePostDetailActions;
struct CirclePostEditorSubmitResult;
class QWidget;

// What an opener gives the detail (the dialog's eight fields).
struct CirclePostDetailOptions {
    qint64 postId = 0;
    // Shown at once while the detail loads.
    std::optional<CirclePostEntity> initialPost;
    // The feed's full refresh, after onPostChanged on every reported change.
    std::function<void()> onFeedRefresh;
    std::function<void(const CirclePostEntity &)> onPostChanged;
    // The opener reloads its lists (after an edit, a follow, a block …).
    std::function<void()> onRefresh;
    // Without it topics show but are not tappable.
    std::function<void(const CircleTopicEntity &)> onTopicSelected;
    // Scrolls to the comments once after the first successful load.
    bool scrollToComments = false;
    // A community manager sees the post through the manager endpoints even when published.
    bool openInManageMode = false;
};

// The entries of the detail's more menu, in menu order.
enum class CirclePostDetailMoreAction {
    promote,
    copyBody,
    share,
    resubmitRejected,
    editPublished,
    pendingEditTip,
    toggleComment,
    deletePost,
    toggleFollow,
    reportPost,
    reportAuthor,
    blockAuthor,
};

// The dialog's state; the detail's parts read it, the logic alone writes it.
struct CirclePostDetailState {
    std::optional<CirclePostEntity> post;
    bool loadingDetail = true;
    std::optional<double> retainedScrollOffset;
    qint64 sessionGeneration = 0;
    QList<CircleCommentEntity> comments;
    // Ticked poll options in the order they were ticked (an ordered set).
    QList<qint64> selectedPollOptionIds;
    QSet<qint64> reactingCommentIds;
    QSet<qint64> deletingCommentIds;
    std::optional<qint64> topUpdatingCommentId;
    QSet<qint64> expandedReplyIds;
    bool loadingComments = false;
    bool loadingMoreComments = false;
    bool likeBusy = false;
    bool favoriteBusy = false;
    bool submittingComment = false;
    bool actionBusy = false;
    bool votingPoll = false;
    bool supportingAuthor = false;
    bool pendingScrollToComments = false;
    bool onlyAuthorComments = false;
    QString commentSortType = QStringLiteral("new");
    int commentPage = 1;
    int commentTotalPages = 1;
    qint64 commentRetainVersion = 0;
    QSet<qint64> retainExcludedIds;
    std::optional<CircleCommentEntity> replyTarget;
};

class CirclePostDetailLogic : public std::enable_shared_from_this<CirclePostDetailLogic> {
public:
    static constexpr const char *kDialogTagPrefix = "circle_post_detail_dialog_";
    static constexpr const char *kConfirmTagPrefix = "circle_post_confirm_dialog_";
    static constexpr const char *kMissing = "帖子不存在或暂不可查看";
    static constexpr const char *kUnreadable = "帖子内容无法读取，请稍后重试";
    static constexpr const char *kNotInteractive = "当前帖子暂不可互动";
    static constexpr const char *kNotShareable = "当前帖子暂不可分享";
    static constexpr const char *kChoosePollOption = "请选择投票选项";
    static constexpr const char *kVoted = "投票成功";
    // A reply that lacks what the route must answer with.
    static constexpr const char *kMalformedReply = "返回数据异常，请稍后重试";
    // A refusal without a message of its own.
    static constexpr const char *kActionFailed = "操作失败，请稍后重试";
    // The answer never came: the change may or may not have been made.
    static constexpr const char *kVoteUnknown = "投票结果未知，正在刷新投票";
    static constexpr const char *kLikeUnknown = "点赞结果未知，正在刷新";
    static constexpr const char *kFavoriteUnknown = "收藏结果未知，正在刷新";
    static constexpr const char *kSupportUnknown = "支持结果未知，正在刷新帖子";
    static constexpr qint64 kCountCeiling = 2147483648LL;

    // `host` is the dialog's content: the account binding belongs to it and the state
    // counts as mounted while it lives. `dialogs` opens the neighbouring screens;
    // `actions` none: the editor and the share of the application.
    static std::shared_ptr<CirclePostDetailLogic> create(QWidget *host, CirclePostDetailOptions options,
                                                         std::shared_ptr<CircleCommunityDialogs> dialogs,
                                                         std::shared_ptr<CirclePostDetailActions> actions = {});
    ~CirclePostDetailLogic();

    // Binds to the account and loads the post.
    void start();
    void dispose();
    bool isMounted() const;

    // Called after every change of state (the dialog re-applies itself).
    std::function<void()> onChanged;
    // The view's scroll position: none while the scroll view is not attached.
    std::function<std::optional<double>()> scrollOffset;
    // Jumps to an offset, clamped to the view's range.
    std::function<void(double)> jumpToOffset;
    // Brings the comment header into view.
    std::function<void()> scrollToCommentsHeader;
    // The detail's confirmation (title, message, confirm button, danger look); runs
    // `onConfirm` after the confirm button, only while the account is unchanged.
    std::function<void(const QString &title, const QString &message, const QString &confirmText, bool danger,
                       std::function<void()> onConfirm)>
        confirm;
    // The reward of a comment that claimed a red packet share.
    std::function<void(qint64 gold)> showRedPacketReward;

    const CirclePostDetailOptions &options() const { return m_options; }
    const CirclePostDetailState &state() const { return m_state; }
    AccountRefreshBinding *binding() const { return m_binding; }
    CircleListLoader &commentLoader() { return m_commentLoader; }
    const std::shared_ptr<CircleCommentComposer> &composer() const { return m_composer; }
    CircleCommunityDialogs &dialogs() const { return *m_dialogs; }

    QString dialogTag() const;
    QString confirmDialogTag() const;

    // ---- tests of the post and the user ----
    bool isLoggedIn() const;
    bool isAuthorSelf() const;
    // The post is published.
    bool canInteract() const;
    // The signed-in user's community role is "1".
    bool isCommunityManager() const;
    bool useManageApi() const;
    bool canCreateComment() const;
    // The manager view, or a published post.
    bool canLoadComments() const;
    bool canSupportAuthor() const;
    bool canSetCommentTop(const CircleCommentEntity &comment) const;
    // Chosen: ticked, marked selected by the service, or among the poll's own choices.
    bool isPollOptionChosen(const CirclePollEntity &poll, const CirclePollOptionEntity &option) const;

    // ---- operations ----
    AccountRequestGuard::Check accountRequest(const QString &key = {});
    // True when signed in; else opens the login and gives false.
    bool requireLogin();
    void loadDetail(bool notify = false, bool refreshComments = true);
    QCoro::Task<> _loadDetail(bool notify = false, bool refreshComments = true);
    void notifyPostChanged();
    void openUserProfile(qint64 userId);
    // Closes the dialog, then hands the topic to the opener.
    void selectTopic(const CircleTopicEntity &topic);
    void openPostEditor();
    void handlePostEditorSubmitted(const CirclePostEditorSubmitResult &result);
    void sharePost();
    void openMoreMenu(QWidget *anchor);
    void previewImages(const QList<CirclePostImageEntity> &images, int index);
    void showPostLikeUserList();
    void close();
    // The comment button: brings the comment header into view.
    void scrollToComments();

    void toggleLike();
    void toggleFavorite();
    void togglePollOption(qint64 optionId);
    void submitPollVote();

    // ---- comments ----
    static constexpr int kCommentPageSize = 20;
    static constexpr const char *kCommentsClosed = "帖子已关闭评论";
    static constexpr const char *kNotCommentable = "当前帖子暂不可评论";
    // The row key of a comment ("circle_post_comment_<id>").
    static QString commentKey(const CircleCommentEntity &comment);
    static QString commentKey(qint64 id);
    // First page (`reset`) or the next; `retainLoaded` reloads every loaded page in place
    // until `addedRootId` (when given) is back.
    QCoro::Task<> _loadComments(bool reset, std::optional<qint64> addedRootId = std::nullopt,
                                QSet<qint64> relocatedIds = {}, bool retainLoaded = false);
    void loadMoreComments();
    void retainCommentPosition(std::optional<QSet<qint64>> excludedIds = std::nullopt);
    void setCommentSortType(const QString &sortType);
    // The sort menu under `anchor`: 最新, 最热, 最早.
    void showCommentSortMenu(QWidget *anchor);
    static QString commentSortLabel(const QString &sortType);
    void toggleOnlyAuthorComments();
    void prepareReply(const CircleCommentEntity &comment);
    void switchReplyTarget(const std::optional<CircleCommentEntity> &target);
    void clearReplyTarget() { switchReplyTarget(std::nullopt); }
    void submitComment();
    void toggleReplies(const CircleCommentEntity &comment);
    void reactComment(const CircleCommentEntity &comment, int reaction);
    void confirmCommentTop(const CircleCommentEntity &comment);
    void setCommentTop(const CircleCommentEntity &comment, bool active);
    void confirmDeleteComment(const CircleCommentEntity &comment);
    void deleteComment(const CircleCommentEntity &comment);
    void reportComment(const CircleCommentEntity &comment);
    // The reaction a reply's data names: an integer, or a text holding one; else 0.
    static int reactionOf(const core::Json &data);

    // ---- the more menu ----
    QList<CirclePostDetailMoreAction> detailMoreActions(const CirclePostEntity &post) const;
    static QString detailMoreLabel(CirclePostDetailMoreAction action, const CirclePostEntity &post);
    static QString detailMoreIcon(CirclePostDetailMoreAction action, const CirclePostEntity &post);
    void handleDetailMoreAction(CirclePostDetailMoreAction action);
    void showReportDialog(std::optional<qint64> targetId, const QString &targetType, const QString &title);
    void confirmBlockAuthor();
    void blockAuthor();
    void toggleFollowAuthor();
    void confirmDeletePost();
    QCoro::Task<> _deletePost(QString reason);
    void copyPostBody();
    void showPendingEditTip();
    void confirmToggleCommentClosed(bool closed);
    QCoro::Task<> _updateCommentClosed(bool closed);

    // ---- moderation (community managers) ----
    static constexpr const char *kManageTagPrefix = "circle_post_manage_dialog_";
    static constexpr const char *kMuteTagPrefix = "circle_post_mute_dialog_";
    static constexpr const char *kMuteReasonPrefill = "社区发言违规";
    static constexpr int kMuteMinutes = 1440;
    QString manageDialogTag() const;
    QString muteDialogTag() const;
    // The label of a mark kind ("top" → "社区置顶" …); empty for an unknown kind.
    static QString markLabel(const QString &markType);
    // Why `markType` cannot be set on `post` (only setting is ever refused), or none.
    static std::optional<QString> markRefusal(const CirclePostEntity &post, const QString &markType, bool active,
                                              const QString &label);
    // The question before a mark changes: the question, then the exclusivity and the
    // limit notes, one a line.
    static QString markConfirmMessage(const CirclePostEntity &post, const QString &markType, bool active,
                                      const QString &label);
    // Applies a mark to the held record at once (top and sink exclude each other).
    static void applyLocalMark(CirclePostEntity &post, const QString &markType, bool active);
    // Hide (4) or restore (2).
    void confirmUpdatePostStatus(int status);
    QCoro::Task<> _updatePostStatus(int status, QString reason);
    void confirmMarkPost(const QString &markType, bool active, const QString &label);
    QCoro::Task<> _markPost(QString markType, bool active, QString label);
    // Limits (or restores) the post's exposure in the community feed.
    void confirmToggleFeedVisibility();
    QCoro::Task<> _updatePostFeedVisibility(bool selfOnly);
    // Mutes the author for a day; a blank reason is refused with a toast.
    void muteAuthor(const QString &reason);
    QCoro::Task<> _muteAuthor(QString reason);

    // ---- supporting the author ----
    static constexpr const char *kOwnPostSupport = "不能给自己的帖子赠送积分";
    static constexpr const char *kNotSupportable = "当前帖子暂不可支持";
    static constexpr const char *kSupported = "已支持作者";
    QString supportDialogTag() const;
    QCoro::Task<> _supportAuthor(qint64 amount);
    void supportAuthor(qint64 amount);
    void showSupporterList();

    // The account binding's two actions (public for tests).
    void onAccountInvalidated();
    void onAccountRefresh() { loadDetail(); }

private:
    CirclePostDetailLogic() = default;
    void changed();
    void toast(const QString &message) const;
    void toggle(bool like);
    void reseedPoll();
    void runPendingScrollToComments();
    QCoro::Task<> runToggle(AccountRequestGuard::Check check, bool like, qint64 postId);
    QCoro::Task<> runVote(AccountRequestGuard::Check check, qint64 postId, QList<qint64> optionIds);
    void toastCommentRefusal();
    QCoro::Task<> runSortMenu(QPointer<QWidget> anchor);
    QCoro::Task<> runMoreMenu(QPointer<QWidget> anchor);
    // What a screen opened from the detail hands a picked topic to: selectTopic while the
    // detail lives; none when the detail's opener takes no topic.
    std::function<void(const CircleTopicEntity &)> topicHandOff();
    // Blocks the author or toggles following: one request at a time, after the login.
    void startAuthorToggle(bool block);
    QCoro::Task<> runAuthorToggle(AccountRequestGuard::Check check, qint64 authorId, bool block);
    QCoro::Task<> runSubmit(AccountRequestGuard::Check check);
    QCoro::Task<> runReaction(AccountRequestGuard::Check check, qint64 commentId, int reaction);
    QCoro::Task<> runCommentTop(AccountRequestGuard::Check check, qint64 commentId, bool active, QSet<qint64> relocated);
    QCoro::Task<> runDeleteComment(AccountRequestGuard::Check check, CircleCommentEntity comment);
    // Asks the promotion end reason when `askReason`, then marks the detail busy and sends
    // `body` with it; none when the action was dropped on the way.
    QCoro::Task<std::optional<ResponseEntity>> sendModeration(AccountRequestGuard::Check check, bool askReason, API api,
                                                              core::Json body);
    // The answer to a change of the post: a made one is toasted with `doneText`, applied
    // here by `applyLocal` and the detail read again; a refused one toasts why. The
    // detail is then free for the next action.
    QCoro::Task<> settlePostChange(ResponseEntity reply, QString doneText, std::function<void()> applyLocal);
    // The action is over: the detail, still on screen, is free for the next one.
    void endAction();
    void closeManageDialog();
    void takeCommentPage(const ResponseEntity &reply, bool replace, bool retained, const QSet<qint64> &relocatedIds);

    QPointer<QWidget> m_host;
    CirclePostDetailOptions m_options;
    CirclePostDetailState m_state;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;
    std::shared_ptr<CirclePostDetailActions> m_actions;
    AccountRefreshBinding *m_binding = nullptr;
    CircleListLoader m_commentLoader;
    std::shared_ptr<CircleCommentComposer> m_composer;
    bool m_started = false;
    bool m_disposed = false;
};
