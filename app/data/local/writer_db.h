#pragma once

// The one access object of the writer databases: the guest's writer_database_0.db and
// one writer_database_<userId>.db per account, under "vrek_db" in the application
// data folder. Every table mapper reaches a database through it.
//
// Account switching is made safe three ways: each file sits behind a
// DatabaseOperationGate; every access checks that the account is still the one the
// access was started for; and a chain of work can carry a WriterSession handle
// (inCurrentSession) so that each of its later steps fails with
// WriterDatabaseSessionChangedException once the session has changed.

#include "core/sqlite/sqlite_database.h"
#include "data/local/account_session_source.h"
#include "data/local/database_operation_gate.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

class SchemaLog;
class GuestMigrationStore;
struct GuestMigrationResult;

class WriterDB : public std::enable_shared_from_this<WriterDB> {
public:
    using Handle = std::shared_ptr<core::SqliteDatabase>;
    static constexpr int kSchemaVersion = 17;

    static WriterDB &instance();

    // The account's database when logged in, else the guest's. The choice is made
    // once, at the call.
    template<typename F>
    auto useCurrentDatabase(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
    {
        return useCurrentDatabaseImpl<F>(std::move(action), std::move(session));
    }
    // The logged-in account's database only.
    template<typename F>
    auto useOnlineDatabase(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
    {
        return useOnlineDatabaseImpl<F>(std::move(action), std::move(session));
    }
    // The guest's database.
    template<typename F>
    auto useOfflineDatabase(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
    {
        return useOfflineDatabaseImpl<F>(std::move(action), std::move(session));
    }

    // Closes the account database once its operations have finished.
    QCoro::Task<void> closeOnlineDB();

    // Copies every local database file (the guest's, every account's, the random
    // names', the sealed guest copies) into `targetFolder` while no database operation
    // runs and each file is closed: the guest gate, then the account gate, then the
    // random-name database, each held alone for the whole copy. Gives the "vrek_db"
    // folder. The handles reopen on their next use. (database_diagnostic_export.cpp)
    QCoro::Task<QString> snapshotDiagnosticFiles(QString targetFolder);

    // Guest data (guest_migration/writer_db_guest_data.cpp). Sealing moves the closed
    // guest database into the store for `userId`; merging brings every sealed copy of
    // the user into the account database. Both need `userId` logged in (else the
    // session-changed error, nothing done) and hold the guest gate, then the account
    // gate, exclusively. sealGuestData rethrows a failure; migrateGuestData reports it
    // in the result.
    QCoro::Task<void> sealGuestData(qint64 userId);
    QCoro::Task<GuestMigrationResult> migrateGuestData(qint64 userId, bool captureGuest);
    // Reads only the store's folder listing; takes no gate.
    static bool hasPendingGuestMigration(qint64 userId);
    QCoro::Task<GuestMigrationResult> _processGuestData(qint64 userId, bool captureGuest, bool migrate);
    static GuestMigrationStore _guestMigrationStore();

    static void checkSessionScope(const WriterSession &session) { session.check(); }
    static bool isSessionScopeCurrent(const WriterSession &session) { return session.isCurrent(); }

    // Runs `action(session)` with a session handle captured now (nested in
    // `enclosing`); checks it before and after.
    template<typename F>
    static auto inCurrentSession(F action, WriterSession enclosing = WriterSession::unscoped())
        -> QCoro::Task<typename std::invoke_result_t<F &, WriterSession>::value_type>
    {
        return inCurrentSessionImpl<F>(std::move(action), std::move(enclosing));
    }

    DatabaseOperationGate &onlineGate() { return m_onlineGate; }
    DatabaseOperationGate &offlineGate() { return m_offlineGate; }
    // True while guest data is sealed or merged into an account.
    bool guestDataBusy() const { return m_guestDataBusy; }
    void setGuestDataBusy(bool busy) { m_guestDataBusy = busy; }
    Handle onlineDatabase() const { return m_onlineDatabase; }
    Handle offlineDatabase() const { return m_offlineDatabase; }

    // "vrek_db" in the application data folder; the file of a user (0: the guest).
    static QString databaseFolder();
    static QString databasePath(qint64 userId);
    // The manuscripts are the user's alone: the folder of `path` owner-only (0700),
    // the database file and its -journal, -wal and -shm companions 0600, created so
    // when missing and tightened when an older release left them looser.
    static void makeDatabaseFilesPrivate(const QString &path);

    // Opening and closing.
    QCoro::Task<Handle> _getOnlineDatabase(qint64 userId);
    QCoro::Task<Handle> _getOfflineDatabase();
    static QCoro::Task<Handle> _initDB(qint64 userId);
    QCoro::Task<void> _closeOnlineDatabaseForOtherUser(qint64 userId);
    QCoro::Task<void> _closeOnlineHandle();
    QCoro::Task<void> _closeOfflineHandle();

    // The schema steps (run on the database thread inside the opening's exclusive
    // transaction; see migration/writer_db_schema.cpp).
    static void _onCreateTable(core::SqliteConnection &db, int version, SchemaLog &log);
    static void _onUpgradeTable(core::SqliteConnection &db, int oldVersion, int newVersion, SchemaLog &log);
    static void _createTableIfMissing(core::SqliteConnection &db, const QString &table, const QString &createSql);
    static void _createIndex(core::SqliteConnection &db);
    static void _optimizeIndex(core::SqliteConnection &db, SchemaLog &log);
    static void _fixVolumeTableOfSort(core::SqliteConnection &db);
    static void _createMemoTables(core::SqliteConnection &db, SchemaLog &log);
    static void _addBookCoverPresetColumn(core::SqliteConnection &db, SchemaLog &log);
    static void _createCodeWordPlanTable(core::SqliteConnection &db);
    static void _createCharacterTables(core::SqliteConnection &db, SchemaLog &log);
    static void _createForeshadowTable(core::SqliteConnection &db, SchemaLog &log);
    static void _addChapterLastInputPositionColumns(core::SqliteConnection &db, SchemaLog &log);
    static void _createMindMapTable(core::SqliteConnection &db, SchemaLog &log);
    static void _addBookMindMapMarkerJsonColumn(core::SqliteConnection &db, SchemaLog &log);

    WriterDB(const WriterDB &) = delete;
    WriterDB &operator=(const WriterDB &) = delete;
    ~WriterDB();

private:
    WriterDB() = default;

    // The coroutines behind the public templates, which are plain functions: GCC 12
    // mishandles a temporary passed straight from one coroutine into another
    // coroutine's by-value parameter, so callers may write temporaries freely.
    template<typename F>
    auto useCurrentDatabaseImpl(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>;
    template<typename F>
    auto useOnlineDatabaseImpl(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>;
    template<typename F>
    auto useOfflineDatabaseImpl(F action, WriterSession session)
        -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>;
    template<typename F>
    static auto inCurrentSessionImpl(F action, WriterSession enclosing)
        -> QCoro::Task<typename std::invoke_result_t<F &, WriterSession>::value_type>;

    static QString applicationSupportDirectory();

    Handle m_offlineDatabase;
    std::optional<core::Completer<Handle>> m_offlineOpening;
    DatabaseOperationGate m_offlineGate;
    Handle m_onlineDatabase;
    std::optional<core::Completer<Handle>> m_onlineOpening;
    std::optional<qint64> m_onlineOpeningUserId;
    quint64 m_openingSerial = 0;
    quint64 m_onlineOpeningSerial = 0;
    quint64 m_offlineOpeningSerial = 0;
    DatabaseOperationGate m_onlineGate;
    bool m_guestDataBusy = false;
};

// ---- templates --------------------------------------------------------------------

template<typename F>
auto WriterDB::useCurrentDatabaseImpl(F action, WriterSession session)
    -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
{
    using R = typename std::invoke_result_t<F &, Handle>::value_type;
    auto self = shared_from_this();
    checkSessionScope(session);
    if (m_guestDataBusy) throw WriterDatabaseSessionChangedException();
    // Tasks are made in statements of their own (and not in the arms of a ?:): GCC 12
    // mishandles temporaries of such expressions in coroutines.
    if (AccountSessionSource::current().isLogin()) {
        QCoro::Task<R> online = self->useOnlineDatabase(std::move(action), session);
        co_return co_await online;
    }
    QCoro::Task<R> offline = self->useOfflineDatabase(std::move(action), session);
    co_return co_await offline;
}

template<typename F>
auto WriterDB::useOnlineDatabaseImpl(F action, WriterSession session)
    -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
{
    using R = typename std::invoke_result_t<F &, Handle>::value_type;
    auto self = shared_from_this();
    checkSessionScope(session);
    if (m_guestDataBusy) throw WriterDatabaseSessionChangedException();
    const auto &account = AccountSessionSource::current();
    const std::optional<qint64> userId = account.userId();
    if (!account.isLogin() || !userId) {
        const QString message = QStringLiteral("在线数据库初始化异常，用户未登录");
        LogUtil::e(message);
        throw std::runtime_error(message.toStdString());
    }
    QCoro::Task<void> otherUserClosed = self->_closeOnlineDatabaseForOtherUser(*userId);
    co_await otherUserClosed;
    auto admitted = [&]() -> QCoro::Task<R> {
            const auto &now = AccountSessionSource::current();
            if (!now.isLogin() || now.userId() != userId) throw WriterDatabaseSessionChangedException();
            checkSessionScope(session);
            QCoro::Task<Handle> opening = self->_getOnlineDatabase(*userId);
            Handle db = co_await opening;
            checkSessionScope(session);
            QCoro::Task<R> work = action(db);
            co_return co_await work;
        };
    // A closing gate refuses at once, before anything runs; to this caller that is a
    // session change. (Checked here rather than caught: nothing can change between
    // this check and run(), which follows without an await.)
    if (self->m_onlineGate.isClosing()) throw WriterDatabaseSessionChangedException();
    QCoro::Task<R> operation = self->m_onlineGate.run(admitted);
    co_return co_await operation;
}

template<typename F>
auto WriterDB::useOfflineDatabaseImpl(F action, WriterSession session)
    -> QCoro::Task<typename std::invoke_result_t<F &, Handle>::value_type>
{
    using R = typename std::invoke_result_t<F &, Handle>::value_type;
    auto self = shared_from_this();
    checkSessionScope(session); // the guest path does not look at guestDataBusy
    auto admitted = [&]() -> QCoro::Task<R> {
            checkSessionScope(session);
            QCoro::Task<Handle> opening = self->_getOfflineDatabase();
            Handle db = co_await opening;
            checkSessionScope(session);
            QCoro::Task<R> work = action(db);
            co_return co_await work;
        };
    // A closing gate refuses at once, before anything runs; to this caller that is a
    // session change. (Checked here rather than caught: nothing can change between
    // this check and run(), which follows without an await.)
    if (self->m_offlineGate.isClosing()) throw WriterDatabaseSessionChangedException();
    QCoro::Task<R> operation = self->m_offlineGate.run(admitted);
    co_return co_await operation;
}

template<typename F>
auto WriterDB::inCurrentSessionImpl(F action, WriterSession enclosing)
    -> QCoro::Task<typename std::invoke_result_t<F &, WriterSession>::value_type>
{
    using R = typename std::invoke_result_t<F &, WriterSession>::value_type;
    const WriterSession scope = WriterSession::capture(enclosing);
    checkSessionScope(scope);
    QCoro::Task<R> work = action(scope);
    if constexpr (std::is_void_v<R>) {
        co_await work;
        checkSessionScope(scope);
    } else {
        R result = co_await work;
        checkSessionScope(scope);
        co_return result;
    }
}
