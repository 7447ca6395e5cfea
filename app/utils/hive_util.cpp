/*
 * Keeps typed settings in a SQLite table and answers reads from an in-memory mirror, without
 * touching the disk. A write changes the mirror at once, is noted as in flight and is queued; a
 * writer thread commits all that is queued as one transaction and posts the outcome back, where
 * the Tasks are settled and failed changes are taken out of the mirror. The store has to be opened
 * by init first: until then reads throw and writes return a failed Task. The mirror, the committed
 * copy and the in-flight list belong to the UI thread and have no lock; what the two threads
 * exchange is guarded by a mutex.
 */
#include "utils/hive_util.h"

#include <QSet>

#include "core/async.h"
#include "core/singletons.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QtEndian>

#include "core/json/json.h"
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bumped when the meaning of the table changes; a newer file is not opened.
constexpr int kFormatVersion = 1;

// Read once while a store is being opened, so a new value has no effect on a store that is already
// open.
std::atomic<int> g_busyTimeoutMs{2000};
// Atomic because both the opening thread and the writer thread count here.
std::atomic<quint64> g_statementCount{0};

QString sqliteText(sqlite3 *db)
{
    // SQLite leaves the handle null when it could not even allocate the connection.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool isCorruption(int code)
{
    // The store turns on extended result codes, which keep the primary code in the low byte: 267 &
    // 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// One key's change: a value, or nothing for a removal.
struct Change {
    QString key;
    std::optional<HiveValue> value;
};

// One call's worth of changes, committed together. An empty list is valid and serves as a marker
// in the queue, which is how flush works.
struct WriteOp {
    std::vector<Change> changes;
    core::Completer<void> done;
    // After the commit the file is rewritten and its log emptied, so that removed values
    // are gone from the disk too (secrets an older release kept here).
    bool compact = false;
};

// The writer's result for one WriteOp. `error` and `committed` are separate because a failed
// compaction leaves an error on changes that did reach the disk, and those must stay in the
// mirror.
struct Finished {
    core::Completer<void> done;
    std::exception_ptr error;
    // The changes reached the disk (a failed compaction after them still fails the Task).
    bool committed = false;
};

// A write the UI thread has put in the mirror and the writer has not finished yet.
struct InFlight {
    std::vector<Change> changes;
};

// Owns one prepared statement and can be moved but not copied, so it is finalized once.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3 *db, const char *sql)
    {
        // On an error SQLite sets the statement pointer to null, so nothing leaks although the
        // destructor does not run after this throw.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throw HiveError(sqliteText(db));
    }
    Statement(Statement &&other) noexcept : m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
    Statement &operator=(Statement &&other) noexcept
    {
        // The old statement ends up in the temporary and is finalized with it; assigning
        // `Statement()` therefore releases the statement at once.
        std::swap(m_stmt, other.m_stmt);
        return *this;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

int exec(sqlite3 *db, const char *sql)
{
    ++g_statementCount;
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// ---- value encoding -------------------------------------------------------------

void bindValue(sqlite3_stmt *stmt, const HiveValue &value)
{
    // Parameter 1, the key, is bound by the caller. The enum's number goes into the file, so
    // renumbering HiveValue::Type would change how existing rows are read.
    sqlite3_bind_int(stmt, 2, int(value.type()));
    std::visit(
        [stmt](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                sqlite3_bind_int(stmt, 3, v ? 1 : 0);
            } else if constexpr (std::is_same_v<V, qint64>) {
                sqlite3_bind_int64(stmt, 3, v);
            } else if constexpr (std::is_same_v<V, double>) {
                // The exact bits: SQLite's REAL loses NaN and the sign of zero.
                quint64 bits;
                std::memcpy(&bits, &v, sizeof bits);
                // A fixed byte order keeps the stored blob independent of the machine; readValue
                // converts it back.
                const quint64 little = qToLittleEndian(bits);
                // SQLITE_TRANSIENT makes SQLite copy the bytes now; the local is gone by the time
                // the statement is stepped.
                sqlite3_bind_blob(stmt, 3, &little, sizeof little, SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<V, QString>) {
                const QByteArray utf8 = v.toUtf8();
                sqlite3_bind_text(stmt, 3, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                nlohmann::json array = nlohmann::json::array();
                for (const QString &s : v) array.push_back(s.toStdString());
                const std::string text = array.dump();
                sqlite3_bind_text(stmt, 3, text.data(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                // The remaining alternative, a list of integers, stored as JSON text such as
                // [1,-2]. The type column tells it apart from a list of strings.
                nlohmann::json array = nlohmann::json::array();
                for (qint64 n : v) array.push_back(n);
                const std::string text = array.dump();
                sqlite3_bind_text(stmt, 3, text.data(), int(text.size()), SQLITE_TRANSIENT);
            }
        },
        value.storage());
}

// Decodes one row; nothing when the row does not hold a well-formed value.
std::optional<HiveValue> readValue(sqlite3_stmt *stmt)
{
    const int type = sqlite3_column_int(stmt, 1);
    // Taken before the value is read, since reading a column as text may convert it and blur its
    // original type.
    const int column = sqlite3_column_type(stmt, 2);
    auto text = [stmt] {
        return std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)),
                           size_t(sqlite3_column_bytes(stmt, 2)));
    };
    switch (HiveValue::Type(type)) {
    case HiveValue::Type::Bool: {
        if (column != SQLITE_INTEGER) return std::nullopt;
        const qint64 n = sqlite3_column_int64(stmt, 2);
        // Strict on purpose of detection: a 2 in a boolean row counts as unreadable, not as true.
        if (n != 0 && n != 1) return std::nullopt;
        return HiveValue(n == 1);
    }
    case HiveValue::Type::Int:
        if (column != SQLITE_INTEGER) return std::nullopt;
        return HiveValue(qint64(sqlite3_column_int64(stmt, 2)));
    case HiveValue::Type::Double: {
        if (column != SQLITE_BLOB || sqlite3_column_bytes(stmt, 2) != 8) return std::nullopt;
        quint64 little;
        std::memcpy(&little, sqlite3_column_blob(stmt, 2), sizeof little);
        const quint64 bits = qFromLittleEndian(little);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return HiveValue(d);
    }
    case HiveValue::Type::String:
        if (column != SQLITE_TEXT) return std::nullopt;
        return HiveValue(QString::fromStdString(text()));
    case HiveValue::Type::StringList:
    case HiveValue::Type::IntList: {
        if (column != SQLITE_TEXT) return std::nullopt;
        // With exceptions turned off, malformed text gives a discarded value, which fails the
        // array test below.
        const auto json = nlohmann::json::parse(text(), nullptr, false);
        if (!json.is_array()) return std::nullopt;
        if (HiveValue::Type(type) == HiveValue::Type::StringList) {
            QStringList list;
            for (const auto &item : json) {
                if (!item.is_string()) return std::nullopt;
                list.append(QString::fromStdString(item.get<std::string>()));
            }
            return HiveValue(list);
        }
        QList<qint64> list;
        for (const auto &item : json) {
            // The parser stores non-negative integers as unsigned: -5 takes this branch, 5 the
            // next one. 9223372036854775808 is past the qint64 maximum and 1.5 is no integer, so
            // either makes the whole row unreadable.
            if (item.is_number_integer() && !item.is_number_unsigned()) {
                list.append(item.get<qint64>());
            } else if (item.is_number_unsigned() && item.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())) {
                list.append(qint64(item.get<quint64>()));
            } else {
                return std::nullopt;
            }
        }
        return HiveValue(list);
    }
    }
    // Reached when the type number matches no known type.
    return std::nullopt;
}

// ---- the store --------------------------------------------------------------------

class HiveStore {
public:
    // Opens (creating when missing) the store at `path`; throws HiveError.
    explicit HiveStore(const QString &path);
    ~HiveStore();

    const QString &path() const { return m_path; }
    const QMap<QString, HiveValue> &mirror() const { return m_mirror; }

    // Applies the changes to the mirror now and commits them on the writer thread. When
    // the commit fails, the mirror goes back to what is on disk (or to what a later write
    // still waiting has put there) before the Task fails, so a reader never sees a value
    // the store does not hold.
    core::Completer<void> write(std::vector<Change> changes, bool compact = false);

private:
    void openDatabase();
    void loadMirror();
    void run();
    // Runs on the writer thread and returns its error instead of throwing, because an exception
    // that escapes a std::thread ends the process.
    std::exception_ptr commit(const std::vector<Change> &changes);
    std::exception_ptr compact();
    // Completes the finished writes; a failed commit is also logged (and reported) once,
    // since a caller may have dropped its Task.
    void deliver(bool logFailures);
    // The mirror's value of `key` again from the disk's and the writes still in flight.
    void restoreMirror(const QString &key);

    QString m_path;
    // Used by the opening thread until the writer starts, then by the writer, and again by the
    // destructor once the writer has been joined.
    sqlite3 *m_db = nullptr;
    Statement m_upsert;
    Statement m_delete;
    QMap<QString, HiveValue> m_mirror;    // UI thread: the disk and every write in flight
    QMap<QString, HiveValue> m_committed; // UI thread: what the disk holds
    std::deque<InFlight> m_inFlight;      // UI thread, in the order written

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<WriteOp> m_queue;          // guarded
    std::vector<Finished> m_finished;     // guarded
    // True while a deliver call is waiting in the event loop; batches that finish meanwhile join
    // that call instead of posting another.
    bool m_deliveryPosted = false;        // guarded
    bool m_stopping = false;              // guarded
    // The target of the posted deliver calls. Its thread is the one that opened the store, and
    // destroying it discards calls still waiting.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_writer;
};

std::unique_ptr<HiveStore> &storeSlot()
{
    static std::unique_ptr<HiveStore> store;
    // Registers the reset once, on first use; running the reset destroys the store, which closes
    // it.
    static const bool registered = core::registerSingletonReset([] { storeSlot().reset(); });
    Q_UNUSED(registered);
    return store;
}

HiveStore &openStore()
{
    auto &store = storeSlot();
    if (!store) throw std::logic_error("设置存储尚未打开：HiveUtil::init 之前不能读写设置");
    return *store;
}

HiveStore::HiveStore(const QString &path) : m_path(path)
{
    try {
        openDatabase();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the connection is released
        // here, statements first.
        m_upsert = Statement();
        m_delete = Statement();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
    // Must exist before the thread starts, since the writer posts to it. Being created here ties
    // the deliveries to this thread's event loop.
    m_receiver = std::make_unique<QObject>();
    m_writer = std::thread([this] { run(); });
}

HiveStore::~HiveStore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The writer leaves only when it finds the queue empty, so writes queued before closing are
    // still attempted before join returns.
    if (m_writer.joinable()) m_writer.join();
    // What the writer finished last, without waiting for the event loop; no logging, as
    // this may run while the process is being torn down.
    deliver(false);
    // Only after the join, as the writer may post to it until then. This drops waiting calls that
    // hold a pointer to this store.
    m_receiver.reset();
    m_upsert = Statement();
    m_delete = Statement();
    sqlite3_close_v2(m_db);
}

// The order of the steps matters: integrity check, format version and every row come first, and
// only then the statements that change the database. Any failure throws, and the constructor
// cleans up.
void HiveStore::openDatabase()
{
    const QByteArray native = QFile::encodeName(m_path);
    auto damaged = [this](const QString &detail) {
        return HiveError(QStringLiteral("设置存储已损坏，未作任何改动：%1（%2）").arg(m_path, detail));
    };
    auto failed = [this](const QString &detail) {
        return HiveError(QStringLiteral("设置存储无法打开：%1（%2）").arg(m_path, detail));
    };

    // Created owner-only before SQLite sees it; the journal files take the same mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes the open fail when the file name itself is a symbolic link.
    if (fd < 0) throw failed(QString::fromLocal8Bit(std::strerror(errno)));
    ::fchmod(fd, 0600);
    ::close(fd);
    // Journal files left by an earlier run get the same mode. They often do not exist, so the
    // result is ignored.
    for (const char *suffix : {"-wal", "-shm"}) ::chmod((native + suffix).constData(), 0600);

    // No create flag is needed, because the file exists by now and SQLite takes an empty one as an
    // empty database. FULLMUTEX has SQLite serialize use of the connection, which passes from this
    // thread to the writer.
    int rc = sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) throw failed(sqliteText(m_db));
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, g_busyTimeoutMs.load());

    // Check before anything is written, so a damaged file is left exactly as found.
    {
        // A raw statement rather than the wrapper, since the result code is needed here to tell
        // damage from other failures.
        sqlite3_stmt *raw = nullptr;
        rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &raw, nullptr);
        if (rc != SQLITE_OK) {
            const QString text = sqliteText(m_db);
            sqlite3_finalize(raw);
            throw isCorruption(rc) ? damaged(text) : failed(text);
        }
        ++g_statementCount;
        QStringList problems;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
        // Copied before finalizing, as later calls on the connection may replace the message.
        const QString text = sqliteText(m_db);
        sqlite3_finalize(raw);
        if (rc != SQLITE_DONE) throw isCorruption(rc) ? damaged(text) : failed(text);
        // An intact database answers with exactly one row, "ok"; other rows describe problems.
        if (problems != QStringList{QStringLiteral("ok")}) throw damaged(problems.join(QStringLiteral("; ")));
    }
    {
        Statement version(m_db, "PRAGMA user_version");
        ++g_statementCount;
        if (sqlite3_step(version.get()) != SQLITE_ROW) throw failed(sqliteText(m_db));
        const int found = sqlite3_column_int(version.get(), 0);
        // A new file reports 0 and passes, as does 1; a 2 would be refused.
        if (found > kFormatVersion)
            throw failed(QStringLiteral("由更新版本写入（格式 %1），当前版本无法读取").arg(found));
    }

    // Read and check what is there before anything is written, so a damaged file is
    // left exactly as it was found.
    bool hasTable = false;
    {
        Statement table(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
        ++g_statementCount;
        rc = sqlite3_step(table.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw isCorruption(rc) ? damaged(sqliteText(m_db)) : failed(sqliteText(m_db));
        hasTable = rc == SQLITE_ROW;
    }
    if (hasTable) loadMirror();

    // WAL with full sync: a commit is on disk when it returns, and a writer killed at
    // any point leaves the last committed state.
    if (exec(m_db, "PRAGMA journal_mode=WAL") != SQLITE_OK || exec(m_db, "PRAGMA synchronous=FULL") != SQLITE_OK)
        throw failed(sqliteText(m_db));
    // Table and version number are set in one transaction, so an interrupted first start leaves
    // neither.
    if (!hasTable) {
        if (exec(m_db, "BEGIN IMMEDIATE") != SQLITE_OK) throw failed(sqliteText(m_db));
        if (exec(m_db, "CREATE TABLE settings("
                       "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID")
                != SQLITE_OK
            || exec(m_db, "PRAGMA user_version=1") != SQLITE_OK || exec(m_db, "COMMIT") != SQLITE_OK) {
            // Saved first, because the rollback would replace the message.
            const QString text = sqliteText(m_db);
            exec(m_db, "ROLLBACK");
            throw failed(text);
        }
    }
    for (const char *suffix : {"-wal", "-shm"}) ::chmod((native + suffix).constData(), 0600);

    // Prepared last, since both statements need the table to exist. They are kept and reused for
    // each change.
    m_upsert = Statement(m_db, "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    m_delete = Statement(m_db, "DELETE FROM settings WHERE key = ?1");
}

// Fills the mirror from the table while opening. One unreadable row fails the whole load rather
// than being skipped, so a setting is not lost silently.
void HiveStore::loadMirror()
{
    Statement select(m_db, "SELECT key, type, value FROM settings");
    ++g_statementCount;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)),
                                              sqlite3_column_bytes(select.get(), 0));
        auto value = readValue(select.get());
        if (!value) {
            throw HiveError(QStringLiteral("设置存储已损坏，未作任何改动：%1（设置项 %2 的值无法识别）").arg(m_path, key));
        }
        m_mirror.insert(key, *value);
    }
    // From here the two maps differ only by writes in flight. Qt shares the data between the
    // copies until one is changed.
    m_committed = m_mirror;
    if (rc != SQLITE_DONE) {
        const QString text = sqliteText(m_db);
        throw HiveError((isCorruption(rc) ? QStringLiteral("设置存储已损坏，未作任何改动：%1（%2）")
                                          : QStringLiteral("设置存储无法打开：%1（%2）"))
                            .arg(m_path, text));
    }
}

// Called on the UI thread; does not wait for the disk. Readers see the new values as soon as this
// returns.
core::Completer<void> HiveStore::write(std::vector<Change> changes, bool compact)
{
    for (const Change &change : changes) {
        if (change.value) m_mirror.insert(change.key, *change.value);
        else m_mirror.remove(change.key);
    }
    // Each write adds one entry, even an empty one, because deliver pairs entries with results
    // purely by position.
    m_inFlight.push_back(InFlight{changes});
    WriteOp op{std::move(changes), {}, compact};
    // Taken before `op` is moved into the queue.
    core::Completer<void> done = op.done;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(op));
    }
    m_wake.notify_one();
    return done;
}

void HiveStore::run()
{
    for (;;) {
        std::deque<WriteOp> batch;
        bool stopping;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Taking the whole queue lets the lock go before the disk work, so write() is not held
            // up by a commit.
            batch.swap(m_queue);
            stopping = m_stopping;
        }
        // The wait also ends on closing, so an empty batch means that. A batch found while closing
        // is still committed, and the next round returns.
        if (batch.empty()) return; // closing, nothing left
        // Everything queued meanwhile goes into one transaction.
        std::vector<Change> changes;
        // Kept in the order written, so the last change of a key wins: setting a key to 1 and then
        // removing it leaves no row.
        for (const WriteOp &op : batch)
            changes.insert(changes.end(), op.changes.begin(), op.changes.end());
        const std::exception_ptr error = commit(changes);
        // One compaction serves all the writes of the batch that asked for it, and is skipped when
        // the commit failed.
        const bool compacting =
            !error && std::any_of(batch.begin(), batch.end(), [](const WriteOp &op) { return op.compact; });
        const std::exception_ptr compactError = compacting ? compact() : nullptr;
        bool post = false;
        {
            std::lock_guard lock(m_mutex);
            // If a plain set and an erase share a batch and only the compaction fails, the set
            // succeeds and the erase gets the error, both marked committed. If the commit fails,
            // both get its error.
            for (WriteOp &op : batch)
                m_finished.push_back(Finished{op.done, op.compact && !error ? compactError : error, !error});
            // While closing nothing is posted; the destructor delivers the last results itself
            // after the join.
            if (!m_deliveryPosted && !stopping) {
                m_deliveryPosted = true;
                post = true;
            }
        }
        if (post) {
            QMetaObject::invokeMethod(m_receiver.get(), [this] { deliver(true); }, Qt::QueuedConnection);
        }
    }
}

// Writes all changes in one transaction: either the whole batch is stored or none of it, so one
// failing change fails every write in the batch.
std::exception_ptr HiveStore::commit(const std::vector<Change> &changes)
{
    // A batch of flushes only needs no transaction.
    if (changes.empty()) return nullptr;
    auto writeOne = [this](const QString &key, const std::optional<HiveValue> &value) {
        sqlite3_stmt *stmt = value ? m_upsert.get() : m_delete.get();
        // The statement is reused, so the previous run and its bindings are cleared first;
        // otherwise an old value could stay bound.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const QByteArray utf8 = key.toUtf8();
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (value) bindValue(stmt, *value);
        ++g_statementCount;
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };

    // IMMEDIATE takes the write lock up front, so another connection's lock shows up here, after
    // the busy timeout, and not halfway through the batch.
    bool ok = exec(m_db, "BEGIN IMMEDIATE") == SQLITE_OK;
    if (ok) {
        for (const Change &change : changes) {
            if (!(ok = writeOne(change.key, change.value))) break;
        }
    }
    if (ok) ok = exec(m_db, "COMMIT") == SQLITE_OK;
    if (ok) return nullptr;
    const QString text = sqliteText(m_db);
    // Nothing of this batch reached the disk; its writers are told, and the mirror goes
    // back to the disk's values when they are (a failed value is never written later
    // behind a caller that was told it failed).
    if (!sqlite3_get_autocommit(m_db)) exec(m_db, "ROLLBACK");
    return std::make_exception_ptr(HiveError(QStringLiteral("设置写入失败：%1").arg(text)));
}

// Runs after the commit, because VACUUM cannot run inside a transaction. A failure here does not
// undo the committed changes.
std::exception_ptr HiveStore::compact()
{
    // The log first (it may hold the old pages), then the file rebuilt without its free
    // pages, then the log of the rebuild folded in and emptied.
    bool ok = exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)") == SQLITE_OK;
    // Each step runs only if the one before succeeded, so the message below belongs to the first
    // failure.
    ok = ok && exec(m_db, "VACUUM") == SQLITE_OK;
    ok = ok && exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)") == SQLITE_OK;
    if (ok) return nullptr;
    return std::make_exception_ptr(HiveError(QStringLiteral("设置存储整理失败：%1").arg(sqliteText(m_db))));
}

// Works in three passes: log failures, bring the committed copy and the mirror up to date, then
// settle the Tasks. Runs on the UI thread, either posted by the writer or called by the
// destructor.
void HiveStore::deliver(bool logFailures)
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
        // Cleared under the same lock as the swap, so a batch finishing after this point posts a
        // new call and is not left behind.
        m_deliveryPosted = false;
    }
    std::exception_ptr logged;
    for (const Finished &f : finished) {
        // Writes of one failed batch share one exception object, so comparing with the last one
        // logged is enough.
        if (logFailures && f.error && f.error != logged) {
            LogUtil::e(core::describeException(f.error));
            logged = f.error; // one line per failed batch
        }
    }
    // The writer finishes writes in the order they were made, one Finished each.
    for (const Finished &f : finished) {
        if (m_inFlight.empty()) break;
        const InFlight op = std::move(m_inFlight.front());
        // Removed before restoreMirror runs, or the failed write would be found there and put
        // back.
        m_inFlight.pop_front();
        for (const Change &change : op.changes) {
            // Only changes that reached the disk enter the committed copy. A write whose
            // compaction failed counts as committed.
            if (!f.committed) continue;
            if (change.value) m_committed.insert(change.key, *change.value);
            else m_committed.remove(change.key);
        }
        if (!f.committed)
            for (const Change &change : op.changes) restoreMirror(change.key);
    }
    // Settled last, so code that continues from a Task sees a mirror already corrected for the
    // whole round.
    for (Finished &f : finished) {
        if (f.error) f.done.fail(f.error);
        else f.done.complete();
    }
}

// Searches the waiting writes from newest to oldest, then falls back to the disk's value. Say the
// disk holds 1 and writes of 2 and 3 follow: when 2 fails the mirror stays at 3, and if 3 fails as
// well it returns to 1.
void HiveStore::restoreMirror(const QString &key)
{
    for (auto op = m_inFlight.rbegin(); op != m_inFlight.rend(); ++op) {
        for (auto change = op->changes.rbegin(); change != op->changes.rend(); ++change) {
            if (change->key != key) continue;
            if (change->value) m_mirror.insert(key, *change->value);
            else m_mirror.remove(key);
            return;
        }
    }
    auto disk = m_committed.constFind(key);
    if (disk != m_committed.constEnd()) m_mirror.insert(key, *disk);
    else m_mirror.remove(key);
}

// Reports a store that is not open through the returned Task, whereas the read functions throw
// directly.
core::Completer<void> writeChanges(std::vector<Change> changes, bool compact = false)
{
    auto &store = storeSlot();
    if (!store) {
        core::Completer<void> failed;
        failed.fail(std::make_exception_ptr(std::logic_error("设置存储尚未打开：HiveUtil::init 之前不能读写设置")));
        return failed;
    }
    return store->write(std::move(changes), compact);
}

// Returns a pointer into the mirror, or null for a missing key. The pointer holds only until the
// mirror changes, so callers copy at once. `expected` must be the tag that belongs to T, as
// std::get relies on it.
template<typename T>
const T *lookup(const QString &key, HiveValue::Type expected)
{
    const auto &mirror = openStore().mirror();
    auto it = mirror.constFind(key);
    if (it == mirror.constEnd()) return nullptr;
    // No conversion between types: asking for a double where an integer is stored throws.
    if (it->type() != expected) throw HiveTypeError(key, expected, it->type());
    return &std::get<T>(it->storage());
}

// Cleared by the singleton reset too, so a key can be warned about again afterwards.
QSet<QString> &warnedPreferences()
{
    static QSet<QString> keys;
    static const bool registered = core::registerSingletonReset([] { warnedPreferences().clear(); });
    Q_UNUSED(registered);
    return keys;
}

// The stored preference, or the default (warned once per key) when it has another type.
template<typename T>
T hivePreference(const QString &key, HiveValue::Type expected, const T &defaultValue)
{
    // Only a type mismatch is turned into the default; the error for a store that is not open
    // still reaches the caller.
    try {
        const T *v = lookup<T>(key, expected);
        return v ? *v : defaultValue;
    } catch (const HiveTypeError &error) {
        if (!warnedPreferences().contains(key)) {
            warnedPreferences().insert(key);
            LogUtil::w(QString::fromUtf8(error.what()) + QStringLiteral("，已按默认值处理"));
        }
        return defaultValue;
    }
}

} // namespace

// ---- HiveValue and errors -------------------------------------------------------------

QString HiveValue::typeName(Type type)
{
    switch (type) {
    case Type::Bool: return QStringLiteral("布尔");
    case Type::Int: return QStringLiteral("整数");
    case Type::Double: return QStringLiteral("浮点数");
    case Type::String: return QStringLiteral("文本");
    case Type::StringList: return QStringLiteral("文本列表");
    case Type::IntList: return QStringLiteral("整数列表");
    }
    return QString();
}

HiveTypeError::HiveTypeError(const QString &key, HiveValue::Type expected, HiveValue::Type actual)
    : std::runtime_error(QStringLiteral("设置项类型不符：key=%1，期望%2，实际%3")
                             .arg(key, HiveValue::typeName(expected), HiveValue::typeName(actual))
                             .toStdString()),
      m_key(key)
{
}

// ---- HiveUtil ---------------------------------------------------------------------------

QCoro::Task<> HiveUtil::init()
{
    auto &store = storeSlot();
    // A second call while the store is open does nothing.
    if (store) co_return;
    const QString dir = FileUtil::absolutePathFromSandBox(QString::fromLatin1(FileUtil::kHiveFolder));
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw HiveError(QStringLiteral("无法创建设置目录：%1（%2）").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    // mkdir also reports EEXIST for a file or a link. lstat does not follow links, so even a link
    // to a directory is refused.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw HiveError(QStringLiteral("无法创建设置目录：%1（不是目录）").arg(dir));
    ::chmod(native.constData(), 0700);
    // The slot is filled only if the constructor succeeds; after a failure it stays empty and init
    // can be called again.
    store = std::make_unique<HiveStore>(dir + QLatin1Char('/') + QLatin1String(kFileName));
    LogUtil::d(QStringLiteral("Hive初始化"));
}

bool HiveUtil::isOpen()
{
    return storeSlot() != nullptr;
}

QString HiveUtil::filePath()
{
    return storeSlot() ? storeSlot()->path() : QString();
}

QCoro::Task<> HiveUtil::flush()
{
    // An empty write goes through the same queue, so it settles after the writes made before it.
    // It reports a commit error only if it shared the failing batch.
    return writeChanges({}).future();
}

void HiveUtil::setBusyTimeoutMs(int ms)
{
    g_busyTimeoutMs = ms;
}

quint64 HiveUtil::diskStatementCount()
{
    return g_statementCount.load();
}

// A missing key gives an empty string, and a value of another type throws HiveTypeError. The other
// get functions follow the same pattern with their own fallback.
QString HiveUtil::getString(const QString &key) const
{
    const auto *v = lookup<QString>(key, HiveValue::Type::String);
    return v ? *v : QString();
}

bool HiveUtil::getBool(const QString &key, bool defaultValue) const
{
    const auto *v = lookup<bool>(key, HiveValue::Type::Bool);
    return v ? *v : defaultValue;
}

qint64 HiveUtil::getInt(const QString &key) const
{
    const auto *v = lookup<qint64>(key, HiveValue::Type::Int);
    return v ? *v : 0;
}

double HiveUtil::getDouble(const QString &key) const
{
    const auto *v = lookup<double>(key, HiveValue::Type::Double);
    return v ? *v : 0.0;
}

QStringList HiveUtil::getStringList(const QString &key) const
{
    const auto *v = lookup<QStringList>(key, HiveValue::Type::StringList);
    return v ? *v : QStringList();
}

QList<qint64> HiveUtil::getIntList(const QString &key) const
{
    const auto *v = lookup<QList<qint64>>(key, HiveValue::Type::IntList);
    return v ? *v : QList<qint64>();
}

// Unlike getBool, a stored value of another type gives the default and a warning in the log; the
// stored value is left as it is.
bool HiveUtil::preferenceBool(const QString &key, bool defaultValue) const
{
    return hivePreference<bool>(key, HiveValue::Type::Bool, defaultValue);
}

qint64 HiveUtil::preferenceInt(const QString &key, qint64 defaultValue) const
{
    return hivePreference<qint64>(key, HiveValue::Type::Int, defaultValue);
}

QString HiveUtil::preferenceString(const QString &key, const QString &defaultValue) const
{
    return hivePreference<QString>(key, HiveValue::Type::String, defaultValue);
}

QStringList HiveUtil::preferenceStringList(const QString &key) const
{
    return hivePreference<QStringList>(key, HiveValue::Type::StringList, QStringList());
}

// Returns a copy whatever the type, so this lookup cannot fail on a mismatch.
std::optional<HiveValue> HiveUtil::value(const QString &key) const
{
    const auto &mirror = openStore().mirror();
    auto it = mirror.constFind(key);
    if (it == mirror.constEnd()) return std::nullopt;
    return *it;
}

bool HiveUtil::containsKey(const QString &key) const
{
    // Counts writes still in flight: a key just set is present, a key just removed is not.
    return openStore().mirror().contains(key);
}

QStringList HiveUtil::keysWithPrefix(const QString &prefix) const
{
    const auto &mirror = openStore().mirror();
    QStringList keys;
    // The map is sorted, so matching keys lie next to each other: for "a." the loop visits "a.x"
    // and "a.y" and stops at "b". An empty prefix returns every key.
    for (auto it = mirror.lowerBound(prefix); it != mirror.constEnd() && it.key().startsWith(prefix); ++it)
        keys.append(it.key());
    return keys;
}

// Stores whatever type the value carries, not only booleans, and replaces any earlier value of
// another type. setInt and setDouble go through here.
QCoro::Task<> HiveUtil::setBool(const QString &key, const HiveValue &value) const
{
    return writeChanges({Change{key, value}}).future();
}

QCoro::Task<> HiveUtil::setInt(const QString &key, qint64 value) const
{
    return setBool(key, HiveValue(value));
}

QCoro::Task<> HiveUtil::setDouble(const QString &key, double value) const
{
    return setBool(key, HiveValue(value));
}

QCoro::Task<> HiveUtil::setStrings(const QMap<QString, QString> &values) const
{
    // An empty map skips the writer and completes at once, so unlike flush it does not wait for
    // earlier writes.
    if (values.isEmpty()) {
        if (!storeSlot()) return writeChanges({}).future(); // fails: not open
        core::Completer<void> done;
        done.complete();
        return done.future();
    }
    std::vector<Change> changes;
    changes.reserve(size_t(values.size()));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) changes.push_back(Change{it.key(), HiveValue(it.value())});
    // One write for all entries, so they are stored together or not at all.
    return writeChanges(std::move(changes)).future();
}

// Removing a key that is not there succeeds, since a DELETE that matches no row is no error.
QCoro::Task<> HiveUtil::remove(const QString &key) const
{
    return writeChanges({Change{key, std::nullopt}}).future();
}

QCoro::Task<> HiveUtil::eraseSecret(const QString &key) const
{
    // The flag asks for the compaction after the commit. If only that step fails, the Task fails
    // although the key is gone from the table and the mirror.
    return writeChanges({Change{key, std::nullopt}}, true).future();
}
