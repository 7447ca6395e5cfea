/*
 * Finds sensitive words in a text by matching it against word indexes that are built on workers
 * and shared between requests. detectSensitive collects one future for each word source in use; a
 * request either joins a cached future, finished or still running, or stores a new one and spawns
 * a detached build that settles it. Custom lists have one slot for the cloud words and one for the
 * diy words, while asset indexes are kept by path. Serial numbers tell a failing build whether the
 * cache it started from has been replaced since.
 */
#include "data/sensitive/sensitive_util.h"

#include "core/async.h"
#include "core/worker_task.h"

#include <QFile>
#include <QHash>

#include <stdexcept>

namespace {

using SensitiveIndexFuture = core::Completer<SensitiveWordIndex::Ptr>;

// The index of the one custom list last asked for.
struct SensitiveIndexCache {
    // The key of the slot: index may be reused only for an equal list, so both are set and cleared
    // together.
    std::optional<QStringList> words;
    std::optional<SensitiveIndexFuture> index;
    quint64 serial = 0; // raised whenever the cache is replaced or cleared
};

QString readSensitiveResourceAsset(const QString &assetPath)
{
    QFile file(QStringLiteral(":/") + assetPath);
    // Throwing makes the build fail, so an unreadable asset is not cached as an index without
    // words.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("无法读取敏感词库 %1").arg(assetPath).toStdString());
    return QString::fromUtf8(file.readAll());
}

} // namespace

struct SensitiveUtil::Private {
    QHash<QString, SensitiveIndexFuture> builtIns;
    SensitiveIndexCache diy;
    SensitiveIndexCache cloud;
    AssetReader reader;
    // Raised when the built-in indexes are dropped, so that builds begun before can be told from
    // later ones.
    quint64 builtInSerial = 0;
    int builds = 0;

    // The reader is copied into each build as it starts, so a later setAssetReader does not change
    // a build already running.
    AssetReader currentReader() const { return reader ? reader : AssetReader(&readSensitiveResourceAsset); }
};

namespace {

// The cache pointer leads into the Private object, which therefore has to outlive this detached
// build.
QCoro::Task<> buildSensitiveCustomIndex(SensitiveUtil::Private *d, SensitiveIndexCache *cache, quint64 serial,
                                        QStringList words, SensitiveIndexFuture done)
{
    SensitiveWordIndex::Ptr built;
    std::exception_ptr failure;
    try {
        // The result is written by reference into this coroutine's frame, which stays suspended
        // until the worker is done.
        auto work = core::runInWorker([&built, words] { built = SensitiveWordIndex::fromWords(words); });
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    Q_UNUSED(d);
    // Waiters resume inside complete/fail: outside the handler, with the cache settled.
    if (!failure) {
        done.complete(built);
        co_return;
    }
    // Not kept: the next request builds again. A cache replaced meanwhile stays.
    if (cache->serial == serial) {
        cache->words.reset();
        cache->index.reset();
        ++cache->serial;
    }
    done.fail(failure);
}

QCoro::Task<> buildSensitiveAssetIndex(SensitiveUtil::Private *d, QString assetPath, quint64 serial,
                                       SensitiveUtil::AssetReader reader, SensitiveIndexFuture done)
{
    SensitiveWordIndex::Ptr built;
    std::exception_ptr failure;
    try {
        // Reading happens in the worker too, so an exception from the reader arrives at the
        // co_await and is caught below.
        auto work = core::runInWorker(
            [&built, assetPath, reader] { built = SensitiveWordIndex::fromContent(reader(assetPath)); });
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        done.complete(built);
        co_return;
    }
    // The entry goes before fail resumes the waiters, so one that asks again at once starts a new
    // build instead of getting the failed future.
    if (d->builtInSerial == serial) {
        auto it = d->builtIns.find(assetPath);
        if (it != d->builtIns.end() && !it->isCompleted()) d->builtIns.erase(it);
    }
    done.fail(failure);
}

SensitiveIndexFuture sensitiveCustomIndex(SensitiveUtil::Private *d, SensitiveIndexCache &cache,
                                          const QStringList &words)
{
    // Lists are equal only with the same words in the same order. The slot remembers just the
    // latest list, so asking for A, B and A again makes three builds; those waiting for a replaced
    // list hold their own copy of its future.
    if (cache.index && cache.words && *cache.words == words) return *cache.index;
    // Raised before the build receives it: if list A starts with serial 4 and list B then takes 5,
    // a failure of A sees 5 and leaves B's entry alone.
    ++cache.serial;
    cache.words = words;
    SensitiveIndexFuture done;
    cache.index = done;
    ++d->builds;
    core::spawnDetached(buildSensitiveCustomIndex(d, &cache, cache.serial, words, done),
                        QStringLiteral("SensitiveUtil.buildCustomIndex"));
    return done;
}

SensitiveIndexFuture sensitiveBuiltInIndex(SensitiveUtil::Private *d, const QString &assetPath)
{
    if (auto it = d->builtIns.constFind(assetPath); it != d->builtIns.constEnd()) return *it;
    SensitiveIndexFuture done;
    // Stored before the build is spawned, so further requests for this path join it and a failure
    // finds the entry to remove.
    d->builtIns.insert(assetPath, done);
    ++d->builds;
    core::spawnDetached(buildSensitiveAssetIndex(d, assetPath, d->builtInSerial, d->currentReader(), done),
                        QStringLiteral("SensitiveUtil.buildAssetIndex"));
    return done;
}

} // namespace

SensitiveUtil::SensitiveUtil() : d(std::make_unique<Private>()) {}
SensitiveUtil::~SensitiveUtil() = default;

SensitiveUtil &SensitiveUtil::instance()
{
    // Never torn down: builds still running at exit may complete into it.
    static SensitiveUtil *util = new SensitiveUtil();
    return *util;
}

void SensitiveUtil::clearCustomIndexes()
{
    for (SensitiveIndexCache *cache : {&d->diy, &d->cloud}) {
        cache->words.reset();
        cache->index.reset();
        // A build still running no longer matches this serial, so its failure cannot clear a list
        // stored later.
        ++cache->serial;
    }
}

void SensitiveUtil::setAssetReader(AssetReader reader)
{
    d->reader = std::move(reader);
    // Indexes made from the former reader's content must not answer requests meant for the new
    // one.
    d->builtIns.clear();
    ++d->builtInSerial;
}

void SensitiveUtil::reset()
{
    clearCustomIndexes();
    d->builtIns.clear();
    ++d->builtInSerial;
    d->reader = nullptr;
    d->builds = 0;
}

int SensitiveUtil::buildCount() const
{
    // Counts the builds started since the last reset, failed ones included; requests answered from
    // a cache add nothing.
    return d->builds;
}

QCoro::Task<SensitiveWordIndex::Ptr> SensitiveUtil::builtInIndex(QString assetPath)
{
    const SensitiveIndexFuture future = sensitiveBuiltInIndex(d.get(), assetPath);
    SensitiveWordIndex::Ptr index = co_await future;
    co_return index;
}

QCoro::Task<QList<SensitiveWordMatch>> SensitiveUtil::detectSensitive(QString text, QStringList cloudWords,
                                                                      QStringList diyWords,
                                                                      std::function<bool()> isCurrent,
                                                                      bool useLocal, bool useNovelPlatform)
{
    // Returns before any index is requested, so an empty text or an outdated request starts no
    // build.
    if (text.isEmpty() || (isCurrent && !isCurrent())) co_return QList<SensitiveWordMatch>();

    QList<SensitiveIndexFuture> pending;
    if (!diyWords.isEmpty()) pending.append(sensitiveCustomIndex(d.get(), d->diy, diyWords));
    if (!cloudWords.isEmpty()) pending.append(sensitiveCustomIndex(d.get(), d->cloud, cloudWords));
    if (useLocal) pending.append(sensitiveBuiltInIndex(d.get(), QString::fromLatin1(kLocalAsset)));
    if (useNovelPlatform) pending.append(sensitiveBuiltInIndex(d.get(), QString::fromLatin1(kNovelPlatformAsset)));
    if (pending.isEmpty()) co_return QList<SensitiveWordMatch>();

    // All builds are running already; waiting for them one after the other waits for all.
    QList<SensitiveWordIndex::Ptr> indexes;
    for (const SensitiveIndexFuture &future : pending) {
        SensitiveWordIndex::Ptr index = co_await future;
        indexes.append(index);
    }
    if (isCurrent && !isCurrent()) co_return QList<SensitiveWordMatch>();

    // A short text is matched right here, with no suspension after the check above; only a longer
    // one is worth a worker.
    if (text.size() <= kWorkerMatchThreshold) co_return SensitiveWordIndex::matchIndexes(text, indexes);
    QList<SensitiveWordMatch> matches;
    auto work = core::runInWorker([&matches, text, indexes] { matches = SensitiveWordIndex::matchIndexes(text, indexes); });
    co_await std::move(work);
    // The request may have become outdated while the worker was matching, so the check is repeated
    // and the matches are dropped.
    if (isCurrent && !isCurrent()) co_return QList<SensitiveWordMatch>();
    co_return matches;
}
