/*
 * Keeps the page, zoom, pan and rotation of an image preview, with one state entry per item at the
 * same index. A matrix maps viewport coordinates in which the picture is fitted and centred at
 * scale 1, so zoom is relative to that fit and not to the picture's pixels. Manual zooms first
 * call markManualTransform, which stops autoFitIfDue from undoing them, then set the matrix and
 * finish with syncZoomState. Changing the page or rotating goes through resetZoom, which allows
 * the automatic fit again.
 */
#include "widget/image/image_preview_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Scales up to this count as not zoomed, and zoomCurrentTo snaps them to the identity matrix.
constexpr double kPreviewZoomedAbove = 1.01;
constexpr double kPreviewFitTolerance = 0.05;

} // namespace

// The state list takes its size from m_items, not from the moved-from parameter, so m_items has to
// be declared before m_states.
ImagePreviewState::ImagePreviewState(QList<DesktopImagePreviewItem> items, int startIndex)
    : m_items(std::move(items)), m_states(m_items.size())
{
    // An empty list needs its own case, since the upper limit would be -1 and std::clamp requires
    // ordered limits.
    m_index = m_items.isEmpty() ? 0 : std::clamp(startIndex, 0, int(m_items.size()) - 1);
}

std::optional<QSizeF> ImagePreviewState::displaySize(const DesktopImagePreviewItem &item, int turns)
{
    if (!item.width || !item.height || *item.width <= 0 || *item.height <= 0) return std::nullopt;
    const QSizeF size(*item.width, *item.height);
    // An odd number of quarter turns swaps the sides; negative turns work too, as -1 % 2 is not
    // zero.
    return (turns % 2) ? size.transposed() : size;
}

bool ImagePreviewState::isLong(const DesktopImagePreviewItem &item, int turns)
{
    // Judged after rotation: a tall strip turned once is wide and no longer long. An unknown size
    // is not long.
    const auto size = displaySize(item, turns);
    return size && size->height() / size->width() >= kLongRatio;
}

QSizeF ImagePreviewState::fittedSize(QSizeF display, QSizeF viewport)
{
    if (display.isEmpty() || viewport.isEmpty()) return display;
    // Small pictures are enlarged as well: 100 × 100 in a viewport of 800 × 600 becomes 600 × 600.
    const double s = std::min(viewport.width() / display.width(), viewport.height() / display.height());
    return display * s;
}

double ImagePreviewState::fitWidthScale(std::optional<QSizeF> display, QSizeF viewport)
{
    if (!display || display->width() <= 0 || display->height() <= 0 || viewport.width() <= 0
        || viewport.height() <= 0)
        return 1.0;
    const QSizeF fitted = fittedSize(*display, viewport);
    // The zoom on top of the fitted size that fills the width. For 1000 × 2000 in 800 × 600 the
    // fitted size is 300 × 600, which gives about 2.67 before the limits apply. A picture that
    // already fills the width gives 1.
    return std::clamp(viewport.width() / fitted.width(), kMinScale, kMaxScale);
}

double ImagePreviewState::fitWidthScale(int i) const
{
    return fitWidthScale(displaySize(m_items[i], m_states[i].rotationTurns), m_viewport);
}

void ImagePreviewState::setPage(int i)
{
    if (m_items.isEmpty()) return;
    i = std::clamp(i, 0, count() - 1);
    // Choosing the page already shown keeps its zoom. Otherwise the page being left is reset, but
    // its rotation stays.
    if (i == m_index) return;
    resetZoom(m_index);
    m_index = i;
}

void ImagePreviewState::zoomCurrentTo(double scale, QPointF focal)
{
    if (scale > kPreviewZoomedAbove) {
        // Finds the point under the focal position and moves it back there after scaling. From
        // identity, focal (200, 100) at scale 2 gives a translation of (-200, -100), and 200 * 2 -
        // 200 is 200 again. Callers limit the scale and check for an empty list.
        const QPointF scene = currentState().matrix.inverted().map(focal);
        setMatrix(m_index, QTransform(scale, 0, 0, scale, focal.x() - scene.x() * scale, focal.y() - scene.y() * scale));
    } else {
        setMatrix(m_index, QTransform());
    }
}

void ImagePreviewState::zoomCurrentBy(double factor)
{
    if (m_items.isEmpty()) return;
    const double current = currentScale();
    const double next = std::clamp(current * factor, kMinScale, kMaxScale);
    // At a limit the step changes nothing and returns before marking, so the fit-width mode
    // survives.
    if (std::abs(next - current) < 0.001) return;
    markManualTransform(m_index);
    zoomCurrentTo(next, QPointF(m_viewport.width() / 2, m_viewport.height() / 2));
    syncZoomState();
}

void ImagePreviewState::zoomWithScroll(double scrollDeltaY, QPointF pointer)
{
    if (m_items.isEmpty()) return;
    // A scroll down (a delta of 0 or more) zooms out, a scroll up zooms in.
    const double factor = scrollDeltaY >= 0 ? 0.88 : 1.12;
    const double current = currentScale();
    const double next = std::clamp(current * factor, kMinScale, kMaxScale);
    if (std::abs(next - current) < 0.001) return;
    markManualTransform(m_index);
    zoomCurrentTo(next, pointer);
    syncZoomState();
}

bool ImagePreviewState::applyFitWidth(int i)
{
    const double s = fitWidthScale(i);
    // An unknown size or empty viewport gives scale 1 and returns here, so displaySize has a value
    // when it is dereferenced below.
    if (s <= kPreviewZoomedAbove) return false;
    const QSizeF v = m_viewport;
    const QSizeF d = fittedSize(*displaySize(m_items[i], m_states[i].rotationTurns), v);
    const double ty = d.height() * s >= v.height() ? 0.0 : (v.height() - d.height() * s) / 2;
    // The translation cancels the scaled margins of the centred picture. With a fitted 300 × 600
    // in 800 × 600 the left margin is 250, so x is -250 * s and the left edge lands at 0; a tall
    // picture starts at its top.
    setMatrix(i, QTransform(s, 0, 0, s, -(v.width() - d.width()) / 2 * s, ty - (v.height() - d.height()) / 2 * s));
    m_states[i].fitWidthViewport = v;
    m_states[i].fitWidthMode = true;
    syncZoomState();
    return true;
}

bool ImagePreviewState::autoFitIfDue()
{
    if (m_items.isEmpty() || !isCurrentLong()) return false;
    const ItemState &s = currentState();
    if (s.autoFitDisabled) return false;
    // The remembered viewport makes repeated calls harmless, yet a resize fits the picture again.
    if (s.fitWidthMode && s.fitWidthViewport == m_viewport) return false;
    return applyFitWidth(m_index);
}

void ImagePreviewState::markManualTransform(int i)
{
    m_states[i].autoFitDisabled = true;
    m_states[i].fitWidthViewport.reset();
    m_states[i].fitWidthMode = false;
}

bool ImagePreviewState::syncZoomState()
{
    if (m_items.isEmpty()) return false;
    const bool was = m_isZoomed;
    m_isZoomed = currentScale() > kPreviewZoomedAbove;
    // Fit-width mode cannot outlast a return to the unzoomed scale. The result tells whether the
    // zoomed flag changed.
    if (!m_isZoomed) m_states[m_index].fitWidthMode = false;
    return was != m_isZoomed;
}

QString ImagePreviewState::fitTooltip() const
{
    if (m_viewport.width() <= 0 || m_viewport.height() <= 0 || m_items.isEmpty()) return QStringLiteral("自适应");
    const double fit = fitWidthScale(m_index);
    // The tolerance keeps small differences from counting as zoomed in: with a fit of 1, scale
    // 1.04 still reads as fitted.
    if (currentScale() > fit + kPreviewFitTolerance || currentState().fitWidthMode) return QStringLiteral("还原");
    if (fit <= kPreviewZoomedAbove) return QStringLiteral("已适应");
    return QStringLiteral("自适应");
}

// Steps between the fitted width and the whole picture. With a fit of 2.67, scale 1 goes to 2.67,
// a second call goes back to 1, and a manual 3 returns to 2.67.
void ImagePreviewState::toggleFitWidth()
{
    if (m_items.isEmpty()) return;
    const double fit = fitWidthScale(m_index);
    const bool fittable = fit > kPreviewZoomedAbove;
    auto restore = [this] {
        setMatrix(m_index, QTransform());
        // Without this mark autoFitIfDue would fit a long picture to the width again at once.
        markManualTransform(m_index);
        syncZoomState();
    };
    if (currentScale() > fit + kPreviewFitTolerance) {
        if (fittable) {
            m_states[m_index].autoFitDisabled = false;
            applyFitWidth(m_index);
        } else {
            restore();
        }
    } else if (!currentState().fitWidthMode) {
        if (fittable) {
            m_states[m_index].autoFitDisabled = false;
            applyFitWidth(m_index);
        } else {
            setMatrix(m_index, QTransform());
            syncZoomState();
        }
    } else {
        restore();
    }
}

void ImagePreviewState::doubleClick()
{
    if (m_items.isEmpty()) return;
    const QPointF position = m_doubleTapPosition.value_or(QPointF(m_viewport.width() / 2, m_viewport.height() / 2));
    const bool isLongItem = isCurrentLong();
    const double fit = fitWidthScale(m_index);
    // The resting scale: long pictures rest at the fitted width, others at 1. Above it a double
    // click returns there, and a long picture below it goes up to it.
    const double base = isLongItem ? fit : 1.0;
    const double scale = currentScale();
    if (scale > base + kPreviewFitTolerance) {
        if (isLongItem) {
            m_states[m_index].autoFitDisabled = false;
            applyFitWidth(m_index);
        } else {
            setMatrix(m_index, QTransform());
            m_states[m_index].fitWidthMode = false;
            syncZoomState();
        }
        return;
    }
    if (isLongItem && scale < base - kPreviewFitTolerance) {
        m_states[m_index].autoFitDisabled = false;
        applyFitWidth(m_index);
        return;
    }
    markManualTransform(m_index);
    // Zooms in from rest: a long picture to 1.8 times its fit, others to at least 1.8, so a fit of
    // 1.2 gives 1.8 and a fit of 2.5 gives 2.5, within the limits.
    const double target = std::clamp(isLongItem ? base * 1.8 : std::max(fit, 1.8), kMinScale, kMaxScale);
    zoomCurrentTo(target, position);
    syncZoomState();
}

void ImagePreviewState::rotate(int turns)
{
    if (m_items.isEmpty()) return;
    // A turn starts the picture afresh, as a page change does.
    resetZoom(m_index);
    ItemState &s = m_states[m_index];
    // Brings the sum into 0 to 3 also for negative turns: -1 from 0 gives 3.
    s.rotationTurns = ((s.rotationTurns + turns) % 4 + 4) % 4;
}

// Rotation is kept. The zoomed and interacting flags belong to the whole preview, so `i` should be
// the current page.
void ImagePreviewState::resetZoom(int i)
{
    m_doubleTapPosition.reset();
    ItemState &s = m_states[i];
    s.matrix = QTransform();
    s.fitWidthMode = false;
    s.autoFitDisabled = false;
    s.fitWidthViewport.reset();
    m_isZoomed = false;
    m_isInteracting = false;
}

QTransform ImagePreviewState::clampedPan(const QTransform &m, bool verticalOnly) const
{
    const double s = m.m11();
    // At scale 2 in a viewport 800 wide, x may run from -800 to 0. In the vertical-only case x
    // comes from the current page's matrix, so a picture fitted to the width does not slide
    // sideways.
    const double minX = m_viewport.width() - s * m_viewport.width();
    const double minY = m_viewport.height() - s * m_viewport.height();
    const double dx = verticalOnly ? currentState().matrix.dx() : std::clamp(m.dx(), std::min(minX, 0.0), 0.0);
    const double dy = std::clamp(m.dy(), std::min(minY, 0.0), 0.0);
    return QTransform(s, 0, 0, s, dx, dy);
}

void ImagePreviewState::panBy(QPointF delta)
{
    if (m_items.isEmpty()) return;
    const QTransform &m = currentState().matrix;
    const QTransform moved(m.m11(), 0, 0, m.m22(), m.dx() + delta.x(), m.dy() + delta.y());
    setMatrix(m_index, clampedPan(moved, currentState().fitWidthMode));
}

void ImagePreviewState::pinchBy(double factor, QPointF focal)
{
    if (m_items.isEmpty()) return;
    // Unlike the zoom steps, a pinch counts as manual even when the scale is at its limit.
    markManualTransform(m_index);
    const double next = std::clamp(currentScale() * factor, kMinScale, kMaxScale);
    zoomCurrentTo(next, focal);
    syncZoomState();
}

void ImagePreviewState::endInteraction()
{
    m_isInteracting = false;
    syncZoomState();
}
