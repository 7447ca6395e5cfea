/*
 * Works out where the floating pet may stand and converts between a pixel position and ratios of
 * that range. available makes the bounds the other methods take; it keeps left at or below right
 * and top at or below bottom, which clamp relies on because std::clamp needs ordered limits.
 */
#include "pages/pet/floating/pet_overlay_geometry.h"

#include <algorithm>

namespace {

double fraction(double value, double from, double to)
{
    const double span = to - from;
    if (span <= 0) return 0.5;
    return std::clamp((value - from) / span, 0.0, 1.0);
}

} // namespace

PetOverlayBounds PetOverlayGeometry::available(QSizeF size, QMarginsF insets)
{
    PetOverlayBounds b;
    b.left = insets.left() + kSideMargin;
    b.right = std::max(b.left, size.width() - insets.right() - kSideMargin - kPetSize);
    b.bottom = std::max(insets.top(), size.height() - insets.bottom() - kPetSize - kSideMargin);
    // In a 400 × 120 window without insets bottom is 32, so top drops from 56 to 32 and the height
    // span is empty instead of reversed.
    b.top = std::min(insets.top() + kTopMargin, b.bottom);
    return b;
}

QPointF PetOverlayGeometry::clamp(const PetOverlayBounds &bounds, QPointF offset)
{
    return {std::clamp(offset.x(), bounds.left, bounds.right), std::clamp(offset.y(), bounds.top, bounds.bottom)};
}

QPointF PetOverlayGeometry::restore(const PetOverlayBounds &bounds, double xRatio, double yRatio)
{
    const double xr = std::clamp(xRatio, 0.0, 1.0);
    const double yr = std::clamp(yRatio, 0.0, 1.0);
    return {bounds.left + (bounds.right - bounds.left) * xr, bounds.top + (bounds.bottom - bounds.top) * yr};
}

double PetOverlayGeometry::ratio(const PetOverlayBounds &bounds, double y)
{
    return fraction(y, bounds.top, bounds.bottom);
}

double PetOverlayGeometry::xRatio(const PetOverlayBounds &bounds, double x)
{
    return fraction(x, bounds.left, bounds.right);
}

bool PetOverlayGeometry::shouldCollapse(const PetOverlayBounds &bounds, QPointF offset)
{
    // Bounds of 8 to 312 collapse at x up to 24 or from 296 on.
    return offset.x() <= bounds.left + kCollapseDistance || offset.x() >= bounds.right - kCollapseDistance;
}
