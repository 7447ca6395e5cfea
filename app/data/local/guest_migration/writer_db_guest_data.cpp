// WriterDB's guest-data operations: sealing the guest database for an account and
// merging sealed copies into the account database.

#include "data/local/writer_db.h"

#include "core/async.h"
#include "data/account/account_hooks.h"
#include "data/local/guest_migration/guest_data_migration.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/sync/sync_identity_repair_util.h"
#include "utils/id_util.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Clears the busy flag on every way out of a guest-data section.
struct GuestDataBusyScope {
    // Needs a WriterDB that outlives the scope, as the destructor writes to it.
    explicit GuestDataBusyScope(WriterDB &db) : db(db) { db.setGuestDataBusy(true); }
    ~GuestDataBusyScope() { db.setGuestDataBusy(false); }
    WriterDB &db;
};

} // namespace

GuestMigrationStore WriterDB::_guestMigrationStore()
{
    return GuestMigrationStore(QDir(databaseFolder()).filePath(QStringLiteral("guest_migrations")));
}

bool WriterDB::hasPendingGuestMigration(qint64 userId)
{
    return !_guestMigrationStore().pending(userId).isEmpty();
}

// Captures without merging. Failures inside the gated section come back in the result, so they are
// rethrown here for callers that expect an exception.
QCoro::Task<void> WriterDB::sealGuestData(qint64 userId)
{
    QCoro::Task<GuestMigrationResult> sealing = _processGuestData(userId, true, false);
    const GuestMigrationResult result = co_await sealing;
    if (result.error) std::rethrow_exception(result.error);
}

// Unlike sealGuestData(), leaves a failure in result.error, so the caller can also read
// syncAllowed and archivePending.
QCoro::Task<GuestMigrationResult> WriterDB::migrateGuestData(qint64 userId, bool captureGuest)
{
    QCoro::Task<GuestMigrationResult> merging = _processGuestData(userId, captureGuest, true);
    co_return co_await merging;
}

// Seals the guest database if captureGuest is set, then merges the pending copies if migrate is
// set, holding both database gates. A wrong session throws directly; failures in the gated body
// are returned in the result.
QCoro::Task<GuestMigrationResult> WriterDB::_processGuestData(qint64 userId, bool captureGuest, bool migrate)
{
    // Keeps this object alive across the suspensions below.
    auto self = shared_from_this();
    const AccountSessionSource &account = AccountSessionSource::current();
    if (userId <= 0 || !account.isLogin() || account.userId() != userId) throw WriterDatabaseSessionChangedException();
    // Set before the first suspension and held until the coroutine ends, so the flag also covers
    // the wait for the gates.
    GuestDataBusyScope busy(*this);
    // Captured before anything is awaited, so identity repair receives the session this call
    // started in, not a later one.
    const WriterSession session = WriterSession::capture();

    QCoro::Task<void> foreignClosed = _closeOnlineDatabaseForOtherUser(userId);
    co_await foreignClosed;

    auto body = [self, userId, captureGuest, migrate, session]() -> QCoro::Task<GuestMigrationResult> {
        GuestMigrationResult result;
        result.syncAllowed = true;
        Handle accountDb;
        std::exception_ptr failure;
        try {
            const GuestMigrationStore store = _guestMigrationStore();
            // The guest database lies beside the store folder: for "x/guest_migrations" this gives
            // "x/writer_database_0.db".
            const QString guestFile =
                QDir(QFileInfo(store.directory()).absolutePath()).filePath(QStringLiteral("writer_database_0.db"));
            if (captureGuest && QFileInfo::exists(guestFile)) {
                QCoro::Task<Handle> opening = self->_getOfflineDatabase();
                const Handle guest = co_await opening;
                QCoro::Task<bool> looking = GuestMigrationCopy::hasData(guest);
                // A guest database without data is not sealed; its file and handle stay as they
                // are.
                if (co_await looking) {
                    // Checked before sealing, so a damaged database raises an error here instead
                    // of becoming a pending copy.
                    QCoro::Task<void> checking = GuestMigrationCopy::checkDatabase(guest);
                    co_await checking;
                    // Moves the write-ahead log into the main file and empties it, since capture()
                    // takes only the main file and refuses a non-empty "-wal".
                    QCoro::Task<core::SqlRows> checkpoint = guest->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                    const core::SqlRows rows = co_await checkpoint;
                    // The first column is SQLite's busy flag: 0 means the checkpoint was not
                    // blocked, while a row such as (1, 12, 5) stops the capture.
                    if (!rows.empty() && rows.front().value(0).toInt64() != 0)
                        throw GuestMigrationStateError(QStringLiteral("游客数据库正在写入，请稍后重试"));
                    // The next guest access opens a fresh file.
                    QCoro::Task<void> closing = self->_closeOfflineHandle();
                    // Must come before capture(): an open handle would follow the renamed file and
                    // could still write to the sealed copy.
                    co_await closing;
                    store.capture(guestFile, IDUtil::getId(), userId);
                }
            }
            if (migrate) {
                // A merge that ended between archiving and clean-up left its working
                // copy; its sealed file is archived, so no later run would remove it.
                const QStringList staleCopies = store.staleWorkingCopies(userId);
                for (const QString &stale : staleCopies) {
                    // A failed deletion is only logged. The file still meets the conditions of
                    // staleWorkingCopies(), so the next merge tries again.
                    try {
                        QCoro::Task<void> removing = GuestDataMigration::deleteCopyFile(stale);
                        co_await removing;
                    } catch (const std::exception &e) {
                        LogUtil::w(QStringLiteral("游客迁移已完成，工作副本清理待处理: ") + QString::fromUtf8(e.what()));
                    }
                }
                // Listed after the capture, so a database sealed just above is merged in this same
                // run.
                const QList<GuestMigrationSource> sources = store.pending(userId);
                // The account database is opened only when there is something to merge.
                if (!sources.isEmpty()) {
                    QCoro::Task<Handle> opening = self->_getOnlineDatabase(userId);
                    accountDb = co_await opening;
                    GuestDataMigration::PrepareIdentities prepare =
                        [userId, session](GuestDataMigration::Database copy, GuestDataMigration::Database account,
                                          GuestDataMigration::PreparedStep step) {
                            return SyncIdentityRepairUtil::regenerateOfflineDatabaseIdentities(
                                std::move(copy), std::move(account), std::move(step), userId, session);
                        };
                    GuestDataMigration migration(GuestDataMigration::openCopyFile, std::move(prepare),
                                                 GuestDataMigration::deleteCopyFile);
                    // An exception from one source ends the loop. It and the sources after it are
                    // not archived by this loop, so their sealed files remain for a later run.
                    for (const GuestMigrationSource &source : sources) {
                        LogUtil::i(QStringLiteral("开始恢复游客数据 migration=%1, userId=%2").arg(source.migrationId).arg(userId));
                        QCoro::Task<bool> running = migration.run(source, accountDb, userId);
                        const bool archived = co_await running;
                        // Once set it stays set: with three sources of which only the second is
                        // not archived, the result still reports a pending archive.
                        if (!archived) result.archivePending = true;
                        LogUtil::i(QStringLiteral("游客数据已导入 migration=%1, userId=%2, archived=%3，原始副本已保留")
                                       .arg(source.migrationId)
                                       .arg(userId)
                                       .arg(archived ? QStringLiteral("true") : QStringLiteral("false")));
                    }
                }
            }
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the exception is kept and the
            // database check runs after the handler.
            failure = std::current_exception();
        }
        if (!failure) co_return result;
        result.error = failure;
        result.stackTrace = core::describeException(failure);
        // Without an open account database its condition cannot be checked, so sync is held back.
        // This includes failures during the capture, before the account was opened.
        if (!accountDb || !accountDb->isOpen()) {
            result.syncAllowed = false;
        } else {
            std::exception_ptr damaged;
            try {
                QCoro::Task<void> checking = GuestMigrationCopy::checkDatabase(accountDb);
                co_await checking;
            } catch (...) {
                damaged = std::current_exception();
            }
            // A failed merge alone does not block sync; only a failed integrity check does.
            result.syncAllowed = !damaged;
            if (damaged)
                LogUtil::w(QStringLiteral("游客恢复后账号库检查未通过，暂不放行云同步: ") + core::describeException(damaged));
        }
        co_return result;
    };
    // Takes the online gate while the offline one is held, so the body runs with both. Other code
    // that needs both should take them in this order, or the two could wait on each other.
    auto inAccountGate = [self, body]() -> QCoro::Task<GuestMigrationResult> {
        QCoro::Task<GuestMigrationResult> section = self->m_onlineGate.exclusive(body);
        co_return co_await section;
    };
    QCoro::Task<GuestMigrationResult> guarded = m_offlineGate.exclusive(inAccountGate);
    co_return co_await guarded;
}
