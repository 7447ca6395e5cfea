#pragma once

// The main window's full screen as a test drives it: full screen is a flag, set calls are
// counted, and the "system" can leave full screen (`leaveBySystem`) or refuse to answer.

#include "platform/window_full_screen_control.h"

#include <stdexcept>

namespace testenv {

class FakeWindowFullScreenControl final : public WindowFullScreenControl {
public:
    FakeWindowFullScreenControl() { WindowFullScreenControl::setAppControlForTesting(this); }
    ~FakeWindowFullScreenControl() override { WindowFullScreenControl::setAppControlForTesting(nullptr); }

    bool isFullScreen() const override
    {
        if (failing) throw std::runtime_error("window state unavailable");
        return full;
    }
    void setFullScreen(bool value) override
    {
        if (failing) throw std::runtime_error("window state unavailable");
        ++sets;
        if (full == value) return;
        full = value;
        emit changed();
    }
    // The window manager's own control (or a key) left full screen.
    void leaveBySystem()
    {
        full = false;
        emit changed();
    }

    bool full = false;
    bool failing = false;
    int sets = 0;
};

} // namespace testenv
