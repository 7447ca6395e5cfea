#pragma once

// The one place that reads the running writing plan and changes it. A plan is a series
// of dated revisions: a change on the day a revision started changes it in place; a
// change on a later day ends it yesterday and starts the next revision today, so every
// past day keeps the targets that applied on it.
//
// Stateless: callers use a fresh or constant instance. Every operation runs in one
// account session: the one given, or the one current when it starts. Save and end each
// run in one transaction and fire CodeWordPlanUpdatedEvent only after it committed.

#include "data/local/code_word_plan_snapshot.h"
#include "data/local/writer_session.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class CodeWordPlanRepository {
public:
    static constexpr const char *kSaveFailed = "保存码字计划失败";
    static constexpr const char *kEndFailed = "结束码字计划失败";

    // The active revision (latest effectiveDate, then revision, then update), or none.
    QCoro::Task<std::optional<CodeWordPlanEntity>> findActive() const;
    QCoro::Task<std::optional<CodeWordPlanEntity>> findActive(WriterSession session) const;
    // Every revision of every series, by effectiveDate, revision and createdAt.
    QCoro::Task<QList<CodeWordPlanEntity>> findAll() const;
    QCoro::Task<QList<CodeWordPlanEntity>> findAll(WriterSession session) const;
    // The active plan with today's and this cycle's typed words, as of now. Reads only;
    // database errors pass on.
    QCoro::Task<CodeWordPlanSnapshot> loadSnapshot() const;
    QCoro::Task<CodeWordPlanSnapshot> loadSnapshot(WriterSession session) const;

    // Stores the targets as of today (validated by the caller) and gives the revision
    // that holds them. In automatic mode the stored cycle target is the daily target
    // times the days of the current cycle, whatever `cycleTarget` says. Fails with
    // kSaveFailed, writing nothing and firing nothing, when the transaction fails (a
    // database error, the revision limit, an account switch).
    QCoro::Task<CodeWordPlanEntity> save(qint64 cycleTarget, qint64 cycleTargetMode, qint64 cycleType,
                                         qint64 dailyTarget) const;
    QCoro::Task<CodeWordPlanEntity> save(qint64 cycleTarget, qint64 cycleTargetMode, qint64 cycleType,
                                         qint64 dailyTarget, WriterSession session) const;
    // Ends the active plan as of today (today stays inside it); succeeds without a plan.
    // Fails with kEndFailed when the transaction fails.
    QCoro::Task<void> end() const;
    QCoro::Task<void> end(WriterSession session) const;
};
