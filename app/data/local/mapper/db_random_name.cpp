#include "data/local/mapper/db_random_name.h"

#include "core/sqlite/sqlite_database.h"
#include "data/local/name_db.h"

namespace {

QList<RandomNameEntity> randomNameRecords(const core::SqlRows &rows)
{
    QList<RandomNameEntity> out;
    out.reserve(qsizetype(rows.size()));
    for (const core::SqlRow &row : rows) out.append(RandomNameEntity::fromJson(row.toJson()));
    return out;
}

QCoro::Task<core::SqlRows> queryNameDatabase(QString sql, core::SqlArgs args)
{
    auto action = [sql, args](NameDB::Handle db) -> QCoro::Task<core::SqlRows> {
        QCoro::Task<core::SqlRows> statement = db->query(sql, args);
        co_return co_await statement;
    };
    QCoro::Task<core::SqlRows> running = NameDB::instance().useDatabase(action);
    co_return co_await running;
}

// A field the record never got is stored as NULL, not as an empty text.
core::SqlValue nameColumnValue(const core::Required<QString> &field)
{
    return field.isSet() ? core::SqlValue(field.value()) : core::SqlValue();
}

} // namespace

QCoro::Task<QList<RandomNameEntity>> DBRandomName::findRandomNameList(QString type, std::optional<QString> location)
{
    QString sql = QStringLiteral("SELECT * FROM random_name WHERE type=?");
    core::SqlArgs args = core::sqlArgs(type);
    if (location) {
        sql += QStringLiteral(" AND location=?");
        args.push_back(core::SqlValue(*location));
    }
    sql += QStringLiteral(" ORDER BY RANDOM() LIMIT ?");
    args.push_back(core::SqlValue(kRandomPickLimit));
    QCoro::Task<core::SqlRows> query = queryNameDatabase(sql, args);
    const core::SqlRows rows = co_await query;
    co_return randomNameRecords(rows);
}

QCoro::Task<QList<RandomNameEntity>> DBRandomName::findPersonNameParts(QString category, QString condition)
{
    const QString sql = QStringLiteral(
        "SELECT * FROM random_name WHERE type = ? AND category = ? AND (location = ? OR (location = ? AND condition = ?)) "
        "AND TRIM(content) <> ''");
    const core::SqlArgs args =
        core::sqlArgs(QStringLiteral("1"), category, QStringLiteral("1"), QStringLiteral("2"), condition);
    QCoro::Task<core::SqlRows> query = queryNameDatabase(sql, args);
    const core::SqlRows rows = co_await query;
    co_return randomNameRecords(rows);
}

QCoro::Task<qint64> DBRandomName::getTotalRow()
{
    QCoro::Task<core::SqlRows> query = queryNameDatabase(QStringLiteral("SELECT COUNT(id) FROM random_name"), {});
    const core::SqlRows rows = co_await query;
    if (rows.empty() || rows.front().size() == 0) co_return 0;
    co_return rows.front().value(0).toString().toLongLong();
}

QCoro::Task<qint64> DBRandomName::createRandom(RandomNameEntity entity,
                                               std::shared_ptr<core::SqliteTransaction> transaction)
{
    const QString sql =
        QStringLiteral("INSERT INTO random_name(type, location, category, condition, content) VALUES(?, ?, ?, ?, ?)");
    const core::SqlArgs args = core::sqlArgs(nameColumnValue(entity.type), nameColumnValue(entity.location),
                                             nameColumnValue(entity.category), nameColumnValue(entity.condition),
                                             nameColumnValue(entity.content));
    QCoro::Task<qint64> insert = transaction->insert(sql, args);
    co_return co_await insert;
}
