#pragma once

// The three sections of the statistics page that are not charts or the calendar: the
// today overview with the plan card, the history (yesterday, week, month) and the
// records ("突破自我" and the cumulative time).

#include "data/local/code_word_plan_snapshot.h"
#include "pages/statistic/sections/statistic_pieces.h"
#include "pages/statistic/utils/statistic_display.h"

#include <QDate>

class CodeWordPlanOverviewCard;

// The words block and the timing details side by side from 720 on, else stacked;
// the plan card below.
class StatisticTodayOverview : public StatisticSection {
public:
    StatisticTodayOverview(const StatisticEntity &today, WritingWordCountMetric metric,
                           const CodeWordPlanSnapshot &plan, const QDate &date, QWidget *parent = nullptr);
    CodeWordPlanOverviewCard *planCard() const { return m_planCard; }
    WritingTimingDetails *timing() const { return m_timing; }
    // Whether the words block sits beside the timing details.
    bool isSplit() const { return m_split; }

    static void showHelp(const StatisticEntity &today, WritingWordCountMetric metric);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeTop(bool split);
    QWidget *m_top = nullptr;
    QWidget *m_words = nullptr;
    QWidget *m_separator = nullptr;
    WritingTimingDetails *m_timing = nullptr;
    CodeWordPlanOverviewCard *m_planCard = nullptr;
    bool m_split = false;
    bool m_arranged = false;
};

class StatisticHistorySection : public StatisticSection {
public:
    StatisticHistorySection(const StatisticEntity &yesterday, const StatisticEntity &week, const StatisticEntity &month,
                            WritingWordCountMetric metric, QWidget *parent = nullptr);
    static QList<StatisticHelpEntry> scopes(const StatisticEntity &yesterday, const StatisticEntity &week,
                                            const StatisticEntity &month);
};

class StatisticRecordsSection : public StatisticSection {
public:
    StatisticRecordsSection(const StatisticEntity &total, const StatisticEntity &bestWordDay,
                            const StatisticEntity &longestInputDay, WritingWordCountMetric metric,
                            QWidget *parent = nullptr);
    // label, value text (with unit), detail, per item.
    struct Item {
        QString label;
        QString value;
        QString unit;
        bool muted = false;
        QString detail;
    };
    static QList<Item> items(const StatisticEntity &total, const StatisticEntity &bestWordDay,
                             const StatisticEntity &longestInputDay, WritingWordCountMetric metric);
    static void showRecordsHelp(const StatisticEntity &total, const StatisticEntity &bestWordDay,
                                WritingWordCountMetric metric);
};
