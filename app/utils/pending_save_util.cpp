/*
 * Keeps a process-wide list of save callbacks keyed by owner and runs them in registration order
 * on a flush. Flushing works on a copy, so the list may change while a callback is suspended.
 */
#include "utils/pending_save_util.h"

#include "core/singletons.h"

#include <exception>
#include <utility>
#include <vector>

namespace {

struct PendingSaveEntry {
    // Only compared as an address, never dereferenced. An owner should unregister before it dies,
    // or its callback stays in the list and is still run.
    const void *owner = nullptr;
    PendingSaveUtil::Callback callback;
};

std::vector<PendingSaveEntry> &pendingSaveEntries()
{
    static std::vector<PendingSaveEntry> entries;
    static const bool registered = core::registerSingletonReset([] { pendingSaveEntries().clear(); });
    Q_UNUSED(registered);
    return entries;
}

} // namespace

void PendingSaveUtil::registerSave(const void *owner, Callback callback)
{
    auto &entries = pendingSaveEntries();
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
    auto &entries = pendingSaveEntries();
    std::erase_if(entries, [owner](const PendingSaveEntry &entry) { return entry.owner == owner; });
}

bool PendingSaveUtil::isRegistered(const void *owner)
{
    for (const PendingSaveEntry &entry : pendingSaveEntries())
        if (entry.owner == owner) return true;
    return false;
}

QCoro::Task<> PendingSaveUtil::flushAll()
{
    // A snapshot: callbacks that register or leave while one runs do not change this flush.
    const std::vector<PendingSaveEntry> snapshot = pendingSaveEntries();
    std::exception_ptr firstError;
    for (const PendingSaveEntry &entry : snapshot) {
        if (!entry.callback) continue;
        try {
            // The snapshot lives in this coroutine's frame, so the callback and its captures
            // outlive the suspended task even if the owner unregisters meanwhile.
            QCoro::Task<> flush = entry.callback();
            co_await std::move(flush);
        } catch (...) {
            // If the second of three fails, the third still runs; later errors are dropped.
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}
