/*
 * Measures, places and paints the three kinds of block that stand in an article's text: pictures,
 * media cards and tables. Each class has a static height function that works without a widget, and
 * the widget later places or paints itself with the same fonts, margins and geometry helpers; a
 * change to one side must be made in the other, or content no longer fits the reserved height.
 * Pictures and tables place their children on resize, while a card paints everything itself. Web
 * addresses of cards pass through safeMediaUrl, both when the card is built and again when it is
 * opened.
 */
#include "pages/learning/article/learning_article_embed_blocks.h"

#include "core/async.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "platform/external_url_opener.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/cached_image.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace learning_article_blocks {

// Parses strictly, so a malformed address is refused rather than repaired. A relative address has
// no scheme and fails the scheme test, as "file:" and "javascript:" do. The result is the caller's
// trimmed text, not a form rebuilt by QUrl.
QString safeMediaUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || trimmed.isEmpty()) return {};
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return trimmed;
}

void openMedia(const QString &url)
{
    const QString safe = safeMediaUrl(url);
    // The opener is not called for a refused address, because the test stops at the empty string.
    // The toast runs detached, so this returns without waiting for it.
    if (safe.isEmpty() || !ExternalUrlOpener::open(QUrl(safe)))
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("无法打开媒体内容")), QStringLiteral("LearningArticle.media"));
}

} // namespace learning_article_blocks

using namespace learning_article_blocks;

// ---- Picture ----

// The hover veil over the picture (a child paints over its siblings before it).
class LearningArticleImageBlock::Veil final : public QWidget {
public:
    // Lets the mouse through, so hover and taps still reach the block below the veil.
    explicit Veil(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool shown = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!shown) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor veil = ThemeUtil::titleColor();
        veil.setAlphaF(ThemeUtil::isDarkMode() ? 0.07 : 0.055);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kImageRadius, kImageRadius);
        p.fillPath(path, veil);
    }
};

// Height is taken from the first source that has one: the layout's own height, the picture's
// proportions, then 16:9 as a placeholder. At a resolved width of 640 in normal size, a 1600 ×
// 1200 picture gives 480 and an unknown one 360. The last two are capped at imageMaxHeight here;
// the layout's own height is given that maximum when it is resolved.
QRectF LearningArticleImageBlock::pictureRect(const LearningArticleImageLayout &layout, bool compact, QSize pictureSize,
                                              double width)
{
    const double maxHeight = imageMaxHeight(compact);
    const double w = layout.resolveWidth(width);
    double h = 0;
    if (const auto fixed = layout.resolveHeight(maxHeight))
        h = *fixed;
    else if (pictureSize.width() > 0 && pictureSize.height() > 0)
        h = std::min(maxHeight, w * pictureSize.height() / pictureSize.width());
    else
        h = std::min(maxHeight, std::round(w * 9.0 / 16.0)); // until the picture is known
    double x = 0;
    switch (layout.alignment) {
    case LearningArticleImageLayout::Alignment::left: x = 0; break;
    case LearningArticleImageLayout::Alignment::center: x = (width - w) / 2; break;
    case LearningArticleImageLayout::Alignment::right: x = width - w; break;
    }
    // A picture wider than the column would get a negative x when centred or right-aligned, so it
    // starts at 0. The minimum of 1 keeps a very flat picture from vanishing: 1000 × 1 at width
    // 100 would be 0.1 high.
    return {std::max(0.0, x), kBlockSpacing, w, std::max(1.0, h)};
}

// Goes through pictureRect, so the reserved height and the later placing agree: a 360 high picture
// needs 360 + 2 × 10 = 380.
double LearningArticleImageBlock::blockHeight(const LearningArticleImageLayout &layout, bool compact, QSize pictureSize,
                                              double width)
{
    return pictureRect(layout, compact, pictureSize, width).height() + 2 * kBlockSpacing;
}

// The base class is initialised before m_params, so the cursor can still read params.url; the move
// happens after that.
LearningArticleImageBlock::LearningArticleImageBlock(Params params, QWidget *parent)
    : MouseHover({.cursor = params.url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor}, parent),
      m_params(std::move(params))
{
    if (isActive()) {
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("查看文章图片"));
        setOnTap([this](MouseHover *, QPoint) {
            if (m_params.onPreview) m_params.onPreview(m_params.url);
        });
    } else {
        AccessibleInfo::setLabel(this, QStringLiteral("文章图片暂不可用"));
    }
    CachedImage::Params image;
    image.url = m_params.url;
    image.fit = ImageFit::contain;
    image.alignment = Qt::AlignCenter;
    image.emptyText = QStringLiteral("文章图片暂不可用");
    image.errorText = QStringLiteral("图片无法访问");
    image.accessDeniedText = QStringLiteral("图片不可访问");
    image.unavailableText = QStringLiteral("图片不可显示");
    // Uses the widget it is handed, since m_image stays null until the construction below has
    // finished. The size is stored before it is reported, and an equal size ends the call, so a
    // repeated notice for the same picture does not ask for another layout.
    image.onChanged = [this](CachedImage *shown) {
        if (shown->state() != CachedImage::State::loaded || shown->image().isNull()) return;
        const QSize size = shown->image().size();
        if (size == m_params.pictureSize) return;
        m_params.pictureSize = size;
        if (m_params.onPictureSize) m_params.onPictureSize(size);
    };
    m_image = new CachedImage(std::move(image), this);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the picture, which puts it on top in the stacking order.
    m_veil = new Veil(this);
}

// Places the picture, its mask and the veil from one box. A newly learned picture size moves
// nothing by itself; the box follows it at the next resize. The box is aligned to whole pixels
// because widget geometry is integral.
void LearningArticleImageBlock::resizeEvent(QResizeEvent *event)
{
    MouseHover::resizeEvent(event);
    const QRect box = pictureRect(m_params.layout, m_params.compact, m_params.pictureSize, width()).toAlignedRect();
    CachedImage::Params params = m_image->params();
    params.width = box.width();
    params.height = box.height();
    m_image->setParams(std::move(params));
    m_image->setGeometry(box);
    // The mask is in the picture's own coordinates, hence the origin 0, 0. It cuts the picture to
    // the same corner radius the veil paints with.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, box.width(), box.height()), kImageRadius, kImageRadius);
    m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
    m_veil->setGeometry(box);
}

void LearningArticleImageBlock::hoverChanged()
{
    m_veil->shown = isActive() && hovering();
    m_veil->update();
}

// ---- Media card ----

namespace {

QString mediaIcon(LearningArticleEmbedKind kind)
{
    switch (kind) {
    case LearningArticleEmbedKind::video: return QStringLiteral("assets/svgs/learning_play_circle.svg");
    case LearningArticleEmbedKind::audio: return QStringLiteral("assets/svgs/learning_headphones.svg");
    case LearningArticleEmbedKind::external: return QStringLiteral("assets/svgs/learning_open_in_browser.svg");
    case LearningArticleEmbedKind::table: return QStringLiteral("assets/svgs/learning_table.svg");
    }
    return {};
}

QMarginsF cardMargins(bool compact)
{
    return compact ? QMarginsF(13, 12, 13, 12) : QMarginsF(16, 14, 16, 14);
}

} // namespace

double LearningArticleMediaCard::blockHeight(bool compact)
{
    const QFontMetricsF title(learning_paint::font(compact ? 13 : 14, QFont::Medium));
    const QFontMetricsF subtitle(learning_paint::font(compact ? 11 : 12));
    const double text = std::ceil(title.height()) + 3 + std::ceil(subtitle.height());
    const QMarginsF m = cardMargins(compact);
    return std::max(text, compact ? 21.0 : 24.0) + m.top() + m.bottom() + 2 + 2 * kBlockSpacing;
}

// The cursor is worked out from the argument because m_url is not initialised yet when the base
// class is built. m_url keeps the checked address, and its being empty is what isSafe, the colours
// and the tap handler go by.
LearningArticleMediaCard::LearningArticleMediaCard(LearningArticleEmbedKind kind, const QString &title,
                                                   const QString &url, bool compact, QWidget *parent)
    : MouseHover({.cursor = safeMediaUrl(url).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor}, parent),
      m_kind(kind), m_title(title), m_url(safeMediaUrl(url)), m_compact(compact)
{
    if (isSafe()) {
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("使用系统浏览器或播放器打开") + m_title);
        setOnTap([this](MouseHover *, QPoint) { openMedia(m_url); });
    } else {
        AccessibleInfo::setLabel(this, m_title + QStringLiteral("暂不可用"));
    }
}

QString LearningArticleMediaCard::subtitle() const
{
    return isSafe() ? QStringLiteral("使用系统浏览器或播放器打开") : QStringLiteral("媒体地址不可用");
}

void LearningArticleMediaCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the 1 wide pen on pixel centres, so the frame is drawn sharp and stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, kBlockSpacing + 0.5, -0.5, -kBlockSpacing - 0.5);
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.setBrush(isSafe() && hovering() ? LearningStyle::hoverColor() : LearningStyle::softBackgroundColor());
    p.drawRoundedRect(box, 7, 7);

    const QRectF inner = box.marginsRemoved(cardMargins(m_compact));
    const double iconSize = m_compact ? 21 : 24;
    const QColor iconColor = isSafe() ? LearningStyle::accentColor() : ThemeUtil::placeholderColor();
    SvgAssetWidget::paint(p, QRectF(inner.left(), inner.center().y() - iconSize / 2, iconSize, iconSize),
                          mediaIcon(m_kind), iconSize, iconColor);
    double right = inner.right();
    if (isSafe()) {
        SvgAssetWidget::paint(p, QRectF(right - 16, inner.center().y() - 8, 16, 16),
                              QStringLiteral("assets/svgs/learning_open_in_new.svg"), 16, ThemeUtil::placeholderColor());
        // Room for the trailing icon (16) and its gap (11) is taken from the text only when the
        // icon is drawn.
        right -= 16 + 11;
    }
    const double left = inner.left() + iconSize + 11;
    const QFont titleFont = learning_paint::font(m_compact ? 13 : 14, QFont::Medium);
    const QFont subtitleFont = learning_paint::font(m_compact ? 11 : 12);
    const double titleHeight = std::ceil(QFontMetricsF(titleFont).height());
    const double subtitleHeight = std::ceil(QFontMetricsF(subtitleFont).height());
    const double top = inner.center().y() - (titleHeight + 3 + subtitleHeight) / 2;
    // On a card too narrow for its icons, right falls below left; the width then becomes 0 instead
    // of negative.
    const int textWidth = std::max(0, int(right - left));
    p.setFont(titleFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRectF(left, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               learning_paint::elided(m_title, titleFont, textWidth));
    p.setFont(subtitleFont);
    p.setPen(LearningStyle::mutedTextColor());
    p.drawText(QRectF(left, top + titleHeight + 3, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               learning_paint::elided(subtitle(), subtitleFont, textWidth));
}

// ---- Table ----

namespace {

QMargins cellPadding(bool compact)
{
    return compact ? QMargins(10, 8, 10, 8) : QMargins(12, 10, 12, 10);
}

QFont cellFont(bool compact, bool header)
{
    return learning_paint::font(compact ? 12 : 13, header ? QFont::Medium : QFont::Normal);
}

// The longest row decides; a table without rows has 0 columns.
int columnCountOf(const LearningArticleEmbedData &table)
{
    int count = 0;
    for (const QStringList &row : table.rows) count = std::max(count, int(row.size()));
    return count;
}

QColor headerBackground()
{
    return ThemeUtil::isDarkMode() ? QColor::fromRgb(0x22252B) : QColor::fromRgb(0xF7F8FA);
}

} // namespace

double LearningArticleTableBlock::Geometry::width() const
{
    double sum = 0;
    for (double c : columns) sum += c;
    return sum;
}

double LearningArticleTableBlock::Geometry::height() const
{
    double sum = 0;
    for (double r : rows) sum += r;
    return sum;
}

// Runs in two passes, because the height of wrapped text depends on the final width of its column,
// which is known only after all rows were seen. Columns start at their padding, so one with only
// empty cells keeps some width. In normal size a text 100.4 wide gives 101 + 1 + 24 = 126, while
// one 500 wide is held to 320.
LearningArticleTableBlock::Geometry LearningArticleTableBlock::measure(const LearningArticleEmbedData &table,
                                                                       bool compact)
{
    Geometry g;
    const int columns = columnCountOf(table);
    const QMargins pad = cellPadding(compact);
    const double maxCell = tableCellMaxWidth(compact);
    g.columns = QList<double>(columns, pad.left() + pad.right());
    for (int r = 0; r < table.rows.size(); ++r) {
        const QFontMetricsF metrics(cellFont(compact, table.hasHeader && r == 0));
        for (int c = 0; c < table.rows.at(r).size(); ++c) {
            double widest = 0;
            // A cell may hold several lines, and the longest one counts, not their sum.
            for (const QString &line : table.rows.at(r).at(c).split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            g.columns[c] = std::max(g.columns[c], std::min(maxCell, std::ceil(widest) + 1 + pad.left() + pad.right()));
        }
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        const QFontMetricsF metrics(cellFont(compact, table.hasHeader && r == 0));
        // Starting from one line of text keeps a row of empty cells from collapsing to its
        // padding.
        double tallest = std::ceil(metrics.height());
        for (int c = 0; c < table.rows.at(r).size(); ++c) {
            const double inner = g.columns.at(c) - pad.left() - pad.right();
            // The huge height leaves the text unbounded downwards. Wrapping anywhere lets a long
            // word without spaces break at the cell limit, where it would otherwise run out of the
            // column.
            const QRectF bound = metrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                      table.rows.at(r).at(c));
            tallest = std::max(tallest, std::ceil(bound.height()));
        }
        // The extra 1 is for the line below the row; the last row has none, as the frame closes
        // the table.
        g.rows.append(tallest + pad.top() + pad.bottom() + (r + 1 < table.rows.size() ? 1 : 0));
    }
    return g;
}

double LearningArticleTableBlock::blockHeight(const LearningArticleEmbedData &table, bool compact)
{
    const Geometry g = measure(table, compact);
    // The frame (2), a sideways scroll bar when the table may need one is drawn over it.
    return g.height() + 2 + 2 * kBlockSpacing;
}

// The cells and the lines between them.
class LearningArticleTableBlock::Grid final : public QWidget {
public:
    Grid(LearningArticleTableBlock *owner, QWidget *parent) : QWidget(parent), m_owner(owner) {}
    QList<double> columns;

protected:
    // Columns come from place(), already widened, and rows from the measured geometry. The header
    // is filled first so that the lines lie on top of it. Each line sits in the last pixel of its
    // row or column: after a first row of 40 it is drawn at 39.5.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &g = m_owner->m_geometry;
        if (m_owner->m_table.hasHeader && !g.rows.isEmpty()) p.fillRect(QRectF(0, 0, width(), g.rows.first()), headerBackground());
        p.setPen(QPen(LearningStyle::borderColor(), 1));
        double y = 0;
        for (int r = 0; r + 1 < g.rows.size(); ++r) {
            y += g.rows.at(r);
            p.drawLine(QPointF(0, y - 0.5), QPointF(width(), y - 0.5));
        }
        double x = 0;
        for (int c = 0; c + 1 < columns.size(); ++c) {
            x += columns.at(c);
            p.drawLine(QPointF(x - 0.5, 0), QPointF(x - 0.5, height()));
        }
    }

private:
    LearningArticleTableBlock *m_owner;
};

LearningArticleTableBlock::LearningArticleTableBlock(const LearningArticleEmbedData &table, bool compact,
                                                     QWidget *parent)
    : QWidget(parent), m_table(table), m_compact(compact), m_geometry(measure(table, compact)),
      m_columnCount(columnCountOf(table))
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The block is as high as the whole table, so there is nothing to scroll vertically.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // place() sizes the grid itself; a resizable widget would be fitted to the viewport by the
    // scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    m_grid = new Grid(this, nullptr);
    const QMargins pad = cellPadding(compact);
    for (int r = 0; r < m_table.rows.size(); ++r) {
        const bool header = m_table.hasHeader && r == 0;
        // Every row gets m_columnCount labels, short rows included. place() walks m_cells in this
        // same row-by-row order with a running index, so skipping a cell here would shift all
        // those after it.
        for (int c = 0; c < m_columnCount; ++c) {
            auto *cell = new QLabel(m_grid);
            PlainTextLabel::makePlain(cell);
            cell->setText(c < m_table.rows.at(r).size() ? m_table.rows.at(r).at(c) : QString());
            cell->setFont(cellFont(compact, header));
            cell->setWordWrap(true);
            cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->setContentsMargins(pad);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            cell->setContextMenuPolicy(Qt::DefaultContextMenu);
            QPalette palette = cell->palette();
            palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
            cell->setPalette(palette);
            m_cells.append(cell);
        }
    }
    m_scroll->setWidget(m_grid);
    // The scroll area fills what it holds; the cells sit on the article's own background.
    m_grid->setAutoFillBackground(false);
}

void LearningArticleTableBlock::resizeEvent(QResizeEvent *)
{
    place();
}

// Works on a copy of the measured columns, so each resize widens from the natural widths and not
// from the last result. Columns of 100 and 150 in a box of 400 get 75 each and become 175 and 225.
// Row heights stay as measured, since wider columns need no more height. A table wider than the
// box keeps its natural widths and scrolls.
void LearningArticleTableBlock::place()
{
    const QRect box = rect().adjusted(1, int(kBlockSpacing) + 1, -1, -int(kBlockSpacing) - 1);
    m_scroll->setGeometry(box);
    // The box lies 1 inside the frame, so its corners take radius 5 where the frame has 6; without
    // the mask, the header's fill would cover the rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 5, 5);
    m_scroll->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    QList<double> columns = m_geometry.columns;
    const double natural = m_geometry.width();
    // The test for columns also prevents a division by zero for an empty table.
    if (natural < box.width() && !columns.isEmpty()) {
        const double extra = (box.width() - natural) / columns.size();
        for (double &c : columns) c += extra;
    }
    m_grid->columns = columns;
    double total = 0;
    for (double c : columns) total += c;
    m_grid->resize(int(std::ceil(total)), int(std::ceil(m_geometry.height())));
    double y = 0;
    int index = 0;
    for (int r = 0; r < m_geometry.rows.size(); ++r) {
        double x = 0;
        for (int c = 0; c < m_columnCount; ++c) {
            // One pixel less each way leaves the grid's lines uncovered by the labels.
            m_cells.at(index++)->setGeometry(QRectF(x, y, columns.at(c) - 1, m_geometry.rows.at(r) - 1).toRect());
            x += columns.at(c);
        }
        y += m_geometry.rows.at(r);
    }
}

// Draws just the outline; the scroll area is inset by place() so that it does not cover it.
void LearningArticleTableBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, kBlockSpacing + 0.5, -0.5, -kBlockSpacing - 0.5);
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
}
