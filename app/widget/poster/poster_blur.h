#pragma once

// A Gaussian blur of our own for the posters' shadows and blurred backdrops: three box blurs per axis
// whose widths approximate the Gaussian of `sigma` (each pass a running sum, so the cost
// does not grow with sigma). Works on premultiplied ARGB in place; the total of every
// channel is kept up to rounding, and the edges read as transparent.

#include <QImage>

namespace PosterBlur {

// The three box widths (odd) for `sigma`.
QList<int> boxWidths(double sigma);
// `image` is converted to premultiplied ARGB32 first when it is not.
void gaussian(QImage &image, double sigma);

} // namespace PosterBlur
