/*
 * Counts each editor flush before running the test's hook, so a failing flush still counts; the
 * visibility sync succeeds at once.
 */
#include "sync_neighbours_double.h"

namespace testenv {

QCoro::Task<void> SyncNeighboursDouble::flushPendingSaves()
{
    ++flushes;
    if (!onFlush) co_return;
    QCoro::Task<void> flushing = onFlush();
    co_await flushing;
}

QCoro::Task<ContentVisibilityRunOutcome> SyncNeighboursDouble::runContentVisibilitySync(bool)
{
    co_return ContentVisibilityRunOutcome{true, {}};
}

} // namespace testenv
