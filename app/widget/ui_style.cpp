#include "widget/ui_style.h"

#include <QCache>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a box blur over the alpha channel, horizontally then vertically.
void boxBlurAlpha(QImage &img, int radius)
{
    if (radius <= 0) return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(std::max(w, h));
    // The pixels reached through one pointer: scanLine() checks for a shared copy on every
    // call, which cost more than the blur itself on a dialog-sized card.
    uchar *const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar & {
                const int x = horizontal ? i : o, y = horizontal ? o : i;
                return bits[y * stride + x * 4 + 3];
            };
            for (int i = 0; i < inner; ++i) line[i] = at(i);
            int sum = 0;
            const int span = radius * 2 + 1;
            for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / span);
                sum += line[std::clamp(i + radius + 1, 0, inner - 1)];
                sum -= line[std::clamp(i - radius, 0, inner - 1)];
            }
        }
    };
    pass(true);
    pass(false);
}

QImage makeShadow(QSizeF cardSize, double radius, const QColor &colour, double blur, double spread);

// A large card's shadow from a small one: along a straight edge the blurred shadow is the
// same at every point, so the small card's middle row and column are stretched to the
// large size and only its corners are blurred at all (a dialog's shadow is then a few
// thousand pixels of blur instead of a million).
QImage stretchedShadow(QSizeF cardSize, double radius, const QColor &colour, double blur, double spread)
{
    const int margin = int(std::ceil(blur + spread)) + 2;
    const int box = std::max(1, int(std::lround(blur / 2.0 / 1.7)));
    // The corner's reach: its rounding plus what the three box passes spread.
    const int reach = int(std::ceil(radius + spread)) + 3 * box + 2;
    const QSizeF small(std::min(cardSize.width(), 2.0 * reach + 1), std::min(cardSize.height(), 2.0 * reach + 1));
    if (small == cardSize) return makeShadow(cardSize, radius, colour, blur, spread);
    const QImage piece = makeShadow(small, radius, colour, blur, spread);
    const QSize size(int(std::ceil(cardSize.width())) + margin * 2, int(std::ceil(cardSize.height())) + margin * 2);
    QImage img(size, QImage::Format_ARGB32);
    const int pw = piece.width(), ph = piece.height();
    const int midX = pw / 2, midY = ph / 2;
    const int rightX = size.width() - (pw - midX - 1); // first column of the right part
    const int bottomY = size.height() - (ph - midY - 1);
    uchar *const bits = img.bits();
    const uchar *const from = piece.constBits();
    for (int y = 0; y < size.height(); ++y) {
        const int sy = y < midY ? y : (y >= bottomY ? y - (size.height() - ph) : midY);
        const auto *src = reinterpret_cast<const QRgb *>(from + sy * piece.bytesPerLine());
        auto *dst = reinterpret_cast<QRgb *>(bits + y * img.bytesPerLine());
        std::copy(src, src + midX, dst);
        std::fill(dst + midX, dst + rightX, src[midX]);
        std::copy(src + midX + 1, src + pw, dst + rightX);
    }
    return img;
}

QImage makeShadow(QSizeF cardSize, double radius, const QColor &colour, double blur, double spread)
{
    const int margin = int(std::ceil(blur + spread)) + 2;
    const QSize size(int(std::ceil(cardSize.width())) + margin * 2, int(std::ceil(cardSize.height())) + margin * 2);
    // Alpha-only work in ARGB32 (not premultiplied) keeps the colour exact.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r(margin - spread, margin - spread, cardSize.width() + spread * 2, cardSize.height() + spread * 2);
        path.addRoundedRect(r, radius + spread, radius + spread);
        p.fillPath(path, QColor(0, 0, 0, 255));
    }
    // Three box passes approximate a Gaussian; the blur radius is about twice sigma.
    const int box = std::max(1, int(std::lround(blur / 2.0 / 1.7)));
    for (int i = 0; i < 3; ++i) boxBlurAlpha(img, box);
    uchar *const bits = img.bits();
    for (int y = 0; y < img.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(bits + y * img.bytesPerLine());
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(px[x]) * colour.alpha() / 255;
            px[x] = qRgba(colour.red(), colour.green(), colour.blue(), a);
        }
    }
    return img;
}

} // namespace

int UiStyle::shadowExtent(double blur, double spread, QPointF offset)
{
    return int(std::ceil(blur + spread + std::max(std::abs(offset.x()), std::abs(offset.y()))));
}

void UiStyle::paintShadow(QPainter &p, const QRectF &card, double radius, const QColor &shadow, double blur,
                          double spread, QPointF offset)
{
    if (shadow.alpha() == 0 || card.isEmpty()) return;
    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(radius)
                            .arg(shadow.rgba())
                            .arg(blur)
                            .arg(spread);
    QImage *img = cache.object(key);
    if (!img) {
        img = new QImage(stretchedShadow(card.size(), radius, shadow, blur, spread));
        cache.insert(key, img);
    }
    const int margin = int(std::ceil(blur + spread)) + 2;
    p.drawImage(card.topLeft() + offset - QPointF(margin, margin), *img);
}

void UiStyle::paintShadowedCard(QPainter &p, const QRectF &card, double radius, const QColor &fill,
                                const QColor &shadow, double blur, double spread, QPointF offset)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintShadow(p, card, radius, shadow, blur, spread, offset);
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    p.fillPath(path, fill);
    p.restore();
}
