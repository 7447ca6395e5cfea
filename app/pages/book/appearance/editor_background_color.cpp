/*
 * Converts colours between 8-bit or QColor form and four doubles, and does the blending and
 * luminance arithmetic on them. The blends clamp each mixed component to 0..1, while the sRGB
 * transfer functions and contrastRatio use their input as given.
 */
#include "pages/book/appearance/editor_background_color.h"

#include <algorithm>
#include <cmath>

namespace {

double clampUnitComponent(double v)
{
    // Comparisons with NaN are false, so std::clamp would hand it back and the rounding to int
    // would have no defined result.
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

int eightBitOf(double v) { return int(std::lround(clampUnitComponent(v) * 255.0)); }

} // namespace

RgbaF RgbaF::fromArgb(QRgb argb)
{
    return RgbaF{qAlpha(argb) / 255.0, qRed(argb) / 255.0, qGreen(argb) / 255.0, qBlue(argb) / 255.0};
}

RgbaF RgbaF::fromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return RgbaF{rgb.alphaF(), rgb.redF(), rgb.greenF(), rgb.blueF()};
}

QRgb RgbaF::toArgb() const { return qRgba(eightBitOf(r), eightBitOf(g), eightBitOf(b), eightBitOf(a)); }

QColor RgbaF::toColor() const
{
    QColor c;
    c.setRgbF(float(clampUnitComponent(r)), float(clampUnitComponent(g)), float(clampUnitComponent(b)),
              float(clampUnitComponent(a)));
    return c;
}

namespace EditorColorMath {

RgbaF lerp(const RgbaF &x, const RgbaF &y, double t)
{
    auto mix = [t](double p, double q) { return clampUnitComponent(p * (1.0 - t) + q * t); };
    return RgbaF{mix(x.a, y.a), mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
}

RgbaF compositeOver(const RgbaF &top, const RgbaF &bottom)
{
    const double a = clampUnitComponent(top.a);
    // A fully transparent top returns the bottom exactly as it came, unclamped.
    if (a <= 0.0) return bottom;
    const double b = clampUnitComponent(bottom.a);
    const double outAlpha = a + b * (1.0 - a);
    if (outAlpha <= 0.0) return RgbaF{};
    // Components are not premultiplied, so each is weighted by its alpha and divided by the joint
    // one. Red over blue, both at alpha 0.5, gives outAlpha 0.75, red 0.667 and blue 0.333.
    auto mix = [&](double x, double y) { return clampUnitComponent((x * a + y * b * (1.0 - a)) / outAlpha); };
    return RgbaF{outAlpha, mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double relativeLuminance(const RgbaF &color)
{
    return 0.2126 * srgbToLinear(clampUnitComponent(color.r)) + 0.7152 * srgbToLinear(clampUnitComponent(color.g))
           + 0.0722 * srgbToLinear(clampUnitComponent(color.b));
}

double contrastRatio(double l1, double l2)
{
    // The order of arguments does not matter; luminances 1 and 0 give 1.05 / 0.05 = 21.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

} // namespace EditorColorMath
