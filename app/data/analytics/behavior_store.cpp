/*
 * Holds the queue in memory and copies it to a file after changes. open comes first, as it creates
 * the folder and loads the identifier and the queue. Records enter through append, are handed out
 * by batch and stay queued until acknowledge names their ids or a limit removes them. append and
 * acknowledge end in persist, which prunes, encodes and lets a worker write the file. m_dirty
 * tells persist whether a write is due, and generation numbers keep overlapping writes in order.
 */
#include "data/analytics/behavior_store.h"

#include "core/worker_task.h"
#include "data/analytics/analytics_json.h"
#include "utils/file_util.h"
#include "utils/id_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Writes `bytes` to `path` and flushes them to the disk.
void writeBehaviorFileSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(QStringLiteral("无法写入文件"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemError(QStringLiteral("无法写入文件"), path, file.errorString());
    // flush only hands QFile's buffer to the system; fsync then waits until the system has passed
    // the bytes to the device, so the order matters.
    if (::fsync(file.handle()) != 0)
        throw FileSystemError(QStringLiteral("无法写入文件"), path, QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
}

QByteArray encodeBehaviorQueue(const QList<BehaviorRecord> &records)
{
    // An empty queue becomes "[]" and is written too, so acknowledged records do not return at the
    // next start.
    Json array = Json::array();
    for (const BehaviorRecord &record : records) array.push_back(record.toWire());
    return QByteArray::fromStdString(array.dump());
}

} // namespace

BehaviorStore::BehaviorStore(QString directory, WallClock clock)
    : m_directory(std::move(directory)), m_clock(std::move(clock))
{
}

QCoro::Task<> BehaviorStore::open()
{
    if (!QDir().mkpath(m_directory)) throw FileSystemError(QStringLiteral("无法创建目录"), m_directory);
    const QDir dir(m_directory);

    const QString idPath = dir.filePath(QString::fromLatin1(kIdFile));
    QByteArray id;
    // A missing file has size 0, so id stays empty, fails the check below and a new identifier is
    // made.
    if (QFileInfo(idPath).size() == 32) {
        QFile file(idPath);
        if (file.open(QIODevice::ReadOnly)) id = file.readAll();
    }
    if (!analytics_json::isLowerHex(QString::fromLatin1(id), 32)) {
        id = IDUtil::getId().toLatin1();
        writeBehaviorFileSynced(idPath, id);
    }
    m_installationId = QString::fromLatin1(id);

    // A leftover of an interrupted write is never read; only a renamed file counts as the queue.
    QFile::remove(dir.filePath(QString::fromLatin1(kTempFile)));

    m_records.clear();
    const QString queuePath = dir.filePath(QString::fromLatin1(kQueueFile));
    const QFileInfo queueInfo(queuePath);
    if (queueInfo.exists() && queueInfo.size() <= kMaxFileBytes) {
        try {
            QFile file(queuePath);
            if (file.open(QIODevice::ReadOnly)) {
                const Json parsed = Json::parse(file.readAll().toStdString());
                if (parsed.is_array()) {
                    int taken = 0;
                    for (const Json &element : parsed) {
                        // Counts the elements looked at, not those kept: refused ones use up the
                        // 1500 as well.
                        if (taken++ == kMaxRecords) break;
                        if (auto record = BehaviorRecord::fromStored(element)) m_records.append(std::move(*record));
                    }
                }
            }
        } catch (...) {
            m_records.clear(); // an unreadable queue starts empty
        }
    }
    // Forces a write even if nothing was loaded, so refused elements leave the file and a folder
    // that cannot be written shows at once.
    m_dirty = true;
    co_await persist();
}

QCoro::Task<> BehaviorStore::append(QList<BehaviorRecord> records)
{
    if (!records.isEmpty()) {
        m_records.append(std::move(records));
        m_dirty = true;
    }
    // Runs for an empty list too: m_dirty is still set after a failed write, so this call tries
    // again.
    co_await persist();
}

QCoro::Task<> BehaviorStore::acknowledge(QSet<QString> ids)
{
    const qsizetype before = m_records.size();
    m_records.removeIf([&ids](const BehaviorRecord &record) { return ids.contains(record.id); });
    if (m_records.size() != before) m_dirty = true;
    co_await persist();
}

QCoro::Task<QList<BehaviorRecord>> BehaviorStore::batch()
{
    prune();
    // Hands out a copy and removes nothing, so a failed upload loses no records.
    co_return m_records.mid(0, kBatchSize);
}

void BehaviorStore::prune()
{
    const qsizetype before = m_records.size();
    const qint64 now = m_clock();
    // With now at 100000000, starts from 13600000 to 100300000 are kept, both ends included.
    m_records.removeIf([now](const BehaviorRecord &record) {
        return record.startedAt < now - kMaxAgeMs || record.startedAt > now + kMaxFutureMs;
    });
    // discardOldest takes from the front and relies on this order; records with equal starts keep
    // their order of arrival.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const BehaviorRecord &a, const BehaviorRecord &b) { return a.startedAt < b.startedAt; });
    if (m_records.size() > kMaxRecords) discardOldest(m_records.size() - kMaxRecords);
    if (m_records.size() != before) m_dirty = true;
}

void BehaviorStore::discardOldest(qsizetype n)
{
    qsizetype removed = 0;
    // Writing time goes first, then whatever is oldest. For n = 3 and visit, stay_ms, visit,
    // active, stay_ms, both stay_ms records go and then the first visit.
    for (qsizetype i = 0; i < m_records.size() && removed < n;) {
        if (m_records.at(i).action == QLatin1String("stay_ms")) {
            m_records.removeAt(i);
            ++removed;
        } else {
            ++i;
        }
    }
    const qsizetype rest = std::min(n - removed, m_records.size());
    if (rest > 0) m_records.remove(0, rest);
    m_dirty = true;
}

QCoro::Task<> BehaviorStore::persist()
{
    prune();
    if (!m_dirty) co_return;
    QByteArray bytes = encodeBehaviorQueue(m_records);
    // Records differ in length, so the queue is encoded again after each one given up until it
    // fits.
    while (bytes.size() > kMaxFileBytes && !m_records.isEmpty()) {
        discardOldest(1);
        bytes = encodeBehaviorQueue(m_records);
    }
    const QDir dir(m_directory);
    const QString temp = dir.filePath(QString::fromLatin1(kTempFile));
    const QString queue = dir.filePath(QString::fromLatin1(kQueueFile));
    // The flush to the disk waits on the device: it runs on a worker so the window never
    // waits for it. Writes of one store take turns on the one temporary file, and a write
    // overtaken by a newer state of the queue is skipped, so the file never goes back.
    const quint64 generation = ++m_generation;
    // The worker's function holds copies and a share of the Writer, not the store itself, so a
    // write under way can finish after the store is destroyed.
    const std::shared_ptr<Writer> writer = m_writer;
    std::function<void()> write = [writer, generation, temp, queue, bytes] {
        const std::lock_guard<std::mutex> lock(writer->mutex);
        // If write 7 gets the lock before write 6, written is 7 and write 6 leaves the file alone.
        if (writer->written > generation) return;
        writeBehaviorFileSynced(temp, bytes);
        // std::rename replaces an existing queue file in one step, whereas QFile::rename refuses
        // to overwrite.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(queue).constData()) != 0)
            throw FileSystemError(QStringLiteral("无法写入文件"), queue, QString::fromLocal8Bit(std::strerror(errno)));
        writer->written = generation;
    };
    // Named, not a temporary of the co_await expression: the compiler destroys such
    // temporaries twice.
    QCoro::Task<void> writing = core::runInWorker(std::move(write), "analytics.queue");
    co_await std::move(writing);
    // A failed write throws before this line and leaves m_dirty set for the next attempt. If a
    // newer persist began during the wait, the flag is left for that one.
    if (generation == m_generation) m_dirty = false;
}
