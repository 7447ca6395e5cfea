#include "data/local/local_data_progress.h"

#include "core/singletons.h"

namespace {
LocalDataProgress::Ptr &slot()
{
    static LocalDataProgress::Ptr progress;
    return progress;
}
const bool kReset = core::registerSingletonReset([] { slot().reset(); });
} // namespace

LocalDataProgress::Ptr LocalDataProgress::current()
{
    return slot();
}

void LocalDataProgress::setCurrent(Ptr progress)
{
    if (slot() == progress) return;
    slot() = progress;
    eventBus.fire(LocalDataProgressChangedEvent(std::move(progress)));
}
