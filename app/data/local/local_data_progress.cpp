#include "data/local/local_data_progress.h"

#include "core/singletons.h"

namespace {
LocalDataProgress::Ptr &localDataProgressSlot()
{
    static LocalDataProgress::Ptr progress;
    return progress;
}
const bool kLocalDataProgressReset = core::registerSingletonReset([] { localDataProgressSlot().reset(); });
} // namespace

LocalDataProgress::Ptr LocalDataProgress::current()
{
    return localDataProgressSlot();
}

void LocalDataProgress::setCurrent(Ptr progress)
{
    if (localDataProgressSlot() == progress) return;
    localDataProgressSlot() = progress;
    eventBus.fire(LocalDataProgressChangedEvent(std::move(progress)));
}
