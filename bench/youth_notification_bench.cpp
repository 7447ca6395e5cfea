// The notification and follow lists' hot paths:
//
//   a page of 8 notification rows built, laid out and painted                  <= 10 ms
//   a page of 8 followed venue cards built, laid out and painted                <= 10 ms
//   an optimistic read: the one row rebuilt and repainted                       <= 2 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/notifications/youth_notification_dialog.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Ids run from 100 to 107. Rows 0, 3 and 6 are already read and the rest unread, so a page shows
// both looks, and row 1 is an unread one for the optimistic read to change.
QList<YouthNotificationEntity> youthBenchNotifications()
{
    QList<YouthNotificationEntity> out;
    for (int i = 0; i < 8; ++i) {
        YouthNotificationEntity n;
        n.id = 100 + i;
        n.title = QStringLiteral("活动报名结果通知 第%1条").arg(i);
        n.content = QStringLiteral("你报名的“青年读书会”已通过审核，请于周六上午九点前到天河驿站签到，逾期名额将顺延。");
        n.createdAt = QDateTime(QDate(2026, 5, 1), QTime(9, i));
        if (i % 3 == 0) n.readAt = QDateTime(QDate(2026, 5, 2), QTime(10, 0));
        out.append(n);
    }
    return out;
}

// `build` runs once per pass and must fill the column with new widgets, which the list then owns
// and deletes at the end of the pass. That teardown is part of the time.
template<typename Build>
void youthBenchPaintList(benchmark::State &state, Build build)
{
    QImage canvas(820, 1800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget list;
        auto *column = new QVBoxLayout(&list);
        column->setSpacing(10);
        // Comes before the resize below, whose height hint would otherwise describe an empty
        // column.
        build(column);
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.resize(780, list.sizeHint().height());
        list.show();
        QPainter p(&canvas);
        list.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}

void BM_YouthNotificationPage(benchmark::State &state)
{
    const QList<YouthNotificationEntity> notifications = youthBenchNotifications();
    // Capturing by reference is fine here, since the helper calls this before it returns.
    youthBenchPaintList(state, [&](QVBoxLayout *column) {
        for (const auto &n : notifications) column->addWidget(new YouthNotificationRow(n, [] {}));
    });
}
BENCHMARK(BM_YouthNotificationPage)->Unit(benchmark::kMillisecond);

// The venues are prepared once; the loop in the helper times the cards built from them.
void BM_YouthFollowPage(benchmark::State &state)
{
    QList<YouthVenueSummaryEntity> venues;
    for (int i = 0; i < 8; ++i) {
        YouthVenueSummaryEntity v;
        v.id = i + 1;
        v.venueName = QStringLiteral("青年之家·天河驿站 %1").arg(i);
        v.operatorName = QStringLiteral("共青团天河区委员会");
        v.address = QStringLiteral("天河路 %1 号").arg(100 + i);
        v.businessStatus = QStringLiteral("open");
        v.followed = true;
        venues.append(v);
    }
    youthBenchPaintList(state, [&](QVBoxLayout *column) {
        for (const auto &v : venues) column->addWidget(new YouthVenueCard(YouthVenueCard::Params{v, [] {}}));
    });
}
BENCHMARK(BM_YouthFollowPage)->Unit(benchmark::kMillisecond);

void BM_YouthOptimisticReadRow(benchmark::State &state)
{
    const QList<YouthNotificationEntity> notifications = youthBenchNotifications();
    QWidget list;
    auto *column = new QVBoxLayout(&list);
    column->setSpacing(10);
    // Mirrors the layout's order, so an index finds the widget to replace; the list widget owns
    // the rows.
    QList<YouthNotificationRow *> rows;
    for (const auto &n : notifications) {
        rows.append(new YouthNotificationRow(n, [] {}));
        column->addWidget(rows.last());
    }
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.resize(780, list.sizeHint().height());
    list.show();
    QImage canvas(780, 200, QImage::Format_ARGB32_Premultiplied);
    const QDateTime now(QDate(2026, 5, 3), QTime(8, 0));
    int flip = 0;
    for (auto _ : state) {
        // What the dialog does on a click: a read copy in place of the row, repainted.
        const int index = 1;
        YouthNotificationEntity next = notifications[index];
        // Odd passes show the read copy and even passes the unread original, so each pass really
        // changes the row's state. `notifications` itself stays untouched.
        if (++flip % 2) next = YouthNotificationContent::withReadAt(next, now);
        auto *row = new YouthNotificationRow(next, [] {});
        // The layout swaps the new row into the old one's place but does not delete the old
        // widget, so that follows. The pointer in `rows` must then be updated, or the next pass
        // would use a deleted row.
        column->replaceWidget(rows[index], row);
        delete rows[index];
        rows[index] = row;
        // Lays out at once instead of waiting for the event loop, so the new row has its real size
        // before it is rendered.
        column->activate();
        QPainter p(&canvas);
        // Paints the replaced row alone, at the top of the small canvas.
        row->render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthOptimisticReadRow)->Unit(benchmark::kMillisecond);

} // namespace
