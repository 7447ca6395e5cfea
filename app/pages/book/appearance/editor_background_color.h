#pragma once

// Colour arithmetic of the editor chrome: colours as four real components (alpha, red,
// green, blue in 0..1) so that chains of compositions and interpolations do not lose
// precision to 8-bit rounding between steps.

#include <QColor>
#include <QRgb>

struct RgbaF {
    double a = 0.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    static RgbaF fromArgb(QRgb argb);
    static RgbaF fromColor(const QColor &color);
    // Each component rounded to 8 bits.
    QRgb toArgb() const;
    QColor toColor() const;

    // The same red, green and blue with the alpha replaced (not multiplied).
    RgbaF withAlpha(double alpha) const { return RgbaF{alpha, r, g, b}; }

    bool operator==(const RgbaF &) const = default;
};

namespace EditorColorMath {

// Each component x·(1 − t) + y·t, clamped to 0..1.
RgbaF lerp(const RgbaF &x, const RgbaF &y, double t);
// Source-over composition of `top` over `bottom`.
RgbaF compositeOver(const RgbaF &top, const RgbaF &bottom);
// sRGB component (0..1) to linear light, and back.
double srgbToLinear(double c);
double linearToSrgb(double x);
// WCAG 2.0 relative luminance; alpha is ignored.
double relativeLuminance(const RgbaF &color);
// (lighter + 0.05) / (darker + 0.05) of the two luminances.
double contrastRatio(double l1, double l2);

} // namespace EditorColorMath
