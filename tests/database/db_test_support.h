#pragma once

// Helpers of the database tests: running a Task to its end on the test thread (the
// database threads hand their results back through its event loop), a driven
// account session, raw connections for building fixture files and a schema dump.

#include "core/sqlite/sqlite_connection.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace dbtest {

// The session of fixture statements, and of mappers under test whose case is not about
// sessions: always current. Cases about the session rule capture their own.
inline WriterSession unscoped()
{
    return WriterSession::unscoped();
}

// Spins the event loop until `done` holds; false after `timeoutMs` (a hang is a failure,
// not a stuck test run).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// Runs `task` to its end and gives its value (or rethrows its exception).
template<typename T>
T run(QCoro::Task<T> task)
{
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace(0);
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto wrapper = body();
    if (!spinUntil([&] { return finished; })) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Lets queued deliveries run (a few turns of the event loop).
void drainEvents();

// A session source the test drives; installed for the current test.
std::shared_ptr<SimpleAccountSessionSource> installAccount();

// A raw connection on the test thread, for fixtures and inspection.
std::unique_ptr<core::SqliteConnection> openRaw(const QString &path);

// The schema of a file as text: tables with their columns (in file order, or sorted
// by name when `sortColumns`), indexes, triggers, the usage row and user_version.
QString schemaDump(core::SqliteConnection &db, bool sortColumns);
// sortColumns also leaves the usage row's bytes out: a dump for comparing schemas.
QString schemaDumpOf(const QString &path, bool sortColumns);
// The lines only one side has ("- " expected, "+ " actual); empty when equal as sets.
QString lineDiff(const QString &expected, const QString &actual);

QStringList tableNames(core::SqliteConnection &db);
QStringList indexNames(core::SqliteConnection &db);
QStringList triggerNames(core::SqliteConnection &db);
qint64 count(core::SqliteConnection &db, const QString &sqlOrTable);

// Captures Qt's log lines (where LogUtil writes) while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &fragment) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous;
};

} // namespace dbtest
