#include "data/account/account_hooks.h"

#include "data/local/writer_db.h"

#include <stdexcept>

namespace {
QCoro::Task<> nothing()
{
    co_return;
}
} // namespace

AccountHooks AccountHooks::defaults()
{
    AccountHooks hooks;
    hooks.flushPendingSaves = nothing;
    hooks.clearCorrectionForAccountChange = nothing;
    // Two calls deep: the outer one hands out the step, and the step ignores its `stillEnding`
    // test because there is nothing to drain.
    hooks.preparePetSessionEnd = [] {
        return SessionEndStep([](std::function<bool()>) { return nothing(); });
    };
    hooks.closeSocket = [] {};
    hooks.connectSocket = [] {};
    hooks.sealGuestData = [](qint64) { return nothing(); };
    hooks.migrateGuestData = [](bool, qint64) -> QCoro::Task<GuestMigrationResult> {
        // The merge is the local database's (installGuestDataHooks, at start-up); before
        // it is installed nothing is merged and the intent stays for the next login.
        GuestMigrationResult result;
        result.syncAllowed = true;
        // Carried in the result, not thrown, as the merge's contract demands.
        result.error = std::make_exception_ptr(std::logic_error("游客数据合并尚未安装"));
        co_return result;
    };
    hooks.hasPendingGuestMigration = [](qint64) -> QCoro::Task<bool> { co_return false; };
    hooks.closeOnlineDB = []() -> QCoro::Task<> {
        QCoro::Task<> closing = WriterDB::instance().closeOnlineDB();
        co_await closing;
    };
    hooks.setLocalDataProgress = [](std::optional<LocalDataProgressValue>) {};
    hooks.localDataProgressBusy = [] { return false; };
    hooks.clearAppLock = nothing;
    return hooks;
}
