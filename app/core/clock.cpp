#include "core/clock.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QThread>
#include <QList>
#include <QTimer>

#include <memory>
#include <utility>

namespace core {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

std::shared_ptr<Clock> &clockSlot()
{
    static std::shared_ptr<Clock> clock;
    return clock;
}

std::shared_ptr<Scheduler> &schedulerSlot()
{
    static std::shared_ptr<Scheduler> scheduler;
    return scheduler;
}

// An event that runs a callback; posted at low priority so that it is delivered
// after the update requests (paints) already queued.
class CallbackEvent final : public QEvent {
public:
    static QEvent::Type type()
    {
        static const int t = QEvent::registerEventType();
        return static_cast<QEvent::Type>(t);
    }
    explicit CallbackEvent(std::function<void()> fn) : QEvent(type()), fn(std::move(fn)) {}
    std::function<void()> fn;
};

class CallbackReceiver final : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == CallbackEvent::type()) {
            auto *ce = static_cast<CallbackEvent *>(e);
            if (ce->fn) ce->fn();
            return true;
        }
        return QObject::event(e);
    }
};

// Timers are kept for reuse: the editor restarts its caret blink and its save and
// replay delays on every key, and a fresh QTimer per request costs an object, a
// connection and a deferred delete each time.
class QtScheduler final : public Scheduler {
public:
    ~QtScheduler() override
    {
        for (const auto &entry : std::as_const(m_timers)) delete entry.timer;
        qDeleteAll(m_idle);
    }

    bool isActive(quint64 id) const override { return m_timers.contains(id); }

    void cancel(quint64 id) override
    {
        const auto it = m_timers.constFind(id);
        if (it == m_timers.cend()) return;
        PooledTimer *timer = it->timer;
        m_timers.erase(it);
        putBack(timer);
    }

protected:
    quint64 schedule(Kind kind, qint64 ms, Callback fn) override
    {
        const quint64 id = ++m_nextId;
        if (kind == Kind::Post || kind == Kind::Frame) {
            auto *receiver = this->receiver();
            QCoreApplication::postEvent(receiver, new CallbackEvent(std::move(fn)),
                                        kind == Kind::Frame ? Qt::LowEventPriority
                                                            : Qt::NormalEventPriority);
            return id;
        }
        PooledTimer *timer = takeTimer();
        timer->id = id;
        timer->setSingleShot(kind == Kind::Once);
        timer->setInterval(int(std::min<qint64>(std::max<qint64>(0, ms), std::numeric_limits<int>::max())));
        m_timers.insert(id, Entry{timer, std::make_shared<Callback>(std::move(fn)), kind});
        timer->start();
        return id;
    }

private:
    // A timer remembers which request it serves now; an idle one serves none (0).
    struct PooledTimer final : QTimer {
        quint64 id = 0;
    };
    struct Entry {
        PooledTimer *timer = nullptr;
        // Shared so that a callback cancelling its own timer (or scheduling another
        // one on the same timer) keeps running to its end.
        std::shared_ptr<Callback> fn;
        Kind kind = Kind::Once;
    };
    // Idle timers kept beyond this are deleted: the pool follows the timers that run at
    // once, which stay few.
    static constexpr qsizetype kMaxIdle = 32;

    // Only the application's thread reuses timers: a timer belongs to the thread that
    // made it, and a thread of its own keeps getting fresh ones as before.
    static bool onPoolThread()
    {
        const QCoreApplication *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    PooledTimer *takeTimer()
    {
        if (!m_idle.isEmpty() && onPoolThread()) return m_idle.takeLast();
        auto *timer = new PooledTimer;
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] { fire(timer); });
        return timer;
    }

    void putBack(PooledTimer *timer)
    {
        timer->stop();
        timer->id = 0;
        if (m_idle.size() < kMaxIdle && onPoolThread() && timer->thread() == QThread::currentThread())
            m_idle.append(timer);
        else timer->deleteLater();
    }

    void fire(PooledTimer *timer)
    {
        const auto it = m_timers.constFind(timer->id);
        if (timer->id == 0 || it == m_timers.cend()) return;
        std::shared_ptr<Callback> fn = it->fn;
        if (it->kind == Kind::Once) {
            m_timers.erase(it);
            putBack(timer);
        }
        (*fn)();
    }

    CallbackReceiver *receiver()
    {
        if (!m_receiver) m_receiver = std::make_unique<CallbackReceiver>();
        return m_receiver.get();
    }

    quint64 m_nextId = 0;
    QHash<quint64, Entry> m_timers;
    QList<PooledTimer *> m_idle;
    std::unique_ptr<CallbackReceiver> m_receiver;
};

} // namespace

Clock &Clock::instance()
{
    auto &slot = clockSlot();
    if (!slot) slot = makeSystemClock();
    return *slot;
}

void Clock::setInstance(std::shared_ptr<Clock> clock)
{
    clockSlot() = std::move(clock);
}

TimerHandle::TimerHandle(Scheduler *scheduler, quint64 id)
    : m_scheduler(scheduler ? scheduler->weak_from_this() : std::weak_ptr<Scheduler>()), m_id(id)
{
}

TimerHandle::TimerHandle(TimerHandle &&other) noexcept
    : m_scheduler(std::move(other.m_scheduler)), m_id(other.m_id)
{
    other.m_id = 0;
}

TimerHandle &TimerHandle::operator=(TimerHandle &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_scheduler = std::move(other.m_scheduler);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void TimerHandle::cancel()
{
    if (m_id == 0) return;
    if (auto s = m_scheduler.lock()) s->cancel(m_id);
    m_id = 0;
}

bool TimerHandle::isActive() const
{
    if (m_id == 0) return false;
    auto s = m_scheduler.lock();
    return s && s->isActive(m_id);
}

Scheduler::Callback Scheduler::guarded(Callback fn, const QObject *context)
{
    // A callback that throws is contained here: the error is reported and later
    // callbacks still run (an escaping exception would end the event loop).
    const bool hasContext = context != nullptr;
    QPointer<const QObject> guard(context);
    return [hasContext, guard, fn = std::move(fn)] {
        if (hasContext && !guard) return;
        try {
            fn();
        } catch (...) {
            reportFrameworkError(std::current_exception(), QStringLiteral("Scheduler"));
        }
    };
}

TimerHandle Scheduler::after(qint64 delayMs, Callback fn, const QObject *context)
{
    return TimerHandle(this, schedule(Kind::Once, qMax<qint64>(0, delayMs), guarded(std::move(fn), context)));
}

TimerHandle Scheduler::every(qint64 intervalMs, Callback fn, const QObject *context)
{
    return TimerHandle(this, schedule(Kind::Repeat, qMax<qint64>(1, intervalMs), guarded(std::move(fn), context)));
}

void Scheduler::post(Callback fn, const QObject *context)
{
    schedule(Kind::Post, 0, guarded(std::move(fn), context));
}

void Scheduler::nextFrame(Callback fn, const QObject *context)
{
    schedule(Kind::Frame, 0, guarded(std::move(fn), context));
}

QCoro::Task<> Scheduler::delay(qint64 ms)
{
    Completer<void> done;
    auto handle = after(ms, [done]() mutable { done.complete(); });
    co_await done;
}

Scheduler &Scheduler::instance()
{
    return *instancePtr();
}

std::shared_ptr<Scheduler> Scheduler::instancePtr()
{
    auto &slot = schedulerSlot();
    if (!slot) slot = makeQtScheduler();
    return slot;
}

void Scheduler::setInstance(std::shared_ptr<Scheduler> scheduler)
{
    schedulerSlot() = std::move(scheduler);
}

std::shared_ptr<Clock> makeSystemClock()
{
    return std::make_shared<SystemClock>();
}

std::shared_ptr<Scheduler> makeQtScheduler()
{
    return std::make_shared<QtScheduler>();
}

} // namespace core
