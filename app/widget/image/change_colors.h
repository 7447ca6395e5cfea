#pragma once

// Colour effects of the free-crop dialog: a picture drawn through, in this order, its
// opacity, a hue rotation, a saturation change and a brightness change, each a 4 × 5
// colour matrix on unpremultiplied colours (offsets on the 0 … 255 scale).

#include <QImage>

#include <array>

// Rows red, green, blue, alpha; each row: the factors of red, green, blue, alpha and
// an offset.
using ColorMatrix = std::array<double, 20>;

class ColorFilterGenerator {
public:
    static ColorMatrix identity();
    // v in −1 … 1; exactly 0 gives the identity.
    static ColorMatrix hue(double v);
    static ColorMatrix saturation(double v);
    static ColorMatrix brightness(double v);
    // The saturation factor f of `saturation` (v is first raised to −1 when below).
    static double saturationFactor(double v);
    // One colour through a matrix, each channel clamped to 0 … 255.
    static std::array<double, 4> apply(const ColorMatrix &m, std::array<double, 4> rgba);
};

class ChangeColors {
public:
    double brightness = 0;
    double saturation = 0;
    double hue = 0;
    double opacity = 1;

    bool isIdentity() const { return brightness == 0 && saturation == 0 && hue == 0 && opacity >= 1; }
    // The picture through the effects (a copy; the input stays as it is).
    QImage apply(const QImage &image) const;
    // One colour through the effects.
    QColor apply(const QColor &color) const;
};

// A Gaussian blur of `sigma` pixels in both directions (three box passes, edges
// clamped), in place. Nothing happens for sigma ≤ 0.
void gaussianBlur(QImage &image, double sigma);
