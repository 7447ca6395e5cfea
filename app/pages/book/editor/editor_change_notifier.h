#pragma once

// A list of change listeners for the editor's plain (non-QObject) models: listeners are
// called in the order they subscribed, may unsubscribe (or subscribe others) while
// being called, and stop with their Subscription.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class EditorChangeNotifier {
    struct State {
        // Shared so a notification holds a listener for its call without copying its
        // captures (every key notifies a dozen listeners).
        std::map<quint64, std::shared_ptr<const std::function<void()>>> listeners;
        quint64 nextId = 0;
        bool disposed = false;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
        Subscription(Subscription &&other) noexcept : m_state(std::move(other.m_state)), m_id(other.m_id)
        {
            other.m_id = 0;
        }
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                cancel();
                m_state = std::move(other.m_state);
                m_id = other.m_id;
                other.m_id = 0;
            }
            return *this;
        }
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }

        void cancel()
        {
            if (auto state = m_state.lock(); state && m_id) state->listeners.erase(m_id);
            m_id = 0;
        }

    private:
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    EditorChangeNotifier() : m_state(std::make_shared<State>()) {}

    [[nodiscard]] Subscription listen(std::function<void()> listener)
    {
        if (m_state->disposed) return {};
        const quint64 id = ++m_state->nextId;
        m_state->listeners.emplace(id, std::make_shared<const std::function<void()>>(std::move(listener)));
        return Subscription(m_state, id);
    }

    void notify()
    {
        // A listener may unsubscribe others: each one is looked up again before its call.
        // Listeners added meanwhile wait for the next notification.
        auto state = m_state;
        const quint64 last = state->nextId;
        quint64 from = 0;
        while (true) {
            auto it = state->listeners.upper_bound(from);
            if (it == state->listeners.end() || it->first > last) break;
            from = it->first;
            const auto listener = it->second;
            (*listener)();
        }
    }

    // Forgets every listener; later subscriptions are refused.
    void dispose()
    {
        m_state->listeners.clear();
        m_state->disposed = true;
    }

    bool hasListeners() const { return !m_state->listeners.empty(); }

private:
    std::shared_ptr<State> m_state;
};
