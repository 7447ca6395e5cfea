#include "core/sqlite/sqlite_connection.h"

#include "core/text_utf8.h"

#include <QFile>
#include <QHashFunctions>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace core {

namespace {

// Room for a few seconds of lock contention with a bulk job's own connection to the
// same file, instead of failing a save at once with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

QString shortSql(const QString &sql)
{
    QString s = sql.simplified();
    if (s.size() > 240) s = s.left(240) + QStringLiteral("…");
    return s;
}

struct StatementDeleter {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Room for one long text's UTF-8 form. A large one is mapped on its own instead of taken
// from the thread's heap: freed into a worker thread's heap, a buffer of a chapter's size
// joins the top of that heap, which glibc hands back only once it outgrows a threshold
// that earlier large buffers have raised, and malloc_trim does not reach, so letting go
// of it at a pause would free nothing.
class BindBuffer {
public:
    BindBuffer() = default;
    explicit BindBuffer(size_t size)
    {
#if defined(Q_OS_UNIX)
        if (size >= kMappedFrom) {
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            // Headroom, so a chapter that grows a little at each save keeps its buffer.
            const size_t room = (size + size / 8 + page - 1) / page * page;
            void *mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                m_data = static_cast<char *>(mapped);
                m_size = room;
                m_mapped = true;
                return;
            }
        }
#endif
        m_data = static_cast<char *>(std::malloc(size ? size : 1));
        if (!m_data) throw std::bad_alloc();
        m_size = size;
    }
    BindBuffer(BindBuffer &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_mapped(std::exchange(other.m_mapped, false))
    {
    }
    BindBuffer &operator=(BindBuffer &&other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_mapped = std::exchange(other.m_mapped, false);
        }
        return *this;
    }
    BindBuffer(const BindBuffer &) = delete;
    BindBuffer &operator=(const BindBuffer &) = delete;
    ~BindBuffer() { release(); }

    char *data() const { return m_data; }
    size_t size() const { return m_size; }

    static constexpr size_t kMappedFrom = size_t(1) << 20;

private:
    void release()
    {
        if (!m_data) return;
#if defined(Q_OS_UNIX)
        if (m_mapped) {
            munmap(m_data, m_size);
            m_data = nullptr;
            return;
        }
#endif
        std::free(m_data);
        m_data = nullptr;
    }

    char *m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw SqliteException(code, QStringLiteral("打开数据库失败(%1): %2, path=%3").arg(code).arg(msg, path));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db, path));
}

// Prepared statements kept by their text, the least recently used one dropped first. A
// statement handed out is reset and its arguments released when given back, so a kept
// statement holds neither a read of the file nor an author's text; one still in use (a
// reader that runs the same statement again inside its rows) is never handed out twice.
struct SqliteStatementCache {
    static constexpr int kCapacity = 64;
    struct Entry {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
        quint64 lastUse = 0;
    };
    struct Hash {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    std::unordered_map<QString, Entry, Hash> entries;
    quint64 clock = 0;
    // UTF-8 forms of long bound texts, kept for the next statement: a chapter of a
    // million characters is bound every half second while the author types, and a fresh
    // buffer of its size each time costs page faults and leaves the allocator holding
    // freed ones anyway.
    std::vector<BindBuffer> freeBindBuffers;
    static constexpr size_t kKeptBindBuffers = 2;

    BindBuffer takeBindBuffer(qsizetype size)
    {
        BindBuffer buffer;
        if (!freeBindBuffers.empty()) {
            // The largest kept one (they are few).
            auto largest = std::max_element(freeBindBuffers.begin(), freeBindBuffers.end(),
                                            [](const BindBuffer &a, const BindBuffer &b) { return a.size() < b.size(); });
            buffer = std::move(*largest);
            freeBindBuffers.erase(largest);
        }
        if (buffer.size() < size_t(size)) buffer = BindBuffer(size_t(size));
        return buffer;
    }

    void giveBackBindBuffers(std::vector<BindBuffer> &buffers)
    {
        for (BindBuffer &buffer : buffers) {
            if (freeBindBuffers.size() < kKeptBindBuffers) {
                freeBindBuffers.push_back(std::move(buffer));
                continue;
            }
            // Room for two: the smallest goes.
            auto smallest = std::min_element(freeBindBuffers.begin(), freeBindBuffers.end(),
                                             [](const BindBuffer &a, const BindBuffer &b) { return a.size() < b.size(); });
            if (smallest->size() < buffer.size()) *smallest = std::move(buffer);
        }
        buffers.clear();
    }

    ~SqliteStatementCache()
    {
        for (auto &[sql, entry] : entries) sqlite3_finalize(entry.stmt);
    }

    // A statement of `sql` ready to bind: a kept one, or one prepared now (kept when
    // room can be made). Null for a text of only white space or a comment.
    class Lease {
    public:
        Lease() = default;
        Lease(sqlite3_stmt *stmt, Entry *entry, SqliteStatementCache *cache)
            : m_stmt(stmt), m_entry(entry), m_cache(cache)
        {
        }
        Lease(Lease &&other) noexcept
            : m_stmt(std::exchange(other.m_stmt, nullptr)), m_entry(std::exchange(other.m_entry, nullptr)),
              m_cache(other.m_cache), m_buffers(std::move(other.m_buffers))
        {
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease()
        {
            if (!m_stmt) return;
            if (m_entry) {
                sqlite3_reset(m_stmt);
                sqlite3_clear_bindings(m_stmt);
                m_entry->inUse = false;
            } else {
                sqlite3_finalize(m_stmt);
            }
            // The statement no longer points into them.
            if (m_cache && !m_buffers.empty()) m_cache->giveBackBindBuffers(m_buffers);
        }
        sqlite3_stmt *get() const { return m_stmt; }
        explicit operator bool() const { return m_stmt != nullptr; }
        // A buffer of at least `size` bytes that stays valid until the statement is
        // given back (its bindings cleared), for a binding SQLite does not copy.
        char *bindBuffer(qsizetype size)
        {
            m_buffers.push_back(m_cache ? m_cache->takeBindBuffer(size) : BindBuffer(size_t(size)));
            return m_buffers.back().data();
        }

    private:
        sqlite3_stmt *m_stmt = nullptr;
        Entry *m_entry = nullptr;
        SqliteStatementCache *m_cache = nullptr;
        std::vector<BindBuffer> m_buffers;
    };

    static Lease acquire(SqliteConnection &conn, const QString &sql);
};

SqliteConnection::SqliteConnection(sqlite3 *db, QString path)
    : m_db(db), m_path(std::move(path)), m_statements(std::make_unique<SqliteStatementCache>())
{
}

qsizetype SqliteConnection::keptBindBufferBytes() const
{
    qsizetype bytes = 0;
    for (const BindBuffer &buffer : m_statements->freeBindBuffers) bytes += qsizetype(buffer.size());
    return bytes;
}

qsizetype SqliteConnection::releaseBindBuffers()
{
    const qsizetype bytes = keptBindBufferBytes();
    std::vector<BindBuffer>().swap(m_statements->freeBindBuffers);
    return bytes;
}

SqliteConnection::~SqliteConnection()
{
    m_statements.reset(); // finalized before the connection closes
    for (sqlite3_stmt *&stmt : m_kept) sqlite3_finalize(std::exchange(stmt, nullptr));
    if (m_db) sqlite3_close_v2(m_db);
}

void SqliteConnection::fail(int rc, const QString &sql) const
{
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    QString text = QStringLiteral("数据库错误(%1): %2").arg(code).arg(msg);
    if (!sql.isEmpty()) text += QStringLiteral(", sql: ") + shortSql(sql);
    throw SqliteException(code, text);
}

namespace {

// Long texts are handed to SQLite in UTF-8, the form the file stores, converted here
// eight units at a time (core/text_utf8.h): given UTF-16, SQLite copies the text and then
// converts it unit by unit, which costs a chapter save of 1,000,000 characters several
// milliseconds. Only well-formed text takes this way; a lone surrogate is left to
// SQLite's own conversion, so it is stored exactly as before.
constexpr qsizetype kUtf8BindFrom = 4096;

// `lease`, when given, lends a buffer that outlives the binding: the text is converted
// into it and bound without a copy. Otherwise SQLite gets a buffer of its own to free.
int bindText(sqlite3_stmt *stmt, int index, const QString &s, SqliteStatementCache::Lease *lease)
{
    if (s.size() >= kUtf8BindFrom && lease) {
        char *buffer = lease->bindBuffer(s.size() * 3);
        const qsizetype bytes = utf8::encodeWellFormed(s, buffer);
        if (bytes >= 0)
            return sqlite3_bind_text64(stmt, index, buffer, sqlite3_uint64(bytes), SQLITE_STATIC, SQLITE_UTF8);
    } else if (s.size() >= kUtf8BindFrom) {
        auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(s.size()) * 3));
        if (!buffer) return SQLITE_NOMEM;
        const qsizetype bytes = utf8::encodeWellFormed(s, reinterpret_cast<char *>(buffer));
        // SQLite frees the buffer once done with it, also when the binding fails.
        if (bytes >= 0)
            return sqlite3_bind_text64(stmt, index, reinterpret_cast<const char *>(buffer), sqlite3_uint64(bytes),
                                       sqlite3_free, SQLITE_UTF8);
        sqlite3_free(buffer);
    }
    return sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

// With `lease`, long texts and blobs are bound without a copy: the caller keeps `args`
// alive until the lease is given back.
void bindAll(const SqliteConnection &conn, sqlite3_stmt *stmt, const QString &sql, const SqlArgs &args,
             SqliteStatementCache::Lease *lease = nullptr)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != int(args.size())) {
        throw SqliteException(SQLITE_RANGE, QStringLiteral("数据库错误: 语句需要 %1 个参数，实际传入 %2 个, sql: %3")
                                                .arg(expected)
                                                .arg(args.size())
                                                .arg(shortSql(sql)));
    }
    for (int i = 0; i < int(args.size()); ++i) {
        const SqlValue &v = args[size_t(i)];
        int rc = SQLITE_OK;
        switch (v.type()) {
        case SqlValue::Type::Null:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(stmt, i + 1, std::get<qint64>(v.raw()));
            break;
        case SqlValue::Type::Real:
            rc = sqlite3_bind_double(stmt, i + 1, std::get<double>(v.raw()));
            break;
        case SqlValue::Type::Text: {
            rc = bindText(stmt, i + 1, std::get<QString>(v.raw()), lease);
            break;
        }
        case SqlValue::Type::Blob: {
            const QByteArray &b = std::get<QByteArray>(v.raw());
            rc = sqlite3_bind_blob64(stmt, i + 1, b.constData(), sqlite3_uint64(b.size()),
                                     lease ? SQLITE_STATIC : SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) conn.fail(rc, sql);
    }
}

SqlValue columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(stmt, i));
        const int bytes = sqlite3_column_bytes16(stmt, i);
        return SqlValue(QString(reinterpret_cast<const QChar *>(data), bytes / 2));
    }
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, i);
        const int bytes = sqlite3_column_bytes(stmt, i);
        return SqlValue(QByteArray(static_cast<const char *>(data), bytes));
    }
    default:
        return SqlValue();
    }
}

std::shared_ptr<QStringList> sqliteColumnNamesOf(sqlite3_stmt *stmt)
{
    auto columns = std::make_shared<QStringList>();
    const int count = sqlite3_column_count(stmt);
    columns->reserve(count);
    for (int i = 0; i < count; ++i) columns->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    return columns;
}

// Runs a bound statement to its end and collects its rows.
SqlRows stepAll(const SqliteConnection &conn, sqlite3_stmt *stmt, const QString &sql)
{
    SqlRows rows;
    // Counted once stepping began: a kept statement prepared again for a changed schema
    // (SELECT * after a column was added) has its new columns only then.
    int columnCount = 0;
    std::shared_ptr<QStringList> columns;
    while (true) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) conn.fail(rc, sql);
        if (!columns) {
            columns = sqliteColumnNamesOf(stmt);
            columnCount = sqlite3_column_count(stmt);
        }
        std::vector<SqlValue> values;
        values.reserve(size_t(columnCount));
        for (int i = 0; i < columnCount; ++i) values.push_back(columnValue(stmt, i));
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

} // namespace

namespace {

// Prepares exactly one statement of `sql` (or takes the kept one) and binds `args`; none
// for a text of only white space or a comment.
SqliteStatementCache::Lease sqlitePrepareOne(SqliteConnection &conn, const QString &sql, const SqlArgs &args)
{
    SqliteStatementCache::Lease stmt = SqliteStatementCache::acquire(conn, sql);
    if (stmt) bindAll(conn, stmt.get(), sql, args, &stmt);
    return stmt;
}

} // namespace

SqliteStatementCache::Lease SqliteStatementCache::acquire(SqliteConnection &conn, const QString &sql)
{
    SqliteStatementCache &cache = *conn.m_statements;
    const auto found = cache.entries.find(sql);
    if (found != cache.entries.end() && !found->second.inUse) {
        found->second.inUse = true;
        found->second.lastUse = ++cache.clock;
        return Lease(found->second.stmt, &found->second, &cache);
    }
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(conn.m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                                      &tail);
    if (rc != SQLITE_OK) conn.fail(rc, sql);
    if (!raw) return Lease();
    if (tail && *tail) {
        // A second statement would be silently skipped; refuse instead.
        sqlite3_stmt *next = nullptr;
        sqlite3_prepare_v2(conn.m_db, tail, -1, &next, nullptr);
        const bool more = next != nullptr;
        sqlite3_finalize(next);
        if (more) {
            sqlite3_finalize(raw);
            throw SqliteException(SQLITE_MISUSE,
                                  QStringLiteral("数据库错误: 一次只能执行一条语句, sql: %1").arg(shortSql(sql)));
        }
    }
    // The same text still in use: this one is used once and finalized.
    if (found != cache.entries.end()) return Lease(raw, nullptr, &cache);
    if (int(cache.entries.size()) >= kCapacity) {
        auto oldest = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (!it->second.inUse && (oldest == cache.entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (oldest == cache.entries.end()) return Lease(raw, nullptr, &cache);
        sqlite3_finalize(oldest->second.stmt);
        cache.entries.erase(oldest);
    }
    Entry &entry = cache.entries[sql];
    entry.stmt = raw;
    entry.inUse = true;
    entry.lastUse = ++cache.clock;
    return Lease(raw, &entry, &cache);
}

SqlRows SqliteConnection::query(const QString &sql, const SqlArgs &args)
{
    const SqliteStatementCache::Lease stmt = sqlitePrepareOne(*this, sql, args);
    if (!stmt) return {}; // only white space or a comment
    return stepAll(*this, stmt.get(), sql);
}

void SqliteConnection::forEachRow(const QString &sql, const SqlArgs &args,
                                  const std::function<void(const SqliteRowCursor &)> &onRow)
{
    const SqliteStatementCache::Lease stmt = sqlitePrepareOne(*this, sql, args);
    if (!stmt) return;
    const SqliteRowCursor cursor(stmt.get());
    while (true) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(rc, sql);
        onRow(cursor);
    }
}

int SqliteRowCursor::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

SqlValue::Type SqliteRowCursor::type(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return SqlValue::Type::Integer;
    case SQLITE_FLOAT: return SqlValue::Type::Real;
    case SQLITE_TEXT: return SqlValue::Type::Text;
    case SQLITE_BLOB: return SqlValue::Type::Blob;
    default: return SqlValue::Type::Null;
    }
}

qint64 SqliteRowCursor::integer(int i) const
{
    return qint64(sqlite3_column_int64(m_stmt, i));
}

QString SqliteRowCursor::text(int i) const
{
    // Decoded from the stored UTF-8 by Qt: asking SQLite for UTF-16 makes it allocate
    // a converted copy of every value first. A lone surrogate (stored as the bytes
    // ED A0..BF ..) is left to SQLite, so both readers give the same text for it.
    const QByteArrayView bytes = utf8(i);
    for (qsizetype k = 0; k + 1 < bytes.size(); ++k) {
        if (uchar(bytes[k]) == 0xED && uchar(bytes[k + 1]) >= 0xA0) {
            const auto *data = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, i));
            return data ? QString(data, sqlite3_column_bytes16(m_stmt, i) / 2) : QString();
        }
    }
    return QString::fromUtf8(bytes);
}

QByteArrayView SqliteRowCursor::utf8(int i) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

SqlValue SqliteRowCursor::value(int i) const
{
    return columnValue(m_stmt, i);
}

SqlRow SqliteRowCursor::row() const
{
    if (!m_columns) m_columns = sqliteColumnNamesOf(m_stmt);
    const int count = int(m_columns->size());
    std::vector<SqlValue> values;
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i) values.push_back(columnValue(m_stmt, i));
    return SqlRow(m_columns, std::move(values));
}

qint64 SqliteConnection::insert(const QString &sql, const SqlArgs &args)
{
    query(sql, args);
    return qint64(sqlite3_last_insert_rowid(m_db));
}

qint64 SqliteConnection::update(const QString &sql, const SqlArgs &args)
{
    query(sql, args);
    return qint64(sqlite3_changes64(m_db));
}

void SqliteConnection::execute(const QString &sql, const SqlArgs &args)
{
    query(sql, args);
}

void SqliteConnection::executeScript(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) fail(rc, sql);
}

std::optional<qint64> SqliteConnection::storedBytes(const QString &table, const QString &column, qint64 rowid)
{
    // An incremental-blob handle parses the row's header and stops: the size of the
    // value is known without reading its pages.
    sqlite3_blob *blob = nullptr;
    const int rc = sqlite3_blob_open(m_db, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid, 0,
                                     &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return std::nullopt;
    }
    const qint64 bytes = sqlite3_blob_bytes(blob);
    sqlite3_blob_close(blob);
    return bytes;
}

qint64 SqliteConnection::pageCount()
{
    const SqlRows rows = query(QStringLiteral("PRAGMA page_count"));
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

int SqliteConnection::userVersion()
{
    const SqlRows rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.empty() ? 0 : int(rows.front().value(0).toInt64());
}

void SqliteConnection::setUserVersion(int version)
{
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

namespace {

constexpr const char *kSqliteKeptStatementTexts[] = {"BEGIN DEFERRED", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE", "COMMIT",
                                               "ROLLBACK"};

} // namespace

int SqliteConnection::stepKept(KeptStatement which) noexcept
{
    sqlite3_stmt *&stmt = m_kept[which];
    if (!stmt) {
        // They name no table, so no change of the schema ever prepares them again.
        const int rc = sqlite3_prepare_v3(m_db, kSqliteKeptStatementTexts[which], -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                          nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(std::exchange(stmt, nullptr));
            return rc;
        }
    }
    const int rc = sqlite3_step(stmt);
    // Reset at once, whatever the step gave: a kept statement left unreset after a failure
    // would fail its next use (and the error stays the connection's for fail() to read).
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void SqliteConnection::runKept(KeptStatement which)
{
    const int rc = stepKept(which);
    if (rc != SQLITE_OK) fail(rc, QString::fromLatin1(kSqliteKeptStatementTexts[which]));
}

void SqliteConnection::begin(Begin mode)
{
    switch (mode) {
    case Begin::deferred: runKept(keptBeginDeferred); break;
    case Begin::immediate: runKept(keptBeginImmediate); break;
    case Begin::exclusive: runKept(keptBeginExclusive); break;
    }
}

void SqliteConnection::commit()
{
    runKept(keptCommit);
}

void SqliteConnection::rollbackQuietly() noexcept
{
    if (!inTransaction()) return;
    if (stepKept(keptRollback) != SQLITE_OK && inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteStatement SqliteConnection::prepare(const QString &sql)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK) fail(rc, sql);
    StatementPtr stmt(raw);
    if (!stmt || (tail && !QByteArray(tail).trimmed().isEmpty()))
        throw SqliteException(SQLITE_MISUSE, QStringLiteral("数据库错误: 只能预备一条语句, sql: %1").arg(shortSql(sql)));
    return SqliteStatement(*this, stmt.release(), sql);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_connection(other.m_connection), m_stmt(std::exchange(other.m_stmt, nullptr)), m_sql(std::move(other.m_sql))
{
}

SqliteStatement::~SqliteStatement()
{
    if (m_stmt) sqlite3_finalize(m_stmt);
}

SqlRows SqliteStatement::query(const SqlArgs &args)
{
    // Reset first: a statement left mid-way by an earlier failure starts over cleanly.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    bindAll(*m_connection, m_stmt, m_sql, args);
    SqlRows rows = stepAll(*m_connection, m_stmt, m_sql);
    sqlite3_reset(m_stmt);
    return rows;
}

qint64 SqliteStatement::update(const SqlArgs &args)
{
    query(args);
    return qint64(sqlite3_changes64(m_connection->handle()));
}

} // namespace core
