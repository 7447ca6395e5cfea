/*
 * Draws one moment of a typing effect from a frame that holds progress, origin, colours, glyph and
 * seed. paint decides whether cached images may be used, paintClipped sets up clip and state, and
 * then either a whole-frame image is blitted or paintEffect dispatches to the routine of the
 * effect. Those routines compute positions, sizes and alphas from progress through the easing
 * curves, and the random ones restart their generator from the frame's seed on each paint, which
 * keeps every particle on its own path between repaints. Since nothing is carried over from the
 * previous paint, a dropped frame does no harm to the motion.
 */
#include "pages/book/effects/typing_effect_painter.h"

#include "pages/book/effects/typing_effect_sprites.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace typing_effect_math {

namespace {

// The end points 0 and 1 are fixed, so the term of the first one vanishes. With a 0.42, b 1 and t
// 0.5 the sum is 0.1575 + 0.375 + 0.125 = 0.6575.
double bezierCoordinate(double a, double b, double t)
{
    // One coordinate of the curve through 0, a, b, 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// Derivative of bezierCoordinate with respect to t, needed for the Newton step.
double bezierSlope(double a, double b, double t)
{
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

} // namespace

// Timing curve: t is the x coordinate, and the result is the y of the same curve point. x1 and x2
// have to stay within 0 to 1, so that x rises steadily and one parameter belongs to each t; y1 and
// y2 may leave that range to overshoot.
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Solve x(s) = t for s: Newton first, bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezierCoordinate(x1, x2, s) - t;
        if (std::abs(error) < 1e-7) return bezierCoordinate(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        // Dividing by a nearly flat slope would throw s far outside the curve. easeOut, with x1 =
        // 0, has such a slope at its very start.
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
    }
    // The search starts over with the full range, so a Newton result that ran away has no
    // influence. Each round halves the interval, and 60 rounds bound the loop even if the
    // tolerance is not met.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezierCoordinate(x1, x2, s);
        if (std::abs(x - t) < 1e-9) break;
        if (x < t) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
    }
    return bezierCoordinate(y1, y2, s);
}

double easeIn(double t)
{
    return cubicBezier(0.42, 0, 1, 1, t);
}

double easeOut(double t)
{
    return cubicBezier(0, 0, 0.58, 1, t);
}

double easeOutCubic(double t)
{
    return cubicBezier(0.215, 0.61, 0.355, 1, t);
}

// The y control of 1.275 lifts the curve above 1 before it settles, so a caller that must not
// overshoot has to clamp the result.
double easeOutBack(double t)
{
    return cubicBezier(0.175, 0.885, 0.32, 1.275, t);
}

// Opacity over the whole effect: full until progress 0.52, then falling to 0 at 1. At 0.76 the
// inner value is 0.24 / 0.48 = 0.5, easeIn gives about 0.32 and the result is about 0.68.
double fade(double p)
{
    return std::clamp(1 - easeIn(std::clamp((p - 0.52) / 0.48, 0.0, 1.0)), 0.0, 1.0);
}

double staggered(double p, double delay)
{
    return std::clamp((p - delay) / (1 - delay), 0.0, 1.0);
}

double SeededRandom::next()
{
    // A small 32-bit mixing generator: fixed-width arithmetic only, so every platform
    // draws the same sequence.
    m_state += 0x6D2B79F5u;
    quint32 z = m_state;
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    z ^= z >> 14;
    // The largest 32-bit value divided by 2^32 stays below 1, so the result lies in [0, 1).
    return double(z) / 4294967296.0;
}

// Samples the curve into segments + 1 points, both ends included; `segments` must be positive
// because it is a divisor. Points are used instead of a painter path so that polylinePrefix can
// cut the line at a given length.
QPolygonF quadratic(QPointF from, QPointF control, QPointF to, int segments)
{
    QPolygonF out;
    out.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i) {
        const double t = double(i) / segments, u = 1 - t;
        out << u * u * from + 2 * u * t * control + t * t * to;
    }
    return out;
}

QPolygonF cubic(QPointF from, QPointF c1, QPointF c2, QPointF to, int segments)
{
    QPolygonF out;
    out.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i) {
        const double t = double(i) / segments, u = 1 - t;
        out << u * u * u * from + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * to;
    }
    return out;
}

qreal polylineLength(const QPolygonF &line)
{
    qreal length = 0;
    for (int i = 1; i < line.size(); ++i) length += QLineF(line[i - 1], line[i]).length();
    return length;
}

// The first part of the line, measured by length and not by number of points. For (0,0), (10,0),
// (10,10) and fraction 0.75, 15 of 20 units remain to be walked: the first segment uses 10, and
// the cut falls halfway into the second, at (10,5). A fraction of 0 or less gives an empty line.
QPolygonF polylinePrefix(const QPolygonF &line, qreal fraction)
{
    if (line.isEmpty() || fraction <= 0) return {};
    if (fraction >= 1) return line;
    qreal left = polylineLength(line) * fraction;
    QPolygonF out{line.first()};
    for (int i = 1; i < line.size(); ++i) {
        const QLineF segment(line[i - 1], line[i]);
        if (segment.length() >= left) {
            // Two equal points make a segment of length 0, which must not become the divisor.
            out << (segment.length() > 0 ? segment.pointAt(left / segment.length()) : line[i]);
            return out;
        }
        left -= segment.length();
        out << line[i];
    }
    // Reached when rounding leaves a tiny remainder after the last segment; the whole line is then
    // the answer.
    return out;
}

// A length of 0 or less yields the first point, one beyond the end the last point, and an empty
// line a default point.
QPointF pointAtLength(const QPolygonF &line, qreal length)
{
    const QPolygonF prefix = polylinePrefix(line, polylineLength(line) > 0 ? length / polylineLength(line) : 0);
    return prefix.isEmpty() ? (line.isEmpty() ? QPointF() : line.first()) : prefix.last();
}

// Replaces the colour's own alpha instead of multiplying it.
QColor withAlpha(const QColor &color, double alpha)
{
    QColor out = color.toRgb();
    out.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return out;
}

// Keeps the accent's hue plus a shift in degrees, replaces its lightness and treats `saturation`
// as a lower limit, so a pale accent still gives visible colours. The double fmod brings negative
// sums back into range: hue 20 with shift -52 is -32 and becomes 328. Qt reports hue -1 for a
// grey, which wraps to 0 here, so greys are shifted from red.
QColor relativeTone(const QColor &accent, double shift, double lightness, double saturation)
{
    const QColor hsl = accent.toHsl();
    const double hue = std::fmod(std::fmod(hsl.hslHueF() * 360.0 + shift, 360.0) + 360.0, 360.0);
    const double s = std::clamp(std::max(saturation, double(hsl.hslSaturationF())), 0.0, 1.0);
    return QColor::fromHslF(float(hue / 360.0), float(s), float(lightness)).toRgb();
}

// fmod keeps the sign, so the hue must not be negative; the palettes pass 18 to 190.
QColor absoluteTone(double hue, double lightness, double saturation)
{
    return QColor::fromHslF(float(std::fmod(hue, 360.0) / 360.0), float(saturation), float(lightness)).toRgb();
}

} // namespace typing_effect_math

using namespace typing_effect_math;

namespace {

using TypingPalette = std::array<QColor, 5>;

constexpr int kTypingFrameSteps = 64;

// A size rounded to a quarter of a unit, for an image key and for the shape drawn into it.
double typingQuarter(double v)
{
    return std::round(v * 4) / 4;
}

// The key has to name everything that changes the picture, because equal keys share one image.
// Alpha is deliberately absent: rgb() drops it, and callers draw the image opaque and pass the
// opacity separately.
QByteArray typingSpriteKey(const char *shape, std::initializer_list<double> sizes, const QColor &color)
{
    QByteArray key(shape);
    for (const double size : sizes) key += '|' + QByteArray::number(size, 'f', 3);
    return key + '|' + QByteArray::number(color.rgb(), 16);
}

QColor typingOpaque(const QColor &color)
{
    return withAlpha(color, 1);
}

// The device scale of the painter under any rotation (for images drawn rotated).
double typingTransformScale(const QPainter &p)
{
    // m11 and m12 are where the x unit vector lands, and its length does not change with rotation:
    // scale 2 turned by 30 degrees gives 1.732 and 1, so 2. Rounding to thousandths removes the
    // noise of sine and cosine, which would otherwise yield a new scale for nearly every angle.
    const QTransform t = p.deviceTransform();
    return std::round(std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()) * 1000) / 1000;
}

QPainterPath typingHeart(QPointF c, qreal s);

// A bubble (a ring with a glint) or a heart of radius `r` from cached images; false when
// the painter cannot take them.
bool paintBubbleImages(QPainter &p, bool heart, QPointF centre, double r, const QColor &color, double alpha)
{
    // Rounding limits the number of different images while the centre stays exact: radius 4.37
    // uses the image for 4.25. The heart's control points reach 1.45 * 0.9 = 1.305 radii sideways,
    // so a half size of 1.5 radii holds it.
    const double qr = typingQuarter(r);
    if (heart)
        return typing_effect_sprites::blit(p, typingSpriteKey("heart", {qr}, color), centre, 1.5 * qr, alpha,
                                           [&](QPainter &q) {
                                               q.setPen(Qt::NoPen);
                                               q.setBrush(color);
                                               q.drawPath(typingHeart(QPointF(0, 0), 0.9 * qr));
                                           });
    // The ring and its glint are one image: the glint's alpha is 0.8 of the ring's, and
    // one opacity scales both.
    const double dot = std::max(0.8, 0.14 * qr);
    // The extra unit of half size leaves room for the outer half of the 1.2 wide pen, 0.6.
    return typing_effect_sprites::blit(p, typingSpriteKey("bubble", {qr}, color), centre, qr + 1, alpha,
                                       [&](QPainter &q) {
                                           q.setPen(QPen(color, 1.2));
                                           q.setBrush(Qt::NoBrush);
                                           q.drawEllipse(QPointF(0, 0), qr, qr);
                                           q.setPen(Qt::NoPen);
                                           q.setBrush(withAlpha(color, 0.8));
                                           q.drawEllipse(QPointF(-0.28 * qr, -0.3 * qr), dot, dot);
                                       });
}

// Blends each channel linearly: x = 0 keeps the accent and 1 gives white, so a channel of 0.2 with
// x = 0.5 becomes 0.6.
QColor typingTowardWhite(const QColor &accent, double x)
{
    const QColor c = accent.toRgb();
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * x), float(c.greenF() + (1 - c.greenF()) * x),
                            float(c.blueF() + (1 - c.blueF()) * x));
}

TypingPalette typingRelativePalette(const QColor &accent, std::array<double, 5> shifts, double lightness,
                                    double saturation)
{
    TypingPalette out;
    for (size_t i = 0; i < 5; ++i) out[i] = relativeTone(accent, shifts[i], lightness, saturation);
    return out;
}

// The meaning of a slot belongs to the routine that reads it, so reordering entries recolours
// particular parts. For glyphEcho the last two slots, and for brushSweep the first and last, are
// not read and just fill the array. inkRipple draws with the font colour and asks for no palette.
TypingPalette typingPalette(TypingEffectType effect, const QColor &accent)
{
    switch (effect) {
    case TypingEffectType::confetti: return typingRelativePalette(accent, {-52, 0, 48, 126, 205}, 0.58, 0.72);
    case TypingEffectType::starlight: return typingRelativePalette(accent, {-30, -12, 0, 22, 42}, 0.62, 0.64);
    case TypingEffectType::bubbles: return typingRelativePalette(accent, {72, 92, 112, 132, 152}, 0.62, 0.68);
    case TypingEffectType::glyphEcho:
        return {relativeTone(accent, -34, 0.58), accent, relativeTone(accent, 92, 0.6), accent, accent};
    case TypingEffectType::aurora: return typingRelativePalette(accent, {-58, -30, 0, 38, 68}, 0.58, 0.66);
    case TypingEffectType::pixelPulse: return typingRelativePalette(accent, {-36, 0, 76, 148, 214}, 0.58, 0.76);
    case TypingEffectType::brushSweep:
        return {accent, absoluteTone(38, 0.56, 0.7), accent, absoluteTone(18, 0.56, 0.64), accent};
    case TypingEffectType::clockwork:
        return {absoluteTone(32, 0.56, 0.7), absoluteTone(40, 0.56, 0.7), absoluteTone(48, 0.56, 0.7),
                absoluteTone(56, 0.56, 0.7), absoluteTone(64, 0.56, 0.7)};
    case TypingEffectType::lightning:
        return {absoluteTone(190, 0.58, 0.78), accent, typingTowardWhite(accent, 0.26), accent,
                typingTowardWhite(accent, 0.48)};
    default: return {accent, accent, accent, accent, accent};
    }
}

// Four long points alternate with four inner corners at 0.28 of the radius. Subtracting a quarter
// turn puts the first point at the top, as y grows downwards.
QPolygonF typingStar(QPointF centre, qreal radius)
{
    QPolygonF star;
    for (int j = 0; j < 8; ++j) {
        const double angle = j * M_PI / 4 - M_PI / 2;
        const double r = j % 2 == 0 ? radius : 0.28 * radius;
        star << centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
    }
    return star;
}

// Starts at the bottom tip, goes up the left lobe, through the notch and down the right lobe. Both
// control points of the middle curve coincide at cy - 0.42 s, which pulls it down into the notch.
QPainterPath typingHeart(QPointF c, qreal s)
{
    const qreal cx = c.x(), cy = c.y();
    QPainterPath heart(QPointF(cx, cy + s));
    heart.cubicTo(QPointF(cx - 1.45 * s, cy + 0.1 * s), QPointF(cx - s, cy - s), QPointF(cx - 0.38 * s, cy - 0.62 * s));
    heart.cubicTo(QPointF(cx, cy - 0.42 * s), QPointF(cx, cy - 0.42 * s), QPointF(cx + 0.38 * s, cy - 0.62 * s));
    heart.cubicTo(QPointF(cx + s, cy - s), QPointF(cx + 1.45 * s, cy + 0.1 * s), QPointF(cx, cy + s));
    heart.closeSubpath();
    return heart;
}

// Centred on (0, 0), so the caller translates the painter first. Angles are in radians, and a
// positive sweep runs clockwise on screen.
QPolygonF typingArc(qreal radius, double from, double sweep)
{
    QPolygonF arc;
    const int segments = 40;
    for (int i = 0; i <= segments; ++i) {
        const double a = from + sweep * i / segments;
        arc << QPointF(std::cos(a) * radius, std::sin(a) * radius);
    }
    return arc;
}

void typingStroke(QPainter &p, const QPolygonF &line, const QBrush &brush, qreal width, Qt::PenCapStyle cap,
                  Qt::PenJoinStyle join = Qt::RoundJoin)
{
    // A part that has not started yet arrives as an empty prefix and is skipped here.
    if (line.size() < 2) return;
    QPen pen(brush, width, Qt::SolidLine, cap, join);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
}

} // namespace

// The routines dereference the origin without a check of their own, so this test has to come
// before them. Progress 1 draws nothing, which is how the last repaint of an effect erases it.
bool TypingEffectPainter::drawsAnything() const
{
    if (!m_frame.origin || m_frame.effect == TypingEffectType::off || m_frame.progress >= 1) return false;
    if (m_frame.effect == TypingEffectType::glyphEcho && m_frame.glyph.isEmpty()) return false;
    return true;
}

// The overlay invalidates this box, and whole-frame images are made with the same half size of
// 100. A routine that draws farther out would be cut off there or leave remains, so its reach and
// these numbers have to change together.
QRectF TypingEffectPainter::effectBounds(QPointF origin)
{
    return QRectF(origin.x() - 100, origin.y() - 100, 200, 200);
}

void TypingEffectPainter::paint(QPainter &painter, const QRectF &overlay) const
{
    // Images are used on the raster engine alone; with another engine, or none, the shapes are
    // drawn directly.
    const QPaintEngine *engine = painter.paintEngine();
    paintClipped(painter, overlay, engine && engine->type() == QPaintEngine::Raster);
}

void TypingEffectPainter::paintDirectly(QPainter &painter, const QRectF &overlay) const
{
    paintClipped(painter, overlay, false);
}

void TypingEffectPainter::paintClipped(QPainter &painter, const QRectF &overlay, bool sprites) const
{
    if (!drawsAnything()) return;
    painter.save();
    // Intersecting keeps a clip the caller has already set, which replacing it would lose.
    painter.setClipRect(overlay, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The routines read this flag to choose between images and shapes, so it holds just for this
    // call and is reset before returning.
    m_sprites = sprites;
    if (!sprites || !paintFromFrameImage(painter)) paintEffect(painter);
    m_sprites = false;
    painter.restore();
}

void TypingEffectPainter::paintEffect(QPainter &painter) const
{
    switch (m_frame.effect) {
    case TypingEffectType::confetti: paintConfetti(painter); break;
    case TypingEffectType::inkRipple: paintInkRipple(painter); break;
    case TypingEffectType::starlight: paintStarlight(painter); break;
    case TypingEffectType::bubbles: paintBubbles(painter); break;
    case TypingEffectType::glyphEcho: paintGlyphEcho(painter); break;
    case TypingEffectType::aurora: paintAurora(painter); break;
    case TypingEffectType::pixelPulse: paintPixelPulse(painter); break;
    case TypingEffectType::brushSweep: paintBrushSweep(painter); break;
    case TypingEffectType::clockwork: paintClockwork(painter); break;
    case TypingEffectType::lightning: paintLightning(painter); break;
    case TypingEffectType::off: break;
    }
}

bool TypingEffectPainter::paintFromFrameImage(QPainter &p) const
{
    switch (m_frame.effect) {
    case TypingEffectType::starlight:
    case TypingEffectType::aurora:
    case TypingEffectType::brushSweep:
    case TypingEffectType::clockwork:
    case TypingEffectType::lightning: break;
    // confetti, inkRipple and bubbles depend on the seed and glyphEcho on the glyph. Neither is
    // part of the key below, so a shared image would show the wrong particles or letter.
    // pixelPulse is drawn directly as well.
    default: return false;
    }
    // One image per 64th of the effect: about one per frame at 60 Hz.
    const int step = std::clamp(int(std::lround(m_frame.progress * kTypingFrameSteps)), 0, kTypingFrameSteps - 1);
    // Progress is moved to the step the image stands for: 0.3 * 64 = 19.2 becomes step 19, so
    // 0.296875. Values near the end stay at step 63. With the origin at (0, 0) the image does not
    // depend on the caret and can be reused anywhere.
    TypingEffectFrame frame = m_frame;
    frame.progress = double(step) / kTypingFrameSteps;
    frame.origin = QPointF(0, 0);
    // Effect, step and both colours are the inputs these five routines read. One that starts to
    // use another frame field needs that field in the key, or it will get stale images.
    const QByteArray key = QByteArray("frame|") + QByteArray::number(int(m_frame.effect)) + '|' +
                           QByteArray::number(step) + '|' + QByteArray::number(m_frame.accentColor.rgba(), 16) + '|' +
                           QByteArray::number(m_frame.fontColor.rgb(), 16);
    const TypingEffectPainter local(std::move(frame));
    // Opacity is 1 because the fading is already drawn into the image of each step.
    return typing_effect_sprites::blit(p, key, *m_frame.origin, 100, 1, [&local](QPainter &q) { local.paintEffect(q); });
}

void TypingEffectPainter::paintConfetti(QPainter &p) const
{
    const double t = m_frame.progress, e = easeOutCubic(t), f = fade(t);
    const QPointF o = *m_frame.origin;
    const TypingPalette colors = typingPalette(m_frame.effect, m_frame.accentColor);
    SeededRandom random(m_frame.seed);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 16; ++k) {
        // Six numbers are taken for each piece whatever its shape, so piece k gets the same ones
        // in every frame.
        const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(),
                     u5 = random.next(), u6 = random.next();
        // Angles from -pi to 0 point upwards, so the pieces burst out above the caret.
        const double theta = M_PI * u1 - M_PI;
        const double distance = 24 + 58 * u2;
        const double w = 3.5 + 5 * u3, h = 2.5 + 6 * u4;
        p.save();
        // The eased distance brakes the burst, while 34 * t * t pulls the piece down ever faster
        // like gravity, by 34 units at the end.
        p.translate(o.x() + std::cos(theta) * distance * e, o.y() + std::sin(theta) * distance * e + 34 * t * t);
        p.rotate(qRadiansToDegrees(M_PI * u5 + (2 + 4 * u6) * t));
        const auto draw = [k](QPainter &q, double w, double h) {
            switch (k % 3) {
            case 0: q.drawPolygon(QPolygonF{QPointF(0, -h), QPointF(w, h), QPointF(-w, h)}); break;
            case 1: q.drawEllipse(QPointF(0, 0), w / 2, w / 2); break;
            default: q.drawRoundedRect(QRectF(-w / 2, -h / 2, w, h), 1.2, 1.2); break;
            }
        };
        if (m_sprites) {
            // Sizes to half a unit: confetti is small and turning, and the images stay few.
            const double qw = std::round(w * 2) / 2, qh = k % 3 == 1 ? qw : std::round(h * 2) / 2;
            // Each shape fills its size differently: the triangle reaches w and h to both sides,
            // the circle has w as its diameter and the rectangle is w by h. The box has to match
            // what draw produces, or the image would be cut. Circles ignore the height, so their
            // qh equals qw and does not multiply the keys.
            const QRectF bounds = k % 3 == 0   ? QRectF(-qw, -qh, 2 * qw, 2 * qh)
                                  : k % 3 == 1 ? QRectF(-qw / 2, -qw / 2, qw, qw)
                                               : QRectF(-qw / 2, -qh / 2, qw, qh);
            const QColor color = typingOpaque(colors[k % 5]);
            typing_effect_sprites::drawTransformed(
                p, typingSpriteKey("confetti", {double(k % 3), qw, qh}, color), bounds, typingTransformScale(p),
                0.82 * f, [&](QPainter &q) {
                    q.setPen(Qt::NoPen);
                    q.setBrush(color);
                    draw(q, qw, qh);
                });
        } else {
            p.setBrush(withAlpha(colors[k % 5], 0.82 * f));
            draw(p, w, h);
        }
        p.restore();
    }
}

void TypingEffectPainter::paintInkRipple(QPainter &p) const
{
    const double t = m_frame.progress, e = easeOutCubic(t), f = fade(t);
    const QPointF o = *m_frame.origin;
    for (int k = 0; k < 3; ++k) {
        // The rings start at 0, 0.09 and 0.18. Their alpha runs out through 1 - local instead of
        // fade, but the radius follows the shared curve, so a later ring appears already widened.
        // They end at radius 25, 33 and 41.
        const double local = staggered(t, 0.09 * k);
        if (local <= 0) continue;
        const double alpha = (0.34 - 0.07 * k) * (1 - local);
        const double width = std::max(0.8, 3.2 - 2.2 * local);
        const double r = 5 + (20 + 8 * k) * e;
        if (m_sprites) {
            // If the blit is refused, control falls through to the direct drawing below with the
            // unrounded sizes.
            const double qr = typingQuarter(r), qwidth = std::round(width * 20) / 20;
            const QColor color = typingOpaque(m_frame.fontColor);
            if (typing_effect_sprites::blit(p, typingSpriteKey("ring", {qr, qwidth}, color), o, qr + qwidth, alpha,
                                            [&](QPainter &q) {
                                                q.setPen(QPen(color, qwidth));
                                                q.setBrush(Qt::NoBrush);
                                                q.drawEllipse(QPointF(0, 0), qr, qr);
                                            }))
                continue;
        }
        p.setPen(QPen(withAlpha(m_frame.fontColor, alpha), width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(o, r, r);
    }
    SeededRandom random(m_frame.seed);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 9; ++k) {
        // Drawn before the image attempt, so its outcome cannot shift the numbers of the following
        // drops.
        const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
        const double distance = (9 + 34 * u2) * e;
        const double theta = 2 * M_PI * u1;
        const double r = (1.2 + 3.2 * u3) * (1 - 0.45 * t);
        // The factor 0.72 flattens the spray into an ellipse.
        const QPointF centre(o.x() + std::cos(theta) * distance, o.y() + 0.72 * std::sin(theta) * distance);
        const double alpha = (0.42 + 0.28 * u4) * f;
        if (m_sprites) {
            const double qr = typingQuarter(r);
            const QColor color = typingOpaque(m_frame.fontColor);
            if (typing_effect_sprites::blit(p, typingSpriteKey("dot", {qr}, color), centre, qr, alpha,
                                            [&](QPainter &q) {
                                                q.setPen(Qt::NoPen);
                                                q.setBrush(color);
                                                q.drawEllipse(QPointF(0, 0), qr, qr);
                                            }))
                continue;
        }
        p.setBrush(withAlpha(m_frame.fontColor, alpha));
        p.drawEllipse(centre, r, r);
    }
}

void TypingEffectPainter::paintStarlight(QPainter &p) const
{
    const double t = m_frame.progress, e = easeOutCubic(t), f = fade(t);
    const QPointF o = *m_frame.origin;
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    // The trail is built at full length in every frame, and e decides how much of it is shown.
    const QPolygonF trail = quadratic(o + QPointF(-42, 17), o + QPointF(-2, -35), o + QPointF(48, -8));
    const qreal length = polylineLength(trail);
    QLinearGradient gradient(o + QPointF(-50, 35), o + QPointF(50, -35));
    gradient.setColorAt(0, withAlpha(c[3], 0.05));
    gradient.setColorAt(0.55, withAlpha(c[1], 0.9 * f));
    gradient.setColorAt(1, withAlpha(c[4], 0.75 * f));
    typingStroke(p, polylinePrefix(trail, e), gradient, 3.2 * f, Qt::RoundCap);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c[1], f));
    // The star sits at the same length where the prefix ends, so it leads the line. It shrinks
    // from radius 7 to 4 as the effect fades.
    p.drawPolygon(typingStar(pointAtLength(trail, length * e), 4 + 3 * f));
    for (int k = 0; k < 5; ++k) {
        if (t <= 0.04 * k) continue;
        p.setBrush(withAlpha(c[(k + 2) % 5], 0.75 * f));
        // Each small star has its stop at 0.12 + 0.16 k of the trail. Until e gets there the
        // minimum lets it ride with the leading star: with e = 0.3, stars 0 and 1 rest at 0.12 and
        // 0.28, and star 2 is still at 0.3.
        p.drawPolygon(typingStar(pointAtLength(trail, std::min(0.12 + 0.16 * k, e) * length), k % 2 == 0 ? 1.8 : 2.8));
    }
}

void TypingEffectPainter::paintBubbles(QPainter &p) const
{
    const double time = m_frame.progress;
    const QPointF o = *m_frame.origin;
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    SeededRandom random(m_frame.seed);
    for (int k = 0; k < 9; ++k) {
        const double t = staggered(time, 0.035 * k);
        // Delays grow with k, so the bubbles skipped in a frame are the last ones, and the numbers
        // of those already rising stay the same.
        if (t <= 0) continue; // later bubbles start later: the skipped ones draw no numbers
        const double g = easeOut(t);
        const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(),
                     u5 = random.next();
        // The rise ends between 38 and 86 units, and the drift moves the whole path by at most 13
        // to either side.
        const double rise = g * (38 + 48 * u1), phase = M_PI * u2, amplitude = 8 + 12 * u3, drift = 26 * (u4 - 0.5);
        const double r = 3 + 6 * u5 + 2 * t;
        const QPointF centre(o.x() + std::sin(1.5 * M_PI * t + phase) * amplitude + drift, o.y() - rise);
        const double alpha = 0.62 * (1 - t);
        const QColor color = withAlpha(c[(k + 3) % 5], alpha);
        // The opaque colour goes into the image and alpha is applied on drawing, so one image
        // serves the whole fade. On failure the same bubble is drawn as shapes.
        if (m_sprites && paintBubbleImages(p, k == 2 || k == 7, centre, r, typingOpaque(color), alpha)) continue;
        if (k == 2 || k == 7) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(typingHeart(centre, 0.9 * r));
            continue;
        }
        p.setPen(QPen(color, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c[(k + 3) % 5], 0.8 * alpha));
        const double dot = std::max(0.8, 0.14 * r);
        p.drawEllipse(QPointF(centre.x() - 0.28 * r, centre.y() - 0.3 * r), dot, dot);
    }
}

void TypingEffectPainter::paintGlyphEcho(QPainter &p) const
{
    if (m_frame.glyph.isEmpty()) return;
    const QPointF o = *m_frame.origin;
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    QFont font = m_frame.font;
    // A font set in points reports no pixel size, so points are converted at 96 per inch: 12 pt
    // gives 16, and 1.08 * 16 = 17.28 is rounded to 17. If neither size is set, 16 is assumed.
    const double base = font.pixelSize() > 0 ? font.pixelSize() : (font.pointSizeF() > 0 ? font.pointSizeF() * 4 / 3 : 16);
    font.setPixelSize(std::max(1, int(std::lround(1.08 * base))));
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(m_frame.glyph), h = metrics.height();
    p.setFont(font);
    p.setLayoutDirection(m_frame.direction);
    for (int k = 0; k < 3; ++k) {
        const double t = staggered(m_frame.progress, 0.08 * k);
        if (t <= 0) continue;
        const double q = easeIn(t);
        p.save();
        // The echoes start to the left of the caret and above it, 4 units apart, and climb 25, 32
        // and 39 units. Translating before scaling makes each one grow around its own centre.
        p.translate(o.x() - 0.72 * w + 4 * (k - 1), o.y() - 0.55 * h - t * (25 + 7 * k));
        const double scale = 0.82 + (0.62 + 0.12 * k) * t;
        p.scale(scale, scale);
        // The starting alphas are 0.8, 0.64 and 0.48, so later echoes are fainter, and each
        // reaches 0 at the end of its own progress.
        p.setPen(withAlpha(c[k], (1 - q) * (0.8 - 0.16 * k)));
        p.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter | Qt::TextSingleLine, m_frame.glyph);
        p.restore();
    }
}

void TypingEffectPainter::paintAurora(QPainter &p) const
{
    const double t = m_frame.progress, e = easeOutCubic(t), f = fade(t);
    const QPointF o = *m_frame.origin + QPointF(0, -6);
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 3; ++k) {
        const double side = k % 2 == 0 ? 1 : -1;
        const double bx = o.x() + 17 * (k - 1), w = (10 + 3 * k) / 2.0, fy = o.y() + (14 + 3 * k) * e;
        // The tip sways by up to 9 units while it climbs 26, 39 or 52. The 1.2 * k offset keeps
        // the three curtains out of step, and `side` mirrors the middle one.
        const double tx = bx + 9 * side * std::sin(1.2 * k + 1.8 * M_PI * t), ty = o.y() - (26 + 13 * k) * e;
        QPainterPath curtain(QPointF(bx - w, fy));
        curtain.cubicTo(QPointF(bx - 16 * side, o.y() - 5), QPointF(tx - 10 * side, ty + 18), QPointF(tx, ty));
        curtain.cubicTo(QPointF(tx + 10 + 3 * k, ty + 17), QPointF(bx + 13 * side, o.y() - 2), QPointF(bx + w, fy));
        curtain.closeSubpath();
        QLinearGradient gradient(QPointF(bx, fy), QPointF(tx, ty));
        // The gradient runs from the foot to the moving tip, so its axis must be rebuilt with the
        // tip in each frame.
        gradient.setColorAt(0, withAlpha(c[(k + 3) % 5], 0.05));
        gradient.setColorAt(1, withAlpha(c[k], 0.36 * f));
        p.setBrush(gradient);
        p.drawPath(curtain);
    }
}

void TypingEffectPainter::paintPixelPulse(QPainter &p) const
{
    const double time = m_frame.progress, f = fade(time);
    const QPointF centre = *m_frame.origin + QPointF(24, -4);
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    const double spacing = 8 + 3 * easeOut(time);
    p.setPen(Qt::NoPen);
    for (int r = -2; r <= 2; ++r) {
        for (int col = -2; col <= 2; ++col) {
            const double d = std::sqrt(double(r * r + col * col));
            // The distance from the middle delays a cell, so the pulse spreads outwards as a ring.
            // The middle cell is done at 1 / 1.55 = 0.65 and the corners, at distance 2.83, at
            // about 0.83, both before the effect ends.
            const double t = std::clamp(1.55 * time - 0.1 * d, 0.0, 1.0);
            const double pulse = std::clamp(std::sin(M_PI * t), 0.0, 1.0);
            if (pulse <= 0.01) continue;
            const double h = std::clamp(5.5 - 0.45 * d, 2.0, 5.5);
            // The middle cell grows to at most 5.5 + 2.5 = 8, and the spacing starts at 8 and
            // widens, so cells do not overlap.
            const double side = h * pulse + 2.5;
            const QPointF at = centre + QPointF(col * spacing, r * spacing);
            p.setBrush(withAlpha(c[(std::abs(r) + std::abs(col) + 1) % 5], 0.78 * pulse * f));
            p.drawRoundedRect(QRectF(at.x() - side / 2, at.y() - side / 2, side, side), 1.2, 1.2);
        }
    }
}

void TypingEffectPainter::paintBrushSweep(QPainter &p) const
{
    const double time = m_frame.progress, f = fade(time);
    const QPointF o = *m_frame.origin + QPointF(0, -12);
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    const QPolygonF strokes[] = {
        cubic(o + QPointF(-46, 14), o + QPointF(-21, -13), o + QPointF(13, -20), o + QPointF(46, -6)),
        quadratic(o + QPointF(-31, 25), o + QPointF(3, 1), o + QPointF(39, 9)),
        quadratic(o + QPointF(-17, -29), o + QPointF(-4, -5), o + QPointF(18, 25)),
    };
    for (int k = 0; k < 3; ++k) {
        const double t = staggered(time, 0.055 * k);
        if (t <= 0) continue;
        QLinearGradient gradient(o + QPointF(-46, 20), o + QPointF(46, -16));
        gradient.setColorAt(0, withAlpha(m_frame.fontColor, 0.48 * f));
        gradient.setColorAt(1, withAlpha(c[(k + 1) % 5], 0.28 * f));
        // The strokes are 6.2, 4.5 and 2.8 wide and start one after another; each is revealed
        // along its length by its own eased progress.
        typingStroke(p, polylinePrefix(strokes[k], easeOutCubic(t)), gradient, 6.2 - 1.7 * k, Qt::RoundCap);
    }
}

void TypingEffectPainter::paintClockwork(QPainter &p) const
{
    const double time = m_frame.progress, e = easeOutCubic(time), f = fade(time);
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    // The dial is fully grown at progress 0.72, and the minimum holds it there. The clamp cuts off
    // the overshoot of easeOutBack, so the radius d goes from 12 to 32 and not beyond.
    const double s = std::clamp(easeOutBack(std::min(time, 0.72) / 0.72), 0.0, 1.0);
    const double d = 12 + 20 * s;
    p.save();
    p.translate(*m_frame.origin);
    // The dial starts turned back by 0.16 radians, about 9 degrees, and straightens as it grows.
    p.rotate(qRadiansToDegrees(-0.16 * (1 - s)));
    typingStroke(p, typingArc(d, -0.88 * M_PI, 1.18 * M_PI), withAlpha(c[1], 0.66 * f), 1.4, Qt::RoundCap);
    typingStroke(p, typingArc(d - 7, 0.12 * M_PI, 1.34 * M_PI), withAlpha(m_frame.fontColor, 0.42 * f), 1.4,
                 Qt::RoundCap);
    for (int k = 0; k < 16; ++k) {
        // Each mark starts 0.008 after the one before and takes 0.38, so the last begins at 0.12
        // and is complete at 0.5.
        const double l = easeOutCubic(std::clamp((time - 0.008 * k) / 0.38, 0.0, 1.0));
        if (l <= 0) continue;
        const bool major = k % 4 == 0;
        const double length = (major ? 6 : 3.5) * l;
        const double angle = k * 2 * M_PI / 16;
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.setPen(QPen(withAlpha(c[(k / 4 + 2) % 5], 0.72 * f), major ? 1.8 : 1.0, Qt::SolidLine, Qt::FlatCap));
        // Marks are fixed at the outer radius and grow inwards; every fourth is longer and wider.
        p.drawLine(dir * (d - length), dir * d);
    }
    const auto hand = [&](double angle, double length, double width) {
        p.setPen(QPen(withAlpha(c[1], 0.74 * f), width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 0), QPointF(std::cos(angle), std::sin(angle)) * length);
    };
    hand(-0.62, 18 * s, 1.8);
    hand(2.24, 11 * s, 1.2);
    // This turn is added to the painter after the arcs, marks and hands are drawn, so it moves
    // just the centre piece. A quarter turn brings the diamond back to the same outline.
    p.rotate(qRadiansToDegrees(0.5 * M_PI * e));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c[3], 0.76 * f));
    p.drawPolygon(QPolygonF{QPointF(0, -5 * s), QPointF(5 * s, 0), QPointF(0, 5 * s), QPointF(-5 * s, 0)});
    p.setBrush(withAlpha(c[0], 0.88 * f));
    p.drawEllipse(QPointF(0, 0), 1.7 * s, 1.7 * s);
    p.restore();
}

void TypingEffectPainter::paintLightning(QPainter &p) const
{
    const double time = m_frame.progress, f = fade(time);
    const QPointF o = *m_frame.origin;
    const TypingPalette c = typingPalette(m_frame.effect, m_frame.accentColor);
    const QPolygonF bolt{o + QPointF(-19, -38), o + QPointF(-5, -17), o + QPointF(-13, -10),
                         o + QPointF(7, 3),     o + QPointF(-2, 11),  o + QPointF(22, 37)};
    const QPolygonF left{o + QPointF(-8, -13), o + QPointF(-29, -3), o + QPointF(-23, 6)};
    const QPolygonF right{o + QPointF(4, 2), o + QPointF(31, -8), o + QPointF(27, 5)};
    // The branches start at 0.13 and end at 0.13 + 0.49 = 0.62, the moment the main bolt is
    // complete. Their progress is linear, the bolt's is eased.
    const double branch = std::clamp((time - 0.13) / 0.49, 0.0, 1.0);
    const struct {
        const QPolygonF *line;
        double fraction;
        QColor core;
    } pieces[] = {
        {&bolt, easeOutCubic(std::clamp(time / 0.62, 0.0, 1.0)), c[2]},
        {&left, branch, c[4]},
        {&right, branch, c[0]},
    };
    for (const auto &piece : pieces) {
        if (piece.fraction <= 0) continue;
        const QPolygonF shown = polylinePrefix(*piece.line, piece.fraction);
        // The wide faint stroke goes down first as a glow, and the thin bright core is laid over
        // it; the other order would tint the core.
        typingStroke(p, shown, withAlpha(m_frame.accentColor, 0.14 * f), 6.0, Qt::SquareCap, Qt::BevelJoin);
        typingStroke(p, shown, withAlpha(piece.core, 0.86 * f), 1.8, Qt::SquareCap, Qt::BevelJoin);
    }
}
