#pragma once

// The on-disk queue of behaviour records in the "behavior-v1" folder: the installation
// identifier ("installation.id"), the records ("queue.json", oldest first) and the next
// queue while it is written ("queue.tmp", flushed, then renamed over the queue, so the
// queue file is never half written). Bounded three ways: 1500 records, 512,000 bytes,
// one day of age; writing-time records are given up before daily marks.
//
// Changes run one after another; a failed write keeps the records in memory and the
// next successful write stores them. Called on the UI thread; the files are written
// on a worker.

#include "data/analytics/behavior_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class BehaviorStore {
public:
    static constexpr int kMaxRecords = 1500;
    static constexpr qint64 kMaxFileBytes = 512'000;
    static constexpr int kBatchSize = 100;
    static constexpr qint64 kMaxAgeMs = 86'400'000;
    static constexpr qint64 kMaxFutureMs = 300'000;
    static constexpr const char *kIdFile = "installation.id";
    static constexpr const char *kQueueFile = "queue.json";
    static constexpr const char *kTempFile = "queue.tmp";

    using WallClock = std::function<qint64()>;

    BehaviorStore(QString directory, WallClock clock);

    // Prepares the folder, the installation identifier and the queue. Throws
    // FileSystemError when the folder or the identifier cannot be written.
    QCoro::Task<> open();
    // Throws FileSystemError when the queue cannot be written (the records stay).
    QCoro::Task<> append(QList<BehaviorRecord> records);
    QCoro::Task<> acknowledge(QSet<QString> ids);
    // At most 100 records, oldest first, after the changes queued so far.
    QCoro::Task<QList<BehaviorRecord>> batch();

    const QString &installationId() const { return m_installationId; }
    const QList<BehaviorRecord> &records() const { return m_records; }
    const QString &directory() const { return m_directory; }

private:
    void prune();
    void discardOldest(qsizetype n);
    QCoro::Task<> persist();

    struct Writer {
        std::mutex mutex;
        quint64 written = 0; // the newest state on the disk
    };

    QString m_directory;
    WallClock m_clock;
    QList<BehaviorRecord> m_records;
    bool m_dirty = true;
    QString m_installationId;
    quint64 m_generation = 0;
    std::shared_ptr<Writer> m_writer = std::make_shared<Writer>();
};
