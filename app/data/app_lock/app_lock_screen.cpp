/*
 * Counts the open unlock screens and lets coroutines wait until the count is back at zero; each
 * opened() needs its closed(), and a singleton reset releases the waiters too.
 */
#include "data/app_lock/app_lock_screen.h"

#include "core/async.h"
#include "core/singletons.h"

#include <optional>

namespace {

struct AppLockScreenState {
    int open = 0;
    // Completed when the screen closes; a new one for each time it opens.
    std::optional<core::Completer<void>> closed;
};

AppLockScreenState &appLockScreenState()
{
    static AppLockScreenState state;
    static const bool registered = core::registerSingletonReset([] {
        AppLockScreenState &current = appLockScreenState();
        if (current.closed) current.closed->complete();
        current = AppLockScreenState();
    });
    Q_UNUSED(registered);
    return state;
}

} // namespace

bool AppLockScreen::isShown()
{
    return appLockScreenState().open > 0;
}

void AppLockScreen::opened()
{
    AppLockScreenState &state = appLockScreenState();
    if (state.open++ == 0) state.closed.emplace();
}

void AppLockScreen::closed()
{
    AppLockScreenState &state = appLockScreenState();
    // Replacing a screen takes the count through 1, 2, 1, so waiters keep waiting. A close with
    // none open is ignored.
    if (state.open == 0 || --state.open > 0) return;
    std::optional<core::Completer<void>> closed = std::move(state.closed);
    state.closed.reset();
    if (closed) closed->complete();
}

QCoro::Task<> AppLockScreen::whenUnlocked()
{
    AppLockScreenState &state = appLockScreenState();
    if (state.open == 0 || !state.closed) co_return;
    // Waits on a copy, because closed() and the reset take the completer out of the state
    // meanwhile.
    const core::Completer<void> closed = *state.closed;
    co_await closed;
}
