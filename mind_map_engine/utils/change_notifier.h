#pragma once

// Listeners called synchronously, in the order they were added, on every notification.

#include <functional>
#include <vector>

namespace mind_map {

class ChangeNotifier {
public:
    using Listener = std::function<void()>;
    virtual ~ChangeNotifier() = default;

    // A handle for `removeListener`.
    int addListener(Listener listener)
    {
        m_listeners.push_back({++m_lastId, std::move(listener)});
        return m_lastId;
    }
    void removeListener(int id)
    {
        std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
    }
    void notifyListeners()
    {
        if (m_disposed) return;
        // A listener may add or remove listeners: the list is walked as it was.
        const auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners) listener();
    }
    void disposeNotifier()
    {
        m_listeners.clear();
        m_disposed = true;
    }
    bool notifierDisposed() const { return m_disposed; }

private:
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_lastId = 0;
    bool m_disposed = false;
};

} // namespace mind_map
