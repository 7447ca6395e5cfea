/*
 * Paints one shelf card, a book or a group, from back to front: shadow or dimming, then a cover
 * with vertical title and author or a plate with small covers, then the visibility badge. Pictures
 * come from the cover cache, which answers null until one is decoded; a plain box stands in
 * meanwhile, and the repaint callback is handed on to the cache. Shadow pictures are kept in a
 * cache shared by all cards.
 */
#include "pages/bookshelf/widgets/book_list_item_widget.h"

#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "utils/book_cover_util.h"
#include "utils/theme_util.h"
#include "widget/vertical_text.h"
#include "widget/visibility/content_visibility_marks.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace {

// Gives the box in device pixels: 120.4 wide at ratio 1.5 is 180.6, so 181. The floor of 1
// matters, since the cover cache answers an empty size with null and never calls back.
QSize bookCardPixelSize(const QPainter &p, const QRectF &box)
{
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return QSize(std::max(1, qRound(box.width() * ratio)), std::max(1, qRound(box.height() * ratio)));
}

void bookCardVerticalText(QPainter &p, const QString &text, QPointF origin, double columnHeight,
                          const BookCoverTextStyle &style, Qt::LayoutDirection direction)
{
    // Shadows first: a blurred shadow is approximated by a few faint copies around its
    // offset, enough for the small sizes on a cover.
    for (const BookCoverTextShadow &shadow : style.shadows) {
        QColor faint = shadow.color;
        const int copies = shadow.blurRadius > 0 ? 5 : 1;
        // The copies overlap, so each is made faint: alpha 0.5 over five copies gives 0.16 each,
        // which builds up to about 0.58 where all five meet.
        faint.setAlphaF(shadow.color.alphaF() / copies * 1.6);
        const double spread = shadow.blurRadius / 3;
        const QPointF offsets[5] = {{0, 0}, {spread, 0}, {-spread, 0}, {0, spread}, {0, -spread}};
        for (int i = 0; i < copies; ++i) {
            VerticalText shade(text, columnHeight, {style.font, faint, style.letterSpacing}, direction);
            shade.paint(p, origin + shadow.offset + offsets[i]);
        }
    }
    VerticalText(text, columnHeight, {style.font, style.color, style.letterSpacing}, direction).paint(p, origin);
}

} // namespace

QString BookListItemWidget::visibilityLabel(const ShelfItem &item)
{
    if (const auto *book = std::get_if<BookEntityPtr>(&item)) {
        if ((*book)->visibilityHidden) return QStringLiteral("已隐藏");
        if ((*book)->groupVisibilityHidden) return QStringLiteral("随组隐藏");
        return {};
    }
    return std::get<GroupEntityPtr>(item)->visibilityHidden ? QStringLiteral("已隐藏") : QString();
}

QString BookListItemWidget::coverTitle(const QString &name)
{
    if (name.size() <= kTitleUnits) return name;
    int cut = kTitleUnits;
    // Never half a character: a pair cut after its first unit keeps its second one.
    if (name.at(cut - 1).isHighSurrogate() && name.at(cut).isLowSurrogate()) ++cut;
    // Keeping a pair whole can reach the end of the name; then nothing was cut and no mark is due.
    if (cut >= name.size()) return name;
    return name.left(cut) + QStringLiteral("~");
}

QString BookListItemWidget::fittedCoverTitle(const QString &title, double columnHeight, const VerticalTextStyle &style,
                                             double maxWidth)
{
    QString fitted = VerticalText::fitted(title, columnHeight, style, Qt::LeftToRight, maxWidth);
    // The cut mark alone at the top of a column of its own reads as a stray sign: the
    // column before gives up its last character, so the mark ends the title's column.
    if (!fitted.endsWith(QLatin1Char('~'))) return fitted;
    const VerticalText laid(fitted, columnHeight, style, Qt::LeftToRight);
    const QList<QPointF> at = laid.characterPositions();
    QStringList chars = laid.characters();
    // Positions and characters share their index. The mark moves only if it stands at the top of a
    // column other than that of the character before it: with three to a column, ABC and a lone
    // mark become AB and the mark, all in one column.
    if (at.size() < 3 || at.last().y() > 0 || at.last().x() == at[at.size() - 2].x()) return fitted;
    chars.removeAt(chars.size() - 2);
    return chars.join(QString());
}

void BookListItemWidget::paintPresetText(QPainter &p, const QRectF &box, const QString &preset, const PresetText &text)
{
    // A height of zero or less selects the default: a box 160 high then gets columns of 145.
    const double columnHeight = text.columnHeight > 0 ? text.columnHeight : box.height() - 15;
    const BookCoverTextStyle titleStyle = BookCoverUtil::textStyle(preset, text.titleWeight, text.titleSize);
    const BookCoverTextStyle authorStyle = BookCoverUtil::textStyle(preset, text.authorWeight, text.authorSize);
    // Both texts wrap into further columns and are cut short before they meet: the
    // author's columns take at most half the width, the title what the author leaves.
    const double width = std::max(0.0, box.width() - 2 * text.inset);
    const VerticalTextStyle authorLayout{authorStyle.font, authorStyle.color, authorStyle.letterSpacing};
    const QString author = VerticalText::fitted(text.author, columnHeight, authorLayout, Qt::RightToLeft, width / 2);
    // The author is measured after fitting, so a short name frees room: in a box 120 wide with
    // inset 8 the author may take 52 of 104, and if it takes 20 the title gets 84 less the gap.
    const double authorWidth = VerticalText(author, columnHeight, authorLayout, Qt::RightToLeft).extent();
    const VerticalTextStyle titleLayout{titleStyle.font, titleStyle.color, titleStyle.letterSpacing};
    const QString title = fittedCoverTitle(text.title, columnHeight, titleLayout, width - authorWidth - kPresetTextGap);
    bookCardVerticalText(p, title, box.topLeft() + QPointF(text.inset, text.top), columnHeight, titleStyle,
                         Qt::LeftToRight);
    bookCardVerticalText(p, author, QPointF(box.right() - text.inset, box.top() + text.top), columnHeight,
                         authorStyle, Qt::RightToLeft);
}

void BookListItemWidget::paintBookCover(QPainter &p, const QRectF &box, const BookEntity &book, bool hideTitle,
                                        double radius, const std::function<void()> &repaint)
{
    p.save();
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The corners are already rounded in the cached picture, so the radius is passed in device
    // pixels: 4 at ratio 1.5 is 6.
    const QPixmap picture = BookCoverImageCache::instance().cover(book.cover, book.coverPreset, bookCardPixelSize(p, box),
                                                                  repaint, qRound(radius * ratio));
    if (picture.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::imagePlaceholderColor());
        p.drawRoundedRect(box, radius, radius);
    } else {
        // The picture has the box's own pixel size: drawn at a whole pixel it is copied,
        // not resampled.
        QPixmap shown = picture;
        // Setting the ratio on a copy detaches it, so the cached picture keeps its own.
        shown.setDevicePixelRatio(ratio);
        const QPointF device = p.transform().map(box.topLeft());
        const QPointF snapped = p.transform().inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
        p.drawPixmap(snapped, shown);
    }
    if (!hideTitle) {
        PresetText text;
        text.title = coverTitle(book.name.value());
        text.author = coverAuthor(book.author);
        paintPresetText(p, box, book.coverPreset, text);
    }
    p.restore();
}

void BookListItemWidget::paintGroupCover(QPainter &p, const QRectF &card, const GroupEntity &group,
                                         const std::function<void()> &repaint)
{
    const int shown = std::min<int>(4, int(group.bookList.size()));
    // Two columns with 5 at both edges and 5 between take 15: a card of 115 by 155 has thumbnails
    // of 50 by 70, the fourth at 60 across and 80 down. An empty group draws none.
    const double w = (card.width() - 15) / 2;
    const double h = (card.height() - 15) / 2;
    for (int i = 0; i < shown; ++i) {
        const QRectF thumb(card.left() + 5 + (i % 2) * (w + 5), card.top() + 5 + (i / 2) * (h + 5), w, h);
        paintBookCover(p, thumb, *group.bookList[i], true, 4, repaint);
    }
}

void BookListItemWidget::paintVisibilityMark(QPainter &p, const QRectF &card, const QString &label)
{
    // The shared badge over the card's top-left corner, 6 in from both edges.
    const double inset = ContentVisibilityBadge::kInset;
    ContentVisibilityBadge::paint(p, card.topLeft() + QPointF(inset, inset), label,
                                  std::max(0.0, card.width() - 2 * inset));
}

void BookListItemWidget::paintShadowShapes(QPainter &p, const QRectF &card)
{
    p.setPen(Qt::NoPen);
    // Largest and faintest first, with alpha 10, 16 and 22, so the layers darken towards the card.
    // The outermost ends 3.9 past the right edge and 5.1 past the bottom; larger steps need a
    // wider margin in paintShadow.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10 + 6 * (3 - i)));
        p.drawRoundedRect(card.translated(i * 0.8, i * 1.2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5),
                          kRadius + i, kRadius + i);
    }
}

// Three antialiased fills per card are what made a shelf's first paint slow: the shadow
// is drawn once per card size and ratio, and copied to the whole device pixel nearest the
// card's place (as the cover picture is; half a pixel does not show in a soft shadow).
void BookListItemWidget::paintShadow(QPainter &p, const QRectF &card)
{
    const QTransform transform = p.transform();
    // A picture made for one size fits only a painter that is at most moved; under scaling or
    // rotation the shapes are drawn directly.
    if (transform.type() > QTransform::TxTranslate || !p.device()) {
        paintShadowShapes(p, card);
        return;
    }
    constexpr int kMarginPixels = 6; // the shadow reaches about 4 px past the card
    const double ratio = p.device()->devicePixelRatioF();
    // Rounding is done in device pixels: with no translation, x 10.3 at ratio 1.5 gives 15.45, so
    // 15; less a margin of 9 it is 6, drawn at 4 in painter units.
    const QPointF device = transform.map(card.topLeft()) * ratio;
    const QPointF snapped(std::round(device.x()) - kMarginPixels * ratio, std::round(device.y()) - kMarginPixels * ratio);
    const QString key = QStringLiteral("%1x%2|%3").arg(card.width()).arg(card.height()).arg(ratio);
    static QCache<QString, QPixmap> shadows(16);
    const QPixmap *shadow = shadows.object(key);
    if (!shadow) {
        QImage image(int(std::ceil((card.width() + 2 * kMarginPixels) * ratio)) + 1,
                     int(std::ceil((card.height() + 2 * kMarginPixels) * ratio)) + 1, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The painter must end before the image is moved from, hence the block.
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            paintShadowShapes(q, QRectF(QPointF(kMarginPixels, kMarginPixels), card.size()));
        }
        auto *made = new QPixmap(QPixmap::fromImage(std::move(image)));
        // The cache owns the pixmap from here. Each costs 1 of 16, so the new one is not dropped
        // at once and the pointer stays good for the drawing below.
        shadows.insert(key, made);
        shadow = made;
    }
    p.drawPixmap(transform.inverted().map(snapped / ratio), *shadow);
}

void BookListItemWidget::paint(QPainter &p, const QRectF &card, const std::function<void()> &repaint) const
{
    const bool dark = ThemeUtil::isDarkMode();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!dark) {
        paintShadow(p, card);
    } else {
        // This opacity holds until restore and so dims cover, text and badge together.
        p.setOpacity(kDarkOpacity);
    }
    if (const auto *book = std::get_if<BookEntityPtr>(&m_item)) {
        paintBookCover(p, card, **book, !(*book)->cover.isEmpty(), kRadius, repaint);
    } else {
        const GroupEntityPtr &group = std::get<GroupEntityPtr>(m_item);
        p.setPen(Qt::NoPen);
        p.setBrush(kGroupColor);
        p.drawRoundedRect(card, kRadius, kRadius);
        paintGroupCover(p, card, *group, repaint);
    }
    paintVisibilityMark(p, card, visibilityLabel(m_item));
    p.restore();
}

void TrianglePainter::paint(QPainter &p, const QSizeF &size)
{
    // The corners are top right, bottom right and top left, so the half above the falling diagonal
    // is filled, and the gradient runs along that diagonal.
    QPainterPath path;
    path.moveTo(size.width(), 0);
    path.lineTo(size.width(), size.height());
    path.lineTo(0, 0);
    path.closeSubpath();
    QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
    gradient.setColorAt(0, QColor(0x6D, 0xA5, 0xFF));
    gradient.setColorAt(1, QColor(0x9F, 0xE3, 0xFF));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, gradient);
    p.restore();
}
