#include "db_test_support.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

namespace dbtest {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // The bound of 50 ms returns control regularly, so the condition and the deadline are
        // looked at again even while events keep coming.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
    }
    return true;
}

void drainEvents()
{
    // Handling one event can queue the next, so a short chain gets several turns. No condition is
    // checked: work still running on another thread may not have delivered yet, and a test that
    // depends on it needs spinUntil.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::shared_ptr<SimpleAccountSessionSource> installAccount()
{
    auto source = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(source);
    // The caller gets the same object that was installed, so changing it later changes what the
    // code under test sees.
    return source;
}

std::unique_ptr<core::SqliteConnection> openRaw(const QString &path)
{
    return core::SqliteConnection::open(path);
}

namespace {
// SQLite keeps the text of a CREATE statement much as it was written, so equal objects can differ
// in line breaks and indentation. Collapsing white space comes first because it turns a line break
// after a bracket into the single space that the replacements look for: "t (\n  a,\n  b\n)"
// becomes "t ( a, b )" and then "t (a, b)".
QString normalise(QString sql)
{
    sql = sql.simplified();
    sql.replace(QStringLiteral("( "), QStringLiteral("("));
    sql.replace(QStringLiteral(" )"), QStringLiteral(")"));
    return sql;
}

QStringList names(core::SqliteConnection &db, const char *type)
{
    QStringList out;
    // Objects with SQLite's own sqlite_ prefix are left out. Sorting by name makes the result
    // independent of the order of creation.
    const auto rows = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE "
                                              "'sqlite_%' ORDER BY name"),
                               {QString::fromUtf8(type)});
    for (const auto &r : rows) out << r.value(0).toString();
    return out;
}
} // namespace

QStringList tableNames(core::SqliteConnection &db) { return names(db, "table"); }
QStringList indexNames(core::SqliteConnection &db) { return names(db, "index"); }
QStringList triggerNames(core::SqliteConnection &db) { return names(db, "trigger"); }

qint64 count(core::SqliteConnection &db, const QString &sqlOrTable)
{
    // A space decides what the argument is: "book" becomes "SELECT COUNT(*) FROM book", while a
    // text with a space runs as it stands. A full statement should therefore yield its number in
    // the first column of its first row; no rows count as 0.
    const QString sql = sqlOrTable.contains(QLatin1Char(' ')) ? sqlOrTable
                                                              : QStringLiteral("SELECT COUNT(*) FROM ") + sqlOrTable;
    const auto rows = db.query(sql);
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

QString schemaDump(core::SqliteConnection &db, bool sortColumns)
{
    QStringList out;
    for (const QString &table : tableNames(db)) {
        QStringList columns;
        for (const auto &c : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            // A required text key comes out as "id TEXT NOT NULL PK1". SQLite's pk value is 0
            // outside the primary key and otherwise the column's position in it, counted from 1,
            // so a changed key order shows up. Passing the five strings in one arg() call fills
            // the places in a single pass, so a "%1" inside a default value is not replaced again.
            columns << QStringLiteral("%1 %2%3%4%5")
                           .arg(c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("type")).toString(),
                                c.value(QStringLiteral("notnull")).toInt64() ? QStringLiteral(" NOT NULL") : QString(),
                                c.value(QStringLiteral("dflt_value")).isNull()
                                    ? QString()
                                    : QStringLiteral(" DEFAULT ") + c.value(QStringLiteral("dflt_value")).toString(),
                                c.value(QStringLiteral("pk")).toInt64()
                                    ? QStringLiteral(" PK%1").arg(c.value(QStringLiteral("pk")).toInt64())
                                    : QString());
        }
        // ALTER TABLE appends new columns at the end, so an upgraded file can hold the same
        // columns as a fresh one in another order. Sorting makes the two comparable.
        if (sortColumns) columns.sort();
        out << QStringLiteral("table %1").arg(table);
        for (const auto &c : columns) out << QStringLiteral("  ") + c;
    }
    const auto objects = db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN "
                                                 "('index','trigger') AND name NOT LIKE 'sqlite_%' ORDER BY type, name"));
    for (const auto &o : objects) {
        out << QStringLiteral("%1 %2 ON %3: %4")
                   .arg(o.value(0).toString(), o.value(1).toString(), o.value(2).toString(),
                        normalise(o.value(3).toString()));
    }
    // Selecting from a missing table would be an error, so the rows are read only when this schema
    // has the table.
    if (tableNames(db).contains(QStringLiteral("book_chapter_replay_usage"))) {
        for (const auto &r : db.query(QStringLiteral("SELECT id, bytes FROM book_chapter_replay_usage ORDER BY id")))
            out << (sortColumns ? QStringLiteral("usage row %1").arg(r.value(0).toInt64())
                                : QStringLiteral("usage row %1 bytes %2").arg(r.value(0).toInt64()).arg(r.value(1).toInt64()));
    }
    out << QStringLiteral("user_version %1").arg(db.userVersion());
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString lineDiff(const QString &expected, const QString &actual)
{
    const QStringList a = expected.split(QLatin1Char('\n'));
    const QStringList b = actual.split(QLatin1Char('\n'));
    QStringList out;
    // Works on whole lines without their position, so moved or repeated lines show no difference.
    // A column line does not name its table, so it also counts as found when it stands under
    // another one.
    for (const auto &l : a)
        if (!b.contains(l)) out << QStringLiteral("- ") + l;
    for (const auto &l : b)
        if (!a.contains(l)) out << QStringLiteral("+ ") + l;
    return out.join(QLatin1Char('\n'));
}

QString schemaDumpOf(const QString &path, bool sortColumns)
{
    auto db = openRaw(path);
    return schemaDump(*db, sortColumns);
}

namespace {
// Log messages can come from the database threads while the test thread reads, so access to the
// lines goes through this mutex.
QMutex g_mutex;
QStringList g_lines;
LogCapture *g_active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_active = this;
    // The list is emptied before the handler goes in, so the capture starts without lines from an
    // earlier one. The previous handler is kept for the destructor.
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&g_mutex);
    g_active = nullptr;
}

// Static because Qt takes a plain function pointer, which is also why the lines live at file
// level. Messages are not passed on to the previous handler while a capture is alive.
void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // LogUtil writes JSON lines with a numeric level; Qt's own messages carry their type.
    const char *level = type == QtCriticalMsg ? "E" : type == QtWarningMsg ? "W" : type == QtInfoMsg ? "I" : "D";
    QString text = message;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    // Text that is not a JSON object, or has no level, keeps its full wording and the letter of
    // its Qt type.
    if (doc.isObject() && doc.object().contains(QStringLiteral("level"))) {
        const QJsonValue v = doc.object().value(QStringLiteral("level"));
        const QString name = v.isString() ? v.toString().toUpper() : QString();
        const int n = v.isDouble() ? v.toInt() : 0;
        if (name.startsWith(QLatin1Char('E')) || n >= 40) level = "E";
        else if (name.startsWith(QLatin1Char('W')) || n >= 30) level = "W";
        else if (name.startsWith(QLatin1Char('I')) || n >= 20) level = "I";
        else level = "D";
        text = doc.object().value(QStringLiteral("message")).toString();
    }
    QMutexLocker lock(&g_mutex);
    g_lines << QString::fromLatin1(level) + QLatin1Char(' ') + text;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    // Returns a copy taken under the lock, so a caller can walk through it while other threads go
    // on logging.
    return g_lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    // Searches one snapshot. The level letter is part of the line, so a fragment such as "W "
    // followed by the message tests both.
    for (const auto &l : lines())
        if (l.contains(fragment)) return true;
    return false;
}

} // namespace dbtest
