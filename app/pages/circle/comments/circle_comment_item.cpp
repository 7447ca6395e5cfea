/*
 * Builds one comment row out of child widgets and can also compute the row's height without
 * building it. rebuild() stacks the author line, the text, the reply panel and the action bar from
 * m_params; setParams() replaces the parameters and runs it again, so no widget is updated in
 * place. measureHeight() and its helpers walk the same structure with the same fonts, spacings and
 * conditions, and a change on one side needs its counterpart on the other. Clicks leave through
 * callbacks in the parameters. The lookups at the end find widgets by object name and a row key
 * stored as a property.
 */
#include "pages/circle/comments/circle_comment_item.h"

#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/theme_util.h"
#include "widget/ui_style.h"
#include "widget/avatar_with_frame.h"
#include "widget/user/user_nickname.h"
#include "widget/user/vip_nickname_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kItemAccent = QColor::fromRgba(0xFF0099FF);
// These object names are how actionsOf(), reactionsOf() and tagsOf() find their widgets, so the
// builders and the lookups have to share them.
const char *const kActionsName = "circle_comment_actions";
const char *const kTagsName = "circle_comment_tags";
const char *const kTagName = "circle_comment_tag";
const char *const kCommentMetaName = "circle_comment_meta";

// The value of the "circleCommentRow" property: "root" for the comment itself, the id in decimal
// for a reply, so reply 42 is found under "42".
QString itemRowKey(std::optional<qint64> replyId)
{
    return replyId ? QString::number(*replyId) : QStringLiteral("root");
}

// A pill-shaped tag ("作者", "置頂") or the red packet's amount.
QLabel *itemTag(const QString &text, const QColor &color, double fontSize, int alpha, int radius, QWidget *parent)
{
    auto *tag = new QLabel(text, parent);
    tag->setObjectName(QString::fromLatin1(kTagName));
    tag->setTextFormat(Qt::PlainText);
    // The font takes whole sizes, so 9.5 becomes 10 and 10.5 becomes 11.
    QFont font = ThemeUtil::uiFont(int(std::round(fontSize)), QFont::Medium);
    tag->setFont(font);
    // The background is the text colour made translucent; alpha 26 of 255 is about 10 %. It has to
    // be written as HexArgb, because the default colour name drops the alpha.
    QColor fill = color;
    fill.setAlpha(alpha);
    tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 1px 5px; }")
                           .arg(color.name(QColor::HexArgb), fill.name(QColor::HexArgb))
                           .arg(radius));
    return tag;
}

// The red packet's mark: its icon and, when known, the gold it brought.
QWidget *itemRedPacket(const CircleCommentEntity &comment, bool compact, QWidget *parent)
{
    auto *packet = new QWidget(parent);
    // The style sheet below selects by this name, which keeps the background and the radius off
    // the icon and the label inside.
    packet->setObjectName(QStringLiteral("circle_comment_red_packet"));
    QHBoxLayout *packetRow = circleRow(packet, QMargins(5, 1, 5, 1), 2);
    const int iconSize = compact ? 12 : 13;
    auto *icon = new CircleSvgIcon(QString::fromLatin1(CircleSvgIcon::kRedPacket), iconSize, UiStyle::redAccentColor(),
                                   packet);
    icon->setFixedSize(iconSize, iconSize);
    packetRow->addWidget(icon);
    const qint64 gold = comment.redPacketGold.value_or(0);
    if (gold > 0) {
        auto *amount = new QLabel(QStringLiteral("+%1").arg(gold), packet);
        // Sharing the tags' name makes tagsOf() report the amount, such as "+5", along with the
        // other tags.
        amount->setObjectName(QString::fromLatin1(kTagName));
        amount->setTextFormat(Qt::PlainText);
        amount->setFont(ThemeUtil::uiFont(compact ? 10 : 11, QFont::Medium));
        amount->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(UiStyle::redAccentColor().name()));
        packetRow->addWidget(amount);
    }
    QColor fill = UiStyle::redAccentColor();
    fill.setAlpha(31);
    // Makes a plain QWidget draw the background its style sheet describes.
    packet->setAttribute(Qt::WA_StyledBackground);
    packet->setStyleSheet(QStringLiteral("#circle_comment_red_packet { background: %1; border-radius: 10px; }")
                              .arg(fill.name(QColor::HexArgb)));
    return packet;
}

// Used for building and for measuring. The explicit pixel size has the last word: a root row asks
// for 14 and ends at 13, a compact one stays at 12.
QFont itemNicknameFont(bool compact)
{
    QFont font = ThemeUtil::uiFont(compact ? 12 : 14, compact ? QFont::Medium : QFont::DemiBold);
    font.setPixelSize(compact ? 12 : 13);
    return font;
}

QFont itemMetaFont(bool compact)
{
    return ThemeUtil::uiFont(compact ? 11 : 12);
}

// Must be the same for the widget and for the measurement, since font size and line height decide
// where lines break and how tall they are. The colour, muted for a deleted comment, has no part in
// the height.
CircleCommentTextStyle itemTextStyle(const CircleCommentEntity &comment, bool reply)
{
    CircleCommentTextStyle style;
    style.fontSize = reply ? 13 : 13.5;
    style.lineHeight = reply ? 1.48 : 1.55;
    style.color = comment.deleted.value_or(false) ? CircleStyle::mutedTextColor() : ThemeUtil::titleColor();
    return style;
}

void styleItemReplyPanel(QWidget *panel)
{
    panel->setObjectName(QStringLiteral("circle_comment_replies"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#circle_comment_replies { border: 1px solid %1; border-radius: 8px; }")
                             .arg(CircleStyle::borderColor().name(QColor::HexArgb)));
}

// Both the layouts and the height arithmetic read these values, so a spacing changed here stays
// consistent in both.
constexpr int kItemRowPadding = 8; // above and below the row
constexpr int kItemRowSpacing = 6;
constexpr int kItemAuthorLineSpacing = 2;
constexpr int kItemReplyPanelSpacing = 6;
const QMargins kItemReplyPanelMargins(10, 8, 10, 8);

// The parts of a row whose height does not follow its text (tags, labels of one line,
// buttons) are measured once per look on a part made for it, as the layout would take it.
int itemPartHeight(const QString &key, const std::function<QWidget *()> &make)
{
    static QHash<QString, int> heights;
    if (const auto it = heights.constFind(key); it != heights.constEnd()) return *it;
    const std::unique_ptr<QWidget> part(make());
    // Fonts and padding from a style sheet take effect only once the widget is polished, so size
    // hints read earlier could be too small.
    part->ensurePolished();
    // A layout does not go below the minimum size hint, so the larger of the two is the height it
    // would give.
    const int height = std::max(part->sizeHint().height(), part->minimumSizeHint().height());
    // Bounds the cache. Clearing comes before the insertion, so the entry returned below survives;
    // dropped parts are simply measured again.
    if (heights.size() > 256) heights.clear();
    return *heights.insert(key, height);
}

// What the reply panel's frame adds around its column.
QMargins itemReplyPanelFrame()
{
    static std::optional<QMargins> frame;
    if (!frame) {
        QWidget panel;
        styleItemReplyPanel(&panel);
        panel.ensurePolished();
        frame = panel.contentsMargins();
    }
    return *frame;
}

} // namespace

// ---- reaction button -------------------------------------------------------------------

CircleCommentReactionButton::CircleCommentReactionButton(int reaction, qint64 count, bool active, bool busy,
                                                         QWidget *parent)
    : QAbstractButton(parent), m_reaction(reaction), m_count(QString::number(std::max<qint64>(0, count))),
      m_active(active), m_busy(busy)
{
    // An active reaction is set bolder, which can change the button's size. This is why
    // actionBarHeight() keys its measurement by the active state.
    setFont(ThemeUtil::uiFont(12, active ? QFont::DemiBold : QFont::Medium));
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName((reaction > 0 ? QStringLiteral("支持 ") : QStringLiteral("反对 ")) + m_count);
    QHBoxLayout *layout = circleRow(this, QMargins(0, 0, 0, 0), 4);
    const QColor color = active ? kItemAccent : CircleStyle::secondaryTextColor();
    auto *icon = new CircleSvgIcon(QString::fromLatin1(reaction > 0 ? CircleSvgIcon::kLike : CircleSvgIcon::kDislike), 14,
                                   color, this);
    icon->setFixedSize(14, 14);
    // The icon, the label and the spinner lie on top of the button. Letting the mouse pass through
    // them makes a click anywhere on it reach the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *text = new QLabel(m_count, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(font());
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    if (busy) {
        auto *spinner = new CircleSpinner(10, color, this);
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(spinner);
    }
}

// The children's layout decides the width, with a height of at least 24 px so a small font still
// leaves a target to click.
QSize CircleCommentReactionButton::sizeHint() const
{
    return layout() ? layout()->sizeHint().expandedTo(QSize(0, 24)) : QSize(40, 24);
}

// QAbstractButton leaves painting to its subclass, and here the child widgets draw everything, so
// there is nothing to paint.
void CircleCommentReactionButton::paintEvent(QPaintEvent *) {}

// ---- the row ---------------------------------------------------------------------------

CircleCommentItem::CircleCommentItem(CircleCommentItemParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    // rebuild() fills m_layout, so the layout has to exist before the first call.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, kItemRowPadding, 0, kItemRowPadding);
    m_layout->setSpacing(kItemRowSpacing);
    rebuild();
}

// Every child is replaced. Pointers obtained earlier from the lookups or accessors must not be
// kept across this call.
void CircleCommentItem::setParams(CircleCommentItemParams params)
{
    m_params = std::move(params);
    rebuild();
}

// The comment's author or a community manager may delete. Both ids have to be known for the first
// case, so a visitor without an id never matches a comment without an author.
bool CircleCommentItem::canDeleteFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment)
{
    const std::optional<qint64> authorId = comment.author ? comment.author->id : std::nullopt;
    return (params.currentUserId && authorId && *params.currentUserId == *authorId) || params.isCommunityManager;
}

// Own comments cannot be reported. The ids are compared as optionals: current user 7 against
// author 7 gives false, while 7 against an unknown author gives true. Without a current user,
// canInteract alone decides.
bool CircleCommentItem::canReportFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment)
{
    const std::optional<qint64> authorId = comment.author ? comment.author->id : std::nullopt;
    return params.canInteract && (!params.currentUserId || params.currentUserId != authorId);
}

// Only a top-level comment qualifies, with a missing parent or root id counting as 0. The last
// condition is asymmetric: a manager who cannot interact may still unpin a pinned comment but not
// pin another.
bool CircleCommentItem::canPinFor(const CircleCommentItemParams &params, const CircleCommentEntity &comment)
{
    return params.isCommunityManager && !params.postDeleted && comment.id && !comment.deleted.value_or(false)
           && comment.parentId.value_or(0) == 0 && comment.rootId.value_or(0) == 0
           && (comment.top.value_or(false) || params.canInteract);
}

bool CircleCommentItem::_canDelete(const CircleCommentEntity &comment) const
{
    return canDeleteFor(m_params, comment);
}

bool CircleCommentItem::canReport(const CircleCommentEntity &comment) const
{
    return canReportFor(m_params, comment);
}

bool CircleCommentItem::canPin(const CircleCommentEntity &comment) const
{
    return canPinFor(m_params, comment);
}

// ---- measuring -------------------------------------------------------------------------
// Each part follows the layout rebuild() makes: a column takes the sum of its parts and
// the spacing between them, a row the tallest of its parts.

int CircleCommentItem::authorLineHeight(const CircleCommentItemParams &params, const CircleCommentEntity &comment,
                                        bool compact)
{
    const auto &author = comment.author;
    const double avatarSize = compact ? 24 : 30;
    // The row starts at the avatar's height with its frame, not at the bare 24 or 30 px, and every
    // further part can only raise it.
    int row = int(std::lround(avatarSize * AvatarWithFrame::kDefaultFrameScale));
    row = std::max(row, QFontMetrics(itemNicknameFont(compact)).height());
    const double badgeSize = compact ? 12 : 14;
    const std::optional<qint64> level = author && author->vip ? author->vip->level : std::nullopt;
    const bool member = author && VipNicknameState::instance().isActive(false, author->id, std::nullopt, std::nullopt,
                                                                        level.value_or(0));
    const auto badge = author ? author->badge() : std::nullopt;
    // The badge counts only when there is a membership or an image to show. Its height is 1.7
    // times the nominal size, rounded: 12 gives 20 and 14 gives 24.
    if (member || (badge && !badge->displayUrl().isEmpty())) row = std::max(row, int(qRound(1.7 * badgeSize)));
    const QString size = compact ? QStringLiteral("c") : QStringLiteral("r");
    // The same condition as in authorLine(). The "c" or "r" in the key keeps the compact and the
    // regular tag apart, as their font sizes differ.
    if (author && author->id && params.postAuthorId && *author->id == *params.postAuthorId)
        row = std::max(row, itemPartHeight(QStringLiteral("author|") + size, [compact] {
                           return itemTag(QStringLiteral("作者"), kItemAccent, compact ? 9.5 : 10.5, 26, 6, nullptr);
                       }));
    if (comment.redPacketClaimed.value_or(false)) {
        // Only the presence of an amount matters to the height, not its digits, so a sample with 1
        // stands for every positive amount and the cache needs one entry for each case.
        const bool gold = comment.redPacketGold.value_or(0) > 0;
        row = std::max(row, itemPartHeight(QStringLiteral("packet|%1|%2").arg(size).arg(gold), [compact, gold] {
                           CircleCommentEntity sample;
                           if (gold) sample.redPacketGold = 1;
                           return itemRedPacket(sample, compact, nullptr);
                       }));
    }
    const QString meta = compact ? CircleTimeUtil::format(comment.createdAt) : _commentMetaText(comment);
    // The label holds a single line, so any text that is not empty is as tall as the sample.
    // Keying by emptiness instead of by the text avoids an entry for every timestamp.
    row = std::max(row, itemPartHeight(QStringLiteral("meta|%1|%2").arg(size).arg(meta.isEmpty()), [compact, meta] {
                       auto *label = new QLabel(meta.isEmpty() ? QString() : QStringLiteral("1楼"));
                       label->setTextFormat(Qt::PlainText);
                       label->setFont(itemMetaFont(compact));
                       return label;
                   }));
    // The pinned tag sits under the row, not in it, so its height is added together with the gap
    // rather than compared with the rest.
    if (!compact && comment.top.value_or(false))
        row += kItemAuthorLineSpacing + itemPartHeight(QStringLiteral("top"), [] {
                   return itemTag(QStringLiteral("置頂"), kItemAccent, 10.5, 26, 6, nullptr);
               });
    return row;
}

// The bar is as tall as its tallest button. It is 0 when nothing may be done, yet the callers
// still count the spacing around it, because the empty bar widget is added to the layout all the
// same.
int CircleCommentItem::actionBarHeight(const CircleCommentItemParams &params, const CircleCommentEntity &comment,
                                       bool root)
{
    int bar = 0;
    // These are the conditions under which actionBar() adds a text action. The label does not
    // affect the height, so one sample serves for reply, pin, delete and report.
    const bool anyAction = params.canCreateComment || (root && canPinFor(params, comment))
                           || canDeleteFor(params, comment) || canReportFor(params, comment);
    if (anyAction)
        bar = itemPartHeight(QStringLiteral("action"),
                             [] { return new CircleCommentAction({QStringLiteral("回复"), {}, {}}); });
    if (params.canInteract) {
        const bool busy = comment.id && params.reactingCommentIds.contains(*comment.id);
        // Both buttons are looked at because at most one of them is active and the heavier font
        // may be taller. The direction and the count do not matter, hence the fixed 1 and 0 in the
        // sample.
        for (const int reaction : {-1, 1}) {
            const bool active = comment.myReaction.value_or(0) == reaction;
            bar = std::max(bar, itemPartHeight(QStringLiteral("reaction|%1|%2").arg(active).arg(busy), [active, busy] {
                               return new CircleCommentReactionButton(1, 0, active, busy);
                           }));
        }
    }
    return bar;
}

int CircleCommentItem::replyPanelHeight(const CircleCommentItemParams &params, int width)
{
    const CircleCommentEntity &comment = params.comment;
    const QMargins frame = itemReplyPanelFrame();
    // Replies wrap at the width left inside frame and margins: with a 1 px frame, a 300 px panel
    // leaves 300 - 2 - 20 = 278 px. A very narrow panel is held at 0.
    const int inner = std::max(0, width - frame.left() - frame.right() - kItemReplyPanelMargins.left()
                                      - kItemReplyPanelMargins.right());
    const qsizetype shown = params.repliesExpanded ? comment.replies.size()
                                                   : std::min<qsizetype>(kCollapsedReplies, comment.replies.size());
    int height = 0;
    int parts = 0;
    // Puts the spacing before every part but the first, as a column layout does: parts of 36, 20
    // and 24 make 36 + 6 + 20 + 6 + 24 = 92.
    const auto add = [&](int part) {
        height += (parts++ > 0 ? kItemReplyPanelSpacing : 0) + part;
    };
    for (qsizetype i = 0; i < shown; ++i) {
        const CircleCommentEntity &reply = comment.replies[i];
        add(authorLineHeight(params, reply, true));
        add(CircleCommentContent::measureHeight(reply, itemTextStyle(reply, true), true, inner));
        // A deleted reply has no bar at all, so neither its height nor its spacing is counted.
        if (!reply.deleted.value_or(false)) add(actionBarHeight(params, reply, false));
    }
    // The toggle exists whenever there are more replies than the collapsed panel shows, in the
    // expanded state as well.
    if (comment.replies.size() > kCollapsedReplies)
        add(itemPartHeight(QStringLiteral("action"),
                           [] { return new CircleCommentAction({QStringLiteral("回复"), {}, {}}); }));
    return height + frame.top() + frame.bottom() + kItemReplyPanelMargins.top() + kItemReplyPanelMargins.bottom();
}

// Has to agree with rebuild() part by part. An author line of 40, a text of 21 and a bar of 24
// without replies give 8 + 40 + 6 + 21 + 6 + 24 + 8 = 113; the same comment deleted loses the bar
// and its spacing and gives 83.
int CircleCommentItem::measureHeight(const CircleCommentItemParams &params, int width)
{
    const CircleCommentEntity &comment = params.comment;
    int height = kItemRowPadding + authorLineHeight(params, comment, false);
    height += kItemRowSpacing + CircleCommentContent::measureHeight(comment, itemTextStyle(comment, false), false, width);
    if (!comment.replies.isEmpty()) height += kItemRowSpacing + replyPanelHeight(params, width);
    if (!comment.deleted.value_or(false)) height += kItemRowSpacing + actionBarHeight(params, comment, true);
    return height + kItemRowPadding;
}

// The separator appears only between two existing parts: floor 3 without a time gives just "3楼",
// and a comment with neither gives an empty text.
QString CircleCommentItem::_commentMetaText(const CircleCommentEntity &comment)
{
    QStringList parts;
    if (comment.floorNo) parts << QStringLiteral("%1楼").arg(*comment.floorNo);
    if (comment.createdAt && !comment.createdAt->isEmpty()) parts << CircleTimeUtil::format(comment.createdAt);
    return parts.join(QStringLiteral(" · "));
}

QString CircleCommentItem::replyToggleText(qsizetype replies, bool expanded)
{
    return expanded ? QStringLiteral("收起回复") : QStringLiteral("查看全部 %1 条回复").arg(replies);
}

void CircleCommentItem::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The widget outlives this call until the event loop deletes it. Hiding it at once
            // keeps it from showing next to its replacement, and the deferred deletion allows a
            // rebuild that starts in a click on one of these widgets.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Both pointers refer to widgets just scheduled for deletion. The toggle in particular is set
    // again only if the new comment has enough replies.
    m_content = nullptr;
    m_replyToggle = nullptr;
    const CircleCommentEntity &comment = m_params.comment;
    m_layout->addWidget(authorLine(comment, false));
    // The root text carries no reply prefix and is not cut, which is what measureHeight() assumes
    // as well.
    m_content = new CircleCommentContent(comment, itemTextStyle(comment, false), m_params.onMentionTap, false,
                                         std::nullopt, this);
    m_layout->addWidget(m_content);
    if (!comment.replies.isEmpty()) m_layout->addWidget(replyPanel());
    if (!comment.deleted.value_or(false)) m_layout->addWidget(actionBar(comment, true));
}

// Serves the comment itself and, with `compact` set, each of its replies. Everything here that
// affects height is mirrored in authorLineHeight().
QWidget *CircleCommentItem::authorLine(const CircleCommentEntity &comment, bool compact)
{
    // The floor and time end the author's row, centred on it like the name; "置頂" sits
    // under them at the right.
    auto *line = new QWidget(this);
    QVBoxLayout *lineColumn = circleColumn(line, QMargins(0, 0, 0, 0), kItemAuthorLineSpacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    lineColumn->addLayout(row);
    const auto &author = comment.author;
    std::function<void()> onTap;
    if (author && author->id && m_params.onAuthorTap) {
        // The author and the callback are captured by value, so the handler does not depend on
        // m_params, which setParams() may replace. Without an id or a callback onTap stays empty.
        const CircleAuthorEntity tapped = *author;
        const auto callback = m_params.onAuthorTap;
        onTap = [callback, tapped] { callback(tapped); };
    }
    row->addWidget(new CircleAuthorAvatar(author, compact ? 24 : 30, onTap, line), 0, Qt::AlignVCenter);

    UserNickname::Params nick;
    nick.text = author && author->nick && !author->nick->isEmpty() ? *author->nick : QStringLiteral("用户");
    nick.userId = author ? author->id : std::nullopt;
    if (author && author->vip) nick.vipLevel = author->vip->level;
    // The check for a known current user comes first because two empty optionals compare equal,
    // which would mark an author without an id as the current user.
    nick.currentUser = m_params.currentUserId && nick.userId == m_params.currentUserId;
    nick.font = itemNicknameFont(compact);
    if (compact) nick.color = CircleStyle::secondaryTextColor();
    auto *name = new UserNickname(nick, line);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addWidget(new CircleAuthorBadgeIcon(author, compact ? 12 : 14, line), 0, Qt::AlignVCenter);

    // The container is added even when it stays empty, so tagsOf() finds one for every row that is
    // built.
    auto *tags = new QWidget(line);
    tags->setObjectName(QString::fromLatin1(kTagsName));
    tags->setProperty("circleCommentRow", itemRowKey(compact ? comment.id : std::nullopt));
    QHBoxLayout *tagRow = circleRow(tags, QMargins(0, 0, 0, 0), 4);
    if (author && author->id && m_params.postAuthorId && *author->id == *m_params.postAuthorId)
        tagRow->addWidget(itemTag(QStringLiteral("作者"), kItemAccent, compact ? 9.5 : 10.5, 26, 6, tags));
    if (comment.redPacketClaimed.value_or(false)) tagRow->addWidget(itemRedPacket(comment, compact, tags));
    row->addWidget(tags, 0, Qt::AlignVCenter);
    // The stretch takes up the free width and pushes the floor and time to the right edge.
    row->addStretch(1);

    // A reply shows only its time; the floor number belongs to the root row.
    const QString meta = compact ? CircleTimeUtil::format(comment.createdAt) : _commentMetaText(comment);
    auto *metaLabel = new QLabel(meta, line);
    metaLabel->setObjectName(QString::fromLatin1(kCommentMetaName));
    metaLabel->setTextFormat(Qt::PlainText);
    metaLabel->setFont(itemMetaFont(compact));
    QPalette palette = metaLabel->palette();
    palette.setColor(QPalette::WindowText, CircleStyle::mutedTextColor());
    metaLabel->setPalette(palette);
    row->addWidget(metaLabel, 0, Qt::AlignVCenter);
    if (!compact && comment.top.value_or(false))
        lineColumn->addWidget(itemTag(QStringLiteral("置頂"), kItemAccent, 10.5, 26, 6, line), 0, Qt::AlignRight);
    return line;
}

// Reply and reactions stand on the left; pin, delete and report follow the stretch on the right.
// `root` selects the row key and the indent, and only a root bar can offer pinning.
QWidget *CircleCommentItem::actionBar(const CircleCommentEntity &comment, bool root)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QString::fromLatin1(kActionsName));
    bar->setProperty("circleCommentRow", itemRowKey(root ? std::nullopt : comment.id));
    QHBoxLayout *row = circleRow(bar, QMargins(root ? 36 : 30, 0, 0, 0), 12);
    // Each handler keeps its own copy of the comment and of its callback, so a click still has its
    // data if the parameters are replaced meanwhile.
    const CircleCommentEntity target = comment;
    const auto add = [&](const QString &label, std::function<void()> onTap) {
        auto *action = new CircleCommentAction({label, {}, std::move(onTap)}, bar);
        row->addWidget(action);
        return action;
    };
    if (m_params.canCreateComment) {
        const auto onReply = m_params.onReply;
        add(QStringLiteral("回复"), [onReply, target] {
            if (onReply) onReply(target);
        });
    }
    if (m_params.canInteract) {
        auto *reactions = new QWidget(bar);
        QHBoxLayout *reactionRow = circleRow(reactions, QMargins(0, 0, 0, 0), 8);
        const bool busy = comment.id && m_params.reactingCommentIds.contains(*comment.id);
        // Opposing comes first, then supporting. The value doubles as the reaction passed to
        // onReact and as the one compared with myReaction, where a missing value counts as 0 and
        // leaves both inactive.
        for (const int reaction : {-1, 1}) {
            const qint64 count = reaction > 0 ? comment.supportCount.value_or(0) : comment.opposeCount.value_or(0);
            auto *button = new CircleCommentReactionButton(reaction, count, comment.myReaction.value_or(0) == reaction,
                                                           busy, reactions);
            // While a reaction to this comment is under way the buttons stay visible but are not
            // connected, so further clicks send nothing.
            if (!busy) {
                const auto onReact = m_params.onReact;
                QObject::connect(button, &QAbstractButton::clicked, button, [onReact, target, reaction] {
                    if (onReact) onReact(target, reaction);
                });
            }
            reactionRow->addWidget(button);
        }
        row->addWidget(reactions);
    }
    row->addStretch(1);
    if (root && canPin(comment)) {
        // The id is checked first, so a comment without one does not look busy when no pinning is
        // under way.
        const bool busyHere = m_params.topBusyCommentId && m_params.topBusyCommentId == comment.id;
        const QString label = busyHere ? QStringLiteral("处理中")
                              : comment.top.value_or(false) ? QStringLiteral("取消置顶")
                                                           : QStringLiteral("置顶");
        std::function<void()> onTap;
        // One pin change at a time for the whole list: while comment 5 is busy, comment 8 keeps
        // its normal label but gets no handler either.
        if (!m_params.topBusyCommentId) {
            const auto onToggleTop = m_params.onToggleTop;
            onTap = [onToggleTop, target] {
                if (onToggleTop) onToggleTop(target);
            };
        }
        add(label, onTap);
    }
    const bool deletable = _canDelete(comment);
    if (deletable) {
        const bool deleting = comment.id && m_params.deletingCommentIds.contains(*comment.id);
        const auto onDelete = m_params.onDelete;
        add(deleting ? QStringLiteral("删除中") : QStringLiteral("删除"), [onDelete, target] {
            if (onDelete) onDelete(target);
        });
    }
    if (canReport(comment)) {
        const auto onReport = m_params.onReport;
        add(QStringLiteral("举报"), [onReport, target] {
            if (onReport) onReport(target);
        });
    }
    return bar;
}

// Produces, for each reply shown, an author line, the text and, unless the reply is deleted, an
// action bar, all in one column. replyPanelHeight() adds up the same sequence.
QWidget *CircleCommentItem::replyPanel()
{
    const CircleCommentEntity &comment = m_params.comment;
    auto *panel = new QWidget(this);
    styleItemReplyPanel(panel);
    QVBoxLayout *column = circleColumn(panel, kItemReplyPanelMargins, kItemReplyPanelSpacing);
    const qsizetype shown = m_params.repliesExpanded ? comment.replies.size()
                                                     : std::min<qsizetype>(kCollapsedReplies, comment.replies.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const CircleCommentEntity &reply = comment.replies[i];
        column->addWidget(authorLine(reply, true));
        // Unlike the root text, a reply may show the "@nick " prefix, so its measurement has to
        // pass true as well.
        auto *content = new CircleCommentContent(reply, itemTextStyle(reply, true), m_params.onMentionTap, true,
                                                 std::nullopt, panel);
        // The name is unique within the panel: it is made from the id or, where that is missing,
        // from the reply's address.
        content->setObjectName(reply.id ? QStringLiteral("circle_reply_content_%1").arg(*reply.id)
                                        : QStringLiteral("circle_reply_content_%1").arg(quintptr(&reply)));
        column->addWidget(content);
        if (!reply.deleted.value_or(false)) column->addWidget(actionBar(reply, false));
    }
    if (comment.replies.size() > kCollapsedReplies) {
        // Without a comment id the toggle is still shown but has no handler attached.
        std::function<void()> onTap;
        if (comment.id) onTap = m_params.onToggleReplies;
        // The panel owns the toggle; this pointer only gives access to it and is reset by
        // rebuild().
        m_replyToggle = new CircleCommentAction(
            {.label = replyToggleText(comment.replies.size(), m_params.repliesExpanded),
             .onTap = std::move(onTap),
             .chevron = m_params.repliesExpanded ? CircleCommentAction::Chevron::up : CircleCommentAction::Chevron::down},
            panel);
        column->addWidget(m_replyToggle, 0, Qt::AlignLeft);
    }
    return panel;
}

// An empty id asks for the root row's actions. A bar that rebuild() has itself hidden and left for
// deferred deletion is passed over, so old buttons are not returned beside the new ones.
QList<CircleCommentAction *> CircleCommentItem::actionsOf(std::optional<qint64> replyId) const
{
    QList<CircleCommentAction *> actions;
    for (QWidget *bar : findChildren<QWidget *>(QString::fromLatin1(kActionsName))) {
        if (bar->property("circleCommentRow").toString() != itemRowKey(replyId) || bar->isHidden()) continue;
        for (QObject *child : bar->findChildren<QObject *>())
            if (auto *action = qobject_cast<CircleCommentAction *>(child)) actions.append(action);
    }
    return actions;
}

// Works like actionsOf(), and returns the opposing button before the supporting one, in the order
// actionBar() creates them. The list is empty when the user cannot interact.
QList<CircleCommentReactionButton *> CircleCommentItem::reactionsOf(std::optional<qint64> replyId) const
{
    QList<CircleCommentReactionButton *> buttons;
    for (QWidget *bar : findChildren<QWidget *>(QString::fromLatin1(kActionsName))) {
        if (bar->property("circleCommentRow").toString() != itemRowKey(replyId) || bar->isHidden()) continue;
        for (QObject *child : bar->findChildren<QObject *>())
            if (auto *button = dynamic_cast<CircleCommentReactionButton *>(child)) buttons.append(button);
    }
    return buttons;
}

QList<CircleCommentContent *> CircleCommentItem::replyContents() const
{
    QList<CircleCommentContent *> contents;
    // CircleCommentContent declares no Q_OBJECT, so Qt cannot search for it by type; all children
    // are walked and tested with dynamic_cast. The root's own text is of the same class and is
    // excluded by its pointer.
    for (QObject *child : findChildren<QObject *>())
        if (auto *content = dynamic_cast<CircleCommentContent *>(child); content && content != m_content && !content->isHidden())
            contents.append(content);
    return contents;
}

QStringList CircleCommentItem::tagsOf(std::optional<qint64> replyId) const
{
    QStringList texts;
    for (QWidget *tags : findChildren<QWidget *>(QString::fromLatin1(kTagsName))) {
        if (tags->property("circleCommentRow").toString() != itemRowKey(replyId) || tags->isHidden()) continue;
        // Yields the author tag first and then the red packet's amount, as authorLine() adds them.
        // A packet without a known amount contributes no text, since its icon is not a label with
        // this name.
        for (QLabel *label : tags->findChildren<QLabel *>(QString::fromLatin1(kTagName))) texts << label->text();
    }
    // "置頂" sits beside the meta text of the root row.
    if (!replyId && m_params.comment.top.value_or(false)) texts << QStringLiteral("置頂");
    return texts;
}
