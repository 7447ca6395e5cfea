/*
 * Turns the named steps of a sync run into calls on the engine and on the pull, push, repair and
 * conflict helpers. A push step goes through syncPushTable: runPushStep finds the row by its enum
 * value and awaits the function stored there, which answers false or true to the caller. Pull
 * kinds are dispatched the same way through their own table, while the remaining SyncRunSteps
 * methods hand their arguments to one helper and return its result. The push base number and other
 * run state stay in the engine, which is passed along as a shared pointer; nothing is stored in
 * SyncRunSteps. The session or transaction given by the caller is passed down unchanged, and an
 * error thrown below comes out of the awaited task.
 */
#include "data/sync/sync_run_steps.h"

#include "data/sync/code_word_plan_conflict_resolver.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_pull_kinds.h"
#include "data/sync/sync_pull_mind_maps.h"
#include "data/sync/sync_pull_trash.h"
#include "data/sync/sync_push_groups_books.h"
#include "data/sync/sync_push_characters.h"
#include "data/sync/sync_push_kind.h"
#include "data/sync/sync_push_memos.h"
#include "data/sync/sync_push_mind_maps.h"
#include "data/sync/sync_push_plans.h"
#include "data/sync/sync_repair_memos.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "entity/statistic/code_word_plan_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <stdexcept>

namespace {

// A built step of the push that is one call of the engine.
template<QCoro::Task<bool> (SyncUtil::*Step)(WriterSession)>
QCoro::Task<bool> runEngineStep(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // The member call works on a plain reference to the engine, so the shared pointer must not be
    // moved away here: the by-value parameter sits in this coroutine's frame and keeps the engine
    // alive until the step has finished.
    QCoro::Task<bool> running = ((*engine).*Step)(session);
    co_return co_await running;
}

// Deleted is a template argument because a table row stores a function taking just the engine and
// the session. Each instantiation thus becomes a step of its own: runChapterPushStep<true> calls
// _pushChapter(true), runChapterPushStep<false> calls _pushChapter(false).
template<bool Deleted>
QCoro::Task<bool> runChapterPushStep(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = engine->_pushChapter(Deleted, session);
    co_return co_await pushing;
}

QCoro::Task<bool> runStepPushCodeWordPlan(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushPlans::_pushCodeWordPlan(std::move(engine), session);
    co_return co_await pushing;
}

// The memo repairs never stop the push: what they repaired is for the log.
template <SyncPushStep repair>
QCoro::Task<bool> runStepRepairMemos(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // The step is fixed at compile time for the same reason as the chapter flag, and is passed on
    // so that runBeforePush can pick the matching repair.
    QCoro::Task<int> repairing = SyncRepairMemos::runBeforePush(repair, std::move(engine), session);
    co_await repairing;
    // The number of repaired rows is dropped and the answer is true even for zero, so a false
    // can't come from here. An exception, such as the session-changed error, still leaves through
    // the await above and skips this line.
    co_return true;
}

QCoro::Task<bool> runStepPushMindMap(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushMindMaps::_pushMindMap(std::move(engine), session);
    co_return co_await pushing;
}

// Brings in books first and mind maps second, both from the engine's push base and not as full
// pulls. The two run strictly one after the other, because the second call is made after the first
// has been awaited.
QCoro::Task<bool> runStepPullBooksAfterPush(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // The engine is copied into the call, not moved: the same argument list reads pushBaseUsn
    // through it, and the mind map pull below needs it again.
    QCoro::Task<bool> pulling = SyncPullKinds::pullBook(engine, engine->pushBaseUsn(), false, session);
    const bool pulled = co_await pulling;
    // A failed book pull ends the step as failed without starting the mind map pull.
    if (!pulled) co_return false;
    QCoro::Task<bool> pullingMaps = SyncPullMindMaps::pullMindMap(engine, engine->pushBaseUsn(), false, session);
    co_return co_await pullingMaps;
}

} // namespace

// The rows list parents ahead of what hangs on them, for example books, volumes, then chapters,
// and each repair stands ahead of the push of the rows it repairs. Keep that order when adding a
// row: a volume repair placed after pushVolume would come too late for the volumes already sent.
const std::vector<SyncPushTableEntry> &syncPushTable()
{
    using S = SyncPushStep;
    static const char *const memo = "备忘录";
    // Built once, on the first call, and never changed afterwards, so references to the table or
    // to its entries stay valid for the rest of the program. Two functions appear twice, _pushBook
    // and _pushMemoNote, each time under a different step value, which keeps the look-up by step
    // unambiguous.
    static const std::vector<SyncPushTableEntry> table = {
        {S::pushGroup, runEngineStep<&SyncUtil::_pushGroup>, "分组"},
        {S::repairCloudDeletedLocalBooks, runEngineStep<&SyncUtil::_repairCloudDeletedLocalBooksBeforePush>, "书籍"},
        {S::pushBook, runEngineStep<&SyncUtil::_pushBook>, "书籍"},
        {S::pullBooksAfterPush, runStepPullBooksAfterPush, "书籍", true, true},
        {S::repairOrphanVolumes, runEngineStep<&SyncUtil::_repairOrphanVolumesBeforePush>, "分卷"},
        {S::pushVolume, runEngineStep<&SyncUtil::_pushVolume>, "分卷"},
        {S::repairOrphanChapters, runEngineStep<&SyncUtil::_repairOrphanChaptersBeforePush>, "章节"},
        {S::pushDeletedChapters, runChapterPushStep<true>, "章节"},
        {S::pushLiveChapters, runChapterPushStep<false>, "章节"},
        {S::pushStatistic, runEngineStep<&SyncUtil::_pushStatistic>, "码字统计"},
        {S::pushCodeWordPlan, runStepPushCodeWordPlan, "码字计划"},
        {S::repairCloudDeletedLocalMemoGroups, runStepRepairMemos<S::repairCloudDeletedLocalMemoGroups>, memo, false},
        {S::pushMemoGroup, SyncPushMemos::_pushMemoGroup, memo},
        {S::repairCloudDeletedLocalMemoNotes, runStepRepairMemos<S::repairCloudDeletedLocalMemoNotes>, memo, false},
        {S::repairOrphanMemoNotes, runStepRepairMemos<S::repairOrphanMemoNotes>, memo, false},
        {S::repairOrphanMemoAssets, runStepRepairMemos<S::repairOrphanMemoAssets>, memo, false},
        {S::uploadMemoImages, SyncPushMemos::_uploadMemoImages, memo},
        {S::pushMemoNote, SyncPushMemos::_pushMemoNote, memo},
        {S::pushMemoAsset, SyncPushMemos::_pushMemoAsset, memo},
        {S::pushCharacterGroup, SyncPushCharacters::_pushCharacterGroup, "角色"},
        {S::pushCharacter, SyncPushCharacters::_pushCharacter, "角色"},
        {S::pushCharacterRelation, SyncPushCharacters::_pushCharacterRelation, "角色关系"},
        {S::pushMemoNoteAgain, SyncPushMemos::_pushMemoNote, memo},
        {S::pushForeshadow, SyncPushCharacters::_pushForeshadow, "伏笔"},
        {S::pushMindMap, runStepPushMindMap, "脑图"},
        {S::pushBookAgain, runEngineStep<&SyncUtil::_pushBook>, "书籍"},
    };
    return table;
}

// Finds the row by step value, since labels repeat across rows ("章节" stands on three of them). The
// first match wins, so a second row with the same step would never be reached.
const SyncPushTableEntry &syncPushTableEntry(SyncPushStep step)
{
    for (const SyncPushTableEntry &entry : syncPushTable())
        if (entry.step == step) return entry;
    // Reached when a step value was added without a table row. Called from runPushStep, the
    // exception is kept in that coroutine's task and surfaces where the task is awaited.
    throw std::logic_error("sync push step without a table row");
}

// Steps that share one function get distinct names, such as "_pushBook" and "_pushBook(again)", or
// "_pushChapter(deleted)" and "_pushChapter(live)", so a name points to exactly one step.
QString syncPushStepName(SyncPushStep step)
{
    // There is no default branch, which lets a compiler warn about an enum value that has no name
    // yet. A new step needs both a case here and a row in syncPushTable.
    switch (step) {
    case SyncPushStep::pushGroup: return QStringLiteral("_pushGroup");
    case SyncPushStep::repairCloudDeletedLocalBooks: return QStringLiteral("_repairCloudDeletedLocalBooksBeforePush");
    case SyncPushStep::pushBook: return QStringLiteral("_pushBook");
    case SyncPushStep::pullBooksAfterPush: return QStringLiteral("_pullBook+_pullMindMap");
    case SyncPushStep::repairOrphanVolumes: return QStringLiteral("_repairOrphanVolumesBeforePush");
    case SyncPushStep::pushVolume: return QStringLiteral("_pushVolume");
    case SyncPushStep::repairOrphanChapters: return QStringLiteral("_repairOrphanChaptersBeforePush");
    case SyncPushStep::pushDeletedChapters: return QStringLiteral("_pushChapter(deleted)");
    case SyncPushStep::pushLiveChapters: return QStringLiteral("_pushChapter(live)");
    case SyncPushStep::pushStatistic: return QStringLiteral("_pushStatistic");
    case SyncPushStep::pushCodeWordPlan: return QStringLiteral("_pushCodeWordPlan");
    case SyncPushStep::repairCloudDeletedLocalMemoGroups:
        return QStringLiteral("_repairCloudDeletedLocalMemoGroupsBeforePush");
    case SyncPushStep::pushMemoGroup: return QStringLiteral("_pushMemoGroup");
    case SyncPushStep::repairCloudDeletedLocalMemoNotes:
        return QStringLiteral("_repairCloudDeletedLocalMemoNotesBeforePush");
    case SyncPushStep::repairOrphanMemoNotes: return QStringLiteral("_repairOrphanMemoNotesBeforePush");
    case SyncPushStep::repairOrphanMemoAssets: return QStringLiteral("_repairOrphanMemoAssetsBeforePush");
    case SyncPushStep::uploadMemoImages: return QStringLiteral("_uploadMemoImages");
    case SyncPushStep::pushMemoNote: return QStringLiteral("_pushMemoNote");
    case SyncPushStep::pushMemoAsset: return QStringLiteral("_pushMemoAsset");
    case SyncPushStep::pushCharacterGroup: return QStringLiteral("_pushCharacterGroup");
    case SyncPushStep::pushCharacter: return QStringLiteral("_pushCharacter");
    case SyncPushStep::pushCharacterRelation: return QStringLiteral("_pushCharacterRelation");
    case SyncPushStep::pushMemoNoteAgain: return QStringLiteral("_pushMemoNote(again)");
    case SyncPushStep::pushForeshadow: return QStringLiteral("_pushForeshadow");
    case SyncPushStep::pushMindMap: return QStringLiteral("_pushMindMap");
    case SyncPushStep::pushBookAgain: return QStringLiteral("_pushBook(again)");
    }
    // A value without a case gives a null string instead of an error, unlike the table look-up,
    // which throws.
    return {};
}

QCoro::Task<bool> SyncRunSteps::bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> bootstrapping = SyncPullDriver::bootstrapNewSyncFeatures(std::move(engine), session);
    co_return co_await bootstrapping;
}

QCoro::Task<bool> SyncRunSteps::doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                       WriterSession session)
{
    QCoro::Task<bool> pulling = SyncPullDriver::doPull(std::move(engine), afterUsn, isFull, session);
    co_return co_await pulling;
}

QCoro::Task<bool> SyncRunSteps::pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn,
                                         bool isFull, WriterSession session)
{
    // The kind selects the pull function; afterUsn and isFull reach it as the caller gave them.
    const SyncPullKindEntry &entry = syncPullKindEntry(kind);
    QCoro::Task<bool> pulling = entry.pull(std::move(engine), afterUsn, isFull, session);
    co_return co_await pulling;
}

// Three outcomes: none when nobody could be asked, otherwise the resolver's true or false. A
// caller must test for a value first, because an optional holding false still counts as true in a
// plain condition.
QCoro::Task<std::optional<bool>> SyncRunSteps::resolveCodeWordPlanConflict(std::shared_ptr<SyncUtil> engine,
                                                                           CodeWordPlanEntity local,
                                                                           CodeWordPlanEntity cloud,
                                                                           WriterSession session)
{
    // Taken once into a local, so the chooser tested below is the same one handed to the resolver,
    // and it stays alive in this frame while the resolver is awaited.
    const CodeWordPlanConflictResolver::Chooser chooser = CodeWordPlanConflictResolver::chooser();
    if (!chooser) {
        // Without the dialog nobody can choose: both plans stay as they are, and the
        // caller leaves the plans out of this run.
        LogUtil::w(QString::fromUtf8(kStepLeftOutLog) + QStringLiteral("_resolveCodeWordPlanConflict"));
        co_return std::nullopt;
    }
    Q_UNUSED(engine);
    QCoro::Task<bool> resolving = CodeWordPlanConflictResolver::resolve(local, cloud, chooser, session);
    const bool keptLocal = co_await resolving;
    co_return keptLocal;
}

QCoro::Task<bool> SyncRunSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session)
{
    // For pushLiveChapters, for example, the row found holds runChapterPushStep<false>, which ends
    // in _pushChapter(false) on the engine.
    const SyncPushTableEntry &entry = syncPushTableEntry(step);
    QCoro::Task<bool> running = entry.run(std::move(engine), session);
    co_return co_await running;
}

// Works inside the transaction the caller already has open, which is why it takes that instead of
// an engine and a session.
QCoro::Task<SyncIdentityRepairResult> SyncRunSteps::preserveDeletions(WriterTransaction transaction,
                                                                      SyncDeletedIds deletedIds)
{
    QCoro::Task<SyncIdentityRepairResult> preserving = SyncDeletionPreserver::preserve(transaction, deletedIds);
    co_return co_await preserving;
}

QCoro::Task<_IdentityRepairStatus> SyncRunSteps::repairIdentityConflict(std::shared_ptr<SyncUtil> engine,
                                                                        ResponseEntity reply,
                                                                        SyncDataCategory category, QString dataType,
                                                                        QStringList ids, WriterSession session)
{
    // The engine is called through the pointer and not moved, so this frame holds it until the
    // repair has answered.
    QCoro::Task<_IdentityRepairStatus> repairing =
        engine->_repairIdentityConflict(reply, category, dataType, ids, session);
    co_return co_await repairing;
}

QCoro::Task<std::optional<SyncCloudBooks>> SyncRunSteps::activeCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                          WriterSession session)
{
    QCoro::Task<std::optional<SyncCloudBooks>> reading = SyncPushGroupsBooks::readActiveCloudBooks(engine, session);
    co_return co_await reading;
}

QCoro::Task<bool> SyncRunSteps::deleteCloudDeletedLocalBook(std::shared_ptr<SyncUtil> engine, QString bookId,
                                                              WriterSession session)
{
    // The second argument is fixed to false here; callers of this method can't choose it.
    QCoro::Task<bool> deleting = engine->_deleteCloudDeletedLocalBook(bookId, false, session);
    co_return co_await deleting;
}

// Each call makes a new object. The methods above keep nothing in it between calls, so separate
// instances behave alike.
std::shared_ptr<SyncRunSteps> SyncRunSteps::production()
{
    return std::make_shared<SyncRunSteps>();
}
