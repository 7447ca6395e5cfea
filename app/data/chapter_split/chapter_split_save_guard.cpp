/*
 * Keeps one process-wide state: the protected ids, the running flag and a completer shared by the
 * waiting saves. `begin` and `end` must be paired, or the waiters never resume.
 */
#include "data/chapter_split/chapter_split_save_guard.h"

#include "core/async.h"
#include "utils/format_error.h"

namespace {

struct SplitGuardState {
    bool running = false;
    QSet<QString> chapterIds;
    core::Completer<void> released;
};

SplitGuardState &guardState()
{
    static SplitGuardState s;
    return s;
}

} // namespace

bool ChapterSplitSaveGuard::isProtected(const QString &chapterId)
{
    return guardState().chapterIds.contains(chapterId);
}

bool ChapterSplitSaveGuard::isRunning()
{
    return guardState().running;
}

QCoro::Task<> ChapterSplitSaveGuard::released()
{
    if (!guardState().running) co_return;
    // A copy, because the next `begin` replaces the stored completer.
    const core::Completer<void> waiting = guardState().released;
    co_await waiting;
}

void ChapterSplitSaveGuard::begin(QSet<QString> chapterIds)
{
    SplitGuardState &s = guardState();
    // Thrown before anything is changed, so the running split keeps its ids.
    if (s.running) throw FormatError(QString::fromUtf8(kBusy));
    s.running = true;
    s.chapterIds = std::move(chapterIds);
    s.released = core::Completer<void>();
}

void ChapterSplitSaveGuard::end()
{
    SplitGuardState &s = guardState();
    s.chapterIds.clear();
    s.running = false;
    // The saves that waited run now, each with what its pane shows after the split.
    core::Completer<void> done = s.released;
    // Comes last, so resumed saves find the protection already lifted.
    done.complete();
}
