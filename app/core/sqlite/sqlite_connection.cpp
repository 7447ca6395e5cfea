#include "core/sqlite/sqlite_connection.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <utility>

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

SqliteConnection::~SqliteConnection()
{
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

void bindAll(const SqliteConnection &conn, sqlite3_stmt *stmt, const QString &sql, const SqlArgs &args)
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
            const QString &s = std::get<QString>(v.raw());
            rc = sqlite3_bind_text16(stmt, i + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case SqlValue::Type::Blob: {
            const QByteArray &b = std::get<QByteArray>(v.raw());
            rc = sqlite3_bind_blob64(stmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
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
    const int columnCount = sqlite3_column_count(stmt);
    std::shared_ptr<QStringList> columns;
    while (true) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) conn.fail(rc, sql);
        if (!columns) columns = sqliteColumnNamesOf(stmt);
        std::vector<SqlValue> values;
        values.reserve(size_t(columnCount));
        for (int i = 0; i < columnCount; ++i) values.push_back(columnValue(stmt, i));
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

} // namespace

namespace {

// Prepares exactly one statement of `sql` and binds `args`; none for a text of only
// white space or a comment.
StatementPtr sqlitePrepareOne(SqliteConnection &conn, sqlite3 *db, const QString &sql, const SqlArgs &args)
{
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail);
    if (rc != SQLITE_OK) conn.fail(rc, sql);
    StatementPtr stmt(raw);
    if (!stmt) return stmt;
    if (tail && *tail) {
        // A second statement would be silently skipped; refuse instead.
        sqlite3_stmt *next = nullptr;
        sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        const bool more = next != nullptr;
        sqlite3_finalize(next);
        if (more) {
            throw SqliteException(SQLITE_MISUSE,
                                  QStringLiteral("数据库错误: 一次只能执行一条语句, sql: %1").arg(shortSql(sql)));
        }
    }
    bindAll(conn, stmt.get(), sql, args);
    return stmt;
}

} // namespace

SqlRows SqliteConnection::query(const QString &sql, const SqlArgs &args)
{
    StatementPtr stmt = sqlitePrepareOne(*this, m_db, sql, args);
    if (!stmt) return {}; // only white space or a comment
    return stepAll(*this, stmt.get(), sql);
}

void SqliteConnection::forEachRow(const QString &sql, const SqlArgs &args,
                                  const std::function<void(const SqliteRowCursor &)> &onRow)
{
    StatementPtr stmt = sqlitePrepareOne(*this, m_db, sql, args);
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

void SqliteConnection::rollbackQuietly() noexcept
{
    if (inTransaction()) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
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
