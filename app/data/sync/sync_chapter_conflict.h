#pragma once

// Carrying out the author's decision on chapters in sync conflict: keep the local text
// or take the cloud's, for one chapter or for every conflicted chapter at once.
//
// A pull that meets a newer cloud version of a chapter with unsynced local edits keeps
// both: the cloud's in book_chapter_conflict under the same id, the local row marked
// conflict = 1. A decision writes one of them into book_chapter in one transaction and
// drops the copy; the text decided against becomes a version of the chapter's history
// in that same transaction, so that 章节历史 can bring it back. While it runs, the engine's counter for each chapter is above 0: the
// editor's panes of those chapters take no keys and their saves wait for the end. The
// editor's pending text is flushed inside that hold before anything is read, and the open
// panes reload the stored text afterwards (text they would replace is kept as a version
// first), so no keystroke is lost and none overwrites the decision. A follow-up sync (trigger
// recovery) uploads a kept local text.
//
// The conflict dialogs of the book editor are the callers and show the outcome.

#include "entity/book/chapter_entity.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The outcome of fetching the cloud copy of a conflicted chapter: the copy, or none;
// `absentInCloud` only when the service answered that it has no such chapter (a
// transport or server failure says nothing about the chapter).
struct SyncConflictCopyFetch {
    std::optional<ChapterEntity> chapter;
    bool absentInCloud = false;
};

// The set of chapters under resolution changed: open panes of those chapters take no
// input until it ends (SyncUtil::isResolvingConflictChapter tells which).
struct ChapterConflictHoldsChangedEvent : BusEvent {};

enum class ChapterConflictResolutionStatus {
    resolved,         // written, the editors reloaded, the follow-up sync ran
    noConflict,       // nothing to resolve
    cloudUnavailable, // the cloud version could not be had; nothing written
    failed,           // the decision was not written
};

struct ChapterConflictResolutionResult {
    ChapterConflictResolutionStatus status = ChapterConflictResolutionStatus::failed;
};

// The fixed order of one resolution: begin (the editor's panes of the chapters stop
// taking keys), persist (the editors' flush, then the write), reload the open panes, end,
// and only then the follow-up. The counters are
// released whatever happens; an error of persist or reload passes on after that.
class ChapterConflictResolutionSequence {
public:
    using Mark = std::function<void(const QStringList &chapterIds)>;
    using Persist = std::function<QCoro::Task<bool>()>;
    using Reload = std::function<QCoro::Task<void>(QSet<QString> chapterIds)>;
    using Afterwards = std::function<QCoro::Task<void>()>;

    // False when persist reported that nothing was written.
    static QCoro::Task<bool> run(Mark begin, QStringList chapterIds, Mark end, Persist persist, Reload reload,
                                 Afterwards afterwards);
};

class ChapterConflictResolutionUtil {
public:
    static constexpr const char *kFailureLog = "处理章节冲突失败: ";

    // Resolves the chapter `chapterId`, or every conflicted chapter without one, by
    // keeping the local text (`keepLocal`) or taking the cloud's. Never throws.
    static QCoro::Task<ChapterConflictResolutionResult> _resolve(bool keepLocal,
                                                                 std::optional<QString> chapterId = std::nullopt);
};
