#pragma once

// The image markup editor's document, free of widgets: the source image and its
// pixelated copy, the three layer lists, the crop and drag state, the busy flags, the
// undo history; the crop and the quarter turn; the gestures the canvas feeds it; and the
// loading and export of the image. The editor dialog owns one and redraws on `changed`.
//
// Rasters are decoded, cropped, turned, pixelated and encoded in workers while the UI
// thread waits without blocking; every await is followed by a check that the editor is
// still open, and what a closed editor would have received is dropped.

#include "pages/circle/image_markup/image_markup_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

// Every field of the document. Coordinates are image pixels.
struct ImageMarkupState {
    std::optional<QByteArray> sourceBytes;
    QImage sourceImage;
    QImage mosaicImage;
    bool loading = true;
    bool exporting = false;
    bool processing = false;
    ImageMarkupEditTool tool = ImageMarkupEditTool::draw;
    QColor color = QColor(255, 255, 255);
    double brushWidth = 7;
    double mosaicWidth = 26;
    std::optional<QRectF> cropRect;
    std::optional<double> cropRatio;
    ImageMarkupCropDragMode cropDragMode = ImageMarkupCropDragMode::none;
    ImageMarkupTextDragMode textDragMode = ImageMarkupTextDragMode::none;
    QPointF dragStart;
    std::optional<QRectF> dragStartRect;
    std::optional<int> selectedTextIndex;
    QList<ImageMarkupDrawStroke> strokes;
    QList<ImageMarkupDrawStroke> mosaicStrokes;
    QList<ImageMarkupTextLayer> textLayers;
    QList<ImageMarkupHistoryEntryPtr> history;
    std::optional<ImageMarkupDrawStroke> currentStroke;

    // The source image's size, or (0, 0) without one.
    QSizeF imageSize() const;
};

// Why an image is not edited (the loader's toasts tell these apart).
struct ImageMarkupUnsupportedFormatError : std::runtime_error {
    ImageMarkupUnsupportedFormatError() : std::runtime_error("动图或 WebP 图片暂不支持编辑") {}
};
struct ImageMarkupImageTooLargeError : std::runtime_error {
    ImageMarkupImageTooLargeError() : std::runtime_error("图片尺寸超出编辑范围") {}
};

class ImageMarkupDocument : public std::enable_shared_from_this<ImageMarkupDocument> {
public:
    // A local picture's file is read whole only up to this size, and only once its
    // header passed (the largest picture within the editing budget, 24,000,000 pixels
    // as PNG, stays well under it); a larger one is refused as too large.
    static constexpr qint64 kMaxSourceFileBytes = qint64(128) << 20;

    struct Hooks {
        // The state changed: redraw.
        std::function<void()> changed{};
        // A toast for the author (default: the dialog layer's toast).
        std::function<void(const QString &)> toast{};
        // Asks for a label's text (the text input dialog); nothing when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> askText{};
    };

    static std::shared_ptr<ImageMarkupDocument> create(Hooks hooks);
    static std::shared_ptr<ImageMarkupDocument> create();

    const ImageMarkupState &state() const { return m_state; }
    // For the screen's controls and for tests that set a scene up directly.
    ImageMarkupState &editState() { return m_state; }
    void setHooks(Hooks hooks);

    bool isOpen() const { return m_open; }
    // Releases the images and the history; awaited work then drops its results.
    void dispose();

    // The source scaled smoothly to `size` for the screen, made in a worker: null until
    // it is ready (the canvas stretches the source meanwhile); `changed` reports it.
    QImage displayImage(QSize size);

    // Pixelated copy: one pixel per 24 × 24 block, at least 1 × 1.
    static QImage buildMosaicImage(const QImage &image);
    // PNG bytes; fails with "图片生成失败" when nothing is produced.
    static QByteArray encodePng(const QImage &image);
    // The first frame with its EXIF orientation applied; fails when nothing decodes.
    static QImage decodeImage(const QByteArray &bytes);

    // History.
    void addHistory(ImageMarkupHistoryEntryPtr entry);
    void pushSourceHistory();
    QCoro::Task<> undo();

    // Installing a source image (its pixelated copy made in a worker).
    QCoro::Task<> replaceSourceImage(QImage image, QByteArray bytes, bool resetAll);
    QCoro::Task<> setSourceBytes(QByteArray bytes, bool resetAll);

    // Crop frame and ratio.
    void ensureCropRect();
    void setCropRatio(std::optional<double> ratio);
    // Crops the source to the frame (raster and encoding in a worker), back to the pen.
    QCoro::Task<> applyCrop();
    // A quarter turn to the right (raster and encoding in a worker).
    QCoro::Task<> rotateRight();

    // Gestures, in view coordinates of a canvas whose image shows at `imageRect`.
    void selectTool(ImageMarkupEditTool tool);
    void onPanStart(QPointF viewPoint, const QRectF &imageRect);
    void onPanUpdate(QPointF viewPoint, const QRectF &imageRect);
    void onPanEnd();
    // A tap with the text tool selects a label or asks for a new one.
    QCoro::Task<> onTapUp(QPointF viewPoint, QRectF imageRect);
    std::optional<int> hitTextLayer(QPointF p) const;
    bool isTextResizeHandleHit(QPointF p, const ImageMarkupTextLayer &layer) const;
    QRectF textLayerRect(const ImageMarkupTextLayer &layer) const;
    QCoro::Task<> showTextDialog(QPointF p);
    // The pointer over the canvas.
    Qt::CursorShape cursorShape() const;

    // Loads the file, or the uploaded image of `imageKey`; false after a failure (logged,
    // toast shown): the editor then closes as a cancel.
    QCoro::Task<bool> loadImage(std::optional<QString> file, QString imageKey);
    // The marked-up image at full size (null without a source).
    QImage exportImage() const;
    QByteArray exportBytes() const;
    // Renders, encodes (JPEG 84, PNG when that fails) and saves the result in a worker;
    // the result file's absolute path, or nothing after a failure ("图片生成失败") or
    // while busy.
    QCoro::Task<std::optional<QString>> complete();

private:
    explicit ImageMarkupDocument(Hooks hooks);
    void notify();
    void toast(const QString &message);
    void installSource(QImage image, QImage mosaic, QByteArray bytes, bool resetAll);
    QCoro::Task<> undoSource(ImageMarkupHistoryEntryPtr entry);
    QCoro::Task<> transformSource(bool crop);

    QCoro::Task<> buildDisplayImage(QImage source, QSize size);

    ImageMarkupState m_state;
    Hooks m_hooks;
    QImage m_display;
    qint64 m_displayKey = 0;
    QSize m_displaySize;
    qint64 m_pendingDisplayKey = 0;
    QSize m_pendingDisplaySize;
    bool m_open = true;
};
