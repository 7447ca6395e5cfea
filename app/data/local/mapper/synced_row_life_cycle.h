#pragma once

// The row life cycle of the synced tables that have a trash. Such a table keys its rows
// by a text `id` and keeps the sync state `usn`, `dirty`, `expunged` and `deletedAt`:
// - a local insert or update is dirty and stamped now; a pulled row (isSyncData) is
//   written clean with the service's times (see mapper::stampForWrite);
// - the trash sets deletedAt, restoring clears it; both mark the row dirty;
// - erasing marks the row expunged and keeps it until the erasure has been uploaded; a
//   row the service never had is deleted outright;
// - the dirty rows are the ones waiting for upload.
//
// Statement texts are built only from SqlName pieces, which only a string literal makes:
// no outside input reaches a statement's text, and every value is bound.
//
// Include it in mapper sources only: it pulls in the mapper support templates.

#include "data/local/mapper/mapper_support.h"
#include "data/local/query_condition_builder.h"
#include "data/local/tb_base.h"

#include <QList>

#include <cstddef>
#include <optional>

// A piece of statement text fixed in the source: a table, a column list, an ORDER BY.
class SqlName {
public:
    template<std::size_t N>
    consteval SqlName(const char (&text)[N]) : m_text(text)
    {
    }

    QString text() const { return QString::fromLatin1(m_text); }

private:
    const char *m_text;
};

// One synced table and how its records are written.
template<typename Entity>
struct SyncedTable {
    SqlName name;
    // Every column, in the order `values` gives them, id first.
    SqlName columns;
    core::SqlArgs (*values)(const Entity &);
    // Brings a record into its stored form before each write; none keeps it as given.
    void (*normalize)(Entity &) = nullptr;
    // Whether an insert refuses a record without an id (ArgumentError): such a row could
    // never be found, updated or synced again.
    bool requiresId = true;
};

// The list filters every synced table offers; an unset one does not filter.
struct SyncedRowFilter {
    std::optional<QString> bookId{};
    std::optional<bool> isDeleted{}; // true: the trash; false: the live rows
    std::optional<bool> isDirty{};   // true: the rows waiting for upload
    std::optional<bool> isExpunged{};

    // Appends the set filters, on the columns of `alias` ("c." in a joined read).
    void addTo(QueryConditionBuilder &builder, SqlName alias = "") const;
};

// The statements that need no record type. Its tasks may outlive the object.
class SyncedRowStatements {
public:
    SyncedRowStatements(const TBBase &db, SqlName table) : m_db(db), m_table(table) {}

    QCoro::Task<qint64> softDelete(QString id) const;
    QCoro::Task<qint64> restore(QString id) const;
    // Deleted outright when `isFromDB` (the service never had the row), else expunged.
    QCoro::Task<qint64> erase(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteFromDB(QString id) const;
    QCoro::Task<qint64> deleteByBook(QString bookId) const;
    // How many rows wait for upload.
    QCoro::Task<qint64> countDirty() const;
    // The highest sort among the book's rows that are not erased; `none` without any.
    QCoro::Task<qint64> maxSort(QString bookId, qint64 none) const;

protected:
    // `values` in the order of `columns`, id first.
    QCoro::Task<qint64> insertValues(SqlName columns, core::SqlArgs values) const;
    QCoro::Task<qint64> updateValues(SqlName columns, core::SqlArgs values) const;
    QCoro::Task<core::SqlRows> selectById(QString id) const;
    QCoro::Task<core::SqlRows> select(QueryConditionBuilder where, SqlName orderBy) const;

private:
    TBBase m_db;
    SqlName m_table;
};

// Throws the ArgumentError an insert without an id gets.
void syncedRowRequireId(const QString &id);

// The insert of one row of the table, every column in the order its `values` gives.
template<typename Entity>
QString syncedRowInsertStatement(const SyncedTable<Entity> &table)
{
    const QString columns = table.columns.text();
    return QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
        .arg(table.name.text(), columns, mapper::placeholders(columns.count(QLatin1Char(',')) + 1));
}

// The whole life cycle of one table's records. Its tasks may outlive the object, not the
// table description (keep that a constant) nor a record being written.
template<typename Entity>
class SyncedRowLifeCycle : public SyncedRowStatements {
public:
    SyncedRowLifeCycle(const TBBase &db, const SyncedTable<Entity> &table)
        : SyncedRowStatements(db, table.name), m_spec(&table)
    {
    }

    // `entity` is stamped in place and must outlive the task. A merged row is a service
    // row adopted as a local change: dirty, but with its own times.
    QCoro::Task<qint64> insert(Entity &entity, bool isSyncData, bool isMergeData = false) const;
    // Every column but id.
    QCoro::Task<qint64> update(Entity &entity, bool isSyncData) const;
    QCoro::Task<std::optional<Entity>> find(QString id) const;
    QCoro::Task<QList<Entity>> list(QueryConditionBuilder where, SqlName orderBy) const;

private:
    const SyncedTable<Entity> *m_spec;
};

template<typename Entity>
QCoro::Task<qint64> SyncedRowLifeCycle<Entity>::insert(Entity &entity, bool isSyncData, bool isMergeData) const
{
    const SyncedTable<Entity> &spec = *m_spec;
    if (spec.requiresId) syncedRowRequireId(entity.id);
    if (spec.normalize) spec.normalize(entity);
    mapper::stampForWrite(entity, true, isSyncData, isMergeData);
    QCoro::Task<qint64> inserting = insertValues(spec.columns, spec.values(entity));
    co_return co_await std::move(inserting);
}

template<typename Entity>
QCoro::Task<qint64> SyncedRowLifeCycle<Entity>::update(Entity &entity, bool isSyncData) const
{
    const SyncedTable<Entity> &spec = *m_spec;
    if (spec.normalize) spec.normalize(entity);
    mapper::stampForWrite(entity, false, isSyncData);
    QCoro::Task<qint64> updating = updateValues(spec.columns, spec.values(entity));
    co_return co_await std::move(updating);
}

template<typename Entity>
QCoro::Task<std::optional<Entity>> SyncedRowLifeCycle<Entity>::find(QString id) const
{
    QCoro::Task<core::SqlRows> reading = selectById(std::move(id));
    const core::SqlRows rows = co_await std::move(reading);
    co_return mapper::firstRecord<Entity>(rows);
}

template<typename Entity>
QCoro::Task<QList<Entity>> SyncedRowLifeCycle<Entity>::list(QueryConditionBuilder where, SqlName orderBy) const
{
    QCoro::Task<core::SqlRows> reading = select(std::move(where), orderBy);
    const core::SqlRows rows = co_await std::move(reading);
    co_return mapper::records<Entity>(rows);
}
