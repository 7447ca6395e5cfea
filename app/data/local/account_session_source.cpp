/*
 * Holds the process-wide session source and creates a logged-out one whenever the slot is empty.
 */
#include "data/local/account_session_source.h"

#include "core/singletons.h"

namespace {
std::shared_ptr<AccountSessionSource> &accountSessionSourceSlot()
{
    static std::shared_ptr<AccountSessionSource> source;
    return source;
}
const bool kAccountSessionSourceReset = core::registerSingletonReset([] { accountSessionSourceSlot().reset(); });
} // namespace

AccountSessionSource &AccountSessionSource::current()
{
    auto &s = accountSessionSourceSlot();
    if (!s) s = std::make_shared<SimpleAccountSessionSource>();
    // The slot keeps the ownership: don't hold this reference across an install or a reset, which
    // let the source go.
    return *s;
}

void AccountSessionSource::install(std::shared_ptr<AccountSessionSource> source)
{
    accountSessionSourceSlot() = std::move(source);
}
