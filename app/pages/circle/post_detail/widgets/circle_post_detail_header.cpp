// The scrolling header of the post detail: author, tag labels, status notice, title,
// meta line with the topic chip, body text and image grid, then the modules.

#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"

#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/post_detail/circle_post_detail_rules.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/desktop_text_context_menu.h"
#include "widget/text_block.h"
#include "widget/user/user_nickname.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fully opaque base colour, shared by the topic chip and the text selection. Users copy it and set
// the alpha on the copy, so the constant itself keeps its full strength.
const QColor kDetailBlue = QColor::fromRgba(0xFF0099FF);

// The status notice: tinted panel, icon, text, and for a rejected post's author the
// "重新编辑" button.
class CircleDetailStatusNotice : public QWidget {
public:
    // `action` may be null, which leaves just icon and text. A given widget is reparented to the
    // notice by the layout and is destroyed with it. The icon is pinned to the top so that it
    // stays beside the first line when the text wraps, while the action is centred on the full
    // height.
    CircleDetailStatusNotice(const CirclePostDetailNotice &notice, QWidget *action) : m_color(notice.color)
    {
        setAccessibleName(notice.text);
        QHBoxLayout *row = circleRow(this, QMargins(14, 12, 14, 12), 9);
        auto *icon = CircleSvgIcon::squared(notice.iconAsset, 18, notice.color);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new CircleDetailText(notice.text, circle_detail::font(13.5), 1.45, ThemeUtil::titleColor());
        text->setObjectName(QStringLiteral("circleDetailNoticeText"));
        row->addWidget(text, 1);
        if (action) {
            row->addSpacing(1);
            row->addWidget(action, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill and the border are both derived from the notice's colour, at 8 % and 22 %
        // opacity, so one colour value is enough to tint the whole panel.
        QColor wash = m_color;
        wash.setAlphaF(0.08);
        QColor border = m_color;
        border.setAlphaF(0.22);
        p.setPen(QPen(border, 1));
        p.setBrush(wash);
        // The pen is centred on the path, so a 1 px stroke needs a half pixel inset: it then fills
        // the outermost pixel row instead of being cut in half by the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QColor m_color;
};

// The "#topic" chip; clickable only with a handler.
class CircleDetailTopicChip : public QWidget {
public:
    CircleDetailTopicChip(const QString &name, bool tappable, std::function<void()> onTap)
        : m_text(QStringLiteral("#") + name)
        , m_tappable(tappable)
        , m_onTap(std::move(onTap))
    {
        setAccessibleName(m_text);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The size is taken once from the text, which the initialiser list has already set.
        // Nothing updates it later, so a chip with another name has to be a new chip.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        // The font must stay the same as in paintEvent, or the text no longer fits. The 20 px
        // leave 10 on each side: an advance of 41.3 gives ceil 42 + 20 = 62 wide. The height of 24
        // is twice the corner radius painted below, which makes the ends half circles.
        return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(12.5, QFont::Medium), m_text))) + 20, 24);
    }
    bool tappable() const { return m_tappable; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = kDetailBlue;
        wash.setAlphaF(ThemeUtil::isDarkMode() ? 0.18 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setFont(circle_detail::font(12.5, QFont::Medium));
        // A chip that can't be clicked keeps the blue wash but shows grey text, so it doesn't read
        // as a link.
        p.setPen(m_tappable ? kDetailBlue : CircleStyle::secondaryTextColor());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position check lets the user cancel a click by dragging off the chip before letting
        // go.
        if (m_tappable && m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    QString m_text;
    bool m_tappable;
    std::function<void()> m_onTap;
};

QWidget *metaText(const QString &text)
{
    return circle_detail::label(text, 13, QFont::Normal, CircleStyle::secondaryTextColor());
}

QWidget *metaDot()
{
    return circle_detail::label(QStringLiteral("·"), 13, QFont::Normal, CircleStyle::mutedTextColor());
}

// Builds the avatar, the name with its badges and the time. The row has no parent yet; the
// caller's layout adopts it. Every access to the author is guarded, because a post may come
// without one.
QWidget *authorHeaderWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post)
{
    auto *row = new QWidget;
    QHBoxLayout *layout = circleRow(row, QMargins(0, 0, 0, 0), 10);
    // Stays empty when the author or the id is missing, so the avatar then gets no click handler.
    std::function<void()> onTap;
    if (post.author && post.author->id) {
        // The callback lives in a widget and may run after the logic is gone, so it holds a weak
        // pointer and a copied id rather than references to the logic or the post.
        const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
        const qint64 id = *post.author->id;
        onTap = [weak, id] {
            if (auto l = weak.lock()) l->openUserProfile(id);
        };
    }
    auto *avatar = new CircleAuthorAvatar(post.author, 42, std::move(onTap));
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    UserNickname::Params nick;
    nick.text = post.author && post.author->nick ? *post.author->nick : QStringLiteral("用户");
    nick.userId = post.author ? post.author->id : std::nullopt;
    nick.currentUser = false;
    if (post.author && post.author->vip) nick.vipLevel = post.author->vip->level;
    nick.font = circle_detail::font(15, QFont::DemiBold);
    nick.color = ThemeUtil::titleColor();
    auto *name = new UserNickname(nick);
    nameLine->addWidget(name, 0);
    auto *badges = new CircleAuthorBadgeIcon(post.author, 16);
    nameLine->addWidget(badges, 0);
    // The stretch takes the spare width, which keeps the badges right behind the name instead of
    // at the far edge.
    nameLine->addStretch(1);
    column->addLayout(nameLine);
    // A post without a publishing time shows its creation time instead.
    const QString time = CircleTimeUtil::format(post.publishedAt ? post.publishedAt : post.createdAt);
    column->addWidget(circle_detail::label(time, 12.5, QFont::Normal, CircleStyle::mutedTextColor()));
    layout->addLayout(column, 1);
    return row;
}

// The counts and the optional topic chip go into a wrapping container, so a narrow dialog breaks
// the line instead of clipping it. A missing count shows as 0. The dot before the chip is added
// with it, so no separator is left dangling without a topic.
QWidget *metaLineWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post)
{
    auto *wrap = new CircleDetailWrap(8, 6);
    wrap->add(metaText(CircleStyle::formatCount(post.viewCount.value_or(0)) + QStringLiteral("浏览")));
    wrap->add(metaDot());
    wrap->add(metaText(CircleStyle::formatCount(post.commentCount.value_or(0)) + QStringLiteral("评论")));
    wrap->add(metaDot());
    wrap->add(metaText(CircleStyle::formatCount(post.likeCount.value_or(0)) + QStringLiteral("赞")));
    // A non-empty result proves that the name is present, which is what makes the plain
    // `*topic.name` further down valid.
    if (post.topic && !post.topic->name.value_or(QString()).isEmpty()) {
        wrap->add(metaDot());
        // Copied because the chip's callback outlives this call, while `post` is only a reference
        // into the logic's state.
        const CircleTopicEntity topic = *post.topic;
        // Both are needed: a handler to receive the topic and an id to identify it. With either
        // missing the chip is just a label.
        const bool tappable = static_cast<bool>(logic.options().onTopicSelected) && topic.id.has_value();
        const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
        auto *chip = new CircleDetailTopicChip(*topic.name, tappable, [weak, topic] {
            if (auto l = weak.lock()) l->selectTopic(topic);
        });
        chip->setObjectName(QStringLiteral("circleDetailTopicChip"));
        wrap->add(chip);
    }
    return wrap;
}

} // namespace

// ---- selectable text -------------------------------------------------------------------

CircleDetailText::CircleDetailText(const QString &text, const QFont &font, double lineHeight, const QColor &color,
                                   QWidget *parent)
    : QTextEdit(parent)
    , m_text(text)
{
    // Comes before setTextInteractionFlags because switching to read-only resets those flags; in
    // the other order keyboard selection would be lost.
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    // The widget is made as tall as its text, so it never scrolls itself; scrolling is left to the
    // surrounding page.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(text);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFont(font);
    // QTextDocument has a margin by default, which would indent the text against the other rows of
    // the header.
    document()->setDocumentMargin(0);
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    // With a transparent base the panel behind shows through, which the status notice needs for
    // its tinted background.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, color);
    QColor highlight = kDetailBlue;
    highlight.setAlphaF(0.18);
    palette.setColor(QPalette::Highlight, highlight);
    // The selection is only an 18 % wash, so selected text keeps its own colour; the usual light
    // highlight text could become unreadable on it.
    palette.setColor(QPalette::HighlightedText, color);
    setPalette(palette);
    // Plain text: what the service sent shows as typed, never as markup.
    setPlainText(text);
    // The line height is a block format, so it is merged after the text is in place, when the
    // selection covers all its paragraphs. Proportional heights are percentages: a lineHeight of
    // 1.45 becomes 145.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the layout ask heightForWidth for the height; with the fixed vertical policy the text
    // gets that height, no more and no less.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Lays out a clone, so trying a width doesn't disturb the wrapping of the live document. The width
// is kept at 1 or more because a negative text width means no wrapping at all. The result is
// rounded up with 2 px to spare: 61.2 gives 62 + 2 = 64. Each call copies the whole document.
int CircleDetailText::heightForWidth(int width) const
{
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(std::max(1, width));
    return int(std::ceil(copy->size().height())) + 2;
}

QSize CircleDetailText::sizeHint() const
{
    // Before the first layout there may be no usable width, so 400 serves as an estimate;
    // resizeEvent corrects the height once the real width is known.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void CircleDetailText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const int h = heightForWidth(width());
    // A new width can change the wrapping and so the height. Asking for a new layout only on a
    // mismatch lets the exchange end as soon as the height fits; an unconditional call could keep
    // layout and resize triggering each other.
    if (h != height()) updateGeometry();
}

void CircleDetailText::contextMenuEvent(QContextMenuEvent *event)
{
    // The buttons' callbacks are built before the menu exists, so they share this holder, which is
    // filled after open() returns. The inner QPointer turns null when the menu is destroyed, so a
    // late callback finds nothing to close.
    auto menuPtr = std::make_shared<QPointer<DesktopTextContextMenu>>();
    QPointer<CircleDetailText> self(this);
    // Wraps a button's action so that the menu closes after it has run.
    const auto wrap = [menuPtr](std::function<void()> action) {
        return [menuPtr, action] {
            QPointer<DesktopTextContextMenu> menu = *menuPtr;
            if (action) action();
            if (menu) menu->requestClose();
        };
    };
    QList<ContextMenuButtonItem> items;
    // Copy is offered only when something is selected; select all is always there.
    if (textCursor().hasSelection())
        items.append({ContextMenuButtonType::Copy, {}, wrap([self] {
                          if (self) self->copy();
                      })});
    items.append({ContextMenuButtonType::SelectAll, {}, wrap([self] {
                      if (self) self->selectAll();
                  })});
    // The menu opens in the top-level window, so the global click position is converted to that
    // window's coordinates.
    DesktopTextContextMenu::Params params{
        .anchor = window()->mapFromGlobal(event->globalPos()),
        .buttonItems = items,
        .onClose = [menuPtr] {
            if (*menuPtr) (*menuPtr)->dismiss();
        },
    };
    *menuPtr = DesktopTextContextMenu::open(window(), std::move(params));
    event->accept();
}

// ---- images ----------------------------------------------------------------------------

CircleDetailImageTile::CircleDetailImageTile(const CirclePostImageEntity &image, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_long(CirclePostDetailRules::isLongImage(image))
    , m_onTap(std::move(onTap))
{
    // `m_long` is decided once from the image data and drives the accessible name, the grid's
    // extra label and the stacking in resizeEvent.
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_long ? QStringLiteral("长图") : QStringLiteral("图片"));
    CachedImage::Params params;
    params.url = image.qiniuKey.value_or(QString());
    params.fit = ImageFit::cover;
    params.alignment = Qt::AlignCenter;
    params.cacheWidth = CirclePostDetailRules::kImageCacheWidth;
    params.resizePolicy = ImageResizePolicy::exact;
    // Availability that isn't stated counts as available; only an explicit false turns the picture
    // off.
    params.canDisplay = image.imageAvailable.value_or(true);
    m_image = new CachedImage(std::move(params), this);
    // The image covers the whole tile and would otherwise take the clicks that mouseReleaseEvent
    // below handles.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircleDetailImageTile::resizeEvent(QResizeEvent *)
{
    m_image->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The picture is a child widget, so painting rounded corners on the tile can't clip it; the
    // mask can. It depends on the size and is therefore rebuilt on each resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // Keeps the picture below the label that the grid puts on long images.
    if (m_long) m_image->lower();
}

// Paints the placeholder behind the child image, with the same 8 px radius as the mask.
void CircleDetailImageTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::imagePlaceholderColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void CircleDetailImageTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

namespace {

// The "长图" label over a tile's picture.
class CircleDetailLongImageLabel : public QWidget {
public:
    explicit CircleDetailLongImageLabel(QWidget *parent) : QWidget(parent)
    {
        // Lets a click on the label reach the tile, so the preview opens from there too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The width follows the text with 8 px on each side, measured in the font that paintEvent
        // uses. The label is placed once, at the tile's top left corner, so resizing the tile
        // needs no update here.
        const int w = int(std::ceil(TextBlock::advance(circle_detail::font(11, QFont::DemiBold), QStringLiteral("长图")))) + 16;
        setGeometry(7, 7, w, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 133)); // black at 52 %
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.setFont(circle_detail::font(11, QFont::DemiBold));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("长图"));
    }
};

} // namespace

// Creates one child tile per image, in list order. A tile reports its index in `images`, so the
// receiver must look it up in the same list. Positions are not set here; that happens in
// resizeEvent once there is a width.
CircleDetailImageGrid::CircleDetailImageGrid(QList<CirclePostImageEntity> images, std::function<void(int)> onTap,
                                             QWidget *parent)
    : QWidget(parent)
    , m_images(std::move(images))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < m_images.size(); ++i) {
        auto *tile = new CircleDetailImageTile(m_images.at(i), [onTap, i] {
            if (onTap) onTap(i);
        }, this);
        if (tile->isLong()) (new CircleDetailLongImageLabel(tile))->raise();
        m_tiles.append(tile);
    }
}

int CircleDetailImageGrid::heightForWidth(int width) const
{
    // Has to agree with the rows that resizeEvent lays out, or the last row would be cut off or
    // leave a gap. That is why both take their measures from CirclePostDetailRules.
    return int(std::ceil(CirclePostDetailRules::gridHeight(int(m_images.size()), width)));
}

QSize CircleDetailImageGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

int CircleDetailImageGrid::columns() const
{
    return CirclePostDetailRules::gridColumns(width());
}

void CircleDetailImageGrid::resizeEvent(QResizeEvent *)
{
    const int columns = CirclePostDetailRules::gridColumns(width());
    const QSizeF tile = CirclePostDetailRules::tileSize(width());
    const int gap = CirclePostDetailRules::kGridGap;
    // Fills row by row: with 3 columns, tile 5 lands in column 5 % 3 = 2 and row 5 / 3 = 1. The
    // gap is added per step, so it lies between tiles and not before the first. Boxes are computed
    // in fractions and rounded one by one, so rounding errors don't add up along a row.
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int c = i % columns;
        const int r = i / columns;
        const QRectF box(c * (tile.width() + gap), r * (tile.height() + gap), tile.width(), tile.height());
        m_tiles[i]->setGeometry(box.toRect());
    }
}

// ---- the header ------------------------------------------------------------------------

QWidget *circle_detail::buildHeader(CirclePostDetailLogic &logic)
{
    // The caller must make sure a post is loaded, as the optional is read unchecked. The reference
    // serves only while building; callbacks that run later use copies and weak pointers. The
    // returned widget has no parent, so the caller has to take it over.
    const CirclePostEntity &post = *logic.state().post;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("circleDetailHeader"));
    QVBoxLayout *column = circleColumn(header, QMargins(0, 0, 0, 0), 0);
    column->addWidget(authorHeaderWidget(logic, post));

    const QList<CirclePostCardTag> tags = CirclePostDetailRules::tagList(post);
    // Added with or without tags, since it separates the author row from whatever block comes
    // next. The optional blocks below bring their own spacing, so a skipped one leaves no hole.
    column->addSpacing(16);
    if (!tags.isEmpty()) {
        auto *wrap = new CircleDetailWrap(7, 6);
        wrap->setObjectName(QStringLiteral("circleDetailTags"));
        for (const CirclePostCardTag &tag : tags) wrap->add(new CircleDetailTagLabel(tag.text, tag.color));
        column->addWidget(wrap);
        column->addSpacing(12);
    }
    if (CirclePostDetailRules::shouldShowStatusNotice(post)) {
        QWidget *action = nullptr;
        // Only the author of a rejected post gets the edit button. Other notices pass a null
        // action, and a missing status counts as not rejected.
        if (logic.isAuthorSelf() && post.status.value_or(QString()) == QLatin1String(CirclePostEntity::kStatusRejected)) {
            const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
            action = new CircleDetailMiniButton(QStringLiteral("assets/svgs/circle_detail_edit_note.svg"), QStringLiteral("重新编辑"),
                                                true, [weak] {
                                                    if (auto l = weak.lock()) l->openPostEditor();
                                                });
        }
        auto *notice = new CircleDetailStatusNotice(CirclePostDetailRules::statusNotice(post), action);
        notice->setObjectName(QStringLiteral("circleDetailStatusNotice"));
        column->addWidget(notice);
        column->addSpacing(14);
    }
    auto *title = new CircleDetailText(CirclePostCardModel::displayTitle(post), font(23, QFont::Bold), 1.35,
                                       ThemeUtil::titleColor());
    title->setObjectName(QStringLiteral("circleDetailTitle"));
    column->addWidget(title);
    column->addSpacing(12);
    column->addWidget(metaLineWidget(logic, post));
    // Trimmed first, so content of nothing but spaces or line breaks adds neither a text block nor
    // its gap.
    const QString content = post.content.value_or(QString()).trimmed();
    if (!content.isEmpty()) {
        column->addSpacing(22);
        auto *body = new CircleDetailText(content, font(15.5), 1.72, ThemeUtil::titleColor());
        body->setObjectName(QStringLiteral("circleDetailContent"));
        column->addWidget(body);
    }
    const QList<CirclePostImageEntity> images = CirclePostDetailRules::gridImages(post);
    if (!images.isEmpty()) {
        column->addSpacing(20);
        const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
        // The grid's index counts in `images`, not in the post's own list, so the callback keeps a
        // copy of exactly this list and hands both to the preview.
        auto *grid = new CircleDetailImageGrid(images, [weak, images](int index) {
            if (auto l = weak.lock()) l->previewImages(images, index);
        });
        grid->setObjectName(QStringLiteral("circleDetailImages"));
        column->addWidget(grid);
    }
    // The modules are independent of each other: a post may show several, always in the order
    // support, poll, red packet. A missing support flag counts as off.
    if (post.supportEnabled.value_or(false)) {
        column->addSpacing(20);
        QWidget *support = supportAuthorWidget(logic, post);
        support->setObjectName(QStringLiteral("circleDetailSupport"));
        column->addWidget(support);
    }
    if (post.poll) {
        column->addSpacing(20);
        QWidget *poll = pollWidget(logic, *post.poll);
        poll->setObjectName(QStringLiteral("circleDetailPoll"));
        column->addWidget(poll);
    }
    if (post.redPacket) {
        column->addSpacing(20);
        QWidget *packet = redPacketWidget(*post.redPacket);
        packet->setObjectName(QStringLiteral("circleDetailRedPacket"));
        column->addWidget(packet);
    }
    column->addSpacing(22);
    // Added for every post and always last, so it closes the header whatever modules came before.
    QWidget *summary = interactionSummaryWidget(logic, post);
    summary->setObjectName(QStringLiteral("circleDetailSummary"));
    column->addWidget(summary);
    return header;
}
