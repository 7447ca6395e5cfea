/*
 * Runs timers in virtual time from two maps that must change together: m_timers holds them by id,
 * m_queue orders the ids by due time, then id. Both ways of moving time run callbacks through
 * runNextDueUntil. Posted and frame work bypasses the maps and runs from Qt's event loop.
 */
#include "device_time.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace syncdevice {

quint64 DeviceTime::schedule(Kind kind, qint64 ms, Callback fn)
{
    const quint64 id = ++m_nextId;
    if (kind == Kind::Post || kind == Kind::Frame) {
        // A later turn of the real event loop: nobody has to pump posted work by hand.
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
        // This id is in neither map, so cancel ignores it.
        return id;
    }
    const qint64 delay = qMax<qint64>(0, ms);
    DeviceTimer timer;
    timer.due = m_elapsed + delay;
    // At least 1, since 0 marks a one-shot.
    timer.interval = kind == Kind::Repeat ? qMax<qint64>(1, delay) : 0;
    timer.guard = kind == Kind::Once && delay >= kGuardMs;
    timer.fn = std::move(fn);
    m_queue.insert({timer.due, id}, id);
    m_timers.insert(id, std::move(timer));
    return id;
}

void DeviceTime::cancel(quint64 id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_queue.remove({it->due, id});
    m_timers.erase(it);
}

int DeviceTime::guardsArmed() const
{
    int armed = 0;
    for (const DeviceTimer &timer : m_timers)
        if (timer.guard) ++armed;
    return armed;
}

bool DeviceTime::runNextDueUntil(qint64 until)
{
    if (m_queue.isEmpty()) return false;
    const auto first = m_queue.begin();
    const qint64 due = first.key().first;
    if (due > until) return false;
    const quint64 id = first.value();
    m_queue.erase(first);
    // An overdue timer runs without turning time back.
    m_elapsed = qMax(m_elapsed, due);
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return true;
    // Copied, with the maps updated before the call, so the callback may cancel its own id or
    // schedule more.
    Callback fn = it->fn;
    if (it->interval > 0) {
        it->due = due + it->interval;
        m_queue.insert({it->due, id}, id);
    } else {
        m_timers.erase(it);
    }
    fn();
    return true;
}

void DeviceTime::advance(qint64 ms)
{
    const qint64 until = m_elapsed + qMax<qint64>(0, ms);
    // Timers added by callbacks count too: in advance(100) from 0, one firing at 40 that schedules
    // 30 ms more also gets that run, at 70.
    while (runNextDueUntil(until)) {
    }
    m_elapsed = until;
}

bool DeviceTime::stepToNextShortTimer()
{
    if (guardsArmed() > 0) return false;
    std::optional<qint64> target;
    for (auto it = m_queue.cbegin(); it != m_queue.cend(); ++it) {
        const DeviceTimer &timer = m_timers[it.value()];
        // Repeating timers alone never move time.
        if (timer.interval == 0) {
            target = it.key().first;
            break;
        }
    }
    if (!target) return false;
    // Periodic work due before the one-shot runs first, as real time would have it.
    while (runNextDueUntil(*target)) {
        if (guardsArmed() > 0) break;
    }
    m_elapsed = qMax(m_elapsed, *target);
    return true;
}

} // namespace syncdevice
