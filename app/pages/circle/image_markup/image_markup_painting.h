#pragma once

// Drawing the image markup document: the source image, the mosaic layer, the drawn
// strokes, the labels (with the selected one's marks) and the crop overlay. The screen
// draws at s view pixels per image pixel; the export uses the same routines at scale 1,
// without selection marks or crop overlay, so what the author sees is what is exported.
// The free routines are safe on worker threads (the export renders there).

#include "pages/circle/image_markup/image_markup_types.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace imagemarkup {

// The blur of the labels' shadow (black at 54 %, no offset).
inline constexpr double kTextShadowBlurRadius = 4;
// The shadow's Gaussian sigma for that blur radius.
double textShadowSigma();

// One label laid out at a scale: its text in its colour, weight 600, wrapped at
// width · s, with its shadow, ready to paint. Built from a cache keyed by text, colour,
// size, width and scale.
class ImageMarkupTextPainter {
public:
    ImageMarkupTextPainter(const ImageMarkupTextLayer &layer, double s);

    // The laid-out text's width and height (without the shadow's reach).
    QSizeF size() const { return m_size; }
    double height() const { return m_size.height(); }
    // Paints the text with its top-left corner at `topLeft`.
    void paint(QPainter &p, QPointF topLeft) const;

    // How many labels the cache holds (for checks).
    static int cacheSize();
    static void clearCache();

private:
    QSizeF m_size;
    // Text and shadow, `m_pad` larger than the text box on every side.
    QImage m_image;
    double m_pad = 0;
};

ImageMarkupTextPainter buildTextLayerPainter(const ImageMarkupTextLayer &layer, double s);

QPainterPath pathFromPoints(const QList<QPointF> &points, double s);
void drawStrokesOnCanvas(QPainter &p, const QList<ImageMarkupDrawStroke> &strokes, double s);
void drawMosaic(QPainter &p, QSizeF canvas, const QImage &mosaicImage, const QList<ImageMarkupDrawStroke> &mosaicStrokes,
                const ImageMarkupDrawStroke *currentStroke, double s, bool currentIsMosaic = true);
void drawTextLayers(QPainter &p, const QList<ImageMarkupTextLayer> &textLayers, std::optional<int> selectedIndex,
                    double s);

// The editor canvas: built for every repaint from the document's state.
struct ImageMarkupCanvasPainter {
    QImage image;
    QImage mosaicImage;
    QList<ImageMarkupDrawStroke> strokes;
    QList<ImageMarkupDrawStroke> mosaicStrokes;
    std::optional<ImageMarkupDrawStroke> currentStroke;
    bool currentIsMosaic = false;
    QList<ImageMarkupTextLayer> textLayers;
    std::optional<int> selectedTextIndex;
    // Only while the crop tool is active.
    std::optional<QRectF> cropRect;
    QSizeF imageSize;
    // The source image already scaled to the canvas (the screen keeps one per view size;
    // a null image: the source is stretched at paint time).
    QImage displayImage;

    // Paints the whole canvas, `size` being the displayed image rectangle's size, with
    // the painter's origin at its top-left corner.
    void paint(QPainter &p, QSizeF size) const;
    void drawCrop(QPainter &p, QSizeF size, const QRectF &crop, double s) const;
};

// The marked-up image at full size (scale 1): the source, the mosaic layer, the strokes
// and the labels without selection marks. Null when the raster cannot be made.
QImage renderMarkedUpImage(const QImage &image, const QImage &mosaicImage,
                           const QList<ImageMarkupDrawStroke> &strokes,
                           const QList<ImageMarkupDrawStroke> &mosaicStrokes,
                           const QList<ImageMarkupTextLayer> &textLayers);

} // namespace imagemarkup
