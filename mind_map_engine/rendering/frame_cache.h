#pragma once

// The map half of the last frame a view showed, kept so that a pan by whole device pixels
// moves those pixels and paints only the strips it uncovers. Anything else (a zoom, an
// edit, a selection, a device pixel ratio other than 1) paints the map afresh. The
// overlays above the map are painted on every frame.

#include "mind_map_engine/rendering/mind_map_painter.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace mind_map {

class MindMapFrameCache {
public:
    // Paints the frame of `painter` for a view of `size` over `background` into `target`,
    // whose device has `size` × its pixel ratio pixels.
    void paint(QPainter &target, const MindMapPainter &painter, QSize size, const QColor &background);
    // Whether the last frame moved the frame before it instead of painting the map afresh.
    bool lastFrameReused() const { return m_reused; }
    void clear();

private:
    bool canShift(const MindMapPainter &painter, QSize size, double ratio, const QColor &background, QPoint &shift) const;

    QImage m_map;
    std::optional<MindMapPainter> m_last;
    QColor m_background;
    bool m_reused = false;
};

// Moves the pixels of a 32-bit image by a whole number of pixels; what is uncovered keeps
// its old pixels.
void shiftImagePixels(QImage &image, QPoint shift);

} // namespace mind_map
