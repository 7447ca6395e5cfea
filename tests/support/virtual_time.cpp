/*
 * Runs callbacks against a time counter that the test moves. Posted and frame work waits in a
 * plain list, while a timer lives both in a map by id and in a queue ordered by due time and id;
 * the two must change together. advance drains the posted work, steps from one due timer to the
 * next, then lands on the end of its window. pumpFrames couples this to the real Qt event loop, 16
 * ms a turn.
 */
#include "virtual_time.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testenv {

VirtualTime::VirtualTime(qint64 startMs) : m_wallStart(startMs) {}

std::shared_ptr<VirtualTime> VirtualTime::install(qint64 startMs)
{
    auto vt = std::make_shared<VirtualTime>(startMs);
    core::Clock::setInstance(vt);
    core::Scheduler::setInstance(vt);
    return vt;
}

quint64 VirtualTime::schedule(Kind kind, qint64 ms, Callback fn)
{
    const quint64 id = ++m_nextId;
    if (kind == Kind::Post || kind == Kind::Frame) {
        m_posted.append(std::move(fn));
        return id;
    }
    m_timers.insert(id, Timer{m_elapsed + ms, kind == Kind::Repeat ? ms : 0, std::move(fn)});
    m_queue.insert({m_elapsed + ms, id}, id);
    return id;
}

void VirtualTime::cancel(quint64 id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_queue.remove({it->due, id});
    m_timers.erase(it);
}

bool VirtualTime::runNextDue(qint64 until)
{
    if (m_queue.isEmpty()) return false;
    auto first = m_queue.begin();
    if (first.key().first > until) return false;
    const quint64 id = first.value();
    const qint64 due = first.key().first;
    m_queue.erase(first);
    // A timer scheduled with a negative delay is due in the past; qMax keeps it from turning the
    // clock back.
    m_elapsed = qMax(m_elapsed, due);
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return true;
    Callback fn = it->fn;
    if (it->interval > 0) {
        // The next run counts from the due time, so repeats do not drift: a 100 ms repeat started
        // at 0 runs at 100, 200 and 300 under advance(350) and is then due at 400. Requeueing
        // before the callback lets the callback cancel its own timer.
        it->due = due + it->interval;
        m_queue.insert({it->due, id}, id);
    } else {
        m_timers.erase(it);
    }
    fn();
    runPending();
    return true;
}

void VirtualTime::advance(qint64 ms)
{
    runPending();
    const qint64 until = m_elapsed + qMax<qint64>(0, ms);
    while (runNextDue(until)) {
    }
    m_elapsed = until;
    runPending();
}

void VirtualTime::runPending()
{
    // Bounded so a callback that keeps re-posting itself cannot hang a test.
    for (int round = 0; round < 10000 && !m_posted.isEmpty(); ++round) {
        Callback fn = m_posted.takeFirst();
        fn();
    }
}

bool pumpFrames(VirtualTime &vt, const std::function<bool()> &done, int limitMs,
                const std::function<void()> &eachTurn)
{
    QDeadlineTimer deadline(limitMs);
    int idle = 0;
    while (true) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (eachTurn) eachTurn();
        vt.advance(16);
        if (done && done()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
        // Without a condition the loop ends on its 31st turn, after 496 ms of virtual time, unless
        // the deadline comes first.
        if (!done && ++idle > 30) return true;
    }
}

} // namespace testenv
