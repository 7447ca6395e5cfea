#pragma once

// The listeners of a pet controller: they are told that something changed and read
// what they need. A subscription removes its listener when it goes.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class PetChangeNotifier {
    struct State {
        std::map<quint64, std::shared_ptr<const std::function<void()>>> listeners;
        quint64 nextId = 0;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
        Subscription(Subscription &&other) noexcept : m_state(std::move(other.m_state)), m_id(other.m_id) { other.m_id = 0; }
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

    [[nodiscard]] Subscription listen(std::function<void()> listener)
    {
        const quint64 id = ++m_state->nextId;
        m_state->listeners.emplace(id, std::make_shared<const std::function<void()>>(std::move(listener)));
        return Subscription(m_state, id);
    }

    // Calls every listener that exists now; one removed meanwhile is skipped.
    void notify() const
    {
        const auto state = m_state;
        std::map<quint64, std::shared_ptr<const std::function<void()>>> now = state->listeners;
        for (const auto &[id, listener] : now)
            if (state->listeners.count(id)) (*listener)();
    }

    size_t listenerCount() const { return m_state->listeners.size(); }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
