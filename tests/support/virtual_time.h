#pragma once

// Virtual time for tests: a Clock and Scheduler whose time moves only when the test
// says so. Due work runs in order of due time, then of scheduling.

#include "core/clock.h"

#include <QMap>
#include <QSet>

#include <functional>
#include <memory>

namespace testenv {

class VirtualTime final : public core::Clock, public core::Scheduler {
public:
    // Wall clock starts at `startMs` (default 2026-01-05 09:00 UTC+8); monotonic at 0.
    explicit VirtualTime(qint64 startMs = 1767574800000);

    qint64 nowMs() const override { return m_wallStart + m_elapsed; }
    qint64 monotonicMs() const override { return m_elapsed; }

    // Moves time forward by `ms`, running every timer that falls due on the way
    // (and what those schedule within the window), then the posted work.
    void advance(qint64 ms);
    // Runs posted and next-frame work (and what it posts) without moving time.
    void runPending();
    // Sets the wall clock without running timers (a clock change, DST, a jump).
    void setWallClock(qint64 ms) { m_wallStart = ms - m_elapsed; }

    int pendingTimers() const { return m_timers.size(); }
    bool isActive(quint64 id) const override { return m_timers.contains(id); }
    void cancel(quint64 id) override;

    // Installs a new VirtualTime as the process clock and scheduler.
    static std::shared_ptr<VirtualTime> install(qint64 startMs = 1767574800000);

protected:
    quint64 schedule(Kind kind, qint64 ms, Callback fn) override;

private:
    struct Timer {
        qint64 due;
        qint64 interval; // 0: once
        Callback fn;
    };
    bool runNextDue(qint64 until);

    qint64 m_wallStart;
    qint64 m_elapsed = 0;
    quint64 m_nextId = 0;
    QMap<quint64, Timer> m_timers;            // id → timer
    QMap<QPair<qint64, quint64>, quint64> m_queue; // (due, seq) → id
    QList<Callback> m_posted;
};

// Lets the database threads answer, Qt deliver what it posted and virtual time run its
// frames (16 ms a turn), until `done` holds or, without a condition, until nothing is left.
// `eachTurn` runs once a turn after the posted events (e.g. to note toasts).
bool pumpFrames(VirtualTime &vt, const std::function<bool()> &done = {}, int limitMs = 10000,
                const std::function<void()> &eachTurn = {});

} // namespace testenv
