/*
 * Maps view points to image pixels and computes the crop frame, the whole pixels it cuts, the
 * shifted layers and the label sizes. Nothing is kept between calls; only the two layer transforms
 * change what is passed to them. A crop drag runs through hitCropDragMode once, then
 * updatedCropRect per move, which refits with rectWithRatio and ends in clampCropRect.
 * cropPixelRect gives the integer rectangle form that transformLayersAfterCrop takes.
 */
#include "pages/circle/image_markup/image_markup_geometry.h"

#include <algorithm>
#include <cmath>

namespace imagemarkup {

namespace {

// Clamp that tolerates crossed bounds (the lower one wins), so a tiny image never makes
// a bound throw or flip.
double clampD(double v, double lo, double hi)
{
    if (hi < lo) hi = lo;
    return std::min(std::max(v, lo), hi);
}

// Edges are stored as given, without normalizing: with r < l the width is negative and left() is
// still l. Callers that need a size therefore take std::abs of it.
QRectF ltrb(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// A side of 400 gives 90, a side of 60 gives 60, and a negative one gives 0, so the minimum never
// exceeds the image.
double minSide(double side)
{
    return std::min(kMinCropSide, std::max(side, 0.0));
}

// The points of a stroke shifted by (-x, -y) that lie inside (0..cw, 0..ch).
QList<QPointF> pointsInside(const QList<QPointF> &points, double x, double y, double cw, double ch)
{
    QList<QPointF> kept;
    kept.reserve(points.size());
    for (const QPointF &p : points) {
        // Points are shifted into the cropped image's coordinates before the test; both far edges
        // count as inside, unlike in frameContains.
        const QPointF q(p.x() - x, p.y() - y);
        if (q.x() >= 0 && q.x() <= cw && q.y() >= 0 && q.y() <= ch) kept.append(q);
    }
    return kept;
}

void cropStrokes(QList<ImageMarkupDrawStroke> &strokes, const QRect &rect)
{
    // Runs backwards because removeAt shifts the strokes behind the removed one, which have been
    // handled by then.
    for (qsizetype i = strokes.size() - 1; i >= 0; --i) {
        QList<QPointF> kept = pointsInside(strokes[i].points, rect.x(), rect.y(), rect.width(), rect.height());
        if (kept.size() >= 2) {
            strokes[i] = ImageMarkupDrawStroke{std::move(kept), strokes[i].color, strokes[i].width};
        } else {
            strokes.removeAt(i);
        }
    }
}

// Example with oldHeight 100: (10, 20) becomes (80, 10), and the old top left corner (0, 0)
// becomes the top right one (100, 0).
QPointF turnRight(QPointF p, double oldHeight)
{
    return QPointF(oldHeight - p.y(), p.x());
}

} // namespace

QRectF imageRectForViewport(QSizeF view, QSizeF image)
{
    if (image.width() <= 0 || image.height() <= 0) return QRectF(QPointF(0, 0), view);
    // The tighter side decides. A 400 × 400 image in an 800 × 600 view gets min(2, 1.5) = 1.5, so
    // it shows 600 × 600 with 100 free on the left and right.
    const double s = std::min(view.width() / image.width(), view.height() / image.height());
    const double w = image.width() * s;
    const double h = image.height() * s;
    return QRectF((view.width() - w) / 2, (view.height() - h) / 2, w, h);
}

std::optional<QPointF> toImagePoint(QPointF p, const QRectF &r, QSizeF image)
{
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    // The right and bottom edges themselves are outside. With the image shown from x = 100 at
    // width 600 and 400 pixels wide, view x 400 maps to 300 / 600 * 400 = 200.
    if (!(p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())) return std::nullopt;
    return QPointF((p.x() - r.left()) / r.width() * image.width(), (p.y() - r.top()) / r.height() * image.height());
}

bool frameContains(const QRectF &frame, QPointF p)
{
    return p.x() >= frame.left() && p.x() < frame.right() && p.y() >= frame.top() && p.y() < frame.bottom();
}

QRectF defaultCropRect(QSizeF image, std::optional<double> ratio)
{
    double w = 0.82 * image.width();
    double h = 0.82 * image.height();
    if (ratio && *ratio > 0 && h > 0) {
        // Only one side shrinks, so the frame stays within the 0.82 box. For a 1000 × 500 image
        // the box is 820 × 410: ratio 1 narrows the width to 410, ratio 4 lowers the height to
        // 205.
        if (*ratio < w / h) {
            w = *ratio * h;
        } else {
            h = w / *ratio;
        }
    }
    const double cx = image.width() / 2;
    const double cy = image.height() / 2;
    return ltrb(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
}

ImageMarkupCropDragMode hitCropDragMode(QPointF p, const std::optional<QRectF> &frame, QSizeF image)
{
    const QRectF r = frame.value_or(QRectF());
    // The grab radius is in image pixels: 70 for a short side of 2000, and 36 once the short side
    // drops below about 1029.
    const double t = std::max(0.035 * std::min(image.width(), image.height()), 36.0);
    const auto near = [&](QPointF c) { return std::hypot(p.x() - c.x(), p.y() - c.y()) <= t; };
    // The first match wins, so where the circles of a small frame overlap, the left top corner is
    // preferred, then the right top one.
    if (near(QPointF(r.left(), r.top()))) return ImageMarkupCropDragMode::leftTop;
    if (near(QPointF(r.right(), r.top()))) return ImageMarkupCropDragMode::rightTop;
    if (near(QPointF(r.left(), r.bottom()))) return ImageMarkupCropDragMode::leftBottom;
    if (near(QPointF(r.right(), r.bottom()))) return ImageMarkupCropDragMode::rightBottom;
    return frameContains(r, p) ? ImageMarkupCropDragMode::move : ImageMarkupCropDragMode::none;
}

QRectF updatedCropRect(const QRectF &start, QPointF dragStart, QPointF p, ImageMarkupCropDragMode mode,
                       std::optional<double> ratio, QSizeF image)
{
    // The movement counts from the start of the drag, not from the previous move. Clamping thus
    // never accumulates: a pointer that overshoots the edge and comes back gives the same frame
    // again.
    const QPointF d = p - dragStart;
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    switch (mode) {
    case ImageMarkupCropDragMode::move:
        l += d.x(), t += d.y(), r += d.x(), b += d.y();
        break;
    case ImageMarkupCropDragMode::leftTop:
        l += d.x(), t += d.y();
        break;
    case ImageMarkupCropDragMode::rightTop:
        t += d.y(), r += d.x();
        break;
    case ImageMarkupCropDragMode::leftBottom:
        l += d.x(), b += d.y();
        break;
    case ImageMarkupCropDragMode::rightBottom:
        r += d.x(), b += d.y();
        break;
    case ImageMarkupCropDragMode::none:
        break;
    }
    QRectF next = ltrb(l, t, r, b);
    // A move keeps the size, so it needs no refit. The clamp comes last because the refit can push
    // the frame outside the image.
    if (ratio && *ratio > 0 && mode != ImageMarkupCropDragMode::move) next = rectWithRatio(next, mode, *ratio);
    return clampCropRect(next, image);
}

QRectF rectWithRatio(const QRectF &rect, ImageMarkupCropDragMode mode, double ratio)
{
    // The rectangle's height is ignored. Dragging leftTop to a width of 300 at ratio 1.5 gives 300
    // × 200, measured from the fixed right and bottom edges. The absolute value puts a frame
    // dragged past its opposite corner back on its original side.
    const double w = std::max(std::abs(rect.width()), kMinCropSide);
    const double h = w / ratio;
    switch (mode) {
    case ImageMarkupCropDragMode::leftTop:
        return ltrb(rect.right() - w, rect.bottom() - h, rect.right(), rect.bottom());
    case ImageMarkupCropDragMode::rightTop:
        return ltrb(rect.left(), rect.bottom() - h, rect.left() + w, rect.bottom());
    case ImageMarkupCropDragMode::leftBottom:
        return ltrb(rect.right() - w, rect.top(), rect.right(), rect.top() + h);
    case ImageMarkupCropDragMode::rightBottom:
        return ltrb(rect.left(), rect.top(), rect.left() + w, rect.top() + h);
    default:
        return rect;
    }
}

QRectF clampCropRect(const QRectF &rect, QSizeF image)
{
    const double W = std::max(image.width(), 0.0);
    const double H = std::max(image.height(), 0.0);
    // On an image narrower or shorter than the minimum side, the image side is the
    // minimum there: the frame always stays inside.
    const double w = clampD(std::abs(rect.width()), minSide(W), W);
    const double h = clampD(std::abs(rect.height()), minSide(H), H);
    const double left = clampD(rect.left(), 0, W - w);
    const double top = clampD(rect.top(), 0, H - h);
    return ltrb(left, top, left + w, top + h);
}

QRectF cropRectForRatio(const QRectF &frame, std::optional<double> ratio, QSizeF image)
{
    if (!ratio || *ratio <= 0) return frame;
    const double r = *ratio;
    double w = frame.width();
    double h = w / r;
    // A frame that outgrows the image is refitted to 0.9 of the side it exceeds. A 600 × 400 frame
    // at ratio 1 in an 800 × 500 image would need height 600, so it becomes 450 × 450.
    if (h > image.height()) {
        h = 0.9 * image.height();
        w = h * r;
    }
    if (w > image.width()) {
        w = 0.9 * image.width();
        h = w / r;
    }
    // The minimum side goes before the ratio: width 90 at ratio 1.5 gives height 60, which is
    // raised to 90.
    w = std::max(w, minSide(image.width()));
    h = std::max(h, minSide(image.height()));
    const QPointF c = frame.center();
    return clampCropRect(ltrb(c.x() - w / 2, c.y() - h / 2, c.x() + w / 2, c.y() + h / 2), image);
}

QRect cropPixelRect(const QRectF &frame, QSize pixels)
{
    const int W = pixels.width();
    const int H = pixels.height();
    const auto n = [](double v) { return static_cast<long long>(std::llround(v)); };
    // The origin stops at the last pixel, which leaves room for a width of at least 1. The width
    // is rounded from the frame's extent, not from its rounded edges: 10.5 to 110.2 gives x = 11
    // and width 100, cut to 94 if the image is 105 wide.
    const long long x = std::clamp<long long>(n(frame.left()), 0, std::max(W - 1, 0));
    const long long y = std::clamp<long long>(n(frame.top()), 0, std::max(H - 1, 0));
    const long long cw = std::clamp<long long>(n(frame.right() - frame.left()), 1, std::max<long long>(W - x, 1));
    const long long ch = std::clamp<long long>(n(frame.bottom() - frame.top()), 1, std::max<long long>(H - y, 1));
    return QRect(int(x), int(y), int(cw), int(ch));
}

void transformLayersAfterCrop(QList<ImageMarkupDrawStroke> &strokes, QList<ImageMarkupDrawStroke> &mosaicStrokes,
                              QList<ImageMarkupTextLayer> &textLayers, const QRect &rect)
{
    cropStrokes(strokes, rect);
    cropStrokes(mosaicStrokes, rect);
    const double cw = rect.width();
    const double ch = rect.height();
    for (qsizetype i = textLayers.size() - 1; i >= 0; --i) {
        const ImageMarkupTextLayer &layer = textLayers[i];
        const double dx = layer.offset.x() - rect.x();
        const double dy = layer.offset.y() - rect.y();
        // Only the label's top left corner is tested, not its width or text height.
        if (dx < -80 || dy < -80 || dx > cw || dy > ch) {
            textLayers.removeAt(i);
            continue;
        }
        // The label is narrowed to the space right of its corner, but not below 20. In a crop 300
        // wide, a label at 250 with width 120 becomes 50 wide and stays at 250.
        const double width = std::min(layer.width, std::max(cw - dx, 20.0));
        const double x = clampD(dx, 0, std::max(cw - width, 0.0));
        const double y = clampD(dy, 0, std::max(ch - 20, 0.0));
        textLayers[i] = layer.copyWith(QPointF(x, y), width);
    }
}

void rotateLayersRight(QList<ImageMarkupDrawStroke> &strokes, QList<ImageMarkupDrawStroke> &mosaicStrokes,
                       QList<ImageMarkupTextLayer> &textLayers, double oldHeight)
{
    for (auto *list : {&strokes, &mosaicStrokes}) {
        for (ImageMarkupDrawStroke &stroke : *list) {
            for (QPointF &p : stroke.points) p = turnRight(p, oldHeight);
        }
    }
    // Only the corner is turned; the label's width and font size stay as they were. oldHeight must
    // be the height from before the turn, for strokes and labels alike.
    for (ImageMarkupTextLayer &layer : textLayers) layer.offset = turnRight(layer.offset, oldHeight);
}

double newTextFontSize(QSizeF image)
{
    // A short side of 1000 gives 50; one of 400 would give 20 and is raised to 28.
    return std::max(0.05 * std::min(image.width(), image.height()), 28.0);
}

double minTextLayerWidth(QSizeF image, double fontSize)
{
    // Font size 50 needs 225 and font size 20 is raised to 120; the image width caps both.
    return std::min(image.width(), std::max(4.5 * fontSize, 120.0));
}

double defaultTextLayerWidth(QSizeF image, QPointF p, double fontSize)
{
    const double m = minTextLayerWidth(image, fontSize);
    const double preferred = clampD(0.58 * image.width(), m, std::max(m, 0.86 * image.width()));
    // The space right of the tap limits the width, but the minimum wins. In an image 1000 wide
    // with font size 50, a tap at x = 700 gives 300, while one at 900 gives 225 and overlaps the
    // edge until clampTextOffset pulls the label left.
    return clampD(preferred, m, std::max(m, image.width() - p.x()));
}

double clampTextLayerWidth(QSizeF image, const ImageMarkupTextLayer &layer, double width)
{
    const double m = minTextLayerWidth(image, layer.fontSize);
    // The right edge can be dragged as far as the image's edge, with the offset fixed.
    return clampD(width, m, std::max(m, image.width() - layer.offset.x()));
}

QPointF clampTextOffset(QSizeF image, QPointF p, double width)
{
    // The vertical limit reserves 20 pixels whatever the text's height, which is not known here.
    return QPointF(clampD(p.x(), 0, std::max(image.width() - width, 0.0)),
                   clampD(p.y(), 0, std::max(image.height() - 20, 0.0)));
}

double textResizeHandleRadius(double fontSize)
{
    // Font size 50 gives 22.5; font size 28 would give 12.6 and is raised to 18.
    return std::max(0.45 * fontSize, 18.0);
}

} // namespace imagemarkup
