/*
 * Keeps downloaded pictures as files in one folder, described by a JSON index that is read on
 * first use and then held in memory. Streams and single-file requests first ask lookup, which
 * repairs the stored file; on a miss or an expired entry they join the download of that key, so
 * simultaneous requests share one fetch. The fetch streams into a temporary file; after its commit
 * the entry is stored, old entries are trimmed and the index is saved. Waiters are counted, and a
 * download that loses its last one is aborted. Index writes and file deletions run on other
 * threads.
 */
#include "data/http/compatible_image_cache_manager.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "data/http/network_client_factory.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/hive_util.h"
#include "utils/image/jpeg_integrity_util.h"
#include "utils/log_util.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <map>

namespace {

const QString kImageCacheIndexName = QStringLiteral("index.json");
// An index with another version is ignored by ensureLoaded, and its files are then deleted as
// unknown. Changing this number therefore empties existing caches.
constexpr int kImageCacheIndexVersion = 1;
// Writes of the last-use times wait this long, so that scrolling through pictures does
// not rewrite the index for every one of them.
constexpr qint64 kImageCacheTouchSaveDelayMs = 2000;

QString invalidImageUrlText()
{
    return QStringLiteral("图片地址无效");
}

} // namespace

// Falls back to the default when the Hive store is closed or the value is missing, not an integer
// or not positive. A stored 0 thus means the default limit, not a cache that refuses every
// picture.
qint64 CompatibleImageCacheManager::maxImageFileBytes()
{
    if (!HiveUtil::isOpen()) return CompatibleImageCacheManager::kDefaultMaxDownloadBytes;
    const auto value = HiveUtil().value(QString::fromLatin1(CompatibleImageCacheManager::kMaxDownloadBytesKey));
    if (!value || value->type() != HiveValue::Type::Int) return CompatibleImageCacheManager::kDefaultMaxDownloadBytes;
    const qint64 bytes = std::get<qint64>(value->storage());
    return bytes > 0 ? bytes : CompatibleImageCacheManager::kDefaultMaxDownloadBytes;
}

namespace {

// Resumes on a later turn of the event loop (never inside the caller).
QCoro::Task<> nextEventLoopTurn()
{
    core::Completer<void> turn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turn]() mutable { turn.complete(); }, Qt::QueuedConnection);
    co_await turn;
}

// The three times are milliseconds of core::Clock. Past validTill the file is still usable: a
// stream delivers it and then refreshes it, while getSingleFile downloads again. The touched time
// decides what trim drops.
struct ImageCacheEntry {
    QString key;
    QString url;
    QString fileName;
    qint64 storedAt = 0;
    qint64 validTill = 0;
    qint64 touched = 0;
};

// A file name of the cache: 40 hexadecimal digits, so an index entry can never name a
// file outside the folder.
bool isImageCacheFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}$"));
    return pattern.match(name).hasMatch();
}

// SHA-1 in hexadecimal gives the 40 digits that isImageCacheFileName demands. The same key maps to
// the same name, so a new download of a key replaces its old file in place.
QString imageCacheFileNameFor(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The index is written on a thread of its own, one write after another, so that its
// flush to disk never holds up the UI thread.
QThreadPool &imageCacheIndexPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        // A single thread keeps the writes in the order they were handed over. With two, an older
        // index could be committed after a newer one.
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("ImageCacheIndex"));
        return p;
    }();
    return *pool;
}

// The index writes of one folder, shared by every manager of it: the newest index no
// write has taken yet, and the last write handed to the thread. Saves that come while
// a write waits in line only replace its index, so a burst of them is one write.
struct ImageCacheIndexWrites {
    // Guards the two fields below: the writer thread takes `newest` while the UI thread may be
    // replacing it.
    QMutex mutex;
    std::optional<QByteArray> newest;
    QFuture<void> last;
};

std::shared_ptr<ImageCacheIndexWrites> imageCacheIndexWritesOf(const QString &path)
{
    // UI thread only; kept to the end of the process, past the managers that outlive main().
    static auto *byPath = new QHash<QString, std::weak_ptr<ImageCacheIndexWrites>>();
    // The map holds weak pointers, so the shared state lives only while a manager or a queued
    // write holds it. An expired one is replaced under the same path.
    if (auto found = byPath->value(path).lock()) return found;
    auto created = std::make_shared<ImageCacheIndexWrites>();
    byPath->insert(path, created);
    return created;
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
// previous index as it was. The failure is only logged; the entries in memory stay in use.
void writeImageCacheIndex(const QString &path, const QByteArray &json)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        LogUtil::w(QStringLiteral("图片缓存索引写入失败：") + file.errorString());
}

// The state shared by the waiters of one key. `interest` counts them, `finished` is set once the
// outcome is known, and `abandoned` once the last waiter has left before that. `abort` is set only
// while the network request runs.
struct ImageDownload {
    QString key;
    QString url;
    core::Completer<CachedImageFile> done;
    int interest = 0;
    bool finished = false;
    bool abandoned = false;
    std::function<void()> abort;
    quint64 nextListener = 0;
    std::map<quint64, std::function<void(qint64, qint64)>> progress;
};

enum class ImageFetchStop { none, connectTimeout, receiveTimeout, tooLarge, writeFailed, cancelled };

// One network fetch streamed into a temporary file of the cache folder.
struct ImageFetch {
    // Becomes null by itself when the reply is destroyed, which stop and fetch both check before
    // they use it.
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> out;
    ImageFetchStop reason = ImageFetchStop::none;
    qint64 received = 0;
    // Stays -1 until a Content-Length is known, so progress listeners can be given an unknown
    // total.
    qint64 total = -1;
    qint64 cap = 0;
    int status = 0;
    bool started = false;
    core::TimerHandle timer;

    void stop(ImageFetchStop why)
    {
        // The first reason wins: a timeout that fires after a cancellation, or the other way
        // round, changes nothing.
        if (reason != ImageFetchStop::none || !reply || reply->isFinished()) return;
        // Set before abort(), because abort() emits finished() before it returns and the code that
        // wakes must already find the reason.
        reason = why;
        timer.cancel();
        // A copy to check after abort(), since a handler of finished() may have deleted the reply.
        const QPointer<QNetworkReply> stopped = reply;
        stopped->abort();
        // The network thread may have sent its own failure of the request before it
        // heard of the abort (a host that is not found, a refused connection): raised on
        // the aborted reply, Qt reports it as a second error. The reply is done; what
        // the thread still sends it is dropped.
        if (stopped) QCoreApplication::removePostedEvents(stopped, QEvent::MetaCall);
    }
};

} // namespace

// Held by shared_ptr so that coroutines, which take `self` before they first wait, can finish
// after the manager itself is gone.
struct CompatibleImageCacheManager::Impl : std::enable_shared_from_this<Impl> {
    ImageCacheConfig config;
    QString dir;
    bool loaded = false;
    QHash<QString, ImageCacheEntry> entries;
    // Only running downloads are listed. A finished or abandoned one is taken out, so the next
    // request for its key starts anew.
    QHash<QString, std::shared_ptr<ImageDownload>> downloads;
    std::unique_ptr<QNetworkAccessManager> network;
    core::TimerHandle saveTimer;
    std::shared_ptr<ImageCacheIndexWrites> indexWrites;
    int downloadsStarted = 0;
    int removalsStarted = 0;

    QString folder()
    {
        if (dir.isEmpty()) {
            dir = config.directory.isEmpty()
                ? FileUtil::absolutePathFromSandBox(QStringLiteral("image_cache"), DirectoryType::temporary)
                : config.directory;
        }
        return dir;
    }

    QString pathOf(const ImageCacheEntry &e) { return folder() + QLatin1Char('/') + e.fileName; }

    qint64 now() const { return core::Clock::instance().nowMs(); }

    // Reads the index once; drops entries without a file and files without an entry
    // (left over from a download that never finished).
    void ensureLoaded()
    {
        if (loaded) return;
        // Set before the reading, so an index that cannot be read is not tried again; the cache
        // then simply starts with no entries.
        loaded = true;
        const QString base = folder();
        QDir().mkpath(base);
        // An index still on its way to the disk (another manager of the folder) is read
        // once it is there.
        waitForIndexWrites();
        QFile index(indexPath());
        if (index.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(index.readAll());
            // A missing or broken document gives an empty object whose version reads as 0, so no
            // entries are taken from it.
            if (doc.object().value(QStringLiteral("version")).toInt() == kImageCacheIndexVersion) {
                for (const QJsonValue &v : doc.object().value(QStringLiteral("entries")).toArray()) {
                    const QJsonObject o = v.toObject();
                    ImageCacheEntry e{o.value(QStringLiteral("key")).toString(), o.value(QStringLiteral("url")).toString(),
                            o.value(QStringLiteral("file")).toString(),
                            qint64(o.value(QStringLiteral("storedAt")).toDouble()),
                            qint64(o.value(QStringLiteral("validTill")).toDouble()),
                            qint64(o.value(QStringLiteral("touched")).toDouble())};
                    if (e.key.isEmpty() || !isImageCacheFileName(e.fileName) || !QFileInfo(pathOf(e)).isFile()) continue;
                    entries.insert(e.key, e);
                }
            }
        }
        // This sweep must come before the manager's own first download, whose temporary file it
        // would delete as unknown. That is why fetchAndStore loads the index before it fetches.
        QSet<QString> known;
        for (const ImageCacheEntry &e : std::as_const(entries)) known.insert(e.fileName);
        for (const QString &name : QDir(base).entryList(QDir::Files | QDir::Hidden))
            if (name != kImageCacheIndexName && !known.contains(name)) QFile::remove(base + QLatin1Char('/') + name);
    }

    QString indexPath() { return folder() + QLatin1Char('/') + kImageCacheIndexName; }

    ImageCacheIndexWrites &writes()
    {
        if (!indexWrites) indexWrites = imageCacheIndexWritesOf(indexPath());
        return *indexWrites;
    }

    QByteArray indexJson() const
    {
        // The times are stored as JSON doubles, which hold whole numbers exactly up to 2^53, far
        // above any present time in milliseconds.
        QJsonArray list;
        for (const ImageCacheEntry &e : std::as_const(entries)) {
            list.append(QJsonObject{{QStringLiteral("key"), e.key},
                                    {QStringLiteral("url"), e.url},
                                    {QStringLiteral("file"), e.fileName},
                                    {QStringLiteral("storedAt"), double(e.storedAt)},
                                    {QStringLiteral("validTill"), double(e.validTill)},
                                    {QStringLiteral("touched"), double(e.touched)}});
        }
        return QJsonDocument(QJsonObject{{QStringLiteral("version"), kImageCacheIndexVersion},
                                         {QStringLiteral("entries"), list}})
            .toJson(QJsonDocument::Compact);
    }

    // Hands the index as it is now to the writer thread and returns at once.
    void saveIndex()
    {
        // This save already contains the last-use times the timer was waiting to write.
        saveTimer.cancel();
        // Called for its effect: it fills indexWrites, which the next line copies for the writer
        // thread.
        writes();
        const std::shared_ptr<ImageCacheIndexWrites> shared = indexWrites;
        const QString path = indexPath();
        QMutexLocker lock(&shared->mutex);
        const bool waiting = shared->newest.has_value();
        // Three saves in a row, made before the thread gets to the first, replace this value twice
        // and end as one write of the third index. Once the thread has taken the value, the field
        // is empty and the next save queues a new write.
        shared->newest = indexJson();
        if (waiting) return; // the write in line takes this newer index
        // Started under the lock, so `last` is set before anyone can read it. The worker waits at
        // the same mutex until this method returns.
        shared->last = QtConcurrent::run(&imageCacheIndexPool(), [shared, path] {
            QMutexLocker taking(&shared->mutex);
            const std::optional<QByteArray> json = std::exchange(shared->newest, std::nullopt);
            // Released before the disk write, otherwise a saveIndex on the UI thread would wait
            // for the flush.
            taking.unlock();
            if (json) writeImageCacheIndex(path, *json);
        });
    }

    // Until the writes already handed over are on disk.
    void waitForIndexWrites()
    {
        // The future is copied under the lock and waited for outside it, because the worker needs
        // the same mutex and would otherwise never finish. Waiting for the last write is enough,
        // as the pool runs them in order. With no write so far the future is empty and the wait
        // returns at once.
        QFuture<void> last;
        {
            QMutexLocker lock(&writes().mutex);
            last = indexWrites->last;
        }
        last.waitForFinished();
    }

    // At the end: the writes handed over, then a save still waiting for its timer, here.
    void saveIndexNow()
    {
        const bool pending = saveTimer.isActive();
        saveTimer.cancel();
        // Waiting comes before the direct write; a queued older index could otherwise land on top
        // of it.
        waitForIndexWrites();
        if (pending) writeImageCacheIndex(indexPath(), indexJson());
    }

    void scheduleSave()
    {
        // A running timer is not restarted, so a steady flow of touches cannot put off the save.
        // Touches at 0, 500 and 1900 ms lead to one save at 2000 ms.
        if (saveTimer.isActive()) return;
        std::weak_ptr<Impl> weak = shared_from_this();
        saveTimer = core::Scheduler::instance().after(kImageCacheTouchSaveDelayMs, [weak] {
            if (auto self = weak.lock()) self->saveIndex();
        });
    }

    void touch(const QString &key)
    {
        auto it = entries.find(key);
        if (it == entries.end()) return;
        it->touched = now();
        scheduleSave();
    }

    // Removes the entry now and returns its file's path (to be deleted by the caller).
    QString forget(const QString &key)
    {
        // An unknown key gives an empty path, which callers take as nothing to delete. Saving the
        // index is also left to them.
        const auto it = entries.constFind(key);
        if (it == entries.constEnd()) return {};
        const QString path = pathOf(*it);
        entries.erase(it);
        return path;
    }

    // Keeps at most maxEntries, dropping the least recently used, and drops entries
    // unused for the stale period. `keep` (the entry just stored) always stays.
    QStringList trim(const QString &keep)
    {
        QStringList removed;
        // With a stale period of 1000 and a present time of 5000, an entry last used at 3999 goes
        // and one used at 4000 stays.
        const qint64 unusedBefore = now() - config.stalePeriodMs;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->key != keep && it->touched < unusedBefore) {
                removed << pathOf(*it);
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        // A limit of zero or less counts as 1, which leaves room for `keep`. With a limit of 2 and
        // entries used at 10, 20 and 30, where the last is `keep`, the pass drops the one used at
        // 10.
        while (entries.size() > std::max(1, config.maxEntries)) {
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->key == keep) continue;
                if (oldest == entries.end() || it->touched < oldest->touched) oldest = it;
            }
            if (oldest == entries.end()) break;
            removed << pathOf(*oldest);
            entries.erase(oldest);
        }
        return removed;
    }

    CachedImageFile infoOf(const ImageCacheEntry &e, bool fromCache) { return {pathOf(e), e.url, e.validTill, fromCache}; }

    // Returns the running download of `key` or starts one. When one is running, its own url stays
    // in force and the one given here is ignored. The caller must raise `interest` right
    // afterwards and match that with one call of release.
    std::shared_ptr<ImageDownload> join(const QString &key, const QString &url)
    {
        if (auto it = downloads.constFind(key); it != downloads.constEnd()) return *it;
        auto download = std::make_shared<ImageDownload>();
        download->key = key;
        download->url = url;
        // Listed before drive starts, because drive may fail before it first waits and then takes
        // the download out again. Inserted later, a dead download would stay in the map.
        downloads.insert(key, download);
        ++downloadsStarted;
        core::spawnDetached(drive(shared_from_this(), download), QStringLiteral("CompatibleImageCacheManager.download"));
        return download;
    }

    // Nobody waits for the download any more: stop it, and let the next request start
    // a fresh one.
    void release(const std::shared_ptr<ImageDownload> &download)
    {
        // With two waiters the first to leave brings the count to 1 and the fetch goes on; the
        // second brings it to 0 and stops it. After the end of a download only the count changes.
        if (--download->interest > 0 || download->finished) return;
        download->abandoned = true;
        // Compared by identity, since a newer download may already stand under the same key and
        // must not be taken out.
        if (downloads.value(download->key) == download) downloads.remove(download->key);
        if (download->abort) download->abort();
    }

    static QCoro::Task<> drive(std::shared_ptr<Impl> self, std::shared_ptr<ImageDownload> download)
    {
        try {
            CachedImageFile file = co_await self->fetchAndStore(download);
            // The flag and the removal from the map come before the waiters wake. A woken waiter
            // calls release, which must not treat the download as abandoned, and it may ask for
            // the same key again, which must not join this finished one.
            download->finished = true;
            if (self->downloads.value(download->key) == download) self->downloads.remove(download->key);
            download->done.complete(file);
        } catch (...) {
            download->finished = true;
            if (self->downloads.value(download->key) == download) self->downloads.remove(download->key);
            download->done.fail(std::current_exception());
        }
    }

    QCoro::Task<CachedImageFile> fetchAndStore(std::shared_ptr<ImageDownload> download)
    {
        auto self = shared_from_this();
        ensureLoaded();
        const QString fileName = imageCacheFileNameFor(download->key);
        const QString target = folder() + QLatin1Char('/') + fileName;
        // A limit in the configuration goes before the stored one. The value is worked out anew
        // here, so a changed setting applies from the next download.
        const qint64 cap = config.maxDownloadBytes.value_or(maxImageFileBytes());
        co_await fetch(download, target, cap);
        // The last waiter may leave just as the fetch ends, too late for an abort to fail it. No
        // entry is made then.
        if (download->abandoned) throw ImageDownloadError(QStringLiteral("图片下载已取消"));

        const qint64 stored = now();
        // Stored at 1000000 with a stale period of 60000, the entry is valid until 1060000. It
        // replaces an older entry of the same key.
        ImageCacheEntry entry{download->key, download->url, fileName, stored, stored + config.stalePeriodMs, stored};
        entries.insert(entry.key, entry);
        const QStringList removed = trim(entry.key);
        saveIndex();
        if (!removed.isEmpty()) co_await deleteFiles(removed);
        co_await repairOrDrop(entry.key, target);
        // Searched again because removeFile or the trim of another download may have dropped the
        // entry during the waits above.
        const auto it = entries.constFind(entry.key);
        if (it == entries.constEnd()) throw ImageDownloadError(QStringLiteral("图片缓存已被移除"));
        co_return infoOf(*it, false);
    }

    // Repairs the stored file of `key`. A stored JPEG that cannot be repaired would fail
    // on every later read: it goes, so that the next request downloads it again, and
    // its failure passes on.
    QCoro::Task<> repairOrDrop(QString key, QString path)
    {
        auto self = shared_from_this();
        // C++ allows no co_await inside a catch block, so the failure is noted here and handled
        // after it. Only a FormatError counts as damage; any other exception passes on and leaves
        // the file in place.
        bool damaged = false;
        QString damage;
        try {
            co_await JpegIntegrityUtil::repairFile(path);
        } catch (const FormatError &e) {
            damaged = true;
            damage = e.message();
        }
        if (damaged) co_await dropDamaged(key, damage);
    }

    QCoro::Task<> dropDamaged(QString key, QString damage)
    {
        auto self = shared_from_this();
        LogUtil::w(QStringLiteral("图片缓存文件已损坏，已移除：") + damage);
        const QString path = forget(key);
        saveIndex();
        if (!path.isEmpty()) {
            const QStringList paths{path};
            co_await deleteFiles(paths);
        }
        // Thrown even when the entry was already gone, so callers never go on to return the
        // damaged file.
        throw FormatError(damage);
    }

    // The results of the removals are ignored. A file that could not be deleted has no entry any
    // more, and the sweep in ensureLoaded tries it again when a manager next loads the folder.
    static QCoro::Task<> deleteFiles(QStringList paths)
    {
        auto work = [paths]() {
            for (const QString &p : paths) QFile::remove(p);
        };
        QFuture<void> future = QtConcurrent::run(std::move(work));
        co_await core::laterTurn(future);
    }

    QNetworkAccessManager &networkManager()
    {
        if (!network) {
            network = createHttpClient();
            // Never a downgrade from https to http on a redirect.
            network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        return *network;
    }

    // Replaces the running timer; zero or less means no limit. Since each piece of progress arms
    // it again, the receive timeout limits silence, not the whole duration: with 30000 ms a slow
    // download may take minutes as long as data keeps coming.
    void arm(const std::shared_ptr<ImageFetch> &fetch, qint64 ms, ImageFetchStop why)
    {
        fetch->timer.cancel();
        if (ms <= 0) return;
        std::weak_ptr<ImageFetch> weak = fetch;
        fetch->timer = core::Scheduler::instance().after(ms, [weak, why] {
            if (auto f = weak.lock()) f->stop(why);
        });
    }

    QCoro::Task<> fetch(std::shared_ptr<ImageDownload> download, QString target, qint64 cap)
    {
        auto self = shared_from_this();
        auto fetch = std::make_shared<ImageFetch>();
        fetch->cap = cap;
        // The data goes to a temporary file and `target` keeps its old content until commit(), so
        // a failed refresh does not harm the stored picture.
        fetch->out = std::make_unique<QSaveFile>(target);
        if (!fetch->out->open(QIODevice::WriteOnly)) throw ImageDownloadError(QStringLiteral("图片缓存写入失败"));

        QNetworkRequest request{QUrl(download->url)};
        request.setRawHeader("Accept", "image/*,*/*;q=0.8");
        QNetworkReply *reply = networkManager().get(request);
        fetch->reply = reply;
        arm(fetch, config.connectTimeoutMs, ImageFetchStop::connectTimeout);
        download->abort = [weak = std::weak_ptr<ImageFetch>(fetch)] {
            if (auto f = weak.lock()) f->stop(ImageFetchStop::cancelled);
        };

        const qint64 receiveMs = config.receiveTimeoutMs;
        // Weak, because the reply belongs to the network manager inside Impl. A strong pointer in
        // its connections would make the two keep each other alive.
        std::weak_ptr<Impl> weakSelf = self;
        auto onProgress = [fetch, download, weakSelf, receiveMs] {
            if (auto s = weakSelf.lock()) s->arm(fetch, receiveMs, ImageFetchStop::receiveTimeout);
            const qint64 received = fetch->received;
            const qint64 total = fetch->total;
            // Copied, because a listener may destroy its stream, which erases it from the map
            // during the loop. A stream dropped this way gets no further call, as its state is
            // marked cancelled.
            const auto listeners = download->progress;
            for (const auto &[id, listener] : listeners) listener(received, total);
        };
        // Once the request is out, the connect timeout gives way to the receive timeout.
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [fetch, weakSelf, receiveMs] {
            if (auto s = weakSelf.lock()) s->arm(fetch, receiveMs, ImageFetchStop::receiveTimeout);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [fetch, onProgress] {
            const QVariant status = fetch->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) fetch->status = status.toInt();
            const QVariant length = fetch->reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) fetch->total = length.toLongLong();
            // An announced size over the limit ends the fetch before the body is read. With a
            // limit of 100 bytes, 101 is refused and 100 passes.
            if (fetch->total > fetch->cap) fetch->stop(ImageFetchStop::tooLarge);
            else onProgress();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [fetch, onProgress] {
            const QByteArray chunk = fetch->reply->readAll();
            if (fetch->status < 200 || fetch->status > 299) return; // an error page is not stored
            fetch->received += chunk.size();
            // Counted as well, because the length may not have been announced. The check comes
            // before the write, so the temporary file does not grow past the limit.
            if (fetch->received > fetch->cap) {
                fetch->stop(ImageFetchStop::tooLarge);
                return;
            }
            if (fetch->out->write(chunk) != chunk.size()) {
                fetch->stop(ImageFetchStop::writeFailed);
                return;
            }
            onProgress();
        });

        core::Completer<void> done;
        QObject::connect(reply, &QNetworkReply::finished, reply, [done]() mutable { done.complete(); });
        // Wakes the wait below when the reply is destroyed without having finished.
        QObject::connect(reply, &QObject::destroyed, [done]() mutable { done.complete(); });
        // A reply that has already finished would not emit finished() again, and the wait would
        // not end.
        if (!reply->isFinished()) co_await done;
        fetch->timer.cancel();
        download->abort = nullptr;

        // The raw `reply` pointer dangles in this case, so it must not be used before this check.
        if (!fetch->reply) {
            fetch->out->cancelWriting();
            throw ImageDownloadError(QStringLiteral("图片下载已取消"));
        }
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        const QNetworkReply::NetworkError error = reply->error();
        if (fetch->reason != ImageFetchStop::none || error != QNetworkReply::NoError || status < 200 || status > 299)
            fetch->out->cancelWriting();

        // The recorded reason goes first, since abort() leaves a general cancellation error on the
        // reply that would hide a timeout or an oversized file.
        switch (fetch->reason) {
        case ImageFetchStop::connectTimeout: throw ImageDownloadError(QStringLiteral("图片下载超时：连接超时"));
        case ImageFetchStop::receiveTimeout: throw ImageDownloadError(QStringLiteral("图片下载超时：接收超时"));
        case ImageFetchStop::tooLarge: throw ImageDownloadError(QStringLiteral("图片文件过大"));
        case ImageFetchStop::writeFailed: throw ImageDownloadError(QStringLiteral("图片缓存写入失败"));
        case ImageFetchStop::cancelled: throw ImageDownloadError(QStringLiteral("图片下载已取消"));
        case ImageFetchStop::none: break;
        }
        // Checked before the network error because Qt reports a 404 as both, and only this failure
        // carries the status code. Without any HTTP answer the status is 0 and the network error
        // speaks.
        if (status != 0 && (status < 200 || status > 299))
            throw ImageDownloadError(QStringLiteral("图片下载失败：HTTP %1").arg(status), status);
        if (error != QNetworkReply::NoError)
            throw ImageDownloadError(QStringLiteral("图片下载失败：") + reply->errorString());
        // A successful answer without a body is not worth an entry. The uncommitted temporary file
        // goes with the QSaveFile.
        if (fetch->received == 0) throw ImageDownloadError(QStringLiteral("图片下载失败：内容为空"));
        if (!fetch->out->commit()) throw ImageDownloadError(QStringLiteral("图片缓存写入失败"));
    }

    // The stored file of `key` after its repair; nothing when there is none. A file
    // that cannot be repaired is dropped and its failure passed on.
    QCoro::Task<std::optional<CachedImageFile>> lookup(QString key)
    {
        auto self = shared_from_this();
        ensureLoaded();
        const auto it = entries.constFind(key);
        if (it == entries.constEnd()) co_return std::nullopt;
        const QString path = pathOf(*it);
        // The file can vanish while the manager runs, for example when the temporary folder is
        // emptied. The entry then goes too, and the caller sees a plain miss.
        if (!QFileInfo(path).isFile()) {
            forget(key);
            saveIndex();
            co_return std::nullopt;
        }
        // Expired entries are touched and returned as well; callers compare validTillMs
        // themselves.
        touch(key);
        co_await repairOrDrop(key, path);
        // The entry may have been removed or replaced during the repair, so the old iterator is
        // not used again.
        const auto now = entries.constFind(key);
        if (now == entries.constEnd()) co_return std::nullopt;
        co_return infoOf(*now, true);
    }

    // Shared by the handle the caller holds and the coroutine that does the work, so either can
    // end first.
    struct StreamState {
        bool cancelled = false;
        StreamListener listener;
        std::shared_ptr<ImageDownload> download;
        quint64 progressId = 0;

        void deliver(const ImageFileResponse &response)
        {
            if (cancelled || !listener) return;
            auto call = listener; // the listener may drop the stream
            call(response);
        }
    };

    // Destroying the handle is the way to cancel a stream. It holds the Impl weakly and does not
    // keep the cache alive.
    class StreamHandle final : public Stream {
    public:
        StreamHandle(std::shared_ptr<StreamState> state, std::weak_ptr<Impl> impl)
            : m_state(std::move(state)), m_impl(std::move(impl))
        {
        }
        ~StreamHandle() override
        {
            // Marked first, because the release below may abort the download and wake runStream,
            // which must already see the cancellation.
            m_state->cancelled = true;
            m_state->listener = nullptr;
            // Taking the pointer out tells runStream that the waiter has been released, so the
            // count drops only once.
            if (auto download = std::exchange(m_state->download, nullptr)) {
                download->progress.erase(m_state->progressId);
                if (auto impl = m_impl.lock()) impl->release(download);
            }
        }

    private:
        std::shared_ptr<StreamState> m_state;
        std::weak_ptr<Impl> m_impl;
    };

    static QCoro::Task<> runStream(std::shared_ptr<Impl> impl, std::shared_ptr<StreamState> state, QString url)
    {
        // The caller gets its handle before the listener is first called, and can still drop the
        // stream without any call.
        co_await nextEventLoopTurn();
        if (state->cancelled) co_return;
        bool delivered = false;
        try {
            // Thrown inside the try block, so a bad address reaches the listener as an error
            // response like any other failure.
            if (!isFetchableUrl(url)) throw ImageDownloadError(invalidImageUrlText());
            // A damaged file makes this throw and the stream ends with an error. Its entry is gone
            // by then, so the next request downloads the picture again.
            const std::optional<CachedImageFile> cached = co_await impl->lookup(url);
            if (state->cancelled) co_return;
            if (cached) {
                ImageFileResponse response;
                response.kind = ImageFileResponse::Kind::file;
                response.file = *cached;
                state->deliver(response);
                delivered = true;
                // A file valid until 5000 ends the stream at 4000. At 6000 it has been delivered
                // all the same, and the stream goes on to fetch a fresh copy and deliver that too.
                // The listener may also have dropped the stream during the call.
                if (cached->validTillMs >= impl->now() || state->cancelled) co_return;
            }

            std::shared_ptr<ImageDownload> download = impl->join(url, url);
            ++download->interest;
            state->download = download;
            state->progressId = ++download->nextListener;
            // Weak, because the state holds the download and the download holds this callback; a
            // strong pointer would close a circle.
            std::weak_ptr<StreamState> weakState = state;
            download->progress[state->progressId] = [weakState](qint64 received, qint64 total) {
                auto s = weakState.lock();
                if (!s) return;
                ImageFileResponse response;
                response.received = received;
                response.total = total;
                s->deliver(response);
            };
            CachedImageFile file;
            std::exception_ptr error;
            try {
                file = co_await download->done;
            } catch (...) {
                error = std::current_exception();
            }
            // Skipped when the handle has already released the waiter. It comes before the
            // rethrow, so a failed download is released as well.
            if (state->download == download) {
                state->download = nullptr;
                download->progress.erase(state->progressId);
                impl->release(download);
            }
            if (error) std::rethrow_exception(error);
            if (state->cancelled) co_return;
            ImageFileResponse response;
            response.kind = ImageFileResponse::Kind::file;
            response.file = file;
            state->deliver(response);
        } catch (...) {
            if (state->cancelled) co_return;
            if (delivered) {
                // The stale copy is on screen already; a failed refresh keeps it there.
                LogUtil::w(QStringLiteral("图片缓存刷新失败：") + core::describeException(std::current_exception()));
                co_return;
            }
            ImageFileResponse response;
            response.kind = ImageFileResponse::Kind::error;
            response.error = std::current_exception();
            state->deliver(response);
        }
    }
};

CompatibleImageCacheManager::CompatibleImageCacheManager(ImageCacheConfig config) : d(std::make_shared<Impl>())
{
    d->config = std::move(config);
}

CompatibleImageCacheManager::~CompatibleImageCacheManager()
{
    // Waits until the index is on disk, including last-use times whose timer has not run out. A
    // manager that never loaded has nothing to save.
    if (d->loaded) d->saveIndexNow();
}

bool CompatibleImageCacheManager::isFetchableUrl(const QString &url)
{
    // Strict mode refuses a malformed address instead of correcting it. Addresses such as file: or
    // data:, and those without a host, are refused too.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        && !parsed.host().isEmpty();
}

// Does not look for a stored copy: it fetches, or joins a fetch of the same key that is already
// running. An empty key means the url.
QCoro::Task<CachedImageFile> CompatibleImageCacheManager::downloadFile(QString url, QString key)
{
    auto self = d;
    if (!isFetchableUrl(url)) throw ImageDownloadError(invalidImageUrlText());
    if (key.isEmpty()) key = url;
    self->ensureLoaded();
    std::shared_ptr<ImageDownload> download = self->join(key, url);
    ++download->interest;
    // The destructor gives the waiter back on every way out: success, failure, or the coroutine
    // being destroyed while it waits.
    struct Release {
        std::shared_ptr<Impl> impl;
        std::shared_ptr<ImageDownload> download;
        ~Release() { impl->release(download); }
    } release{self, download};
    CachedImageFile file = co_await download->done;
    co_return file;
}

// Returns an expired file too, so the caller must look at validTillMs. A damaged file is dropped
// and its FormatError reaches the caller.
QCoro::Task<std::optional<CachedImageFile>> CompatibleImageCacheManager::getFileFromCache(QString key)
{
    auto self = d;
    std::optional<CachedImageFile> found = co_await self->lookup(key);
    co_return found;
}

QCoro::Task<CachedImageFile> CompatibleImageCacheManager::getSingleFile(QString url)
{
    auto self = d;
    if (!isFetchableUrl(url)) throw ImageDownloadError(invalidImageUrlText());
    const std::optional<CachedImageFile> cached = co_await getFileFromCache(url);
    // Unlike a stream, this does not hand out an expired copy. When the new download fails, the
    // failure is thrown.
    if (cached && cached->validTillMs >= self->now()) co_return *cached;
    CachedImageFile downloaded = co_await downloadFile(url);
    co_return downloaded;
}

std::unique_ptr<CompatibleImageCacheManager::Stream> CompatibleImageCacheManager::getFileStream(QString url,
                                                                                                  StreamListener listener)
{
    auto state = std::make_shared<Impl::StreamState>();
    state->listener = std::move(listener);
    // The handle and the coroutine share `state`; through it the coroutine learns that the handle
    // is gone.
    auto handle = std::make_unique<Impl::StreamHandle>(state, d);
    core::spawnDetached(Impl::runStream(d, state, url), QStringLiteral("CompatibleImageCacheManager.stream"));
    return handle;
}

QCoro::Task<> CompatibleImageCacheManager::removeFile(QString key)
{
    auto self = d;
    self->ensureLoaded();
    // Counts the calls, including those for a key that is not stored.
    ++self->removalsStarted;
    // Only the stored entry goes. A download of the key still in its fetch continues and stores
    // the entry again.
    const QString path = self->forget(key);
    if (path.isEmpty()) co_return;
    self->saveIndex();
    const QStringList paths{path};
    co_await Impl::deleteFiles(paths);
}

QString CompatibleImageCacheManager::directory() const
{
    return d->folder();
}

int CompatibleImageCacheManager::entryCount() const
{
    // The first call may read the index and sweep the folder, although the method is const.
    d->ensureLoaded();
    return int(d->entries.size());
}

bool CompatibleImageCacheManager::containsKey(const QString &key) const
{
    d->ensureLoaded();
    // Looks at the entry alone: it may be expired or its file missing, and its last-use time stays
    // unchanged.
    return d->entries.contains(key);
}

int CompatibleImageCacheManager::downloadsStarted() const
{
    // Requests that joined a running download are not counted.
    return d->downloadsStarted;
}

int CompatibleImageCacheManager::removalsStarted() const
{
    return d->removalsStarted;
}
