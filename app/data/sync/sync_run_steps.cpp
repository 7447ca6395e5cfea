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
#include "data/sync/sync_push_plans.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "entity/statistic/code_word_plan_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

const std::vector<SyncPushTableEntry> &syncPushTable()
{
    using S = SyncPushStep;
    static const std::vector<SyncPushTableEntry> table = {
        {S::pushGroup},
        {S::repairCloudDeletedLocalBooks},
        {S::pushBook},
        {S::pullBooksAfterPush, true, true},
        {S::repairOrphanVolumes},
        {S::pushVolume},
        {S::repairOrphanChapters},
        {S::pushDeletedChapters},
        {S::pushLiveChapters},
        {S::pushStatistic},
        {S::pushCodeWordPlan},
        {S::repairCloudDeletedLocalMemoGroups, false},
        {S::pushMemoGroup},
        {S::repairCloudDeletedLocalMemoNotes, false},
        {S::repairOrphanMemoNotes, false},
        {S::repairOrphanMemoAssets, false},
        {S::uploadMemoImages},
        {S::pushMemoNote},
        {S::pushMemoAsset},
        {S::pushCharacterGroup},
        {S::pushCharacter},
        {S::pushCharacterRelation},
        {S::pushMemoNoteAgain},
        {S::pushForeshadow},
        {S::pushMindMap},
        {S::pushBookAgain},
    };
    return table;
}

QString syncPushStepName(SyncPushStep step)
{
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
    return {};
}

QCoro::Task<bool> SyncRunSteps::unavailable(std::shared_ptr<SyncUtil> engine, QString stepName, WriterSession session)
{
    LogUtil::w(QStringLiteral("云同步步骤尚未接入 step=") + stepName);
    engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kStepUnavailable), SyncStatus::error), session);
    co_return false;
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
    const SyncPullKindEntry &entry = syncPullKindEntry(kind);
    if (!entry.pull) {
        QCoro::Task<bool> refusing = unavailable(std::move(engine), QString::fromLatin1(entry.name), session);
        co_return co_await refusing;
    }
    QCoro::Task<bool> pulling = entry.pull(std::move(engine), afterUsn, isFull, session);
    co_return co_await pulling;
}

QCoro::Task<std::optional<bool>> SyncRunSteps::resolveCodeWordPlanConflict(std::shared_ptr<SyncUtil> engine,
                                                                           CodeWordPlanEntity local,
                                                                           CodeWordPlanEntity cloud,
                                                                           WriterSession session)
{
    const CodeWordPlanConflictResolver::Chooser chooser = CodeWordPlanConflictResolver::chooser();
    if (!chooser) {
        // Without the dialog nobody can choose: the run stops, nothing is overwritten.
        QCoro::Task<bool> refusing =
            unavailable(std::move(engine), QStringLiteral("_resolveCodeWordPlanConflict"), session);
        co_await refusing;
        co_return std::nullopt;
    }
    QCoro::Task<bool> resolving = CodeWordPlanConflictResolver::resolve(local, cloud, chooser, session);
    const bool keptLocal = co_await resolving;
    co_return keptLocal;
}

QCoro::Task<bool> SyncRunSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session)
{
    switch (step) {
    case SyncPushStep::pullBooksAfterPush: {
        QCoro::Task<bool> pulling = SyncPullKinds::pullBook(engine, engine->pushBaseUsn(), false, session);
        const bool pulled = co_await pulling;
        if (!pulled) co_return false;
        QCoro::Task<bool> pullingMaps = SyncPullMindMaps::pullMindMap(engine, engine->pushBaseUsn(), false, session);
        co_return co_await pullingMaps;
    }
    case SyncPushStep::pushGroup: {
        QCoro::Task<bool> pushing = engine->_pushGroup(session);
        co_return co_await pushing;
    }
    case SyncPushStep::repairCloudDeletedLocalBooks: {
        QCoro::Task<bool> repairing = engine->_repairCloudDeletedLocalBooksBeforePush(session);
        co_return co_await repairing;
    }
    case SyncPushStep::pushBook:
    case SyncPushStep::pushBookAgain: {
        QCoro::Task<bool> pushing = engine->_pushBook(session);
        co_return co_await pushing;
    }
    case SyncPushStep::repairOrphanVolumes: {
        QCoro::Task<bool> repairing = engine->_repairOrphanVolumesBeforePush(session);
        co_return co_await repairing;
    }
    case SyncPushStep::pushVolume: {
        QCoro::Task<bool> pushing = engine->_pushVolume(session);
        co_return co_await pushing;
    }
    case SyncPushStep::repairOrphanChapters: {
        QCoro::Task<bool> repairing = engine->_repairOrphanChaptersBeforePush(session);
        co_return co_await repairing;
    }
    case SyncPushStep::pushDeletedChapters: {
        QCoro::Task<bool> pushing = engine->_pushChapter(true, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushLiveChapters: {
        QCoro::Task<bool> pushing = engine->_pushChapter(false, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushStatistic: {
        QCoro::Task<bool> pushing = engine->_pushStatistic(session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushCodeWordPlan: {
        QCoro::Task<bool> pushing = SyncPushPlans::_pushCodeWordPlan(engine, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushCharacterGroup: {
        QCoro::Task<bool> pushing = SyncPushCharacters::_pushCharacterGroup(engine, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushCharacter: {
        QCoro::Task<bool> pushing = SyncPushCharacters::_pushCharacter(engine, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushCharacterRelation: {
        QCoro::Task<bool> pushing = SyncPushCharacters::_pushCharacterRelation(engine, session);
        co_return co_await pushing;
    }
    case SyncPushStep::pushForeshadow: {
        QCoro::Task<bool> pushing = SyncPushCharacters::_pushForeshadow(engine, session);
        co_return co_await pushing;
    }
    default: break;
    }
    QCoro::Task<bool> refusing = unavailable(std::move(engine), syncPushStepName(step), session);
    co_return co_await refusing;
}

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
    QCoro::Task<bool> deleting = engine->_deleteCloudDeletedLocalBook(bookId, false, session);
    co_return co_await deleting;
}

std::shared_ptr<SyncRunSteps> SyncRunSteps::production()
{
    return std::make_shared<SyncRunSteps>();
}
