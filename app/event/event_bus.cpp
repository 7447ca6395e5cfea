/*
 * Queues events for the listeners that match at the moment of firing and runs the handlers on a
 * later scheduler turn. The bus state, the subscription handles and the queued deliveries share
 * the listener records, so clearing a record's active flag stops deliveries that are already
 * queued. The handles hold the state only weakly and can therefore outlive it.
 */
#include "event/event_bus.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace eventbus_detail {

struct Listener {
    EventBus::Matcher matcher;
    EventBus::Handler handler;
    const std::type_info *topic = nullptr;
    // Checked again just before each delivery, as a queued event holds its own reference to the
    // listener.
    bool active = true;
};

struct State {
    // In subscription order.
    std::vector<std::shared_ptr<Listener>> listeners;

    void detach(const std::shared_ptr<Listener> &listener)
    {
        // Erasing alone would not reach events already queued, which is why the flag is cleared
        // too.
        listener->active = false;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
};

} // namespace eventbus_detail

using eventbus_detail::Listener;
using eventbus_detail::State;

namespace {

QString readableTypeName(const std::type_info &type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the raw type name if demangling fails. The text is copied before the buffer is
    // freed, and free accepts null.
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

} // namespace

EventBus eventBus;

EventSubscription &EventSubscription::operator=(EventSubscription &&other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far before taking over the other one; otherwise its
        // listener would stay in the list with no handle to cancel it.
        cancel();
        m_state = std::move(other.m_state);
        m_listener = std::move(other.m_listener);
    }
    return *this;
}

void EventSubscription::cancel()
{
    // An empty, moved-from or already cancelled handle returns here, so repeated calls and the
    // destructor do no harm.
    if (!m_listener) return;
    m_listener->active = false;
    if (auto state = m_state.lock()) state->detach(m_listener);
    m_listener.reset();
    m_state.reset();
}

bool EventSubscription::isActive() const
{
    return m_listener && m_listener->active && !m_state.expired();
}

EventBus::EventBus()
{
    // A fresh bus for every test: listeners of the old one receive nothing more.
    core::registerSingletonReset([this] {
        if (m_state) {
            for (auto &listener : m_state->listeners) listener->active = false;
        }
        // Expires the weak pointers in existing handles; the next fire or subscribe creates a new
        // state.
        m_state.reset();
    });
}

std::shared_ptr<State> EventBus::state() const
{
    if (!m_state) m_state = std::make_shared<State>();
    return m_state;
}

void EventBus::fireShared(std::shared_ptr<const BusEvent> event)
{
    if (!event) return;
    auto current = state();
    // A snapshot taken at firing time: later subscriptions miss this event, and a handler may
    // subscribe or cancel during delivery without disturbing the loop.
    std::vector<std::shared_ptr<Listener>> targets;
    for (const auto &listener : current->listeners) {
        if (listener->active && listener->matcher(*event)) targets.push_back(listener);
    }
    if (targets.empty()) return;
    core::Scheduler::instance().post([event = std::move(event), targets = std::move(targets)] {
        for (const auto &listener : targets) {
            // Cancelled after the fire: it receives nothing more.
            if (!listener->active) continue;
            // Caught per listener, so that one exception does not keep the remaining targets from
            // running.
            try {
                listener->handler(*event);
            } catch (...) {
                core::reportUncaughtError(std::current_exception(),
                                          QStringLiteral("eventBus listener of ") + readableTypeName(*listener->topic));
            }
        }
    });
}

EventSubscription EventBus::subscribe(Matcher matcher, Handler handler, const std::type_info &topic)
{
    auto listener = std::make_shared<Listener>();
    listener->matcher = std::move(matcher);
    listener->handler = std::move(handler);
    // Keeping the address is fine because type_info objects live until the program ends.
    listener->topic = &topic;
    auto current = state();
    current->listeners.push_back(listener);
    return EventSubscription(current, listener);
}

EventSubscription EventBus::onAny(std::function<void(const BusEvent &)> listener)
{
    return subscribe([](const BusEvent &) { return true; }, std::move(listener), typeid(BusEvent));
}

int EventBus::subscriptionCount() const
{
    return m_state ? int(m_state->listeners.size()) : 0;
}
