#include "data/local/account_session_source.h"

#include "core/singletons.h"

namespace {
std::shared_ptr<AccountSessionSource> &slot()
{
    static std::shared_ptr<AccountSessionSource> source;
    return source;
}
const bool kReset = core::registerSingletonReset([] { slot().reset(); });
} // namespace

AccountSessionSource &AccountSessionSource::current()
{
    auto &s = slot();
    if (!s) s = std::make_shared<SimpleAccountSessionSource>();
    return *s;
}

void AccountSessionSource::install(std::shared_ptr<AccountSessionSource> source)
{
    slot() = std::move(source);
}
