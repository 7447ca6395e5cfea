#pragma once

// The image markup editor's geometry, as pure functions of the image size: the view to
// image mapping, the crop frame (default, handles, drags, ratios, staying inside), the
// whole pixels a frame crops, the layers after a crop or a quarter turn, and the sizes of
// text labels. `image` is the current source image's width and height in pixels.

#include "pages/circle/image_markup/image_markup_types.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace imagemarkup {

// The smallest crop frame side (an image smaller than that on a side is the limit there).
inline constexpr double kMinCropSide = 90;
// History limits.
inline constexpr int kMaxHistory = 30;
inline constexpr int kMaxSourceHistory = 3;

// Where the image shows in a view: scaled to fit (up or down) with its aspect kept and
// centred; the whole view when the image has no size.
QRectF imageRectForViewport(QSizeF view, QSizeF image);
// The image point under a view point, or nothing outside the displayed image.
std::optional<QPointF> toImagePoint(QPointF viewPoint, const QRectF &imageRect, QSizeF image);

// Left ≤ x < right and top ≤ y < bottom (a frame stores left/top/right/bottom, so a frame
// dragged inside out keeps them as they are).
bool frameContains(const QRectF &frame, QPointF p);

// The frame a crop starts from: 0.82 of the image, fitted to the ratio, centred.
QRectF defaultCropRect(QSizeF image, std::optional<double> ratio);
// Which part of the frame a drag at `p` takes (corners first, then the inside).
ImageMarkupCropDragMode hitCropDragMode(QPointF p, const std::optional<QRectF> &frame, QSizeF image);
// The frame during a drag: the start frame moved by the pointer's movement since the drag
// began, refitted to the ratio, kept inside.
QRectF updatedCropRect(const QRectF &startFrame, QPointF dragStart, QPointF p, ImageMarkupCropDragMode mode,
                       std::optional<double> ratio, QSizeF image);
// The width decides, the height follows, the corner opposite the dragged one stays.
QRectF rectWithRatio(const QRectF &rect, ImageMarkupCropDragMode mode, double ratio);
// The frame at least 90 (or the image side) and at most the image on each side, inside.
QRectF clampCropRect(const QRectF &rect, QSizeF image);
// The frame after choosing a ratio (none: unchanged).
QRectF cropRectForRatio(const QRectF &frame, std::optional<double> ratio, QSizeF image);
// The whole pixels of `pixels` a frame crops (halves rounded away from zero), at least
// one pixel and inside the image.
QRect cropPixelRect(const QRectF &frame, QSize pixels);

// Layers after a crop to `rect`: strokes keep their points inside (at least two, or they
// go), labels up to 80 pixels outside are pulled in.
void transformLayersAfterCrop(QList<ImageMarkupDrawStroke> &strokes, QList<ImageMarkupDrawStroke> &mosaicStrokes,
                              QList<ImageMarkupTextLayer> &textLayers, const QRect &rect);
// Layers after a quarter turn to the right of an image `oldHeight` high.
void rotateLayersRight(QList<ImageMarkupDrawStroke> &strokes, QList<ImageMarkupDrawStroke> &mosaicStrokes,
                       QList<ImageMarkupTextLayer> &textLayers, double oldHeight);

// Text label sizes.
double newTextFontSize(QSizeF image);
double minTextLayerWidth(QSizeF image, double fontSize);
double defaultTextLayerWidth(QSizeF image, QPointF p, double fontSize);
double clampTextLayerWidth(QSizeF image, const ImageMarkupTextLayer &layer, double width);
QPointF clampTextOffset(QSizeF image, QPointF p, double width);
// The grab radius of a label's resize handle.
double textResizeHandleRadius(double fontSize);

} // namespace imagemarkup
