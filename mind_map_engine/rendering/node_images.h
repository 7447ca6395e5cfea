#pragma once

// The images a map's nodes show: where each URL may be read from, and the canvas's state
// of wanted, loaded, pending and failed images, kept in step with the document.
//
// Only three sources exist: a base64 data URI decoded in memory, http(s) through the
// injected network loader (in the application, its image cache), and a key inside the
// application's own resources. Nothing else is read: no file path, no "..", no other
// scheme.

#include "mind_map_engine/rendering/node_renderer.h"

#include <QByteArray>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace mind_map {

// Fetches network images; the application hands in its image cache.
class NodeImageLoader {
public:
    virtual ~NodeImageLoader() = default;
    // Starts a fetch of an http(s) URL; `done` is called once, later, with the bytes or
    // none, unless the fetch is cancelled first. Returns a ticket for `cancel`.
    virtual int fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done) = 0;
    virtual void cancel(int ticket) = 0;
};

// The bytes of a "data:image/...;base64,..." URI (any case), or none when it is not one
// or its base64 is not valid.
std::optional<QByteArray> tryDecodeDataUri(const QString &url);
// The resource path (":/...") an asset URL names, or none for anything that could reach
// outside the application's resources.
std::optional<QString> nodeImageAssetPath(const QString &url);
// A decoded image, or a null one for bytes that are not an image or would decode to more
// than `kMaxNodeImagePixels`.
QImage decodeNodeImage(const QByteArray &bytes);
constexpr qint64 kMaxNodeImagePixels = 40'000'000;

class NodeImageState {
public:
    // Without a loader, network images fail (and show their placeholder).
    explicit NodeImageState(NodeImageLoader *network = nullptr);
    ~NodeImageState();
    NodeImageState(const NodeImageState &) = delete;
    NodeImageState &operator=(const NodeImageState &) = delete;

    // Hands in the network loader (none: network images fail). Pending loads of the one
    // before are cancelled, and images that failed are tried again at the next sync.
    void setLoader(NodeImageLoader *network);

    // Loads every image the document wants that is neither loaded, failed nor pending,
    // and drops or cancels the rest. The same root object as last time does nothing.
    void sync(const NodePtr &root);
    // Cancels every pending load and publishes no images (the canvas is going away).
    void clear();

    const NodeImages &images() const { return m_images; }
    bool isFailed(const QString &url) const { return m_failed.contains(url); }
    bool isPending(const QString &url) const { return m_pending.contains(url); }
    // A read-only copy for export, replaced after every load and sync.
    std::shared_ptr<const NodeImages> published() const { return m_published; }

    // Called after an image loaded, so the canvas repaints.
    std::function<void()> onLoaded;

private:
    void load(const QString &url);
    void finish(const QString &url, const QImage &image);
    void publish();

    NodeImageLoader *m_network;
    NodeImages m_images;
    QSet<QString> m_failed;
    QHash<QString, int> m_pending; // URL → network ticket
    NodePtr m_lastRoot; // documents are replaced, never changed in place
    std::shared_ptr<const NodeImages> m_published;
};

} // namespace mind_map
