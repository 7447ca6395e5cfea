#pragma once

// The view transform of a map: a uniform zoom between 0.1 and 5 and a translation, the
// translation kept inside the pan constraints (content bounds and viewport with a margin),
// and the primitive moves: set, centre, zoom about a point, pan, pinch, wheel, reset.

#include "mind_map_engine/utils/change_notifier.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace mind_map {

class ZoomPanManager : public ChangeNotifier {
public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 5.0;

    QTransform transform() const { return m_transform; }
    double scale() const { return m_scale; }
    QPointF translation() const { return m_translation; }
    double minScale() const { return kMinScale; }
    double maxScale() const { return kMaxScale; }

    void setTranslation(QPointF translation);
    void centerOn(QPointF canvasPoint, QSizeF viewportSize);
    void setZoom(double zoom, std::optional<QPointF> focalPoint = {});
    void reset();
    void setPanConstraints(QRectF contentBounds, QSizeF viewportSize, double margin);
    void clearPanConstraints();
    void handlePanStart();
    void handlePanUpdate(QPointF delta);
    void handlePanEnd();
    void handleScaleStart(QPointF localFocalPoint);
    void handleScaleUpdate(QPointF localFocalPoint, double scaleFactor);
    void handleScaleEnd();
    void handleMouseWheel(double scrollDeltaY, QPointF localPosition);
    void dispose() { disposeNotifier(); }

    QPointF constrainTranslation(QPointF translation, std::optional<double> scale = {}) const;
    static double clampZoom(double zoom);
    static QPointF screenToCanvas(QPointF point, QPointF translation, double scale);

private:
    void setScaleAtFocalPoint(QPointF focalPoint, double zoom);
    void rebuild();

    QTransform m_transform;
    double m_scale = 1;
    QPointF m_translation;
    std::optional<QSizeF> m_viewport;
    std::optional<QRectF> m_content;
    double m_margin = 16;
    std::optional<double> m_gestureScale;
    std::optional<QPointF> m_gestureFocal;
    std::optional<QPointF> m_gestureTranslation;
};

} // namespace mind_map
