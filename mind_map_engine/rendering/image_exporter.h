#pragma once

// A whole map, every node expanded, rendered into one PNG: measured and checked on the
// caller's thread, painted and encoded on a worker thread on its own copies.

#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/rendering/node_renderer.h"

#include <QByteArray>
#include <QException>
#include <QFuture>

#include <memory>

namespace mind_map {

struct MindMapImageLayout {
    MindMapData data;                      // every node expanded
    std::shared_ptr<const LayoutResult> layouts;
    QRectF bounds;                         // without expand indicators
    int pixelWidth = 0;
    int pixelHeight = 0;
    double scale = 1;                      // pixels per canvas unit
};

// The refusals and failures of an export. They are QExceptions so that they reach the
// caller through the export's future from the worker thread.
#define SORV_MIND_MAP_EXPORT_ERROR(Name, text)                                                                    \
    class Name : public QException {                                                                             \
    public:                                                                                                      \
        void raise() const override { throw *this; }                                                            \
        Name *clone() const override { return new Name(*this); }                                                 \
        const char *what() const noexcept override { return text; }                                              \
    };
// The map does not fit the pixel limits at a pixel ratio of at least 1.
SORV_MIND_MAP_EXPORT_ERROR(MindMapImageTooLargeException, "mind map image too large")
// An image of the map is not loaded (still loading, failed, or a blank URL).
SORV_MIND_MAP_EXPORT_ERROR(MindMapImageNotReadyException, "mind map image not ready")
// The map's bounds are empty or not finite.
SORV_MIND_MAP_EXPORT_ERROR(MindMapImageInvalidSizeException, "Invalid mind map image size")
#undef SORV_MIND_MAP_EXPORT_ERROR

// Painting or encoding failed on the worker; the message is the user's text.
class MindMapImageEncodeError : public QException {
public:
    explicit MindMapImageEncodeError(QString message) : m_message(std::move(message)) {}
    void raise() const override { throw *this; }
    MindMapImageEncodeError *clone() const override { return new MindMapImageEncodeError(*this); }
    const char *what() const noexcept override { return "mind map image encoding failed"; }
    QString message() const { return m_message; }

private:
    QString m_message;
};

class MindMapImageExporter {
public:
    static constexpr double kMargin = 24;
    static constexpr double kMaxRatio = 2;
    static constexpr double kMaxSide = 16384;
    static constexpr double kMaxPixels = 24'000'000;

    // Throws MindMapImageInvalidSizeException or MindMapImageTooLargeException.
    static MindMapImageLayout measure(const MindMapData &data);
    // The pixel size and scale for map bounds, with the same refusals.
    static void sizeFor(const QRectF &bounds, MindMapImageLayout &out);
    // Throws MindMapImageNotReadyException before any work starts. Measuring, painting
    // and encoding run on a worker thread, so the caller's thread never waits on them;
    // the future fails with what `measure` throws, or with MindMapImageEncodeError.
    static QFuture<QByteArray> encode(const MindMapData &data, const NodeImages &images, const MindMapStrings &strings);
    // The PNG of a measured map.
    static QByteArray encodePng(const MindMapImageLayout &measured, const NodeImages &images,
                                const MindMapStrings &strings);
    // The image the PNG is encoded from (what the worker paints).
    static QImage render(const MindMapImageLayout &measured, const NodeImages &images, const MindMapStrings &strings);

    static NodePtr expandAll(const NodePtr &node);
};

} // namespace mind_map
