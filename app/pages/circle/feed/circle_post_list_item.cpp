/*
 * Draws a post as a list card and works out its boxes beforehand, so a row's height can be known
 * without any widget. One layout pass serves two uses: measuring counts text lines and leaves out
 * boxes that don't affect the height, while the full pass also keeps the cut text and the
 * positions. The widget runs the full pass whenever its options or size change, and painting and
 * click handling both read the stored boxes, so what is drawn and what reacts stay in step. On new
 * options the child widgets are rebuilt before the layout, because the width of the badge row
 * comes from one of them. Texts, tags and colours are taken from a card model made afresh from the
 * post at each use, so a changed post needs its options set again to get matching boxes.
 */
#include "pages/circle/feed/circle_post_list_item.h"

#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"
#include "widget/user/user_nickname.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The two heights and the tag gap feed the row height in the layout pass, so changing them changes
// measured rows as well as drawn cards.
constexpr int kCardTagHeight = 20;
constexpr int kCardTagPadding = 7;
constexpr int kCardTagGap = 6;
constexpr int kCardMetaHeight = 24;
constexpr int kCardMoreSide = 26;
constexpr int kCardCounterGap = 16;
constexpr int kCardCoverGap = 14;

// The card's fonts, made once: a font made afresh looks its engine up again on every
// measurement, which is most of what measuring a short text costs. Kept for the life of
// the process (never destroyed after the application).
const QFont &cardFont(int pixelSize, QFont::Weight weight)
{
    struct Fonts {
        QFont title = ThemeUtil::uiFont(16, QFont::DemiBold);
        QFont body = ThemeUtil::uiFont(13);
        QFont small = ThemeUtil::uiFont(12);
        QFont smallMedium = ThemeUtil::uiFont(12, QFont::Medium);
        QFont smallBold = ThemeUtil::uiFont(12, QFont::DemiBold);
        QFont tag = ThemeUtil::uiFont(11, QFont::Medium);
        QFont nick = ThemeUtil::uiFont(14, QFont::DemiBold);
    };
    // Built on the first call and deliberately not deleted. The references handed out therefore
    // stay valid for as long as the process runs.
    static const Fonts *fonts = new Fonts;
    // The weight matters in the default branch alone, which answers with a 12 pixel font whatever
    // size was asked for. A new size needs its own field and case here.
    switch (pixelSize) {
    case 16: return fonts->title;
    case 13: return fonts->body;
    case 14: return fonts->nick;
    case 11: return fonts->tag;
    default:
        return weight == QFont::Medium ? fonts->smallMedium : weight == QFont::DemiBold ? fonts->smallBold : fonts->small;
    }
}
const QFont &cardTitleFont()
{
    return cardFont(16, QFont::DemiBold);
}
const QFont &cardBodyFont()
{
    return cardFont(13, QFont::Normal);
}
const QFont &cardSmallFont(QFont::Weight weight = QFont::Normal)
{
    return cardFont(12, weight);
}
const QFont &cardTagFont()
{
    return cardFont(11, QFont::Medium);
}
const QFont &cardNickFont()
{
    return cardFont(14, QFont::DemiBold);
}

QColor cardWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

bool cardDarkMode()
{
    return ThemeUtil::isDarkMode();
}

// What a TextBlock of these options would be high, counting its lines only (the same
// line breaking, stopped at the limit, nothing cut with "…"): for measuring rows
// before they are drawn.
double cardMeasuredHeight(const QString &text, double width, const TextBlock::Options &options)
{
    // A positive line height is a multiple of the pixel size, otherwise the font's own height is
    // used. A 16 pixel title at 1.4 takes 22.4 per line, so two lines make 44.8. This has to agree
    // with TextBlock's own height, or measured rows and drawn cards would differ.
    const double spacing = options.lineHeight > 0 ? options.font.pixelSize() * options.lineHeight
                                                   : QFontMetricsF(options.font).height();
    return TextBlock::lineCount(text, width, options) * spacing;
}

// The overlay menu is placed in the dialog layer's coordinates, not the screen's.
QPoint cardPointerInLayer(const QWidget *widget, QPoint local)
{
    QWidget *layer = DialogLayer::host();
    if (!layer) return widget->mapToGlobal(local);
    // mapTo needs the target to be an ancestor of the widget. When the card lives outside the
    // layer, the point goes through global coordinates instead.
    return layer->isAncestorOf(widget) ? widget->mapTo(layer, local) : layer->mapFromGlobal(widget->mapToGlobal(local));
}

int cardCounterWidth(const QString &text)
{
    // Room for a 16 pixel icon, a gap of 4 and the text rounded up. The painter starts the text 20
    // pixels into the box, so these numbers must change together with it.
    return 16 + 4 + qCeil(TextBlock::advance(cardSmallFont(QFont::Medium), text));
}

// The more button: a small square with three dots, one accessible button "更多操作".
class CircleCardMoreButton : public QWidget {
public:
    std::function<void(QPoint)> onClick;
    explicit CircleCardMoreButton(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kCardMoreSide, kCardMoreSide);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("更多操作"));
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover is read at paint time and not stored, which is why the enter and leave handlers
        // have to ask for a repaint.
        if (underMouse()) circlePaintWash(p, *this, LearningStyle::hoverColor(), 6);
        SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/more.svg"), 16, CircleStyle::actionColor());
    }
    // Accepting the press keeps it from reaching the card, where it would begin a tap on the post,
    // and makes the release arrive here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // Letting go outside the square cancels the click. The position is turned into layer
        // coordinates here, so the callback can pass it on as it is.
        if (rect().contains(event->position().toPoint()) && onClick) onClick(cardPointerInLayer(this, event->position().toPoint()));
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

// Draws over the cover picture (a child drawn above it): the card paints through it.
class CircleCoverOverlay : public QWidget {
public:
    std::function<void(QPainter &)> paint;
    explicit CircleCoverOverlay(QWidget *parent)
        : QWidget(parent)
    {
        // Clicks fall through to the card, which tests the cover box itself. Without this the
        // overlay would be the widget under the pointer and image previews would depend on its
        // event handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is filled, so the picture beneath stays visible wherever the callback
        // draws nothing.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (paint) paint(p);
    }
};

} // namespace

// ---- layout ------------------------------------------------------------------------

QString CirclePostCardLayout::viewText(const CirclePostEntity &post)
{
    // A missing count is shown as zero. The comment and like counters differ: at zero or below
    // they show a word in place of a number.
    return CircleStyle::formatCount(post.viewCount.value_or(0));
}

QString CirclePostCardLayout::commentText(const CirclePostEntity &post)
{
    const qint64 count = post.commentCount.value_or(0);
    return count > 0 ? CircleStyle::formatCount(count) : QStringLiteral("评论");
}

QString CirclePostCardLayout::likeText(const CirclePostEntity &post)
{
    const qint64 count = post.likeCount.value_or(0);
    return count > 0 ? CircleStyle::formatCount(count) : QStringLiteral("赞");
}

QString CirclePostCardLayout::redPacketText(const CirclePostEntity &post)
{
    // A post without a red packet gives the text for zero, but the layout makes a pill, and so
    // room for this text, just for posts that have one.
    return QStringLiteral("x") + CircleStyle::formatCount(post.redPacket ? post.redPacket->totalGold.value_or(0) : 0);
}

int CirclePostCardLayout::measure(const CirclePostEntity &post, int width, bool simpleMode, bool promoted,
                                  bool profilePinned)
{
    // The -1 for the badges is never read here, since the author row is skipped when measuring and
    // has a fixed height.
    return layout(post, width, simpleMode, promoted, profilePinned, -1, true).height;
}

CirclePostCardGeometry CirclePostCardLayout::compute(const CirclePostEntity &post, int width, bool simpleMode,
                                                     bool promoted, bool profilePinned, int badgesWidth)
{
    return layout(post, width, simpleMode, promoted, profilePinned, badgesWidth, false);
}

// One pass for both: with `heightOnly` the boxes that never change the height (the
// author row's widths and time, the counters, the topic chip) are skipped and the text
// blocks are only counted, not cut.
CirclePostCardGeometry CirclePostCardLayout::layout(const CirclePostEntity &post, int width, bool simpleMode,
                                                    bool promoted, bool profilePinned, int badgesWidth, bool heightOnly)
{
    // A text block's height; the full layout keeps the block (its lines, cut with "…").
    const auto block = [heightOnly](TextBlock &into, const QString &text, double w, const TextBlock::Options &options) {
        // When measuring, the block passed in stays empty, so a geometry made this way is good for
        // its height but not for painting.
        if (heightOnly) return cardMeasuredHeight(text, w, options);
        into = TextBlock(text, w, options);
        return into.height();
    };
    CirclePostCardGeometry g;
    const CirclePostCardModel model(post, promoted, profilePinned);
    g.special = model.isSpecial();
    // Widths below 112 are laid out as if there were 80 pixels between the paddings: a width of
    // 100 would leave 68, which is raised to 80. At 600 the inner width is 568.
    const int inner = std::max(80, width - 2 * kPadding);
    const QString cover = model._coverImage();
    // rebuildChildren creates the picture widget under the same two conditions. They must stay
    // alike, or the card would reserve space without a picture or place a picture in an empty box.
    g.showCover = !simpleMode && !cover.isEmpty();
    int y = kPadding;
    int x = kPadding;
    // x, y and column form a cursor that the steps below move on. The lambda takes them by
    // reference, so it uses whatever a cover has left of the width by the time it is called.
    int column = inner;
    // The title (two lines at most) from `y` on and, when there is one, the summary of at
    // most `summaryLines` lines under it.
    const auto placeTitleAndSummary = [&](int summaryLines) {
        const double titleHeight = block(g.titleBlock, model._displayTitle(), column, {cardTitleFont(), 1.4, 2});
        g.title = QRectF(x, y, column, titleHeight);
        // Text heights can be fractions while the boxes below use whole pixels. Rounding up, as
        // from 44.8 to 45, keeps the next box from overlapping the last line.
        y += qCeil(titleHeight);
        const QString summary = model._displaySummary();
        // Without a summary its box stays null, which the painters test for, and the gap of 6 is
        // not added either.
        if (summary.isEmpty()) return;
        y += 6;
        const double summaryHeight = block(g.summaryBlock, summary, column, {cardBodyFont(), 1.5, summaryLines});
        g.summary = QRectF(x, y, column, summaryHeight);
        y += qCeil(summaryHeight);
    };

    if (g.special) {
        if (g.showCover) {
            g.cover = QRect(kPadding, kPadding, kCoverWidth, kSpecialCoverHeight);
            // The cover of a special card stands on the left, so the text column starts further
            // right and gets narrower by the same amount: x goes from 16 to 154, and 138 pixels
            // leave the column.
            x += kCoverWidth + kCardCoverGap;
            column -= kCoverWidth + kCardCoverGap;
        }
        if (!heightOnly) {
            const QString badgeText =
                post.announcement.value_or(false) ? QStringLiteral("官方公告") : QStringLiteral("官方活动");
            // Padding 8, icon 14, gap 4, the text, padding 8. paintSpecial draws the same wording
            // from 26 pixels in, so the choice of text and these numbers must match there.
            const int badgeWidth = 8 + 14 + 4 + qCeil(TextBlock::advance(cardSmallFont(QFont::DemiBold), badgeText)) + 8;
            g.badge = QRect(x, y, badgeWidth, 22);
            // Held to the right end of the column, and 3 pixels down so that its 16 pixels are
            // centred in the badge's 22.
            g.chevron = QRect(x + column - 16, y + 3, 16, 16);
        }
        // Added in both modes although the badge itself is skipped when measuring. Moved into the
        // block above, it would make measured rows 30 pixels too short.
        y += 22 + 8;
        // Beside a cover the summary is held to two lines; with the full width to itself it may
        // take four.
        placeTitleAndSummary(g.showCover ? 2 : 4);
        y += 8;
        // One line whatever it holds: its text (and the time in it) is not needed for the height.
        const double metaHeight = block(g.specialMetaBlock, heightOnly ? QStringLiteral(" ") : model._specialMetaText(),
                                        column, {cardSmallFont(), 1.4, 1, false});
        g.specialMeta = QRectF(x, y, column, metaHeight);
        y += qCeil(metaHeight);
        // A short text must not cut the cover off. With a cover, a one-line title and no summary,
        // y ends at 16 + 30 + 23 + 8 + 17 = 94, but the cover reaches 102, so the content ends at
        // 102. The card is then 118 high and the row 130.
        const int content = std::max(y, g.showCover ? kPadding + kSpecialCoverHeight : 0);
        g.card = QRect(0, 0, width, content + kPadding);
        // The gap belongs to the row but not to the card rectangle, so it shows no background and
        // a click released in it is ignored.
        g.height = g.card.height() + kGapBelow;
        return g;
    }

    if (g.showCover) {
        // An ordinary card has its cover on the right: x stays put and the column is narrowed for
        // all the rows, the meta row included.
        g.cover = QRect(kPadding + inner - kCoverWidth, kPadding, kCoverWidth, kCoverHeight);
        column -= kCoverWidth + kCardCoverGap;
    }
    // Author row: avatar, name and badges taking the free width, time, more button.
    const int avatarBox = qRound(kAvatarSize * 1.18);
    // The box is larger than the 30 pixel avatar and centred on it. 30 * 1.18 rounds to 35, so the
    // box begins 2 pixels above and to the left of the avatar's place, while the row still
    // advances by 30.
    g.avatar = QRect(x - (avatarBox - kAvatarSize) / 2, y - (avatarBox - kAvatarSize) / 2, avatarBox, avatarBox);
    if (!heightOnly) layoutAuthorRow(g, post, model, x, y, column, badgesWidth);
    y += kAvatarSize + 10;

    // Tags, flowing over rows.
    const QList<CirclePostCardTag> tags = model._tagList();
    if (!tags.isEmpty()) {
        int tx = x;
        for (const CirclePostCardTag &tag : tags) {
            const int w = qCeil(TextBlock::advance(cardTagFont(), tag.text)) + 2 * kCardTagPadding;
            // A tag that would pass the right edge starts a new row, unless it is the first in its
            // row; this way a tag wider than the column leaves no empty row above it. With x 16,
            // column 100 and two tags 50 wide, the second would span 72 to 122, beyond 116, so it
            // moves down by 26.
            if (tx > x && tx + w > x + column) {
                tx = x;
                y += kCardTagHeight + kCardTagGap;
            }
            // Kept in the order of the tag list, because painting pairs box and tag by index.
            g.tags.append(QRect(tx, y, w, kCardTagHeight));
            tx += w + kCardTagGap;
        }
        y += kCardTagHeight + 8;
    }

    placeTitleAndSummary(2);

    const QString firstComment = model._firstCommentText();
    if (!simpleMode && !firstComment.isEmpty()) {
        y += 10;
        // The text is inset by 10 at each side and 8 above and below. Two lines of 13 pixel text
        // at 1.5 make 39, and so a box 55 high.
        const double commentHeight = block(g.firstCommentBlock, firstComment, column - 20, {cardBodyFont(), 1.5, 2});
        const int boxHeight = qCeil(commentHeight) + 16;
        g.firstCommentBox = QRect(x, y, column, boxHeight);
        g.firstComment = QRectF(x + 10, y + 8, column - 20, commentHeight);
        y += boxHeight;
    }

    // Meta row: topic chip on the left, counters on the right.
    y += 12;
    g.metaRow = QRect(x, y, column, kCardMetaHeight);
    // The row's height is fixed, so measuring can leave out the widths of its contents.
    if (!heightOnly) layoutMetaRow(g, post, x, y, column);
    y += kCardMetaHeight;

    // As with the special card, the cover sets the lower limit: it ends at 118, while a card with
    // just a one-line title would end its meta row at 115.
    const int content = std::max(y, g.showCover ? kPadding + kCoverHeight : 0);
    g.card = QRect(0, 0, width, content + kPadding);
    g.height = g.card.height() + kGapBelow;
    return g;
}

// Fills the row from the right edge inwards: like, comment, views, then the red packet if there is
// one. The topic chip comes last because it gets what is left.
void CirclePostCardLayout::layoutMetaRow(CirclePostCardGeometry &g, const CirclePostEntity &post, int x, int y, int column)
{
    int right = x + column;
    const int likeWidth = cardCounterWidth(likeText(post));
    g.like = QRect(right - likeWidth, y, likeWidth, kCardMetaHeight);
    right = g.like.left() - kCardCounterGap;
    const int commentWidth = cardCounterWidth(commentText(post));
    g.comment = QRect(right - commentWidth, y, commentWidth, kCardMetaHeight);
    right = g.comment.left() - kCardCounterGap;
    const int viewWidth = cardCounterWidth(viewText(post));
    g.views = QRect(right - viewWidth, y, viewWidth, kCardMetaHeight);
    right = g.views.left() - kCardCounterGap;
    if (post.redPacket) {
        const int w = 8 + 14 + 4 + qCeil(TextBlock::advance(cardSmallFont(QFont::Medium), redPacketText(post))) + 8;
        // One pixel is taken off above and below, which makes the pill 22 high in a row of 24.
        g.redPacket = QRect(right - w, y + 1, w, kCardMetaHeight - 2);
        right = g.redPacket.left() - 10;
    }
    if (post.topic && post.topic->name && !post.topic->name->isEmpty()) {
        // `right` already stands clear of the last box by its gap, and 10 more are kept free here.
        // When nothing is left the room is zero, and the resulting empty chip is neither painted
        // nor clickable.
        const int room = std::max(0, right - 10 - x);
        const QString full = QStringLiteral("#") + *post.topic->name;
        const int natural = qCeil(TextBlock::advance(cardSmallFont(), full)) + 16;
        const int w = std::min(natural, room);
        // The text is cut to the chip less 8 pixels of padding at each side. A chip that wants 100
        // but has room for 60 gets 44 for its text. With no line at all the text is an empty
        // string.
        g.topicText = TextBlock(full, std::max(0, w - 16), {cardSmallFont(), 0, 1, false}).lines().value(0);
        g.topicChip = QRect(x, y, w, kCardMetaHeight);
    }
}

// Works from both ends: the more button and the time are fixed to the right, the name starts after
// the avatar, and name and badges share the space between.
void CirclePostCardLayout::layoutAuthorRow(CirclePostCardGeometry &g, const CirclePostEntity &post,
                                           const CirclePostCardModel &model, int x, int y, int column, int badgesWidth)
{
    g.more = QRect(x + column - kCardMoreSide, y + (kAvatarSize - kCardMoreSide) / 2, kCardMoreSide, kCardMoreSide);
    const QString time = model._displayTime();
    const int timeWidth = time.isEmpty() ? 0 : qCeil(TextBlock::advance(cardSmallFont(), time));
    g.time = QRect(g.more.left() - 6 - timeWidth, y, timeWidth, kAvatarSize);
    const int nameLeft = x + kAvatarSize + 8;
    const int free = std::max(0, g.time.left() - 8 - nameLeft);
    // rebuildChildren picks the name by the same rule, blank names included. The width measured
    // here fits the shown text just as long as both agree.
    const QString nick = post.author && post.author->nick && !post.author->nick->trimmed().isEmpty()
                             ? *post.author->nick
                             : QStringLiteral("用户");
    // Badges are served before the name and capped by the free space. A negative width, the
    // default, counts as no badges.
    const int badges = std::min(std::max(0, badgesWidth), free);
    // The name takes what the badges leave, less a gap of 4 when there are any. With 200 free and
    // badges of 40, a name that needs 182 is held to 156.
    const int nameWidth =
        std::min(qCeil(TextBlock::advance(cardNickFont(), nick)) + 2, std::max(0, free - badges - (badges ? 4 : 0)));
    g.nickname = QRect(nameLeft, y, nameWidth, kAvatarSize);
    g.badges = QRect(nameLeft + nameWidth + 4, y + (kAvatarSize - qRound(1.7 * kBadgeSize)) / 2, badges,
                     qRound(1.7 * kBadgeSize));
}

// ---- the card ----------------------------------------------------------------------

CirclePostListItem::CirclePostListItem(CirclePostListItemOptions options, QWidget *parent)
    : CircleHoverWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setOptions(std::move(options));
}

CirclePostListItem::~CirclePostListItem() = default;

QString CirclePostListItem::keyOf(const CirclePostEntity *post)
{
    if (post && post->id) return QString::number(*post->id);
    // The "@" keeps address keys apart from numeric ids, and a null post gives "@0". Such a key
    // identifies the post just as long as that object stays alive.
    return QStringLiteral("@%1").arg(quintptr(post), 0, 16);
}

void CirclePostListItem::setOptions(CirclePostListItemOptions options)
{
    m_options = std::move(options);
    // From here on m_options.post is never null, which is what lets the other methods dereference
    // it without a test.
    if (!m_options.post) m_options.post = std::make_shared<CirclePostEntity>();
    // The children come first because the layout asks the badge widget for its width.
    // updateGeometry then tells a surrounding layout that the wanted height may have changed.
    rebuildChildren();
    relayout();
    updateGeometry();
    update();
}

void CirclePostListItem::rebuildChildren()
{
    // Deleting a null pointer does nothing, so the first call needs no special case. Pointers
    // handed out earlier by moreButton, authorAvatar or coverImage are invalid after this.
    delete m_avatar;
    delete m_nickname;
    delete m_badges;
    delete m_cover;
    delete m_coverOverlay;
    delete m_more;
    // Cleared because the new post may not need them all. The layout treats a null child as one
    // that the card doesn't have.
    m_avatar = nullptr;
    m_nickname = nullptr;
    m_badges = nullptr;
    m_cover = nullptr;
    m_coverOverlay = nullptr;
    m_more = nullptr;
    const CirclePostEntity &post = *m_options.post;
    const CirclePostCardModel model(post, m_options.promoted, m_options.profilePinned);
    if (!model.isSpecial()) {
        // The avatar gets a click handler when there is both a callback and an author id;
        // otherwise it receives an empty function.
        const bool authorTappable = m_options.onAuthorTap && post.author && post.author->id;
        m_avatar = new CircleAuthorAvatar(post.author, CirclePostCardLayout::kAvatarSize,
                                          authorTappable ? m_options.onAuthorTap : std::function<void()>(), this);
        UserNickname::Params nick;
        nick.text = post.author && post.author->nick && !post.author->nick->trimmed().isEmpty() ? *post.author->nick
                                                                                                 : QStringLiteral("用户");
        nick.userId = post.author ? post.author->id : std::nullopt;
        nick.vipLevel = post.author && post.author->vip ? post.author->vip->level : std::nullopt;
        // The same size and weight as cardNickFont, with which the layout measures the name.
        nick.font = ThemeUtil::uiFont(14, QFont::DemiBold);
        m_nickname = new UserNickname(std::move(nick), this);
        // Clicks on the name, and on the badges below, go to the card and so count as a tap on the
        // post.
        m_nickname->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badges = new CircleAuthorBadgeIcon(post.author, CirclePostCardLayout::kBadgeSize, this);
        m_badges->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *more = new CircleCardMoreButton(this);
        // The callback is looked up at the time of the click, and nothing happens if none is set.
        more->onClick = [this](QPoint position) {
            if (m_options.onMore) m_options.onMore(m_more, position);
        };
        m_more = more;
    }
    if (!m_options.simpleMode && !model._coverImage().isEmpty()) {
        CachedImage::Params params;
        params.url = model._coverImage();
        params.fit = ImageFit::cover;
        params.cacheWidth = 384;
        params.canDisplay = model._coverImageAvailable();
        m_cover = new CachedImage(std::move(params), this);
        // The card handles clicks on the picture itself, by testing the cover box.
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *overlay = new CircleCoverOverlay(this);
        overlay->paint = [this](QPainter &p) { paintCoverOverlays(p); };
        m_coverOverlay = overlay;
    }
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the usual case when a card is rebound.
    for (QWidget *child : {static_cast<QWidget *>(m_avatar), static_cast<QWidget *>(m_nickname),
                           static_cast<QWidget *>(m_badges), static_cast<QWidget *>(m_cover), m_coverOverlay, m_more})
        if (child) child->show();
}

void CirclePostListItem::relayout()
{
    const int w = width() > 0 ? width() : 600;
    // Without a badge widget, as on a special card, the width passed is zero.
    m_geometry = CirclePostCardLayout::compute(*m_options.post, w, m_options.simpleMode, m_options.promoted,
                                               m_options.profilePinned, m_badges ? m_badges->rowWidth() : 0);
    // The avatar and the badges keep the size they have and are just moved; the name, the more
    // button and the cover take theirs from the boxes.
    if (m_avatar) m_avatar->move(m_geometry.avatar.topLeft());
    if (m_nickname) m_nickname->setGeometry(m_geometry.nickname);
    if (m_badges) m_badges->move(m_geometry.badges.topLeft());
    if (m_more) m_more->setGeometry(m_geometry.more);
    if (m_cover) {
        m_cover->setGeometry(m_geometry.cover);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, m_geometry.cover.width(), m_geometry.cover.height()), 8, 8);
        // The mask cuts the picture widget to corners of radius 8, the radius of the card. It
        // depends on the cover's size, so it is made again at each layout.
        m_cover->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        // Needs no test of its own, since the overlay is created and deleted together with the
        // cover. Raising it keeps the labels above the picture.
        m_coverOverlay->setGeometry(m_geometry.cover);
        m_coverOverlay->raise();
    }
}

QSize CirclePostListItem::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

int CirclePostListItem::heightForWidth(int width) const
{
    // The same call that a list can make without a widget, so both get the same height. The badges
    // are left out because they don't affect it.
    return CirclePostCardLayout::measure(*m_options.post, width, m_options.simpleMode, m_options.promoted,
                                         m_options.profilePinned);
}

void CirclePostListItem::resizeEvent(QResizeEvent *)
{
    relayout();
}

void CirclePostListItem::mousePressEvent(QMouseEvent *event)
{
    // Any other button clears the flag, so pressing a second button during a left click cancels
    // the tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CirclePostListItem::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressed;
    // Cleared before any callback runs, so a release without a new press can't count as a tap.
    m_pressed = false;
    event->accept();
    if (!pressed || event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    // The release may be anywhere on the card, and its position, not that of the press, decides
    // which part was clicked.
    if (!m_geometry.card.contains(pos)) return;
    handleClick(pos);
}

void CirclePostListItem::handleClick(const QPoint &pos)
{
    const CirclePostEntity &post = *m_options.post;
    const CirclePostCardModel model(post, m_options.promoted, m_options.profilePinned);
    // Tested first and for both kinds of card. A click on the cover ends here even without images
    // or a callback, so it never opens the post. The preview starts at the first image.
    if (m_geometry.showCover && m_geometry.cover.contains(pos)) {
        const QList<CirclePostImageEntity> images = model._displayImages();
        if (!images.isEmpty() && m_options.onImagePreview) m_options.onImagePreview(images, 0);
        return;
    }
    // Boxes that the layout left unset are null and contain no point, so missing parts need no
    // tests of their own. On a special card everything but the cover falls through to onTap.
    if (!m_geometry.special) {
        if (m_geometry.topicChip.contains(pos)) {
            // A topic without an id, or a card without the callback, still uses up the click, so
            // the chip does not open the post.
            if (m_options.onTopicTap && post.topic && post.topic->id) m_options.onTopicTap(*post.topic);
            return;
        }
        if (m_geometry.firstCommentBox.contains(pos) || m_geometry.comment.contains(pos)) {
            if (m_options.onComment) m_options.onComment();
            return;
        }
        if (m_geometry.like.contains(pos)) {
            if (m_options.onLike) m_options.onLike();
            return;
        }
        // The view counter and the red packet pill only show.
        if (m_geometry.views.contains(pos) || m_geometry.redPacket.contains(pos)) return;
    }
    if (m_options.onTap) m_options.onTap();
}

void CirclePostListItem::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // Special cards have no more button, and a right click on them opens no menu either.
    if (m_geometry.special || !m_options.onMore) return;
    m_options.onMore(nullptr, cardPointerInLayer(this, event->pos()));
}

void CirclePostListItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the outline in by half a pixel puts the 1 pixel border on pixel centres, so its
    // straight edges stay sharp.
    const QRectF card = QRectF(m_geometry.card).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadows come before the card's fill, which then covers the part beneath it.
    for (const CircleShadow &shadow : CircleStyle::panelShadow())
        UiStyle::paintShadow(p, card, 8, shadow.color, shadow.blurRadius, 0, shadow.offset);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(hovered() ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    p.drawRoundedRect(card, 8, 8);
    if (m_geometry.special) paintSpecial(p);
    else paintOrdinary(p);
}

void CirclePostListItem::paintCoverOverlays(QPainter &p)
{
    // The long-image tag and the image count, in the cover's own coordinates.
    const CirclePostCardModel model(*m_options.post, m_options.promoted, m_options.profilePinned);
    // The overlay has its own origin, so just the size of the cover box is used, not its place on
    // the card.
    const QRect cover(QPoint(0, 0), m_geometry.cover.size());
    const QColor veil = cardWithAlpha(Qt::black, 0.52);
    p.setFont(cardTagFont());
    if (model.isLongCover()) {
        const QRect tag(cover.left() + 6, cover.top() + 6, qCeil(TextBlock::advance(cardTagFont(), QStringLiteral("长图"))) + 10, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(tag, 4, 4);
        p.setPen(Qt::white);
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("长图"));
    }
    const qsizetype count = model._displayImages().size();
    // A single image gets no number.
    if (count >= 2) {
        const QString text = QString::number(count);
        // Icon 12, gap 3, the text, and 10 for both paddings. The icon starts 4 pixels in, so the
        // text begins at 4 + 12 + 3 = 19, the inset used below.
        const int w = 12 + 3 + qCeil(TextBlock::advance(cardTagFont(), text)) + 10;
        const QRect badge(cover.right() - 6 - w, cover.bottom() - 6 - 18, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(badge, 4, 4);
        SvgAssetWidget::paint(p, QRectF(badge.left() + 4, badge.top() + 3, 12, 12), QStringLiteral("assets/svgs/image.svg"), 12,
                              Qt::white);
        p.setPen(Qt::white);
        p.drawText(badge.adjusted(19, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void CirclePostListItem::paintOrdinary(QPainter &p)
{
    const CirclePostEntity &post = *m_options.post;
    const CirclePostCardModel model(post, m_options.promoted, m_options.profilePinned);
    const CirclePostCardGeometry &g = m_geometry;
    const QString time = model._displayTime();
    if (!time.isEmpty()) {
        p.setFont(cardSmallFont());
        p.setPen(CircleStyle::mutedTextColor());
        p.drawText(g.time, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, time);
    }
    const QList<CirclePostCardTag> tags = model._tagList();
    p.setFont(cardTagFont());
    // The tags are read from the post now, but their boxes date from the last layout. Checking
    // both sizes keeps the index in range if the post has changed in between.
    for (qsizetype i = 0; i < tags.size() && i < g.tags.size(); ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(cardWithAlpha(tags[i].color, 0.11));
        p.drawRoundedRect(g.tags[i], 4, 4);
        p.setPen(tags[i].color);
        p.drawText(g.tags[i], Qt::AlignCenter, tags[i].text);
    }
    g.titleBlock.paint(p, g.title, ThemeUtil::titleColor());
    if (!g.summary.isEmpty()) g.summaryBlock.paint(p, g.summary, CircleStyle::secondaryTextColor());
    if (!g.firstCommentBox.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(g.firstCommentBox, 6, 6);
        // The name and colon in semi-bold title colour, the rest in the secondary colour.
        const QString prefix = model.firstCommentPrefix();
        const QStringList lines = g.firstCommentBlock.lines();
        const double lineHeight = g.firstCommentBlock.lineSpacing();
        const QFontMetricsF metrics(cardBodyFont());
        // Centres the font in its line: half the spare height, then the ascent. For a line of 19.5
        // and a font 15 high with ascent 12, the baseline lies 2.25 + 12 = 14.25 below the top of
        // the line.
        const double baselineShift = (lineHeight - metrics.height()) / 2 + metrics.ascent();
        p.save();
        // The lines were broken for the regular weight, but the prefix is drawn bolder and may be
        // wider. The clip stops a first line that has grown this way 8 pixels before the box's
        // edge.
        p.setClipRect(g.firstCommentBox.adjusted(8, 0, -8, 0));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double baseline = g.firstComment.top() + i * lineHeight + baselineShift;
            QString line = lines[i];
            double x = g.firstComment.left();
            // A prefix that was itself broken or cut is not found whole in the first line, and the
            // line is then drawn in the plain style.
            if (i == 0 && line.startsWith(prefix)) {
                QFont bold = cardBodyFont();
                bold.setWeight(QFont::DemiBold);
                p.setFont(bold);
                p.setPen(ThemeUtil::titleColor());
                p.drawText(QPointF(x, baseline), prefix);
                // Uses the width of the bold font, so the rest of the line starts right behind the
                // prefix as drawn.
                x += TextBlock::advance(bold, prefix);
                line = line.mid(prefix.size());
            }
            p.setFont(cardBodyFont());
            p.setPen(CircleStyle::secondaryTextColor());
            p.drawText(QPointF(x, baseline), line);
        }
        // Lifts the clip again; with it still set, the meta row below would not be drawn.
        p.restore();
    }
    // Meta row.
    if (!g.topicChip.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(g.topicChip, 6, 6);
        p.setFont(cardSmallFont());
        // The accent colour marks the chip as a link, so it is used when there is a callback for
        // it.
        p.setPen(m_options.onTopicTap ? CirclePostCardModel::accentBlue() : CircleStyle::secondaryTextColor());
        p.drawText(g.topicChip.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, g.topicText);
    }
    if (!g.redPacket.isEmpty()) {
        const QColor red = CirclePostCardModel::redAccent();
        p.setPen(Qt::NoPen);
        p.setBrush(cardWithAlpha(red, cardDarkMode() ? 0.13 : 0.09));
        p.drawRoundedRect(g.redPacket, g.redPacket.height() / 2.0, g.redPacket.height() / 2.0);
        SvgAssetWidget::paint(p, QRectF(g.redPacket.left() + 8, g.redPacket.center().y() - 7, 14, 14),
                              QString::fromLatin1(CircleSvgIcon::kRedPacket), 14, red);
        p.setFont(cardSmallFont(QFont::Medium));
        p.setPen(red);
        // The inset of 26 is padding 8, icon 14 and gap 4, as counted in layoutMetaRow.
        p.drawText(g.redPacket.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, CirclePostCardLayout::redPacketText(post));
    }
    // Draws the icon and then the text 20 pixels from the left, matching the widths from
    // cardCounterWidth.
    const auto counter = [&](const QRect &box, const QString &icon, const QString &text, const QColor &color) {
        SvgAssetWidget::paint(p, QRectF(box.left(), box.center().y() - 8, 16, 16), icon, 16, color);
        p.setFont(cardSmallFont(QFont::Medium));
        p.setPen(color);
        p.drawText(box.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    };
    counter(g.views, QStringLiteral("assets/svgs/eye_open.svg"), CirclePostCardLayout::viewText(post), CircleStyle::actionColor());
    counter(g.comment, QString::fromLatin1(CircleSvgIcon::kComment), CirclePostCardLayout::commentText(post),
            CircleStyle::actionColor());
    // An unset flag counts as not liked. Being liked changes both the icon and the colour, the
    // latter for the number too.
    const bool liked = post.liked.value_or(false);
    counter(g.like, QString::fromLatin1(liked ? CircleSvgIcon::kLikeFill : CircleSvgIcon::kLike),
            CirclePostCardLayout::likeText(post), liked ? CirclePostCardModel::accentBlue() : CircleStyle::actionColor());
}

void CirclePostListItem::paintSpecial(QPainter &p)
{
    const CirclePostEntity &post = *m_options.post;
    const CirclePostCardModel model(post, m_options.promoted, m_options.profilePinned);
    const CirclePostCardGeometry &g = m_geometry;
    const QColor color = model._specialColor();
    // The same test as in the layout, so the badge is wide enough for the wording chosen here.
    const bool announcement = post.announcement.value_or(false);
    p.setPen(Qt::NoPen);
    p.setBrush(cardWithAlpha(color, cardDarkMode() ? 0.13 : 0.08));
    p.drawRoundedRect(g.badge, 6, 6);
    SvgAssetWidget::paint(p, QRectF(g.badge.left() + 8, g.badge.center().y() - 7, 14, 14),
                          announcement ? QStringLiteral("assets/svgs/circle_campaign.svg")
                                       : QStringLiteral("assets/svgs/circle_event.svg"),
                          14, color);
    p.setFont(cardSmallFont(QFont::DemiBold));
    p.setPen(color);
    p.drawText(g.badge.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
               announcement ? QStringLiteral("官方公告") : QStringLiteral("官方活动"));
    SvgAssetWidget::paint(p, QRectF(g.chevron), QStringLiteral("assets/svgs/chevron_right.svg"), 16,
                          cardWithAlpha(CircleStyle::mutedTextColor(), 0.72));
    g.titleBlock.paint(p, g.title, ThemeUtil::titleColor());
    if (!g.summary.isEmpty()) g.summaryBlock.paint(p, g.summary, CircleStyle::secondaryTextColor());
    // Painted from the block kept by the full layout, so this line shows the text as it was at the
    // last layout.
    g.specialMetaBlock.paint(p, g.specialMeta, CircleStyle::mutedTextColor());
}
