/*
 * Serves one stored state to readers and emits changed() on every set, even when the new value
 * equals the old.
 */
#pragma once

// A window state the test sets by hand; installs itself as the app's source while alive.

#include "platform/window_state_source.h"

#include <stdexcept>

class FakeWindowStateSource : public WindowStateSource {
public:
    FakeWindowStateSource()
    {
        m_state = {true, true, false, true};
        WindowStateSource::setAppSourceForTesting(this);
    }
    ~FakeWindowStateSource() override { WindowStateSource::setAppSourceForTesting(nullptr); }

    WindowState read() const override
    {
        // Counted before the throw, so failed reads show up in the count too.
        ++reads;
        if (failReads) throw std::runtime_error("window state unavailable");
        return m_state;
    }
    void set(const WindowState &state)
    {
        m_state = state;
        emit changed();
    }
    void setForeground(bool foreground)
    {
        set(foreground ? WindowState{true, true, false, true} : WindowState{true, false, false, true});
    }
    void setMinimized(bool minimized)
    {
        // Starts from the current state, whereas setForeground() replaces all of it. Restoring
        // also marks the window active, even if it was in the background before.
        WindowState next = m_state;
        next.minimized = minimized;
        next.windowActive = !minimized;
        set(next);
    }

    bool failReads = false;
    mutable int reads = 0;

private:
    WindowState m_state;
};
