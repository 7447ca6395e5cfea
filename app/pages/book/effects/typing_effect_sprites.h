#pragma once

// Cached images for the typing effects. On Qt 6.4's raster engine an antialiased fill of
// more than about 96 spans is handed to the GUI thread pool and waited for; at device
// pixel ratio 2 nearly every small particle is such a fill, so a frame spent half its
// time waking threads. An image drawn without a transform is a plain blend of rows, and
// one drawn rotated without antialiasing is a handful of spans; so a shape is painted
// once into an image and the image is drawn from then on.
//
// Images are kept per key in one cache for the process (bounded by bytes, least used
// first out). A key must name everything that changes the pixels: the shape and its
// quantised sizes, the colour, the device scale.

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace typing_effect_sprites {

// Draws in local coordinates, with antialiasing on, in a fully opaque colour.
using Draw = std::function<void(QPainter &)>;

// The device scale of the painter when it only scales and translates (the same in both
// directions), else 0: an image then cannot be drawn pixel for pixel.
double pixelScale(const QPainter &p);

// Paints what `draw` paints around the local point `anchor` (inside `reach` of it on
// every side), through the image kept under `key`, at `opacity` on top of the painter's
// own. The anchor is placed on the nearest device pixel. False (nothing painted) when
// the painter's transform is not a plain scale: the caller then paints directly.
bool blit(QPainter &p, const QByteArray &key, QPointF anchor, double reach, double opacity, const Draw &draw);

// Paints what `draw` paints inside the local rectangle `bounds` through the image kept
// under `key`, under the painter's transform whatever it is (rotated too), at `opacity`.
// The image is made at `scale` device pixels per local unit.
void drawTransformed(QPainter &p, const QByteArray &key, const QRectF &bounds, double scale, double opacity,
                     const Draw &draw);

// How many images were made (for tests of the cache).
qint64 imagesMade();
void clear();

} // namespace typing_effect_sprites
