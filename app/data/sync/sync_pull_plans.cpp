/*
 * Pulls the account's writing plans page by page and stores them by sequence number, settling a
 * clash over the plan in force first. pullCodeWordPlan gives SyncPager a callback to
 * plansApplyPage, which decodes a page, compares its active plan with the local one, lets
 * plansAskAuthor get a decision if needed, and then has plansStorePage write the rows in one
 * transaction. The decision travels as ids that the store step skips, so asking must be finished
 * before the transaction opens. Events about new data go out only once the rows are stored.
 */
#include "data/sync/sync_pull_plans.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/tb_base.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/statistic/code_word_plan_conflict_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"

#include "core/json/json.h"

namespace {

// Stores one page: the plan in force that the author kept here is not overwritten, and
// the cloud's plan of a conflict nobody decided yet is not taken.
QCoro::Task<void> plansStorePage(WriterTransaction transaction, QList<CodeWordPlanEntity> rows,
                                 std::optional<QString> keptLocalId, std::optional<QString> undecidedCloudId)
{
    const TBCodeWordPlan plans(transaction);
    for (CodeWordPlanEntity &row : rows) {
        // Only an active row with the kept id is skipped here; an inactive row of the same id
        // still goes through the checks below. If the author kept plan A and the cloud's active
        // plan is B, B does not match and is treated like any other row.
        if (keptLocalId && row.isActive() && row.id.value() == *keptLocalId) continue;
        if (undecidedCloudId && row.id.value() == *undecidedCloudId) continue;
        QCoro::Task<std::optional<CodeWordPlanEntity>> finding = plans.findById(row.id.value());
        const std::optional<CodeWordPlanEntity> local = co_await finding;
        if (!local) {
            QCoro::Task<qint64> inserting = plans.createPlan(row, {.isSyncData = true});
            co_await inserting;
        } else if (local->dirty != 1 && local->usn <= row.usn) {
            // Reached for a local row without pending changes whose usn is not above the incoming
            // one. With local usn 7, a row at 7 or 8 overwrites and a row at 6 is dropped, so
            // pulling the same page twice ends in the same state.
            QCoro::Task<qint64> overwriting = plans.updatePlan(row, true);
            co_await overwriting;
        }
    }
}

enum class PlansChoice { keptLocal, tookCloud, undecided, failed };

// The author's choice of a plan conflict; `failed` after the error event (the choice
// could not be stored), `undecided` when nobody could be asked.
QCoro::Task<PlansChoice> plansAskAuthor(std::shared_ptr<SyncUtil> engine, CodeWordPlanEntity local,
                                        CodeWordPlanEntity cloud, WriterSession session)
{
    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
    QString failure;
    try {
        QCoro::Task<std::optional<bool>> asking = steps->resolveCodeWordPlanConflict(engine, local, cloud, session);
        const std::optional<bool> kept = co_await asking;
        session.check();
        if (!kept) co_return PlansChoice::undecided;
        co_return *kept ? PlansChoice::keptLocal : PlansChoice::tookCloud;
    } catch (const WriterDatabaseSessionChangedException &) {
        // Caught ahead of std::exception so that an account switch ends the pull as such, instead
        // of being reported as a choice that could not be saved.
        throw;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    // The author's choice is not lost silently: the run stops with a message that says
    // the plan must be synced again, and the page is not stored.
    LogUtil::e(QStringLiteral("解决码字计划冲突失败: ") + failure);
    engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullPlans::kChoiceFailed), SyncStatus::error),
                       session);
    co_return PlansChoice::failed;
}

QCoro::Task<bool> plansApplyPage(std::shared_ptr<SyncUtil> engine, core::Json page, QString message,
                                 WriterSession session)
{
    QList<CodeWordPlanEntity> rows;
    QStringList ids;
    for (const core::Json &item : page) {
        rows << CodeWordPlanEntity::fromJson(item);
        // The ids cover the whole page, including rows the store step may leave alone; the pull
        // event reports them all.
        ids << rows.back().id.value();
    }

    QCoro::Task<std::optional<CodeWordPlanEntity>> reading = TBCodeWordPlan(session).findActivePlan();
    const std::optional<CodeWordPlanEntity> localActive = co_await reading;
    const std::optional<CodeWordPlanEntity> cloudActive = SyncPullPlans::cloudActivePlan(rows);
    std::optional<QString> keptLocalId;
    std::optional<QString> undecidedCloudId;
    // The author is asked only when the local active plan has unsent changes, the page brings an
    // active plan, and hasConflict finds the two at odds. In the other cases both ids stay unset
    // and the usn rule alone decides.
    if (localActive && localActive->isDirty() && cloudActive &&
        CodeWordPlanConflictUtil::hasConflict(*localActive, *cloudActive)) {
        QCoro::Task<PlansChoice> asking = plansAskAuthor(engine, *localActive, *cloudActive, session);
        const PlansChoice choice = co_await asking;
        if (choice == PlansChoice::failed) co_return false;
        if (choice == PlansChoice::keptLocal) keptLocalId = localActive->id.value();
        if (choice == PlansChoice::undecided) {
            // Both plans stay as they are; the plans are not counted as pulled, so they
            // come again (in full) once the author can decide.
            undecidedCloudId = cloudActive->id.value();
            engine->_noteRunGap(
                SyncRunGap{QString::fromUtf8(syncPullKindEntry(SyncPullKind::codeWordPlan).what), SyncPullKind::codeWordPlan});
        }
    }

    // This lambda is no coroutine: it copies its captures into the parameters of plansStorePage,
    // so the running task does not depend on how long the lambda lives.
    auto body = [rows, keptLocalId, undecidedCloudId](WriterTransaction transaction) {
        return plansStorePage(transaction, rows, keptLocalId, undecidedCloudId);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool stored = co_await running;
    session.check();
    if (!stored) {
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullPlans::kTransactionFailed), SyncStatus::error),
                           session);
        co_return false;
    }

    engine->_fireDataSynced(SyncDataDirection::pull, SyncDataCategory::codeWordPlan, ids, message, session);
    eventBus.fire(CodeWordPlanUpdatedEvent());
    co_return true;
}

} // namespace

std::optional<CodeWordPlanEntity> SyncPullPlans::cloudActivePlan(const QList<CodeWordPlanEntity> &rows)
{
    std::optional<CodeWordPlanEntity> picked;
    for (const CodeWordPlanEntity &row : rows) {
        if (!row.isActive()) continue;
        // The strict comparison keeps the earlier row on a tie. For active rows at usn 5, 7 and 7
        // with an inactive one at 9, the 9 is passed over, the first 7 replaces the 5, and the
        // second 7 changes nothing.
        if (!picked || row.usn > picked->usn) picked = row;
    }
    return picked;
}

QCoro::Task<bool> SyncPullPlans::pullCodeWordPlan(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                  WriterSession session)
{
    const SyncPagerSpec spec{.endpoint = API::pullCodeWordPlan(),
                             .count = kPageSize,
                             .requestFailureLog = QStringLiteral("下载码字计划失败:")};
    SyncPager::ApplyPage apply = [engine, session](core::Json rows, QString message) {
        return plansApplyPage(engine, std::move(rows), std::move(message), session);
    };
    QCoro::Task<bool> paging = SyncPager::run(engine, spec, afterUsn, isFull, apply, session);
    co_return co_await paging;
}
