/*
 * Runs raw SQL for the mappers: each method packs its statement into a lambda, _withDatabase runs
 * that on the transaction or the current database, and logged wraps the resulting task to report a
 * failure.
 */
#include "data/local/tb_base.h"

QCoro::Task<core::SqlRows> TBBase::rawQuery(QString sql, core::SqlArgs args) const
{
    // The lambda owns sql and args and lives in the coroutine frame of _withDatabase until the
    // statement ends, so the inner by-reference capture stays valid.
    return logged("rawQuery", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.query(sql, args); });
    }));
}

QCoro::Task<void> TBBase::rawQueryEach(QString sql, core::SqlArgs args,
                                       std::function<void(const core::SqliteRowCursor &)> onRow) const
{
    auto each = [sql = std::move(sql), args = std::move(args), onRow = std::move(onRow)](core::SqliteExecutor &db) {
        // Captures copies, so step does not depend on the lambda around it once it is moved into
        // withConnection.
        std::function<void(core::SqliteConnection &)> step = [sql, args, onRow](core::SqliteConnection &c) {
            c.forEachRow(sql, args, onRow);
        };
        return db.withConnection(std::move(step));
    };
    // Logs under the same name as rawQuery, so a failure of either reads alike.
    return logged("rawQuery", _withDatabase(std::move(each)));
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
    // The qint64 result type is deduced by _withDatabase from the task this lambda returns.
    return logged("rawDelete", _withDatabase([sql = std::move(sql), args = std::move(args)](core::SqliteExecutor &db) {
        return _measureExecutionTime([&] { return db.remove(sql, args); });
    }));
}
