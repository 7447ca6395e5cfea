#pragma once

// The one instance of a process-wide pet service, made on first use and dropped by the
// singleton reset, so every test case starts from a fresh one.

#include "core/singletons.h"

#include <QtGlobal>

#include <memory>

template<typename T>
T &petResettableInstance()
{
    static std::unique_ptr<T> slot;
    static const bool registered = core::registerSingletonReset([] { slot.reset(); });
    Q_UNUSED(registered);
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}
