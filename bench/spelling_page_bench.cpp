// The rooms tab's grid with a long list (200 rooms, 6 avatars shown on each card):
//
//   building the 200 cards and laying them out in the grid                 <= 16 ms
//   the first paint of the visible part (1,200 × 800), its avatars included  <= 50 ms
//   a relayout after the width changed (1,200 ↔ 1,700 px)                   <= 8 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration.

#include "entity/room/room_entity.h"
#include "pages/spelling/list/room_grid_layout.h"
#include "pages/spelling/list/spelling_room_card.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QList<RoomEntity> roomBenchRooms(int count, int members = 8)
{
    QList<RoomEntity> rooms;
    for (int i = 0; i < count; ++i) {
        RoomEntity room;
        room.id = 100000 + i;
        room.name = QStringLiteral("第%1号晨写房：今晚一起冲三千字").arg(i);
        room.remark = i % 3 ? QStringLiteral("写完再去吃早饭，欢迎新人，进房间记得准备") : QString();
        room.mode = QString::number(1 + i % 3);
        room.status = i % 4 == 3 ? QStringLiteral("2") : QStringLiteral("1");
        room.allowMidJoin = i % 2 == 0;
        room.target = 3000;
        room.maxUserCount = 10;
        room.password = i % 5 == 0 ? QStringLiteral("123456") : QString();
        room.ownerOrganizerLevel = i % 8;
        room.ownerOrganizerLevelName = QStringLiteral("资深主理");
        for (int m = 0; m < members; ++m) {
            RoomUserEntity member;
            member.userId = i * 10 + m;
            member.status = room.status == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("1");
            member.joinIndex = m;
            room.roomUserList << member;
        }
        rooms << room;
    }
    return rooms;
}

struct RoomBenchGrid {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QWidget *holder = new QWidget;
    RoomGridLayout *layout = new RoomGridLayout(holder);

    RoomBenchGrid()
    {
        area->setWidgetResizable(true);
        area->setWidget(holder);
        area->resize(1200, 800);
        area->show();
    }
    void fill(const QList<RoomEntity> &rooms)
    {
        layout->clearItems();
        for (const RoomEntity &room : rooms) layout->addWidget(new SpellingRoomCard(room, {}, holder));
        layout->activate();
        QCoreApplication::sendPostedEvents();
    }
};

void BM_RoomGridBuildAndLayout(benchmark::State &state)
{
    const QList<RoomEntity> rooms = roomBenchRooms(200);
    RoomBenchGrid grid;
    for (auto _ : state) {
        grid.fill(rooms);
        benchmark::DoNotOptimize(grid.layout->columnCount());
        state.PauseTiming();
        grid.layout->clearItems();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RoomGridBuildAndLayout)->Unit(benchmark::kMillisecond);

// The same cards without members (no avatar widgets): what the avatars cost.
void BM_RoomGridBuildAndLayoutWithoutAvatars(benchmark::State &state)
{
    const QList<RoomEntity> rooms = roomBenchRooms(200, 0);
    RoomBenchGrid grid;
    for (auto _ : state) {
        grid.fill(rooms);
        benchmark::DoNotOptimize(grid.layout->columnCount());
        state.PauseTiming();
        grid.layout->clearItems();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RoomGridBuildAndLayoutWithoutAvatars)->Unit(benchmark::kMillisecond);

void BM_RoomGridFirstPaint(benchmark::State &state)
{
    // From a freshly filled grid: the paint of the visible cards, the avatars those cards
    // then make (on the next turn), and the paint that shows them.
    const QList<RoomEntity> rooms = roomBenchRooms(200);
    RoomBenchGrid grid;
    QImage target(grid.area->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        grid.layout->clearItems();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grid.fill(rooms);
        state.ResumeTiming();
        target.fill(Qt::white);
        grid.area->viewport()->render(&target);
        QCoreApplication::processEvents();
        grid.area->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RoomGridFirstPaint)->Unit(benchmark::kMillisecond);

void BM_RoomGridResizeRelayout(benchmark::State &state)
{
    const QList<RoomEntity> rooms = roomBenchRooms(200);
    RoomBenchGrid grid;
    grid.fill(rooms);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        grid.area->resize(wide ? 1700 : 1200, 800);
        QCoreApplication::sendPostedEvents();
        grid.layout->activate();
        benchmark::DoNotOptimize(grid.layout->cardWidth());
    }
}
BENCHMARK(BM_RoomGridResizeRelayout)->Unit(benchmark::kMillisecond);

} // namespace
