#pragma once

// The steps of a sync run that the rest of the sync engine provides: the pull of every
// kind, the first pull of newly introduced kinds, each step of the push, the keeping of
// cloud-deleted rows that still hold local changes, and the repair of record ids the
// service refuses.
//
// Every pull is a row of syncPullKindTable and every push step a row of syncPushTable.
// A step that cannot settle what it was given (a writing-plan conflict nobody decided)
// leaves it for a later run and goes on: a push left out keeps its rows dirty, a pull
// left out keeps the pull from counting its kind as pulled (see SyncPullDriver), and
// the run ends with a notice naming what it did not sync (SyncRunGap), never with a
// plain "同步结束". The keeping of deleted rows and the id repair are the engine's own
// (SyncDeletionPreserver, SyncUtil::_repairIdentityConflict); they are steps here so
// that tests can watch or replace them.

#include "data/local/tb_base.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_run_gap.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class ResponseEntity;
class SyncUtil;
struct CodeWordPlanEntity;
struct SyncCloudBooks;
enum class SyncDataCategory;
enum class SyncPullKind;

// The steps of the push, in the order the run takes them.
enum class SyncPushStep {
    pushGroup,
    repairCloudDeletedLocalBooks,
    pushBook,
    pullBooksAfterPush, // only when books were pushed: books, then mind maps
    repairOrphanVolumes,
    pushVolume,
    repairOrphanChapters,
    pushDeletedChapters,
    pushLiveChapters,
    pushStatistic,
    pushCodeWordPlan,
    repairCloudDeletedLocalMemoGroups, // does not stop the push
    pushMemoGroup,
    repairCloudDeletedLocalMemoNotes, // does not stop the push
    repairOrphanMemoNotes,            // does not stop the push
    repairOrphanMemoAssets,           // does not stop the push
    uploadMemoImages,
    pushMemoNote,
    pushMemoAsset,
    pushCharacterGroup,
    pushCharacter,
    pushCharacterRelation,
    pushMemoNoteAgain,
    pushForeshadow,
    pushMindMap,
    pushBookAgain, // its result is the push's result
};

using SyncPushFunction = QCoro::Task<bool> (*)(std::shared_ptr<SyncUtil> engine, WriterSession session);

// One row of the push table.
struct SyncPushTableEntry {
    SyncPushStep step;
    SyncPushFunction run = nullptr;
    // What the run's notice names when the step leaves something out ("备忘录").
    const char *what = "";
    // A false result ends the push (the memo repairs go on regardless).
    bool stopsPush = true;
    // Runs only when the book push uploaded books in this push.
    bool onlyAfterBooksPushed = false;
};
// The push, in order: the one table of every step.
const std::vector<SyncPushTableEntry> &syncPushTable();
const SyncPushTableEntry &syncPushTableEntry(SyncPushStep step);

// The engine's name of a step ("_pushVolume", "_pushChapter(deleted)", …).
QString syncPushStepName(SyncPushStep step);

// Data-type name ("chapter", "memoNote", …) → the ids the cloud reports deleted.
using SyncDeletedIds = QMap<QString, QStringList>;

class SyncRunSteps {
public:
    // The log line of a step the run leaves out (followed by its engine name).
    static constexpr const char *kStepLeftOutLog = "云同步步骤尚未接入 step=";

    virtual ~SyncRunSteps() = default;

    // Pulls, as a full pull from 0, every kind of a feature this database has never
    // pulled (only once it has synced before). False after the failing pull's error.
    virtual QCoro::Task<bool> bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session);
    // Pulls every kind changed after `afterUsn`. False after the failing kind's error.
    virtual QCoro::Task<bool> doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                     WriterSession session);
    // One kind of the pull phase changed after `afterUsn` (its row of syncPullKindTable).
    virtual QCoro::Task<bool> pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn,
                                       bool isFull, WriterSession session);
    // A conflict of the writing plan in force: asks the author which plan continues and
    // stores the choice; true when the local plan was kept. Throws when the choice could
    // not be stored (the plan changed meanwhile, or the write failed). None when nobody
    // decided (no chooser installed, CodeWordPlanConflictResolver): the plan pull and
    // push then leave both plans as they are (a gap of the run).
    virtual QCoro::Task<std::optional<bool>> resolveCodeWordPlanConflict(std::shared_ptr<SyncUtil> engine,
                                                                         CodeWordPlanEntity local,
                                                                         CodeWordPlanEntity cloud,
                                                                         WriterSession session);
    // One step of the push. False after the step's error event; a step that is not part
    // of the build is left out (a gap of the run): true.
    virtual QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session);

    // Inside a pull page's transaction: keeps, under new ids, the rows the cloud deleted
    // that still hold local changes; gives the ids it replaced.
    virtual QCoro::Task<SyncIdentityRepairResult> preserveDeletions(WriterTransaction transaction,
                                                                    SyncDeletedIds deletedIds);
    // A refused upload: repairs the ids the service reports as taken and says whether
    // the push should run again.
    virtual QCoro::Task<_IdentityRepairStatus> repairIdentityConflict(std::shared_ptr<SyncUtil> engine,
                                                                      ResponseEntity reply, SyncDataCategory category,
                                                                      QString dataType, QStringList ids,
                                                                      WriterSession session);

    // The books the cloud still holds, from the book pull (every page from 0); none when
    // the pages could not be read. A push reads them once and shares them among its
    // checks (SyncUtil::_activeCloudBooks).
    virtual QCoro::Task<std::optional<SyncCloudBooks>> activeCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                        WriterSession session);
    // Applies the cloud's deletion of a synced local book (local work under it kept
    // under new ids first); false when it did not apply.
    virtual QCoro::Task<bool> deleteCloudDeletedLocalBook(std::shared_ptr<SyncUtil> engine, QString bookId,
                                                          WriterSession session);

    static std::shared_ptr<SyncRunSteps> production();
};
