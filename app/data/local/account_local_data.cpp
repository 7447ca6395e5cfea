/*
 * Keeps one shared implementation in a slot that is filled on first use and emptied by the
 * singleton reset. The default one compares the caller's generation and user with the current
 * session, and refuses while guest data is busy, before it hands the copying to WriterDB.
 */
#include "data/local/account_local_data.h"

#include "core/singletons.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_db.h"
#include "utils/state_error.h"

namespace {

class DefaultAccountLocalData final : public AccountLocalData {
public:
    bool canOpenLocalContent() const override { return !WriterDB::instance().guestDataBusy(); }

    QCoro::Task<QString> snapshotForDiagnosis(QString targetFolder, qint64 generation,
                                              qint64 activeUserId) override
    {
        checkSnapshotSession(generation, activeUserId);
        QCoro::Task<QString> snapshot = WriterDB::instance().snapshotDiagnosticFiles(targetFolder);
        QString folder = co_await snapshot;
        co_return folder;
    }

private:
    static void checkSnapshotSession(qint64 generation, qint64 activeUserId)
    {
        const AccountSessionSource &account = AccountSessionSource::current();
        // Logged out counts as user 0 even if an id is still cached: with 42 cached, a request for
        // 0 matches and one for 42 throws.
        const qint64 user = account.isLogin() ? account.userId().value_or(0) : 0;
        // The generation also catches the same user logging out and in again, where the id alone
        // would match.
        if (account.sessionGeneration() != generation || user != activeUserId || WriterDB::instance().guestDataBusy())
            throw StateError(QStringLiteral("账号状态已变更，请重新导出"));
    }
};

std::shared_ptr<AccountLocalData> &accountLocalDataSlot()
{
    static std::shared_ptr<AccountLocalData> implementation;
    return implementation;
}

const bool kAccountLocalDataReset = core::registerSingletonReset([] { accountLocalDataSlot().reset(); });

} // namespace

std::shared_ptr<AccountLocalData> AccountLocalData::current()
{
    auto &slot = accountLocalDataSlot();
    if (!slot) slot = std::make_shared<DefaultAccountLocalData>();
    return slot;
}

void AccountLocalData::install(std::shared_ptr<AccountLocalData> implementation)
{
    accountLocalDataSlot() = std::move(implementation);
}
