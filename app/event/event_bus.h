#pragma once

// The application's one broadcast bus.
//
// `eventBus.fire(event)` never delivers inside the call: the event is queued for the
// subscriptions that exist at that moment (and whose type matches) and delivered on a
// later turn, in firing order and, per event, in subscription order. `on<E>` also
// matches events of classes derived from E; a subscription made after a fire does not
// receive that event, and one cancelled before delivery receives nothing more. A
// listener that throws goes to the uncaught-error path; the others still run.
// UI thread only.

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Base of every event class. Events are small immutable structs named …Event.
struct BusEvent {
    virtual ~BusEvent() = default;
};

namespace eventbus_detail {
struct Listener;
struct State;
} // namespace eventbus_detail

// Cancels its subscription when destroyed; move-only.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription &&other) noexcept = default;
    EventSubscription &operator=(EventSubscription &&other) noexcept;
    EventSubscription(const EventSubscription &) = delete;
    EventSubscription &operator=(const EventSubscription &) = delete;
    ~EventSubscription() { cancel(); }

    void cancel();
    bool isActive() const;

private:
    friend class EventBus;
    EventSubscription(std::weak_ptr<eventbus_detail::State> state,
                      std::shared_ptr<eventbus_detail::Listener> listener)
        : m_state(std::move(state)), m_listener(std::move(listener))
    {
    }

    std::weak_ptr<eventbus_detail::State> m_state;
    std::shared_ptr<eventbus_detail::Listener> m_listener;
};

class EventBus {
public:
    using Matcher = std::function<bool(const BusEvent &)>;
    using Handler = std::function<void(const BusEvent &)>;

    EventBus();
    EventBus(const EventBus &) = delete;
    EventBus &operator=(const EventBus &) = delete;

    // Publishes one event; returns at once and never fails.
    template<typename E>
    requires std::is_base_of_v<BusEvent, std::decay_t<E>>
    void fire(E &&event)
    {
        fireShared(std::make_shared<const std::decay_t<E>>(std::forward<E>(event)));
    }
    void fireShared(std::shared_ptr<const BusEvent> event);

    // Listens to events of class E and its subclasses.
    template<typename E>
    requires std::is_base_of_v<BusEvent, E>
    [[nodiscard]] EventSubscription on(std::function<void(const E &)> listener)
    {
        return subscribe(
            [](const BusEvent &event) { return dynamic_cast<const E *>(&event) != nullptr; },
            [listener = std::move(listener)](const BusEvent &event) {
                listener(static_cast<const E &>(event));
            },
            typeid(E));
    }

    // Listens to every event; the listener tells the kinds apart itself.
    [[nodiscard]] EventSubscription onAny(std::function<void(const BusEvent &)> listener);

    // Subscriptions alive now (for diagnostics and tests).
    int subscriptionCount() const;

private:
    EventSubscription subscribe(Matcher matcher, Handler handler, const std::type_info &topic);
    std::shared_ptr<eventbus_detail::State> state() const;

    mutable std::shared_ptr<eventbus_detail::State> m_state;
};

// The one process-wide bus.
extern EventBus eventBus;
