/*
 * Puts the question of which plan continues to a chooser and writes the answer in one transaction.
 * resolve() takes a JSON snapshot of the local plan, waits for the answer, checks the session and
 * hands copies of both plans to planStoreChoice(). That rereads the local row, stops when it no
 * longer equals the snapshot, and then writes one or both plans. The installed chooser lives in
 * one static slot; resolve() does not read it but calls the chooser it is given.
 */
#include "data/sync/code_word_plan_conflict_resolver.h"

#include "core/clock.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/tb_base.h"
#include "entity/statistic/code_word_plan_conflict_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

CodeWordPlanConflictResolver::Chooser &planChooserSlot()
{
    static CodeWordPlanConflictResolver::Chooser chooser;
    return chooser;
}

// Two plans count as equal when their JSON text is the same, so a change in any field that
// toJson() writes is noticed.
QString planSnapshot(const CodeWordPlanEntity &plan)
{
    return QString::fromStdString(plan.toJson().dump());
}

QCoro::Task<void> planStoreChoice(WriterTransaction transaction, CodeWordPlanEntity local, CodeWordPlanEntity cloud,
                                  QString snapshot, bool keepLocal)
{
    const TBCodeWordPlan plans(transaction);
    QCoro::Task<std::optional<CodeWordPlanEntity>> rereading = plans.findById(local.id.value());
    const std::optional<CodeWordPlanEntity> current = co_await rereading;
    // Written by the author or another task while the question was open.
    if (!current || planSnapshot(*current) != snapshot)
        throw CodeWordPlanChoiceError(CodeWordPlanConflictResolver::kPlanChanged);

    const QDateTime now = core::Clock::instance().now();
    // With one shared id there is a single row, and the branches below then write only the chosen
    // plan.
    const bool sameRow = local.id == cloud.id;
    QCoro::Task<std::optional<CodeWordPlanEntity>> findingCloud = plans.findById(cloud.id.value());
    const std::optional<CodeWordPlanEntity> storedCloud = co_await findingCloud;
    const bool cloudStored = storedCloud.has_value();
    if (keepLocal) {
        CodeWordPlanConflictUtil::applyLocalChoice(local, cloud, now);
        if (!sameRow) {
            QCoro::Task<qint64> numbering = plans.nextRevision(local.seriesId);
            const qint64 nextFree = co_await numbering;
            // The revision never goes down here: with local 3 and next free 5 it becomes 5, with
            // local 7 it stays 7.
            local.revision = std::max(local.revision, nextFree);
            // The ended cloud plan is local news now: it goes up with the local one.
            if (cloudStored) {
                QCoro::Task<qint64> updating = plans.updatePlan(cloud);
                co_await updating;
            } else {
                QCoro::Task<qint64> inserting = plans.createPlan(cloud, {.isMergeData = true});
                co_await inserting;
            }
        }
        QCoro::Task<qint64> saving = plans.updatePlan(local);
        co_await saving;
        co_return;
    }
    CodeWordPlanConflictUtil::applyCloudChoice(local, cloud, now);
    if (!sameRow) {
        // The ended local plan keeps its history in a series of its own.
        local.seriesId = IDUtil::getId();
        local.revision = 1;
        QCoro::Task<qint64> saving = plans.updatePlan(local);
        co_await saving;
    }
    // For a shared id the lookup found the local row itself, so the cloud plan replaces it by an
    // update.
    if (cloudStored) {
        QCoro::Task<qint64> updating = plans.updatePlan(cloud, true);
        co_await updating;
    } else {
        QCoro::Task<qint64> inserting = plans.createPlan(cloud, {.isSyncData = true});
        co_await inserting;
    }
}

} // namespace

void CodeWordPlanConflictResolver::setChooser(Chooser chooser)
{
    planChooserSlot() = std::move(chooser);
}

CodeWordPlanConflictResolver::Chooser CodeWordPlanConflictResolver::chooser()
{
    return planChooserSlot();
}

QCoro::Task<bool> CodeWordPlanConflictResolver::resolve(CodeWordPlanEntity local, CodeWordPlanEntity cloud,
                                                        Chooser choose, WriterSession session)
{
    const QString snapshot = planSnapshot(local);
    QCoro::Task<bool> asking = choose(local, cloud);
    const bool keepLocal = co_await asking;
    // The account may have changed while the question was open, so this comes before anything is
    // written.
    session.check();
    LogUtil::i(QStringLiteral("码字计划冲突已选择 keep=") + (keepLocal ? QStringLiteral("local") : QStringLiteral("cloud")) +
               QStringLiteral(", localId=") + local.id.value() + QStringLiteral(", cloudId=") + cloud.id.value());

    // A plain function that returns the coroutine; planStoreChoice() takes its arguments by value,
    // so it does not depend on these captures afterwards.
    auto body = [local, cloud, snapshot, keepLocal](WriterTransaction transaction) {
        return planStoreChoice(transaction, local, cloud, snapshot, keepLocal);
    };
    QCoro::Task<bool> storing = TBBase::runTransaction(body, {.session = session});
    const bool stored = co_await storing;
    session.check();
    if (!stored) throw CodeWordPlanChoiceError(kChoiceFailed);
    co_return keepLocal;
}
