#include "data/sync/sync_engine_neighbours.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/local/local_data_progress.h"
#include "data/sync/content_visibility_sync.h"

bool SyncEngineNeighbours::canOpenLocalContent() const
{
    return isSessionReady() && isAccountDataReady() && !LocalDataProgress::busy();
}

namespace {

class ProductionSyncNeighbours final : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return Account::instance().isLogin(); }
    std::optional<qint64> userId() const override { return Account::instance().userId(); }
    qint64 sessionGeneration() const override { return Account::instance().sessionGeneration(); }
    bool isSessionReady() const override { return Account::instance().sessionReady(); }
    bool isAccountDataReady() const override { return Account::instance().accountDataReady(); }
    // The account's own tests, and the progress overlay of this process as well: the
    // account learns of it only through a hook that may not be wired.
    bool canOpenLocalContent() const override
    {
        return Account::instance().canOpenLocalContent() && !LocalDataProgress::busy();
    }
    bool canSyncAccountData() const override
    {
        return Account::instance().canSyncAccountData() && !LocalDataProgress::busy();
    }

    // PendingSaveUtil.flushAll: the one slot the editors fill, shared with the account
    // session's own flush.
    QCoro::Task<void> flushPendingSaves() override
    {
        const auto flush = Account::instance().hooks().flushPendingSaves;
        if (!flush) co_return;
        QCoro::Task<> flushing = flush();
        co_await flushing;
    }

    void startContentVisibilitySync() override
    {
        core::spawnDetached(ContentVisibilitySync::run(false), QStringLiteral("SyncUtil.contentVisibilitySync"));
    }

    // The run's own visibility step: upload only after a good run of the content kinds.
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool push) override
    {
        QCoro::Task<bool> running = ContentVisibilitySync::run(push);
        const bool ok = co_await running;
        co_return ContentVisibilityRunOutcome{ok, ok ? QString() : ContentVisibilitySync::error()};
    }
};

} // namespace

std::shared_ptr<SyncEngineNeighbours> SyncEngineNeighbours::production()
{
    return std::make_shared<ProductionSyncNeighbours>();
}
