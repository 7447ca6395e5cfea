#include "pages/book/mind_maps/editor/scheduler_mind_map_clock.h"

int SchedulerMindMapClock::startOneShot(int ms, std::function<void()> callback)
{
    const int id = ++m_lastId;
    std::weak_ptr<SchedulerMindMapClock> weak = weak_from_this();
    m_timers[id] = core::Scheduler::instance().after(ms, [weak, id, callback = std::move(callback)] {
        auto self = weak.lock();
        if (!self) return;
        // The handle goes before the callback runs: it may start the next timer.
        if (auto it = self->m_timers.find(id); it != self->m_timers.end()) {
            it->second.release();
            self->m_timers.erase(it);
        }
        callback();
    });
    return id;
}
