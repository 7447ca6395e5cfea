#include "data/local/mapper/synced_row_life_cycle.h"

#include "utils/argument_error.h"

void SyncedRowFilter::addTo(QueryConditionBuilder &builder, SqlName alias) const
{
    const QString prefix = alias.text();
    mapper::addText(builder, prefix + QStringLiteral("bookId"), bookId);
    mapper::addBool(builder, prefix + QStringLiteral("dirty"), isDirty);
    mapper::addBool(builder, prefix + QStringLiteral("expunged"), isExpunged);
    mapper::addDeleted(builder, isDeleted, prefix + QStringLiteral("deletedAt"));
}

void syncedRowRequireId(const QString &id)
{
    if (id.isEmpty()) throw ArgumentError(QStringLiteral("id"), QStringLiteral("记录缺少 id，未写入"), id);
}

QCoro::Task<qint64> SyncedRowStatements::softDelete(QString id) const
{
    return mapper::softDeleteRow(m_db, m_table.text(), std::move(id));
}

QCoro::Task<qint64> SyncedRowStatements::restore(QString id) const
{
    return mapper::restoreRow(m_db, m_table.text(), std::move(id));
}

QCoro::Task<qint64> SyncedRowStatements::erase(QString id, bool isFromDB) const
{
    if (isFromDB) return deleteFromDB(std::move(id));
    return mapper::expungeRow(m_db, m_table.text(), std::move(id));
}

QCoro::Task<qint64> SyncedRowStatements::deleteFromDB(QString id) const
{
    return mapper::deleteRow(m_db, m_table.text(), std::move(id));
}

QCoro::Task<qint64> SyncedRowStatements::deleteByBook(QString bookId) const
{
    return m_db.rawDelete(QStringLiteral("DELETE FROM %1 WHERE bookId=?").arg(m_table.text()), core::sqlArgs(bookId));
}

QCoro::Task<qint64> SyncedRowStatements::countDirty() const
{
    const TBBase db = m_db;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM %1 WHERE dirty = ?").arg(m_table.text());
    auto args = core::sqlArgs(1);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> SyncedRowStatements::maxSort(QString bookId, qint64 none) const
{
    const TBBase db = m_db;
    const QString sql = QStringLiteral("SELECT MAX(sort) FROM %1 WHERE bookId=? AND expunged=0").arg(m_table.text());
    auto args = core::sqlArgs(bookId);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows, none);
}

QCoro::Task<qint64> SyncedRowStatements::insertValues(SqlName columns, core::SqlArgs values) const
{
    const QString names = columns.text();
    Q_ASSERT(qsizetype(values.size()) == names.count(QLatin1Char(',')) + 1);
    const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(m_table.text(), names, mapper::placeholders(qsizetype(values.size())));
    return m_db.rawInsert(sql, std::move(values));
}

QCoro::Task<qint64> SyncedRowStatements::updateValues(SqlName columns, core::SqlArgs values) const
{
    QStringList names = columns.text().split(QLatin1Char(','));
    Q_ASSERT(names.size() == qsizetype(values.size()) && names.front() == QLatin1String("id"));
    names.removeFirst();
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2=? WHERE id=?").arg(m_table.text(), names.join(QStringLiteral("=?,")));
    core::SqlValue id = values.front();
    values.erase(values.begin());
    values.push_back(std::move(id));
    return m_db.rawUpdate(sql, std::move(values));
}

QCoro::Task<core::SqlRows> SyncedRowStatements::selectById(QString id) const
{
    return m_db.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE id=? LIMIT 1").arg(m_table.text()), core::sqlArgs(id));
}

QCoro::Task<core::SqlRows> SyncedRowStatements::select(QueryConditionBuilder where, SqlName orderBy) const
{
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
                            .arg(m_table.text(), where.joinConditions(), orderBy.text());
    return m_db.rawQuery(sql, std::move(where.arguments));
}
