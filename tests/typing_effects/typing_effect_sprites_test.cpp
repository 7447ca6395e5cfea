// Typing effects painted from cached images look like the same frames painted shape by
// shape, at device pixel ratio 2 where the images matter, and the images are made once.

#include "pages/book/effects/typing_effect_painter.h"
#include "pages/book/effects/typing_effect_sprites.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kSpriteSheet = 260;
// Half a device pixel of displacement at a dark stroke's edge stays under this.
constexpr double kSpriteTolerance = 34;

TypingEffectFrame spriteFrame(TypingEffectType effect, double progress, QPointF origin, quint32 seed)
{
    TypingEffectFrame frame;
    frame.effect = effect;
    frame.progress = progress;
    frame.origin = origin;
    frame.accentColor = QColor(0xE0, 0x4A, 0x7A);
    frame.fontColor = QColor(0x25, 0x2A, 0x38);
    frame.font.setPixelSize(18);
    frame.glyph = QStringLiteral("墨");
    frame.seed = seed;
    return frame;
}

QImage spritePaint(const TypingEffectFrame &frame, bool direct)
{
    QImage image(kSpriteSheet * 2, kSpriteSheet * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0xFA, 0xF8, 0xF3));
    QPainter p(&image);
    const QRectF overlay(20, 20, kSpriteSheet - 40, kSpriteSheet - 40);
    if (direct) TypingEffectPainter(frame).paintDirectly(p, overlay);
    else TypingEffectPainter(frame).paint(p, overlay);
    p.end();
    return image;
}

// Each channel of each pixel averaged over a 5×5 box: a shape moved by a fraction of a
// pixel differs at its edges, a shape of another size, colour or strength differs more.
std::vector<double> spriteBlurred(const QImage &image)
{
    const int w = image.width(), h = image.height();
    std::vector<double> out(size_t(w * h * 3), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int sy = std::max(0, y - 2); sy <= std::min(h - 1, y + 2); ++sy) {
                const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(sy));
                for (int sx = std::max(0, x - 2); sx <= std::min(w - 1, x + 2); ++sx) {
                    sum[0] += qRed(row[sx]);
                    sum[1] += qGreen(row[sx]);
                    sum[2] += qBlue(row[sx]);
                    ++n;
                }
            }
            for (int c = 0; c < 3; ++c) out[size_t((y * w + x) * 3 + c)] = sum[c] / n;
        }
    return out;
}

struct SpriteDifference {
    double worst = 0; // the largest difference of a blurred channel
    int inked = 0;    // how many channels the direct painting changed at all
};

// Compared where the effect can paint: its box around `origin` (device pixels at ratio 2).
SpriteDifference spriteCompare(const QImage &direct, const QImage &cached, QPointF origin)
{
    const QRect box = QRect(int(origin.x() * 2) - 210, int(origin.y() * 2) - 210, 420, 420).intersected(direct.rect());
    const std::vector<double> a = spriteBlurred(direct.copy(box)), b = spriteBlurred(cached.copy(box));
    SpriteDifference d;
    const QRgb paper = QColor(0xFA, 0xF8, 0xF3).rgb();
    const double blank[3] = {double(qRed(paper)), double(qGreen(paper)), double(qBlue(paper))};
    for (size_t i = 0; i < a.size(); ++i) {
        d.worst = std::max(d.worst, std::abs(a[i] - b[i]));
        if (std::abs(a[i] - blank[i % 3]) > 4) ++d.inked;
    }
    return d;
}

TEST(TypingEffectSprites, FramesFromImagesMatchTheShapesWithinAFractionOfAPixel)
{
    const TypingEffectType effects[] = {TypingEffectType::confetti, TypingEffectType::inkRipple,
                                        TypingEffectType::starlight, TypingEffectType::bubbles,
                                        TypingEffectType::aurora, TypingEffectType::brushSweep,
                                        TypingEffectType::clockwork, TypingEffectType::lightning};
    // Moments on the 64 steps the whole-frame images are kept at, origins off the pixel grid.
    const double moments[] = {4.0 / 64, 18.0 / 64, 33.0 / 64};
    const QPointF origins[] = {QPointF(130.3, 131.6), QPointF(101.77, 150.25)};
    for (const TypingEffectType effect : effects)
        for (const double progress : moments)
            for (const QPointF origin : origins) {
                const TypingEffectFrame frame = spriteFrame(effect, progress, origin, 9001);
                const SpriteDifference d = spriteCompare(spritePaint(frame, true), spritePaint(frame, false), origin);
                SCOPED_TRACE(typing_effect::name(effect).toStdString() + " at " + std::to_string(progress));
                EXPECT_GT(d.inked, 100); // the frame shows something to compare
                EXPECT_LT(d.worst, kSpriteTolerance) << "a blurred channel differs by " << d.worst;
            }
}

TEST(TypingEffectSprites, APictureOneUnitOffIsCaughtByTheComparison)
{
    // The tolerance above lets through half a device pixel, not a shape moved by one
    // unit (two device pixels) or another shape.
    for (const TypingEffectType effect : {TypingEffectType::inkRipple, TypingEffectType::lightning}) {
        const QPointF origin(130, 130);
        const QImage here = spritePaint(spriteFrame(effect, 0.3, origin, 1), true);
        const QImage moved = spritePaint(spriteFrame(effect, 0.3, origin + QPointF(1, 0), 1), true);
        EXPECT_GT(spriteCompare(here, moved, origin).worst, kSpriteTolerance * 1.3);
    }
    const QImage one = spritePaint(spriteFrame(TypingEffectType::confetti, 0.3, QPointF(130, 130), 1), true);
    const QImage other = spritePaint(spriteFrame(TypingEffectType::confetti, 0.3, QPointF(130, 130), 2), true);
    EXPECT_GT(spriteCompare(one, other, QPointF(130, 130)).worst, kSpriteTolerance * 1.3);
}

TEST(TypingEffectSprites, ImagesAreMadeOnceAndServeEveryOrigin)
{
    typing_effect_sprites::clear();
    for (const TypingEffectType effect : {TypingEffectType::lightning, TypingEffectType::confetti}) {
        const TypingEffectFrame frame = spriteFrame(effect, 20.0 / 64, QPointF(120.4, 118.9), 77);
        spritePaint(frame, false);
        const qint64 made = typing_effect_sprites::imagesMade();
        spritePaint(frame, false);
        TypingEffectFrame moved = frame;
        moved.origin = QPointF(90.6, 140.2);
        spritePaint(moved, false);
        EXPECT_EQ(typing_effect_sprites::imagesMade(), made) << typing_effect::name(effect).toStdString();
    }
    // Another accent is another picture.
    TypingEffectFrame recoloured = spriteFrame(TypingEffectType::lightning, 20.0 / 64, QPointF(120, 120), 77);
    recoloured.accentColor = QColor(0x20, 0xA0, 0x60);
    const qint64 before = typing_effect_sprites::imagesMade();
    spritePaint(recoloured, false);
    EXPECT_EQ(typing_effect_sprites::imagesMade(), before + 1);
}

TEST(TypingEffectSprites, ARotatedPainterIsPaintedShapeByShape)
{
    // Under a rotation an image cannot be laid pixel for pixel: the frame is painted
    // directly and equals the direct painting.
    const TypingEffectFrame frame = spriteFrame(TypingEffectType::lightning, 0.3, QPointF(130, 130), 5);
    const auto paintRotated = [&](bool direct) {
        QImage image(kSpriteSheet, kSpriteSheet, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(130, 130);
        p.rotate(30);
        p.translate(-130, -130);
        if (direct) TypingEffectPainter(frame).paintDirectly(p, QRectF(0, 0, kSpriteSheet, kSpriteSheet));
        else TypingEffectPainter(frame).paint(p, QRectF(0, 0, kSpriteSheet, kSpriteSheet));
        return image;
    };
    EXPECT_EQ(paintRotated(true), paintRotated(false));
}

} // namespace
