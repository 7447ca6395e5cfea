#pragma once

// The time and one-shot timers the controller's view animations and delayed re-centre
// run on. The application hands in an adaptor over its own clock and scheduler; tests a
// virtual one.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace mind_map {

class MindMapClock {
public:
    virtual ~MindMapClock() = default;
    virtual qint64 nowMs() const = 0;
    // Calls `callback` once after `ms` on the UI thread; the id cancels it.
    virtual int startOneShot(int ms, std::function<void()> callback) = 0;
    virtual void cancel(int id) = 0;
};

// Wall time and Qt timers of the calling thread's event loop.
std::shared_ptr<MindMapClock> systemMindMapClock();

} // namespace mind_map
