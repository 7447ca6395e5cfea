#pragma once

// Process-wide services are singletons created on first use. Each one that keeps
// state registers how to drop it, so every test case can start from fresh ones.

#include <functional>

namespace core {

// Registers a reset; returns true so it can initialise a static.
bool registerSingletonReset(std::function<void()> reset);
// Runs every registered reset, newest first.
void resetSingletons();

} // namespace core
