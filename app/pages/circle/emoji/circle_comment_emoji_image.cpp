/*
 * Draws an emoji into a square, either straight from its SVG or from a sticker bitmap that is
 * decoded at the needed size and cached. The widget only stores its emoji and calls the static
 * `paint`, which other painters can use without creating a widget. When no picture can be had,
 * `paint` writes the token as text and reports false.
 */
#include "pages/circle/emoji/circle_comment_emoji_image.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QCache>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

QString circleEmojiResource(const CircleCommentEmoji &emoji)
{
    return QStringLiteral(":/") + emoji.asset();
}

// A sticker decoded at the pixel size it is drawn at, kept for the next paint.
QPixmap circleStickerPixmap(const CircleCommentEmoji &emoji, int pixelSide)
{
    // Holds up to 256 pixmaps, as each is inserted at the default cost of 1. The key includes the
    // pixel size, so one sticker shown at 80 and at 120 pixels takes two entries.
    static QCache<QString, QPixmap> cache(256);
    const QString key = emoji.code() + QLatin1Char('@') + QString::number(pixelSide);
    if (QPixmap *hit = cache.object(key)) return *hit;
    QImageReader reader(circleEmojiResource(emoji));
    const QSize source = reader.size();
    // Scaling while decoding keeps the aspect ratio. If the size can't be read in advance, the
    // picture is decoded at its full size and `paint` scales it.
    if (source.isValid() && pixelSide > 0) reader.setScaledSize(source.scaled(pixelSide, pixelSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // A failed decode is cached as a null pixmap too, so a missing file is not read again at each
    // paint.
    auto *pixmap = new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    // Copied before the insert, because the cache takes ownership of the pointer and may delete
    // the object.
    const QPixmap result = *pixmap;
    cache.insert(key, pixmap);
    return result;
}

} // namespace

CircleCommentEmojiImage::CircleCommentEmojiImage(const CircleCommentEmoji &emoji, int size, QWidget *parent)
    : QWidget(parent)
    , m_emoji(emoji)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(emoji.label());
}

double CircleCommentEmojiImage::fallbackFontSize(const CircleCommentEmoji &emoji, double side)
{
    constexpr double kSize = 12;
    if (emoji.isSticker()) return kSize;
    QFont font = ThemeUtil::uiFont(int(kSize));
    const double width = QFontMetricsF(font).horizontalAdvance(emoji.token());
    // Also keeps a zero width out of the division below. A token 60 px wide in a square of 30
    // gives 12 * 30 / 60 = 6.
    if (width <= side || width <= 0) return kSize;
    return std::max(1.0, kSize * side / width);
}

bool CircleCommentEmojiImage::paint(QPainter &p, const QRectF &box, const CircleCommentEmoji &emoji, double devicePixelRatio)
{
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    if (emoji.format() == CircleCommentEmojiFormat::svg) {
        if (SvgAssetWidget::isValidAsset(emoji.asset())) {
            SvgAssetWidget::paint(p, square, emoji.asset(), side, QColor());
            return true;
        }
    } else {
        // The bitmap is sized in device pixels but drawn in logical ones: a side of 80 at a ratio
        // of 1.5 decodes at 120 pixels and is drawn 80 wide.
        const QPixmap pixmap = circleStickerPixmap(emoji, qRound(side * devicePixelRatio));
        if (!pixmap.isNull()) {
            const QSizeF shown = QSizeF(pixmap.size()).scaled(square.size(), Qt::KeepAspectRatio);
            const QRectF target(square.center().x() - shown.width() / 2, square.center().y() - shown.height() / 2,
                                shown.width(), shown.height());
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
            p.restore();
            return true;
        }
    }
    // The fallback: the token itself, at 12 px; an inline emoji's token is scaled down
    // until it fits its square.
    const double factor = fallbackFontSize(emoji, side) / 12.0;
    p.save();
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::titleColor());
    QRectF textBox = square;
    // The font stays at 12 px and the painter shrinks around the square's centre. With a side of
    // 30 and a factor of 0.5 the text box is 60 wide before scaling, which covers exactly 30 on
    // screen.
    if (factor < 1.0) {
        p.translate(square.center());
        p.scale(factor, factor);
        p.translate(-square.center());
        textBox = QRectF(square.center().x() - side / factor / 2, square.top(), side / factor, side).adjusted(0, -side, 0, side);
    } else if (emoji.isSticker()) {
        textBox = square.adjusted(-side, 0, side, 0); // centred, even when wider than the square
    }
    p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, emoji.token());
    p.restore();
    return false;
}

void CircleCommentEmojiImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(rect()), m_emoji, devicePixelRatioF());
}
