#include "data/account/account_hooks.h"

#include "data/local/writer_db.h"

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
    hooks.preparePetSessionEnd = [] {
        return SessionEndStep([](std::function<bool()>) { return nothing(); });
    };
    hooks.closeSocket = [] {};
    hooks.connectSocket = [] {};
    hooks.sealGuestData = [](qint64) { return nothing(); };
    hooks.migrateGuestData = [](bool, qint64) -> QCoro::Task<GuestMigrationResult> {
        // No merge exists in this build: say so, and keep everything for a later one.
        GuestMigrationResult result;
        result.syncAllowed = true;
        result.error = std::make_exception_ptr(std::runtime_error("游客数据合并暂不可用"));
        co_return result;
    };
    hooks.hasPendingGuestMigration = [](qint64) -> QCoro::Task<bool> { co_return false; };
    hooks.snapshotDiagnosticFiles = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("数据库诊断快照暂不可用");
        co_return QString();
    };
    hooks.closeOnlineDB = []() -> QCoro::Task<> {
        QCoro::Task<> closing = WriterDB::instance().closeOnlineDB();
        co_await closing;
    };
    hooks.setLocalDataProgress = [](std::optional<LocalDataProgressValue>) {};
    hooks.localDataProgressBusy = [] { return false; };
    hooks.clearAppLock = nothing;
    hooks.syncHasActiveOperation = [] { return false; };
    return hooks;
}
