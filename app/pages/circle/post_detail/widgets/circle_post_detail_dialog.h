#pragma once

// The post detail dialog: one community post in full on the dialog layer (tag
// "circle_post_detail_dialog_<id>", black mask at 26 %, a click on it closes). A top
// bar with the title and its buttons, the body (a ring while the first load runs, a
// placeholder when no post could be loaded, else the post in the detail's scroll view)
// and a bottom bar with the comment, favourite and like buttons. Openers report nothing
// back but through the callbacks of CirclePostDetailOptions.

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CircleCommentComposerWidget;
class CircleCommunityDialogs;
class CircleDetailActionButton;
class CirclePostDetailCommentRows;
class UiAnimation;
class CirclePostDetailActions;
class CirclePostDetailScrollView;
class DialogHandle;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

class CirclePostDetailDialog : public CirclePostDetailOptions {
public:
    static constexpr const char *kJumpTarget = "circlePost";
    static constexpr const char *kRewardTag = "circle_red_packet_reward_dialog";

    // `dialogs` opens the neighbouring screens; `actions` none: the editor and the share
    // of the application.
    DialogHandle show(std::shared_ptr<CircleCommunityDialogs> dialogs,
                      std::shared_ptr<CirclePostDetailActions> actions = {}) const;

    // "circlePost" jumps ({"postId": …} or {"id": …}) open the post.
    static void registerJumpTarget(std::shared_ptr<CircleCommunityDialogs> dialogs);
};

class CirclePostDetailDialogContent : public QWidget {
public:
    CirclePostDetailDialogContent(CirclePostDetailOptions options, std::shared_ptr<CircleCommunityDialogs> dialogs,
                                  std::shared_ptr<CirclePostDetailActions> actions, QWidget *parent = nullptr);
    ~CirclePostDetailDialogContent() override;

    CirclePostDetailLogic &logic() const { return *m_logic; }

    // ---- what it shows (tests) ----
    QAbstractButton *manageButton() const { return m_manage; }
    QAbstractButton *moreButton() const { return m_more; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *closeButton() const { return m_close; }
    CircleDetailActionButton *commentButton() const { return m_commentButton; }
    CircleDetailActionButton *favoriteButton() const { return m_favoriteButton; }
    CircleDetailActionButton *likeButton() const { return m_likeButton; }
    CirclePostDetailScrollView *scrollView() const { return m_scroll; }
    // The post's header column (null without a post on screen).
    QWidget *header() const;
    // The comment header block, the footer and the composer (null when not shown).
    QWidget *commentsHeader() const { return m_commentsHeader; }
    QWidget *commentFooter() const;
    CircleCommentComposerWidget *composerWidget() const { return m_composerWidget; }
    QWidget *composerArea() const { return m_composerArea; }
    CirclePostDetailCommentRows *commentRows() const { return m_rows.get(); }
    bool spinnerShown() const;
    // The placeholder's text ("" when none shows).
    QString placeholderText() const;
    // The bottom bar's soft notice ("" when the bar takes a comment).
    QString bottomNoticeText() const { return m_bottomNotice; }
    int headerBuilds() const { return m_headerBuilds; }

    // The detail's confirmation: runs `onConfirm` only if the account is unchanged.
    void _showConfirmDialog(const QString &confirmText, const QString &message, std::function<void()> onConfirm,
                            const QString &title, bool danger = false);
    // The reward of a comment that claimed a red packet share.
    static void _showRedPacketRewardDialog(qint64 gold);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();
    void applyBody();
    void applyComments();
    void applyBottomBar();
    void fitToWindow();
    void scrollToCommentsHeader();
    int composerMaxHeight() const;

    std::shared_ptr<CirclePostDetailLogic> m_logic;
    QWidget *m_panel = nullptr;
    QAbstractButton *m_manage = nullptr;
    QAbstractButton *m_more = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_close = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_body = nullptr;
    CirclePostDetailScrollView *m_scroll = nullptr;
    QWidget *m_bottomBar = nullptr;
    QVBoxLayout *m_bottomLayout = nullptr;
    QWidget *m_bottomContent = nullptr;
    CircleDetailActionButton *m_commentButton = nullptr;
    CircleDetailActionButton *m_favoriteButton = nullptr;
    CircleDetailActionButton *m_likeButton = nullptr;
    QString m_bottomNotice;
    QString m_bottomMode;
    QWidget *m_composerArea = nullptr;
    CircleCommentComposerWidget *m_composerWidget = nullptr;
    QWidget *m_commentsHeader = nullptr;
    QString m_commentsHeaderSignature;
    QString m_commentFooterSignature;
    std::unique_ptr<CirclePostDetailCommentRows> m_rows;
    std::unique_ptr<UiAnimation> m_scrollAnimation;
    // What the header on screen was built from.
    struct Shown;
    std::unique_ptr<Shown> m_shown;
    int m_headerBuilds = 0;
};
