#include "data/sync/sync_push_plans.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/tb_base.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/code_word_plan_conflict_resolver.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/statistic/code_word_plan_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The texts a failed plan settlement may show as they are; anything else (a database
// error) is shown as the general transaction failure.
QString planSettleShownText(const QString &failure)
{
    for (const char *known : {SyncPushPlans::kBadNextRevision, TBCodeWordPlan::kTooManyRevisions,
                              CodeWordPlanConflictResolver::kPlanChanged})
        if (failure == QString::fromUtf8(known)) return failure;
    return QString::fromUtf8(SyncPushKind::kAckFailed);
}

// Runs `work(transaction)` in one transaction of `session`; true when it committed, else
// false after the error event with the text to show.
using PlanTransactionWork = std::function<QCoro::Task<void>(WriterTransaction transaction)>;
QCoro::Task<bool> planSettleInTransaction(std::shared_ptr<SyncUtil> engine, PlanTransactionWork work,
                                          WriterSession session)
{
    const auto failure = std::make_shared<QString>();
    auto guarded = [work, failure](WriterTransaction transaction) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> running = work(transaction);
            co_await running;
        } catch (const WriterDatabaseSessionChangedException &) {
            throw;
        } catch (const std::exception &error) {
            *failure = QString::fromUtf8(error.what());
            throw;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(guarded, {.session = session});
    const bool committed = co_await running;
    session.check();
    if (!committed) SyncPushKind::report(engine, planSettleShownText(*failure), session);
    co_return committed;
}

// A settlement of a conflict in one transaction: settled (push again), or, when it could
// not be written, the conflict's plan is left behind for a later run (logged with why).
QCoro::Task<SyncPushConflicts::Outcome> planSettleConflictInTransaction(PlanTransactionWork work, QString conflictId,
                                                                        WriterSession session)
{
    const auto failure = std::make_shared<QString>();
    auto guarded = [work, failure](WriterTransaction transaction) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> running = work(transaction);
            co_await running;
        } catch (const WriterDatabaseSessionChangedException &) {
            throw;
        } catch (const std::exception &error) {
            *failure = QString::fromUtf8(error.what());
            throw;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(guarded, {.session = session});
    const bool committed = co_await running;
    session.check();
    if (committed) co_return SyncPushConflicts::Outcome::pushAgain;
    LogUtil::w(QStringLiteral("码字计划冲突未能处理 conflictId=") + conflictId + QStringLiteral(", reason=") +
               planSettleShownText(*failure) + QStringLiteral(", error=") + *failure);
    co_return SyncPushConflicts::Outcome::leftBehind;
}

// The revision the service expects next, for a plan still waiting for upload: never one
// its series already holds here.
QCoro::Task<void> planRepairRevision(WriterTransaction transaction, QString planId, core::Json nextRevision)
{
    const TBCodeWordPlan plans(transaction);
    QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findById(planId);
    std::optional<CodeWordPlanEntity> plan = co_await finding;
    // Gone or uploaded meanwhile: nothing of it is pending.
    if (!plan || !plan->isDirty()) co_return;
    const std::optional<qint64> expected = SyncPushPlans::_nextRevision(nextRevision);
    if (!expected) throw std::runtime_error(SyncPushPlans::kBadNextRevision);
    QCoro::Task<qint64> numbering = plans.nextRevision(plan->seriesId);
    const qint64 nextFree = co_await numbering;
    plan->revision = std::max(*expected, nextFree);
    QCoro::Task<qint64> saving = plans.updatePlan(*plan);
    co_await saving;
}

// A newer cloud version of a plan that already ended here: the cloud's content is kept
// as an ended plan of its own, and the local one goes up over it.
QCoro::Task<void> planKeepEndedBeside(WriterTransaction transaction, CodeWordPlanEntity local,
                                      CodeWordPlanEntity cloud)
{
    const TBCodeWordPlan plans(transaction);
    QCoro::Task<std::optional<CodeWordPlanEntity>> rereading = plans.findById(local.id.value());
    std::optional<CodeWordPlanEntity> current = co_await rereading;
    if (!current || current->toJson() != local.toJson())
        throw std::runtime_error(CodeWordPlanConflictResolver::kPlanChanged);
    CodeWordPlanEntity copy = cloud;
    copy.id = IDUtil::getId();
    copy.seriesId = IDUtil::getId();
    copy.revision = 1;
    copy.usn = 0;
    copy.status = 2;
    if (copy.endDate.isEmpty()) copy.endDate = local.endDate;
    QCoro::Task<qint64> inserting = plans.createPlan(copy, {.isMergeData = true});
    co_await inserting;
    current->usn = cloud.usn;
    QCoro::Task<qint64> saving = plans.updatePlan(*current);
    co_await saving;
}

// Another plan in force, or another version of this one: the author decides, unless the
// local plan has already ended.
using PlanSettled = SyncPushConflicts::Outcome;

QCoro::Task<PlanSettled> planSettleVersions(std::shared_ptr<SyncUtil> engine, SyncPushConflict conflict,
                                            CodeWordPlanEntity cloud, WriterSession session)
{
    const TBCodeWordPlan plans(session);
    std::optional<CodeWordPlanEntity> local;
    if (!conflict.conflictId.isEmpty()) {
        QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findById(conflict.conflictId);
        local = co_await finding;
    } else {
        QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findById(cloud.id.value());
        local = co_await finding;
        if (!local) {
            QCoro::Task<std::optional<CodeWordPlanEntity>> findingActive = plans.findActivePlan();
            local = co_await findingActive;
        }
    }
    session.check();
    if (!local) {
        LogUtil::w(QString::fromUtf8(SyncPushPlans::kLocalPlanGone) + QStringLiteral(" conflictId=") +
                   conflict.conflictId);
        co_return PlanSettled::leftBehind;
    }

    if (!(local->id == cloud.id) || local->isActive()) {
        const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
        QString failure;
        try {
            QCoro::Task<std::optional<bool>> asking = steps->resolveCodeWordPlanConflict(engine, *local, cloud, session);
            const std::optional<bool> kept = co_await asking;
            session.check();
            if (kept) co_return PlanSettled::pushAgain;
            // Nobody could be asked: both plans stay as they are, the local one dirty,
            // and the run names the plans as not synced.
            engine->_noteRunGap(SyncRunGap{QString::fromUtf8(syncPushTableEntry(SyncPushStep::pushCodeWordPlan).what),
                                           std::nullopt});
            co_return PlanSettled::leftOut;
        } catch (const WriterDatabaseSessionChangedException &) {
            throw;
        } catch (const CodeWordPlanChoiceError &error) {
            failure = QString::fromUtf8(error.what());
        } catch (const std::exception &error) {
            LogUtil::e(QStringLiteral("解决码字计划冲突失败: ") + QString::fromUtf8(error.what()));
            failure = QString::fromUtf8(CodeWordPlanConflictResolver::kChoiceFailed);
        }
        // The choice is not stored: the run says so instead of ending in a general error.
        SyncPushKind::report(engine, failure, session);
        co_return PlanSettled::failed;
    }

    PlanTransactionWork work = [ended = *local, cloud](WriterTransaction transaction) {
        return planKeepEndedBeside(transaction, ended, cloud);
    };
    QCoro::Task<PlanSettled> keeping = planSettleConflictInTransaction(work, conflict.conflictId, session);
    co_return co_await keeping;
}

QCoro::Task<PlanSettled> planSettle(std::shared_ptr<SyncUtil> engine, SyncPushConflict conflict,
                                    WriterSession session)
{
    // Without the service's plan there is nothing to settle against: the local plan
    // stays dirty and counted, the later kinds go on.
    if (!conflict.cloudRow) co_return PlanSettled::leftBehind;
    const CodeWordPlanEntity cloud = CodeWordPlanEntity::fromJson(*conflict.cloudRow);
    if (!cloud.id.isSet() || cloud.id.value().isEmpty()) {
        LogUtil::w(QStringLiteral("码字计划冲突缺少云端计划标识 conflictId=") + conflict.conflictId);
        co_return PlanSettled::leftBehind;
    }

    if (conflict.conflictType == QLatin1String("revision") && !conflict.conflictId.isEmpty()) {
        PlanTransactionWork work = [id = conflict.conflictId, next = conflict.nextRevision](WriterTransaction transaction) {
            return planRepairRevision(transaction, id, next);
        };
        QCoro::Task<PlanSettled> repairing = planSettleConflictInTransaction(work, conflict.conflictId, session);
        co_return co_await repairing;
    }
    QCoro::Task<PlanSettled> settling = planSettleVersions(engine, conflict, cloud, session);
    co_return co_await settling;
}

// Revision numbers this device gave out are made unique within their series first.
QCoro::Task<bool> planRepairPending(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    PlanTransactionWork work = [](WriterTransaction transaction) {
        return TBCodeWordPlan(transaction).repairPendingRevisions();
    };
    QCoro::Task<bool> repairing = planSettleInTransaction(std::move(engine), work, session);
    co_return co_await repairing;
}

core::Json planPayload(const core::Json &row)
{
    return CodeWordPlanEntity::fromJson(row).toJson();
}

} // namespace

std::optional<qint64> SyncPushPlans::_nextRevision(const core::Json &value)
{
    qint64 number = 0;
    if (value.is_number_unsigned()) {
        const quint64 n = value.get<quint64>();
        if (n > quint64(kMaxRevision)) return std::nullopt;
        number = qint64(n);
    } else if (value.is_number_integer()) {
        number = value.get<qint64>();
    } else {
        return std::nullopt;
    }
    if (number < 1 || number > kMaxRevision) return std::nullopt;
    return number;
}

SyncPushKind SyncPushPlans::kind(AttemptedStates attemptedStates)
{
    if (!attemptedStates) attemptedStates = std::make_shared<QStringList>();
    SyncPushConflicts conflicts{.cloudRowKey = QStringLiteral("cloudPlan"),
                                .conflictText = QString::fromUtf8(kConflict),
                                .malformedText = QString::fromUtf8(kMalformedAck),
                                .ackFailedText = QString::fromUtf8(SyncPushKind::kAckFailed),
                                .settleEachIdOnce = false,
                                .settle = planSettle};
    SyncPushKind kind{.category = SyncDataCategory::codeWordPlan,
                      .dataType = QStringLiteral("codeWordPlan"),
                      .word = QStringLiteral("码字计划"),
                      .endpoint = API::pushCodeWordPlan(),
                      .table = QStringLiteral("code_word_plan"),
                      .toPayload = planPayload};
    kind.orderBy = QStringLiteral("effectiveDate, revision, createdAt");
    kind.conflicts = conflicts;
    kind.beforePass = planRepairPending;
    // The same upload again means the settlements went round in a circle: stop, keeping
    // everything, rather than asking the service for ever.
    // The plans still dirty then are left behind (kept, counted) and the push goes on.
    kind.beforeUpload = [attemptedStates](const QList<core::Json> &payloads, std::shared_ptr<SyncUtil>,
                                          WriterSession) {
        QStringList rows;
        for (const core::Json &payload : payloads) rows << QString::fromStdString(payload.dump());
        const QString state = rows.join(QLatin1Char('|'));
        if (attemptedStates->size() >= kMaxUploadStates || attemptedStates->contains(state)) {
            LogUtil::w(QString::fromUtf8(kStillChanging) + QStringLiteral(" attempts=") +
                       QString::number(attemptedStates->size()));
            return SyncPushKind::UploadCheck::leaveBehind;
        }
        attemptedStates->append(state);
        return SyncPushKind::UploadCheck::upload;
    };
    kind.afterAck = [](const QList<core::Json> &) { eventBus.fire(CodeWordPlanUpdatedEvent()); };
    return kind;
}

QCoro::Task<bool> SyncPushPlans::_pushCodeWordPlan(std::shared_ptr<SyncUtil> engine, WriterSession session,
                                                   AttemptedStates attemptedStates)
{
    QCoro::Task<bool> pushing = SyncPushKind::run(kind(std::move(attemptedStates)), std::move(engine), session);
    co_return co_await pushing;
}
