// The typing-effect painter's invariants for every effect: nothing past the end, nothing
// outside the overlay, a seed that fixes the picture, and colours whose alpha comes from
// the effect alone.

#include "pages/book/effects/typing_effect_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace typing_effect_math;

// The overlay spans 40 to 200, which leaves a margin of 40 pixels on each side where stray drawing
// would show up.
constexpr int kSheetSize = 240;
// The overlay inside the image: pixels outside it must stay empty.
const QRectF kOverlay(40, 40, 160, 160);

// Starts from a fully transparent image, so a pixel with any alpha was painted. No clip is set
// here, which leaves keeping inside the rectangle to the painter under test.
QImage paintFrame(TypingEffectFrame frame)
{
    QImage image(kSheetSize, kSheetSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    TypingEffectPainter(std::move(frame)).paint(p, kOverlay);
    p.end();
    return image;
}

// The origin uses the same coordinates as the rectangle given to paint. The default (70, 180) lies
// inside the overlay, 30 pixels from its left edge and 20 from its bottom.
TypingEffectFrame effectFrame(TypingEffectType effect, double progress, quint32 seed = 12345,
                              QPointF origin = QPointF(70, 180))
{
    TypingEffectFrame frame;
    frame.effect = effect;
    frame.progress = progress;
    frame.origin = origin;
    frame.fontColor = QColor(0x25, 0x2A, 0x38);
    frame.font.setPixelSize(20);
    frame.glyph = QStringLiteral("码");
    frame.seed = seed;
    return frame;
}

// Counts painted pixels within the rectangle, or beyond it when outside is true. Pixels are judged
// by their centre: column 39 has its centre at 39.5 and is outside, column 40 at 40.5 is inside.
int paintedPixels(const QImage &image, const QRectF &inside, bool outside)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0 && inside.contains(QPointF(x + 0.5, y + 0.5)) != outside) ++count;
    return count;
}

// The ten effects that draw, without off. The contact sheet takes its rows from this array by
// index, so its length and the sheet's row count belong together.
const TypingEffectType kEffects[] = {TypingEffectType::confetti,   TypingEffectType::inkRipple, TypingEffectType::starlight,
                                     TypingEffectType::bubbles,    TypingEffectType::glyphEcho, TypingEffectType::aurora,
                                     TypingEffectType::pixelPulse, TypingEffectType::brushSweep,
                                     TypingEffectType::clockwork,  TypingEffectType::lightning};

TEST(TypingEffectPainter, EveryEffectStaysInsideAndEndsAtOne)
{
    for (TypingEffectType effect : kEffects) {
        // Covers the start, the middle, 0.52 where the fade still stands at 1, a moment just
        // before the end, and the end itself.
        for (double p : {0.0, 0.3, 0.52, 0.99, 1.0}) {
            SCOPED_TRACE(typing_effect::name(effect).toStdString() + " at " + std::to_string(p));
            // Near the overlay's corner, so that most effects reach past it.
            const QImage image = paintFrame(effectFrame(effect, p, 777, QPointF(50, 50)));
            EXPECT_EQ(paintedPixels(image, kOverlay, true), 0) << "nothing outside the overlay";
            if (p >= 1) EXPECT_EQ(paintedPixels(image, kOverlay, false), 0) << "nothing at the end";
        }
        // Mid-way every effect draws something.
        EXPECT_GT(paintedPixels(paintFrame(effectFrame(effect, 0.3)), kOverlay, false), 0)
            << typing_effect::name(effect).toStdString();
    }
}

TEST(TypingEffectPainter, NothingWithoutOriginWhenOffOrWithoutGlyphForTheEcho)
{
    TypingEffectFrame noOrigin = effectFrame(TypingEffectType::confetti, 0.3);
    noOrigin.origin.reset();
    TypingEffectFrame off = effectFrame(TypingEffectType::off, 0.3);
    TypingEffectFrame noGlyph = effectFrame(TypingEffectType::glyphEcho, 0.3);
    noGlyph.glyph.clear();
    for (const auto &frame : {noOrigin, off, noGlyph}) {
        // The quick answer of drawsAnything and the real painting have to agree that the frame is
        // empty.
        EXPECT_FALSE(TypingEffectPainter(frame).drawsAnything());
        EXPECT_EQ(paintedPixels(paintFrame(frame), kOverlay, false), 0);
    }
    // The other effects ignore the glyph.
    TypingEffectFrame ripple = effectFrame(TypingEffectType::inkRipple, 0.3);
    ripple.glyph.clear();
    EXPECT_GT(paintedPixels(paintFrame(ripple), kOverlay, false), 0);
}

TEST(TypingEffectPainter, TheSeedFixesTheParticles)
{
    for (TypingEffectType effect : kEffects) {
        SCOPED_TRACE(typing_effect::name(effect).toStdString());
        const QImage first = paintFrame(effectFrame(effect, 0.3, 99));
        EXPECT_EQ(first, paintFrame(effectFrame(effect, 0.3, 99)));
        // These three place their particles by the seed; the rest must give the same pixels for
        // seeds 99 and 100. A new effect that draws on the seed has to be added here.
        const bool scattered = effect == TypingEffectType::confetti || effect == TypingEffectType::inkRipple
                               || effect == TypingEffectType::bubbles;
        if (scattered) EXPECT_NE(first, paintFrame(effectFrame(effect, 0.3, 100)));
        else EXPECT_EQ(first, paintFrame(effectFrame(effect, 0.3, 100))) << "only particles use the seed";
    }
}

TEST(TypingEffectPainter, TheFontColoursAlphaPlaysNoPart)
{
    for (TypingEffectType effect : kEffects) {
        SCOPED_TRACE(typing_effect::name(effect).toStdString());
        TypingEffectFrame opaque = effectFrame(effect, 0.3);
        // The copy differs in the font colour's alpha alone, so equal images show that this alpha
        // is replaced and not multiplied in.
        TypingEffectFrame half = opaque;
        half.fontColor.setAlphaF(0.5f);
        EXPECT_EQ(paintFrame(opaque), paintFrame(half));
    }
}

TEST(TypingEffectPainter, CurvesFadeAndTones)
{
    // The ends are compared exactly, so a curve has to return 0 and 1 themselves there and not a
    // value that is merely close.
    for (auto curve : {easeIn, easeOut, easeOutCubic, easeOutBack}) {
        EXPECT_EQ(curve(0), 0);
        EXPECT_EQ(curve(1), 1);
    }
    EXPECT_NEAR(easeIn(0.5), 0.3153, 1e-3);
    EXPECT_NEAR(easeOutCubic(0.5), 0.8751, 1e-3);
    // Above 1, since this curve runs past its target before it settles.
    EXPECT_NEAR(easeOutBack(0.7), 1.0831, 1e-3);
    EXPECT_GT(cubicBezier(0.175, 0.885, 0.32, 1.275, 0.7), 1.0) << "ease-out-back overshoots";
    EXPECT_EQ(fade(0), 1);
    // The fade holds full strength up to 0.52 and falls to 0 over the rest.
    EXPECT_EQ(fade(0.52), 1);
    EXPECT_LT(fade(0.99), 0.04);
    EXPECT_EQ(fade(1), 0);
    // Before its delay a part stays at 0. After it the remaining time is stretched to the full
    // range: (0.6 - 0.2) / (1 - 0.2) = 0.5.
    EXPECT_EQ(staggered(0.1, 0.2), 0);
    EXPECT_DOUBLE_EQ(staggered(0.6, 0.2), 0.5);
    // The accent is hue 204: a shift of 0 keeps the hue.
    const QColor accent = QColor::fromRgba(0xFF0099FFu);
    EXPECT_NEAR(relativeTone(accent, 0).hslHueF() * 360, 204, 0.6);
    // The hue wraps around the circle: 204 + 205 = 409, and 409 - 360 = 49.
    EXPECT_NEAR(relativeTone(accent, 205).hslHueF() * 360, 49, 0.6);
    // The third argument sets the lightness itself, whatever the accent's own lightness is.
    EXPECT_NEAR(relativeTone(accent, -52, 0.58).lightnessF(), 0.58, 0.01);
    // The colour's own alpha of 40 is replaced: 0.5 * 255 = 127.5, rounded to 128.
    EXPECT_EQ(withAlpha(QColor(10, 20, 30, 40), 0.5).alpha(), 128);

    // The generator gives the same numbers for a seed and numbers in [0, 1).
    SeededRandom a(42), b(42);
    // Both generators advance in step, one call each per pass, so the whole sequence is compared
    // and not only its first number.
    for (int i = 0; i < 1000; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
    }
    // A polyline cut by length.
    const QPolygonF line{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    // The line is 20 long. A quarter is 5 along the first side; three quarters is 15, all 10 of
    // the first side and 5 down the second.
    EXPECT_EQ(polylinePrefix(line, 0.25).last(), QPointF(5, 0));
    EXPECT_EQ(polylinePrefix(line, 0.75).last(), QPointF(10, 5));
    // A share of 0 gives no points at all, not a lone starting point.
    EXPECT_TRUE(polylinePrefix(line, 0).isEmpty());
}

} // namespace

namespace {

// A contact sheet for a person to look at: every effect at four moments, on a light and
// a dark page (build/shots/typing_effects_*.png).
TEST(TypingEffectScreens, ContactSheet)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    const double moments[] = {0.1, 0.3, 0.52, 0.8};
    constexpr int cell = 160;
    for (const bool dark : {false, true}) {
        // A label column of 120 and four cells of 160 make the width 760; ten rows make the height
        // 1600.
        QImage sheet(cell * 4 + 120, cell * 10, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(dark ? QColor(0x1E, 0x20, 0x26) : QColor(0xFA, 0xF8, 0xF3));
        QPainter p(&sheet);
        const QColor text = dark ? QColor(0xD8, 0xDA, 0xE0) : QColor(0x25, 0x2A, 0x38);
        p.setPen(text);
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
        for (int row = 0; row < 10; ++row) {
            const TypingEffectType effect = kEffects[row];
            p.drawText(QRectF(8, row * cell, 112, cell), Qt::AlignVCenter | Qt::AlignLeft, typing_effect::name(effect));
            for (int col = 0; col < 4; ++col) {
                const QRectF box(120 + col * cell, row * cell, cell, cell);
                TypingEffectFrame frame = effectFrame(effect, moments[col], 4242, box.center());
                frame.fontColor = text;
                // A factor below 100 makes lighter() darken, so the frame of a cell moves towards
                // the page's colour on both sheets: darker on the dark one, lighter on the light
                // one.
                p.setPen(QPen(text.lighter(dark ? 60 : 180), 0.5));
                // Half a pixel inwards puts the thin line on pixel centres and keeps it within its
                // own cell.
                p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
                TypingEffectPainter(frame).paint(p, box);
            }
        }
        p.end();
        // Only the saving is checked; how the effects look is left to the person who opens the
        // picture.
        ASSERT_TRUE(sheet.save(dir + QStringLiteral("/typing_effects_%1.png").arg(dark ? QStringLiteral("dark")
                                                                                        : QStringLiteral("light"))));
    }
}

} // namespace
