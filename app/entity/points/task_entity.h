#pragma once

// One reward task of the points centre as the service sends it. Every field stays
// absent until a JSON key sets it; the counts are compared as they came, so a task
// whose reply lacks both counts reads as completed.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct TaskEntity {
    static constexpr const char *jsonTypeName = "TaskEntity";
    // The daily community check-in, linking an external login, and the advertisement task.
    static constexpr const char *kCircleCheckInCode = "circle_check_in";
    static constexpr const char *kBindThirdAccountCode = "bind_third_account";
    static constexpr const char *kDailyTaskPointsCode = "daily_task_points";
    static constexpr const char *kAdDailyPointsTrigger = "ad_daily_points";
    // `taskType`: a daily task, a one-off task.
    static constexpr const char *kDailyType = "1";
    static constexpr const char *kOneOffType = "2";

    std::optional<QString> taskName;
    std::optional<QString> taskCode;
    std::optional<QString> triggerCode;
    std::optional<QString> taskType;
    std::optional<QString> jumpTarget;
    std::optional<QString> jumpParams;
    std::optional<qint64> awardGold;
    std::optional<qint64> currentCount;
    std::optional<qint64> count;
    std::optional<bool> redDotRemind;

    // `currentCount` equals `count` as they are (absent equals absent).
    bool isCompleted() const { return currentCount == count; }
    // The task asks for a reminder and is not completed.
    bool shouldShowRedDot() const { return redDotRemind == true && !isCompleted(); }

    static const core::JsonFields<TaskEntity> &jsonFields();
    static TaskEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const TaskEntity &other) const = default;
};

// The line under a task's name: its progress or what it pays, e.g.
// "今日进度 2/5 · 每次 +10积分".
QString formatTaskSubtitle(const TaskEntity &task);
