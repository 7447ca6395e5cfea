/*
 * Each public method picks a session, the given one or the one captured at the call, and hands it
 * to a free coroutine that does the work. Plain reads go straight to the plan mapper, while the
 * snapshot read adds word sums from the statistics mapper. Save and end look up the active plan
 * inside a transaction, decide there what to write, and announce the change once the transaction
 * reports a commit. A plan is ended by giving its row status 2 and an end date; nothing is deleted
 * here.
 */
#include "data/local/code_word_plan_repository.h"

#include "core/clock.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/mapper/tb_statistic.h"
#include "entity/statistic/code_word_plan_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/id_util.h"

#include <stdexcept>

// The coroutines are free functions of their by-value arguments: a repository is often
// a temporary that is gone after the first suspension.

namespace {

QCoro::Task<std::optional<CodeWordPlanEntity>> findActiveIn(WriterSession session)
{
    // The mapper is a local of the coroutine, so it stays alive in the frame until the awaited
    // query has finished.
    const TBCodeWordPlan plans(session);
    QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findActivePlan();
    co_return co_await finding;
}

QCoro::Task<QList<CodeWordPlanEntity>> findAllIn(WriterSession session)
{
    const TBCodeWordPlan plans(session);
    QCoro::Task<QList<CodeWordPlanEntity>> finding = plans.findPlanList();
    co_return co_await finding;
}

QCoro::Task<CodeWordPlanSnapshot> loadSnapshotIn(WriterSession session)
{
    // One "now" for every figure, so today and the cycle agree.
    const QDateTime now = core::Clock::instance().now();
    QCoro::Task<std::optional<CodeWordPlanEntity>> finding = findActiveIn(session);
    const std::optional<CodeWordPlanEntity> plan = co_await finding;
    // Without a plan the statistics are not queried at all.
    if (!plan) co_return CodeWordPlanSnapshot::empty();

    // Today lies inside its cycle, so both sums come from one pass over the cycle's rows.
    const QDate today = now.date();
    QList<TBStatistic::DateRange> ranges;
    // The order matters: the sums are read back by position, today at 0 and the cycle at 1.
    ranges << TBStatistic::DateRange{TBStatistic::localDayStart(today), TBStatistic::localDayEnd(today)};
    ranges << TBStatistic::DateRange{CodeWordPlanUtil::cycleStart(now, plan->cycleType),
                                     CodeWordPlanUtil::cycleEndExclusive(now, plan->cycleType)};
    const TBStatistic statistics(session);
    QCoro::Task<QList<qint64>> summing = statistics.sumInputWordCountByDateRanges(ranges);
    const QList<qint64> sums = co_await summing;
    // value() gives 0 for an index past the end, so a shorter list reads as no words.
    const qint64 todayWords = sums.value(0);
    const qint64 cycleWords = sums.value(1);
    // Resolved with the same `now` as the ranges, so the target belongs to the cycle whose words
    // were summed.
    const qint64 cycleTarget = CodeWordPlanUtil::resolvedCycleTarget(*plan, now);
    co_return CodeWordPlanSnapshot(*plan, todayWords, cycleWords, cycleTarget);
}

// The four arguments of save, bundled so the transaction body can capture them by value. All are
// qint64 and save fills them by position, so reordering the members would swap targets without a
// compile error.
struct PlanTargets {
    qint64 cycleTarget = 0;
    qint64 cycleTargetMode = 0;
    qint64 cycleType = 0;
    qint64 dailyTarget = 0;
};

// Either rewrites the revision that began today or closes the active one and inserts its
// successor. Example: a revision from the 1st, saved again on the 10th, ends on the 9th and a new
// one starts on the 10th; another save on the 10th changes that new row.
QCoro::Task<CodeWordPlanEntity> saveInTransaction(WriterTransaction txn, PlanTargets targets)
{
    const TBCodeWordPlan plans(txn);
    // Read once, so a save that runs across midnight cannot mix two days in the date key, the end
    // date and the automatic target.
    const QDateTime now = core::Clock::instance().now();
    const QDate today = now.date();
    const QString todayKey = CodeWordPlanUtil::dateKey(today);
    QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findActivePlan();
    std::optional<CodeWordPlanEntity> active = co_await finding;
    const qint64 cycleTarget = targets.cycleTargetMode == CodeWordPlanUtil::kAutomaticTarget
        ? CodeWordPlanUtil::automaticCycleTarget(targets.dailyTarget, now, targets.cycleType)
        : targets.cycleTarget;

    // Without this branch a second save on the same day would end the revision yesterday, before
    // its own start. The id, series, revision number and effective date stay as they are.
    if (active && active->effectiveDate == todayKey) {
        active->cycleType = targets.cycleType;
        active->dailyTarget = targets.dailyTarget;
        active->cycleTargetMode = targets.cycleTargetMode;
        active->cycleTarget = cycleTarget;
        QCoro::Task<qint64> updating = plans.updatePlan(*active);
        co_await updating;
        co_return *active;
    }

    CodeWordPlanEntity next;
    if (active) {
        // The successor stays in the same series, which is what links the revisions of one plan.
        next.seriesId = active->seriesId;
        QCoro::Task<qint64> numbering = plans.nextRevision(active->seriesId);
        next.revision = co_await numbering;
        // Yesterday on the calendar: the day before today is not always 24 hours back.
        active->status = 2;
        // End dates are inclusive: yesterday is the old revision's last day and today belongs to
        // the next, so no day falls in both.
        active->endDate = CodeWordPlanUtil::dateKey(today.addDays(-1));
        // The old row is closed before the new one is inserted, so two running revisions never
        // stand side by side.
        QCoro::Task<qint64> ending = plans.updatePlan(*active);
        co_await ending;
    } else {
        // With nothing active a new series begins, so a save after end() does not continue the
        // ended plan, even on the same day.
        next.seriesId = IDUtil::getId();
        next.revision = 1;
    }
    next.id = IDUtil::getId();
    next.cycleType = targets.cycleType;
    next.dailyTarget = targets.dailyTarget;
    next.cycleTargetMode = targets.cycleTargetMode;
    next.cycleTarget = cycleTarget;
    next.effectiveDate = todayKey;
    next.status = 1;
    QCoro::Task<qint64> creating = plans.createPlan(next);
    co_await creating;
    co_return next;
}

QCoro::Task<CodeWordPlanEntity> saveIn(PlanTargets targets, WriterSession session)
{
    std::optional<CodeWordPlanEntity> saved;
    // The captures live in the lambda object, not in the coroutine it starts. `body` is therefore
    // a named local, which like `saved` outlives the awaited transaction.
    auto body = [&saved, targets](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<CodeWordPlanEntity> saving = saveInTransaction(std::move(txn), targets);
        saved = co_await saving;
    };
    TBTransactionOptions options{false, session};
    QCoro::Task<bool> running = TBBase::runTransaction(body, options);
    const bool committed = co_await running;
    // `saved` alone proves nothing: the body may have filled it before the commit failed. Throwing
    // here also keeps the event below from being fired.
    if (!committed || !saved) throw std::runtime_error(CodeWordPlanRepository::kSaveFailed);
    eventBus.fire(CodeWordPlanUpdatedEvent());
    co_return *saved;
}

QCoro::Task<void> endInTransaction(WriterTransaction txn)
{
    const TBCodeWordPlan plans(txn);
    const QString todayKey = CodeWordPlanUtil::dateKey(core::Clock::instance().now());
    QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findActivePlan();
    std::optional<CodeWordPlanEntity> active = co_await finding;
    // No write is made, yet the body completes normally, so endIn sees a commit like any other.
    if (!active) co_return;
    active->status = 2;
    // Today, not yesterday as in a save: no successor takes over the current day.
    active->endDate = todayKey;
    QCoro::Task<qint64> ending = plans.updatePlan(*active);
    co_await ending;
}

QCoro::Task<void> endIn(WriterSession session)
{
    auto body = [](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<void> ending = endInTransaction(std::move(txn));
        co_await ending;
    };
    TBTransactionOptions options{false, session};
    QCoro::Task<bool> running = TBBase::runTransaction(body, options);
    const bool committed = co_await running;
    if (!committed) throw std::runtime_error(CodeWordPlanRepository::kEndFailed);
    // Also fired when there was no plan to end.
    eventBus.fire(CodeWordPlanUpdatedEvent());
}

} // namespace

// Not a coroutine itself: the session is captured while the call is made, and the returned task
// holds no reference to this object.
QCoro::Task<std::optional<CodeWordPlanEntity>> CodeWordPlanRepository::findActive() const
{
    return findActiveIn(WriterSession::capture());
}

QCoro::Task<std::optional<CodeWordPlanEntity>> CodeWordPlanRepository::findActive(WriterSession session) const
{
    return findActiveIn(std::move(session));
}

QCoro::Task<QList<CodeWordPlanEntity>> CodeWordPlanRepository::findAll() const
{
    return findAllIn(WriterSession::capture());
}

QCoro::Task<QList<CodeWordPlanEntity>> CodeWordPlanRepository::findAll(WriterSession session) const
{
    return findAllIn(std::move(session));
}

QCoro::Task<CodeWordPlanSnapshot> CodeWordPlanRepository::loadSnapshot() const
{
    return loadSnapshotIn(WriterSession::capture());
}

QCoro::Task<CodeWordPlanSnapshot> CodeWordPlanRepository::loadSnapshot(WriterSession session) const
{
    return loadSnapshotIn(std::move(session));
}

QCoro::Task<CodeWordPlanEntity> CodeWordPlanRepository::save(qint64 cycleTarget, qint64 cycleTargetMode,
                                                             qint64 cycleType, qint64 dailyTarget) const
{
    return save(cycleTarget, cycleTargetMode, cycleType, dailyTarget, WriterSession::capture());
}

QCoro::Task<CodeWordPlanEntity> CodeWordPlanRepository::save(qint64 cycleTarget, qint64 cycleTargetMode,
                                                             qint64 cycleType, qint64 dailyTarget,
                                                             WriterSession session) const
{
    return saveIn(PlanTargets{cycleTarget, cycleTargetMode, cycleType, dailyTarget}, std::move(session));
}

QCoro::Task<void> CodeWordPlanRepository::end() const
{
    return endIn(WriterSession::capture());
}

QCoro::Task<void> CodeWordPlanRepository::end(WriterSession session) const
{
    return endIn(std::move(session));
}
