#include "pages/bookshelf/widgets/book_cover_image_cache.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "core/worker_task.h"
#include "data/http/compatible_image_cache_manager.h"
#include "data/http/image_cache_util.h"
#include "pages/bookshelf/logics/edit_book_logic.h"
#include "utils/book_cover_util.h"
#include "utils/file_util.h"
#include "utils/image/image_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

std::unique_ptr<BookCoverImageCache> &bookCoverCacheSlot()
{
    static std::unique_ptr<BookCoverImageCache> slot;
    static const bool registered = core::registerSingletonReset([] { bookCoverCacheSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

// Scales and cuts a picture so that it fills `size` (the cover fit of the cards).
// Scales and cuts a picture so that it fills `size` (the cover fit of the cards), with
// the corners rounded here once rather than clipped at every paint.
QImage bookCoverFill(const QImage &image, QSize size, int radius)
{
    if (image.isNull() || size.isEmpty()) return {};
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    QImage cut = scaled.copy(x, y, size.width(), size.height());
    if (radius <= 0) return cut;
    QImage rounded(size, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(cut));
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.end();
    return rounded;
}

// The size at which a picture of `original` pixels still covers `size` (never larger
// than the picture): decoded at it, a large picture costs only what the card shows.
QSize bookCoverDecodeSize(QSize original, QSize size)
{
    if (original.isEmpty() || size.isEmpty()) return original;
    const double scale = std::max(double(size.width()) / original.width(), double(size.height()) / original.height());
    if (scale >= 1) return original;
    return QSize(std::max(1, int(std::ceil(original.width() * scale))), std::max(1, int(std::ceil(original.height() * scale))));
}

// Reads a cover file and makes its card picture, on the calling thread (a worker): a
// file beyond the picture cap is not read, and the picture is decoded at the card's
// size, not at its own. `found` tells whether there was a file at all.
QImage bookCoverFromFile(const QString &path, QSize size, int radius, qint64 maxBytes, bool *found)
{
    *found = false;
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    *found = true;
    if (file.size() > maxBytes) return {};
    const QByteArray bytes = file.readAll();
    file.close();
    const QSize original = imagedecode::orientedSize(bytes);
    const QSize target = bookCoverDecodeSize(original, size);
    const QImage decoded = imagedecode::decodeFirstFrame(
        bytes, original.isValid() && target != original ? std::optional<QSize>(target) : std::nullopt);
    return bookCoverFill(decoded, size, radius);
}

QString bookCoverKey(int source, const QString &location, QSize size, int radius)
{
    return QStringLiteral("%1|%2x%3|%4|").arg(source).arg(size.width()).arg(size.height()).arg(radius) + location;
}

} // namespace

struct BookCoverImageCache::Pending {
    QList<std::function<void()>> waiters;
};

BookCoverImageCache &BookCoverImageCache::instance()
{
    auto &slot = bookCoverCacheSlot();
    if (!slot) slot = std::make_unique<BookCoverImageCache>();
    return *slot;
}

BookCoverImageCache::BookCoverImageCache()
{
    m_pixmaps.setMaxCost(int(kDefaultCapacityBytes / 1024));
}

BookCoverImageCache::~BookCoverImageCache()
{
    *m_alive = false;
}

void BookCoverImageCache::setCapacityBytes(qint64 bytes)
{
    m_pixmaps.setMaxCost(int(std::max<qint64>(1, bytes / 1024)));
}

qint64 BookCoverImageCache::capacityBytes() const
{
    return qint64(m_pixmaps.maxCost()) * 1024;
}

int BookCoverImageCache::count() const
{
    return int(m_pixmaps.count());
}

void BookCoverImageCache::clear()
{
    m_pixmaps.clear();
}

QPixmap BookCoverImageCache::preset(const QString &preset, QSize pixelSize, std::function<void()> ready, int radius)
{
    return request(Source::resource, BookCoverUtil::resourcePath(preset), pixelSize, radius, std::move(ready));
}

QPixmap BookCoverImageCache::cover(const QString &cover, const QString &preset, QSize pixelSize,
                                   std::function<void()> ready, int radius)
{
    if (cover.isEmpty()) return this->preset(preset, pixelSize, std::move(ready), radius);
    if (EditBookLogic::isLocalCoverPath(cover)) return request(Source::localFile, cover, pixelSize, radius, std::move(ready));
    return request(Source::network, cover, pixelSize, radius, std::move(ready));
}

QPixmap BookCoverImageCache::defaultCover(QSize pixelSize, int radius)
{
    const QString key = bookCoverKey(int(Source::resource), BookCoverUtil::resourcePath({}), pixelSize, radius);
    if (QPixmap *hit = m_pixmaps.object(key)) return *hit;
    // Small and built in: decoded here when a failure needs it at once.
    const QImage image = bookCoverFill(QImage(BookCoverUtil::resourcePath({})), pixelSize, radius);
    auto *pixmap = new QPixmap(QPixmap::fromImage(image));
    const QPixmap copy = *pixmap;
    m_pixmaps.insert(key, pixmap, std::max(1, int(image.sizeInBytes() / 1024)));
    return copy;
}

QPixmap BookCoverImageCache::request(Source source, const QString &location, QSize pixelSize, int radius,
                                     std::function<void()> ready)
{
    if (pixelSize.isEmpty()) return {};
    const QString key = bookCoverKey(int(source), location, pixelSize, radius);
    if (QPixmap *hit = m_pixmaps.object(key)) return *hit;
    if (auto it = m_pending.find(key); it != m_pending.end()) {
        if (ready) (*it)->waiters.append(std::move(ready));
        return {};
    }
    auto pending = std::make_shared<Pending>();
    if (ready) pending->waiters.append(std::move(ready));
    m_pending.insert(key, pending);

    std::weak_ptr<bool> alive = m_alive;
    if (source == Source::network) {
        startNetwork(key, location, pixelSize, radius);
        return {};
    }

    QString path = location;
    if (source == Source::localFile) {
        ++m_localFileReads;
        try {
            path = FileUtil::absolutePathFromSandBox(location);
        } catch (const std::exception &) {
            path.clear();
        }
    }
    core::spawnDetached(decodeFile(alive, key, path, pixelSize, radius, source == Source::localFile, location),
                        QStringLiteral("BookCoverImageCache.decode"));
    return {};
}

QCoro::Task<> BookCoverImageCache::decodeFile(std::weak_ptr<bool> alive, QString key, QString path, QSize pixelSize,
                                              int radius, bool localFile, QString location)
{
    QImage image;
    bool found = false;
    const qint64 maxBytes = CompatibleImageCacheManager::maxImageFileBytes();
    QCoro::Task<> work = core::runInWorker([&image, &found, path, pixelSize, radius, maxBytes] {
        image = bookCoverFromFile(path, pixelSize, radius, maxBytes, &found);
    });
    co_await std::move(work);
    if (alive.expired()) co_return;
    BookCoverImageCache &cache = instance();
    // No such file here (the cover came from another device): the text may be an
    // address the image cache knows.
    if (!found && localFile) cache.startNetwork(key, location, pixelSize, radius);
    else cache.finish(key, image);
}

QCoro::Task<> BookCoverImageCache::loadNetwork(std::weak_ptr<bool> alive, QString key, QString location,
                                               QSize pixelSize, int radius)
{
    // The file through the shared disk cache; decoded here, in a worker, at the card's
    // size like a local file.
    QString path;
    try {
        QCoro::Task<QString> fetching = ImageCacheUtil::getFile(location);
        path = co_await std::move(fetching);
    } catch (const std::exception &) {
        path.clear();
    }
    if (alive.expired()) co_return;
    if (path.isEmpty()) {
        instance().finish(key, QImage());
        co_return;
    }
    QCoro::Task<> decoding = decodeFile(alive, key, path, pixelSize, radius, false, location);
    co_await std::move(decoding);
}

void BookCoverImageCache::startNetwork(const QString &key, const QString &location, QSize pixelSize, int radius)
{
    std::weak_ptr<bool> alive = m_alive;
    if (ImageCacheUtil::resolveImageUrl(location).isEmpty()) {
        // Not an http(s) address: nothing is read from this machine for it.
        core::Scheduler::instance().post([this, alive, key] {
            if (!alive.expired()) finish(key, QImage());
        });
        return;
    }
    if (!m_pending.contains(key)) return;
    core::spawnDetached(loadNetwork(alive, key, location, pixelSize, radius), QStringLiteral("BookCoverImageCache.network"));
}

void BookCoverImageCache::finish(const QString &key, QImage image)
{
    const auto it = m_pending.find(key);
    if (it == m_pending.end()) return;
    const std::shared_ptr<Pending> pending = *it;
    m_pending.erase(it);
    const QSize size = [&key] {
        const QStringList parts = key.split(QLatin1Char('|'));
        const QStringList sides = parts.value(1).split(QLatin1Char('x'));
        return QSize(sides.value(0).toInt(), sides.value(1).toInt());
    }();
    const int radius = key.section(QLatin1Char('|'), 2, 2).toInt();
    QPixmap pixmap = image.isNull() ? defaultCover(size, radius) : QPixmap::fromImage(image);
    m_pixmaps.insert(key, new QPixmap(pixmap), std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024)));
    for (const auto &waiter : pending->waiters)
        if (waiter) waiter();
}
