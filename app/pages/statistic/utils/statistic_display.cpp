/*
 * Turns statistic records into display figures, column counts and help texts, with no state of its
 * own. Counts, speeds and durations are brought to 0 or above before display, so a missing or
 * negative value needs no handling by the caller. The two column rules derive a count from the
 * width alone. The help part builds on the display part: partialLines asks partialFields for each
 * entry, and that in turn asks isPartialWordCount and the record's time flag.
 */
#include "pages/statistic/utils/statistic_display.h"

#include "utils/time_util.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cmath>

qint64 StatisticDisplay::wordCount(WritingWordCountMetric metric, const StatisticEntity *record)
{
    // value_or covers a metric without a count, max covers a negative one; both end as 0.
    return std::max<qint64>(0, WritingWordCountMetricValue::words(metric, record).value_or(0));
}

qint64 StatisticDisplay::speed(const StatisticEntity &record)
{
    // Typed words are used here whatever metric the page shows, so switching the metric leaves the
    // speed unchanged.
    return speed(record.inputWordCount, record.inputSeconds);
}

qint64 StatisticDisplay::speed(qint64 words, qint64 seconds)
{
    if (words <= 0 || seconds <= 0) return 0;
    // Far beyond the cap the product could overflow; the cap holds there anyway.
    if (words > std::numeric_limits<qint64>::max() / 3600) return kMaxSpeed;
    // Integer division drops the fraction: 1500 words in 1800 seconds give 5400000 / 1800 = 3000
    // words per hour.
    return std::min<qint64>(kMaxSpeed, words * 3600 / seconds);
}

QString StatisticDisplay::duration(std::optional<qint64> seconds)
{
    const qint64 value = std::max<qint64>(0, seconds.value_or(0));
    // Padding turns "1:02:03" into "01:02:03"; a longer text passes through uncut.
    return TimeUtil::secondsToFormattedString(value).rightJustified(8, QLatin1Char('0'));
}

bool StatisticDisplay::isPartialWordCount(WritingWordCountMetric metric, const StatisticEntity &record,
                                          bool forcePartial)
{
    // Without a total there is no figure to mark, so even forcePartial cannot make this true.
    if (metric != WritingWordCountMetric::total || !record.totalInputWordCount.has_value()) return false;
    return forcePartial || WritingWordCountMetricValue::isPartial(record);
}

QString StatisticDisplay::dayTitle(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString StatisticDisplay::daySlashed(const QDate &date)
{
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
}

// ---- layout ---------------------------------------------------------------------------------

int StatisticLayoutRules::timingColumns(int width, int fontPx, int maxColumns)
{
    // A cell is one column plus its gap. As n columns have n - 1 gaps, one gap is added to the
    // width before dividing: at 20 px a cell is 160, so a width of 400 gives 416 / 160 = 2
    // columns.
    const double cell = fontPx * 7.2 + kTimingColumnGap;
    int columns = int(std::floor((std::max(0, width) + kTimingColumnGap) / cell));
    // The inner max keeps the upper bound at 1 or more, which clamp needs when maxColumns is 0 or
    // negative.
    columns = std::clamp(columns, 1, std::max(1, std::min(maxColumns, 4)));
    // Four metrics in three columns would leave one alone on the second row.
    if (columns == 3) columns = 2;
    return columns;
}

int StatisticLayoutRules::recordColumns(int width)
{
    // A cell is 160 + 20 = 180: width 520 gives 540 / 180 = 3, lowered to 2 below, and 700 gives
    // 4.
    const double cell = 20 * 8.0 + kRecordColumnGap;
    int columns = int(std::floor((std::max(0, width) + kRecordColumnGap) / cell));
    columns = std::clamp(columns, 1, 4);
    if (columns == 3) columns = 2;
    return columns;
}

// ---- help -----------------------------------------------------------------------------------

QList<WritingTimeMetric> StatisticHelpRules::defaultTimeMetrics()
{
    return QList<WritingTimeMetric>(kWritingTimeMetricDisplayOrder.begin(), kWritingTimeMetricDisplayOrder.end());
}

QStringList StatisticHelpRules::partialFields(const StatisticEntity &record,
                                              std::optional<WritingWordCountMetric> wordMetric,
                                              bool hasPartialWordHistory, const QList<WritingTimeMetric> &timeMetrics)
{
    QStringList fields;
    if (wordMetric && StatisticDisplay::isPartialWordCount(*wordMetric, record, hasPartialWordHistory))
        fields << QStringLiteral("字数");
    // A time metric is named when the record has a value for it and is flagged partial. The names
    // keep the order of timeMetrics, after the word count.
    for (WritingTimeMetric metric : timeMetrics) {
        // Input time never depended on the session timing.
        if (metric == WritingTimeMetric::input) continue;
        if (WritingTimeMetricValue::seconds(metric, &record).has_value() && record.isPartialTime)
            fields << writingTimeMetricLabel(metric);
    }
    return fields;
}

QStringList StatisticHelpRules::partialLines(const QList<StatisticHelpEntry> &entries,
                                             std::optional<WritingWordCountMetric> wordMetric,
                                             bool hasPartialWordHistory, const QList<WritingTimeMetric> &timeMetrics)
{
    QStringList lines;
    for (const StatisticHelpEntry &entry : entries) {
        const QStringList fields = partialFields(entry.statistic, wordMetric, hasPartialWordHistory, timeMetrics);
        // An entry without partial fields gets no line, so an empty result means there is nothing
        // to warn about.
        if (fields.isEmpty()) continue;
        lines << entry.label + QStringLiteral("：") + fields.join(QStringLiteral("、")) + QStringLiteral("仅覆盖已采集的记录。");
    }
    return lines;
}

QString StatisticHelpRules::defaultExplanation(const QList<WritingTimeMetric> &timeMetrics)
{
    if (timeMetrics.isEmpty()) return wordExplanation();
    return QStringLiteral("码字时长 = 专注时间 + 摸鱼时间。输入时长沿用原有记录，独立累计。");
}

QString StatisticHelpRules::wordExplanation()
{
    return QStringLiteral("字数按当前选择的统计口径汇总。");
}

QString StatisticHelpRules::timeChartExplanation()
{
    return QStringLiteral("码字时长 = 专注 + 摸鱼。正文连续 3 分钟无操作后，超出部分计为摸鱼；切后台、失焦或离开正文工作区暂停。\n\n"
                          "输入时长沿用原有记录，独立累计。");
}

QString StatisticHelpRules::recordsExplanation()
{
    return QStringLiteral("单日最多按当前字数口径比较已采集的每日记录；累计总量按同一口径汇总。");
}

QString StatisticHelpRules::partialClosing()
{
    return QStringLiteral("部分历史记录缺少相关采集数据；继续码字会增加新的记录，不会补齐过去缺失的数据。");
}
