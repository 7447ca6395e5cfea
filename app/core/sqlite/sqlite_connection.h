#pragma once

// A thin RAII wrapper over one sqlite3 connection. Synchronous and confined to one
// thread: the database thread of SqliteDatabase owns it. Statements take positional
// "?" arguments that are always bound, never spliced into the SQL text.

#include "core/sqlite/sql_value.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace core {

class SqliteStatement;
struct SqliteStatementCache;

// A failed SQLite call. The message names the SQLite error and the statement, never
// the bound values (they may hold an author's text).
class SqliteException : public std::runtime_error {
public:
    SqliteException(int code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }
    // SQLite's extended result code (SQLITE_FULL, SQLITE_CONSTRAINT_UNIQUE ...); -1 when
    // the error is the wrapper's own (a closed database, a finished transaction).
    int code() const { return m_code; }
    int primaryCode() const { return m_code < 0 ? m_code : (m_code & 0xff); }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// The current row of a statement being stepped (SqliteConnection::forEachRow): its
// columns read in place, for readers that build their records straight from the
// columns instead of through a copy of every row. Valid only inside the callback.
class SqliteRowCursor {
public:
    int columnCount() const;
    SqlValue::Type type(int i) const;
    qint64 integer(int i) const;
    QString text(int i) const;
    // The column's text as the file stores it (UTF-8), valid until the next row.
    QByteArrayView utf8(int i) const;
    // One column as SqliteConnection::query gives it.
    SqlValue value(int i) const;
    // The whole row, as SqliteConnection::query gives it.
    SqlRow row() const;

private:
    friend class SqliteConnection;
    explicit SqliteRowCursor(sqlite3_stmt *stmt) : m_stmt(stmt) {}

    sqlite3_stmt *m_stmt;
    mutable std::shared_ptr<QStringList> m_columns;
};

class SqliteConnection {
public:
    // Opens (and creates) the file read-write. The folder must exist.
    static std::unique_ptr<SqliteConnection> open(const QString &path);
    ~SqliteConnection();

    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // One statement; gives its rows (none for statements that return none).
    SqlRows query(const QString &sql, const SqlArgs &args = {});
    // One statement; hands each row to `onRow` as it is stepped, in order.
    void forEachRow(const QString &sql, const SqlArgs &args, const std::function<void(const SqliteRowCursor &)> &onRow);
    // One statement; gives the row id of the last inserted row.
    qint64 insert(const QString &sql, const SqlArgs &args = {});
    // One statement; gives the number of rows it changed.
    qint64 update(const QString &sql, const SqlArgs &args = {});
    // One statement, result ignored.
    void execute(const QString &sql, const SqlArgs &args = {});
    // Several statements separated by semicolons, without arguments.
    void executeScript(const QString &sql);

    // The size in bytes of one stored text or blob value (a text as the file stores it,
    // in UTF-8), read from the row's header without reading the value; none when the row
    // is missing or the value is not a text or blob. The table must have row ids.
    std::optional<qint64> storedBytes(const QString &table, const QString &column, qint64 rowid);

    // Lets go of the UTF-8 buffers kept from long texts bound earlier (they are made
    // again by the next such statement), and gives their size in bytes.
    qsizetype releaseBindBuffers();
    qsizetype keptBindBufferBytes() const;

    int userVersion();
    // The size of the database in pages, as this connection sees it (the log included).
    qint64 pageCount();
    void setUserVersion(int version);
    bool inTransaction() const;
    // The transaction statements, each prepared on its first use and kept for the
    // connection's life: a save runs them for every key the author types, and parsing
    // them as a script each time cost more than the statements themselves. A failed one
    // throws as any statement does and leaves the connection as SQLite left it (a COMMIT
    // refused by a lock or a deferred constraint keeps the transaction open).
    enum class Begin { deferred, immediate, exclusive };
    void begin(Begin mode = Begin::immediate);
    void commit();
    // Rolls back an open transaction, if any; never throws.
    void rollbackQuietly() noexcept;

    [[noreturn]] void fail(int rc, const QString &sql = {}) const;

    // One statement prepared once, for running many times with different arguments
    // (bulk rewrites). It must not outlive the connection.
    SqliteStatement prepare(const QString &sql);

private:
    friend struct SqliteStatementCache;
    SqliteConnection(sqlite3 *db, QString path);

    enum KeptStatement { keptBeginDeferred, keptBeginImmediate, keptBeginExclusive, keptCommit, keptRollback, keptCount };
    // Steps the kept statement to its end and resets it; the SQLite result code.
    int stepKept(KeptStatement which) noexcept;
    void runKept(KeptStatement which);

    sqlite3 *m_db;
    QString m_path;
    sqlite3_stmt *m_kept[keptCount] = {};
    // The statements of query() and forEachRow() stay prepared for the next call with
    // the same text (a save or a replay drain runs the same few statements every time).
    std::unique_ptr<SqliteStatementCache> m_statements;
};

// A prepared statement of one connection; confined to that connection's thread.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement &operator=(SqliteStatement &&) = delete;
    ~SqliteStatement();

    // Binds `args`, runs the statement to its end and gives its rows.
    SqlRows query(const SqlArgs &args = {});
    // The same; gives the number of rows it changed.
    qint64 update(const SqlArgs &args = {});

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection &connection, sqlite3_stmt *stmt, QString sql)
        : m_connection(&connection), m_stmt(stmt), m_sql(std::move(sql))
    {
    }

    SqliteConnection *m_connection;
    sqlite3_stmt *m_stmt;
    QString m_sql;
};

} // namespace core
