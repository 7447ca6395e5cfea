#include "data/sync/sync_pull_driver.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_feature_sync_state.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_chapters.h"
#include "data/sync/sync_pull_kinds.h"
#include "data/sync/sync_pull_memo_notes.h"
#include "data/sync/sync_pull_mind_maps.h"
#include "data/sync/sync_pull_plans.h"
#include "data/sync/sync_pull_trash.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

const std::vector<SyncPullKindEntry> &syncPullKindTable()
{
    using K = SyncPullKind;
    static const std::vector<SyncPullKindEntry> table = {
        {K::trash, "_pullTrash", SyncPullTrash::pullTrash, "回收站"},
        {K::group, "_pullGroup", SyncPullKinds::pullGroup, "分组"},
        {K::book, "_pullBook", SyncPullKinds::pullBook, "书籍"},
        {K::volume, "_pullVolume", SyncPullKinds::pullVolume, "分卷"},
        {K::chapter, "_pullChapter", SyncPullChapters::pullChapter, "章节"},
        {K::statistic, "_pullStatistic", SyncPullKinds::pullStatistic, "码字统计"},
        {K::codeWordPlan, "_pullCodeWordPlan", SyncPullPlans::pullCodeWordPlan, "码字计划"},
        {K::memoGroup, "_pullMemoGroup", SyncPullKinds::pullMemoGroup, "备忘录"},
        {K::memoNote, "_pullMemoNote", SyncPullMemoNotes::pullMemoNote, "备忘录"},
        {K::memoAsset, "_pullMemoAsset", SyncPullKinds::pullMemoAsset, "备忘录"},
        {K::characterGroup, "_pullCharacterGroup", SyncPullKinds::pullCharacterGroup, "角色"},
        {K::character, "_pullCharacter", SyncPullKinds::pullCharacter, "角色"},
        {K::characterRelation, "_pullCharacterRelation", SyncPullKinds::pullCharacterRelation, "角色关系"},
        {K::foreshadow, "_pullForeshadow", SyncPullKinds::pullForeshadow, "伏笔"},
        {K::mindMap, "_pullMindMap", SyncPullMindMaps::pullMindMap, "脑图"},
    };
    return table;
}

const SyncPullKindEntry &syncPullKindEntry(SyncPullKind kind)
{
    for (const SyncPullKindEntry &entry : syncPullKindTable())
        if (entry.kind == kind) return entry;
    throw std::logic_error("sync pull kind without a table row");
}

const std::vector<SyncPullFeature> &syncPullFeatureTable()
{
    using K = SyncPullKind;
    static const std::vector<SyncPullFeature> table = {
        {"memo", {K::memoGroup, K::memoNote, K::memoAsset}},
        {"codeWordPlan", {K::codeWordPlan}},
        {"character", {K::characterGroup, K::character, K::characterRelation}},
        {"foreshadow", {K::foreshadow}},
        {"mindMap", {K::mindMap}},
    };
    return table;
}

const SyncPullFeature *syncPullFeatureOf(SyncPullKind kind)
{
    for (const SyncPullFeature &feature : syncPullFeatureTable())
        if (std::find(feature.kinds.begin(), feature.kinds.end(), kind) != feature.kinds.end()) return &feature;
    return nullptr;
}

namespace {

// What the kinds left out of one pull phase mean for its commit: features not to mark
// (their mark taken back), or a kind outside every feature that holds the number back.
struct PullDriverLeftOut {
    QSet<QString> features;
    bool holdNumber = false;
};

PullDriverLeftOut pullDriverLeftOutSince(const SyncUtil &engine, qsizetype gapsBefore)
{
    PullDriverLeftOut out;
    const QList<SyncRunGap> &gaps = engine.runGaps();
    for (qsizetype i = gapsBefore; i < gaps.size(); ++i) {
        if (!gaps[i].pulledKind) continue;
        if (const SyncPullFeature *feature = syncPullFeatureOf(*gaps[i].pulledKind))
            out.features.insert(QString::fromLatin1(feature->name));
        else
            out.holdNumber = true;
    }
    return out;
}

std::optional<qint64> pullDriverServerUsn(const core::Json &data)
{
    if (data.is_number_integer() && !data.is_number_unsigned()) return data.get<qint64>();
    if (data.is_number_unsigned() && data.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(data.get<std::uint64_t>());
    return std::nullopt;
}

// The commit of a pull phase: the new number (never lower than the stored one) and,
// after a full pull, every feature marked and the full pull's marker gone. A feature
// with a kind left out is not marked (its mark is taken back), so it is pulled in full
// later; a kind left out outside every feature keeps the number where it was.
QCoro::Task<void> pullDriverCommit(WriterTransaction transaction, qint64 afterUsn, qint64 serverUsn, bool isFull,
                                   PullDriverLeftOut leftOut)
{
    const TBSync sync(transaction);
    const TBFeatureSyncState features(transaction);
    for (const QString &feature : leftOut.features) {
        QCoro::Task<qint64> unmarking = features.markUninitialized(feature);
        co_await unmarking;
    }
    if (leftOut.holdNumber) co_return;
    QCoro::Task<qint64> reading = sync.findLastSyncUsn();
    const qint64 stored = co_await reading;
    QCoro::Task<qint64> storing = sync.updateSyncUsn(std::max({stored, afterUsn, serverUsn}));
    co_await storing;
    if (!isFull) co_return;
    for (const SyncPullFeature &feature : syncPullFeatureTable()) {
        const QString name = QString::fromLatin1(feature.name);
        if (leftOut.features.contains(name)) continue;
        QCoro::Task<qint64> marking = features.markInitialized(name);
        co_await marking;
    }
    QCoro::Task<qint64> completing = sync.completeInitialPull();
    co_await completing;
}

} // namespace

QCoro::Task<bool> SyncPullDriver::doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                         WriterSession session)
{
    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();

    // 1. The number this pull will store, read before anything comes down: what changes
    // on the service meanwhile comes down again next time.
    QCoro::Task<ResponseEntity> reading = engine->_requestSync(API::getSyncState(), SyncRequest{}, session);
    const ResponseEntity state = co_await reading;
    const std::optional<qint64> serverUsn = state.isSuccess() ? pullDriverServerUsn(state.data) : std::nullopt;
    if (!serverUsn) {
        // An accepted request without a number is a broken reply, not a success text.
        const QString message = state.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : state.message;
        engine->_fireEvent(SyncStateUpdateEvent(message, SyncStatus::error), session);
        co_return false;
    }
    if (!isFull && afterUsn >= *serverUsn) co_return true;

    // 2. A full pull first removes what the service deleted after the oldest row this
    // database already holds.
    const qsizetype gapsBefore = engine->runGaps().size();
    if (isFull) {
        QCoro::Task<qint64> preparing = TBSync(session).prepareInitialPull(*serverUsn);
        const qint64 trashStart = co_await preparing;
        if (trashStart < *serverUsn) {
            QCoro::Task<bool> trashing = steps->pullKind(engine, SyncPullKind::trash, trashStart, false, session);
            const bool trashed = co_await trashing;
            if (!trashed) co_return false;
        }
    }

    // 3. Every kind, parents before children; the first failure ends the phase, a kind
    // left out does not.
    for (const SyncPullKindEntry &entry : syncPullKindTable()) {
        QCoro::Task<bool> pulling = steps->pullKind(engine, entry.kind, afterUsn, isFull, session);
        const bool pulled = co_await pulling;
        if (!pulled) co_return false;
    }

    // 4. Only now the number moves on, past what came down.
    const qint64 server = *serverUsn;
    const PullDriverLeftOut leftOut = pullDriverLeftOutSince(*engine, gapsBefore);
    auto body = [afterUsn, server, isFull, leftOut](WriterTransaction transaction) {
        return pullDriverCommit(transaction, afterUsn, server, isFull, leftOut);
    };
    QCoro::Task<bool> committing = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await committing;
    // A transaction of an ended session did not commit: the run stops without a word.
    session.check();
    if (!committed) {
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kCommitFailed), SyncStatus::error), session);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SyncPullDriver::bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // A database that never synced gets every feature with its first full pull.
    QCoro::Task<qint64> reading = TBSync(session).findLastSyncUsn();
    const qint64 localUsn = co_await reading;
    if (localUsn == 0) co_return true;

    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
    const TBFeatureSyncState features(session);
    for (const SyncPullFeature &feature : syncPullFeatureTable()) {
        const QString name = QString::fromLatin1(feature.name);
        QCoro::Task<bool> asking = features.isInitialized(name);
        const bool initialized = co_await asking;
        if (initialized) continue;
        const qsizetype gapsBefore = engine->runGaps().size();
        for (const SyncPullKind kind : feature.kinds) {
            QCoro::Task<bool> pulling = steps->pullKind(engine, kind, 0, true, session);
            const bool pulled = co_await pulling;
            if (!pulled) co_return false;
        }
        // A kind of it left out: it stays unmarked and comes in full again next time.
        if (!pullDriverLeftOutSince(*engine, gapsBefore).features.isEmpty()) continue;
        // On its own: the rows are stored, and a feature left unmarked is simply pulled
        // in full again next time.
        QCoro::Task<qint64> marking = features.markInitialized(name);
        co_await marking;
    }
    co_return true;
}
