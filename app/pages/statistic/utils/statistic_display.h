#pragma once

// How the statistics screens (and the editor's bottom bar) turn a statistic record into
// the figures they show: the word count of a metric, the writing speed and durations.
// Both screens go through these, so the same record never reads two ways. Synced rows
// may carry negative counts or seconds; they are shown as 0.

#include "entity/statistic/writing_metric.h"

#include <QString>

#include <optional>

class StatisticDisplay {
public:
    static constexpr qint64 kMaxSpeed = 10000;

    // The metric's count, 0 when the record has none (or a negative one).
    static qint64 wordCount(WritingWordCountMetric metric, const StatisticEntity *record);
    static qint64 wordCount(WritingWordCountMetric metric, const StatisticEntity &record)
    {
        return wordCount(metric, &record);
    }
    // Words per hour from typed words and input seconds, whatever metric is shown:
    // 0 when either is not positive, at most kMaxSpeed.
    static qint64 speed(const StatisticEntity &record);
    static qint64 speed(qint64 words, qint64 seconds);
    // TimeUtil's hours:minutes:seconds padded on the left with "0" to 8 characters;
    // none and negative values read as 0.
    static QString duration(std::optional<qint64> seconds);
    // Whether a shown total covers only part of the records: only for the total metric
    // on a record that has a total, when forced or the record says so.
    static bool isPartialWordCount(WritingWordCountMetric metric, const StatisticEntity &record,
                                   bool forcePartial = false);

    // "2026年3月5日" / "2026/3/5".
    static QString dayTitle(const QDate &date);
    static QString daySlashed(const QDate &date);
};

// The layout rules of the sections that depend on width only.
class StatisticLayoutRules {
public:
    static constexpr int kTimingColumnGap = 16;
    static constexpr int kTimingRowGap = 18;
    static constexpr int kRecordColumnGap = 20;
    static constexpr int kRecordRowGap = 22;
    // Columns of the timing details at `width` with values of `fontPx`: never 3 (the
    // four metrics then go in two rows of two).
    static int timingColumns(int width, int fontPx, int maxColumns);
    // Columns of the records' four items (values at 20 px).
    static int recordColumns(int width);
    // The today overview puts its words block beside the timing details from here on.
    static constexpr int kTodayOverviewSplitWidth = 720;
    // The dashboard goes in two columns from here on.
    static constexpr int kDashboardTwoColumnWidth = 860;
};

// One line of the help dialog's partial list.
struct StatisticHelpEntry {
    QString label;
    StatisticEntity statistic;
};

class StatisticHelpRules {
public:
    // The default time metrics in display order.
    static QList<WritingTimeMetric> defaultTimeMetrics();
    // The figures of `record` that cover only part of the merged rows, in help order.
    static QStringList partialFields(const StatisticEntity &record, std::optional<WritingWordCountMetric> wordMetric,
                                     bool hasPartialWordHistory, const QList<WritingTimeMetric> &timeMetrics);
    // "<label>：<fields joined by 、>仅覆盖已采集的记录。" per entry with partial fields.
    static QStringList partialLines(const QList<StatisticHelpEntry> &entries,
                                    std::optional<WritingWordCountMetric> wordMetric, bool hasPartialWordHistory,
                                    const QList<WritingTimeMetric> &timeMetrics);
    // The explanation shown when none is given.
    static QString defaultExplanation(const QList<WritingTimeMetric> &timeMetrics);
    static QString wordExplanation();
    static QString timeChartExplanation();
    static QString recordsExplanation();
    static QString partialClosing();
};
