#pragma once

// The random-name database: "name_database.db" beside the writer databases, shared by
// every account and the guest. The editor's name generator reads it; seeding rewrites
// it from the bundled list.
//
// Every access runs alone: each one is an exclusive section of the database's own
// gate, so an access waits for the one before it and for a withClosedDatabase under
// way. The file is opened lazily by the first access after start-up or after
// withClosedDatabase; a failed opening leaves nothing behind and the next access tries
// again.

#include "core/sqlite/sqlite_database.h"
#include "data/local/database_operation_gate.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class NameDB {
public:
    using Handle = std::shared_ptr<core::SqliteDatabase>;
    static constexpr int kSchemaVersion = 1;

    static NameDB &instance();

    // Runs `action(handle)` alone, opening the file first when it is not open.
    template<typename F>
    auto useDatabase(F action) -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
    {
        return useDatabaseImpl<F>(std::move(action));
    }

    // Runs `action()` alone with the file closed (for copying it); the next access
    // opens it again.
    template<typename F>
    auto withClosedDatabase(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
    {
        return withClosedDatabaseImpl<F>(std::move(action));
    }

    // "<application support>/vrek_db/name_database.db".
    static QString databasePath();
    // Whether the file is open now (it is between accesses once opened).
    static bool isOpen();

    static QCoro::Task<Handle> _initDB();
    // The schema steps; they run on the database thread inside the opening's
    // exclusive transaction.
    static void _onCreateDB(core::SqliteConnection &db, int version);
    static void _onUpgradeDB(core::SqliteConnection &db, int oldVersion, int newVersion);

    DatabaseOperationGate &gate() { return m_gate; }
    // Whether an access is running or waiting (the start-up seeding may still be).
    bool isBusy() const { return m_sections > 0; }

    NameDB(const NameDB &) = delete;
    NameDB &operator=(const NameDB &) = delete;

private:
    NameDB() = default;

    // The public templates hand their arguments to these coroutines (GCC 12 mishandles
    // a temporary passed straight into a coroutine's by-value parameter).
    template<typename F>
    auto useDatabaseImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>;
    template<typename F>
    auto withClosedDatabaseImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>;

    // Inside a section only: the open handle, opened now when the slot is empty.
    static QCoro::Task<Handle> _openedHandle();
    // Inside a section only: closes the handle and empties the slot.
    static QCoro::Task<void> _closeHandle();

    DatabaseOperationGate m_gate;
    qint64 m_sections = 0;
};

template<typename F>
auto NameDB::useDatabaseImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
{
    using R = typename std::invoke_result_t<F &, Handle>::value_type;
    auto section = [&action]() -> QCoro::Task<R> {
        QCoro::Task<Handle> opening = _openedHandle();
        Handle db = co_await opening;
        QCoro::Task<R> work = action(db);
        co_return co_await work; // also for void: co_return of a void expression
    };
    QCoro::Task<R> running = m_gate.exclusive(section);
    ++m_sections;
    struct SectionCount {
        qint64 &count;
        ~SectionCount() { --count; }
    } counted{m_sections};
    co_return co_await running;
}

template<typename F>
auto NameDB::withClosedDatabaseImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
{
    using R = typename std::invoke_result_t<F &>::value_type;
    auto section = [&action]() -> QCoro::Task<R> {
        QCoro::Task<void> closing = _closeHandle();
        co_await closing;
        QCoro::Task<R> work = action();
        co_return co_await work;
    };
    QCoro::Task<R> running = m_gate.exclusive(section);
    co_return co_await running;
}
