#pragma once

// The registry of pending editor saves: before anything reads or replaces stored
// writing data (a sync, an account switch, closing the window), every open editor is
// asked to save what it holds with one call, `flushAll`.
//
// A minimal form: register, unregister and a flush that runs every callback registered
// when it starts, one after another, and raises the first failure after all of them
// ran. Queuing a flush behind a running one comes with the editor's save loop.
// UI thread only.

#include <QCoro/QCoroTask>

#include <functional>

class PendingSaveUtil {
public:
    using Callback = std::function<QCoro::Task<>()>;

    // Stores the callback under `owner` (an owner registered again keeps its place).
    static void registerSave(const void *owner, Callback callback);
    // Removes the owner's callback; an owner without one is ignored.
    static void unregister(const void *owner);
    static bool isRegistered(const void *owner);

    // Completes when every callback registered at its start has run; fails with the
    // first error a callback raised, after all of them ran.
    static QCoro::Task<> flushAll();
};
