#pragma once

// The two crop dialogs. Both show the picture in a 300 × 300 work area, re-encode their
// result as JPEG at quality 82 (keeping the PNG when that yields nothing) and hand the
// bytes to `onResult` once, after the dialog has closed; "取消" and the close button
// give no result. A click on the mask does not close them.
//
// - ImageFreeCropDialog ("图片处理"): a rectangle of any size (corners down to 50) and
//   four effects (blur, brightness, saturation, hue) applied when a slider is let go.
//   The result has about the picture's own resolution.
// - ImageCropScaleDialog ("移动和缩放"): the picture moved and zoomed (1 … 6) under a
//   fixed frame of an aspect ratio; ratio 1 shows a circle and gives the whole square.

#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/image/effect_control_slider.h"
#include "widget/image/image_crop_geometry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class ImageFreeCropDialog {
public:
    QByteArray bytes{};
    std::function<void(const QByteArray &)> onResult{};
    QString tag = QStringLiteral("image_free_crop_dialog");

    DialogHandle show() const;
};

class ImageCropScaleDialog {
public:
    QByteArray bytes{};
    // Width ÷ height of the frame.
    double ratio = 1;
    std::function<void(const QByteArray &)> onResult{};
    QString tag = QStringLiteral("image_crop_scale_dialog");

    DialogHandle show() const;
};

class FreeCropArea;
class ScaleCropArea;

// The free-crop dialog's card.
class ImageFreeCropView : public DialogCard {
public:
    static constexpr int kMaxWidth = 325;

    explicit ImageFreeCropView(ImageFreeCropDialog params);

    FreeCropState &state() { return m_state; }
    const FreeCropState &state() const { return m_state; }
    FreeCropArea *area() const { return m_area; }
    const QList<EffectControlSlider *> &sliders() const { return m_sliders; }
    QWidget *confirmButton() const { return m_confirm; }
    QWidget *resetButton() const { return m_reset; }
    QWidget *cancelButton() const { return m_cancel; }
    bool isCropping() const { return m_cropping; }
    const QImage &decoded() const { return m_decoded; }

    // From the decoding worker.
    void setDecoded(QSize pixels, const QImage &image);
    // Effect values changed: the area is drawn again.
    void effectsChanged();
    void reset();
    void crop();
    // Closes the dialog; `result` (when given) reaches the callback after it closed.
    void finish(std::optional<QByteArray> result);
    void cropFailed();

private:
    ImageFreeCropDialog m_params;
    FreeCropState m_state;
    QImage m_decoded;
    FreeCropArea *m_area = nullptr;
    QList<EffectControlSlider *> m_sliders;
    QWidget *m_confirm = nullptr;
    QWidget *m_reset = nullptr;
    QWidget *m_cancel = nullptr;
    bool m_cropping = false;
    DialogCloser m_close;
};

// The scale-crop dialog's card.
class ImageCropScaleView : public DialogCard {
public:
    static constexpr int kMaxWidth = 325;

    explicit ImageCropScaleView(ImageCropScaleDialog params);

    ScaleCropState &state() { return m_state; }
    ScaleCropArea *area() const { return m_area; }
    ValueSlider *zoomSlider() const { return m_zoom; }
    QWidget *zoomInButton() const { return m_zoomIn; }
    QWidget *zoomOutButton() const { return m_zoomOut; }
    QWidget *confirmButton() const { return m_confirm; }
    const QImage &decoded() const { return m_decoded; }

    void setDecoded(QSize pixels, const QImage &image);
    void setScale(double scale);
    void crop();
    void finish(std::optional<QByteArray> result);
    void cropEnded() { m_cropping = false; }

private:
    ImageCropScaleDialog m_params;
    ScaleCropState m_state;
    QImage m_decoded;
    ScaleCropArea *m_area = nullptr;
    ValueSlider *m_zoom = nullptr;
    QWidget *m_zoomIn = nullptr;
    QWidget *m_zoomOut = nullptr;
    QWidget *m_confirm = nullptr;
    bool m_cropping = false;
    DialogCloser m_close;
};

// The free-crop work area: the picture with its effects, the cover outside the
// rectangle, the four corner handles.
class FreeCropArea : public QWidget {
public:
    static constexpr double kHandleRadius = 8;

    explicit FreeCropArea(ImageFreeCropView *view);
    // Draws the area again from the view's picture and effects.
    void rerender();
    std::optional<FreeCropState::Corner> handleAt(QPointF at) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    ImageFreeCropView *m_view;
    QImage m_preview;     // the picture at screen resolution
    QImage m_rendered;    // the area with effects and blur
    std::optional<FreeCropState::Corner> m_corner;
    QPointF m_last;
    bool m_pressed = false;
};

// The scale-crop work area: the picture at its offset and zoom, the cover outside the
// frame.
class ScaleCropArea : public QWidget {
public:
    explicit ScaleCropArea(ImageCropScaleView *view);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    ImageCropScaleView *m_view;
    bool m_pressed = false;
};
