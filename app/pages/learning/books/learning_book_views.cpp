/*
 * Builds the widgets that present a book: a card and the grid that arranges cards, a list row, and
 * the header of the detail page with its small buttons. Each takes its texts and cover from the
 * record at construction, and taps go out through the callbacks passed in. Covers come from a
 * shared pair of helpers, one creating the image and the other giving it size and rounded corners,
 * so a cover needs both. Card and grid compute their geometry again on every resize, while row and
 * header fix their height once in the constructor from cover, fonts and margins.
 */
#include "pages/learning/books/learning_book_views.h"

#include "entity/learning/learning_texts.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_elided_label.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/cached_image.h"
#include "widget/empty_data_placeholder.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLearningCardPadding = 12;
constexpr int kLearningCardTitleHeight = 22;

// An absent text and one of blanks only both become an empty string, so callers need a single
// isEmpty() test.
QString trimmedBookText(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// A cover from the cache, rounded by a mask; `width` wide at width ÷ height 0.75.
CachedImage *learningCoverImage(const std::optional<QString> &url, QWidget *parent)
{
    // Width and height are left unset here; roundLearningCover() supplies them once the box is
    // known.
    CachedImage::Params params;
    params.url = url.value_or(QString());
    params.fit = ImageFit::cover;
    return new CachedImage(std::move(params), parent);
}

// Sets geometry, image parameters and mask from one box, since all three have to agree. The mask
// is in the cover's own coordinates, so it starts at 0,0 whatever the box position and stays right
// when the cover is only moved.
void roundLearningCover(CachedImage *cover, QRect box, double radius)
{
    cover->setGeometry(box);
    cover->setParams([&] {
        // Starts from the current parameters so that the address and fit given at creation survive
        // the new size.
        CachedImage::Params p = cover->params();
        p.width = box.width();
        p.height = box.height();
        return p;
    }());
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box.size())), radius, radius);
    cover->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The summary's text cut to `lines` lines of `width` with an ellipsis on the last.
QString clampLearningSummaryLines(const QString &text, const QFont &font, int width, int lines)
{
    QFontMetrics fm(font);
    QString out;
    QString rest = text;
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        // The last permitted line takes all the remaining text and lets Qt elide it; the lines
        // before it are cut without a mark.
        if (line == lines - 1) {
            out += fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Finds the longest prefix that fits, cutting between characters and not at words. If
        // three characters fit and two lines are allowed, "ABCDEFG" gives "ABC" and a line break,
        // and "DEFG" is left to be elided on the second line.
        int take = 0;
        while (take < rest.size() && fm.horizontalAdvance(rest.left(take + 1)) <= width) ++take;
        // When not even one character fits, as at width 0, take would stay 0 and the line would be
        // empty with nothing consumed. Taking at least one moves the text forward.
        take = std::max(1, take);
        out += rest.left(take);
        rest = rest.mid(take);
        if (!rest.isEmpty()) out += QLatin1Char('\n');
    }
    return out;
}

// A summary with a fixed number of lines that is cut again whenever its width changes. The uncut
// text is kept apart, because the text held by QLabel is the shortened one.
class LearningBookSummaryLabel final : public QLabel {
public:
    LearningBookSummaryLabel(const QString &text, const QFont &font, const QColor &colour, double lineHeight, int lines, QWidget *parent)
        : QLabel(parent), m_full(text), m_lines(lines)
    {
        // Keeps QLabel from detecting markup, so a summary containing tags is shown literally.
        setTextFormat(Qt::PlainText);
        setFont(font);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, colour);
        setPalette(pal);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The width must not depend on the text: resizeEvent() replaces the text, and a width hint
        // derived from it could start another layout round.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Reserves all lines even for a short summary, so heights built on this label do not vary
        // with the text. A font height of 17 with factor 1.4 and two lines gives 47.6, rounded up
        // to 48.
        setFixedHeight(qCeil(QFontMetrics(font).height() * lineHeight * lines));
        QLabel::setText(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // Cuts from the full text, so widening the label brings words back. simplified() turns
        // line breaks into spaces first, which leaves only the breaks inserted by the cut and
        // keeps the line count right.
        QLabel::setText(clampLearningSummaryLines(m_full.simplified(), font(), width(), m_lines));
    }

private:
    QString m_full;
    int m_lines;
};

} // namespace

// ---- card --------------------------------------------------------------------------------------

LearningBookCard::LearningBookCard(const LearningBookSummaryEntity &book, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent), m_title(book.title.value_or(QString()))
{
    setFont(learning_paint::font(13.5, QFont::Medium));
    m_cover = learningCoverImage(book.coverUrl, this);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_title);
}

QRect LearningBookCard::coverRect() const
{
    // Centres the cover in the space above the title, 8 pixels being the gap between them. A 160
    // by 220 card has an inner box of 136 by 196 and 166 pixels of cover space; the cover is
    // 103.36 wide and 137.81 high, giving a 103 by 138 rectangle at 28,26.
    const QRect inner = rect().adjusted(kLearningCardPadding, kLearningCardPadding, -kLearningCardPadding, -kLearningCardPadding);
    const int spaceHeight = std::max(0, inner.height() - kLearningCardTitleHeight - 8);
    // A card narrower than its padding (the grid settling) has a cover of no width, never
    // a negative one.
    double w = std::max(0, inner.width()) * 0.76;
    double h = w / 0.75;
    // In a low card the height is the limit, and the width is derived back from it to keep the
    // ratio: 100 pixels of space give a cover 75 wide.
    if (h > spaceHeight) {
        h = spaceHeight;
        w = h * 0.75;
    }
    return QRect(qRound(inner.left() + (inner.width() - w) / 2), qRound(inner.top() + (spaceHeight - h) / 2), qRound(w),
                 qRound(h));
}

void LearningBookCard::resizeEvent(QResizeEvent *)
{
    roundLearningCover(m_cover, coverRect(), 7);
}

void LearningBookCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::outlinedBox(p, rect(), 8, hovering() ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    const QRect inner = rect().adjusted(kLearningCardPadding, kLearningCardPadding, -kLearningCardPadding, -kLearningCardPadding);
    // The same 0.76 share as in coverRect(), so title and cover line up at the left unless the
    // cover was narrowed by its height.
    const int titleWidth = qRound(inner.width() * 0.76);
    // QRect::bottom() is the last row inside the box, hence the + 1. In a 220 high card the inner
    // bottom is 207, so the title covers rows 186 to 207.
    const QRect titleBox(inner.left() + (inner.width() - titleWidth) / 2, inner.bottom() - kLearningCardTitleHeight + 1,
                         titleWidth, kLearningCardTitleHeight);
    p.setFont(font());
    p.setPen(ThemeUtil::titleColor());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, learning_paint::elided(m_title, font(), titleWidth));
}

// ---- grid --------------------------------------------------------------------------------------

LearningBookGrid::LearningBookGrid(const QList<LearningBookSummaryEntity> &books,
                                   std::function<void(const LearningBookSummaryEntity &)> onBookTap, QWidget *parent)
    : QWidget(parent)
{
    // Announces that the height depends on the width, so that a layout asks heightForWidth(); a
    // wider grid may hold more columns and need fewer rows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (books.isEmpty()) {
        // With no books m_cards stays empty and m_empty is set; heightForWidth() tests the first
        // and place() the second, so the two must keep going together.
        m_empty = new EmptyDataPlaceholder(QStringLiteral("暂无书籍"), this);
        return;
    }
    m_cards.reserve(books.size());
    // Each card's callback owns copies of the book and of the tap handler, so neither has to
    // outlive this constructor.
    for (const LearningBookSummaryEntity &book : books)
        m_cards.append(new LearningBookCard(book, [onBookTap, book] {
            if (onBookTap) onBookTap(book);
        }, this));
}

int LearningBookGrid::columnsFor(int width)
{
    // One column per whole kColumnWidth, but never fewer than 3 or more than 6. A grid not yet
    // given a width therefore still has three columns, and the divisions by the column count are
    // well defined.
    return std::clamp(width / kColumnWidth, 3, 6);
}

int LearningBookGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty()) return kEmptyHeight;
    const int columns = columnsFor(width);
    // Only the gaps between columns are subtracted, one fewer than there are columns. place()
    // repeats this calculation, and the two must stay equal or the cards will not fit the reported
    // height.
    const double cellWidth = double(width - kSpacing * (columns - 1)) / columns;
    const int cellHeight = qRound(cellWidth / kCellRatio);
    // Rounds up, so a partly filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * cellHeight + (rows - 1) * kSpacing;
}

QSize LearningBookGrid::sizeHint() const
{
    // Measures at three columns' width or more, so a grid that is still very narrow does not
    // report a height computed from tiny cells.
    const int w = std::max(width(), kColumnWidth * 3);
    return {w, heightForWidth(w)};
}

void LearningBookGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void LearningBookGrid::place()
{
    if (m_empty) {
        m_empty->setGeometry(rect());
        return;
    }
    const int columns = columnsFor(width());
    const double cellWidth = double(width() - kSpacing * (columns - 1)) / columns;
    const int cellHeight = qRound(cellWidth / kCellRatio);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int x = qRound(column * (cellWidth + kSpacing));
        // Both edges are rounded from the exact position, so rounding errors do not add up across
        // a row. With cells 100.4 wide and a gap of 10, column 1 runs from 110 to 211 and column 2
        // from 221 to 321; widths differ by a pixel but the edges stay true.
        const int right = qRound(column * (cellWidth + kSpacing) + cellWidth);
        m_cards.at(i)->setGeometry(x, row * (cellHeight + kSpacing), right - x, cellHeight);
    }
    const int wanted = heightForWidth(width());
    // Setting the height causes another resize and so another place(). The wanted height depends
    // on the width alone, so the second pass finds it already met and the recursion ends.
    if (height() != wanted) setFixedHeight(wanted);
}

// ---- list row ----------------------------------------------------------------------------------

QString LearningBookListItem::countsText(const LearningBookSummaryEntity &book)
{
    return QStringLiteral("%1 篇 · 浏览 %2 · 收藏 %3")
        .arg(book.articleCount.value_or(0))
        .arg(book.viewCount.value_or(0))
        .arg(book.favoriteCount.value_or(0));
}

// Joins the names as "section / channel" when both are present, returns the one that is there
// otherwise, and an empty string when both are blank. The separator thus never stands alone.
QString LearningBookListItem::sectionText(const std::optional<QString> &section, const std::optional<QString> &channel)
{
    const QString a = trimmedBookText(section);
    const QString b = trimmedBookText(channel);
    if (!a.isEmpty() && !b.isEmpty()) return a + QStringLiteral(" / ") + b;
    return a.isEmpty() ? b : a;
}

LearningBookListItem::LearningBookListItem(const LearningBookSummaryEntity &book, std::function<void()> onTap,
                                           QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent)
{
    const int coverHeight = qRound(kCoverWidth / 0.75);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 48, 14);
    row->setSpacing(14);
    m_cover = learningCoverImage(book.coverUrl, this);
    m_cover->setFixedSize(kCoverWidth, coverHeight);
    // The position 0,0 is provisional, as the layout moves the cover afterwards. The fixed size
    // set above keeps the layout from resizing it away from its mask.
    roundLearningCover(m_cover, QRect(0, 0, kCoverWidth, coverHeight), 6);
    row->addWidget(m_cover, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new LearningElidedLabel(book.title.value_or(QString()), ThemeUtil::uiFont(15, QFont::Medium), ThemeUtil::titleColor(), this);
    column->addWidget(m_title);
    column->addWidget(new LearningElidedLabel(sectionText(book.sectionName, book.channelName), learning_paint::font(12.5),
                                  LearningStyle::mutedTextColor(), this));
    m_summary = new LearningBookSummaryLabel(learningBookSummaryText(book.summary), learning_paint::font(12.5),
                                 LearningStyle::secondaryTextColor(), 1.4, 2, this);
    column->addWidget(m_summary);
    m_counts = new LearningElidedLabel(countsText(book), ThemeUtil::uiFont(12), LearningStyle::mutedTextColor(), this);
    column->addWidget(m_counts);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Tall enough for the cover and for the four lines of text, whichever is taller.
    const int textHeight = QFontMetrics(m_title->font()).height() + QFontMetrics(learning_paint::font(12.5)).height()
                           + m_summary->height() + QFontMetrics(m_counts->font()).height() + 3 * column->spacing();
    // The 28 is the layout's top and bottom margin, 14 each; change it together with the margins.
    setFixedHeight(std::max(coverHeight, textHeight) + 28);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, book.title.value_or(QString()));
}

void LearningBookListItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::listRow(p, size(), hovering());
}

// ---- header ------------------------------------------------------------------------------------

LearningSmallAction::LearningSmallAction(const QString &icon, const QString &label, std::function<void()> onTap,
                                         QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent), m_icon(icon), m_label(label)
{
    setFont(learning_paint::font(12.5));
    // The font has to be set first, because sizeHint() measures the label with font(). Measuring
    // with the default font could leave the fixed width too small for the text.
    setFixedSize(sizeHint());
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, label);
}

QSize LearningSmallAction::sizeHint() const
{
    // From the left: 10 padding, 16 icon, 4 gap, the text, 10 padding. paintEvent() relies on the
    // same figures: the text starts at 10 + 16 + 4 = 30 and gets width() - 40, so a label 26 wide
    // makes a 66 wide button and has exactly 26 to draw in.
    return {10 + 16 + 4 + QFontMetrics(font()).horizontalAdvance(m_label) + 10, 30};
}

void LearningSmallAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::outlinedBox(p, rect(), 6, hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    SvgAssetWidget::paint(p, QRectF(10, 0, 16, height()), m_icon, 16, ThemeUtil::titleColor());
    p.setFont(font());
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(30, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

LearningBookHeader::LearningBookHeader(const LearningBookSummaryEntity &book, std::function<void()> onInfo,
                                       std::function<void()> onFavorite, QWidget *parent)
    : QWidget(parent)
{
    const int coverHeight = qRound(kCoverWidth / 0.75);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);
    auto *cover = learningCoverImage(book.coverUrl, this);
    cover->setFixedSize(kCoverWidth, coverHeight);
    roundLearningCover(cover, QRect(0, 0, kCoverWidth, coverHeight), 7);
    row->addWidget(cover, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_title = new LearningElidedLabel(book.title.value_or(QString()), ThemeUtil::uiFont(18, QFont::DemiBold), ThemeUtil::titleColor(), this);
    // The stretch gives the title all the width the two buttons leave, which keeps them at the
    // right edge.
    top->addWidget(m_title, 1);
    m_info = new LearningSmallAction(QStringLiteral("assets/svgs/learning_info.svg"), QStringLiteral("详情"),
                                     std::move(onInfo), this);
    top->addWidget(m_info);
    // An absent flag counts as not favourited. Icon and label are both chosen from this one value,
    // so they cannot disagree.
    const bool favorited = book.favorited.value_or(false);
    m_favorite = new LearningSmallAction(favorited ? QStringLiteral("assets/svgs/learning_star.svg")
                                                   : QStringLiteral("assets/svgs/learning_star_outline.svg"),
                                         favorited ? QStringLiteral("已收藏") : QStringLiteral("收藏"),
                                         std::move(onFavorite), this);
    top->addWidget(m_favorite);
    column->addLayout(top);
    column->addWidget(new LearningElidedLabel(LearningBookListItem::sectionText(book.sectionName, book.channelName),
                                  learning_paint::font(12.5), LearningStyle::mutedTextColor(), this));
    column->addWidget(new LearningBookSummaryLabel(learningBookSummaryText(book.summary), ThemeUtil::uiFont(13),
                                       LearningStyle::secondaryTextColor(), 1.45, 3, this));
    column->addStretch(1);
    row->addLayout(column, 1);
    // 33 is the 16 pixel margins above and below plus one row for the separator that paintEvent()
    // draws at the very bottom.
    setFixedHeight(coverHeight + 33);
}

void LearningBookHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
