/*
 * Paints a markup document in a fixed order: source image, mosaic, strokes, labels, then the crop
 * overlay on screen. ImageMarkupCanvasPainter::paint and renderMarkedUpImage share the layer
 * routines, each of which multiplies document coordinates by s itself, so the QPainter must not be
 * scaled by s as well. Blurring a label's shadow takes time, so ImageMarkupTextPainter keeps
 * finished bitmaps in one cache behind a mutex.
 */
#include "pages/circle/image_markup/image_markup_painting.h"

#include "widget/poster/poster_blur.h"
#include "utils/theme_util.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace imagemarkup {

namespace {

// The shadow's colour: black at 54 %.
const QColor kShadowColor(0, 0, 0, 138);
constexpr int kTextCacheLimit = 96;

// image stays null for an empty text or a failed allocation; size and pad are set even then.
struct RenderedText {
    QSizeF size;
    QImage image;
    double pad = 0;
};

// Hold mutex for every access to entries. The values are shared pointers, so a rendering in use
// outlives the clearing of the table.
struct TextCache {
    QMutex mutex;
    QHash<QString, std::shared_ptr<const RenderedText>> entries;
};

TextCache &textCache()
{
    static TextCache cache;
    return cache;
}

QString cacheKey(const ImageMarkupTextLayer &layer, double s)
{
    // The text goes in last, because each arg() scans the result of the one before and would
    // replace a "%2" typed in a label. Size and width are already scaled: 20 at scale 0.5 and 10
    // at scale 1 give the same part.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(layer.color.rgba())
        .arg(layer.fontSize * s, 0, 'f', 3)
        .arg(layer.width * s, 0, 'f', 3)
        .arg(layer.text);
}

std::shared_ptr<const RenderedText> renderText(const ImageMarkupTextLayer &layer, double s)
{
    auto out = std::make_shared<RenderedText>();
    QFont font(ThemeUtil::uiFontFamily());
    font.setPixelSize(std::max(1, int(std::lround(layer.fontSize * s))));
    font.setWeight(QFont::DemiBold);
    QTextLayout layout(layer.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    const double maxWidth = std::max(layer.width * s, 1.0);
    double y = 0;
    double naturalWidth = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        naturalWidth = std::max(naturalWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    out->size = QSizeF(std::min(naturalWidth, maxWidth), y);
    // Three sigmas hold nearly all of a Gaussian: sigma is about 2.81, three make 8.43, rounded up
    // to 9, and one spare pixel gives 10.
    out->pad = std::ceil(3 * textShadowSigma()) + 1;
    const int w = int(std::ceil(naturalWidth + 2 * out->pad));
    const int h = int(std::ceil(y + 2 * out->pad));
    if (layer.text.isEmpty() || w <= 0 || h <= 0) return out;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return out;
    image.fill(Qt::transparent);
    {
        // The shadow: the text's coverage, blurred, then tinted.
        QPainter p(&image);
        // Only the alpha counts here, as the tint replaces the colour. The scope ends this painter
        // before the blur changes the pixels.
        p.setPen(Qt::black);
        layout.draw(&p, QPointF(out->pad, out->pad));
    }
    PosterBlur::gaussian(image, textShadowSigma());
    QPainter p(&image);
    // SourceIn multiplies the fill by the alpha already there: a half-covered pixel gets about 138
    // · 0.5 = 69, an empty one stays empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), kShadowColor);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(layer.color);
    layout.draw(&p, QPointF(out->pad, out->pad));
    p.end();
    out->image = std::move(image);
    return out;
}

} // namespace

double textShadowSigma()
{
    // The usual mapping of a blur radius to a Gaussian's sigma.
    return kTextShadowBlurRadius * 0.57735 + 0.5;
}

// Looks the label up under the lock, renders on a miss without it, then locks again to store. Two
// threads that miss together both render, and the later insert replaces an equal entry.
ImageMarkupTextPainter::ImageMarkupTextPainter(const ImageMarkupTextLayer &layer, double s)
{
    const QString key = cacheKey(layer, s);
    TextCache &cache = textCache();
    std::shared_ptr<const RenderedText> rendered;
    {
        QMutexLocker lock(&cache.mutex);
        rendered = cache.entries.value(key);
    }
    if (!rendered) {
        rendered = renderText(layer, s);
        QMutexLocker lock(&cache.mutex);
        // A full table is emptied rather than trimmed: at 96 entries the new label becomes the
        // only one. Painters keep their bitmaps, since QImage data is reference counted.
        if (cache.entries.size() >= kTextCacheLimit) cache.entries.clear();
        cache.entries.insert(key, rendered);
    }
    m_size = rendered->size;
    m_image = rendered->image;
    m_pad = rendered->pad;
}

void ImageMarkupTextPainter::paint(QPainter &p, QPointF topLeft) const
{
    if (m_image.isNull()) return;
    // Shifts by the pad so the text, not its shadow, starts at topLeft: with pad 10, (100, 50)
    // puts the bitmap at (90, 40).
    p.drawImage(topLeft - QPointF(m_pad, m_pad), m_image);
}

int ImageMarkupTextPainter::cacheSize()
{
    QMutexLocker lock(&textCache().mutex);
    return int(textCache().entries.size());
}

void ImageMarkupTextPainter::clearCache()
{
    QMutexLocker lock(&textCache().mutex);
    textCache().entries.clear();
}

ImageMarkupTextPainter buildTextLayerPainter(const ImageMarkupTextLayer &layer, double s)
{
    return ImageMarkupTextPainter(layer, s);
}

// No points give an empty path. One point gives a start without a segment, so the stroke routines
// skip strokes of fewer than two points.
QPainterPath pathFromPoints(const QList<QPointF> &points, double s)
{
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first() * s);
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i] * s);
    return path;
}

void drawStrokesOnCanvas(QPainter &p, const QList<ImageMarkupDrawStroke> &strokes, double s)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    for (const auto &stroke : strokes) {
        if (stroke.points.size() < 2) continue;
        p.setPen(QPen(stroke.color, stroke.width * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(pathFromPoints(stroke.points, s));
    }
    p.restore();
}

// Draws the strokes as a mask on a separate layer, fills the mask with the mosaic and lays the
// result on the canvas. SourceIn directly on p would use the picture's own alpha as the mask, so
// an opaque picture would be covered entirely.
void drawMosaic(QPainter &p, QSizeF canvas, const QImage &mosaicImage, const QList<ImageMarkupDrawStroke> &mosaicStrokes,
                const ImageMarkupDrawStroke *currentStroke, double s, bool currentIsMosaic)
{
    if (mosaicImage.isNull()) return;
    QList<ImageMarkupDrawStroke> strokes = mosaicStrokes;
    if (currentStroke && currentIsMosaic) strokes.append(*currentStroke);
    if (strokes.isEmpty()) return;
    // The layer is sized in device pixels, 800 × 600 for a 400 × 300 canvas at ratio 2, while
    // drawing stays in canvas units.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage layer(int(std::ceil(canvas.width() * dpr)), int(std::ceil(canvas.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing, true);
    lp.setBrush(Qt::NoBrush);
    for (const auto &stroke : strokes) {
        if (stroke.points.size() < 2) continue;
        lp.setPen(QPen(Qt::white, stroke.width * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        lp.drawPath(pathFromPoints(stroke.points, s));
    }
    // Nearest pixel: every mosaic pixel a hard-edged block, only where the paths painted.
    lp.setRenderHint(QPainter::SmoothPixmapTransform, false);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.drawImage(QRectF(QPointF(0, 0), canvas), mosaicImage, QRectF(mosaicImage.rect()));
    lp.end();
    p.drawImage(QRectF(QPointF(0, 0), canvas), layer);
}

void drawTextLayers(QPainter &p, const QList<ImageMarkupTextLayer> &textLayers, std::optional<int> selectedIndex,
                    double s)
{
    for (qsizetype i = 0; i < textLayers.size(); ++i) {
        const ImageMarkupTextLayer &layer = textLayers[i];
        const ImageMarkupTextPainter text = buildTextLayerPainter(layer, s);
        text.paint(p, layer.offset * s);
        if (!selectedIndex || *selectedIndex != i) continue;
        // The frame and handle follow the wrap width, not the laid-out text width, so a short text
        // can end well before the handle.
        const double x = layer.offset.x() * s;
        const double y = layer.offset.y() * s;
        const double w = layer.width * s;
        const double h = text.height();
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 46), 1.5));
        p.drawRoundedRect(QRectF(QPointF(x - 6, y - 6), QPointF(x + w + 6, y + h + 6)), 6, 6);
        // The handle scales with the view down to a floor of 5: s = 0.5 gives 3.5, so 5 is used.
        const double radius = std::max(7 * s, 5.0);
        const QPointF centre(x + w, y + h / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(centre, radius, radius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 89), std::max(1.2 * s, 1.0)));
        p.drawEllipse(centre, radius, radius);
        p.restore();
    }
}

void ImageMarkupCanvasPainter::paint(QPainter &p, QSizeF size) const
{
    if (imageSize.width() <= 0 || image.isNull()) return;
    // The width alone sets the scale, so size must keep imageSize's aspect ratio. An image 2000
    // wide shown at 500 gives s = 0.25.
    const double s = size.width() / imageSize.width();
    const QRectF canvas(QPointF(0, 0), size);
    if (!displayImage.isNull() && displayImage.size() == size.toSize()) {
        p.drawImage(QPointF(0, 0), displayImage);
    } else {
        p.drawImage(canvas, image, QRectF(image.rect()));
    }
    // currentIsMosaic decides whether the stroke in progress is drawn here or after the committed
    // strokes, so it never appears in both layers.
    drawMosaic(p, size, mosaicImage, mosaicStrokes, currentStroke ? &*currentStroke : nullptr, s, currentIsMosaic);
    drawStrokesOnCanvas(p, strokes, s);
    if (currentStroke && !currentIsMosaic) drawStrokesOnCanvas(p, {*currentStroke}, s);
    drawTextLayers(p, textLayers, selectedTextIndex, s);
    if (cropRect) drawCrop(p, size, *cropRect, s);
}

void ImageMarkupCanvasPainter::drawCrop(QPainter &p, QSizeF size, const QRectF &crop, double s) const
{
    const QRectF r(crop.topLeft() * s, crop.bottomRight() * s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath dim;
    // A crop area inside the canvas lies in both rectangles, is counted twice and stays clear, so
    // only its surroundings are dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(QPointF(0, 0), size));
    dim.addRect(r);
    p.fillPath(dim, QColor(0, 0, 0, 140));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(r);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // In view units, not scaled by s. The marks run inwards from the corners, so they overlap on a
    // side shorter than 48.
    constexpr double kMark = 24;
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    p.drawLine(QPointF(l, t), QPointF(l + kMark, t));
    p.drawLine(QPointF(l, t), QPointF(l, t + kMark));
    p.drawLine(QPointF(rt, t), QPointF(rt - kMark, t));
    p.drawLine(QPointF(rt, t), QPointF(rt, t + kMark));
    p.drawLine(QPointF(l, b), QPointF(l + kMark, b));
    p.drawLine(QPointF(l, b), QPointF(l, b - kMark));
    p.drawLine(QPointF(rt, b), QPointF(rt - kMark, b));
    p.drawLine(QPointF(rt, b), QPointF(rt, b - kMark));
    p.restore();
}

QImage renderMarkedUpImage(const QImage &image, const QImage &mosaicImage,
                           const QList<ImageMarkupDrawStroke> &strokes,
                           const QList<ImageMarkupDrawStroke> &mosaicStrokes,
                           const QList<ImageMarkupTextLayer> &textLayers)
{
    if (image.isNull()) return {};
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    // A new QImage has undefined pixels, which would show through the transparent parts of the
    // source.
    out.fill(Qt::transparent);
    const QSizeF size(image.width(), image.height());
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), image);
    drawMosaic(p, size, mosaicImage, mosaicStrokes, nullptr, 1.0);
    drawStrokesOnCanvas(p, strokes, 1.0);
    drawTextLayers(p, textLayers, std::nullopt, 1.0);
    p.end();
    return out;
}

} // namespace imagemarkup
