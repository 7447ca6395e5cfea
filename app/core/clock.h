#pragma once

// Every "now" and every timer goes through Clock and Scheduler, so tests can run
// time forward deterministically (see the virtual-time implementation in tests).

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Monotonic milliseconds; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    static Clock &instance();
    // Replaces the process clock (tests); nullptr restores the system clock.
    static void setInstance(std::shared_ptr<Clock> clock);
};

class Scheduler;

// Cancels its timer when destroyed or reset; move-only.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(Scheduler *scheduler, quint64 id);
    TimerHandle(TimerHandle &&other) noexcept;
    TimerHandle &operator=(TimerHandle &&other) noexcept;
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle() { cancel(); }

    void cancel();
    bool isActive() const;
    // Lets the timer run on without this handle (it can no longer be cancelled).
    void release() { m_id = 0; }

private:
    std::weak_ptr<Scheduler> m_scheduler;
    quint64 m_id = 0;
};

class Scheduler : public std::enable_shared_from_this<Scheduler> {
public:
    using Callback = std::function<void()>;
    virtual ~Scheduler() = default;

    // Runs `fn` once after `delayMs`. With a context, nothing runs once it is destroyed.
    [[nodiscard]] TimerHandle after(qint64 delayMs, Callback fn, const QObject *context = nullptr);
    // Runs `fn` every `intervalMs` until the handle goes.
    [[nodiscard]] TimerHandle every(qint64 intervalMs, Callback fn, const QObject *context = nullptr);
    // Runs `fn` on a later turn of the event loop, never inside this call.
    void post(Callback fn, const QObject *context = nullptr);
    // Runs `fn` after the frame that is pending now has been painted.
    void nextFrame(Callback fn, const QObject *context = nullptr);

    // Awaitable pause.
    QCoro::Task<> delay(qint64 ms);

    virtual bool isActive(quint64 id) const = 0;
    virtual void cancel(quint64 id) = 0;

    static Scheduler &instance();
    static std::shared_ptr<Scheduler> instancePtr();
    static void setInstance(std::shared_ptr<Scheduler> scheduler);

protected:
    enum class Kind { Once, Repeat, Post, Frame };
    virtual quint64 schedule(Kind kind, qint64 ms, Callback fn) = 0;

    static Callback guarded(Callback fn, const QObject *context);
};

// Production implementations over QTimer, QDateTime and QElapsedTimer.
std::shared_ptr<Clock> makeSystemClock();
std::shared_ptr<Scheduler> makeQtScheduler();

} // namespace core
