#pragma once

// When this device's writing plan and the service's cannot both stay in force: one
// account runs one plan at a time, so two devices that changed it apart must let the
// author choose. Whichever plan the author does not choose is ended, never deleted: it
// stays in the plan history, and the written-word statistics are not touched.

#include "entity/statistic/code_word_plan_entity.h"

#include <QDateTime>

class CodeWordPlanConflictUtil {
public:
    // Different rows always conflict. The same row conflicts only when the service's
    // copy is newer and one of the fields that shape the plan differs (series, revision,
    // cycle, targets, dates, status); who wrote it and when does not count.
    static bool hasConflict(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud);

    // The local plan continues. The same row: the local one takes the cloud usn (its
    // contents go up over the service's newer version). Different rows: the local one
    // moves past the cloud revision, and the cloud one ends on the day before the local
    // one starts (same series and a readable start date), else yesterday.
    static void applyLocalChoice(CodeWordPlanEntity &local, CodeWordPlanEntity &cloud, const QDateTime &now);
    // The cloud plan continues. The same row: nothing changes here (the caller stores the
    // cloud version). Different rows: the local one moves past the cloud revision and
    // ends today.
    static void applyCloudChoice(CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud, const QDateTime &now);

    // Within one series the local revision must come after the cloud one.
    static void _moveLocalToNextRevision(CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud);
};
