#include "pages/bookshelf/widgets/book_cover_image_cache.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "core/worker_task.h"
#include "data/http/image_cache_util.h"
#include "pages/bookshelf/logics/edit_book_logic.h"
#include "utils/book_cover_util.h"
#include "utils/file_util.h"
#include "utils/image/image_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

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

QString bookCoverKey(int source, const QString &location, QSize size, int radius)
{
    return QStringLiteral("%1|%2x%3|%4|").arg(source).arg(size.width()).arg(size.height()).arg(radius) + location;
}

} // namespace

struct BookCoverImageCache::Pending {
    QList<std::function<void()>> waiters;
    std::unique_ptr<ImageLoad> networkLoad;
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
    QCoro::Task<> work = core::runInWorker([&image, &found, path, pixelSize, radius] {
        if (path.isEmpty()) return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        found = true;
        image = bookCoverFill(imagedecode::decodeFirstFrame(file.readAll()), pixelSize, radius);
    });
    co_await std::move(work);
    if (alive.expired()) co_return;
    BookCoverImageCache &cache = instance();
    // No such file here (the cover came from another device): the text may be an
    // address the image cache knows.
    if (!found && localFile) cache.startNetwork(key, location, pixelSize, radius);
    else cache.finish(key, image);
}

void BookCoverImageCache::startNetwork(const QString &key, const QString &location, QSize pixelSize, int radius)
{
    std::weak_ptr<bool> alive = m_alive;
    auto deliver = [this, alive, key](QImage image) {
        if (alive.expired()) return;
        finish(key, std::move(image));
    };
    const QString url = ImageCacheUtil::resolveImageUrl(location);
    if (url.isEmpty()) {
        // Not an http(s) address: nothing is read from this machine for it.
        core::Scheduler::instance().post([deliver] { deliver(QImage()); });
        return;
    }
    auto it = m_pending.find(key);
    if (it == m_pending.end()) return;
    (*it)->networkLoad = ImageCacheUtil::imageProvider(location).load(
        imagedecode::DecodeSize{}, [deliver, pixelSize, radius](QImage image) { deliver(bookCoverFill(image, pixelSize, radius)); },
        [deliver](std::exception_ptr) { deliver(QImage()); });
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
