#include "data/local/tb_base.h"

QCoro::Task<core::SqlRows> TBBase::rawQuery(QString sql, core::SqlArgs args) const
{
    return logged("rawQuery", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.query(sql, args); });
    }));
}

QCoro::Task<qint64> TBBase::rawInsert(QString sql, core::SqlArgs args) const
{
    return logged("rawInsert", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.insert(sql, args); });
    }));
}

QCoro::Task<qint64> TBBase::rawUpdate(QString sql, core::SqlArgs args) const
{
    return logged("rawUpdate", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.update(sql, args); });
    }));
}

QCoro::Task<qint64> TBBase::rawDelete(QString sql, core::SqlArgs args) const
{
    return logged("rawDelete", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.remove(sql, args); });
    }));
}
