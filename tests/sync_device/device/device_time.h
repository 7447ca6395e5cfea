#pragma once

// The device's clock: virtual time that moves by itself only across short waits.
//
// A device process runs the real sync engine against the fake service in the test
// process. Its retry pauses (a few hundred milliseconds) should pass at once, but its
// request time-outs (a minute) must never fire while a reply is merely slow on a busy
// machine. So a one-shot timer shorter than kGuardMs is run as soon as the device is
// otherwise idle, moving time to it, while a longer one (a time-out guard) blocks all
// automatic movement until the test moves time itself (`advance`), which is how a
// time-out is provoked: the fake holds the reply, the test moves the device's time.

#include "core/clock.h"

#include <QMap>
#include <QPair>

namespace syncdevice {

class DeviceTime final : public core::Clock, public core::Scheduler {
public:
    static constexpr qint64 kGuardMs = 20'000;

    explicit DeviceTime(qint64 startMs) : m_wallStart(startMs) {}

    qint64 nowMs() const override { return m_wallStart + m_elapsed; }
    qint64 monotonicMs() const override { return m_elapsed; }
    bool isActive(quint64 id) const override { return m_timers.contains(id); }
    void cancel(quint64 id) override;

    // Moves time forward by `ms`, running every timer due on the way in due order.
    void advance(qint64 ms);
    // When no guard is armed: moves time to the earliest short one-shot timer and runs
    // it (with any periodic timer due before it). True when it ran one.
    bool stepToNextShortTimer();

    int guardsArmed() const;
    int timersPending() const { return int(m_timers.size()); }

protected:
    quint64 schedule(Kind kind, qint64 ms, Callback fn) override;

private:
    struct DeviceTimer {
        qint64 due = 0;
        qint64 interval = 0; // 0: once
        bool guard = false;
        Callback fn;
    };
    bool runNextDueUntil(qint64 until);

    qint64 m_wallStart;
    qint64 m_elapsed = 0;
    quint64 m_nextId = 0;
    QMap<quint64, DeviceTimer> m_timers;
    QMap<QPair<qint64, quint64>, quint64> m_queue; // (due, id) → id
};

} // namespace syncdevice
