#pragma once

// The registry of pending editor saves: before anything reads or replaces stored
// writing data (a sync, an account switch, closing the window), every open editor is
// asked to save what it holds with one call, `flushAll`.
//
// Flushes form a queue in call order: a flush starts its callbacks only once the one
// before it has finished, whether that one succeeded or failed, so no callback is ever
// run twice at the same time by the registry. UI thread only.

#include <QCoro/QCoroTask>

#include <functional>

class PendingSaveUtil {
public:
    using Callback = std::function<QCoro::Task<>()>;

    // Stores the callback under `owner` (an owner registered again keeps its place and
    // gets the newer callback).
    static void registerSave(const void *owner, Callback callback);
    // Removes the owner's callback; an owner without one is ignored.
    static void unregister(const void *owner);
    static bool isRegistered(const void *owner);

    // Completes when every callback registered at the moment this flush starts its run
    // has run; fails with the first error a callback raised, after all of them ran.
    static QCoro::Task<> flushAll();
};
