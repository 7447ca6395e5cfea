/*
 * Gives the identity tests their fixed time and ids, and reads and writes writer-database rows
 * through plain SQL. The RowWriter helpers all end in exec() or query(), which use the held
 * database file if there is one and otherwise capture a session and go to the current database.
 * The asynchronous calls are awaited in place, so a test body reads as straight-line code. The
 * fixture's repair helpers need SetUp() to have run, because the clock and the id source are
 * installed there.
 */
#include "identity_test_support.h"

#include "data/local/writer_db.h"
#include "utils/id_util.h"
#include "utils/mind_map/mind_map_document_util.h"

#include "core/json/json.h"

#include <functional>

namespace identitytest {

namespace {

// Gives text such as "id=b1|groupId=NULL". NULL is spelled out so that a null column and an empty
// text ("groupId=") do not look alike when two dumps are compared.
QString identityTestDescribe(const core::SqlRow &row)
{
    QStringList cells;
    for (int i = 0; i < row.size(); ++i) {
        const core::SqlValue &value = row.value(i);
        cells << row.columnName(i) + QLatin1Char('=') + (value.isNull() ? QStringLiteral("NULL") : value.toString());
    }
    return cells.join(QLatin1Char('|'));
}

} // namespace

void RowWriter::exec(const QString &sql, core::SqlArgs args) const
{
    if (m_db) {
        testenv::await(m_db->update(sql, std::move(args)));
        return;
    }
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql, std::move(args)));
}

core::SqlRows RowWriter::query(const QString &sql, core::SqlArgs args) const
{
    if (m_db) return testenv::await(m_db->query(sql, std::move(args)));
    return testenv::await(TBBase(WriterSession::capture()).rawQuery(sql, std::move(args)));
}

// Table and condition are pasted into the SQL and only args are bound, so values belong behind ?
// marks. The default condition "1" counts the whole table.
qint64 RowWriter::count(const QString &table, const QString &where, core::SqlArgs args) const
{
    const core::SqlRows rows =
        query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), std::move(args));
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

core::SqlRow RowWriter::row(const QString &table, const QString &id) const
{
    const core::SqlRows rows = query(QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(table), core::sqlArgs(id));
    return rows.empty() ? core::SqlRow() : rows.front();
}

// Without a matching row the result is a null QString, which compares equal to an empty text.
QString RowWriter::text(const QString &sql, core::SqlArgs args) const
{
    const core::SqlRows rows = query(sql, std::move(args));
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

// Rowid order is the order of insertion for rows that are appended, so a test can list the
// expected ids in the order in which its fixture wrote them.
QStringList RowWriter::ids(const QString &table) const
{
    QStringList ids;
    for (const core::SqlRow &row : query(QStringLiteral("SELECT id FROM %1 ORDER BY rowid").arg(table)))
        ids << row.value(0).toString();
    return ids;
}

void RowWriter::insert(const QString &table, const Columns &columns) const
{
    QStringList names;
    QStringList marks;
    core::SqlArgs args;
    for (const auto &[name, value] : columns) {
        // names, marks and args share one index, so a repeated column overwrites its value in
        // place. For synced("book", "bDeleted", {{"expunged", 1}}) the default expunged sits at
        // index 4, and args[4] goes from 0 to 1.
        const qsizetype at = names.indexOf(name);
        if (at >= 0) {
            args[size_t(at)] = value;
            continue;
        }
        names << name;
        marks << QStringLiteral("?");
        args.push_back(value);
    }
    exec(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         args);
}

void RowWriter::synced(const QString &table, const QString &id, const Columns &extra) const
{
    Columns columns{{QStringLiteral("id"), id},
                    {QStringLiteral("usn"), kOldUsn},
                    {QStringLiteral("dirty"), 0},
                    {QStringLiteral("updatedAt"), kOldTime}};
    // These two tables are written without an expunged column. extra is appended after the
    // defaults, because insert() lets the last value of a name win.
    const bool hasDeletionState = table != QLatin1String("book_statistic") && table != QLatin1String("code_word_plan");
    if (hasDeletionState) columns.append({QStringLiteral("expunged"), 0});
    columns.append(extra);
    insert(table, columns);
}

QString RowWriter::dump() const
{
    QStringList lines;
    const core::SqlRows tables =
        query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (const core::SqlRow &table : tables) {
        const QString name = table.value(0).toString();
        QStringList rows;
        for (const core::SqlRow &row : query(QStringLiteral("SELECT * FROM %1").arg(name)))
            rows << identityTestDescribe(row);
        // Sorting takes the physical row order out of the comparison. A table without rows still
        // adds its [name] line, so creating or dropping an empty table changes the dump too.
        rows.sort();
        lines << QStringLiteral("[%1]").arg(name) << rows;
    }
    return lines.join(QLatin1Char('\n'));
}

void IdentityTest::SetUp()
{
    time = testenv::VirtualTime::install(kRepairTime);
    log = std::make_unique<testenv::LogCapture>();
    // The fixed seed repeats the same ids on each run. A test with scripted ids has to set its
    // source after this call, which would otherwise replace it.
    IDUtil::setSourceForTesting(IDUtil::seededSource(20260105));
}

void IdentityTest::TearDown()
{
    log.reset();
}

std::optional<SyncIdentityRepairResult> IdentityTest::repair(const QStringList &ids, const QString &kind)
{
    return testenv::await(SyncIdentityRepairUtil::repair(ids, kind, WriterSession::capture()));
}

// result can be captured by reference because inTransaction() returns only when the step has
// finished; an error leaves through it before result is returned.
SyncIdentityRepairResult IdentityTest::repairInTransaction(const QString &kind, const QStringList &ids)
{
    SyncIdentityRepairResult result;
    inTransaction([&result, kind, ids](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<SyncIdentityRepairResult> work = SyncIdentityRepairUtil::repairInTransaction(transaction, kind, ids);
        result = co_await work;
    });
    return result;
}

void IdentityTest::inTransaction(const std::function<QCoro::Task<void>(WriterTransaction)> &step)
{
    const WriterSession session = WriterSession::capture();
    // Lambda coroutines reach their captures through the closure object, so it has to outlive the
    // task. inDatabase lives here until the await returns, and body lives in the frame of
    // inDatabase until the transaction ends.
    auto inDatabase = [step, session](WriterDB::Handle handle) -> QCoro::Task<void> {
        auto body = [step, session](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            const WriterTransaction transaction{std::move(txn), session};
            QCoro::Task<void> work = step(transaction);
            co_await work;
        };
        QCoro::Task<void> running = handle->transaction(body);
        co_await running;
    };
    testenv::await(WriterDB::instance().useCurrentDatabase(inDatabase, session));
}

void IdentityTest::addReaderProgressTable()
{
    db().exec(QStringLiteral("CREATE TABLE book_reader_progress (bookId TEXT, chapterId TEXT, position INTEGER)"));
}

QString mindMapBoundTo(const QStringList &targetIds)
{
    nlohmann::ordered_json root;
    root["id"] = "root";
    root["topic"] = "大纲";
    root["children"] = nlohmann::ordered_json::array();
    // Node numbers start at 1: {"c1", "c2"} gives node-1 bound to c1 and node-2 bound to c2. An
    // empty list leaves the root with an empty children array.
    for (qsizetype i = 0; i < targetIds.size(); ++i) {
        const QString &id = targetIds.at(i);
        nlohmann::ordered_json node;
        node["id"] = QStringLiteral("node-%1").arg(i + 1).toStdString();
        node["topic"] = "章节";
        node["binding"]["targetType"] = "chapter";
        node["binding"]["targetId"] = id.toStdString();
        root["children"].push_back(node);
    }
    nlohmann::ordered_json document;
    document["data"]["nodeData"] = root;
    return MindMapDocumentUtil::encode(document);
}

} // namespace identitytest
