#pragma once

// The log files: daily ".nlg" files of JSON lines in "vrek_logs" under the
// application data folder, written by one serial queue on a thread of its own so the
// UI never waits on the disk, and zip snapshots of the recent files for the user.
//
// The buffer, the flush timer and every Task live on the UI thread; the jobs (writes,
// maintenance, clearing, exports, deleting released exports) run one at a time, in
// the order queued, on the writer's thread. File-system failures are FileSystemError
// (utils/file_util.h) with a fixed message.

#include "core/async.h"
#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// An operation on an object that no longer allows it.
class LogStateError : public std::logic_error {
public:
    explicit LogStateError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class LogWriteQueue;
class LocalLogExport;

class LocalLogWriter {
public:
    static constexpr qint64 maxFileBytes = 2'097'152;
    static constexpr qint64 maxTotalBytes = 20'971'520;
    static constexpr qint64 retentionMs = 7LL * 24 * 3600 * 1000;
    static constexpr qint64 flushDelayMs = 500;
    // Buffered UTF-16 code units at which a flush starts without waiting for the timer.
    static constexpr qsizetype flushThreshold = 262'144;

    // The log folder of the application: "vrek_logs" in its data folder.
    static QString defaultLogsDirectory();

    explicit LocalLogWriter(QString logsDirectory = defaultLogsDirectory());
    // Runs the jobs already queued to their end; lines still buffered are lost.
    ~LocalLogWriter();
    LocalLogWriter(const LocalLogWriter &) = delete;
    LocalLogWriter &operator=(const LocalLogWriter &) = delete;

    QString logsDirectory() const { return m_logsDirectory; }

    // Buffers one line; errors (`immediate`) and a full buffer flush at once.
    // Completes when the line is buffered, or, when it started a flush, with the flush.
    QCoro::Task<> append(const QString &line, bool immediate);
    // The same without a Task, for the log front end (write failures are dropped).
    void appendLine(const QString &line, bool immediate);

    // Writes the buffered lines now; completes when the writes queued so far are done.
    // With nothing buffered it only waits for the queue and never fails.
    QCoro::Task<> flush();
    // Prepares the folder and runs the one-time maintenance of this process.
    QCoro::Task<> initialize();
    // Writes what is buffered, then deletes every log file and unused export.
    QCoro::Task<> clear();
    // A zip of the log files of the last 7 days, or nullptr when there is nothing to
    // export.
    QCoro::Task<std::shared_ptr<LocalLogExport>> createExport();

    // Completes when every job queued so far has run; writes nothing, never fails.
    QCoro::Task<> whenIdle();
    // Queues what is buffered and blocks the calling thread until the queue is empty
    // or `timeoutMs` passed. Only for the last moments of the process.
    bool flushAndWait(int timeoutMs);

    qsizetype bufferedSize() const { return m_buffer.size(); }
    bool hasPendingFlush() const { return m_flushTimer.isActive(); }

    // "2025-03-07.nlg", "2025-03-07-1.nlg": by the date in UTC+8.
    static QString logFileName(qint64 nowMs, int sequence);
    // "logs_2025-03-07_21-04-05.zip", "logs_2025-03-07_21-04-05_1.zip".
    static QString exportFileName(qint64 nowMs, int sequence);
    static bool isTemporaryArchive(const QString &fileName);

private:
    QString takeBuffer();
    void startTimedFlush();

    QString m_logsDirectory;
    std::shared_ptr<LogWriteQueue> m_queue;
    QString m_buffer;
    core::TimerHandle m_flushTimer;
};

// One export archive handed to a caller; the archive stays until `release`.
class LocalLogExport : public std::enable_shared_from_this<LocalLogExport> {
public:
    using ReleaseAction = std::function<QCoro::Task<>()>;

    LocalLogExport(QString file, QString logsDirectory, ReleaseAction releaseAction);

    QString file() const { return m_file; }
    QString logsDirectory() const { return m_logsDirectory; }
    bool isReleased() const { return m_releaseFuture.has_value(); }

    // Copies the archive to `target` (replacing a file there). Refuses targets in the
    // log folder and links; runs after earlier saves of this export.
    QCoro::Task<> saveTo(QString target);
    // Deletes the archive once pending saves have ended; later calls share the result.
    QCoro::Task<> release();

private:
    QString m_file;
    QString m_logsDirectory;
    ReleaseAction m_releaseAction;
    // Completes when the last saveTo started so far has ended, whatever its outcome.
    core::Completer<void> m_pending;
    std::optional<core::Completer<void>> m_releaseFuture;
};
