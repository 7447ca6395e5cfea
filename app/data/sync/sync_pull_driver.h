#pragma once

// The pull phase of a sync run and the first pull of kinds that joined the sync later.
//
// The pull phase reads the service's sequence number, pulls every kind changed since
// ours in one fixed order (parents before children), and only then stores the new
// number, in one transaction that never lowers it. The first pull of an account
// database is a full pull: it first reads the service's trash from the oldest number
// this database already holds (or from where an interrupted full pull began), and its
// commit also marks every feature as pulled and clears the marker of the full pull. A
// pull that fails at any kind stores no number, so the next run pulls the same rows
// again and the kinds merge them.
//
// The kinds are one table (syncPullKindTable); each is pulled through the run's steps
// (SyncRunSteps::pullKind). A page a kind could not apply in full (such as a
// writing-plan conflict nobody can decide yet) is left out as a gap of the run, and the phase goes on; it never lets a number past
// data that did not come down: the feature of such a kind is left unmarked (or its mark
// is taken back) in the same commit, so the next run pulls that feature in full from 0,
// and a kind outside every feature keeps the number where it was.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

class SyncUtil;

enum class SyncPullKind {
    trash,
    group,
    book,
    volume,
    chapter,
    statistic,
    codeWordPlan,
    memoGroup,
    memoNote,
    memoAsset,
    characterGroup,
    character,
    characterRelation,
    foreshadow,
    mindMap,
};

using SyncPullFunction = QCoro::Task<bool> (*)(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                               WriterSession session);

struct SyncPullKindEntry {
    SyncPullKind kind;
    // The engine's name of the pull ("_pullChapter"), for logs and the left-out step.
    const char *name;
    SyncPullFunction pull;
    // What the run's notice names when the pull leaves something out ("备忘录").
    const char *what;
};
// Every kind of the pull phase, in its order (the trash first).
const std::vector<SyncPullKindEntry> &syncPullKindTable();
const SyncPullKindEntry &syncPullKindEntry(SyncPullKind kind);

// A feature that joined the sync after accounts had synced, and its kinds in order.
struct SyncPullFeature {
    const char *name; // its row in feature_sync_state
    std::vector<SyncPullKind> kinds;
};
const std::vector<SyncPullFeature> &syncPullFeatureTable();
// The feature the kind belongs to; none for the kinds every database pulls from the start.
const SyncPullFeature *syncPullFeatureOf(SyncPullKind kind);

class SyncPullDriver {
public:
    static constexpr const char *kCommitFailed = "保存同步进度失败，请重新同步";

    // Pulls every kind changed after `afterUsn` and stores the new sequence number. True
    // when everything that could be pulled was pulled and stored (or there was nothing
    // to pull); false after the failing step's error event.
    static QCoro::Task<bool> doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                    WriterSession session);

    // On a database that has synced before: pulls in full, from 0, each feature it has
    // never pulled, and marks it once all its kinds came down (a feature with a kind
    // left out stays unmarked). False after the failing pull's error event (features
    // handled before it stay marked).
    static QCoro::Task<bool> bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session);
};
