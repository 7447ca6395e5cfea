#include "data/sync/sync_engine_neighbours.h"

#include "data/local/account_session_source.h"
#include "data/local/local_data_progress.h"
#include "event/app_events.h"

bool SyncEngineNeighbours::canOpenLocalContent() const
{
    return isSessionReady() && isAccountDataReady() && !LocalDataProgress::busy();
}

namespace {

class ProductionNeighbours final : public SyncEngineNeighbours {
public:
    ProductionNeighbours()
    {
        // The account session source carries no readiness of its own: a guest owes
        // nothing and is ready at once; a login is ready once its ready event came for
        // the current generation, and its data once the login has finished after that.
        m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>(
            [this](const AccountSessionReadyEvent &event) { m_readyGeneration = event.generation; }));
        m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) {
            if (isSessionReady()) m_dataReadyGeneration = sessionGeneration();
        }));
    }

    bool isLogin() const override { return AccountSessionSource::current().isLogin(); }
    std::optional<qint64> userId() const override { return AccountSessionSource::current().userId(); }
    qint64 sessionGeneration() const override { return AccountSessionSource::current().sessionGeneration(); }
    bool isSessionReady() const override
    {
        return !isLogin() || m_readyGeneration == sessionGeneration();
    }
    bool isAccountDataReady() const override
    {
        return !isLogin() || m_dataReadyGeneration == sessionGeneration();
    }
    bool canSyncAccountData() const override { return isLogin() && canOpenLocalContent(); }

    // No editor exists in this build, so nothing can be waiting to be saved.
    QCoro::Task<void> flushPendingSaves() override { co_return; }
    // Content visibility has no sync of its own in this build.
    void startContentVisibilitySync() override {}

private:
    std::vector<EventSubscription> m_subscriptions;
    std::optional<qint64> m_readyGeneration;
    std::optional<qint64> m_dataReadyGeneration;
};

} // namespace

std::shared_ptr<SyncEngineNeighbours> SyncEngineNeighbours::production()
{
    return std::make_shared<ProductionNeighbours>();
}
