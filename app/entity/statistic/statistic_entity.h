#pragma once

// One stored batch of writing time and words (a row of book_statistic), or a sum of
// such rows (a day, a week …) with the two partial flags and the day set.

#include "core/json/json_fields.h"

#include <QDate>
#include <QString>

#include <optional>

struct StatisticEntity {
    static constexpr const char *jsonTypeName = "StatisticEntity";

    core::Required<QString> id;
    qint64 userId = 0;                      // not stored
    qint64 inputSeconds = 0;
    std::optional<qint64> timingVersion;    // 1 when the session timing below is present
    std::optional<qint64> sessionSeconds;
    std::optional<qint64> idleSeconds;
    qint64 inputWordCount = 0;
    std::optional<qint64> totalInputWordCount; // absent in rows older than this counter
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // In memory only: set on sums.
    bool isPartialTime = false;
    bool isPartialTotal = false;
    std::optional<QDate> day;

    // timingVersion 1, both times present, not negative, and the session not shorter
    // than its idle part.
    bool hasValidTiming() const;
    // sessionSeconds − idleSeconds with valid timing, else none.
    std::optional<qint64> focusSeconds() const;

    static const core::JsonFields<StatisticEntity> &jsonFields();
    static StatisticEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
