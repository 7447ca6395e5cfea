/*
 * Reads and writes a reward task through one key table and builds the line shown under its name.
 * The subtitle limits the counts for display, while isCompleted() compares the raw ones, so the
 * two can differ on odd input.
 */
#include "entity/points/task_entity.h"

#include <algorithm>

const core::JsonFields<TaskEntity> &TaskEntity::jsonFields()
{
    static const auto fields = core::JsonFields<TaskEntity>()
                                   .field("taskName", &TaskEntity::taskName)
                                   .field("taskCode", &TaskEntity::taskCode)
                                   .field("triggerCode", &TaskEntity::triggerCode)
                                   .field("taskType", &TaskEntity::taskType)
                                   .field("jumpTarget", &TaskEntity::jumpTarget)
                                   .field("jumpParams", &TaskEntity::jumpParams)
                                   .field("awardGold", &TaskEntity::awardGold)
                                   .field("currentCount", &TaskEntity::currentCount)
                                   .field("count", &TaskEntity::count)
                                   .field("redDotRemind", &TaskEntity::redDotRemind);
    return fields;
}

TaskEntity TaskEntity::fromJson(const core::Json &map)
{
    TaskEntity task;
    jsonFields().read(task, map);
    return task;
}

core::Json TaskEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString formatTaskSubtitle(const TaskEntity &task)
{
    // Large enough for any real task, small enough that the line never wraps.
    constexpr qint64 kTaskSubtitleMaxCount = 999999;
    // An absent, zero or negative count becomes 1, which also keeps the lower bound of the next
    // clamp from exceeding its upper one, as std::clamp requires.
    const qint64 required = std::clamp<qint64>(task.count.value_or(1), 1, kTaskSubtitleMaxCount);
    // Progress stays within what is required: 7 of 5 shows as 5/5, and a negative count as 0.
    const qint64 progress = std::clamp<qint64>(task.currentCount.value_or(0), 0, required);
    const QString award = QString::number(task.awardGold.value_or(0));
    // Tested before the multi-step case, or a finished one-off task with count 3 would show
    // today's progress.
    if (task.taskType == QString::fromLatin1(TaskEntity::kOneOffType) && task.isCompleted())
        return QStringLiteral("已完成 · 已获得") + award + QStringLiteral("积分");
    // Other multi-step tasks show progress even when finished: 5 of 5 reads "5/5" with the award
    // for each time.
    if (required > 1)
        return QStringLiteral("今日进度 ") + QString::number(progress) + QLatin1Char('/') + QString::number(required)
            + QStringLiteral(" · 每次 +") + award + QStringLiteral("积分");
    if (task.isCompleted()) return QStringLiteral("今日已完成 · 已获得") + award + QStringLiteral("积分");
    return QStringLiteral("完成后 +") + award + QStringLiteral("积分");
}

SORV_REGISTER_JSON_RECORD(TaskEntity)
