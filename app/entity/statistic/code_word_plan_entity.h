#pragma once

// One revision of a writing plan (a row of code_word_plan). Revisions of one plan
// share a seriesId and are numbered from 1.

#include "core/json/json_fields.h"

#include <QString>

struct CodeWordPlanEntity {
    static constexpr const char *jsonTypeName = "CodeWordPlanEntity";

    core::Required<QString> id;
    qint64 userId = 0;
    QString seriesId;
    qint64 revision = 1;
    qint64 cycleType = 2;       // 1 weekly, otherwise monthly
    qint64 dailyTarget = 2000;
    qint64 cycleTargetMode = 1; // 1 automatic, otherwise custom
    qint64 cycleTarget = 60000;
    QString effectiveDate;      // "yyyy-MM-dd"
    QString endDate;            // "yyyy-MM-dd", empty while open-ended
    qint64 status = 1;          // 1 active, 2 ended
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool isActive() const { return status == 1; }
    bool isDirty() const { return dirty == 1; }
    bool isAutoTarget() const { return cycleTargetMode == 1; }

    static const core::JsonFields<CodeWordPlanEntity> &jsonFields();
    static CodeWordPlanEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
