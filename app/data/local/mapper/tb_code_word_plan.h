#pragma once

// The writing plans (table code_word_plan): every revision of every plan. A plan is the
// series of rows that share a seriesId, numbered by revision from 1.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QList>

#include <optional>

struct PlanCreateOptions {
    // A service row adopted as a local change: dirty, but with its own times.
    bool isMergeData = false;
    bool isSyncData = false;
};

class TBCodeWordPlan : public TBBase {
public:
    using TBBase::TBBase;

    static constexpr qint64 kMaxRevision = 2147483647;
    static constexpr const char *kTooManyRevisions = "计划版本过多，请新建计划";

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kCodeWordPlanIndexSQL); }

    // Records are stamped in place (dirty, times) and must outlive the task.
    QCoro::Task<qint64> createPlan(CodeWordPlanEntity &plan, PlanCreateOptions options = {}) const;
    // Every column but id; no unchanged-check.
    QCoro::Task<qint64> updatePlan(CodeWordPlanEntity &plan, bool isSyncData = false) const;
    // The fifteen column values in column order.
    static core::SqlArgs _values(const CodeWordPlanEntity &plan);

    // The series' highest revision plus one (1 for a new series); fails with
    // kTooManyRevisions above kMaxRevision.
    QCoro::Task<qint64> nextRevision(QString seriesId) const;
    QCoro::Task<std::optional<CodeWordPlanEntity>> findById(QString id) const;
    // Ordered by effectiveDate, revision, createdAt.
    QCoro::Task<QList<CodeWordPlanEntity>> findPlanList(std::optional<bool> isDirty = {}) const;
    // The active revision with the latest effective date, then revision, then update.
    QCoro::Task<std::optional<CodeWordPlanEntity>> findActivePlan() const;
    // Gives every dirty revision whose (series, revision) is taken by another row (the
    // synced ones first) the next free revision of its series.
    QCoro::Task<void> repairPendingRevisions() const;
    QCoro::Task<qint64> getTotalRow() const;
};
