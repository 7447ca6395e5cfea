#pragma once

// Where the floating pet (an 80 × 80 logical-pixel square, placed by its top-left
// corner) may stand inside the main window: 8 px from the left, right and bottom edges
// and 56 px below the top, giving way in a small window rather than turning inside out.
// A stored position is kept as ratios of that span, so it survives a resize.

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

struct PetOverlayBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const PetOverlayBounds &) const = default;
};

class PetOverlayGeometry {
public:
    static constexpr double kPetSize = 80;
    static constexpr double kSideMargin = 8;
    static constexpr double kTopMargin = 56;
    static constexpr double kCollapseDistance = 16;

    // The allowed top-left positions in a window of `size` with `insets`.
    static PetOverlayBounds available(QSizeF size, QMarginsF insets = {});
    static QPointF clamp(const PetOverlayBounds &bounds, QPointF offset);
    // A position given as ratios of the span (each clamped to 0..1).
    static QPointF restore(const PetOverlayBounds &bounds, double xRatio, double yRatio);
    // Where `y` (`x`) lies in the span, 0..1; 0.5 for an empty span.
    static double ratio(const PetOverlayBounds &bounds, double y);
    static double xRatio(const PetOverlayBounds &bounds, double x);
    // Dropped within 16 px of either side: the overlay tucks the pet to the edge.
    static bool shouldCollapse(const PetOverlayBounds &bounds, QPointF offset);
};
