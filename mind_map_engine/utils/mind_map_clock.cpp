/*
 * Pending timers are held in a hash by id, and whichever comes first, firing or cancelling, takes
 * the entry out and disposes of the timer.
 */
#include "mind_map_engine/utils/mind_map_clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace mind_map {

namespace {

class SystemMindMapClock : public MindMapClock {
public:
    SystemMindMapClock() { m_elapsed.start(); }
    ~SystemMindMapClock() override
    {
        // Deleting a pending timer also drops its connection, whose lambda holds `this`.
        for (QTimer *timer : std::as_const(m_timers)) delete timer;
    }

    // Counted from the clock's construction, so only differences carry meaning.
    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    int startOneShot(int ms, std::function<void()> callback) override
    {
        const int id = ++m_lastId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, callback = std::move(callback)] {
            // Removed before the callback runs, so cancelling its own id there does nothing. The
            // timer is still emitting, hence deleteLater.
            if (QTimer *done = m_timers.take(id)) done->deleteLater();
            callback();
        });
        m_timers.insert(id, timer);
        timer->start(ms);
        return id;
    }

    void cancel(int id) override
    {
        if (QTimer *timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    QElapsedTimer m_elapsed;
    QHash<int, QTimer *> m_timers;
    int m_lastId = 0;
};

} // namespace

std::shared_ptr<MindMapClock> systemMindMapClock()
{
    return std::make_shared<SystemMindMapClock>();
}

} // namespace mind_map
