/*
 * Builds the today, history and records cards from statistic entities, using the shared value,
 * timing and title widgets. Each card passes an empty widget to StatisticSection as its content,
 * then takes it back from the section's layout and fills it. Help callbacks hold copies of the
 * entities, because a click comes long after the constructor's references may have ended. The
 * today card also swaps the layout of its top part when a resize crosses the split width; the
 * other cards leave wrapping to their arranged widgets.
 */
#include "pages/statistic/sections/statistic_sections.h"

#include "pages/statistic/plan/code_word_plan_overview_card.h"
#include "pages/statistic/sections/statistic_help_dialog.h"
#include "pages/statistic/utils/statistic_display.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

QWidget *speedLine(const StatisticEntity &record)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(statistic_ui::label(QStringLiteral("码字速度"), 12, ThemeUtil::mutedTextColor()));
    // The speed takes no word metric, so this line stays the same whichever metric the page shows.
    // A speed of 0 is muted.
    const qint64 speed = StatisticDisplay::speed(record);
    row->addWidget(new StatisticMetricValue(QString::number(speed), speed == 0, QStringLiteral("字/时"), {.valuePx = 14}));
    row->addStretch(1);
    return line;
}

QWidget *dateTrailing(const QDate &date)
{
    // Has no parent yet; the title bar's StatisticPushApart takes it over.
    return statistic_ui::label(StatisticDisplay::dayTitle(date), 13, ThemeUtil::mutedTextColor());
}

// The four record items in 1, 2 or 4 columns.
class RecordItems : public StatisticArrangedWidget {
public:
    explicit RecordItems(const QList<StatisticRecordsSection::Item> &items)
    {
        for (const auto &item : items) {
            auto *cell = new QWidget(this);
            auto *column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            column->addWidget(statistic_ui::label(item.label, 12, ThemeUtil::mutedTextColor()));
            column->addWidget(new StatisticMetricValue(item.value, item.muted, item.unit, {.valuePx = 20}));
            // Without a detail the cell gets no third label and is shorter; arrange() evens this
            // out by using the tallest cell of a row.
            if (!item.detail.isEmpty())
                column->addWidget(statistic_ui::label(item.detail, 12, ThemeUtil::mutedTextColor()));
            m_cells << cell;
        }
    }

protected:
    int arrange(int width, QList<QRect> *rects) const override
    {
        const int columns = StatisticLayoutRules::recordColumns(width);
        const int gap = StatisticLayoutRules::kRecordColumnGap;
        // columns * gap - gap is the room of the gaps between columns: with 4 columns, 3 gaps. It
        // needs at least 1 column, and a very narrow widget ends up with cells of width 0.
        const int cellWidth = std::max(0, (width - (columns * gap - gap)) / columns);
        int y = 0;
        int rowHeight = 0;
        for (int i = 0; i < m_cells.size(); ++i) {
            // With 4 items in 2 columns, item 2 opens the second row, below the taller of items 0
            // and 1.
            if (i % columns == 0 && i > 0) {
                y += rowHeight + StatisticLayoutRules::kRecordRowGap;
                rowHeight = 0;
            }
            const int h = m_cells[i]->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            rects->append(QRect((i % columns) * (cellWidth + gap), y, cellWidth, h));
        }
        return y + rowHeight;
    }
    QList<QWidget *> arrangedChildren() const override { return m_cells; }

private:
    QList<QWidget *> m_cells;
};

// Stacks the widgets in a new box without a parent. The layout makes them children of the box, so
// they live as long as it does.
QWidget *column(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets) layout->addWidget(w);
    return box;
}

} // namespace

// ---- today ----------------------------------------------------------------------------------

void StatisticTodayOverview::showHelp(const StatisticEntity &today, WritingWordCountMetric metric)
{
    // Uses no object state, so the callback handed to the base constructor can call it without
    // capturing this. Options not named here keep their defaults, including the time metrics.
    StatisticHelpDialog::show({{QStringLiteral("今日"), today}}, QStringLiteral("今日总览说明"),
                              {.wordCountMetric = metric});
}

StatisticTodayOverview::StatisticTodayOverview(const StatisticEntity &today, WritingWordCountMetric metric,
                                               const CodeWordPlanSnapshot &plan, const QDate &date, QWidget *parent)
    : StatisticSection(QStringLiteral("今日总览"), new QWidget, [today, metric] { showHelp(today, metric); },
                       dateTrailing(date), parent)
{
    // Item 1 is the empty widget passed to the base constructor above; item 0 is the title bar.
    // The cast relies on StatisticSection having installed a QVBoxLayout.
    auto *body = static_cast<QVBoxLayout *>(layout())->itemAt(1)->widget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The words, the separator and the timing start without a parent; arrangeTop() at the end of
    // this constructor puts them under m_top.
    m_words = new QWidget;
    auto *words = new QVBoxLayout(m_words);
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(6);
    words->addWidget(statistic_ui::label(metric == WritingWordCountMetric::writing ? QStringLiteral("今日码字")
                                                                                    : QStringLiteral("今日字数"),
                                         12, ThemeUtil::mutedTextColor()));
    words->addWidget(writingWordCountValue(metric, today, {.valuePx = 32, .bold = true, .unitPx = 12}));
    words->addWidget(speedLine(today));

    m_top = new QWidget;
    m_separator = statistic_ui::divider(true);
    m_timing = new WritingTimingDetails(today, 18, 4);
    column->addWidget(m_top);
    column->addWidget(statistic_ui::divider());
    m_planCard = new CodeWordPlanOverviewCard;
    m_planCard->setSnapshot(plan);
    column->addWidget(m_planCard);
    // Starts stacked, since the final width is not known yet; resizeEvent() switches to the split
    // form if there is room.
    arrangeTop(false);
}

void StatisticTodayOverview::arrangeTop(bool split)
{
    // Resizing calls this again and again, so nothing is rebuilt unless the form changes.
    // m_arranged lets the very first call through even though m_split may already equal the
    // argument.
    if (m_arranged && split == m_split) return;
    m_arranged = true;
    m_split = split;
    // A widget can hold only one layout, so the old one must go before the new one is made.
    // Deleting a layout does not delete the widgets in it; they remain children of m_top.
    delete m_top->layout();
    if (split) {
        auto *row = new QHBoxLayout(m_top);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        // Sets both the minimum and the maximum width, which is why the stacked form has to undo
        // both.
        m_words->setFixedWidth(200);
        row->addWidget(m_words, 0, Qt::AlignTop);
        // The stacked form hid it explicitly, so it must be shown explicitly. It already has m_top
        // as parent from the constructor's stacked pass, so it does not open as a window of its
        // own.
        m_separator->show();
        row->addWidget(m_separator);
        row->addWidget(m_timing, 1, Qt::AlignVCenter);
    } else {
        auto *col = new QVBoxLayout(m_top);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        m_words->setMinimumWidth(0);
        m_words->setMaximumWidth(QWIDGETSIZE_MAX);
        col->addWidget(m_words);
        m_separator->hide();
        // The separator is in no layout in this form. The parent still gives it an owner, so it is
        // deleted with the card.
        m_separator->setParent(m_top);
        col->addWidget(m_timing);
    }
}

void StatisticTodayOverview::resizeEvent(QResizeEvent *event)
{
    // The width inside the card's padding.
    const QMargins margins = layout()->contentsMargins();
    // With the section's side margins of 20 each, a card 700 wide offers 660 to the content, and
    // that 660 is compared with the split width.
    arrangeTop(event->size().width() - margins.left() - margins.right() >= StatisticLayoutRules::kTodayOverviewSplitWidth);
    StatisticSection::resizeEvent(event);
}

// ---- history --------------------------------------------------------------------------------

QList<StatisticHelpEntry> StatisticHistorySection::scopes(const StatisticEntity &yesterday, const StatisticEntity &week,
                                                         const StatisticEntity &month)
{
    // Both the rows and the help dialog are built from this list, so they share the same labels
    // and order.
    return {{QStringLiteral("昨日"), yesterday}, {QStringLiteral("本周"), week}, {QStringLiteral("本月"), month}};
}

StatisticHistorySection::StatisticHistorySection(const StatisticEntity &yesterday, const StatisticEntity &week,
                                                 const StatisticEntity &month, WritingWordCountMetric metric,
                                                 QWidget *parent)
    : StatisticSection(QStringLiteral("历史记录"), new QWidget, [yesterday, week, month, metric] {
          StatisticHelpDialog::show(scopes(yesterday, week, month), QStringLiteral("历史记录说明"),
                                    {.wordCountMetric = metric});
      }, nullptr, parent)
{
    auto *body = static_cast<QVBoxLayout *>(layout())->itemAt(1)->widget();
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    const QList<StatisticHelpEntry> periods = scopes(yesterday, week, month);
    for (int i = 0; i < periods.size(); ++i) {
        // Dividers go only between periods: three periods get two, with none above the first.
        if (i > 0) rows->addWidget(statistic_ui::divider());
        const qint64 count = StatisticDisplay::wordCount(metric, periods[i].statistic);
        auto *head = new StatisticPushApart(statistic_ui::label(periods[i].label, 14, ThemeUtil::titleColor(), true),
                                            new StatisticMetricValue(QString::number(count), count == 0,
                                                                     QStringLiteral("字"), {.valuePx = 18}));
        rows->addWidget(column({head, new WritingTimingDetails(periods[i].statistic, 14, 2), speedLine(periods[i].statistic)},
                               10));
    }
    // Stretched beside a taller calendar, the room is left at the bottom.
    static_cast<QVBoxLayout *>(layout())->addStretch(1);
}

// ---- records --------------------------------------------------------------------------------

QList<StatisticRecordsSection::Item> StatisticRecordsSection::items(const StatisticEntity &total,
                                                                    const StatisticEntity &bestWordDay,
                                                                    const StatisticEntity &longestInputDay,
                                                                    WritingWordCountMetric metric)
{
    const bool typed = metric == WritingWordCountMetric::writing;
    // The metric decides which count is read and which labels are used, but not which day is
    // looked at: bestWordDay has to be chosen by the caller for the same metric.
    const qint64 best = StatisticDisplay::wordCount(metric, bestWordDay);
    // A negative duration is raised to 0, so it is shown and muted like an empty record.
    const qint64 longest = std::max<qint64>(0, longestInputDay.inputSeconds);
    const qint64 speed = StatisticDisplay::speed(total);
    const qint64 sum = StatisticDisplay::wordCount(metric, total);
    Item first{typed ? QStringLiteral("单日最多码字") : QStringLiteral("单日最多字数"), QString::number(best),
               QStringLiteral("字"), best == 0, {}};
    // The date appears only when there is a record to date. With a best of 0 the item shows a
    // muted 0 and no day, even if the entity carries one.
    if (best >= 1 && bestWordDay.day) first.detail = StatisticDisplay::daySlashed(*bestWordDay.day);
    return {first,
            {QStringLiteral("单日最长输入"), StatisticDisplay::duration(longest), {}, longest == 0, {}},
            {QStringLiteral("平均码字速度"), QString::number(speed), QStringLiteral("字/时"), speed == 0, {}},
            {typed ? QStringLiteral("累计总码字") : QStringLiteral("累计总字数"), QString::number(sum),
             QStringLiteral("字"), sum == 0, {}}};
}

void StatisticRecordsSection::showRecordsHelp(const StatisticEntity &total, const StatisticEntity &bestWordDay,
                                              WritingWordCountMetric metric)
{
    // The empty timeMetrics replaces the default list, so this dialog is given no time metrics.
    // The partial flag comes from the total only, not from the best day.
    StatisticHelpDialog::show({{QStringLiteral("单日最多"), bestWordDay}, {QStringLiteral("累计总量"), total}},
                              QStringLiteral("突破自我说明"),
                              {.explanation = StatisticHelpRules::recordsExplanation(),
                               .hasPartialWordHistory = total.isPartialTotal,
                               .timeMetrics = {},
                               .wordCountMetric = metric});
}

StatisticRecordsSection::StatisticRecordsSection(const StatisticEntity &total, const StatisticEntity &bestWordDay,
                                                 const StatisticEntity &longestInputDay, WritingWordCountMetric metric,
                                                 QWidget *parent)
    : StatisticSection(QStringLiteral("突破自我"), new QWidget,
                       [total, bestWordDay, metric] { showRecordsHelp(total, bestWordDay, metric); }, nullptr, parent)
{
    auto *body = static_cast<QVBoxLayout *>(layout())->itemAt(1)->widget();
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    // The longest input day feeds only these items; the help callback above does not receive it.
    rows->addWidget(new RecordItems(items(total, bestWordDay, longestInputDay, metric)));
    rows->addWidget(statistic_ui::divider());
    // This inner title has its own help about durations. Its empty options keep the default time
    // metrics and leave the word metric unset, unlike the help of the whole card.
    rows->addWidget(new StatisticSectionTitle(QStringLiteral("累计时长"), [total] {
        StatisticHelpDialog::show({{QStringLiteral("累计"), total}}, QStringLiteral("累计时长说明"), {});
    }));
    rows->addWidget(new WritingTimingDetails(total, 18, 4));
}
