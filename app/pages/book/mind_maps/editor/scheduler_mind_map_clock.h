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
    int startOneShot(int ms, std::function<void()> callback) override;
    void cancel(int id) override { m_timers.erase(id); }

private:
    int m_lastId = 0;
    std::map<int, core::TimerHandle> m_timers;
};
