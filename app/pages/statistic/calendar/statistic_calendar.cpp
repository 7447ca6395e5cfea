/*
 * Builds the month calendar from one set of inputs: a bar to change the month, a grid of day
 * buttons and the details of the selected day. Each day cell gets its values at construction and
 * paints itself from them. Clicks change nothing in the inputs; they go out through the month and
 * day callbacks, so whoever supplied those decides what is shown next. The record lookup may find
 * nothing for a day, and the details and the help dialog then use an empty record.
 */
#include "pages/statistic/calendar/statistic_calendar.h"

#include "pages/statistic/sections/statistic_help_dialog.h"
#include "pages/statistic/utils/statistic_display.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

StatisticCalendarDay::StatisticCalendarDay(Values values, WritingWordCountMetric metric, QWidget *parent)
    : QAbstractButton(parent), m_values(values)
{
    setAccessibleName(StatisticCalendarModel::dayAccessibleLabel(values.date, values.enabled, metric, values.count,
                                                                 values.achieved));
    // The checked state exposes the selection to accessibility tools. Painting reads
    // `m_values.selected` instead, so a click that toggles the button does not by itself move the
    // highlight.
    setCheckable(true);
    setChecked(values.selected);
    setEnabled(values.enabled);
    setCursor(values.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(values.enabled ? Qt::TabFocus : Qt::NoFocus);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same height as the blank cells of the grid, so that rows with and without dates line up.
    setFixedHeight(52);
}

QString StatisticCalendarDay::firstLine() const
{
    return m_values.today ? QStringLiteral("今") : QString::number(m_values.date.day());
}

void StatisticCalendarDay::enterEvent(QEnterEvent *event)
{
    // Hover is drawn by hand in `paintEvent`, so both the flag and the repaint request are needed
    // for the outline to appear.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StatisticCalendarDay::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StatisticCalendarDay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel keeps the outline's antialiased stroke inside the widget, where it
    // would otherwise be cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The selection fill takes precedence: a selected day shows no hover outline, and a disabled
    // day shows none either.
    if (m_values.selected) {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        p.fillPath(path, ThemeUtil::pageBgColor());
    } else if (m_values.enabled && m_hover) {
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.drawRoundedRect(box, 8, 8);
    }
    const bool bold = m_values.selected || m_values.today;
    QColor first = ThemeUtil::titleColor();
    // Disabled wins over today, so the accent colour appears only on a today that can be picked.
    if (!m_values.enabled) first = ThemeUtil::disabledTextColor();
    else if (m_values.today) first = statistic_ui::accent();
    p.setFont(statistic_ui::font(14, bold));
    p.setPen(first);
    p.drawText(QRectF(0, 6, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, firstLine());
    if (!m_values.enabled) return; // the second line keeps its room, unseen
    const QFont countFont = statistic_ui::font(11);
    const QFontMetrics metrics(countFont);
    const bool check = showsCheckMark();
    const int checkWidth = check ? 12 : 0;
    // Leaves 4 pixels of margin and the room of the check mark: a cell 60 wide with a mark has 44
    // for the digits. The lower bound of 0 covers cells narrower than that.
    const QString count = metrics.elidedText(QString::number(m_values.count), Qt::ElideRight,
                                             std::max(0, width() - 4 - checkWidth));
    const int textWidth = metrics.horizontalAdvance(count);
    // Mark and number are centred as one group. With a width of 60, a text of 20 and the mark's
    // 12, the group starts at 14, the mark is drawn there and the number begins at 26.
    const double left = (width() - textWidth - checkWidth) / 2.0;
    const QRectF line(left, 28, textWidth + checkWidth, 16);
    if (check)
        SvgAssetWidget::paint(p, QRectF(line.left(), line.top() + 2, 10, 12), QStringLiteral("assets/svgs/check_mark.svg"),
                              10, statistic_ui::accent());
    p.setFont(countFont);
    p.setPen(m_values.count == 0 ? ThemeUtil::mutedTextColor() : ThemeUtil::titleColor());
    // The extra pixel gives the text slack against rounding of its measured width, as drawing
    // clips to this rectangle.
    p.drawText(QRectF(line.left() + checkWidth, line.top(), textWidth + 1, line.height()), Qt::AlignVCenter, count);
}

// ---- the section ----------------------------------------------------------------------------

StatisticCalendar::StatisticCalendar(Inputs in, QWidget *parent)
    : StatisticSection(
          QStringLiteral("码字日历"), nullptr,
          [selected = in.selectedDay, lookup = in.lookup, metric = in.metric] {
              // Looked up when the help is opened, not when the calendar is built. The lambda owns
              // copies of the day, the lookup and the metric because `in` is gone by then.
              const StatisticEntity *record = lookup ? lookup(selected) : nullptr;
              StatisticHelpDialog::show({{StatisticDisplay::dayTitle(selected), record ? *record : StatisticEntity()}},
                                        QStringLiteral("码字日历说明"), {.wordCountMetric = metric});
          },
          nullptr, parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The month bar.
    auto *monthBar = new QHBoxLayout;
    // Copied for the two button lambdas, which outlive the constructor's `in`. They pass a step,
    // -1 or 1, not a month.
    auto change = in.onChangeMonth;
    m_previous = new StatisticIconAction(
        QStringLiteral("上个月"), QStringLiteral("assets/svgs/arrow_left.svg"),
        StatisticCalendarModel::canGoPreviousMonth(in.focusedMonth) ? std::function<void()>([change] {
            if (change) change(-1);
        })
                                                                     : std::function<void()>());
    m_next = new StatisticIconAction(
        QStringLiteral("下个月"), QStringLiteral("assets/svgs/arrow_right.svg"),
        StatisticCalendarModel::canGoNextMonth(in.focusedMonth, in.today) ? std::function<void()>([change] {
            if (change) change(1);
        })
                                                                           : std::function<void()>());
    monthBar->addWidget(m_previous);
    QLabel *title = statistic_ui::label(StatisticCalendarModel::monthTitle(in.focusedMonth), 15, ThemeUtil::titleColor(), true);
    title->setAlignment(Qt::AlignCenter);
    monthBar->addWidget(title, 1);
    monthBar->addWidget(m_next);
    column->addLayout(monthBar);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    const QStringList header = StatisticCalendarModel::weekHeader();
    for (int c = 0; c < 7; ++c) {
        // Relies on `weekHeader` giving at least seven names, in the same column order as the days
        // of each week.
        QLabel *name = statistic_ui::label(header[c], 12, ThemeUtil::mutedTextColor());
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 0, c);
        grid->setColumnStretch(c, 1);
    }
    const QList<StatisticCalendarModel::Week> weeks = StatisticCalendarModel::buildCalendarWeeks(in.focusedMonth);
    // Counts the week rows only; the row of weekday names is not included.
    m_rows = int(weeks.size());
    for (int r = 0; r < weeks.size(); ++r) {
        for (int c = 0; c < 7; ++c) {
            const std::optional<QDate> date = weeks[r][c];
            if (!date) {
                // A slot without a date still gets a widget of full height, so a row keeps its
                // size. It is not added to `m_days`, and `dayCell` never meets it.
                auto *blank = new QWidget;
                blank->setFixedHeight(52);
                // Row 0 holds the weekday names, so week r sits in grid row r + 1.
                grid->addWidget(blank, r + 1, c, Qt::AlignTop);
                continue;
            }
            // May be null for a day without a record; the count and the achievement check below
            // are handed the pointer as it is.
            const StatisticEntity *record = in.lookup ? in.lookup(*date) : nullptr;
            StatisticCalendarDay::Values values;
            values.date = *date;
            values.enabled = StatisticCalendarModel::isDayEnabled(*date, in.today);
            values.selected = *date == in.selectedDay;
            values.today = *date == in.today;
            values.count = StatisticDisplay::wordCount(in.metric, record);
            // Each day is measured against the plan chosen for that day, which need not be the
            // current one.
            values.achieved = StatisticCalendarModel::achieved(
                StatisticCalendarModel::planForDay(*date, in.today, in.plans, in.currentPlan), record);
            auto *day = new StatisticCalendarDay(values, in.metric);
            // Disabled days get no connection at all. For the others, the callback and the date
            // are copied because the loop variables and `in` end before any click; the button as
            // context ends the connection with it.
            if (values.enabled) {
                auto select = in.onSelectDay;
                const QDate picked = *date;
                connect(day, &QAbstractButton::clicked, day, [select, picked] {
                    if (select) select(picked);
                });
            }
            m_days << day;
            grid->addWidget(day, r + 1, c, Qt::AlignTop);
        }
    }
    column->addLayout(grid);
    column->addWidget(statistic_ui::divider());

    // The selected day's detail.
    const StatisticEntity *selectedRecord = in.lookup ? in.lookup(in.selectedDay) : nullptr;
    // A default record stands in for a missing one, so everything below can read it without a null
    // check.
    const StatisticEntity record = selectedRecord ? *selectedRecord : StatisticEntity();
    const qint64 count = StatisticDisplay::wordCount(in.metric, record);
    column->addWidget(new StatisticPushApart(
        statistic_ui::label(StatisticDisplay::dayTitle(in.selectedDay), 14, ThemeUtil::titleColor(), true),
        new StatisticMetricValue(QString::number(count), count == 0, QStringLiteral("字"), {.valuePx = 18})));
    column->addWidget(new WritingTimingDetails(record, 14, 2));
    const auto plan = StatisticCalendarModel::planForDay(in.selectedDay, in.today, in.plans, in.currentPlan);
    // Without a plan for the selected day the target line is left out entirely.
    if (plan) {
        // Progress is taken from `inputWordCount` whatever the chosen metric, so it can differ
        // from the large number above. A negative count, say -30, enters as 0.
        m_targetLine = StatisticCalendarModel::targetLine(in.selectedDay == in.today, plan->dailyTarget,
                                                          std::max<qint64>(0, record.inputWordCount));
        column->addWidget(statistic_ui::label(m_targetLine, 12, ThemeUtil::mutedTextColor(), false, true));
    }
    layout()->addWidget(body);
    // Beside a taller card the calendar is stretched to its height: the room is left at
    // the bottom, never between the title and the month.
    static_cast<QVBoxLayout *>(layout())->addStretch(1);
}

StatisticCalendarDay *StatisticCalendar::dayCell(const QDate &date) const
{
    // Searches only cells with a date, disabled ones included; a date outside the grid gives null.
    for (StatisticCalendarDay *day : m_days)
        if (day->values().date == date) return day;
    return nullptr;
}
