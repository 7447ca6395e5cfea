/*
 * Recolours single colours and whole pictures with 4 × 5 matrices, and blurs pictures in place.
 * Both apply() overloads of ChangeColors build the matrix list once and send each colour through
 * throughColorStages, so a colour and a picture get the same treatment. The blur is separate from
 * that: it takes the four channels one after the other through three pairs of box passes, whose
 * widths are derived from sigma.
 */
#include "widget/image/change_colors.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

ColorMatrix ColorFilterGenerator::identity()
{
    return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
}

ColorMatrix ColorFilterGenerator::hue(double v)
{
    if (v == 0) return identity();
    // v counts half turns: 1 and −1 both mean 180°, 0.5 means 90°.
    const double a = v * M_PI;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The factors of a colour row add up to 1 at any angle, because the cosine and sine parts
    // cancel out. That keeps greys unchanged; altering one number alone would tint them.
    return {0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s, 0, 0,
            0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s, 0, 0,
            0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s, 0, 0,
            0, 0, 0, 1, 0};
}

double ColorFilterGenerator::saturationFactor(double v)
{
    v = std::max(v, -1.0);
    // Steeper upwards than downwards: −1 gives 0 (grey), −0.5 gives 0.5, 0.5 gives 2.5 and 1 gives
    // 4.
    return v > 0 ? 1 + 3 * v : 1 + v;
}

ColorMatrix ColorFilterGenerator::saturation(double v)
{
    if (v == 0) return identity();
    const double f = saturationFactor(v);
    // The three weights add up to 1, so a row sums to (1 − f) + f = 1 and greys stay as they are.
    // With f = 0 the colour rows become equal, which leaves pure grey.
    const double r = 0.3086 * (1 - f);
    const double g = 0.6094 * (1 - f);
    const double b = 0.082 * (1 - f);
    return {r + f, g, b, 0, 0, r, g + f, b, 0, 0, r, g, b + f, 0, 0, 0, 0, 0, 1, 0};
}

ColorMatrix ColorFilterGenerator::brightness(double v)
{
    if (v == 0) return identity();
    // Uneven on purpose of range: 1 adds 100, while −1 subtracts 255 and so turns any colour
    // black.
    const double o = v > 0 ? 100 * v : 255 * v;
    return {1, 0, 0, 0, o, 0, 1, 0, 0, o, 0, 0, 1, 0, o, 0, 0, 0, 1, 0};
}

std::array<double, 4> ColorFilterGenerator::apply(const ColorMatrix &m, std::array<double, 4> c)
{
    std::array<double, 4> out{};
    for (int row = 0; row < 4; ++row) {
        const double *r = &m[row * 5];
        out[row] = std::clamp(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4], 0.0, 255.0);
    }
    return out;
}

namespace {

// The stages in their order, the identity ones left out.
std::vector<ColorMatrix> colorEffectStages(const ChangeColors &e)
{
    std::vector<ColorMatrix> list;
    if (e.hue != 0) list.push_back(ColorFilterGenerator::hue(e.hue));
    if (e.saturation != 0) list.push_back(ColorFilterGenerator::saturation(e.saturation));
    if (e.brightness != 0) list.push_back(ColorFilterGenerator::brightness(e.brightness));
    return list;
}

std::array<double, 4> throughColorStages(const std::vector<ColorMatrix> &list, double opacity, std::array<double, 4> c)
{
    // Opacity first: a destination-in blend with white at that opacity scales alpha.
    if (opacity < 1) c[3] = std::clamp(c[3] * opacity, 0.0, 255.0);
    // Clamping happens after each stage, so the order matters and the matrices cannot simply be
    // multiplied into one: a red pushed to 300 by saturation is cut to 255, and a brightness of
    // −0.2 then makes it 204, not 249.
    for (const ColorMatrix &m : list) c = ColorFilterGenerator::apply(m, c);
    return c;
}

} // namespace

QColor ChangeColors::apply(const QColor &color) const
{
    const auto out = throughColorStages(colorEffectStages(*this), opacity, {double(color.red()), double(color.green()), double(color.blue()),
                                                      double(color.alpha())});
    return QColor(int(std::lround(out[0])), int(std::lround(out[1])), int(std::lround(out[2])),
                  int(std::lround(out[3])));
}

QImage ChangeColors::apply(const QImage &image) const
{
    if (isIdentity() || image.isNull()) return image;
    // The matrices expect unpremultiplied colours, and the loop reads 32-bit QRgb pixels. If the
    // input has this format already, the first scanLine() call detaches the copy, which keeps the
    // caller's picture untouched.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const auto list = colorEffectStages(*this);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const auto c = throughColorStages(list, opacity, {double(qRed(px)), double(qGreen(px)), double(qBlue(px)), double(qAlpha(px))});
            // The channels are already within 0 … 255, so adding 0.5 and truncating rounds
            // correctly.
            line[x] = qRgba(int(c[0] + 0.5), int(c[1] + 0.5), int(c[2] + 0.5), int(c[3] + 0.5));
        }
    }
    return out;
}

namespace {

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> gaussBoxSizes(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    // Widths must be odd for a box to be centred on its pixel. For sigma 2 the ideal is √17 ≈
    // 4.12, which gives 4, then 3, with 5 as the larger width.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    // How many of the three passes take the smaller width so that the total spread comes close to
    // sigma. For sigma 2 it is −24 / −16 = 1.5, rounded to 2: the boxes are 3, 3 and 5.
    const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One box pass along rows (horizontal) of a channel plane, edges clamped.
void gaussBoxPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int radius, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int k) -> float & {
            k = std::clamp(k, 0, length - 1);
            return horizontal ? src[size_t(l) * w + k] : src[size_t(k) * w + l];
        };
        // A running sum makes the cost per pixel independent of the radius. src and dst must be
        // different planes, since values behind the current pixel are read again when they leave
        // the window.
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += at(k);
        for (int k = 0; k < length; ++k) {
            (horizontal ? dst[size_t(l) * w + k] : dst[size_t(k) * w + l]) = sum * scale;
            // Moves the window on by one. With radius 1, the sum at pixel 0 is p0 + p0 + p1;
            // adding p2 and dropping the clamped p0 gives p0 + p1 + p2 for pixel 1.
            sum += at(k + radius + 1) - at(k - radius);
        }
    }
}

} // namespace

void gaussianBlur(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull()) return;
    // Premultiplied colours weigh by their alpha, so the hidden colour of transparent pixels does
    // not bleed into the edges. The image stays in this format afterwards.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const auto boxes = gaussBoxSizes(sigma);
    std::vector<float> plane(size_t(w) * h);
    std::vector<float> scratch(size_t(w) * h);
    for (int channel = 0; channel < 4; ++channel) {
        const int shift = channel * 8;
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = float((line[x] >> shift) & 0xFF);
        }
        for (const int box : boxes) {
            const int radius = (box - 1) / 2;
            // A box of width 1 changes nothing. For sigma 0.5 all three are that narrow, and the
            // pixels keep their values.
            if (radius <= 0) continue;
            gaussBoxPass(plane, scratch, w, h, radius, true);
            gaussBoxPass(scratch, plane, w, h, radius, false);
        }
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 v = quint32(std::clamp(int(plane[size_t(y) * w + x] + 0.5f), 0, 255));
                // Replaces just this channel's 8 bits; the channels still to come must be read
                // from the image unblurred.
                line[x] = (line[x] & ~(0xFFu << shift)) | (v << shift);
            }
        }
    }
}
