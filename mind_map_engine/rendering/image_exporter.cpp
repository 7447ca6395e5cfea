#include "mind_map_engine/rendering/image_exporter.h"

#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "mind_map_engine/rendering/render_text.h"
#include "mind_map_engine/rendering/striped_png.h"

#include <QPainter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace mind_map {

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
    // Each text is drawn once here: straight onto the image, not through the views' cache.
    const TextImageCacheSuspension directText;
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
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(m.pixelWidth, m.pixelHeight));
    canvas.end();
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
