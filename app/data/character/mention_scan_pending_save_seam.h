#pragma once

// Stand-in for the editor's pending-save registry (PendingSaveUtil), which the
// typing-and-saving work is building: owners hand it an action that flushes what they
// still hold, to run before a sync, an account session change, a chapter split or a
// visibility switch. When that registry lands, its owner points registerFlush at
// PendingSaveUtil::register and removes this file; until then flushAll is there for
// whoever runs the pending saves.

#include <QCoro/QCoroTask>

#include <functional>

class MentionScanPendingSaveSeam {
public:
    using Action = std::function<QCoro::Task<>()>;

    // Replaces the owner's earlier action.
    static void registerFlush(const void *owner, Action action);
    static void unregisterFlush(const void *owner);
    // Runs every registered action in turn.
    static QCoro::Task<> flushAll();
};
