#pragma once

// Watches the main window for the pet: whether it is visible (shown, not minimised) and
// in the foreground (visible and focused). Every change the window's state source
// announces is judged at once (hidden or minimised: neither; blurred: not in front) and
// then read again; a reading also runs every second. One reading at a time; a reading
// overtaken by a window event is dropped, and the event's own reading decides. A failed
// reading counts as neither visible nor in front. UI thread only.

#include "core/async.h"
#include "core/clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QObject;

class PetWindowObserver {
public:
    using Callback = std::function<void(bool visible, bool foreground)>;
    static constexpr qint64 kTickMs = 1000;

    explicit PetWindowObserver(Callback callback);
    ~PetWindowObserver();
    PetWindowObserver(const PetWindowObserver &) = delete;
    PetWindowObserver &operator=(const PetWindowObserver &) = delete;

    // Listens and ticks from the first call on; then reads.
    QCoro::Task<> start();
    // The reading in flight, or a new one; nothing before start.
    QCoro::Task<> refresh();
    // A window event: hidden (hide, minimise), blur (focus lost), or anything else.
    void windowChanged(bool blur = false, bool hidden = false);

    bool started() const { return m_started; }
    bool lastVisible() const { return m_lastVisible; }
    bool lastForeground() const { return m_lastForeground; }
    quint64 eventGeneration() const { return m_generation; }

private:
    void publish(bool visible, bool foreground);
    void onSourceChanged();
    QCoro::Task<> readLoop(core::Completer<void> done);

    Callback m_callback;
    bool m_started = false;
    bool m_lastVisible = false;
    bool m_lastForeground = false;
    quint64 m_generation = 0;
    bool m_readRequested = false;
    std::optional<core::Completer<void>> m_readInFlight;
    core::TimerHandle m_tick;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
