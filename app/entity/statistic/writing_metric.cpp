/*
 * Turns a metric choice and a possibly absent record into a label, a figure or the best record of
 * a list. Typed words and input time fall back to 0 without a record, while the other figures stay
 * empty, so a caller can tell "nothing written" from "not known". The search for the highest count
 * reads each record through the same lookup that serves single figures.
 */
#include "entity/statistic/writing_metric.h"

QString writingTimeMetricLabel(WritingTimeMetric metric)
{
    switch (metric) {
    case WritingTimeMetric::session: return QStringLiteral("码字时长");
    case WritingTimeMetric::idle: return QStringLiteral("摸鱼时间");
    case WritingTimeMetric::focus: return QStringLiteral("专注时间");
    case WritingTimeMetric::input: return QStringLiteral("输入时长");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString writingWordCountMetricLabel(WritingWordCountMetric metric)
{
    switch (metric) {
    case WritingWordCountMetric::writing: return QStringLiteral("码字统计");
    case WritingWordCountMetric::total: return QStringLiteral("字数统计");
    }
    return {};
}

std::optional<qint64> WritingTimeMetricValue::seconds(WritingTimeMetric metric, const StatisticEntity *record)
{
    // Answered before the timing check, because inputSeconds counts even on a record whose session
    // timing is missing or invalid.
    if (metric == WritingTimeMetric::input) return record ? record->inputSeconds : 0;
    if (!record || !record->hasValidTiming()) return std::nullopt;
    switch (metric) {
    case WritingTimeMetric::session: return record->sessionSeconds;
    case WritingTimeMetric::idle: return record->idleSeconds;
    case WritingTimeMetric::focus: return record->focusSeconds();
    // Already answered above; the case keeps the switch complete.
    case WritingTimeMetric::input: break;
    }
    return std::nullopt;
}

std::optional<qint64> WritingWordCountMetricValue::words(WritingWordCountMetric metric, const StatisticEntity *record)
{
    if (metric == WritingWordCountMetric::writing) return record ? record->inputWordCount : 0;
    if (!record) return std::nullopt;
    return record->totalInputWordCount;
}

std::optional<StatisticEntity> WritingWordCountMetricValue::highest(WritingWordCountMetric metric,
                                                                    const QList<StatisticEntity> &records)
{
    const StatisticEntity *best = nullptr;
    qint64 bestWords = 0;
    for (const StatisticEntity &record : records) {
        const std::optional<qint64> value = words(metric, &record);
        if (!value) continue;
        // Testing `best` as well lets a first count of 0 win, although it does not exceed the
        // starting bestWords. With counts none, 5, 9, 9 the third record is returned.
        if (!best || *value > bestWords) {
            best = &record;
            bestWords = *value;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

bool WritingWordCountMetricValue::isPartial(const StatisticEntity &record)
{
    return record.totalInputWordCount.has_value() && record.isPartialTotal;
}
