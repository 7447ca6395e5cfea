#pragma once

// The hooks of a rooms' controller (what tests put in place of dialogs, toasts and the
// like): one set per kind, process-wide, and set back to none by the singleton reset.

#include "core/singletons.h"

template<typename Hooks>
Hooks &roomHooks()
{
    static Hooks hooks;
    return hooks;
}

// Registers the reset of roomHooks<Hooks>(); meant for a constant at namespace scope, so
// that the reset is registered as the program starts.
template<typename Hooks>
bool registerRoomHooksReset()
{
    return core::registerSingletonReset([] { roomHooks<Hooks>() = Hooks{}; });
}
