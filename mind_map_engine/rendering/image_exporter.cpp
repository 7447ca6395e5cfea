#include "mind_map_engine/rendering/image_exporter.h"

#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "mind_map_engine/rendering/render_text.h"
#include "mind_map_engine/rendering/striped_png.h"

#include <QPainter>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mind_map {

namespace {
// Bands below this height cost more in per-band passes over the nodes than they save.
constexpr int kMinRowsPerBand = 512;
constexpr int kMaxBands = 8;
} // namespace

NodePtr MindMapImageExporter::expandAll(const NodePtr &node)
{
    NodeChanges changes;
    changes.expanded = true;
    std::vector<NodePtr> children;
    children.reserve(node->children.size());
    for (const NodePtr &child : node->children) children.push_back(expandAll(child));
    changes.children = std::move(children);
    return node->copyWith(changes);
}

void MindMapImageExporter::sizeFor(const QRectF &bounds, MindMapImageLayout &out)
{
    const double w = bounds.width() + 2 * kMargin;
    const double h = bounds.height() + 2 * kMargin;
    const bool finite = std::isfinite(bounds.left()) && std::isfinite(bounds.top()) && std::isfinite(bounds.width())
        && std::isfinite(bounds.height());
    if (!finite || !(bounds.width() > 0) || !(bounds.height() > 0) || !std::isfinite(w) || !std::isfinite(h)
        || !(w > 2 * kMargin) || !(h > 2 * kMargin))
        throw MindMapImageInvalidSizeException();
    const double ratio = std::min({kMaxRatio, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / w / h)});
    if (ratio < 1) throw MindMapImageTooLargeException();
    out.bounds = bounds;
    out.pixelWidth = static_cast<int>(std::floor(w * ratio));
    out.pixelHeight = static_cast<int>(std::floor(h * ratio));
    out.scale = std::min((out.pixelWidth - 2 * kMargin * ratio) / bounds.width(),
                         (out.pixelHeight - 2 * kMargin * ratio) / bounds.height());
}

MindMapImageLayout MindMapImageExporter::measure(const MindMapData &data)
{
    MindMapImageLayout out;
    out.data = data.copyWith(expandAll(data.nodeData));
    LayoutEngine engine;
    auto layouts = std::make_shared<LayoutResult>(
        engine.calculateLayout(out.data.nodeData, out.data.theme, out.data.direction));
    out.layouts = layouts;
    sizeFor(calculateMindMapBounds(out.data, *layouts, false), out);
    return out;
}

QImage MindMapImageExporter::render(const MindMapImageLayout &m, const NodeImages &images,
                                    const MindMapStrings &strings)
{
    // Opaque throughout (the background is made opaque), so no alpha channel is written.
    QImage image(m.pixelWidth, m.pixelHeight, QImage::Format_RGB32);
    if (image.isNull()) return image;
    QColor background = QColor::fromRgba(m.data.theme.variables().bgColor);
    background.setAlpha(255);
    image.fill(background);
    MindMapPainter painter;
    painter.data = m.data;
    painter.nodeImages = std::make_shared<const NodeImages>(images);
    painter.nodeLayouts = m.layouts;
    painter.strings = &strings;
    painter.transform = QTransform::fromTranslate(
                            (m.pixelWidth - m.bounds.width() * m.scale) / 2 - m.bounds.left() * m.scale,
                            (m.pixelHeight - m.bounds.height() * m.scale) / 2 - m.bounds.top() * m.scale)
                            .scale(m.scale, m.scale);
    painter.showExpandIndicators = false;

    // A large map is painted in horizontal bands side by side, each by its own painter
    // over its rows of the one image, clipped to them (the painter culls nodes to the
    // clip). Coverage is computed per pixel whatever the clip, so the bands meet without
    // a seam and the picture is the one a single painter makes.
    struct Band {
        int top = 0;
        int rows = 0;
        uchar *bits = nullptr; // taken here: asking the image from several threads detaches it
    };
    const int threads = std::max(1, QThread::idealThreadCount());
    const int bandCount = std::clamp(m.pixelHeight / kMinRowsPerBand, 1, std::min(threads, kMaxBands));
    std::vector<Band> bands;
    for (int i = 0; i < bandCount; ++i) {
        const int top = int(qint64(m.pixelHeight) * i / bandCount);
        const int bottom = int(qint64(m.pixelHeight) * (i + 1) / bandCount);
        bands.push_back({top, bottom - top, image.scanLine(top)});
    }
    const QSizeF whole(m.pixelWidth, m.pixelHeight);
    const auto paintBand = [&](const Band &band) {
        // Each text is drawn once here: straight onto the image, not through the views'
        // cache (a setting of the painting thread).
        const TextImageCacheSuspension directText;
        QImage rows(band.bits, m.pixelWidth, band.rows, image.bytesPerLine(), image.format());
        QPainter canvas(&rows);
        canvas.translate(0, -band.top);
        canvas.setClipRect(QRectF(0, band.top, m.pixelWidth, band.rows));
        painter.paint(canvas, whole);
        canvas.end();
    };
    if (bands.size() == 1) {
        paintBand(bands.front());
    } else {
        // The calling thread takes part, so this also works from a pool thread.
        QtConcurrent::blockingMap(bands, paintBand);
    }
    return image;
}

QByteArray MindMapImageExporter::encodePng(const MindMapImageLayout &measured, const NodeImages &images,
                                           const MindMapStrings &strings)
{
    // A light compression: a map is mostly flat colour, and the strongest setting
    // takes several times as long for a few percent.
    const QByteArray png = encodeStripedPng(render(measured, images, strings), 0, 1);
    if (png.isEmpty()) throw MindMapImageEncodeError(strings.errorPngConversionFailed);
    return png;
}

QFuture<QByteArray> MindMapImageExporter::encode(const MindMapData &data, const NodeImages &images,
                                                 const MindMapStrings &strings)
{
    // Every node is exported expanded, so every image of the document is drawn: each one
    // must be loaded, and is taken as a handle of its own (shared until written) since
    // the canvas may drop or replace its copies while the worker paints.
    NodeImages taken;
    if (data.nodeData) {
        std::vector<const NodeData *> stack{data.nodeData.get()};
        while (!stack.empty()) {
            const NodeData *node = stack.back();
            stack.pop_back();
            for (const ImageData &image : node->effectiveImages()) {
                if (taken.contains(image.url)) continue;
                const auto found = images.constFind(image.url);
                if (found == images.constEnd() || found->isNull()) throw MindMapImageNotReadyException();
                taken.insert(image.url, *found);
            }
            for (const NodePtr &child : node->children) stack.push_back(child.get());
        }
    }
    return QtConcurrent::run([data, taken = std::move(taken), texts = strings]() {
        return encodePng(measure(data), taken, texts);
    });
}

} // namespace mind_map
