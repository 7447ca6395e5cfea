#pragma once

// Puts a shown state (a stored version, or a moment of the replay) back into a chapter.
// The whole write is one transaction: the text it replaces is kept as the chapter's
// newest version, the chapter row takes the restored title and body, the change is
// recorded as a one-step replay segment ("恢复历史版本") when recording is on, and the
// chapter's versions are trimmed to the limit. Any refusal or failure rolls all of it
// back.
//
// A restore must never overwrite text the author has not seen: it refuses when the
// editor changed (`canWrite`, checked first and again as the last step), when the row
// is gone, in the trash or erased, when it is a sync conflict copy, and when the
// stored title or body differs from the editor's snapshot. Every refusal is a
// StateError whose message is for the author.

#include "entity/book/chapter_entity.h"
#include "entity/replay/replay_entities.h"

#include <QCoro/QCoroTask>

#include <functional>

struct WriterTransaction;

class ChapterHistoryRestorer {
public:
    // Holds while the editor still shows the snapshot the restore was asked on.
    using CanWrite = std::function<bool()>;

    // Inside `transaction`; gives the chapter as written (the stored row unchanged when
    // `frame` holds its title and body already). `maxCount` is the version limit,
    // `replayCapBytes` the replay storage budget.
    static QCoro::Task<ChapterEntity> write(WriterTransaction transaction, qint64 maxCount, CanWrite canWrite,
                                            ChapterEntity snapshot, qint64 replayCapBytes, bool replayEnabled,
                                            ReplayFrame frame);

    // `write` in one transaction of the current database, with the current owner's
    // version limit and replay settings. Refusals and failures pass to the caller; an
    // ended account session fails with the session-changed error and writes nothing.
    static QCoro::Task<ChapterEntity> writeToCurrentDatabase(CanWrite canWrite, ChapterEntity snapshot,
                                                             ReplayFrame frame);
};
