// The community home's post list: the notice card, the promoted posts, the empty or
// loading state, the post cards and the footer.

#include "pages/circle/circle_page.h"

#include "pages/circle/circle_page_logic.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "pages/circle/promotion/circle_promotion_strip.h"
#include "pages/learning/learning_style.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A notice row: type chip, title, chevron; the whole row is one button.
class CircleNoticeRow : public QAbstractButton {
public:
    // The flags are tested in order, so a post that is both an announcement and an activity gets
    // the "公告" chip. A post with neither flag falls through to the orange "置顶" chip.
    CircleNoticeRow(const CirclePostEntity &post, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        if (post.announcement.value_or(false)) {
            m_chip = QStringLiteral("公告");
            m_color = CirclePostCardModel::redAccent();
        } else if (post.activity.value_or(false)) {
            m_chip = QStringLiteral("活动");
            m_color = CirclePostCardModel::accentBlue();
        } else {
            m_chip = QStringLiteral("置顶");
            m_color = QColor::fromRgba(0xFFFF9100);
        }
        m_title = CirclePostCardModel::displayTitle(post);
        // The button's own text is not what gets drawn, because paintEvent() paints m_title
        // itself. The accessible name puts the chip first, so a notice titled "A" is announced as
        // "公告，A".
        setText(m_title);
        setAccessibleName(m_chip + QStringLiteral("，") + m_title);
        setCursor(Qt::PointingHandCursor);
        // paintEvent() reads underMouse() only while painting, so the row needs this attribute to
        // be repainted when the pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(36);
    }
    const QString &chipText() const { return m_chip; }
    const QString &title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) circlePaintWash(p, *this, LearningStyle::hoverColor(), 8);
        const QFont chipFont = ThemeUtil::uiFont(11, QFont::DemiBold);
        // The chip is as wide as its text plus 7 px on either side. In the 36 px row its 20 px
        // height leaves (36 - 20) / 2 = 8 px above and below.
        const QRectF chip(8, (height() - 20) / 2.0, TextBlock::advance(chipFont, m_chip) + 14, 20);
        // Only the copy used for the fill is made translucent; the chip's text is drawn in the
        // full colour.
        QColor fill = m_color;
        fill.setAlphaF(ThemeUtil::isDarkMode() ? 0.14 : 0.09);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(chip, 5, 5);
        p.setFont(chipFont);
        p.setPen(m_color);
        p.drawText(chip, Qt::AlignCenter, m_chip);
        const QRectF chevron(width() - 8 - 16, (height() - 16) / 2.0, 16, 16);
        SvgAssetWidget::paint(p, chevron, QStringLiteral("assets/svgs/chevron_right.svg"), 16, CircleStyle::mutedTextColor());
        const QFont font = ThemeUtil::uiFont(13, QFont::Medium);
        // The title gets what is left between chip and chevron, with gaps of 10 and 8 px. In a row
        // 300 px wide the chevron starts at 276; with a chip ending at 50 the title runs from 60
        // to 268, which is 208 px.
        const QRectF text(chip.right() + 10, 0, chevron.left() - 8 - chip.right() - 10, height());
        // The title is broken to the available width first and only its first line is drawn.
        // value(0) gives an empty string if the block has no lines.
        const TextBlock line(m_title, text.width(), {font, 0, 1, false});
        p.setFont(font);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line.lines().value(0));
    }

private:
    QString m_chip;
    QString m_title;
    QColor m_color;
};

// A cheap fingerprint of what a card shows, so a row is re-measured and rebound only
// when its post changed.
qint64 circlePostFingerprint(const CirclePostEntity &post, bool simple)
{
    // Simple mode is part of the fingerprint, so switching it changes the revision of the rows
    // even though their posts stay the same. Anything new that a card shows has to be mixed in
    // below as well, or a change of it alone goes unnoticed.
    size_t seed = qHash(simple);
    // The shifted seed makes the order count: the same text moved from the title to the summary
    // gives another fingerprint.
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2); };
    // A missing text counts the same as an empty one.
    for (const auto *text : {&post.title, &post.summary, &post.content, &post.status, &post.coverImage, &post.publishedAt,
                             &post.createdAt})
        mix(qHash(text->value_or(QString())));
    // A flag has three states here: 0 for absent, 1 for false and 2 for true. A flag that arrives
    // later as false therefore still counts as a change.
    for (const auto *flag : {&post.liked, &post.top, &post.essence, &post.announcement, &post.activity, &post.commentClosed,
                             &post.aiGenerated, &post.coverImageAvailable})
        mix(flag->has_value() ? (**flag ? 2 : 1) : 0);
    // A missing count is hashed as -1, which keeps it apart from a real 0.
    for (const auto *count : {&post.likeCount, &post.commentCount, &post.viewCount}) mix(qHash(count->value_or(-1)));
    mix(qHash(post.imageList.size()));
    mix(post.poll ? (post.poll->multipleChoice.value_or(false) ? 2 : 1) : 0);
    // The + 1 keeps a red packet whose hash happens to be 0 apart from having no packet at all;
    // the topic below uses the same trick.
    mix(post.redPacket ? qHash(post.redPacket->totalGold.value_or(0)) + 1 : 0);
    mix(post.topic ? qHash(post.topic->name.value_or(QString())) + 1 : 0);
    mix(post.firstComment ? qHash(post.firstComment->content.value_or(QString())) ^ qHash(post.firstComment->authorNick.value_or(QString())) : 0);
    mix(post.author ? qHash(post.author->nick.value_or(QString())) ^ qHash(post.author->avatar.value_or(QString())) : 0);
    // Clearing the top bit keeps the result from being negative after the cast.
    return static_cast<qint64>(seed & 0x7fffffffffffffffULL);
}

} // namespace

// Builds a filled card in one go, for places outside the row cycle of createRow() and bindRow().
// The card has no parent yet, so the caller has to put it into a layout or otherwise take it over.
QWidget *CirclePage::makePostCard(const PostPtr &post, bool promoted)
{
    auto *card = new CirclePostListItem;
    card->setOptions(cardOptions(post, promoted));
    return card;
}

// Gathers what a card shows and what its gestures do, for list rows and promoted cards alike. The
// post must not be null, since its author is read here. The callbacks hold the post strongly but
// the logic weakly: a tap after the logic is gone does nothing, and a card does not keep the logic
// alive.
CirclePostListItemOptions CirclePage::cardOptions(const PostPtr &post, bool promoted) const
{
    CirclePostListItemOptions options;
    options.post = post;
    options.simpleMode = m_logic->simpleMode();
    options.promoted = promoted;
    const std::weak_ptr<CirclePageLogic> weak = m_logic;
    const auto logic = [weak] { return weak.lock(); };
    options.onTap = [logic, post] {
        if (auto l = logic()) l->openDetailDialog(post);
    };
    options.onLike = [logic, post] {
        if (auto l = logic()) l->togglePostLike(post);
    };
    options.onComment = [logic, post] {
        // The second argument opens the detail scrolled to the comments, which is the only
        // difference from a tap on the card.
        if (auto l = logic()) l->openDetailDialog(post, true);
    };
    // Without an author id there is no profile to open, so onAuthorTap stays unset. The id is
    // copied into the callback and does not follow later changes to the post.
    if (post->author && post->author->id) {
        const qint64 authorId = *post->author->id;
        options.onAuthorTap = [logic, authorId] {
            if (auto l = logic()) l->showUserProfile(authorId);
        };
    }
    options.onImagePreview = [logic](const QList<CirclePostImageEntity> &images, int index) {
        if (auto l = logic()) l->previewImage(images, index);
    };
    options.onTopicTap = [logic](const CircleTopicEntity &topic) {
        if (auto l = logic()) l->selectTopic(topic);
    };
    options.onMore = [logic, post](QWidget *anchor, QPoint position) {
        if (auto l = logic()) l->showPostMoreMenu(post, anchor, position);
    };
    return options;
}

// Builds one button row per pinned post; the list must hold no null pointers, as each one is
// dereferenced. The card is the context of the connections, so they end with it.
QWidget *CirclePage::makeNoticeCard(const QList<PostPtr> &pinned)
{
    auto *card = new CirclePanelCard;
    card->setObjectName(QStringLiteral("CircleNoticeCard"));
    QVBoxLayout *column = circleColumn(card, QMargins(10, 8, 10, 8), 2);
    const std::weak_ptr<CirclePageLogic> weak = m_logic;
    for (const PostPtr &post : pinned) {
        auto *row = new CircleNoticeRow(*post);
        connect(row, &QAbstractButton::clicked, card, [weak, post] {
            if (auto l = weak.lock()) l->openDetailDialog(post);
        });
        column->addWidget(row);
    }
    return card;
}

// Builds a new header from the logic's current state and from m_rowPosts, which applyList() has to
// fill beforehand.
QWidget *CirclePage::makeListHeader()
{
    const CirclePageLogic &logic = *m_logic;
    const bool promotions = logic.showPromotions() && !logic.promotionController().items().isEmpty();
    auto *header = new QWidget;
    QVBoxLayout *column = circleColumn(header, QMargins(0, 0, 0, 0), 12);
    // Both pointers may still refer to widgets of the previous header. They stay null if the new
    // header has no such part.
    m_noticeCard = nullptr;
    m_strip = nullptr;
    // A topic or a keyword hides the notices, but the selected tab does not. Promotions are
    // stricter, as showPromotions() also asks for the "all" tab.
    if (!logic.activeTopic() && logic.keyword().isEmpty()) {
        const QList<PostPtr> pinned = pinnedPosts(logic.announcements(), logic.topPosts());
        if (!pinned.isEmpty()) {
            m_noticeCard = makeNoticeCard(pinned);
            column->addWidget(m_noticeCard);
        }
    }
    if (promotions) {
        // The strip gets a function instead of finished cards. Promoted posts thus go through
        // makePostCard() and behave like ordinary rows, apart from the promoted option.
        auto *strip = new CirclePromotionStrip(logic.promotionController(),
                                               [this](const std::shared_ptr<CirclePostEntity> &post) {
                                                   return makePostCard(post, true);
                                               });
        m_strip = strip;
        column->addWidget(strip);
    }
    // A placeholder appears only when there are neither rows nor promotions. The order of the
    // tests matters: a running refresh shows the spinner, then a stored error shows its reason,
    // and only without either is the feed called empty.
    if (m_rowPosts.isEmpty() && !promotions) {
        if (logic.refreshing()) {
            auto *box = new QWidget;
            box->setFixedHeight(120);
            auto *center = new QHBoxLayout(box);
            center->addWidget(new CircleSpinner(28, QColor::fromRgba(0xFF0099FF)), 0, Qt::AlignCenter);
            column->addWidget(box);
        } else if (!logic.loadError().isEmpty()) {
            column->addWidget(makeLoadErrorState(logic.loadError()));
        } else {
            column->addWidget(new EmptyDataPlaceholder(QStringLiteral("暂无帖子")));
        }
    }
    // With rows present but no notices and no promotions nothing was added, and the header must
    // not take up space above the first card.
    if (column->count() == 0) header->setFixedHeight(0);
    return header;
}

// Finds the error box by its object name, so the name must match the one set in
// makeLoadErrorState(). The result is null without a list or while no error is shown.
QWidget *CirclePage::loadErrorState() const
{
    return m_list ? m_list->findChild<QWidget *>(QStringLiteral("CircleFeedLoadError")) : nullptr;
}

QWidget *CirclePage::makeLoadErrorState(const QString &reason)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("CircleFeedLoadError"));
    QVBoxLayout *column = circleColumn(box, QMargins(0, 48, 0, 36), 8);
    auto *title = PlainTextLabel::create(QString::fromUtf8(kLoadErrorTitle), ThemeUtil::uiFont(15, QFont::DemiBold),
                                         ThemeUtil::titleColor());
    auto *detail = PlainTextLabel::create(reason, ThemeUtil::uiFont(13), CircleStyle::secondaryTextColor());
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignCenter);
    // The list's viewport is styled by the theme; these labels keep their own look.
    for (QLabel *label : {title, detail})
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(label->palette().color(QPalette::WindowText).name(QColor::HexRgb)));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(detail, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    const std::weak_ptr<CirclePageLogic> weak = m_logic;
    // A reset load clears the stored error and marks the feed as refreshing, so the next
    // applyList() replaces this box with the spinner.
    auto *retry = new CircleLoadMoreButton(QString::fromUtf8(kRetryLabel), [weak] {
        if (auto l = weak.lock()) l->loadPostList(true);
    });
    retry->setObjectName(QStringLiteral("CircleFeedRetry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

// Picks one of four footers, the first match winning: nothing under an error, a spinner while
// loading more, the button while pages remain, and the end note. On page 1 of 3 the button shows;
// on page 3 of 3 the note does.
QWidget *CirclePage::makeFooter()
{
    const CirclePageLogic &logic = *m_logic;
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    const bool promotions = logic.showPromotions() && !logic.promotionController().items().isEmpty();
    // This repeats the conditions under which makeListHeader() shows the error state, so the two
    // have to be changed together.
    if (m_rowPosts.isEmpty() && !promotions && !logic.refreshing() && !logic.loadError().isEmpty()) {
        // The error state says it all; "没有更多了" under it would contradict it.
        footer->setFixedHeight(0);
    } else if (logic.loadingMore()) {
        footer->setFixedHeight(52);
        row->addWidget(new CircleSpinner(20, QColor::fromRgba(0xFF0099FF)), 0, Qt::AlignCenter);
    } else if (logic.currentPage() < logic.totalPages()) {
        const std::weak_ptr<CirclePageLogic> weak = m_logic;
        auto *more = new CircleLoadMoreButton(QStringLiteral("加载更多"), [weak] {
            if (auto l = weak.lock()) l->loadPostList(false);
        });
        footer->setFixedHeight(52);
        row->addWidget(more, 0, Qt::AlignCenter);
    } else {
        footer->setFixedHeight(46);
        auto *label = PlainTextLabel::create(QStringLiteral("没有更多了"), ThemeUtil::uiFont(12), CircleStyle::mutedTextColor());
        // The list's viewport is styled by the theme; the footer's note keeps its own look.
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 400; background: transparent;")
                                 .arg(CircleStyle::mutedTextColor().name(QColor::HexRgb)));
        row->addWidget(label, 0, Qt::AlignCenter);
    }
    return footer;
}

// Brings the list in line with the logic. m_rowPosts is set first, because the signatures and both
// builders read it. Header and footer are compared by a string of their inputs, so an unrelated
// change does not rebuild their widgets. A new input of makeListHeader() belongs in the header
// string too, or a change of it alone leaves the old header in place.
void CirclePage::applyList()
{
    const CirclePageLogic &logic = *m_logic;
    m_rowPosts = logic.regularPosts();
    // Colours are fixed when the header and footer are built, so a theme switch has to change both
    // signatures.
    const bool dark = ThemeUtil::isDarkMode();
    // What the header shows, so it is rebuilt only when that changed.
    QString header = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                         .arg(logic.refreshing())
                         .arg(m_rowPosts.isEmpty())
                         .arg(logic.simpleMode())
                         .arg(dark)
                         .arg(logic.activeTopic().has_value())
                         .arg(logic.keyword().isEmpty());
    header += logic.loadError() + QLatin1Char('|');
    if (!logic.activeTopic() && logic.keyword().isEmpty())
        for (const PostPtr &post : pinnedPosts(logic.announcements(), logic.topPosts()))
            header += QString::number(post->id.value_or(-1)) + QLatin1Char(':') + CirclePostCardModel::displayTitle(*post)
                      + QLatin1Char(';');
    header += QLatin1Char('|');
    // The fingerprint includes likes and counts, so liking a promoted post also rebuilds the
    // header.
    if (logic.showPromotions())
        for (const auto &item : logic.promotionController().items())
            if (item.post)
                header += QString::number(circlePostFingerprint(*item.post, logic.simpleMode())) + QLatin1Char(';');
    if (header != m_headerSignature) {
        m_headerSignature = header;
        m_list->setHeader(makeListHeader());
    }
    // The page numbers enter only as "more pages remain". Page 1 of 5 and page 2 of 5 give the
    // same part, while reaching page 5 changes it.
    const QString footer = QStringLiteral("%1|%2|%3|%4|%5|")
                               .arg(logic.loadingMore())
                               .arg(logic.currentPage() < logic.totalPages())
                               .arg(dark)
                               .arg(logic.refreshing())
                               .arg(m_rowPosts.isEmpty())
                           + logic.loadError();
    if (footer != m_footerSignature) {
        m_footerSignature = footer;
        m_list->setFooter(makeFooter());
    }
    // This runs even if both signatures are unchanged, because the rows themselves may differ.
    m_list->relayout();
}

int CirclePage::rowCount() const
{
    return int(m_rowPosts.size());
}

// value() turns a row out of range into a null pointer, so keyOf() may be called with nullptr.
std::optional<QString> CirclePage::rowKey(int row) const
{
    return CirclePostListItem::keyOf(m_rowPosts.value(row).get());
}

// One kind is enough, as createRow() makes a single sort of widget whatever it is asked for.
QString CirclePage::rowKind(int) const
{
    return QStringLiteral("card");
}

// Ties a row to the content and mode it was built from; a row without a post has revision 0.
qint64 CirclePage::rowRevision(int row) const
{
    const PostPtr post = m_rowPosts.value(row);
    return post ? circlePostFingerprint(*post, m_logic->simpleMode()) : 0;
}

// The card starts out blank, and bindRow() gives it its post.
QWidget *CirclePage::createRow(const QString &)
{
    return new CirclePostListItem;
}

// The cast is unchecked and relies on createRow() making nothing but CirclePostListItem. The
// options are replaced as a whole, callbacks included, so a reused card no longer acts on its
// former post.
void CirclePage::bindRow(QWidget *widget, int row)
{
    auto *card = static_cast<CirclePostListItem *>(widget);
    const PostPtr post = m_rowPosts.value(row);
    if (!post) return;
    card->setOptions(cardOptions(post, false));
}

// The height is computed from the post without a widget. It must use the same simple mode as
// cardOptions(), or the reserved height would not fit the card.
int CirclePage::measureRow(int row, int width)
{
    const PostPtr post = m_rowPosts.value(row);
    if (!post) return 0;
    return CirclePostCardLayout::measure(*post, width, m_logic->simpleMode());
}
