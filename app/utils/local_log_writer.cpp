/*
 * Collects log lines in memory and writes them to size-limited daily files through a single queue
 * thread. The writer object swaps out its buffer, stamps it with the current time and queues a
 * job; jobs run in order and alone touch the log folder and the LogWriterState, which therefore
 * needs no lock. Awaitable jobs report back on the main thread through a completer. Exports are
 * zip snapshots that stay registered in the state until released, and they hold the queue alive,
 * so they can outlive the writer.
 */
#include "utils/local_log_writer.h"

#include "utils/file_util.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimeZone>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Errors

LogStateError::LogStateError(const QString &message) : std::logic_error(message.toStdString()), m_message(message)
{
}

namespace {

constexpr qint64 kUtc8OffsetMs = 8LL * 3600 * 1000;
const QString kExportsFolder = QStringLiteral("exports");

// Runs `fn` on the application's main thread, later. Without an application (the very
// end of the process) nothing can wait for the result any more, so it is dropped.
void deliverToMainThread(std::function<void()> fn)
{
    // Queued even when the caller already is on the main thread, so a completer does not resume
    // its waiter in the middle of the current call.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// The current time shifted to UTC+8 and formatted as UTC, so dates and stamps follow
// the service's calendar wherever the machine is.
QDateTime utc8(qint64 nowMs)
{
    // 20:00 UTC becomes 04:00 of the next day, so a line logged then goes into the next day's
    // file.
    return QDateTime::fromMSecsSinceEpoch(nowMs + kUtc8OffsetMs, QTimeZone::utc());
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A regular file itself, not a link to one: the writer never follows a link out of
// its folder.
bool isRegularFile(const QFileInfo &info)
{
    return !info.isSymLink() && info.isFile();
}

bool existsAtAll(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false for one whose target is gone; the second test still
    // reports such a link as occupying the name.
    return info.exists() || info.isSymLink();
}

struct LogFileStat {
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

QList<LogFileStat> listLogFiles(const QString &directory)
{
    QList<LogFileStat> out;
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        // QDir::Files also lists links that point to files, so each entry is checked again before
        // it may be counted, exported or deleted.
        if (!info.fileName().endsWith(QLatin1String(".nlg")) || !isRegularFile(info)) continue;
        out.append({info.absoluteFilePath(), info.size(),
                    info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()});
    }
    return out;
}

void deleteLogIfPresent(const QString &path)
{
    QFile file(path);
    // Removing first and asking afterwards leaves no gap in which the file could vanish between a
    // check and the removal.
    if (file.remove()) return;
    if (!existsAtAll(path)) return; // gone meanwhile: that is what we wanted
    throw FileSystemError(QStringLiteral("删除日志文件失败"), path, file.errorString());
}

// Writes every byte (retrying interrupted writes) and syncs; returns errno, 0 when done.
int writeAllAndSync(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take only part of the data, so the loop goes on from the count written so far.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += n;
    }
    // A failed sync counts as a failed write, so the callers undo the bytes in that case too.
    return ::fsync(fd) != 0 ? errno : 0;
}

// Appends `bytes` to `path` and syncs it. A failed or partial write is cut off again,
// so a full disk never leaves half a line that later lines would be glued to.
void appendAndSync(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a link, even if one was put
    // there after resolveCurrentFile looked. New files are readable and writable by the owner
    // only.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw FileSystemError(QStringLiteral("无法打开日志文件"), path, errnoText(error));
    }
    struct stat before {};
    // The size to return to on failure; -1 when it is unknown, in which case nothing is cut off.
    const off_t startSize = ::fstat(fd, &before) == 0 ? before.st_size : -1;
    const int error = writeAllAndSync(fd, bytes);
    if (error && startSize >= 0 && ::ftruncate(fd, startSize) != 0) {
        // Nothing more can be done; the error below is what the caller sees.
    }
    ::close(fd);
    // Thrown only after the close, so the descriptor is not leaked.
    if (error) throw FileSystemError(QStringLiteral("写入日志文件失败"), path, errnoText(error));
}

// Writes a new file (it must not exist) and syncs it; a failed write removes it again.
void writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail when the name is taken, so an existing file is not overwritten.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw FileSystemError(QStringLiteral("无法创建日志导出文件"), path, errnoText(error));
    }
    const int error = writeAllAndSync(fd, bytes);
    ::close(fd);
    if (error) {
        ::unlink(native.constData());
        throw FileSystemError(QStringLiteral("写入日志导出文件失败"), path, errnoText(error));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The write queue: one thread, jobs in the order queued. Its state belongs to that
// thread alone.

struct LogWriterState {
    QString directory;
    // Set once the start-up clean-up has succeeded; until then each job that needs the folder
    // tries it again.
    bool maintained = false;
    // Full paths of the archives that were handed out and not yet released; cleanupExports leaves
    // them alone.
    QSet<QString> activeExports;
};

// The mutex guards the job list and the two flags. The state is used without it, because after
// construction only the loop's thread reaches it, through the jobs.
class LogWriteQueue {
public:
    using Job = std::function<void(LogWriterState &)>;

    explicit LogWriteQueue(QString directory)
    {
        m_state.directory = std::move(directory);
        // Started last in the constructor, once the directory is set and all members exist.
        m_thread = std::thread([this] { loop(); });
    }

    ~LogWriteQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Waits until all jobs queued so far have run, which can block the caller. The last owner
        // must not be let go on the queue's own thread, which cannot join itself.
        if (m_thread.joinable()) m_thread.join();
    }

    void push(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Queues `job`; the Task completes on the main thread with its result or failure.
    template<typename T>
    QCoro::Task<T> run(std::function<T(LogWriterState &)> job)
    {
        // Copies of the completer share one result: the job completes its copy on the main thread
        // while this coroutine awaits the other.
        core::Completer<T> done;
        push([job = std::move(job), done](LogWriterState &state) {
            try {
                if constexpr (std::is_void_v<T>) {
                    job(state);
                    deliverToMainThread([done]() mutable { done.complete(); });
                } else {
                    // Computed on the writer's thread; only the finished value is moved over to
                    // the main thread.
                    T value = job(state);
                    deliverToMainThread([done, value = std::move(value)]() mutable { done.complete(std::move(value)); });
                }
            } catch (...) {
                deliverToMainThread([done, error = std::current_exception()]() mutable { done.fail(error); });
            }
        });
        if constexpr (std::is_void_v<T>) {
            co_await done;
        } else {
            co_return co_await done;
        }
    }

    bool waitUntilIdle(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        // The busy flag is needed because a running job has already left the list. The result is
        // false when the time runs out first; the jobs go on regardless.
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    void loop()
    {
        // Linux accepts at most 15 characters for a thread name, which this one uses up; a longer
        // one would be refused.
        pthread_setname_np(pthread_self(), "vrek-log-writer");
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) break; // stopping, and everything queued has run
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Set while the lock is still held, so waitUntilIdle cannot see an empty list and miss
            // the job that was just taken out.
            m_busy = true;
            lock.unlock();
            try {
                job(m_state);
            } catch (...) {
                // Jobs report their own failures; nothing may end this loop.
            }
            // Destroys what the job captured while the mutex is free and before the queue is
            // reported idle.
            job = nullptr;
            lock.lock();
            m_busy = false;
            if (m_jobs.empty()) m_idle.notify_all();
        }
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    bool m_busy = false;
    LogWriterState m_state;
    std::thread m_thread;
};

namespace {

// ---------------------------------------------------------------------------
// Jobs (run on the writer's thread). `nowMs` is the time the job was queued.

void enforceTotalSize(const QString &directory)
{
    if (!QFileInfo(directory).isDir()) return;
    QList<LogFileStat> files = listLogFiles(directory);
    // Oldest first; the path settles equal times, so the order of deletion is fixed.
    std::sort(files.begin(), files.end(), [](const LogFileStat &a, const LogFileStat &b) {
        if (a.modifiedMs != b.modifiedMs) return a.modifiedMs < b.modifiedMs;
        return a.path < b.path;
    });
    qint64 total = 0;
    for (const auto &f : files) total += f.size;
    for (const auto &f : files) {
        // With a cap of 5 and sizes 3, 2, 2 from old to new, the total of 7 drops to 4 after the
        // first deletion and the other two files stay.
        if (total <= LocalLogWriter::maxTotalBytes) break;
        deleteLogIfPresent(f.path);
        total -= f.size;
    }
}

void cleanupExports(const LogWriterState &state, const QString &directory)
{
    const QString exports = QDir(directory).filePath(kExportsFolder);
    if (!QFileInfo(exports).isDir()) return;
    const QFileInfoList entries =
        QDir(exports).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        if (!isRegularFile(info) || !LocalLogWriter::isTemporaryArchive(info.fileName())) continue;
        // Built the same way as in resolveExportFile, because the lookup in activeExports compares
        // the path text.
        const QString path = QDir(exports).filePath(info.fileName());
        if (state.activeExports.contains(path)) continue;
        QFile file(path);
        if (!file.remove() && existsAtAll(path))
            throw FileSystemError(QStringLiteral("删除日志导出文件失败"), path, file.errorString());
    }
}

void maintain(LogWriterState &state, const QString &directory, qint64 nowMs)
{
    const qint64 cutoff = nowMs - LocalLogWriter::retentionMs;
    for (const auto &f : listLogFiles(directory))
        if (f.modifiedMs < cutoff) deleteLogIfPresent(f.path);
    enforceTotalSize(directory);
    // Reached only when nothing above threw.
    state.maintained = true;
}

QString ensureDirectory(LogWriterState &state, qint64 nowMs)
{
    // Repeated for each job, so a folder removed while the program runs is made again. The
    // clean-up below runs once per queue, when no export is registered yet, and so also removes
    // archives left over from an earlier run.
    ensureStorageDirectory(state.directory);
    if (!state.maintained) {
        // A failure leaves `maintained` false, so the next job tries again.
        cleanupExports(state, state.directory);
        maintain(state, state.directory, nowMs);
    }
    return state.directory;
}

// The first file of today (UTC+8) that is missing or still has room for `bytes`.
QString resolveCurrentFile(const QString &directory, qint64 bytes, qint64 nowMs)
{
    const QDir dir(directory);
    for (int sequence = 0; sequence < 100000; ++sequence) {
        const QString path = dir.filePath(LocalLogWriter::logFileName(nowMs, sequence));
        const QFileInfo info(path);
        // A free name is returned without being created; appendAndSync creates the file. A link
        // occupies its name and is passed over.
        if (!info.exists() && !info.isSymLink()) return path;
        // A segment larger than the limit fits no existing file and so gets the next free name.
        // The search starts at sequence 0 for each segment, so a small one can still fill up an
        // earlier file of the day.
        if (isRegularFile(info) && info.size() + bytes <= LocalLogWriter::maxFileBytes) return path;
    }
    throw FileSystemError(QStringLiteral("今日日志文件过多"), directory);
}

void writeSegment(const QString &directory, const QByteArray &segment, qint64 nowMs)
{
    appendAndSync(resolveCurrentFile(directory, segment.size(), nowMs), segment);
}

// Writes whole lines in segments of at most 2 MiB (a longer single line is a segment
// of its own), choosing the file per segment.
void writeChunk(const QString &directory, const QString &text, qint64 nowMs)
{
    QByteArray segment;
    auto addLine = [&](QStringView line) {
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        // The segment is written out before the line that would push it over the limit. The
        // emptiness test keeps an overlong first line from causing an empty write.
        if (!segment.isEmpty() && segment.size() + bytes.size() > LocalLogWriter::maxFileBytes) {
            writeSegment(directory, segment, nowMs);
            segment.clear();
        }
        segment.append(bytes);
    };
    const QStringView view(text);
    qsizetype start = 0;
    const qsizetype size = view.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = view.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            addLine(view.mid(start, i - start));
            // A CR LF pair is one line end: for "a\r\nb" the line "a" is added at index 1, the LF
            // at 2 is skipped and the next line starts at 3.
            if (c == QLatin1Char('\r') && i + 1 < size && view.at(i + 1) == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
        ++i;
    }
    // The rest without a line end is still a line and gets one. Text that ends in a line end
    // leaves start equal to size, so no empty line is added.
    if (start < size) addLine(view.mid(start));
    if (!segment.isEmpty()) writeSegment(directory, segment, nowMs);
}

void writeBatch(LogWriterState &state, const QString &text, qint64 nowMs)
{
    const QString directory = ensureDirectory(state, nowMs);
    writeChunk(directory, text, nowMs);
    // Checked after the write, because the new bytes count toward the total as well.
    enforceTotalSize(directory);
}

QString resolveExportFile(const LogWriterState &state, const QString &exportsDir, qint64 nowMs)
{
    const QDir dir(exportsDir);
    for (int sequence = 0; sequence < 100000; ++sequence) {
        const QString path = dir.filePath(LocalLogWriter::exportFileName(nowMs, sequence));
        // Both tests are needed: a registered archive may be gone from the disk, and reusing its
        // name would let the release of the old export delete the new file.
        if (!state.activeExports.contains(path) && !existsAtAll(path)) return path;
    }
    throw FileSystemError(QStringLiteral("日志导出文件过多"), exportsDir);
}

// Builds the archive of the recent log files; returns its path, or an empty text when
// there is nothing to export.
QString buildExport(LogWriterState &state, const QString &pending, qint64 nowMs)
{
    // Written first, so the lines that were still in memory are part of the export.
    if (!pending.isEmpty()) writeBatch(state, pending, nowMs);
    const QString directory = ensureDirectory(state, nowMs);

    const qint64 cutoff = nowMs - LocalLogWriter::retentionMs;
    QList<LogFileStat> files = listLogFiles(directory);
    // The age clean-up runs only once per queue, so files can have passed the cutoff since; they
    // are left out here but not deleted.
    files.erase(std::remove_if(files.begin(), files.end(), [&](const LogFileStat &f) { return f.modifiedMs < cutoff; }),
                files.end());
    if (files.isEmpty()) return {};
    std::sort(files.begin(), files.end(), [](const LogFileStat &a, const LogFileStat &b) { return a.path < b.path; });

    QByteArray archive;
    int entries = 0;
    {
        // The inner block ends the zip and its buffer before the archive bytes are used. The whole
        // archive is built in memory, so a failure up to that point leaves no partial file in the
        // exports folder.
        QBuffer buffer(&archive);
        QuaZip zip(&buffer);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            throw FileSystemError(QStringLiteral("无法创建日志压缩包"), directory);
        for (const auto &f : files) {
            QFile in(f.path);
            if (!in.open(QIODevice::ReadOnly)) {
                if (!existsAtAll(f.path)) continue; // deleted meanwhile
                throw FileSystemError(QStringLiteral("读取日志文件失败"), f.path, in.errorString());
            }
            const QByteArray bytes = in.readAll();
            if (in.error() != QFileDevice::NoError)
                throw FileSystemError(QStringLiteral("读取日志文件失败"), f.path, in.errorString());
            if (bytes.isEmpty()) continue;

            QuaZipNewInfo info(QFileInfo(f.path).fileName());
            // Each entry carries the time of the export, not the time its log file was last
            // changed.
            info.dateTime = QDateTime::fromMSecsSinceEpoch(nowMs);
            info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, info) || out.write(bytes) != bytes.size()) {
                throw FileSystemError(QStringLiteral("写入日志压缩包失败"), f.path);
            }
            out.close();
            // Closing the entry writes out the remaining compressed data, so an error may show
            // only now.
            if (out.getZipError() != 0) throw FileSystemError(QStringLiteral("写入日志压缩包失败"), f.path);
            ++entries;
        }
        zip.close();
        // Closing the archive writes its central directory, without which it could not be opened;
        // its result therefore counts too.
        if (zip.getZipError() != 0) throw FileSystemError(QStringLiteral("写入日志压缩包失败"), directory);
    }
    // All files were empty or disappeared while the archive was being built.
    if (entries == 0) return {};

    cleanupExports(state, directory);
    const QString exportsDir = QDir(directory).filePath(kExportsFolder);
    ensureStorageDirectory(exportsDir);
    const QString path = resolveExportFile(state, exportsDir, nowMs);
    writeNewFile(path, archive);
    // Registered only after the write succeeded. No clean-up can come in between, because it would
    // run on this same thread.
    state.activeExports.insert(path);
    return path;
}

void clearLogs(LogWriterState &state, const QString &pending, qint64 nowMs)
{
    // A failure here ends the job before the loop below deletes the log files.
    if (!pending.isEmpty()) writeBatch(state, pending, nowMs);
    const QString directory = ensureDirectory(state, nowMs);
    for (const auto &f : listLogFiles(directory)) deleteLogIfPresent(f.path);
    // Archives that are still in use survive the clearing.
    cleanupExports(state, directory);
}

void releaseExport(LogWriterState &state, const QString &path)
{
    QFile file(path);
    const bool failed = !file.remove() && existsAtAll(path);
    // Dropped from the set even when the removal failed, so a later cleanupExports can try the
    // file again.
    state.activeExports.remove(path);
    if (failed) throw FileSystemError(QStringLiteral("删除日志导出文件失败"), path, file.errorString());
}

// Runs `fn` on a pool thread; the Task completes on the main thread.
QCoro::Task<> runInBackground(std::function<void()> fn)
{
    core::Completer<void> done;
    // The callable and a copy of the completer move into the pool job, so nothing there refers to
    // the caller's stack.
    QThreadPool::globalInstance()->start([fn = std::move(fn), done]() {
        try {
            fn();
            deliverToMainThread([done]() mutable { done.complete(); });
        } catch (...) {
            deliverToMainThread([done, error = std::current_exception()]() mutable { done.fail(error); });
        }
    });
    co_await done;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    // Device and inode numbers together identify a file, so a hard link under another name is
    // recognised too. If either path cannot be examined, the answer is false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void saveArchive(const QString &archive, const QString &logsDirectory, const QString &target)
{
    const QString logs = resolveStoragePathNow(logsDirectory);
    const QString resolvedTarget = resolveStoragePathNow(target);
    // The added slash keeps a sibling folder out of the match: "/a/logs2/x.zip" does not lie in
    // "/a/logs".
    if (resolvedTarget == logs || resolvedTarget.startsWith(logs + QLatin1Char('/')))
        throw FileSystemError(QStringLiteral("请选择日志目录以外的位置保存"), target);
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || (targetInfo.exists() && sameFile(target, archive)))
        throw FileSystemError(QStringLiteral("导出目标不能是日志文件的链接"), target);

    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("读取日志导出文件失败"), archive, in.errorString());
    // Written beside the target and renamed over it, so a failed copy (a full disk)
    // never leaves a cut-off archive in place of a good file.
    QSaveFile out(target);
    // Where no temporary file can be made beside the target, QSaveFile then writes into the target
    // itself, with no rename at the end.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("保存日志失败"), target, out.errorString());
    while (!in.atEnd()) {
        // Copying in pieces of 1 MiB keeps memory use independent of the archive's size.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            throw FileSystemError(QStringLiteral("读取日志导出文件失败"), archive, in.errorString());
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            throw FileSystemError(QStringLiteral("保存日志失败"), target, out.errorString());
        }
    }
    if (!out.commit()) throw FileSystemError(QStringLiteral("保存日志失败"), target, out.errorString());

    // Make sure the copy has reached the disk before we report success.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw FileSystemError(QStringLiteral("保存日志失败"), target, errnoText(error));
    }
    const int synced = ::fsync(fd);
    // Saved before the close, which may change errno; it is used only when the sync failed.
    const int error = errno;
    ::close(fd);
    if (synced != 0) throw FileSystemError(QStringLiteral("保存日志失败"), target, errnoText(error));
}

} // namespace

// ---------------------------------------------------------------------------
// LocalLogWriter

QString LocalLogWriter::defaultLogsDirectory()
{
    const QString folder = QStringLiteral("vrek_logs");
    try {
        return FileUtil::absolutePathFromSandBox(folder);
    } catch (const FileSystemError &) {
        // The data folder cannot be made now; the first job reports that failure.
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(folder);
    }
}

// The queue is built from the member because the parameter has been moved from, so m_logsDirectory
// must be declared before m_queue.
LocalLogWriter::LocalLogWriter(QString logsDirectory)
    : m_logsDirectory(std::move(logsDirectory)), m_queue(std::make_shared<LogWriteQueue>(m_logsDirectory))
{
}

LocalLogWriter::~LocalLogWriter()
{
    // The timer's callback captures this object and must not fire after it is gone. Lines still in
    // the buffer are not queued here; flushAndWait does that.
    m_flushTimer.cancel();
    m_queue.reset(); // exports may still hold the queue; the last owner joins it
}

QString LocalLogWriter::logFileName(qint64 nowMs, int sequence)
{
    const QString date = utc8(nowMs).toString(QStringLiteral("yyyy-MM-dd"));
    // Sequence 0 has no number: yyyy-MM-dd.nlg is followed by yyyy-MM-dd-1.nlg.
    return sequence == 0 ? date + QStringLiteral(".nlg") : QStringLiteral("%1-%2.nlg").arg(date).arg(sequence);
}

QString LocalLogWriter::exportFileName(qint64 nowMs, int sequence)
{
    const QString stamp = utc8(nowMs).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return sequence == 0 ? QStringLiteral("logs_%1.zip").arg(stamp) : QStringLiteral("logs_%1_%2.zip").arg(stamp).arg(sequence);
}

bool LocalLogWriter::isTemporaryArchive(const QString &fileName)
{
    // Has to match the names exportFileName makes, because cleanupExports deletes by this test.
    return fileName.startsWith(QLatin1String("logs_")) && fileName.endsWith(QLatin1String(".zip"));
}

QString LocalLogWriter::takeBuffer()
{
    // Whoever takes the text also ends its timer, so the next line starts a full delay of its own.
    m_flushTimer.cancel();
    QString text;
    text.swap(m_buffer);
    return text;
}

// Nobody awaits this write, so a failure only reaches the warning output; append is the variant
// that reports it.
void LocalLogWriter::appendLine(const QString &line, bool immediate)
{
    m_buffer.append(line);
    m_buffer.append(QLatin1Char('\n'));
    if (immediate || m_buffer.size() >= flushThreshold) {
        const QString text = takeBuffer();
        // Taken when the lines are handed over, so a job that waits past midnight still writes to
        // the day it was queued.
        const qint64 now = core::Clock::instance().nowMs();
        m_queue->push([text, now](LogWriterState &state) {
            try {
                writeBatch(state, text, now);
            } catch (const std::exception &e) {
                // The lines of a failed write are lost; later jobs still run.
                qWarning("log write failed: %s", e.what());
            }
        });
        return;
    }
    startTimedFlush();
}

// One timer for the first buffered line; later lines do not restart it, so no line
// waits much longer than the delay.
void LocalLogWriter::startTimedFlush()
{
    if (m_flushTimer.isActive()) return;
    m_flushTimer = core::Scheduler::instance().after(flushDelayMs, [this] {
        m_flushTimer.release();
        const QString text = takeBuffer();
        if (text.isEmpty()) return;
        const qint64 now = core::Clock::instance().nowMs();
        m_queue->push([text, now](LogWriterState &state) {
            try {
                writeBatch(state, text, now);
            } catch (const std::exception &e) {
                qWarning("log write failed: %s", e.what());
            }
        });
    });
}

// Not a coroutine itself, so the reference to the line is not used after the return. The task
// reports a write only when this call flushes; for a line that is merely buffered it is finished
// at once.
QCoro::Task<> LocalLogWriter::append(const QString &line, bool immediate)
{
    m_buffer.append(line);
    m_buffer.append(QLatin1Char('\n'));
    if (immediate || m_buffer.size() >= flushThreshold) return flush();
    startTimedFlush();
    return []() -> QCoro::Task<> { co_return; }();
}

QCoro::Task<> LocalLogWriter::flush()
{
    const QString text = takeBuffer();
    // With nothing to write, the task still waits for the writes queued earlier.
    if (text.isEmpty()) return whenIdle();
    const qint64 now = core::Clock::instance().nowMs();
    return m_queue->run<void>([text, now](LogWriterState &state) { writeBatch(state, text, now); });
}

QCoro::Task<> LocalLogWriter::whenIdle()
{
    // An empty job: jobs run in order, so it completes after all those before it. Their failures
    // do not show up here.
    return m_queue->run<void>([](LogWriterState &) {});
}

QCoro::Task<> LocalLogWriter::initialize()
{
    const qint64 now = core::Clock::instance().nowMs();
    return m_queue->run<void>([now](LogWriterState &state) { ensureDirectory(state, now); });
}

QCoro::Task<> LocalLogWriter::clear()
{
    // Taking the buffer keeps lines logged before the clearing from being written after it.
    const QString pending = takeBuffer();
    const qint64 now = core::Clock::instance().nowMs();
    return m_queue->run<void>([pending, now](LogWriterState &state) { clearLogs(state, pending, now); });
}

QCoro::Task<std::shared_ptr<LocalLogExport>> LocalLogWriter::createExport()
{
    const QString pending = takeBuffer();
    const qint64 now = core::Clock::instance().nowMs();
    const QString logsDirectory = m_logsDirectory;
    // The queue and the folder are copied before the wait and no member is used after it, so the
    // writer may be destroyed while the archive is being built.
    std::shared_ptr<LogWriteQueue> queue = m_queue;
    // Built outside the co_await expression: GCC 12 destroys lambda temporaries of such
    // an expression twice.
    std::function<QString(LogWriterState &)> job = [pending, now](LogWriterState &state) {
        return buildExport(state, pending, now);
    };
    QCoro::Task<QString> building = queue->run<QString>(std::move(job));
    const QString path = co_await std::move(building);
    // A null pointer tells the caller that there was nothing to export.
    if (path.isEmpty()) co_return std::shared_ptr<LocalLogExport>();
    auto releaseAction = [queue, path]() -> QCoro::Task<> {
        return queue->run<void>([path](LogWriterState &state) { releaseExport(state, path); });
    };
    co_return std::make_shared<LocalLogExport>(path, logsDirectory, std::move(releaseAction));
}

bool LocalLogWriter::flushAndWait(int timeoutMs)
{
    const QString text = takeBuffer();
    if (!text.isEmpty()) {
        const qint64 now = core::Clock::instance().nowMs();
        m_queue->push([text, now](LogWriterState &state) {
            try {
                writeBatch(state, text, now);
            } catch (const std::exception &e) {
                qWarning("log write failed: %s", e.what());
            }
        });
    }
    // Blocks the calling thread but needs no event loop, since the writer's thread gives the
    // signal directly. True means that the queue ran empty, not that each write succeeded.
    return m_queue->waitUntilIdle(timeoutMs);
}

// ---------------------------------------------------------------------------
// LocalLogExport

LocalLogExport::LocalLogExport(QString file, QString logsDirectory, ReleaseAction releaseAction)
    : m_file(std::move(file)), m_logsDirectory(std::move(logsDirectory)), m_releaseAction(std::move(releaseAction))
{
    // Complete from the start, so the first save or an immediate release has nothing to wait for.
    m_pending.complete();
}

QCoro::Task<> LocalLogExport::saveTo(QString target)
{
    if (m_releaseFuture) throw LogStateError(QStringLiteral("日志导出快照已释放"));
    // Saves of one export run one after another; a failed one does not stop the next.
    const core::Completer<void> previous = m_pending;
    core::Completer<void> mine;
    // Put in place before the wait, so a third save waits for the second and not for the first
    // again.
    m_pending = mine;
    const QString archive = m_file;
    const QString logsDirectory = m_logsDirectory;
    co_await previous;
    try {
        std::function<void()> save = [archive, logsDirectory, target] { saveArchive(archive, logsDirectory, target); };
        QCoro::Task<> saving = runInBackground(std::move(save));
        co_await std::move(saving);
    } catch (...) {
        // Completed rather than failed: the error goes only to this caller, and the next save in
        // line still runs.
        mine.complete();
        throw;
    }
    mine.complete();
}

QCoro::Task<> LocalLogExport::release()
{
    if (!m_releaseFuture) {
        core::Completer<void> done;
        // Set at once: later saves are refused and further release calls share this result, while
        // saves already started are waited for below.
        m_releaseFuture = done;
        const core::Completer<void> pending = m_pending;
        ReleaseAction action = m_releaseAction;
        // Captures nothing and takes its values as parameters, so the coroutine keeps its own
        // copies after this lambda and the export object are gone.
        auto sequence = [](core::Completer<void> pending, ReleaseAction action,
                           core::Completer<void> done) -> QCoro::Task<> {
            co_await pending;
            try {
                QCoro::Task<> releasing = action();
                co_await std::move(releasing);
                done.complete();
            } catch (...) {
                done.fail(std::current_exception());
            }
        };
        core::spawnDetached(sequence(pending, std::move(action), done), QStringLiteral("LocalLogExport.release"));
    }
    const core::Completer<void> result = *m_releaseFuture;
    co_await result;
}
