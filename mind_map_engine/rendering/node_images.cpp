/*
 * Turns the image URLs of a map's nodes into decoded images and keeps them in step with the
 * current tree. sync gathers the wanted URLs, drops the rest and hands new ones to load, which
 * picks a source; the result ends in finish as a stored image or a failure mark. The loaded,
 * failed and pending containers share the URL as key, and a URL found in none of them is what sync
 * loads.
 */
#include "mind_map_engine/rendering/node_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

namespace mind_map {

std::optional<QByteArray> tryDecodeDataUri(const QString &url)
{
    if (!url.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 1 || comma >= url.size() - 1) return std::nullopt;
    if (!url.left(comma).toLower().contains(QLatin1String(";base64"))) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<QString> nodeImageAssetPath(const QString &url)
{
    QString key = url;
    // "qrc:/a/b.png" becomes ":/a/b.png" here and "a/b.png" in the next step, so all three
    // spellings end at the same resource path.
    if (key.startsWith(QLatin1String("qrc:/"))) key = key.mid(3);
    if (key.startsWith(QLatin1String(":/"))) key = key.mid(2);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (key.isEmpty() || key.startsWith(u'/') || key.startsWith(u'\\') || key.contains(u'\\')
        || scheme.match(key).hasMatch())
        return std::nullopt;
    for (const QString &segment : key.split(u'/'))
        if (segment == QLatin1String("..")) return std::nullopt;
    return QStringLiteral(":/") + key;
}

QImage decodeNodeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    // Read without decoding the pixels; a format that cannot tell its size is refused too. 8000 by
    // 5000 just passes the limit, 8000 by 5001 does not.
    const QSize size = reader.size();
    // Refuse from the header what would not fit: a small file can claim a huge image.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxNodeImagePixels) return {};
    return reader.read();
}

NodeImageState::NodeImageState(NodeImageLoader *network)
    : m_network(network), m_published(std::make_shared<const NodeImages>())
{
}

NodeImageState::~NodeImageState()
{
    clear();
}

void NodeImageState::setLoader(NodeImageLoader *network)
{
    if (network == m_network) return;
    if (m_network)
        for (const int ticket : std::as_const(m_pending)) m_network->cancel(ticket);
    // Once the entries are gone, a late answer is dropped. Forgetting the last root lets the next
    // sync run even for the same document.
    m_pending.clear();
    m_failed.clear();
    m_lastRoot.reset();
    m_network = network;
}

void NodeImageState::sync(const NodePtr &root)
{
    // A null root does not take this shortcut: it wants nothing, so held images are dropped and
    // pending fetches cancelled.
    if (root && root == m_lastRoot) return;
    m_lastRoot = root;
    QSet<QString> wanted;
    if (root) {
        // An explicit stack spares the call stack on deep maps. The visiting order is free, since
        // a set collects the URLs and a repeated one loads once.
        std::vector<const NodeData *> stack{root.get()};
        while (!stack.empty()) {
            const NodeData *node = stack.back();
            stack.pop_back();
            for (const ImageData &image : node->effectiveImages())
                if (!image.url.trimmed().isEmpty()) wanted.insert(image.url);
            for (const NodePtr &child : node->children) stack.push_back(child.get());
        }
    }
    for (auto it = m_images.begin(); it != m_images.end();) it = wanted.contains(it.key()) ? std::next(it) : m_images.erase(it);
    for (auto it = m_failed.begin(); it != m_failed.end();) it = wanted.contains(*it) ? std::next(it) : m_failed.erase(it);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (m_network) m_network->cancel(it.value());
        it = m_pending.erase(it);
    }
    for (const QString &url : wanted)
        if (!m_images.contains(url) && !m_failed.contains(url) && !m_pending.contains(url)) load(url);
    publish();
}

void NodeImageState::load(const QString &url)
{
    if (const auto bytes = tryDecodeDataUri(url)) {
        finish(url, decodeNodeImage(*bytes));
        return;
    }
    const QString lower = url.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        if (!m_network) {
            finish(url, {});
            return;
        }
        // Marked pending before the fetch starts, so an answer given at once still finds it.
        m_pending.insert(url, -1);
        const int ticket = m_network->fetch(QUrl(url), [this, url](std::optional<QByteArray> bytes) {
            if (!m_pending.contains(url)) return; // cancelled meanwhile
            m_pending.remove(url);
            finish(url, bytes ? decodeNodeImage(*bytes) : QImage());
        });
        // If the answer came during fetch, the entry is already gone; putting it back would leave
        // the URL pending for good.
        if (m_pending.contains(url)) m_pending[url] = ticket;
        return;
    }
    const auto asset = nodeImageAssetPath(url);
    QImage image;
    if (asset) {
        QImageReader reader(*asset);
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() <= kMaxNodeImagePixels) image = reader.read();
    }
    finish(url, image);
}

void NodeImageState::finish(const QString &url, const QImage &image)
{
    // The mark keeps later syncs from retrying the URL while it stays wanted, until setLoader
    // forgets the failures.
    if (image.isNull()) {
        m_failed.insert(url);
        return;
    }
    m_failed.remove(url);
    m_images.insert(url, image);
    publish();
    if (onLoaded) onLoaded();
}

void NodeImageState::publish()
{
    // A new object each time: holders of the earlier pointer keep an unchanged map, and a
    // comparison by pointer sees the change.
    m_published = std::make_shared<const NodeImages>(m_images);
}

void NodeImageState::clear()
{
    if (m_network)
        for (const int ticket : std::as_const(m_pending)) m_network->cancel(ticket);
    m_pending.clear();
    m_published = std::make_shared<const NodeImages>();
}

} // namespace mind_map
