#include "pages/book/effects/typing_effect_sprites.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace typing_effect_sprites {

namespace {

struct TypingSprite {
    QImage image;
    // Device pixels from the anchor (a pixel corner) to the image's top left.
    QPoint offset;
};

// Enough for every frame of the longest effect and a few thousand particles.
constexpr int kCacheKiB = 24 * 1024;

QCache<QByteArray, TypingSprite> &typingSpriteCache()
{
    // Painting happens on the thread that owns the widgets; a test painting elsewhere
    // gets a cache of its own.
    thread_local QCache<QByteArray, TypingSprite> cache(kCacheKiB);
    return cache;
}

qint64 &typingSpritesMade()
{
    thread_local qint64 made = 0;
    return made;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect typingSpriteInk(const QImage &image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void typingSpriteStore(const QByteArray &key, TypingSprite *sprite)
{
    ++typingSpritesMade();
    const qsizetype bytes = sprite->image.sizeInBytes();
    typingSpriteCache().insert(key, sprite, int(std::max<qsizetype>(1, bytes / 1024)));
}

QByteArray typingSpriteKey(const QByteArray &key, double scale)
{
    return key + '@' + QByteArray::number(scale, 'f', 3);
}

} // namespace

double pixelScale(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || !qFuzzyCompare(t.m11(), t.m22())) return 0;
    return t.m11();
}

bool blit(QPainter &p, const QByteArray &key, QPointF anchor, double reach, double opacity, const Draw &draw)
{
    const double scale = pixelScale(p);
    if (scale <= 0) return false;
    if (opacity <= 0) return true;
    const QByteArray fullKey = typingSpriteKey(key, scale);
    TypingSprite *sprite = typingSpriteCache().object(fullKey);
    if (!sprite) {
        const int half = int(std::ceil(reach * scale)) + 2;
        QImage canvas(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter q(&canvas);
            q.setRenderHint(QPainter::Antialiasing, true);
            q.translate(half, half);
            q.scale(scale, scale);
            draw(q);
        }
        const QRect ink = typingSpriteInk(canvas);
        sprite = new TypingSprite{ink.isEmpty() ? QImage() : canvas.copy(ink), ink.topLeft() - QPoint(half, half)};
        typingSpriteStore(fullKey, sprite);
    }
    if (sprite->image.isNull()) return true;
    const QPointF device = p.deviceTransform().map(anchor);
    const QPoint corner(int(std::lround(device.x())), int(std::lround(device.y())));
    p.save();
    // A world transform that undoes the device's scale: one local unit is one device
    // pixel, so the image is blended row by row without resampling.
    p.setWorldTransform(QTransform());
    const double base = p.deviceTransform().m11();
    p.setWorldTransform(QTransform::fromScale(1 / base, 1 / base));
    const QPointF zero = p.deviceTransform().map(QPointF(0, 0));
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    const QPointF at = QPointF(corner + sprite->offset) - zero;
    p.drawImage(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), sprite->image);
    p.restore();
    return true;
}

void drawTransformed(QPainter &p, const QByteArray &key, const QRectF &bounds, double scale, double opacity,
                     const Draw &draw)
{
    if (opacity <= 0 || bounds.isEmpty() || scale <= 0) return;
    constexpr int kMargin = 2;
    const QByteArray fullKey = typingSpriteKey(key, scale);
    TypingSprite *sprite = typingSpriteCache().object(fullKey);
    if (!sprite) {
        QImage canvas(int(std::ceil(bounds.width() * scale)) + 2 * kMargin,
                      int(std::ceil(bounds.height() * scale)) + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter q(&canvas);
            q.setRenderHint(QPainter::Antialiasing, true);
            q.translate(kMargin, kMargin);
            q.scale(scale, scale);
            q.translate(-bounds.topLeft());
            draw(q);
        }
        sprite = new TypingSprite{canvas, QPoint()};
        typingSpriteStore(fullKey, sprite);
    }
    const QRectF target(bounds.x() - kMargin / scale, bounds.y() - kMargin / scale, sprite->image.width() / scale,
                        sprite->image.height() / scale);
    p.save();
    // The image's own transparent margin gives the edges; without antialiasing the
    // rotated image is filled a row at a time.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    p.drawImage(target, sprite->image);
    p.restore();
}

qint64 imagesMade()
{
    return typingSpritesMade();
}

void clear()
{
    typingSpriteCache().clear();
}

} // namespace typing_effect_sprites
