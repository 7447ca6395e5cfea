#pragma once

// A mutex for coroutines on one thread: lock() is awaited and gives a guard; waiters
// are admitted first come, first served, so work that takes it runs one piece after
// the other in the order asked. A section that holds it may span any number of
// awaits, which is what a transaction whose body awaits its statements needs.
//
// A section that throws releases the mutex as it unwinds: its error goes to its own
// caller and the next waiter runs all the same. The guards and waiters share the
// mutex's state, so a section still running or waiting when the mutex's owner is gone
// hands over and releases safely (what it touches of that owner is its own business).
// Single-threaded: lock and unlock on the thread that owns the mutex.

#include <coroutine>
#include <deque>
#include <memory>

namespace core {

class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    // Releases the mutex when destroyed (or on unlock()); move-only.
    class Lock {
    public:
        Lock() = default;
        explicit Lock(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Lock(Lock &&other) noexcept : m_state(std::move(other.m_state)) {}
        Lock &operator=(Lock &&other) noexcept
        {
            if (this != &other) {
                unlock();
                m_state = std::move(other.m_state);
            }
            return *this;
        }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock() { unlock(); }

        bool ownsLock() const { return m_state != nullptr; }

        void unlock()
        {
            auto state = std::move(m_state);
            m_state.reset();
            if (!state) return;
            if (state->waiters.empty()) {
                state->locked = false;
                return;
            }
            // Hand the mutex straight to the next waiter: nobody can barge in between.
            auto next = state->waiters.front();
            state->waiters.pop_front();
            next.resume();
        }

    private:
        std::shared_ptr<State> m_state;
    };

    AsyncMutex() : m_state(std::make_shared<State>()) {}
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    bool isLocked() const { return m_state->locked; }
    int waiterCount() const { return int(m_state->waiters.size()); }

    auto lock()
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() noexcept
            {
                if (state->locked) return false;
                state->locked = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            Lock await_resume() { return Lock(state); }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace core
