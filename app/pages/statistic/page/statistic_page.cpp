/*
 * Builds the statistics tab from the state held in StatisticPageLogic and swaps its widgets when
 * that state changes. Clicks in the sections go through callbacks to the logic, whose onChanged
 * comes back to refreshFromLogic(), which either replaces sections in place or calls build(). A
 * shown tab gets its top sections at once and its charts and records on a posted turn; m_builds
 * numbers these passes so that an outdated turn drops itself. A null m_records means that the
 * lower sections are not there yet, and the in-place path relies on that.
 */
#include "pages/statistic/page/statistic_page.h"

#include "pages/statistic/calendar/statistic_calendar.h"
#include "pages/statistic/charts/statistic_charts.h"
#include "pages/statistic/sections/statistic_sections.h"
#include "pages/statistic/utils/statistic_display.h"
#include "core/clock.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

StatisticPage::StatisticPage(std::shared_ptr<StatisticPageLogic> logic, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatisticPage"));
    // The callbacks read m_logic when they run, not here, because the logic is assigned only
    // further down and may itself need this binding.
    m_binding = new AccountRefreshBinding(this, {
        .onAccountInvalidated = [this] { m_logic->accountInvalidated(); },
        .onAccountRefresh = [this] { m_logic->refresh(); },
        .refreshNeedsAccountData = true,
        .onRebuild = [this] { rebuild(); },
    });
    if (!logic) {
        // The logic is shared and a running load holds its own reference, so it can outlive the
        // page and the binding. The QPointer turns null then: the request check answers false and
        // dataReady answers false, and a late result is dropped.
        QPointer<AccountRefreshBinding> binding = m_binding;
        logic = std::make_shared<StatisticPageLogic>(
            StatisticPageLogic::databaseSources(),
            StatisticPageLogic::Account{
                .start = [binding](const QString &key) -> AccountRequestGuard::Check {
                    if (!binding) return [] { return false; };
                    return binding->accountRequest(key);
                },
                .dataReady = [binding] { return binding && binding->accountDataReady(); },
            });
    }
    m_logic = std::move(logic);
    // attach() uses shared_from_this(), so it can run only once a shared_ptr owns the logic.
    m_logic->attach();
    // Set before the first refresh() so that the result of that load finds a listener. It captures
    // the bare page, which is why the destructor has to close the logic.
    m_logic->onChanged = [this] { refreshFromLogic(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("StatisticPageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent without a style sheet: one here would restyle every widget of the body
    // through the style sheet engine at each build.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    m_scroll->hide();

    // Colours are read while the widgets are built, the body's palette among them, so a theme
    // change needs a full rebuild and not just a repaint.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { rebuild(); });
    m_logic->refresh();
    rebuild();
}

StatisticPage::~StatisticPage()
{
    // Clears onChanged and cancels the event subscriptions. Without it a load that finishes later,
    // or another owner of the logic, could call into the destroyed page.
    m_logic->close();
}

void StatisticPage::paintEvent(QPaintEvent *)
{
    // The scroll area and its viewport do not fill their own background, so this colour shows
    // wherever no section or body covers the page.
    QPainter(this).fillRect(rect(), ThemeUtil::pageBgColor());
}

void StatisticPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_logic->isShown()) return;
    // 48 is the body's left and right margin, 24 each. The page is rebuilt only when the width
    // crosses the two-column threshold; within one arrangement the layouts do the resizing.
    const bool wide = isWideAt(m_scroll->viewport()->width() - 48);
    if (wide != m_wide) rebuild();
}

void StatisticPage::clear()
{
    if (m_header) {
        delete m_header;
        m_header = nullptr;
    }
    // takeWidget() hands ownership to the caller, so the body must be deleted here. It goes later
    // because one of its sections may still be handling an event. The pointers below lead into
    // that body and are reset with it; the null m_records and m_dashboardGrid also stop a posted
    // turn, as clear() does not change m_builds.
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_today = nullptr;
    m_calendar = nullptr;
    m_history = nullptr;
    m_wordChart = nullptr;
    m_timeChart = nullptr;
    m_records = nullptr;
    m_dashboardGrid = nullptr;
}

void StatisticPage::rebuild()
{
    build(false);
}

void StatisticPage::refreshFromLogic()
{
    // A whole body on screen in the same arrangement: its sections are replaced in two
    // turns, the top ones now and the charts and records on the next, so neither turn
    // holds the UI long and nothing blinks. Otherwise the body is built afresh, the top
    // sections first (the tab just showed).
    if (!m_logic->isShown() || !m_records || isWideAt(availableWidth()) != m_wide) {
        // A shown tab is built in stages. For a hidden one the argument is false, but build()
        // returns before it looks at it.
        build(m_logic->isShown());
        return;
    }
    // Replacing sections counts as a pass too. If two changes arrive before the posted turn, with
    // m_builds going to 5 and then 6, the first turn sees 5 against 6 and returns, and only the
    // second swaps the charts.
    ++m_builds;
    replaceSection(m_header, makeHeader(), layout());
    replaceSection(m_today, makeTodayOverview(), m_scroll->widget()->layout());
    replaceSection(m_calendar, makeCalendar(), m_dashboardGrid);
    replaceSection(m_history, makeHistory(), m_dashboardGrid);
    const int build = m_builds;
    core::Scheduler::instance().post([this, build] {
        if (build != m_builds || !m_records) return;
        replaceSection(m_wordChart, makeWordCountChart(), m_dashboardGrid);
        replaceSection(m_timeChart, makeTimeChart(), m_dashboardGrid);
        replaceSection(m_records, makeRecords(), m_dashboardGrid);
    }, this);
}

// Takes the member pointer by reference so that the page's field follows the swap. The new widget
// inherits the old one's place in the layout, with its cell, span and alignment, so the grid
// positions are stated only in build() and addLowerSections(). replaceWidget() returns the old
// layout item, which the caller must delete; the old widget is not deleted with it.
template<typename Section>
void StatisticPage::replaceSection(Section *&current, Section *next, QLayout *layout)
{
    // The old section may be running the click that asked for this: it goes later.
    delete layout->replaceWidget(current, next);
    current->hide();
    current->deleteLater();
    current = next;
    next->show();
}

int StatisticPage::availableWidth() const
{
    // Works from the page's width, since the viewport may not be laid out yet, and takes 1280
    // while the page has no width. The scroll bar is always on, so its width always counts: a page
    // of 1000 with a bar of 16 leaves 1000 - 48 - 16 = 936. The 48 must match the side margins set
    // in build().
    return std::max(0, (width() > 0 ? width() : 1280) - 48 - m_scroll->verticalScrollBar()->sizeHint().width());
}

bool StatisticPage::isWideAt(int width)
{
    return width >= StatisticLayoutRules::kDashboardTwoColumnWidth;
}

void StatisticPage::build(bool staged)
{
    if (!m_logic->isShown()) {
        clear();
        m_scroll->hide();
        update();
        return;
    }
    // Read before the body goes, because setWidget() puts the scroll bars back to zero; the
    // position is set again once the new body is in place.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    clear();
    ++m_builds;
    m_header = makeHeader();
    // Index 0 puts the header above the scroll area. It sits outside the body, so it stays put
    // while the body scrolls, and clear() has to remove it separately.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_header);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("StatisticPageBody"));
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    body->setPalette(palette);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    m_today = makeTodayOverview();
    column->addWidget(m_today);

    m_calendar = makeCalendar();
    m_history = makeHistory();
    auto *dashboard = new QWidget;
    m_dashboardGrid = new QGridLayout(dashboard);
    QGridLayout *grid = m_dashboardGrid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Must be set before addLowerSections(), which places the charts by it. It is also what
    // refreshFromLogic() and resizeEvent() compare with to see whether the arrangement still fits.
    m_wide = isWideAt(availableWidth());
    if (m_wide) {
        grid->addWidget(m_calendar, 0, 0);
        grid->addWidget(m_history, 0, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    } else {
        grid->addWidget(m_calendar, 0, 0);
        grid->addWidget(m_history, 1, 0);
    }
    column->addWidget(dashboard);
    // The body is stretched to the viewport's height; the stretch takes up the spare room so that
    // a short body keeps its sections at the top.
    column->addStretch(1);
    if (!staged) addLowerSections();
    m_scroll->setWidget(body);
    m_scroll->show();
    m_scroll->verticalScrollBar()->setValue(scrollY);
    if (staged) {
        const int build = m_builds;
        core::Scheduler::instance().post([this, build] {
            // The number tells whether a newer build took over, the grid whether clear() ran
            // since, and the null m_records keeps the lower sections from being added twice.
            if (build == m_builds && m_dashboardGrid && !m_records) addLowerSections();
        }, this);
    }
}

// Needs the grid and m_wide from build(). In two columns the charts share row 1 and the records
// span both columns of row 2; in one column rows 0 and 1 are taken by the calendar and the
// history, so these go to rows 2 to 4. The top alignment lets the two charts keep their own
// heights side by side.
void StatisticPage::addLowerSections()
{
    m_wordChart = makeWordCountChart();
    m_timeChart = makeTimeChart();
    m_records = makeRecords();
    QGridLayout *grid = m_dashboardGrid;
    if (m_wide) {
        grid->addWidget(m_wordChart, 1, 0, Qt::AlignTop);
        grid->addWidget(m_timeChart, 1, 1, Qt::AlignTop);
        grid->addWidget(m_records, 2, 0, 1, 2);
    } else {
        grid->addWidget(m_wordChart, 2, 0);
        grid->addWidget(m_timeChart, 3, 0);
        grid->addWidget(m_records, 4, 0);
    }
    // Added to a body on screen: shown now, not on a later turn.
    for (QWidget *section : {static_cast<QWidget *>(m_wordChart), static_cast<QWidget *>(m_timeChart),
                             static_cast<QWidget *>(m_records)})
        section->show();
}

// ---- the sections, from the logic's state ---------------------------------------------------

StatisticDayLookup StatisticPage::dayLookup() const
{
    // The lookup is handed to widgets, so it holds the logic weakly and answers null once that is
    // gone. The pointer it returns leads into the logic's day table and must not be kept across a
    // reload.
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    return [weak](const QDate &day) -> const StatisticEntity * {
        auto self = weak.lock();
        return self ? self->dayRecord(day) : nullptr;
    };
}

// A click sets the metric in the logic, whose change then replaces this very header with one built
// for the new metric. The button's state is therefore never updated in place.
QWidget *StatisticPage::makeHeader() const
{
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    return new StatisticHeader(m_logic->wordCountMetric(), [weak](WritingWordCountMetric metric) {
        if (auto self = weak.lock()) self->setWordCountMetric(metric);
    });
}

StatisticTodayOverview *StatisticPage::makeTodayOverview() const
{
    const StatisticPageLogic *logic = m_logic.get();
    return new StatisticTodayOverview(logic->todayStatistic(), logic->wordCountMetric(), logic->planSnapshot(),
                                      logic->today());
}

StatisticCalendar *StatisticPage::makeCalendar() const
{
    const StatisticPageLogic *logic = m_logic.get();
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    // The calendar keeps no state of its own that the page relies on: a click only asks the logic,
    // which may refuse the day or the month, and an accepted change arrives as a new calendar.
    return new StatisticCalendar({
        .focusedMonth = logic->focusedMonth(),
        .selectedDay = logic->selectedDay(),
        .today = logic->today(),
        .metric = logic->wordCountMetric(),
        .plans = logic->plans(),
        .currentPlan = logic->planSnapshot().plan(),
        .lookup = dayLookup(),
        .onSelectDay = [weak](const QDate &day) {
            if (auto self = weak.lock()) self->selectCalendarDay(day);
        },
        .onChangeMonth = [weak](int delta) {
            if (auto self = weak.lock()) self->changeFocusedMonth(delta);
        },
    });
}

StatisticHistorySection *StatisticPage::makeHistory() const
{
    const StatisticPageLogic *logic = m_logic.get();
    return new StatisticHistorySection(logic->yesterdayStatistic(), logic->currentWeekStatistic(),
                                       logic->currentMonthStatistic(), logic->wordCountMetric());
}

StatisticWordCountChart *StatisticPage::makeWordCountChart() const
{
    const StatisticPageLogic *logic = m_logic.get();
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    const WritingWordCountMetric metric = logic->wordCountMetric();
    // The same list gives the axis and the values, so that bar i belongs to day i.
    const QList<QDate> days = logic->wordCountChartDays();
    return new StatisticWordCountChart(metric, logic->wordCountChartStatistic(), days, logic->wordCountChartIsWeek(),
                                       StatisticChartModel::barValues(metric, days, dayLookup()), [weak](bool week) {
                                           if (auto self = weak.lock()) self->setWordCountChartIsWeek(week);
                                       });
}

StatisticTimeChart *StatisticPage::makeTimeChart() const
{
    const StatisticPageLogic *logic = m_logic.get();
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    const QList<QDate> days = logic->timeChartDays();
    return new StatisticTimeChart(
        logic->timeMetric(), logic->timeChartStatistic(), days, logic->timeChartIsWeek(),
        StatisticChartModel::linePoints(logic->timeMetric(), days, logic->today(), dayLookup()),
        [weak](bool week) {
            if (auto self = weak.lock()) self->setTimeChartIsWeek(week);
        },
        [weak](WritingTimeMetric metric) {
            if (auto self = weak.lock()) self->setTimeMetric(metric);
        });
}

StatisticRecordsSection *StatisticPage::makeRecords() const
{
    const StatisticPageLogic *logic = m_logic.get();
    return new StatisticRecordsSection(logic->totalStatistic(), logic->maxWordCountStatistic(), logic->maxTimeStatistic(),
                                       logic->wordCountMetric());
}
