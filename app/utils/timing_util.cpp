#include "utils/timing_util.h"

#include "core/clock.h"
#include "core/singletons.h"

#include <QHash>

#include <memory>

namespace {

// One map for the process, as the actions' timers must outlive any one caller.
QHash<TimingUtil::ActionKey, std::shared_ptr<core::TimerHandle>> &timers()
{
    static QHash<TimingUtil::ActionKey, std::shared_ptr<core::TimerHandle>> map;
    static const bool registered = core::registerSingletonReset([] { map.clear(); });
    Q_UNUSED(registered);
    return map;
}

} // namespace

void TimingUtil::debounce(const ActionKey &key, const std::function<void()> &action)
{
    auto &map = timers();
    const auto it = map.find(key);
    const bool swallowed = it != map.end() && (*it)->isActive();
    if (it != map.end()) {
        (*it)->cancel();
        map.erase(it);
    }

    // Started before the action runs, so an action that calls itself is swallowed.
    auto handle = std::make_shared<core::TimerHandle>();
    std::weak_ptr<core::TimerHandle> weak = handle;
    *handle = core::Scheduler::instance().after(kDebounceMs, [key, weak]() {
        auto &current = timers();
        const auto found = current.find(key);
        if (found != current.end() && *found == weak.lock()) {
            (*found)->release();
            current.erase(found);
        }
    });
    map.insert(key, handle);

    if (!swallowed && action) action();
}

bool TimingUtil::isWaiting(const ActionKey &key)
{
    const auto &map = timers();
    const auto it = map.find(key);
    return it != map.end() && (*it)->isActive();
}
