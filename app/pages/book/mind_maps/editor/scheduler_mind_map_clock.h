#pragma once

// The mind map engine's time and one-shot timers over the application's clock and
// scheduler, so that the engine's animations and delays run on virtual time in tests.

#include "core/clock.h"
#include "mind_map_engine/utils/mind_map_clock.h"

#include <map>
#include <memory>

class SchedulerMindMapClock : public mind_map::MindMapClock, public std::enable_shared_from_this<SchedulerMindMapClock> {
public:
    qint64 nowMs() const override { return core::Clock::instance().nowMs(); }
    int startOneShot(int ms, std::function<void()> callback) override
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
    void cancel(int id) override { m_timers.erase(id); }

private:
    int m_lastId = 0;
    std::map<int, core::TimerHandle> m_timers;
};
