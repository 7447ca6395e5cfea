#include "utils/pending_save_util.h"

#include "core/async.h"
#include "core/singletons.h"

#include <exception>
#include <utility>
#include <vector>

namespace {

struct PendingSaveEntry {
    const void *owner = nullptr;
    PendingSaveUtil::Callback callback;
};

struct PendingSaveRegistry {
    std::vector<PendingSaveEntry> entries;
    // Completes when the last flush requested has finished (its error absorbed); a new
    // flush waits on it, so flushes run one after another in call order.
    core::Completer<void> tail;

    PendingSaveRegistry() { tail.complete(); }
};

PendingSaveRegistry &pendingSaveRegistry()
{
    static PendingSaveRegistry registry;
    static const bool registered = core::registerSingletonReset([] { pendingSaveRegistry() = PendingSaveRegistry(); });
    Q_UNUSED(registered);
    return registry;
}

QCoro::Task<> pendingSaveRunAfter(core::Completer<void> previous, core::Completer<void> done)
{
    co_await previous; // never fails: a tail only ever completes
    // A snapshot: callbacks that register or leave while one runs do not change this run,
    // and a callback that removes its own owner still runs.
    const std::vector<PendingSaveEntry> snapshot = pendingSaveRegistry().entries;
    std::exception_ptr firstError;
    for (const PendingSaveEntry &entry : snapshot) {
        if (!entry.callback) continue;
        try {
            QCoro::Task<> flush = entry.callback();
            co_await std::move(flush);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) done.fail(firstError);
    else done.complete();
}

QCoro::Task<> pendingSaveAbsorb(core::Completer<void> flush, core::Completer<void> tail)
{
    try {
        co_await flush;
    } catch (...) {
        // The caller of that flush sees its error; the queue goes on.
    }
    tail.complete();
}

} // namespace

void PendingSaveUtil::registerSave(const void *owner, Callback callback)
{
    auto &entries = pendingSaveRegistry().entries;
    for (PendingSaveEntry &entry : entries) {
        if (entry.owner == owner) {
            entry.callback = std::move(callback);
            return;
        }
    }
    entries.push_back({owner, std::move(callback)});
}

void PendingSaveUtil::unregister(const void *owner)
{
    auto &entries = pendingSaveRegistry().entries;
    std::erase_if(entries, [owner](const PendingSaveEntry &entry) { return entry.owner == owner; });
}

bool PendingSaveUtil::isRegistered(const void *owner)
{
    for (const PendingSaveEntry &entry : pendingSaveRegistry().entries)
        if (entry.owner == owner) return true;
    return false;
}

QCoro::Task<> PendingSaveUtil::flushAll()
{
    auto &registry = pendingSaveRegistry();
    core::Completer<void> previous = registry.tail;
    core::Completer<void> done;
    core::Completer<void> nextTail;
    registry.tail = nextTail;
    QCoro::Task<> run = pendingSaveRunAfter(previous, done);
    core::spawnDetached(std::move(run), QStringLiteral("PendingSaveUtil.flushAll"));
    QCoro::Task<> absorb = pendingSaveAbsorb(done, nextTail);
    core::spawnDetached(std::move(absorb), QStringLiteral("PendingSaveUtil.flushAll"));
    co_await done;
}
