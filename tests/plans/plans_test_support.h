#pragma once

// Helpers of the plan tests: a real writer database with virtual time in a chosen time
// zone, a counter of plan-updated events, and direct reads and writes that bypass the
// repository under test.

#include "database_tables/tables_test_support.h"
#include "scoped_time_zone.h"

#include "data/local/code_word_plan_repository.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <memory>

namespace plans {

inline QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

class PlanTest : public tables::TablesTest {
protected:
    void SetUp() override
    {
        tables::TablesTest::SetUp();
        m_subscription = eventBus.on<CodeWordPlanUpdatedEvent>([this](const CodeWordPlanUpdatedEvent &) { ++m_events; });
    }
    void TearDown() override
    {
        m_subscription.cancel();
        m_zone.reset();
    }

    // The zone stays until the test ends (or the next call).
    void useZone(const char *zone)
    {
        m_zone.reset();
        m_zone = std::make_unique<testenv::ScopedTimeZone>(zone);
    }
    void setNow(const QDateTime &moment) { time->setWallClock(moment.toMSecsSinceEpoch()); }
    // Delivers what was fired and gives the count so far.
    int events()
    {
        time->runPending();
        return m_events;
    }

    static QList<CodeWordPlanEntity> plansInTable()
    {
        return tables::run(CodeWordPlanRepository().findAll(WriterSession::capture()));
    }
    // Every stored plan row as JSON text, for "nothing changed" checks.
    static QString planTableText()
    {
        QString text;
        for (const auto &plan : plansInTable()) text += QString::fromStdString(plan.toJson().dump()) + QLatin1Char('\n');
        return text;
    }
    // A statistic row at `moment` with a raw word-count value (an integer, a real or a
    // text), bypassing the mapper.
    static void statisticAt(const QDateTime &moment, const core::SqlValue &words)
    {
        static int serial = 0;
        exec(QStringLiteral("INSERT INTO book_statistic(id,inputSeconds,inputWordCount,usn,dirty,createdAt,updatedAt) "
                            "VALUES(?,0,?,0,1,?,?)"),
             core::sqlArgs(QStringLiteral("stat%1").arg(++serial), words, moment.toMSecsSinceEpoch(),
                           moment.toMSecsSinceEpoch()));
    }

private:
    std::unique_ptr<testenv::ScopedTimeZone> m_zone;
    EventSubscription m_subscription;
    int m_events = 0;
};

} // namespace plans
