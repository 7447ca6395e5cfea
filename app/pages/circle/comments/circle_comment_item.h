#pragma once

// One root comment of a post with its replies, as the post detail lists it: the author
// line with its tags, the comment's content, the replies (the first three until
// expanded) and, under the comment and each reply, what the viewer may do: reply,
// oppose and support, pin (root comments, managers only), delete and report. The row
// keeps no state: its owner passes the comment, the viewer's rights and what is busy,
// takes every action through a callback and re-applies the row with new inputs.

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_comment_entity.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class CircleCommentAction;
class CircleCommentContent;
class QVBoxLayout;

struct CircleCommentItemParams {
    CircleCommentEntity comment;
    std::optional<qint64> postAuthorId;
    std::optional<qint64> currentUserId; // none when logged out
    bool isCommunityManager = false;
    bool canCreateComment = false;
    bool canInteract = false;
    bool repliesExpanded = false;
    QSet<qint64> deletingCommentIds;
    QSet<qint64> reactingCommentIds;
    std::optional<qint64> topBusyCommentId;
    bool postDeleted = false;
    std::function<void()> onToggleReplies;
    std::function<void(const CircleCommentEntity &)> onReply;
    std::function<void(const CircleCommentEntity &)> onDelete;
    std::function<void(const CircleCommentEntity &)> onReport;
    std::function<void(const CircleCommentEntity &)> onToggleTop;
    std::function<void(const CircleCommentEntity &, int reaction)> onReact;
    std::function<void(const CircleAuthorEntity &)> onAuthorTap;
    std::function<void(qint64 userId)> onMentionTap;
};

// An oppose (−1) or support (1) button with its count.
class CircleCommentReactionButton : public QAbstractButton {
public:
    CircleCommentReactionButton(int reaction, qint64 count, bool active, bool busy, QWidget *parent = nullptr);
    int reaction() const { return m_reaction; }
    bool active() const { return m_active; }
    bool busy() const { return m_busy; }
    QString countText() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_reaction;
    QString m_count;
    bool m_active;
    bool m_busy;
};

class CircleCommentItem : public QWidget {
public:
    static constexpr int kCollapsedReplies = 3;

    explicit CircleCommentItem(CircleCommentItemParams params, QWidget *parent = nullptr);

    // Applies new inputs (the row is built again).
    void setParams(CircleCommentItemParams params);
    const CircleCommentItemParams &params() const { return m_params; }

    // The height a row of `params` takes at `width` once laid out, from the texts, their
    // font metrics and the fixed sizes of its parts, without building the row: a long
    // list measures every row this way and binds widgets only to the rows on screen.
    static int measureHeight(const CircleCommentItemParams &params, int width);

    // ---- rights ----
    bool _canDelete(const CircleCommentEntity &comment) const;
    bool canReport(const CircleCommentEntity &comment) const;
    // Root comments only.
    bool canPin(const CircleCommentEntity &comment) const;

    // "<floor>楼 · <relative time>", either part left out when missing.
    static QString _commentMetaText(const CircleCommentEntity &comment);
    // "查看全部 N 条回复" or "收起回复".
    static QString replyToggleText(qsizetype replies, bool expanded);

    // ---- what shows (for the owner's checks) ----
    // The action texts of the comment (`replyId` none) or of one reply, in order.
    QList<CircleCommentAction *> actionsOf(std::optional<qint64> replyId = std::nullopt) const;
    QList<CircleCommentReactionButton *> reactionsOf(std::optional<qint64> replyId = std::nullopt) const;
    CircleCommentAction *replyToggle() const { return m_replyToggle; }
    CircleCommentContent *content() const { return m_content; }
    QList<CircleCommentContent *> replyContents() const;
    // The tag texts of the author line ("作者", "置頂") and the red packet text.
    QStringList tagsOf(std::optional<qint64> replyId = std::nullopt) const;

private:
    static bool canDeleteFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment);
    static bool canReportFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment);
    static bool canPinFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment);
    static int authorLineHeight(const CircleCommentItemParams &params, const CircleCommentEntity &comment, bool compact);
    static int actionBarHeight(const CircleCommentItemParams &params, const CircleCommentEntity &comment, bool root);
    static int replyPanelHeight(const CircleCommentItemParams &params, int width);

    void rebuild();
    QWidget *authorLine(const CircleCommentEntity &comment, bool compact);
    QWidget *actionBar(const CircleCommentEntity &comment, bool root);
    QWidget *replyPanel();

    CircleCommentItemParams m_params;
    QVBoxLayout *m_layout = nullptr;
    CircleCommentContent *m_content = nullptr;
    CircleCommentAction *m_replyToggle = nullptr;
};
