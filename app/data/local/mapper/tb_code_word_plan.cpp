/*
 * Stores word plans in code_word_plan, where the rows of a series are told apart by their revision
 * number. Writes take all columns from one plan through _values and set dirty according to whether
 * the data came from a sync. repairPendingRevisions ties the methods together: it reads the whole
 * list, asks nextRevision for a free number where two plans share one, and saves through
 * updatePlan.
 */
#include "data/local/mapper/tb_code_word_plan.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/query_condition_builder.h"

#include <QSet>

#include <algorithm>
#include <vector>
#include <stdexcept>

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.


core::SqlArgs TBCodeWordPlan::_values(const CodeWordPlanEntity &plan)
{
    // The order must match the column list in createPlan, and the id must stay first because
    // updatePlan takes it from there. The plan must already have an id.
    return core::sqlArgs(plan.id.value(), plan.userId, plan.seriesId, plan.revision, plan.cycleType,
                         plan.dailyTarget, plan.cycleTargetMode, plan.cycleTarget, plan.effectiveDate, plan.endDate,
                         plan.status, plan.usn, plan.dirty, plan.createdAt, plan.updatedAt);
}

QCoro::Task<qint64> TBCodeWordPlan::createPlan(CodeWordPlanEntity &plan, PlanCreateOptions options) const
{
    const TBCodeWordPlan self = *this;
    // Synced data keeps its times and is stored as not dirty. Merged data is dirty but also keeps
    // its times; only a plan that is neither gets both stamps from the clock. The plan is changed
    // through the reference, so the caller sees this and must keep the object alive until the task
    // ends.
    if (options.isSyncData) {
        plan.dirty = 0;
    } else {
        plan.dirty = 1;
        if (!options.isMergeData) {
            const qint64 now = mapper::now();
            plan.createdAt = now;
            plan.updatedAt = now;
        }
    }
    const QString sql = QStringLiteral(
        "INSERT INTO code_word_plan(id,userId,seriesId,revision,cycleType,dailyTarget,cycleTargetMode,cycleTarget,"
        "effectiveDate,endDate,status,usn,dirty,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const core::SqlArgs args = _values(plan);
    co_return co_await self.rawInsert(sql, args);
}

QCoro::Task<qint64> TBCodeWordPlan::updatePlan(CodeWordPlanEntity &plan, bool isSyncData) const
{
    const TBCodeWordPlan self = *this;
    if (isSyncData) {
        plan.dirty = 0;
    } else {
        plan.dirty = 1;
        plan.updatedAt = mapper::now();
    }
    // All columns but the id are overwritten, so the plan must be a complete record and not just
    // the changed fields.
    const QString sql = QStringLiteral(
        "UPDATE code_word_plan SET userId=?,seriesId=?,revision=?,cycleType=?,dailyTarget=?,cycleTargetMode=?,"
        "cycleTarget=?,effectiveDate=?,endDate=?,status=?,usn=?,dirty=?,createdAt=?,updatedAt=? WHERE id=?");
    core::SqlArgs args = _values(plan);
    // The id is copied before the erase and moves from the front to the end, where WHERE id=?
    // expects it; the other 14 values keep their order.
    core::SqlValue id = args.front();
    args.erase(args.begin());
    args.push_back(std::move(id));
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBCodeWordPlan::nextRevision(QString seriesId) const
{
    const TBCodeWordPlan self = *this;
    // A series without rows gives 0+1 = 1; revisions 1, 2 and 7 give 8, so gaps are not filled.
    // The number is not reserved: until a row with it is stored, another call gives the same one.
    const QString sql = QStringLiteral(
        "SELECT COALESCE(MAX(revision),0)+1 AS nextRevision FROM code_word_plan WHERE seriesId=?");
    const core::SqlArgs args = core::sqlArgs(seriesId);
    const auto rows = co_await self.rawQuery(sql, args);
    if (rows.empty()) co_return 1;
    const core::SqlValue value = rows.front().value(0);
    // MAX(revision)+1 beyond the 64-bit range comes back as a real number.
    if (value.type() == core::SqlValue::Type::Real ? value.toDouble() > double(kMaxRevision)
                                                   : value.toInt64() > kMaxRevision)
        throw std::logic_error(kTooManyRevisions);
    co_return value.toInt64();
}

QCoro::Task<std::optional<CodeWordPlanEntity>> TBCodeWordPlan::findById(QString id) const
{
    const TBCodeWordPlan self = *this;
    const QString sql = QStringLiteral("SELECT * FROM code_word_plan WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(id);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstRecord<CodeWordPlanEntity>(rows);
}

QCoro::Task<QList<CodeWordPlanEntity>> TBCodeWordPlan::findPlanList(std::optional<bool> isDirty) const
{
    const TBCodeWordPlan self = *this;
    QueryConditionBuilder where;
    if (isDirty) where.addBool(QStringLiteral("dirty"), *isDirty);
    // WHERE is written even when no filter was added, so the statement relies on joinConditions
    // giving a condition in that case too.
    const QString sql = QStringLiteral("SELECT * FROM code_word_plan WHERE ") + where.joinConditions()
        + QStringLiteral(" ORDER BY effectiveDate, revision, createdAt");
    const core::SqlRows rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::records<CodeWordPlanEntity>(rows);
}

QCoro::Task<std::optional<CodeWordPlanEntity>> TBCodeWordPlan::findActivePlan() const
{
    const TBCodeWordPlan self = *this;
    // If several plans have status 1, the latest effectiveDate wins, then the highest revision.
    // The date is not compared with today, so a plan that starts later can be the result.
    const QString sql = QStringLiteral(
        "SELECT * FROM code_word_plan WHERE status = 1 ORDER BY effectiveDate DESC, revision DESC, updatedAt DESC "
        "LIMIT 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstRecord<CodeWordPlanEntity>(rows);
}

QCoro::Task<void> TBCodeWordPlan::repairPendingRevisions() const
{
    const TBCodeWordPlan self = *this;
    QList<CodeWordPlanEntity> plans = co_await self.findPlanList();
    // The service's revisions keep their numbers: highest usn first, never-synced last,
    // ties in list order.
    std::vector<qsizetype> order(size_t(plans.size()));
    // Positions are sorted instead of the plans, so each plan keeps its place in the list.
    for (qsizetype i = 0; i < plans.size(); ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&plans](qsizetype a, qsizetype b) {
        const qint64 ua = plans[a].usn;
        const qint64 ub = plans[b].usn;
        // True when just one of the two has usn 0; that one goes behind. The usn values 0, 7, 9
        // are thus visited as 9, 7, 0.
        if ((ua == 0) != (ub == 0)) return ub == 0;
        return ua > ub;
    });
    const auto keyOf = [](const CodeWordPlanEntity &plan) {
        return plan.seriesId + QLatin1Char('/') + QString::number(plan.revision);
    };
    QSet<QString> seen;
    for (const qsizetype i : order) {
        CodeWordPlanEntity &plan = plans[i];
        const QString key = keyOf(plan);
        const bool isNew = !seen.contains(key);
        seen.insert(key);
        // The first plan met with a key keeps its number, and so does a repeated one that is not
        // dirty. If two plans of a series have revision 3, with usn 9 and usn 0, the second
        // becomes 4 when it is dirty and 3 was the highest.
        if (isNew || plan.dirty != 1) continue;
        plan.revision = co_await self.nextRevision(plan.seriesId);
        // Must be finished before the next round: nextRevision reads the highest number from the
        // table and would otherwise give it out twice.
        co_await self.updatePlan(plan);
        seen.insert(keyOf(plan));
    }
}

QCoro::Task<qint64> TBCodeWordPlan::getTotalRow() const
{
    const TBCodeWordPlan self = *this;
    // Counts only the dirty rows, not the whole table.
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM code_word_plan WHERE dirty = 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}
