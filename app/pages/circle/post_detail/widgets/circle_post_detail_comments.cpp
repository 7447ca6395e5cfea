// The comment region of the post detail on screen: the comment header (count, the
// only-the-author pill, the sort button, the closed notice and the state box), the
// comment rows handed to the detail's scroll view, and the load-more footer.

#include "pages/circle/post_detail/widgets/circle_post_detail_comments.h"

#include "data/account/account.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/comments/circle_comment_item.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Accent of an active pill and of the header's spinner. The pill uses it at full strength for
// text, at 12 % for its fill and at 24 % for its border.
const QColor kCommentBlue = QColor::fromRgba(0xFF0099FF);

// Works on its own copy, so the shared constant passed in keeps full opacity.
QColor commentAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A pill of the comment header ("只看作者", the sort button): 28 high, radius 14.
class CircleCommentPill : public CircleHoverButton {
public:
    // The text must be set before the width is taken, because sizeHint() measures it. The width is
    // then fixed for good, so a pill with another label or state is a new pill, which the header
    // gets by being built again.
    CircleCommentPill(const QString &label, bool active, bool arrow) : m_active(active), m_arrow(arrow)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        setFixedWidth(sizeHint().width());
    }
    bool isActive() const { return m_active; }
    // Text width rounded up, plus 12 on both sides, plus 14 when there is an arrow. A label 50.3
    // wide with an arrow gives 51 + 24 + 14 = 89. The font has to match the one in paintEvent(),
    // including bold for an active pill, or the label would not fit its box.
    QSize sizeHint() const override
    {
        const double text = TextBlock::advance(circle_detail::font(12.5, m_active ? QFont::Bold : QFont::Medium), this->text());
        return QSize(int(std::ceil(text)) + 24 + (m_arrow ? 14 : 0), 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor();
        QColor border = CircleStyle::borderColor();
        QColor fg = ThemeUtil::titleColor();
        if (m_active) {
            fill = commentAlpha(kCommentBlue, 0.12);
            border = commentAlpha(kCommentBlue, 0.24);
            fg = kCommentBlue;
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half pixel inset puts the 1 wide border fully inside the widget; on the plain rect
        // its outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.setFont(circle_detail::font(12.5, m_active ? QFont::Bold : QFont::Medium));
        p.setPen(fg);
        // With an arrow the right 24 are kept free of text. In the 89 wide example the text has 89
        // - 12 - 24 = 53 for its 51, and the arrow, centred 17 from the right edge and 7 wide,
        // stays inside the kept strip.
        QRect textRect = rect().adjusted(12, 0, m_arrow ? -24 : -12, 0);
        p.drawText(textRect, Qt::AlignCenter, text());
        if (m_arrow) {
            // A small down arrow.
            const QPointF c(width() - 17, height() / 2.0 + 1);
            QPainterPath path;
            path.moveTo(c + QPointF(-3.5, -2));
            path.lineTo(c + QPointF(0, 1.8));
            path.lineTo(c + QPointF(3.5, -2));
            p.setPen(QPen(fg, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    }

private:
    bool m_active;
    bool m_arrow;
};

// A box of muted centred text (the state box, 88 high) or the closed notice.
QWidget *commentBox(const QString &text, int height, const QString &name)
{
    auto *box = new CircleDetailPanel;
    box->setObjectName(name);
    box->setAccessibleName(text);
    box->setFixedHeight(height);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 0, 14, 0);
    // The cast is unchecked, so it depends on label() making a QLabel for this call; the alignment
    // cannot be set through the plain QWidget pointer.
    auto *label = static_cast<QLabel *>(circle_detail::label(text, 13, QFont::Normal, CircleStyle::mutedTextColor(), true));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return box;
}

} // namespace

// ---- the header ------------------------------------------------------------------------

QString circle_detail::commentsHeaderSignature(const CirclePostDetailLogic &logic)
{
    // Joins all the inputs that commentsHeaderWidget() reads, the theme included. The dialog
    // builds the header again only when this string differs from the last one, so a new input to
    // the widget has to be added here as well, or the header would go on showing the old value.
    const CirclePostDetailState &s = logic.state();
    // No post and a post without a count both read as 0, here and in the title.
    const qint64 count = s.post ? s.post->commentCount.value_or(0) : 0;
    const bool closed = s.post && s.post->commentClosed.value_or(false);
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(count)
        .arg(s.onlyAuthorComments)
        .arg(s.commentSortType)
        .arg(s.loadingComments)
        .arg(logic.canInteract())
        .arg(closed)
        .arg(logic.useManageApi())
        .arg(s.comments.isEmpty())
        .arg(ThemeUtil::isDarkMode());
}

// Builds the whole header from the state as it is now and never updates it later: the dialog
// replaces the block when the signature changes. The returned widget has no parent, so the caller
// must put it in a layout.
QWidget *circle_detail::commentsHeaderWidget(CirclePostDetailLogic &logic)
{
    const CirclePostDetailState &s = logic.state();
    // The click handlers hold the logic weakly, so a header that is still waiting to be deleted
    // neither keeps the logic alive nor calls into one that is gone.
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("circleDetailComments"));
    QVBoxLayout *column = circleColumn(block, QMargins(0, 22, 0, 12), 12);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *icon = CircleSvgIcon::squared(QString::fromLatin1(CircleSvgIcon::kComment), 18, ThemeUtil::titleColor());
    row->addWidget(icon);
    const qint64 count = s.post ? s.post->commentCount.value_or(0) : 0;
    QWidget *title = label(QStringLiteral("评论 %1").arg(count), 16, QFont::DemiBold, ThemeUtil::titleColor());
    title->setObjectName(QStringLiteral("circleDetailCommentsTitle"));
    row->addWidget(title);
    row->addStretch(1);
    // The filter pill is left out while the manage API is in use; the sort button stays in both
    // cases.
    if (!logic.useManageApi()) {
        auto *only = new CircleCommentPill(QStringLiteral("只看作者"), s.onlyAuthorComments, false);
        only->setObjectName(QStringLiteral("circleDetailOnlyAuthor"));
        QObject::connect(only, &QAbstractButton::clicked, only, [weak] {
            if (auto l = weak.lock()) l->toggleOnlyAuthorComments();
        });
        row->addWidget(only);
    }
    // This pill is never drawn as active: its label already names the chosen order. It passes
    // itself to the logic so the menu has a widget to refer to.
    auto *sort = new CircleCommentPill(CirclePostDetailLogic::commentSortLabel(s.commentSortType), false, true);
    sort->setObjectName(QStringLiteral("circleDetailCommentSort"));
    QObject::connect(sort, &QAbstractButton::clicked, sort, [weak, sort] {
        if (auto l = weak.lock()) l->showCommentSortMenu(sort);
    });
    row->addWidget(sort);
    if (s.loadingComments) {
        auto *spinner = new CircleSpinner(16, kCommentBlue);
        spinner->setFixedSize(16, 16);
        row->addWidget(spinner);
    }
    column->addLayout(row);

    const bool closed = s.post && s.post->commentClosed.value_or(false);
    // The notice comes on top of what follows, not instead of it: a closed post without comments
    // shows both this box and the state box below.
    if (logic.canInteract() && closed)
        column->addWidget(commentBox(QStringLiteral("评论已关闭，现有评论仍可查看"), 40, QStringLiteral("circleDetailCommentsClosed")));
    // Whoever may see comments gets a state box only while the list is empty, with a text that
    // tells loading from none. Once rows exist the box is gone, and a reload is shown by the
    // spinner alone.
    if (logic.canInteract() || logic.useManageApi()) {
        if (s.comments.isEmpty())
            column->addWidget(commentBox(s.loadingComments ? QStringLiteral("评论加载中") : QStringLiteral("暂无评论"), 88,
                                         QStringLiteral("circleDetailCommentState")));
    } else {
        // Shown even if the state still holds comments. CirclePostDetailCommentRows::update()
        // tests the same two rights and then gives no rows, so nothing is listed under this box;
        // the two tests must stay alike.
        column->addWidget(commentBox(QStringLiteral("当前状态暂不开放评论"), 88, QStringLiteral("circleDetailCommentState")));
    }
    return block;
}

// ---- the footer ------------------------------------------------------------------------

QString circle_detail::commentFooterSignature(const CirclePostDetailLogic &logic)
{
    // Holds what commentFooterWidget() depends on, and repeats its test for being shown, so both
    // must change together. Page 1 of 3 at rest in light mode gives "1|0|0", and page 3 of 3 gives
    // "0|0|0".
    const CirclePostDetailState &s = logic.state();
    const bool shown = (logic.useManageApi() || logic.canInteract()) && s.commentPage < s.commentTotalPages;
    return QStringLiteral("%1|%2|%3").arg(shown).arg(s.loadingMoreComments).arg(ThemeUtil::isDarkMode());
}

QWidget *circle_detail::commentFooterWidget(CirclePostDetailLogic &logic)
{
    const CirclePostDetailState &s = logic.state();
    // The comparison is strict: on page 2 of 3 there is one more to load, on page 3 of 3 there is
    // none.
    const bool shown = (logic.useManageApi() || logic.canInteract()) && s.commentPage < s.commentTotalPages;
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("circleDetailCommentFooter"));
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, shown ? 8 : 0, 0, 0);
    // A footer with nothing to offer is still a widget, with height 0 and no top margin, so the
    // caller can set it without a special case and it takes no room.
    if (!shown) {
        footer->setFixedHeight(0);
        return footer;
    }
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    // Stays empty while a page is loading, so a second tap has nothing to run and cannot ask for
    // the same page twice.
    std::function<void()> onTap;
    if (!s.loadingMoreComments)
        onTap = [weak] {
            if (auto l = weak.lock()) l->loadMoreComments();
        };
    auto *button = new CircleLoadMoreButton(s.loadingMoreComments ? QStringLiteral("评论加载中") : QStringLiteral("加载更多评论"),
                                            std::move(onTap));
    layout->addStretch(1);
    layout->addWidget(button);
    layout->addStretch(1);
    return footer;
}

// ---- the rows --------------------------------------------------------------------------

CirclePostDetailCommentRows::CirclePostDetailCommentRows(std::weak_ptr<CirclePostDetailLogic> logic)
    : m_logic(std::move(logic))
{
}

CirclePostDetailCommentRows::~CirclePostDetailCommentRows() = default;

// Joins what all rows depend on whatever their comment is. These are the values shownParams()
// takes from the viewer and the post, plus the theme. A new value of that kind must be added here
// too, or update() would keep the old revisions and rows would not be refreshed.
QString CirclePostDetailCommentRows::sharedSignature(const CirclePostDetailLogic &logic) const
{
    const CirclePostDetailState &s = logic.state();
    const auto &user = Account::instance().user();
    const std::optional<qint64> userId = logic.isLoggedIn() && user ? user->userId : std::nullopt;
    const std::optional<qint64> authorId = s.post && s.post->author ? s.post->author->id : std::nullopt;
    // A missing post counts as deleted, as it does in shownParams().
    const bool deleted = !s.post || s.post->status.value_or(QString()) == QLatin1String(CirclePostEntity::kStatusDeleted);
    // A running pin is marked on its own row only (the others' pin actions are refused by
    // the logic while it runs): re-measuring every row twice per pin costs seconds.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(userId.value_or(-1))
        .arg(authorId.value_or(-1))
        .arg(logic.isCommunityManager())
        .arg(logic.canCreateComment())
        .arg(logic.canInteract())
        .arg(deleted)
        .arg(ThemeUtil::isDarkMode());
}

// Builds the row list afresh from the state and carries revisions over from the last call through
// m_seen. The early returns leave m_seen and m_shared alone, so rows that disappear with the
// viewer's rights and come back unchanged keep their revisions.
void CirclePostDetailCommentRows::update()
{
    const auto logic = m_logic.lock();
    m_rows.clear();
    if (!logic) return;
    const CirclePostDetailState &s = logic->state();
    if (!(logic->useManageApi() || logic->canInteract())) return;
    const QString shared = sharedSignature(*logic);
    if (shared != m_shared) {
        // Every row may look different: each takes a new revision.
        m_shared = shared;
        m_seen.clear();
    }
    // Filled beside the old map, which is still needed for the comparisons, and swapped in at the
    // end. Comments that have left the list are forgotten this way; one that returns later gets a
    // new revision.
    QHash<QString, Seen> seen;
    seen.reserve(s.comments.size());
    m_rows.reserve(s.comments.size());
    for (const CircleCommentEntity &comment : s.comments) {
        Row row;
        row.comment = comment;
        row.key = CirclePostDetailLogic::commentKey(comment);
        // A comment without an id can be neither expanded nor marked busy.
        const bool expanded = comment.id && s.expandedReplyIds.contains(*comment.id);
        // The busy marks of the comment and its replies change labels.
        QString busy;
        // Replies are part of their root comment's row, so their marks count for that row. With a
        // reaction running on comment 7 and a deletion on its reply 9 the string is "r7,d9,"; when
        // either ends the string changes and the row gets a new revision.
        const auto mark = [&](const CircleCommentEntity &c) {
            if (!c.id) return;
            if (s.reactingCommentIds.contains(*c.id)) busy += QStringLiteral("r%1,").arg(*c.id);
            if (s.deletingCommentIds.contains(*c.id)) busy += QStringLiteral("d%1,").arg(*c.id);
        };
        mark(comment);
        for (const CircleCommentEntity &reply : comment.replies) mark(reply);
        // The id is tested first because two empty optionals compare equal: without it a comment
        // with no id would look pinned whenever no pin is running.
        if (comment.id && s.topUpdatingCommentId == comment.id) busy += QStringLiteral("t");
        const auto it = m_seen.constFind(row.key);
        // The stored copy of the comment is compared as a whole. One counter serves all rows: rows
        // A and B start with 1 and 2, a change to A gives it 3 while B keeps 2, and a change of
        // the shared signature then gives them 4 and 5.
        if (it != m_seen.constEnd() && it->comment == comment && it->expanded == expanded && it->busy == busy) {
            row.revision = it->revision;
        } else {
            row.revision = ++m_nextRevision;
        }
        // Must come before the append, which moves the row and its key away.
        seen.insert(row.key, Seen{comment, expanded, busy, row.revision});
        m_rows.append(std::move(row));
    }
    m_seen = std::move(seen);
}

// Follows the order of the rows from the last update(), so it has to be called after that.
QList<std::optional<QString>> CirclePostDetailCommentRows::keys() const
{
    QList<std::optional<QString>> keys;
    keys.reserve(m_rows.size());
    for (const Row &row : m_rows) keys.append(row.key);
    return keys;
}

int CirclePostDetailCommentRows::rowCount() const
{
    return int(m_rows.size());
}

std::optional<QString> CirclePostDetailCommentRows::rowKey(int row) const
{
    if (row < 0 || row >= m_rows.size()) return std::nullopt;
    return m_rows[row].key;
}

qint64 CirclePostDetailCommentRows::rowRevision(int row) const
{
    // The counter is raised before its first use, so 0 never belongs to a real row.
    return row >= 0 && row < m_rows.size() ? m_rows[row].revision : 0;
}

QWidget *CirclePostDetailCommentRows::createRow(const QString &)
{
    // The item starts empty and gets its content in bindRow(). The kind can be ignored because
    // rowKind() gives the same one for all rows.
    return new CircleCommentItem(CircleCommentItemParams{});
}

void CirclePostDetailCommentRows::bindRow(QWidget *widget, int row)
{
    auto *item = dynamic_cast<CircleCommentItem *>(widget);
    const auto logic = m_logic.lock();
    // Does nothing for a foreign widget, a logic that is gone or a row that no longer exists.
    if (!item || !logic || row < 0 || row >= m_rows.size()) return;
    item->setParams(params(*logic, m_rows[row].comment));
    item->setProperty("circleCommentKey", m_rows[row].key);
}

int CirclePostDetailCommentRows::measureRow(int row, int width)
{
    const auto logic = m_logic.lock();
    if (!logic || row < 0 || row >= m_rows.size()) return -1;
    // Measures from shownParams(), which bindRow() also builds on through params(). Height and
    // content come from the same values this way, and the callbacks, which do not affect the
    // height, are not built. The -1 above stands for no result.
    return CircleCommentItem::measureHeight(shownParams(*logic, m_rows[row].comment), width);
}

// The one place that turns state into what a row shows. A value added here that can change a row's
// look must also reach sharedSignature() or the comparison in update(), otherwise the row keeps
// its old revision.
CircleCommentItemParams CirclePostDetailCommentRows::shownParams(const CirclePostDetailLogic &logic,
                                                                 const CircleCommentEntity &comment)
{
    const CirclePostDetailState &s = logic.state();
    const auto &user = Account::instance().user();
    CircleCommentItemParams p;
    p.comment = comment;
    p.postAuthorId = s.post && s.post->author ? s.post->author->id : std::nullopt;
    p.currentUserId = logic.isLoggedIn() && user ? user->userId : std::nullopt;
    p.isCommunityManager = logic.isCommunityManager();
    p.canCreateComment = logic.canCreateComment();
    p.canInteract = logic.canInteract();
    p.repliesExpanded = comment.id && s.expandedReplyIds.contains(*comment.id);
    // The full sets are passed on, not just this comment's own ids, because the replies in the row
    // look themselves up in them too.
    p.deletingCommentIds = s.deletingCommentIds;
    p.reactingCommentIds = s.reactingCommentIds;
    p.topBusyCommentId = s.topUpdatingCommentId;
    p.postDeleted = !s.post || s.post->status.value_or(QString()) == QLatin1String(CirclePostEntity::kStatusDeleted);
    return p;
}

// Adds the actions to the shown values. All of them hold the logic weakly, so an item that
// outlives it does nothing when clicked.
CircleCommentItemParams CirclePostDetailCommentRows::params(CirclePostDetailLogic &logic, const CircleCommentEntity &comment)
{
    CircleCommentItemParams p = shownParams(logic, comment);
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    // This callback has no argument, so it carries its own copy of the root comment. The ones for
    // reply, delete, report, pin and reaction are told by the item which comment is meant.
    p.onToggleReplies = [weak, comment] {
        if (auto l = weak.lock()) l->toggleReplies(comment);
    };
    p.onReply = [weak](const CircleCommentEntity &c) {
        if (auto l = weak.lock()) l->prepareReply(c);
    };
    p.onDelete = [weak](const CircleCommentEntity &c) {
        if (auto l = weak.lock()) l->confirmDeleteComment(c);
    };
    p.onReport = [weak](const CircleCommentEntity &c) {
        if (auto l = weak.lock()) l->reportComment(c);
    };
    p.onToggleTop = [weak](const CircleCommentEntity &c) {
        if (auto l = weak.lock()) l->confirmCommentTop(c);
    };
    p.onReact = [weak](const CircleCommentEntity &c, int reaction) {
        if (auto l = weak.lock()) l->reactComment(c, reaction);
    };
    p.onAuthorTap = [weak](const CircleAuthorEntity &author) {
        // An author without an id has no profile to open.
        if (!author.id) return;
        if (auto l = weak.lock()) l->openUserProfile(*author.id);
    };
    p.onMentionTap = [weak](qint64 userId) {
        if (auto l = weak.lock()) l->openUserProfile(userId);
    };
    return p;
}
