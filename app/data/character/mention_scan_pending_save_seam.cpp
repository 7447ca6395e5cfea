/*
 * Keeps one flush action per owner pointer in a function-local list and awaits them one by one, in
 * the order the owners first registered.
 */
#include "data/character/mention_scan_pending_save_seam.h"

#include <QList>
#include <QPair>

namespace {

QList<QPair<const void *, MentionScanPendingSaveSeam::Action>> &mentionSeamActions()
{
    static QList<QPair<const void *, MentionScanPendingSaveSeam::Action>> actions;
    return actions;
}

} // namespace

void MentionScanPendingSaveSeam::registerFlush(const void *owner, Action action)
{
    auto &actions = mentionSeamActions();
    for (auto &entry : actions) {
        if (entry.first == owner) {
            entry.second = std::move(action);
            return;
        }
    }
    actions.append({owner, std::move(action)});
}

void MentionScanPendingSaveSeam::unregisterFlush(const void *owner)
{
    mentionSeamActions().removeIf([owner](const auto &entry) { return entry.first == owner; });
}

QCoro::Task<> MentionScanPendingSaveSeam::flushAll()
{
    // Iterates over a copy, since an action may register or unregister owners while it is awaited.
    // An action that throws ends the loop, and later ones do not run.
    const auto actions = mentionSeamActions();
    for (const auto &entry : actions) {
        QCoro::Task<> flushing = entry.second();
        co_await flushing;
    }
}
