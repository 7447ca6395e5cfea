/*
 * Blurs an image in place by taking its four 8-bit channels one at a time through two float
 * planes. gaussian gets three window widths from boxWidths, then runs boxPass over the rows and
 * columns for each width, and every round ends back in the first plane. Values are rounded to
 * bytes only after the last round, and a final sweep restores the premultiplied rule.
 */
#include "widget/poster/poster_blur.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PosterBlur {

QList<int> boxWidths(double sigma)
{
    // Widths whose three passes have the variance of the Gaussian (the usual choice of
    // two sizes, wl and wl + 2).
    const int n = 3;
    // For sigma 4 this is sqrt(65), about 8.06: floor gives 8, made odd as 7, so wu is 9. mIdeal
    // is -48 / -32 = 1.5, rounded to 2, and the widths are 7, 7, 9. Odd widths give each window a
    // centre value.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(1, wl);
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    QList<int> sizes;
    for (int i = 0; i < n; ++i) sizes << (i < m ? wl : wu);
    return sizes;
}

namespace {

// One box pass over `count` values `stride` apart, zero beyond the ends.
void boxPass(const float *in, float *out, int count, int stride, int radius)
{
    const float scale = 1.0f / float(2 * radius + 1);
    double sum = 0;
    // The sum starts as the window around index 0. With radius 1, the values 0 0 9 0 0 become 0 3
    // 3 3 0. Input and output must not overlap, since a value already passed is read again when it
    // drops out.
    for (int i = 0; i <= std::min(radius, count - 1); ++i) sum += in[i * stride];
    for (int i = 0; i < count; ++i) {
        out[i * stride] = float(sum) * scale;
        const int add = i + radius + 1;
        const int drop = i - radius;
        if (add < count) sum += in[add * stride];
        if (drop >= 0) sum -= in[drop * stride];
    }
}

} // namespace

void gaussian(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const QList<int> boxes = boxWidths(sigma);
    std::vector<float> a(size_t(w) * h);
    std::vector<float> b(size_t(w) * h);
    for (int channel = 0; channel < 4; ++channel) {
        const int shift = channel * 8;
        // A channel that is zero everywhere stays zero (a black shadow is alpha only).
        bool any = false;
        for (int y = 0; y < h && !any; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if ((line[x] >> shift) & 0xFF) {
                    any = true;
                    break;
                }
        }
        if (!any) continue;
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = float((line[x] >> shift) & 0xFF);
        }
        for (int box : boxes) {
            const int radius = (box - 1) / 2;
            // Rows go from a to b, then columns from b back to a; stride w steps down one column.
            for (int y = 0; y < h; ++y) boxPass(a.data() + size_t(y) * w, b.data() + size_t(y) * w, w, 1, radius);
            for (int x = 0; x < w; ++x) boxPass(b.data() + x, a.data() + x, h, w, radius);
        }
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const quint32 v = quint32(std::clamp(int(std::lround(a[size_t(y) * w + x])), 0, 255));
                line[x] = (line[x] & ~(0xFFu << shift)) | (v << shift);
            }
        }
    }
    // Premultiplied colour never exceeds its alpha.
    for (int y = 0; y < h; ++y) {
        // Channels were rounded separately, so a colour can land just above its alpha and is
        // capped here.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = qAlpha(line[x]);
            line[x] = qRgba(std::min(qRed(line[x]), alpha), std::min(qGreen(line[x]), alpha), std::min(qBlue(line[x]), alpha), alpha);
        }
    }
}

} // namespace PosterBlur
