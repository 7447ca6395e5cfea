/*
 * Turns a picture's pixel size and pointer movement into crop geometry, then draws the chosen part
 * into a new image. Both state classes keep their positions in units of the work area, and
 * setPicture has to come first because the sizes used later derive from it. Moves and resizes
 * change the state and then pull it back into range, so drawing can take it as it stands. Free
 * crops are drawn at the capture scale, scale crops at one pixel per unit, and both give a null
 * image without a picture.
 */
#include "widget/image/image_crop_geometry.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace {

// Sides computed in floating point land a hair below whole numbers (222.00000000000003
// or 2249.9999999); truncation must not lose a pixel to that.
int truncatedCropSide(double v)
{
    // With the small addition 2249.9999999 gives 2250, while a true fraction such as 168.75 still
    // gives 168.
    return int(std::floor(v + 1e-6));
}

const QRectF kCropAreaRect(0, 0, kCropArea, kCropArea);

} // namespace

// An empty size clears both rectangles, which makes hasPicture false. The colours and the blur are
// left alone, so effects outlive a change of picture.
void FreeCropState::setPicture(QSize pixels)
{
    m_pixels = pixels;
    if (pixels.isEmpty()) {
        m_picture = m_crop = QRectF();
        return;
    }
    const double w = pixels.width();
    const double h = pixels.height();
    // The longer side fills the area: 1000 × 500 is shown as 300 × 150 with its top at 75.
    const QSizeF display = w >= h ? QSizeF(kCropArea, h * kCropArea / w) : QSizeF(w * kCropArea / h, kCropArea);
    m_picture = QRectF(QPointF((kCropArea - display.width()) / 2, (kCropArea - display.height()) / 2), display);
    // Source pixels per area unit, capped: 6000 × 4000 is shown 300 wide, and its ratio of 20
    // becomes 10.
    m_captureRatio = std::min(w / display.width(), kMaxCaptureRatio);
    m_crop = m_picture;
    m_originAtStart = m_crop.topLeft();
}

// Only the position is corrected here; the size is taken as given, without the minimum side that
// resizeBy applies.
void FreeCropState::setCrop(const QRectF &crop)
{
    m_crop = crop;
    limitOrigin();
    m_originAtStart = m_crop.topLeft();
}

QPainterPath FreeCropState::cropPath() const
{
    QPainterPath path;
    path.addRect(m_crop);
    return path;
}

double FreeCropState::captureScale() const
{
    // Rounds the area's width up to whole pixels. The subtraction keeps floating-point noise from
    // adding one: 1000.0000000001 must give 1000, not 1001.
    return std::ceil(kCropArea * m_captureRatio - 1e-9) / kCropArea;
}

QSize FreeCropState::resultSize() const
{
    const double k = captureScale();
    return QSize(truncatedCropSide(m_crop.width() * k), truncatedCropSide(m_crop.height() * k));
}

QSize FreeCropState::decodeSize() const
{
    const double k = captureScale();
    QSize size(std::max(1, int(std::lround(m_picture.width() * k))), std::max(1, int(std::lround(m_picture.height() * k))));
    // A picture smaller than its display keeps its own size. With the ratio capped at 10, 6000 ×
    // 4000 is decoded at 3000 × 2000.
    return size.boundedTo(m_pixels);
}

void FreeCropState::beginDrag(QPointF at)
{
    m_dragStart = at;
    m_originAtStart = m_crop.topLeft();
    // The edges themselves do not count as inside. When this is false, dragTo ignores the movement
    // until the next beginDrag.
    m_moving = at.x() > m_crop.left() && at.x() < m_crop.right() && at.y() > m_crop.top() && at.y() < m_crop.bottom();
}

void FreeCropState::dragTo(QPointF at)
{
    if (!m_moving) return;
    // The position comes from the start of the drag, not from the last step. A pointer that ran 20
    // past the limit must therefore come back 20 before the rectangle moves again.
    m_crop.moveTopLeft(m_originAtStart + (at - m_dragStart));
    limitOrigin();
}

void FreeCropState::endDrag()
{
    m_moving = false;
    m_originAtStart = m_crop.topLeft();
}

void FreeCropState::limitOrigin()
{
    // Nested min and max stay defined when rounding puts the upper limit a hair below the lower
    // one, as can happen with a crop as wide as the picture; std::clamp requires ordered limits.
    const double x = std::min(std::max(m_crop.x(), m_picture.left()), m_picture.left() + m_picture.width() - m_crop.width());
    const double y = std::min(std::max(m_crop.y(), m_picture.top()), m_picture.top() + m_picture.height() - m_crop.height());
    m_crop.moveTopLeft(QPointF(x, y));
}

// Works on the size first, then the origin, then the picture's borders. Moving the top left corner
// by dx 280 on a crop 300 wide at x 0 would leave 20; the minimum makes it 50 and x becomes 250,
// so the right edge stays at 300.
void FreeCropState::resizeBy(Corner corner, double dx, double dy)
{
    if (!hasPicture()) return;
    double x = m_crop.x();
    double y = m_crop.y();
    double w = m_crop.width();
    double h = m_crop.height();
    // The minimum never exceeds the picture itself (a thin panorama is thinner than 50).
    const double minW = std::min(kMinSide, m_picture.width());
    const double minH = std::min(kMinSide, m_picture.height());
    const bool left = corner == Corner::topLeft || corner == Corner::bottomLeft;
    const bool top = corner == Corner::topLeft || corner == Corner::topRight;
    const double newW = std::max(left ? w - dx : w + dx, minW);
    const double newH = std::max(top ? h - dy : h + dy, minH);
    // A dragged edge moves; the opposite edge stays where it is, also when the minimum
    // holds the size.
    if (left) x += w - newW;
    if (top) y += h - newH;
    w = newW;
    h = newH;
    // Past the border the overshoot is taken off the width too, so the right edge does not shift:
    // x -10 with width 310 becomes x 0 with width 300.
    if (left && x < m_picture.left()) {
        w -= m_picture.left() - x;
        x = m_picture.left();
    }
    if (top && y < m_picture.top()) {
        h -= m_picture.top() - y;
        y = m_picture.top();
    }
    if (!left && x + w > m_picture.right()) w = m_picture.right() - x;
    if (!top && y + h > m_picture.bottom()) h = m_picture.bottom() - y;
    m_crop = QRectF(x, y, std::min(w, m_picture.width()), std::min(h, m_picture.height()));
    limitOrigin();
}

// A ratio that is not above zero falls back to 1. The frame touches two opposite sides of the area
// and is centred between the others: ratio 2 gives a height of 150 starting at y 75.
ScaleCropState::ScaleCropState(double ratio) : m_ratio(ratio > 0 ? ratio : 1)
{
    if (m_ratio == 1) {
        m_frame = kCropAreaRect;
    } else if (m_ratio > 1) {
        const double h = kCropArea / m_ratio;
        m_frame = QRectF(0, (kCropArea - h) / 2, kCropArea, h);
    } else {
        const double w = kCropArea * m_ratio;
        m_frame = QRectF((kCropArea - w) / 2, 0, w, kCropArea);
    }
}

QPainterPath ScaleCropState::framePath() const
{
    QPainterPath path;
    if (m_ratio == 1) path.addEllipse(m_frame);
    else path.addRect(m_frame);
    return path;
}

void ScaleCropState::setPicture(QSize pixels)
{
    m_pixels = pixels;
    if (pixels.isEmpty()) {
        m_display = QSizeF();
        return;
    }
    const double w = pixels.width();
    const double h = pixels.height();
    // The shorter side fills the area, so the longer one overhangs: 600 × 400 becomes 450 × 300.
    // The zero offset shows its left part first.
    m_display = w >= h ? QSizeF(w * kCropArea / h, kCropArea) : QSizeF(kCropArea, h * kCropArea / w);
    m_scale = 1;
    m_offset = m_offsetAtStart = QPointF(0, 0);
}

QSize ScaleCropState::decodeSize() const
{
    if (m_pixels.isEmpty()) return {};
    const double shortSide = std::min(m_pixels.width(), m_pixels.height());
    // At the largest zoom the short side spans 1800 units, and more pixels than that add nothing:
    // 4000 × 3000 is decoded at 2400 × 1800.
    const double s = std::min(1.0, kCropArea * kMaxScale / shortSide);
    return QSize(std::max(1, int(std::lround(m_pixels.width() * s))), std::max(1, int(std::lround(m_pixels.height() * s))));
}

QSize ScaleCropState::resultSize() const
{
    if (m_ratio == 1) return QSize(int(kCropArea), int(kCropArea));
    return QSize(truncatedCropSide(m_frame.width()), truncatedCropSide(m_frame.height()));
}

// Keeps the picture over the whole area, not just the frame. A display width of 450 at zoom 1
// allows x from -150 to 0. The inner min keeps the limits in order for std::clamp when the picture
// is no wider than the area or there is none.
QPointF ScaleCropState::clamped(QPointF offset) const
{
    const double minX = kCropArea - m_display.width() * m_scale;
    const double minY = kCropArea - m_display.height() * m_scale;
    return QPointF(std::clamp(offset.x(), std::min(minX, 0.0), 0.0), std::clamp(offset.y(), std::min(minY, 0.0), 0.0));
}

void ScaleCropState::beginDrag(QPointF at)
{
    m_pointerAtStart = at;
    m_offsetAtStart = m_offset;
}

void ScaleCropState::dragTo(QPointF at)
{
    m_offset = clamped(m_offsetAtStart + (at - m_pointerAtStart));
}

void ScaleCropState::endDrag()
{
    m_offsetAtStart = m_offset;
}

void ScaleCropState::setScale(double scale)
{
    // Steps of a tenth in floating point: 1.1 + 0.1 … must not drift past the limits.
    m_scale = std::clamp(std::round(scale * 1e9) / 1e9, kMinScale, kMaxScale);
    // The offset is kept and only clamped, so the zoom is anchored at the picture's top left
    // corner. Zooming out narrows the range: -600 at zoom 2 with a display width of 450 becomes
    // -150 at zoom 1.
    m_offset = clamped(m_offset);
    m_offsetAtStart = m_offset;
}

void ScaleCropState::setOffset(QPointF offset)
{
    m_offset = clamped(offset);
    m_offsetAtStart = m_offset;
}

namespace croprender {

namespace {

// The area (or a part of it) at scale k: background, the coloured picture, the blur.
QImage renderRegion(const QImage &decoded, const FreeCropState &state, const QColor &background, const QRectF &region,
                    double k)
{
    QImage canvas(std::max(1, int(std::ceil(region.width() * k - 1e-6))),
                  std::max(1, int(std::ceil(region.height() * k - 1e-6))), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        // Scale is set before the translation, so an area point lands at (point -
        // region.topLeft()) * k on the canvas.
        p.translate(-region.topLeft());
        p.setClipRect(kCropAreaRect);
        p.drawImage(state.picture(), state.colors.apply(decoded));
    }
    // Runs after the painter's scope has ended, as the canvas must not be changed while it is
    // being painted on. The blur is held in area units, so it grows with k to look alike at each
    // resolution.
    gaussianBlur(canvas, state.blur * k);
    return canvas;
}

} // namespace

// Also returns a null image when the crop is less than a pixel in either direction after
// truncation.
QImage freeCrop(const QImage &decoded, const FreeCropState &state, const QColor &background)
{
    if (decoded.isNull() || !state.hasPicture()) return {};
    const QSize out = state.resultSize();
    if (out.isEmpty()) return {};
    const double k = state.captureScale();
    // The blur reaches about three sigmas: the part around the rectangle is drawn too,
    // so that the edges blur as they do on the screen.
    const double pad = state.blur > 0 ? std::ceil(3 * state.blur) + 1 : 0;
    const QRectF region = state.crop().adjusted(-pad, -pad, pad, pad).intersected(kCropAreaRect);
    const QImage canvas = renderRegion(decoded, state, background, region, k);
    // The crop's place inside the padded region, in pixels. A blur of 4 pads by 13, so a crop at x
    // 50 has its region at 37 and, at scale 2, starts at pixel 26. At the area's border the region
    // is cut and this offset shrinks.
    const QPoint from(int(std::lround((state.crop().x() - region.x()) * k)),
                      int(std::lround((state.crop().y() - region.y()) * k)));
    return canvas.copy(QRect(from, out)).convertToFormat(QImage::Format_ARGB32);
}

QImage freeCropArea(const QImage &decoded, const FreeCropState &state, const QColor &background, double pixelRatio)
{
    if (decoded.isNull() || !state.hasPicture()) return {};
    QImage area = renderRegion(decoded, state, background, kCropAreaRect, pixelRatio);
    // Set after drawing; a painter would apply the ratio itself on top of the scale by k.
    area.setDevicePixelRatio(pixelRatio);
    return area;
}

QImage scaleCrop(const QImage &decoded, const ScaleCropState &state)
{
    if (decoded.isNull() || !state.hasPicture()) return {};
    QImage canvas(static_cast<int>(kCropArea), static_cast<int>(kCropArea), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(state.pictureRect(), decoded);
    }
    // Ratio 1 returns the full square: the circle is only shown on screen and is not cut into the
    // result.
    if (state.ratio() == 1) return canvas.convertToFormat(QImage::Format_ARGB32);
    QImage clipped(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::transparent);
    {
        QPainter p(&clipped);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(state.framePath());
        p.drawImage(0, 0, canvas);
    }
    const QRectF frame = state.frame();
    const QSize out = state.resultSize();
    // With ratio 16:9 the frame starts at 65.625 and is 168.75 high; the copy takes 168 rows from
    // row 66, which all lie within the frame.
    return clipped.copy(QRect(QPoint(int(std::lround(frame.x())), int(std::lround(frame.y()))), out))
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write drops what the buffer already holds, so callers see either a whole PNG or
    // empty bytes.
    if (!writer.write(image)) return {};
    return out;
}

} // namespace croprender
