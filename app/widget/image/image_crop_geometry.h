#pragma once

// The geometry of the two crop dialogs in their 300 × 300 work area, and the rendering
// of their results. A result is drawn into an image by the same steps the screen takes
// (the picture at its place, its colour effects, the blur), at the capture ratio,
// never grabbed from the screen.

#include "widget/image/change_colors.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

inline constexpr double kCropArea = 300;

// Free crop: a rectangle of any size (at least 50 × 50) on the picture.
class FreeCropState {
public:
    static constexpr double kMinSide = 50;
    static constexpr double kMaxCaptureRatio = 10;
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

    // The picture of `pixels` fitted into the area and centred; the crop rectangle
    // becomes the whole picture.
    void setPicture(QSize pixels);
    bool hasPicture() const { return !m_picture.isEmpty(); }
    QSize pixels() const { return m_pixels; }
    QRectF picture() const { return m_picture; }
    QRectF crop() const { return m_crop; }
    void setCrop(const QRectF &crop);
    QPainterPath cropPath() const;
    double captureRatio() const { return m_captureRatio; }
    // The captured area's width in pixels ÷ 300.
    double captureScale() const;
    // The size of the result: the crop rectangle at the capture scale, truncated.
    QSize resultSize() const;
    // The picture's size to decode at: its displayed size at the capture scale.
    QSize decodeSize() const;

    // A drag that starts strictly inside the rectangle moves it.
    void beginDrag(QPointF at);
    void dragTo(QPointF at);
    void endDrag();
    bool isMoving() const { return m_moving; }
    void resizeBy(Corner corner, double dx, double dy);

    ChangeColors colors;
    double blur = 0;

private:
    void limitOrigin();

    QSize m_pixels;
    QRectF m_picture;
    QRectF m_crop;
    double m_captureRatio = 1;
    QPointF m_dragStart;
    QPointF m_originAtStart;
    bool m_moving = false;
};

// Scale crop: the picture moved and zoomed under a fixed frame of an aspect ratio.
class ScaleCropState {
public:
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 6;
    static constexpr double kStep = 0.1;

    explicit ScaleCropState(double ratio = 1);

    double ratio() const { return m_ratio; }
    QRectF frame() const { return m_frame; }
    QPainterPath framePath() const;
    // The picture of `pixels` made to cover the area.
    void setPicture(QSize pixels);
    bool hasPicture() const { return !m_display.isEmpty(); }
    QSizeF display() const { return m_display; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    QRectF pictureRect() const { return QRectF(m_offset, m_display * m_scale); }
    // The size to decode at: enough for the largest zoom, never above the picture's own.
    QSize decodeSize() const;
    QSize resultSize() const;

    void beginDrag(QPointF at);
    void dragTo(QPointF at);
    void endDrag();
    void setScale(double scale);
    void zoomIn() { setScale(m_scale + kStep); }
    void zoomOut() { setScale(m_scale - kStep); }
    void setOffset(QPointF offset);

private:
    QPointF clamped(QPointF offset) const;

    double m_ratio;
    QRectF m_frame;
    QSize m_pixels;
    QSizeF m_display;
    double m_scale = 1;
    QPointF m_offset;
    QPointF m_offsetAtStart;
    QPointF m_pointerAtStart;
};

namespace croprender {

// The free crop's result from the decoded picture (at any resolution) and the state.
QImage freeCrop(const QImage &decoded, const FreeCropState &state, const QColor &background);
// The work area as the screen shows it at `pixelRatio` (picture, effects and blur).
QImage freeCropArea(const QImage &decoded, const FreeCropState &state, const QColor &background, double pixelRatio);
// The scale crop's result: the frame's bounding box (the whole area at ratio 1).
QImage scaleCrop(const QImage &decoded, const ScaleCropState &state);
QByteArray encodePng(const QImage &image);

} // namespace croprender
