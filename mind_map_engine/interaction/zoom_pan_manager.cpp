/*
 * Keeps a scale and a translation that map canvas points to the screen as point * scale +
 * translation. Each move clamps the scale, passes the new translation through
 * constrainTranslation, rebuilds the cached transform and then notifies, so listeners see matching
 * values. Pinches are computed from a snapshot taken at their start, while pans add up step by
 * step.
 */
#include "mind_map_engine/interaction/zoom_pan_manager.h"

#include <algorithm>
#include <cmath>

namespace mind_map {

double ZoomPanManager::clampZoom(double zoom)
{
    // std::clamp would let NaN through, since its comparisons with NaN are all false.
    if (std::isnan(zoom)) return kMinScale;
    return std::clamp(zoom, kMinScale, kMaxScale);
}

QPointF ZoomPanManager::screenToCanvas(QPointF point, QPointF translation, double scale)
{
    // Inverse of the view mapping, so the scale must not be zero; clampZoom keeps it at 0.1 or
    // more.
    return (point - translation) / scale;
}

void ZoomPanManager::rebuild()
{
    // Qt applies the later scale call to a point first, so the translation stays in screen units.
    m_transform = QTransform::fromTranslate(m_translation.x(), m_translation.y()).scale(m_scale, m_scale);
}

QPointF ZoomPanManager::constrainTranslation(QPointF translation, std::optional<double> scaleArg) const
{
    if (!m_viewport || !m_content) return translation;
    const double w = m_viewport->width(), h = m_viewport->height();
    const QRectF c = *m_content;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0) || !std::isfinite(c.left())
        || !std::isfinite(c.right()) || !std::isfinite(c.top()) || !std::isfinite(c.bottom()))
        return translation;
    const double s = scaleArg.value_or(m_scale);
    // The margin is at most half the viewport, so the two margins cannot overlap.
    const double mx = std::min(m_margin, w / 2), my = std::min(m_margin, h / 2);
    const auto clampAxis = [](double value, double a, double b) {
        return std::clamp(value, std::min(a, b), std::max(a, b));
    };
    // The two bounds swap order with the content size, hence the sorting in clampAxis. With a
    // width of 500, a margin of 16 and scale 1, content from 0 to 1000 may move between -516 and
    // 16, and content from 0 to 100 between 16 and 384.
    return {clampAxis(translation.x(), mx - c.left() * s, w - mx - c.right() * s),
            clampAxis(translation.y(), my - c.top() * s, h - my - c.bottom() * s)};
}

void ZoomPanManager::setTranslation(QPointF translation)
{
    const QPointF constrained = constrainTranslation(translation);
    if (constrained == m_translation) return;
    m_translation = constrained;
    rebuild();
    notifyListeners();
}

void ZoomPanManager::centerOn(QPointF canvasPoint, QSizeF viewportSize)
{
    m_translation = constrainTranslation(QPointF(viewportSize.width() / 2, viewportSize.height() / 2)
                                         - canvasPoint * m_scale);
    rebuild();
    notifyListeners();
}

void ZoomPanManager::setZoom(double zoom, std::optional<QPointF> focalPoint)
{
    if (focalPoint) {
        setScaleAtFocalPoint(*focalPoint, zoom);
        return;
    }
    const double clamped = clampZoom(zoom);
    if (clamped == m_scale) return;
    m_scale = clamped;
    m_translation = constrainTranslation(m_translation);
    rebuild();
    notifyListeners();
}

void ZoomPanManager::setScaleAtFocalPoint(QPointF focalPoint, double zoom)
{
    const double clamped = clampZoom(zoom);
    if (clamped == m_scale) return;
    // Must be computed before m_scale changes. With focal x 200 and translation 0, going from
    // scale 1 to 2 gives 200 - 200 * 2 = -200, which keeps the same canvas point under the focus
    // unless the constraints shift it.
    const QPointF canvas = screenToCanvas(focalPoint, m_translation, m_scale);
    m_scale = clamped;
    m_translation = constrainTranslation(focalPoint - canvas * clamped, clamped);
    rebuild();
    notifyListeners();
}

void ZoomPanManager::reset()
{
    m_scale = 1;
    m_translation = constrainTranslation(QPointF(0, 0), 1.0);
    rebuild();
    notifyListeners();
}

void ZoomPanManager::setPanConstraints(QRectF contentBounds, QSizeF viewportSize, double margin)
{
    m_content = contentBounds;
    m_viewport = viewportSize;
    m_margin = std::max(0.0, margin);
    // A correction made here is applied without notifying listeners, so the caller has to refresh
    // what depends on it.
    const QPointF constrained = constrainTranslation(m_translation);
    if (constrained != m_translation) {
        m_translation = constrained;
        rebuild();
    }
}

void ZoomPanManager::clearPanConstraints()
{
    m_viewport.reset();
    m_content.reset();
}

void ZoomPanManager::handlePanStart()
{
    m_gestureTranslation = m_translation;
}

void ZoomPanManager::handlePanUpdate(QPointF delta)
{
    if (delta.isNull()) return;
    if (!m_gestureTranslation) m_gestureTranslation = m_translation;
    setTranslation(m_translation + delta);
}

void ZoomPanManager::handlePanEnd()
{
    m_gestureTranslation.reset();
}

void ZoomPanManager::handleScaleStart(QPointF localFocalPoint)
{
    m_gestureScale = m_scale;
    m_gestureFocal = localFocalPoint;
    m_gestureTranslation = m_translation;
}

void ZoomPanManager::handleScaleUpdate(QPointF localFocalPoint, double scaleFactor)
{
    if (!m_gestureScale || !m_gestureFocal || !m_gestureTranslation) return;
    const double scale = clampZoom(*m_gestureScale * scaleFactor);
    // The factor is relative to the start of the gesture, so the snapshot is used and rounding
    // does not build up. Using the current focal point for the translation lets a moving pinch pan
    // as well.
    const QPointF canvas = screenToCanvas(*m_gestureFocal, *m_gestureTranslation, *m_gestureScale);
    const QPointF translation = constrainTranslation(localFocalPoint - canvas * scale, scale);
    if (scale == m_scale && translation == m_translation) return;
    m_scale = scale;
    m_translation = translation;
    rebuild();
    notifyListeners();
}

void ZoomPanManager::handleScaleEnd()
{
    m_gestureScale.reset();
    m_gestureFocal.reset();
    m_gestureTranslation.reset();
}

void ZoomPanManager::handleMouseWheel(double scrollDeltaY, QPointF localPosition)
{
    // Scrolling by -100 multiplies the scale by 1.2 and by 100 multiplies it by 0.8. A delta of
    // 500 or more gives zero or less, which clampZoom raises to the minimum.
    setScaleAtFocalPoint(localPosition, m_scale * (1 + (-scrollDeltaY) / 500));
}

} // namespace mind_map
