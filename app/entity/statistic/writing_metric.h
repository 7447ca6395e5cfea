#pragma once

// The figures the statistics screens read off a statistic record (a stored row or a
// sum): the four writing times and the two word counts, each with its label. The
// editor's statistics capture and the statistics page share these, so both name a
// figure the same way and treat a missing value the same way.

#include "entity/statistic/statistic_entity.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// Declaration order is the index order.
enum class WritingTimeMetric { session, idle, focus, input };
// `writing`: typed words (inputWordCount); `total`: all words added, pastes included
// (totalInputWordCount).
enum class WritingWordCountMetric { writing, total };

// The order in which the statistics screens list the time metrics.
inline constexpr std::array<WritingTimeMetric, 4> kWritingTimeMetricDisplayOrder = {
    WritingTimeMetric::session, WritingTimeMetric::focus, WritingTimeMetric::idle, WritingTimeMetric::input};

QString writingTimeMetricLabel(WritingTimeMetric metric);
QString writingWordCountMetricLabel(WritingWordCountMetric metric);

class WritingTimeMetricValue {
public:
    // `input`: inputSeconds, 0 without a record. The session, idle and focus times exist
    // only on a record with valid session timing; otherwise none.
    static std::optional<qint64> seconds(WritingTimeMetric metric, const StatisticEntity *record);
    static std::optional<qint64> seconds(WritingTimeMetric metric, const std::optional<StatisticEntity> &record)
    {
        return seconds(metric, record ? &*record : nullptr);
    }
};

class WritingWordCountMetricValue {
public:
    // `writing`: inputWordCount, 0 without a record; `total`: totalInputWordCount, none
    // without a record or on a record from before that counter.
    static std::optional<qint64> words(WritingWordCountMetric metric, const StatisticEntity *record);
    static std::optional<qint64> words(WritingWordCountMetric metric, const std::optional<StatisticEntity> &record)
    {
        return words(metric, record ? &*record : nullptr);
    }
    // The first record with the strictly greatest count among those that have one;
    // none when no record has a count.
    static std::optional<StatisticEntity> highest(WritingWordCountMetric metric, const QList<StatisticEntity> &records);
    // Whether a shown total covers only part of the merged records: false when there
    // is no total at all.
    static bool isPartial(const StatisticEntity &record);
};
