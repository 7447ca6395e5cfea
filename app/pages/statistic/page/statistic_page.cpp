#include "pages/statistic/page/statistic_page.h"

#include "pages/statistic/calendar/statistic_calendar.h"
#include "pages/statistic/charts/statistic_charts.h"
#include "pages/statistic/sections/statistic_sections.h"
#include "pages/statistic/utils/statistic_display.h"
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
    m_binding = new AccountRefreshBinding(this, {
        .onAccountInvalidated = [this] { m_logic->accountInvalidated(); },
        .onAccountRefresh = [this] { m_logic->refresh(); },
        .refreshNeedsAccountData = true,
        .onRebuild = [this] { rebuild(); },
    });
    if (!logic) {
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
    m_logic->attach();
    m_logic->onChanged = [this] { rebuild(); };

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

    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { rebuild(); });
    m_logic->refresh();
    rebuild();
}

StatisticPage::~StatisticPage()
{
    m_logic->close();
}

void StatisticPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ThemeUtil::pageBgColor());
}

void StatisticPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_logic->isShown()) return;
    const bool wide = m_scroll->viewport()->width() - 48 >= StatisticLayoutRules::kDashboardTwoColumnWidth;
    if (wide != m_wide) rebuild();
}

void StatisticPage::clear()
{
    if (m_header) {
        delete m_header;
        m_header = nullptr;
    }
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_today = nullptr;
    m_calendar = nullptr;
    m_history = nullptr;
    m_wordChart = nullptr;
    m_timeChart = nullptr;
    m_records = nullptr;
}

void StatisticPage::rebuild()
{
    if (!m_logic->isShown()) {
        clear();
        m_scroll->hide();
        update();
        return;
    }
    const int scrollY = m_scroll->verticalScrollBar()->value();
    clear();
    ++m_builds;
    StatisticPageLogic *logic = m_logic.get();
    std::weak_ptr<StatisticPageLogic> weak = m_logic;

    m_header = new StatisticHeader(logic->wordCountMetric(), [weak](WritingWordCountMetric metric) {
        if (auto self = weak.lock()) self->setWordCountMetric(metric);
    });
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
    m_today = new StatisticTodayOverview(logic->todayStatistic(), logic->wordCountMetric(), logic->planSnapshot(),
                                         logic->today());
    column->addWidget(m_today);
    const int available = std::max(0, (width() > 0 ? width() : 1280) - 48 - m_scroll->verticalScrollBar()->sizeHint().width());
    column->addWidget(buildDashboard(available));
    column->addStretch(1);
    m_scroll->setWidget(body);
    m_scroll->show();
    m_scroll->verticalScrollBar()->setValue(scrollY);
}

QWidget *StatisticPage::buildDashboard(int width)
{
    StatisticPageLogic *logic = m_logic.get();
    std::weak_ptr<StatisticPageLogic> weak = m_logic;
    const WritingWordCountMetric metric = logic->wordCountMetric();
    const StatisticDayLookup lookup = [weak](const QDate &day) -> const StatisticEntity * {
        auto self = weak.lock();
        return self ? self->dayRecord(day) : nullptr;
    };

    m_calendar = new StatisticCalendar({
        .focusedMonth = logic->focusedMonth(),
        .selectedDay = logic->selectedDay(),
        .today = logic->today(),
        .metric = metric,
        .plans = logic->plans(),
        .currentPlan = logic->planSnapshot().plan(),
        .lookup = lookup,
        .onSelectDay = [weak](const QDate &day) {
            if (auto self = weak.lock()) self->selectCalendarDay(day);
        },
        .onChangeMonth = [weak](int delta) {
            if (auto self = weak.lock()) self->changeFocusedMonth(delta);
        },
    });
    m_history = new StatisticHistorySection(logic->yesterdayStatistic(), logic->currentWeekStatistic(),
                                            logic->currentMonthStatistic(), metric);
    const QList<QDate> wordDays = logic->wordCountChartDays();
    m_wordChart = new StatisticWordCountChart(metric, logic->wordCountChartStatistic(), wordDays,
                                              logic->wordCountChartIsWeek(),
                                              StatisticChartModel::barValues(metric, wordDays, lookup), [weak](bool week) {
                                                  if (auto self = weak.lock()) self->setWordCountChartIsWeek(week);
                                              });
    const QList<QDate> timeDays = logic->timeChartDays();
    m_timeChart = new StatisticTimeChart(
        logic->timeMetric(), logic->timeChartStatistic(), timeDays, logic->timeChartIsWeek(),
        StatisticChartModel::linePoints(logic->timeMetric(), timeDays, logic->today(), lookup),
        [weak](bool week) {
            if (auto self = weak.lock()) self->setTimeChartIsWeek(week);
        },
        [weak](WritingTimeMetric metric) {
            if (auto self = weak.lock()) self->setTimeMetric(metric);
        });
    m_records = new StatisticRecordsSection(logic->totalStatistic(), logic->maxWordCountStatistic(),
                                            logic->maxTimeStatistic(), metric);

    auto *dashboard = new QWidget;
    auto *grid = new QGridLayout(dashboard);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    m_wide = width >= StatisticLayoutRules::kDashboardTwoColumnWidth;
    if (m_wide) {
        grid->addWidget(m_calendar, 0, 0);
        grid->addWidget(m_history, 0, 1);
        grid->addWidget(m_wordChart, 1, 0, Qt::AlignTop);
        grid->addWidget(m_timeChart, 1, 1, Qt::AlignTop);
        grid->addWidget(m_records, 2, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    } else {
        int row = 0;
        for (QWidget *section : {static_cast<QWidget *>(m_calendar), static_cast<QWidget *>(m_history),
                                 static_cast<QWidget *>(m_wordChart), static_cast<QWidget *>(m_timeChart),
                                 static_cast<QWidget *>(m_records)})
            grid->addWidget(section, row++, 0);
    }
    return dashboard;
}
