#pragma once

// The asynchronous face of one SQLite file. Each SqliteDatabase owns one connection
// that lives on its own database thread; every statement is posted there and awaited
// as a Task, so the thread that awaits (the UI thread) never waits on the disk.
//
// Statements sent to the database are serialised by an async mutex. A transaction
// holds that mutex from BEGIN to COMMIT/ROLLBACK while its body awaits statements
// sent through the transaction object, so a body that spans awaits is never
// interleaved with another writer; a statement sent to the database itself meanwhile
// waits for the transaction to end.
//
// Await a SqliteDatabase only on the thread that opened it, and only where that
// thread runs a Qt event loop: results come back through it.

#include "core/async_mutex.h"
#include "core/sqlite/sql_value.h"
#include "core/sqlite/sqlite_connection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace core {

// What both a database and an open transaction can run: the "statement executor".
class SqliteExecutor {
public:
    virtual ~SqliteExecutor() = default;

    virtual QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) = 0;
    // Gives the row id of the last inserted row.
    virtual QCoro::Task<qint64> insert(QString sql, SqlArgs args = {}) = 0;
    // Gives the number of rows changed.
    virtual QCoro::Task<qint64> update(QString sql, SqlArgs args = {}) = 0;
    // Gives the number of rows deleted.
    QCoro::Task<qint64> remove(QString sql, SqlArgs args = {}) { return update(std::move(sql), std::move(args)); }
    virtual QCoro::Task<void> execute(QString sql, SqlArgs args = {}) = 0;
    // Runs the statements in order as one step on the database thread; either all of
    // them take effect or none does.
    virtual QCoro::Task<void> executeBatch(QStringList statements) = 0;
    // Runs `fn` on the database thread with the raw connection (schema dumps, backups).
    virtual QCoro::Task<void> withConnection(std::function<void(SqliteConnection &)> fn) = 0;
};

namespace detail {

// The database thread: one connection, one queue of jobs, run in order.
class SqliteWorker {
public:
    SqliteWorker();
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker &) = delete;
    SqliteWorker &operator=(const SqliteWorker &) = delete;

    void post(std::function<void()> job);
    // Runs `job` once no job has run for `quietMs` (a later call replaces a waiting one):
    // work that may take long but need not run now keeps out of the way of the jobs a
    // caller waits for. `promoteQuietJob` moves a waiting one to the queue's end at once.
    // With `maxWaitMs` the job runs at the latest that long after it was posted, quiet or
    // not; `hastenQuietJob` brings a waiting one's latest time forward to `maxWaitMs` from now.
    void postWhenQuiet(std::function<void()> job, int quietMs, std::optional<int> maxWaitMs = std::nullopt);
    void promoteQuietJob();
    void hastenQuietJob(int maxWaitMs);

    // Touched only on the database thread.
    std::unique_ptr<SqliteConnection> connection;
    // A write-ahead log is checkpointed once it holds this many pages (0: SQLite's own
    // rule), by a job of its own queued after the commit that filled it.
    int checkpointPages = 0;
    // ... or once the commits since the last checkpoint grew the file by this many pages
    // (0: never) and the log holds as many.
    int checkpointGrowthPages = 0;
    qint64 pagesAtCheckpoint = 0;
    bool checkpointQueued = false;
    // A checkpoint waits for this long without jobs (0: it is queued at once) ...
    int checkpointQuietMs = 0;
    // ... unless the log holds this many pages (0: no bound); then it waits at most
    // checkpointCapWaitMs (0: it is queued at once).
    int checkpointCapPages = 0;
    int checkpointCapWaitMs = 0;
    bool checkpointWaitsForQuiet = false;
    // At each pause of the program (core::notifyPause) the thread lets go of the buffers
    // it keeps for the next job (the connection's and those registered through
    // core::keepBuffersUntilIdle) and hands free memory back; then `afterRelease`, when
    // set, is called on it.
    std::function<void()> afterRelease;

private:
    void releaseKeptMemory();

    void loop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::function<void()> m_quietJob;
    std::chrono::milliseconds m_quietFor{0};
    std::chrono::steady_clock::time_point m_quietDeadline = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point m_lastJobEnd = std::chrono::steady_clock::now();
    quint64 m_pauseListener = 0;
    bool m_stop = false;
    std::thread m_thread;
};

// A result that the database thread hands back to the owner thread; one waiter,
// the value is moved out.
template<typename R>
class OneShot {
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

public:
    OneShot() : m_state(std::make_shared<State>()) {}

    void settle(std::optional<Stored> value, std::exception_ptr error)
    {
        m_state->value = std::move(value);
        m_state->error = error;
        m_state->done = true;
        if (auto h = std::exchange(m_state->waiter, nullptr)) h.resume();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
            R await_resume()
            {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<R>) return std::move(*state->value);
            }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace detail

class SqliteTransaction;

struct SqliteOpenOptions {
    // The schema version kept in user_version; 0 leaves the version alone.
    int version = 0;
    // Run on the database thread inside one exclusive transaction, which then
    // stores `version`. A stored version above `version` is left as it is and
    // nothing runs: a file from a newer release is never written back down.
    std::function<void(SqliteConnection &, int newVersion)> onCreate;
    std::function<void(SqliteConnection &, int oldVersion, int newVersion)> onUpgrade;
    // Puts the file in write-ahead-log mode (it stays so): a commit appends the pages it
    // changed to the "-wal" file instead of copying every page it overwrites into a
    // rollback journal first. Whoever copies such a file must checkpoint it first or
    // copy its "-wal" with it. A file that cannot switch (another connection holds it)
    // opens in the mode it has.
    //
    // The log is copied into the file once it holds checkpointPages (32 MiB; SQLite's
    // rule is 4 MiB), each page once however often it was written, and not inside the
    // commit that filled it: the checkpoint is queued behind it, so a commit's caller never waits
    // for the copy. Commits that add new pages to the file (which the copy then costs in
    // full) are copied sooner, once they added checkpointGrowthPages: rewrites of the same
    // pages stay in the log until it is full. A log emptied by a checkpoint is cut back to
    // 64 MiB at most.
    bool writeAheadLog = false;
    // The log's size in 4 KiB pages from which a commit queues a checkpoint.
    int checkpointPages = 8192;
    // With a value above 0 the checkpoint a commit asks for waits until the database
    // thread had no job for this many milliseconds: copying a large log takes a good part
    // of a second, and the reads a screen waits for (the first ones after a start, or
    // after a large import) should not queue behind it. A log of checkpointCapPages or
    // more (0: twice checkpointPages) is copied as soon as the thread is quiet, and at the
    // latest checkpointCapWaitMs after the commit that reached it (0: at once), so the
    // list a screen reads right after a large import does not wait for the copy of it.
    int checkpointQuietMs = 0;
    int checkpointCapPages = 0;
    int checkpointCapWaitMs = 0;
    // The growth of the file in pages since the last checkpoint from which a commit
    // queues one (0: only by the log's size).
    int checkpointGrowthPages = 1024;
    // The page cache of the connection in KiB (SQLite's own default when 0).
    int cacheKiB = 0;
    // Told on the database thread each time it let go of the buffers it keeps between
    // jobs, at a pause of the program.
    std::function<void()> afterRelease;
};

class SqliteDatabase final : public SqliteExecutor, public std::enable_shared_from_this<SqliteDatabase> {
public:
    using OpenOptions = SqliteOpenOptions;

    // Opens the file on a new database thread, creating its folder and the file when
    // missing. A failure closes the file again and rolls back every schema step.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> open(QString path, OpenOptions options = {});

    ~SqliteDatabase() override;

    QString path() const { return m_path; }
    bool isOpen() const { return m_open; }
    // user_version as found when the file was opened (0 for a new file).
    int versionAtOpen() const { return m_versionAtOpen; }

    // Waits for the transaction or statements ahead of it, then closes the file.
    // Later statements fail with a "database closed" error. Closing twice is harmless.
    QCoro::Task<void> close();

    QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
    QCoro::Task<qint64> insert(QString sql, SqlArgs args = {}) override;
    QCoro::Task<qint64> update(QString sql, SqlArgs args = {}) override;
    QCoro::Task<void> execute(QString sql, SqlArgs args = {}) override;
    QCoro::Task<void> executeBatch(QStringList statements) override;
    QCoro::Task<void> withConnection(std::function<void(SqliteConnection &)> fn) override;

    // Runs `body(transaction)` inside BEGIN IMMEDIATE … COMMIT; an exception from the
    // body (or from COMMIT) rolls back and is rethrown. Gives the body's result.
    template<typename F>
    auto transaction(F body)
        -> QCoro::Task<typename std::invoke_result_t<F &, std::shared_ptr<SqliteTransaction>>::value_type>;

    // Whether a transaction holds the database now (tests and diagnostics).
    bool isBusy() const { return m_mutex.isLocked(); }

private:
    friend class SqliteTransaction;
    explicit SqliteDatabase(QString path);
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> finishOpen(std::shared_ptr<SqliteDatabase> db,
                                                                    detail::OneShot<int> result);

    QCoro::Task<void> runTransaction(std::function<QCoro::Task<void>(std::shared_ptr<SqliteTransaction>)> body);

    // Posts `fn` to the database thread and awaits its result on the owner thread.
    template<typename R>
    QCoro::Task<R> post(std::function<R(SqliteConnection &)> fn);
    // The same under the mutex: for statements sent to the database itself.
    template<typename R>
    QCoro::Task<R> serialised(std::function<R(SqliteConnection &)> fn);

    void ensureOpen() const;

    QString m_path;
    bool m_open = false;
    int m_versionAtOpen = 0;
    AsyncMutex m_mutex;
    std::unique_ptr<QObject> m_receiver; // lives on the owner thread; results are delivered to it
    std::unique_ptr<detail::SqliteWorker> m_worker;
};

// An open transaction: statements sent through it run inside the transaction. Once
// the transaction has ended, every statement fails.
class SqliteTransaction final : public SqliteExecutor {
public:
    explicit SqliteTransaction(std::shared_ptr<SqliteDatabase> db) : m_db(std::move(db)) {}

    bool isActive() const { return m_active; }
    SqliteDatabase &database() const { return *m_db; }

    QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
    QCoro::Task<qint64> insert(QString sql, SqlArgs args = {}) override;
    QCoro::Task<qint64> update(QString sql, SqlArgs args = {}) override;
    QCoro::Task<void> execute(QString sql, SqlArgs args = {}) override;
    QCoro::Task<void> executeBatch(QStringList statements) override;
    QCoro::Task<void> withConnection(std::function<void(SqliteConnection &)> fn) override;

private:
    friend class SqliteDatabase;
    void ensureActive() const;

    std::shared_ptr<SqliteDatabase> m_db;
    bool m_active = true;
};

namespace detail {
// Awaits a result of the database thread while holding the database alive.
template<typename R>
QCoro::Task<R> awaitResult(OneShot<R> result, std::shared_ptr<SqliteDatabase> keepAlive)
{
    if constexpr (std::is_void_v<R>) {
        co_await result;
    } else {
        co_return co_await result;
    }
}
} // namespace detail

// Not a coroutine: the job is posted at once and owns `fn` alone; only the result
// is awaited.
template<typename R>
QCoro::Task<R> SqliteDatabase::post(std::function<R(SqliteConnection &)> fn)
{
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    detail::OneShot<R> result;
    QObject *receiver = m_receiver.get();
    detail::SqliteWorker *worker = m_worker.get();
    const QString path = m_path;
    m_worker->post([fn = std::move(fn), result, receiver, worker, path]() {
        auto outcome = std::make_shared<std::pair<std::optional<Stored>, std::exception_ptr>>();
        try {
            if (!worker->connection)
                throw SqliteException(-1, QStringLiteral("数据库已关闭: %1").arg(path));
            if constexpr (std::is_void_v<R>) {
                fn(*worker->connection);
                outcome->first.emplace();
            } else {
                outcome->first.emplace(fn(*worker->connection));
            }
        } catch (...) {
            outcome->second = std::current_exception();
        }
        QMetaObject::invokeMethod(
            receiver, [result, outcome]() mutable { result.settle(std::move(outcome->first), outcome->second); },
            Qt::QueuedConnection);
    });
    return detail::awaitResult<R>(result, shared_from_this());
}

template<typename R>
QCoro::Task<R> SqliteDatabase::serialised(std::function<R(SqliteConnection &)> fn)
{
    auto self = shared_from_this();
    ensureOpen();
    auto lock = co_await m_mutex.lock();
    // The task is made in its own statement: no temporary spans the co_await below.
    QCoro::Task<R> statement = post<R>(std::move(fn));
    if constexpr (std::is_void_v<R>) {
        co_await statement;
    } else {
        co_return co_await statement;
    }
}

namespace detail {
template<typename F, typename R>
struct TransactionHolder {
    explicit TransactionHolder(F b) : body(std::move(b)) {}
    F body;
    std::optional<std::conditional_t<std::is_void_v<R>, int, R>> result;
};

template<typename R, typename Holder>
QCoro::Task<R> transactionResult(QCoro::Task<void> running, std::shared_ptr<Holder> holder)
{
    co_await running;
    if constexpr (!std::is_void_v<R>) co_return std::move(*holder->result);
}
} // namespace detail

// A plain function: it hands the body to the coroutines that run it, so a caller may
// pass a temporary lambda straight from its own coroutine (GCC 12 mishandles such
// temporaries when they go directly into a coroutine's by-value parameter).
template<typename F>
auto SqliteDatabase::transaction(F body)
    -> QCoro::Task<typename std::invoke_result_t<F &, std::shared_ptr<SqliteTransaction>>::value_type>
{
    using R = typename std::invoke_result_t<F &, std::shared_ptr<SqliteTransaction>>::value_type;
    using Holder = detail::TransactionHolder<F, R>;
    auto holder = std::make_shared<Holder>(std::move(body));
    std::function<QCoro::Task<void>(std::shared_ptr<SqliteTransaction>)> wrapped =
        [holder](std::shared_ptr<SqliteTransaction> txn) -> QCoro::Task<void> {
        QCoro::Task<R> inner = holder->body(txn);
        if constexpr (std::is_void_v<R>) {
            co_await inner;
        } else {
            holder->result.emplace(co_await inner);
        }
    };
    QCoro::Task<void> running = runTransaction(std::move(wrapped));
    return detail::transactionResult<R, Holder>(std::move(running), holder);
}

} // namespace core
