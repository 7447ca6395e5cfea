#pragma once

// The sync engine's neighbours as a test drives them: an account session source the
// test logs in and out, readiness flags it sets, and the editors' flush and the
// visibility sync as counters (a flush can run work the test supplies).

#include "data/local/account_session_source.h"
#include "data/sync/sync_engine_neighbours.h"

#include <functional>
#include <memory>

namespace testenv {

class SyncNeighboursDouble final : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return account->isLogin(); }
    std::optional<qint64> userId() const override { return account->userId(); }
    qint64 sessionGeneration() const override { return account->sessionGeneration(); }
    bool isSessionReady() const override { return sessionReady; }
    bool isAccountDataReady() const override { return accountDataReady; }
    bool canSyncAccountData() const override
    {
        return isLogin() && canOpenLocalContent() && !guestMergeRunning && syncAllowed;
    }
    QCoro::Task<void> flushPendingSaves() override;
    void startContentVisibilitySync() override { ++visibilitySyncs; }
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool push) override;

    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    bool sessionReady = true;
    bool accountDataReady = true;
    bool guestMergeRunning = false;
    bool syncAllowed = true;
    int visibilitySyncs = 0;
    int flushes = 0;
    // Runs inside every flush when set (a failure, or a wait the test controls).
    std::function<QCoro::Task<void>()> onFlush;
};

} // namespace testenv
