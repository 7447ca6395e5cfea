#include "data/sync/content_visibility_sync_scheduler.h"

#include "core/singletons.h"
#include "data/sync/content_visibility_sync.h"
#include "data/sync/sync_util.h"

namespace {

std::shared_ptr<ContentVisibilitySyncScheduler> &visibilitySchedulerSlot()
{
    static std::shared_ptr<ContentVisibilitySyncScheduler> scheduler;
    return scheduler;
}

const bool kVisibilitySchedulerReset = core::registerSingletonReset([] { visibilitySchedulerSlot().reset(); });

// The session a run may belong to: the generation while the account may sync, else
// none.
std::optional<qint64> visibilitySessionKey()
{
    const std::shared_ptr<SyncEngineNeighbours> neighbours = SyncUtil::currentNeighbours();
    if (!neighbours->canSyncAccountData()) return std::nullopt;
    return neighbours->sessionGeneration();
}

// Handed to the shared operation when a caller only joins it: never called then.
QCoro::Task<bool> visibilityJoinOnly()
{
    co_return false;
}

} // namespace

std::shared_ptr<ContentVisibilitySyncScheduler> ContentVisibilitySyncScheduler::instance()
{
    auto &slot = visibilitySchedulerSlot();
    if (!slot) slot = std::make_shared<ContentVisibilitySyncScheduler>();
    return slot;
}

QCoro::Task<bool> ContentVisibilitySyncScheduler::run(bool push)
{
    auto self = shared_from_this();
    const std::optional<qint64> key = visibilitySessionKey();
    if (!key) co_return true;
    if (self->isRunning() && self->m_key == key) {
        core::SharedOperation<bool>::Factory join = visibilityJoinOnly;
        QCoro::Task<bool> joined = self->m_operation->run(std::move(join));
        if (!push || self->m_push) co_return co_await joined;
        QCoro::Task<bool> after = self->_pushAfter(std::move(joined), *key);
        co_return co_await after;
    }
    // A fresh operation; one of another session keeps running on its own and stops at
    // its next session test.
    self->m_operation = std::make_shared<core::SharedOperation<bool>>();
    self->m_key = key;
    self->m_push = push;
    core::SharedOperation<bool>::Factory start = [push] { return ContentVisibilitySync::_run(push); };
    QCoro::Task<bool> started = self->m_operation->run(std::move(start));
    co_return co_await started;
}

QCoro::Task<bool> ContentVisibilitySyncScheduler::_pushAfter(QCoro::Task<bool> running, qint64 key)
{
    auto self = shared_from_this();
    try {
        co_await std::move(running);
    } catch (...) {
        // The run's own failures are its business; the upload still follows.
    }
    if (visibilitySessionKey() != key) co_return false;
    QCoro::Task<bool> again = self->run(true);
    co_return co_await again;
}
