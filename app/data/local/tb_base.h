#pragma once

// The base of every table mapper. A mapper built on a transaction runs each statement
// on that transaction; a mapper built without one runs each statement through
// WriterDB::useCurrentDatabase, under the session handle it was given. Either the
// transaction or the session must be given: there is no default mapper.
//
// Mappers hold only that (the transaction or the session) and are cheap to copy. A
// mapper method that awaits more than once copies the mapper first (`auto self =
// *this;`), so that `co_await TBSync(session).findLastSyncUsn()` and a task kept past the
// end of the statement that made it are both safe.

#include "core/sqlite/sqlite_database.h"
#include "data/local/writer_db.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

// An open transaction of a writer database and the session it was opened in.
struct WriterTransaction {
    std::shared_ptr<core::SqliteTransaction> transaction;
    WriterSession session;
};

struct TBTransactionOptions {
    // A body that gives the boolean false rolls back (and the result is false).
    bool rollbackOnFalse = false;
    // The session the transaction belongs to; it is checked before the transaction
    // starts, at each of its statements and before it commits. Always given.
    WriterSession session;
};

class TBBase {
public:
    explicit TBBase(WriterSession session) : m_session(std::move(session)) {}
    explicit TBBase(WriterTransaction transaction)
        : m_transaction(std::move(transaction)), m_session(m_transaction->session)
    {
    }

    const std::optional<WriterTransaction> &transaction() const { return m_transaction; }
    const WriterSession &session() const { return m_session; }

    // Runs `action(transaction)` in one transaction of the current database. Gives
    // true when it committed, false otherwise; never throws. A changed session gives
    // false silently; any other failure is logged ("runTransaction 失败: …").
    template<typename F>
    static QCoro::Task<bool> runTransaction(F action, TBTransactionOptions options)
    {
        return runTransactionImpl<F>(std::move(action), std::move(options));
    }

    // Positional "?" arguments; a failure is logged ("rawQuery 失败: …") and passed on,
    // except the session-changed error, which passes on silently.
    QCoro::Task<core::SqlRows> rawQuery(QString sql, core::SqlArgs args = {}) const;
    // The same query with each row handed to `onRow` on the database thread as it is
    // stepped, for long lists read straight into records; `onRow` must touch only what
    // it owns.
    QCoro::Task<void> rawQueryEach(QString sql, core::SqlArgs args,
                                   std::function<void(const core::SqliteRowCursor &)> onRow) const;
    // The row id of the last inserted row.
    QCoro::Task<qint64> rawInsert(QString sql, core::SqlArgs args = {}) const;
    // The number of rows changed / deleted.
    QCoro::Task<qint64> rawUpdate(QString sql, core::SqlArgs args = {}) const;
    QCoro::Task<qint64> rawDelete(QString sql, core::SqlArgs args = {}) const;

protected:
    // Runs `action(executor)` on the transaction, or through the current database.
    template<typename F>
    auto _withDatabase(F action) const
        -> QCoro::Task<typename std::invoke_result_t<F &, core::SqliteExecutor &>::value_type>;
    // A hook around every raw statement; it measures and logs nothing.
    template<typename F>
    static auto _measureExecutionTime(F action) -> std::invoke_result_t<F &>
    {
        return action();
    }

private:
    // Plain entry point above, coroutine here (see WriterDB for why).
    template<typename F>
    static QCoro::Task<bool> runTransactionImpl(F action, TBTransactionOptions options);
    template<typename R>
    static QCoro::Task<R> logged(const char *name, QCoro::Task<R> statement);

    std::optional<WriterTransaction> m_transaction;
    WriterSession m_session;
};

template<typename F>
auto TBBase::_withDatabase(F action) const
    -> QCoro::Task<typename std::invoke_result_t<F &, core::SqliteExecutor &>::value_type>
{
    // Copies first: the mapper may be a temporary that is gone after the first await.
    const std::optional<WriterTransaction> transaction = m_transaction;
    const WriterSession session = m_session;
    using R = typename std::invoke_result_t<F &, core::SqliteExecutor &>::value_type;
    if (transaction) {
        // Inside a transaction the gate was passed when it began; an ended session
        // still stops it from writing on.
        session.check();
        QCoro::Task<R> statement = action(*transaction->transaction);
        co_return co_await statement;
    }
    // Tasks are made in statements of their own: no temporary spans a co_await.
    QCoro::Task<R> statement =
        WriterDB::instance().useCurrentDatabase([&action](WriterDB::Handle db) { return action(*db); }, session);
    co_return co_await statement;
}

template<typename R>
QCoro::Task<R> TBBase::logged(const char *name, QCoro::Task<R> statement)
{
    try {
        co_return co_await std::move(statement);
    } catch (const WriterDatabaseSessionChangedException &) {
        throw;
    } catch (const std::exception &e) {
        LogUtil::e(QString::fromUtf8(name) + QStringLiteral(" 失败: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

template<typename F>
QCoro::Task<bool> TBBase::runTransactionImpl(F action, TBTransactionOptions options)
{
    using R = typename std::invoke_result_t<F &, WriterTransaction>::value_type;
    QString failure;
    try {
        auto body = [&action, &options](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            WriterTransaction scoped{std::move(txn), options.session};
            QCoro::Task<R> work = action(scoped);
            if constexpr (std::is_void_v<R>) {
                co_await work;
            } else {
                R result = co_await work;
                if constexpr (std::is_same_v<R, bool>) {
                    if (options.rollbackOnFalse && !result) throw std::logic_error("事务操作未完成");
                }
            }
            // Work of an ended session commits nothing.
            options.session.check();
        };
        auto inDatabase = [&body](WriterDB::Handle db) -> QCoro::Task<void> {
            QCoro::Task<void> transaction = db->transaction(body);
            co_await transaction;
        };
        QCoro::Task<void> running = WriterDB::instance().useCurrentDatabase(inDatabase, options.session);
        co_await running;
        co_return true;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    LogUtil::e(QStringLiteral("runTransaction 失败: ") + failure);
    co_return false;
}
