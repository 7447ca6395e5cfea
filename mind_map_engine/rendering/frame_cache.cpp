/*
 * Each frame first asks whether the stored map image still matches the new painter apart from a
 * whole-pixel move; if so the image is shifted in place and its uncovered edges are repainted,
 * otherwise it is made anew. The image, the painter copy and the background colour describe one
 * picture, so they are updated together at the end of each paint. Overlays go straight onto the
 * target after the image and never into it, so a later shift cannot drag them along.
 */
#include "mind_map_engine/rendering/frame_cache.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace mind_map {

namespace {

// How far a translation may be from a whole pixel and still count as one: far below what
// the rasteriser resolves (1/64 of a pixel), above the rounding of sums of offsets.
constexpr double kWholePixelTolerance = 1e-6;

// `out` is written only on success. A value of -12.0000000001 gives -12, while 0.5 is refused
// because the pixels would have to be resampled. The 1e6 limit keeps the cast within int.
bool wholePixels(double value, int &out)
{
    const double rounded = std::round(value);
    if (!std::isfinite(value) || std::abs(value - rounded) > kWholePixelTolerance || std::abs(rounded) > 1e6)
        return false;
    out = static_cast<int>(rounded);
    return true;
}

} // namespace

void shiftImagePixels(QImage &image, QPoint shift)
{
    const int w = image.width(), h = image.height();
    const int dx = shift.x(), dy = shift.y();
    // A shift as large as the image leaves nothing to keep, and the byte offsets below count four
    // bytes to a pixel.
    if ((dx == 0 && dy == 0) || std::abs(dx) >= w || std::abs(dy) >= h || image.depth() != 32) return;
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    const std::size_t rowBytes = std::size_t(w - std::abs(dx)) * 4;
    const qsizetype fromX = std::max(-dx, 0) * 4, toX = std::max(dx, 0) * 4;
    // With w = 100 and dx = -3, 97 pixels move from byte 12 of the source row to byte 0 of the
    // target row. When dy is 0 both are the same row and overlap, which memmove allows.
    const auto moveRow = [&](int from, int to) {
        std::memmove(bits + to * stride + toX, bits + from * stride + fromX, rowBytes);
    };
    // Rows are walked against the shift so that none is overwritten before it is moved.
    if (dy > 0)
        for (int y = h - 1; y >= dy; --y) moveRow(y - dy, y);
    else
        for (int y = 0; y < h + dy; ++y) moveRow(y - dy, y);
}

void MindMapFrameCache::clear()
{
    m_map = QImage();
    m_last.reset();
    m_reused = false;
}

bool MindMapFrameCache::canShift(const MindMapPainter &painter, QSize size, double ratio, const QColor &background,
                                 QPoint &shift) const
{
    if (!m_last || m_map.isNull() || ratio != 1 || m_map.size() != size || background != m_background
        || !painter.sameMapApartFromTransform(*m_last))
        return false;
    const QTransform &now = painter.transform;
    const QTransform &before = m_last->transform;
    // With equal scales and no rotation or shear, every canvas point moves by the same dx and dy.
    if (now.type() > QTransform::TxScale || before.type() > QTransform::TxScale || now.m11() != before.m11()
        || now.m22() != before.m22())
        return false;
    int dx = 0, dy = 0;
    if (!wholePixels(now.dx() - before.dx(), dx) || !wholePixels(now.dy() - before.dy(), dy)) return false;
    if (std::abs(dx) >= size.width() || std::abs(dy) >= size.height()) return false;
    shift = QPoint(dx, dy);
    return true;
}

void MindMapFrameCache::paint(QPainter &target, const MindMapPainter &painter, QSize size, const QColor &background)
{
    const double ratio = target.device()->devicePixelRatioF();
    QPoint shift;
    m_reused = canShift(painter, size, ratio, background, shift);
    if (m_reused) {
        if (!shift.isNull()) {
            shiftImagePixels(m_map, shift);
            // The uncovered strips: a full-height column, then a row beside it, so that no
            // pixel is painted twice (antialiased edges would darken).
            const int w = size.width(), h = size.height();
            // For an 800 × 600 view shifted by (10, -5) these are the column (0, 0, 10, 600) and
            // the row (10, 595, 790, 5).
            std::vector<QRect> strips;
            if (shift.x() > 0) strips.emplace_back(0, 0, shift.x(), h);
            if (shift.x() < 0) strips.emplace_back(w + shift.x(), 0, -shift.x(), h);
            const int left = std::max(shift.x(), 0), right = w + std::min(shift.x(), 0);
            if (shift.y() > 0) strips.emplace_back(left, 0, right - left, shift.y());
            if (shift.y() < 0) strips.emplace_back(left, h + shift.y(), right - left, -shift.y());
            QPainter map(&m_map);
            for (const QRect &strip : strips) {
                if (strip.isEmpty()) continue;
                // The previous strip's clip would otherwise suppress this strip's background fill.
                map.setClipping(false);
                map.save();
                map.setCompositionMode(QPainter::CompositionMode_Source);
                map.fillRect(strip, background);
                map.restore();
                map.setClipRect(strip);
                painter.paintMap(map, QSizeF(size));
            }
        }
    } else {
        m_map = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        m_map.setDevicePixelRatio(ratio);
        m_map.fill(background);
        if (!m_map.isNull()) {
            QPainter map(&m_map);
            painter.paintMap(map, QSizeF(size));
        }
    }
    // The copy shares ownership of the layouts, images and opacities, so a new object cannot reuse
    // their address and pass for the old one when pointers are compared.
    m_last = painter;
    m_background = background;
    target.save();
    if (background.alpha() == 255) target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(QPointF(0, 0), m_map);
    target.restore();
    painter.paintOverlays(target, QSizeF(size));
}

} // namespace mind_map
