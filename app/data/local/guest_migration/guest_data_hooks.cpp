/*
 * Fills the slots of an AccountHooks with lambdas that forward to WriterDB for sealing, merging
 * and the pending check, and to LocalDataProgress for the progress display. Installing only stores
 * them; the work starts when a hook is called.
 */
#include "data/local/guest_migration/guest_data_hooks.h"

#include "data/account/account_hooks.h"
#include "data/local/local_data_progress.h"
#include "data/local/writer_db.h"

void installGuestDataHooks(AccountHooks &hooks)
{
    hooks.sealGuestData = [](qint64 userId) -> QCoro::Task<> {
        QCoro::Task<void> sealing = WriterDB::instance().sealGuestData(userId);
        co_await sealing;
    };
    hooks.migrateGuestData = [](bool captureGuest, qint64 userId) -> QCoro::Task<GuestMigrationResult> {
        // The hook takes the flag first and WriterDB the id first. Bool and qint64 convert
        // silently, so swapped arguments would still compile.
        QCoro::Task<GuestMigrationResult> merging = WriterDB::instance().migrateGuestData(userId, captureGuest);
        co_return co_await merging;
    };
    hooks.hasPendingGuestMigration = [](qint64 userId) -> QCoro::Task<bool> {
        co_return WriterDB::hasPendingGuestMigration(userId);
    };
    hooks.setLocalDataProgress = [](std::optional<LocalDataProgressValue> value) {
        if (!value) {
            LocalDataProgress::clear();
            return;
        }
        LocalDataProgress::setCurrent(LocalDataProgress::make(value->title, value->detail, value->current, value->total));
    };
    hooks.localDataProgressBusy = [] { return LocalDataProgress::busy(); };
}
