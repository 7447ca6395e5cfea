#pragma once

// The sync engine's neighbours for tests that run whole syncs of one logged-in account:
// the session and its data are ready, no editor holds unsaved text, and the visibility
// sync succeeds without asking the service. Header only: the device processes the
// two-device tests start use it without the test support library.

#include "data/local/account_session_source.h"
#include "data/sync/sync_engine_neighbours.h"

#include <functional>
#include <memory>

namespace testenv {

class SettledSyncNeighbours : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return account->isLogin(); }
    std::optional<qint64> userId() const override { return account->userId(); }
    qint64 sessionGeneration() const override { return account->sessionGeneration(); }
    bool isSessionReady() const override { return true; }
    bool isAccountDataReady() const override { return true; }
    bool canSyncAccountData() const override { return isLogin(); }
    QCoro::Task<void> flushPendingSaves() override
    {
        if (!flush) co_return;
        QCoro::Task<void> flushing = flush();
        co_await flushing;
    }
    void startContentVisibilitySync() override {}
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool) override
    {
        co_return ContentVisibilityRunOutcome{true, {}};
    }

    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    // What the editors' flush does (nothing unless a test says).
    std::function<QCoro::Task<void>()> flush;
};

} // namespace testenv
