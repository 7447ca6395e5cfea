#include "core/sqlite/sqlite_database.h"

#include "core/memory_trim.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <sqlite3.h>

namespace core {

namespace detail {

namespace {

// After every commit of a write-ahead log (on the database thread): a log past its size
// gets a checkpoint as the next job, and so does a log whose commits added many new pages
// to the file since the last checkpoint. A checkpoint copies each page of the log once, so
// its cost is the number of distinct pages it holds: a log of rewrites of the same pages
// (a chapter saved every half second) is cheap to copy however long, while a log of new
// pages (a version of a long chapter kept per minute) costs in proportion and is copied
// in smaller pieces, before one copy grows long enough to hold up the next commit. A
// checkpoint that cannot run now (a transaction of the connection is open across jobs)
// is asked for again by the next commit.
int queueCheckpoint(void *context, sqlite3 *, const char *, int pages)
{
    auto *worker = static_cast<SqliteWorker *>(context);
    const bool overCap = worker->checkpointCapPages > 0 && pages >= worker->checkpointCapPages;
    if (worker->checkpointQueued) {
        // A checkpoint waiting for a quiet moment while the log keeps growing: no longer.
        if (overCap && worker->checkpointWaitsForQuiet) {
            if (worker->checkpointCapWaitMs > 0) {
                worker->hastenQuietJob(worker->checkpointCapWaitMs);
            } else {
                worker->checkpointWaitsForQuiet = false;
                worker->promoteQuietJob();
            }
        }
        return SQLITE_OK;
    }
    const bool full = pages >= worker->checkpointPages;
    if (!full && (worker->checkpointGrowthPages <= 0 || pages < worker->checkpointGrowthPages)) return SQLITE_OK;
    worker->checkpointQueued = true;
    std::function<void()> checkpoint = [worker, full] {
        worker->checkpointQueued = false;
        worker->checkpointWaitsForQuiet = false;
        if (!worker->connection) return;
        sqlite3 *db = worker->connection->handle();
        qint64 fileSize = 0;
        try {
            fileSize = worker->connection->pageCount();
        } catch (const SqliteException &) {
            return; // the next commit asks again
        }
        if (!full && fileSize - worker->pagesAtCheckpoint < worker->checkpointGrowthPages) return;
        int logFrames = -1;
        int copied = -1;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        // Only a complete copy moves the mark: the pages it left in the log still count.
        if (logFrames >= 0 && copied == logFrames) worker->pagesAtCheckpoint = fileSize;
    };
    if (worker->checkpointQuietMs > 0 && !overCap) {
        worker->checkpointWaitsForQuiet = true;
        worker->postWhenQuiet(std::move(checkpoint), worker->checkpointQuietMs);
    } else if (worker->checkpointQuietMs > 0 && worker->checkpointCapWaitMs > 0) {
        worker->checkpointWaitsForQuiet = true;
        worker->postWhenQuiet(std::move(checkpoint), worker->checkpointQuietMs, worker->checkpointCapWaitMs);
    } else {
        worker->post(std::move(checkpoint));
    }
    return SQLITE_OK;
}

} // namespace

SqliteWorker::SqliteWorker() : m_thread([this] { loop(); })
{
    // When the author pauses, the thread lets go of what it keeps between jobs.
    m_pauseListener = addPauseListener([this] { post([this] { releaseKeptMemory(); }); });
}

SqliteWorker::~SqliteWorker()
{
    removePauseListener(m_pauseListener);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    m_cv.notify_one();
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach(); // cannot happen by design; never join oneself
    } else if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SqliteWorker::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void SqliteWorker::postWhenQuiet(std::function<void()> job, int quietMs, std::optional<int> maxWaitMs)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_quietJob = std::move(job);
        m_quietFor = std::chrono::milliseconds(quietMs);
        m_quietDeadline = maxWaitMs ? std::chrono::steady_clock::now() + std::chrono::milliseconds(*maxWaitMs)
                                    : std::chrono::steady_clock::time_point::max();
    }
    m_cv.notify_one();
}

void SqliteWorker::hastenQuietJob(int maxWaitMs)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_quietJob) return;
        m_quietDeadline =
            std::min(m_quietDeadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs));
    }
    m_cv.notify_one();
}

void SqliteWorker::promoteQuietJob()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_quietJob) return;
        m_jobs.push_back(std::move(m_quietJob));
        m_quietJob = nullptr;
    }
    m_cv.notify_one();
}

void SqliteWorker::releaseKeptMemory()
{
    if (connection) connection->releaseBindBuffers();
    releaseKeptBuffers();
    releaseFreeHeapMemory();
    if (afterRelease) afterRelease();
}

void SqliteWorker::loop()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!job) {
                if (!m_jobs.empty()) {
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                } else if (m_stop) {
                    // A waiting quiet job is dropped: closing the connection checkpoints.
                    break;
                } else if (m_quietJob) {
                    const auto due = std::min(m_lastJobEnd + m_quietFor, m_quietDeadline);
                    if (std::chrono::steady_clock::now() >= due) {
                        job = std::move(m_quietJob);
                        m_quietJob = nullptr;
                    } else {
                        m_cv.wait_until(lock, due);
                    }
                } else {
                    m_cv.wait(lock);
                }
            }
            if (!job) break; // stopping and nothing left
        }
        job();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lastJobEnd = std::chrono::steady_clock::now();
    }
    // The connection belongs to this thread: close it here.
    if (connection) {
        connection->rollbackQuietly();
        connection.reset();
    }
}

} // namespace detail

SqliteDatabase::SqliteDatabase(QString path)
    : m_path(std::move(path)), m_receiver(std::make_unique<QObject>()),
      m_worker(std::make_unique<detail::SqliteWorker>())
{
}

SqliteDatabase::~SqliteDatabase()
{
    m_worker.reset(); // finishes queued jobs, closes the connection on its thread
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> SqliteDatabase::open(QString path, OpenOptions options)
{
    std::shared_ptr<SqliteDatabase> db(new SqliteDatabase(path));
    detail::OneShot<int> result;
    QObject *receiver = db->m_receiver.get();
    detail::SqliteWorker *worker = db->m_worker.get();
    worker->post([path, options, result, receiver, worker]() {
        auto outcome = std::make_shared<std::pair<std::optional<int>, std::exception_ptr>>();
        try {
            const QString folder = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(folder))
                throw SqliteException(-1, QStringLiteral("无法创建数据库目录: %1").arg(folder));
            auto conn = SqliteConnection::open(path);
            worker->afterRelease = options.afterRelease;
            if (options.cacheKiB > 0) conn->executeScript(QStringLiteral("PRAGMA cache_size = -%1").arg(options.cacheKiB));
            if (options.writeAheadLog) {
                try {
                    const SqlRows mode = conn->query(QStringLiteral("PRAGMA journal_mode = WAL"));
                    if (!mode.empty() && mode.front().value(0).toString() == QLatin1String("wal")) {
                        conn->query(QStringLiteral("PRAGMA journal_size_limit = 67108864"));
                        // Every commit reaches the disk before it returns, as with the
                        // rollback journal (NORMAL would leave the last ones to a checkpoint).
                        conn->executeScript(QStringLiteral("PRAGMA synchronous = FULL"));
                        worker->checkpointPages = std::max(1, options.checkpointPages);
                        worker->checkpointGrowthPages = options.checkpointGrowthPages;
                        worker->checkpointQuietMs = std::max(0, options.checkpointQuietMs);
                        worker->checkpointCapPages = options.checkpointCapPages > 0
                            ? options.checkpointCapPages
                            : 2 * worker->checkpointPages;
                        worker->checkpointCapWaitMs = std::max(0, options.checkpointCapWaitMs);
                        worker->pagesAtCheckpoint = conn->pageCount();
                        sqlite3_wal_hook(conn->handle(), &detail::queueCheckpoint, worker);
                    }
                } catch (const SqliteException &) {
                    // Busy or read-only: the file keeps its rollback journal and works as before.
                }
            }
            const int stored = conn->userVersion();
            if (options.version > 0 && stored < options.version) {
                conn->begin(SqliteConnection::Begin::exclusive);
                try {
                    if (stored == 0) {
                        if (options.onCreate) options.onCreate(*conn, options.version);
                    } else if (options.onUpgrade) {
                        options.onUpgrade(*conn, stored, options.version);
                    }
                    conn->setUserVersion(options.version);
                    conn->commit();
                } catch (...) {
                    conn->rollbackQuietly();
                    throw; // the connection closes as `conn` goes
                }
            }
            worker->connection = std::move(conn);
            outcome->first = stored;
        } catch (...) {
            outcome->second = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver, [result, outcome]() mutable { result.settle(std::move(outcome->first), outcome->second); },
            Qt::QueuedConnection);
    });
    return finishOpen(std::move(db), result);
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> SqliteDatabase::finishOpen(std::shared_ptr<SqliteDatabase> db,
                                                                        detail::OneShot<int> result)
{
    const int stored = co_await result;
    db->m_versionAtOpen = stored;
    db->m_open = true;
    co_return db;
}

void SqliteDatabase::ensureOpen() const
{
    if (!m_open) throw SqliteException(-1, QStringLiteral("数据库已关闭: %1").arg(m_path));
}

QCoro::Task<void> SqliteDatabase::close()
{
    auto self = shared_from_this();
    if (!m_open) co_return;
    m_open = false; // new statements fail at once; those already waiting fail after the close
    auto lock = co_await m_mutex.lock();
    // Drop the connection on its own thread.
    detail::OneShot<void> done;
    QObject *receiver = m_receiver.get();
    detail::SqliteWorker *worker = m_worker.get();
    worker->post([done, receiver, worker]() {
        if (worker->connection) {
            worker->connection->rollbackQuietly();
            worker->connection.reset();
        }
        QMetaObject::invokeMethod(
            receiver, [done]() mutable { done.settle(std::monostate{}, nullptr); }, Qt::QueuedConnection);
    });
    co_await done;
}

QCoro::Task<SqlRows> SqliteDatabase::query(QString sql, SqlArgs args)
{
    return serialised<SqlRows>([sql, args](SqliteConnection &c) { return c.query(sql, args); });
}

QCoro::Task<qint64> SqliteDatabase::insert(QString sql, SqlArgs args)
{
    return serialised<qint64>([sql, args](SqliteConnection &c) { return c.insert(sql, args); });
}

QCoro::Task<qint64> SqliteDatabase::update(QString sql, SqlArgs args)
{
    return serialised<qint64>([sql, args](SqliteConnection &c) { return c.update(sql, args); });
}

QCoro::Task<void> SqliteDatabase::execute(QString sql, SqlArgs args)
{
    return serialised<void>([sql, args](SqliteConnection &c) { c.execute(sql, args); });
}

namespace {
void runBatch(SqliteConnection &c, const QStringList &statements)
{
    // A savepoint works both inside and outside a transaction.
    c.executeScript(QStringLiteral("SAVEPOINT sorv_batch"));
    try {
        for (const QString &s : statements) c.execute(s);
    } catch (...) {
        try {
            c.executeScript(QStringLiteral("ROLLBACK TO sorv_batch; RELEASE sorv_batch"));
        } catch (...) {
        }
        throw;
    }
    c.executeScript(QStringLiteral("RELEASE sorv_batch"));
}
} // namespace

QCoro::Task<void> SqliteDatabase::executeBatch(QStringList statements)
{
    return serialised<void>([statements](SqliteConnection &c) { runBatch(c, statements); });
}

QCoro::Task<void> SqliteDatabase::withConnection(std::function<void(SqliteConnection &)> fn)
{
    return serialised<void>(std::move(fn));
}

QCoro::Task<void> SqliteDatabase::runTransaction(
    std::function<QCoro::Task<void>(std::shared_ptr<SqliteTransaction>)> body)
{
    auto self = shared_from_this();
    ensureOpen();
    auto lock = co_await m_mutex.lock();
    std::function<void(SqliteConnection &)> begin = [](SqliteConnection &c) {
        c.begin();
    };
    QCoro::Task<void> begun = post<void>(std::move(begin));
    co_await begun;
    auto txn = std::make_shared<SqliteTransaction>(self);
    std::exception_ptr error;
    try {
        QCoro::Task<void> running = body(txn);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    txn->m_active = false;
    if (!error) {
        try {
            std::function<void(SqliteConnection &)> commit = [](SqliteConnection &c) {
                c.commit();
            };
            QCoro::Task<void> committed = post<void>(std::move(commit));
            co_await committed;
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        // Also after a failed COMMIT (a full disk, a lock): leave nothing half-done.
        try {
            std::function<void(SqliteConnection &)> rollback = [](SqliteConnection &c) { c.rollbackQuietly(); };
            QCoro::Task<void> rolledBack = post<void>(std::move(rollback));
            co_await rolledBack;
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
}

void SqliteTransaction::ensureActive() const
{
    if (!m_active) throw SqliteException(-1, QStringLiteral("事务已结束，不能再执行语句: %1").arg(m_db->path()));
}

namespace {
template<typename R>
QCoro::Task<R> failedTask(std::exception_ptr error)
{
    std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) co_return R{};
}
} // namespace

// These are plain functions, not coroutines: the statement is posted at once and the
// task of post() is handed back, so no temporary lives across a suspension here.
#define SORV_TXN_GUARD(R)                                                                                  \
    try {                                                                                                  \
        ensureActive();                                                                                    \
    } catch (...) {                                                                                        \
        return failedTask<R>(std::current_exception());                                                    \
    }

QCoro::Task<SqlRows> SqliteTransaction::query(QString sql, SqlArgs args)
{
    SORV_TXN_GUARD(SqlRows)
    return m_db->post<SqlRows>([sql, args](SqliteConnection &c) { return c.query(sql, args); });
}

QCoro::Task<qint64> SqliteTransaction::insert(QString sql, SqlArgs args)
{
    SORV_TXN_GUARD(qint64)
    return m_db->post<qint64>([sql, args](SqliteConnection &c) { return c.insert(sql, args); });
}

QCoro::Task<qint64> SqliteTransaction::update(QString sql, SqlArgs args)
{
    SORV_TXN_GUARD(qint64)
    return m_db->post<qint64>([sql, args](SqliteConnection &c) { return c.update(sql, args); });
}

QCoro::Task<void> SqliteTransaction::execute(QString sql, SqlArgs args)
{
    SORV_TXN_GUARD(void)
    return m_db->post<void>([sql, args](SqliteConnection &c) { c.execute(sql, args); });
}

QCoro::Task<void> SqliteTransaction::executeBatch(QStringList statements)
{
    SORV_TXN_GUARD(void)
    return m_db->post<void>([statements](SqliteConnection &c) { runBatch(c, statements); });
}

QCoro::Task<void> SqliteTransaction::withConnection(std::function<void(SqliteConnection &)> fn)
{
    SORV_TXN_GUARD(void)
    return m_db->post<void>(std::move(fn));
}

#undef SORV_TXN_GUARD

} // namespace core
