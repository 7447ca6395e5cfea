// The community kit's hot paths:
//
//   2,000 mixed-height comment rows, 12 visible; one row inserted above the
//   visible ones and configure() -> layout + correction                    <= 4 ms
//   a wheel-scrolled frame of that list (scroll value + layout + paint),
//   p95                                                                     <= 8 ms
//   10,000 CircleTimeUtil::format calls                                     <= 10 ms
//
// Google Benchmark reports wall ("Time") and CPU time; the frame benchmark also
// reports its p95 and worst frame (wall milliseconds).

#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Comment rows of three heights, measured without widgets (as the detail's rows are).
class MixedRows : public CircleRetainedRows {
public:
    // Gives each row its identity and, through its hash, its height. The benchmark inserts into it
    // directly, so the list must be configured again afterwards.
    QList<QString> keys;
    int rowCount() const override { return int(keys.size()); }
    std::optional<QString> rowKey(int row) const override { return keys[row]; }
    QWidget *createRow(const QString &) override
    {
        auto *l = new QLabel;
        l->setWordWrap(true);
        return l;
    }
    void bindRow(QWidget *w, int row) override
    {
        // The text holds the row number, so a row inserted above changes what the rows below it
        // show when they are bound again.
        static_cast<QLabel *>(w)->setText(QStringLiteral("%1楼：这一章的节奏很好，人物的动机交代得很清楚，期待下一章。").arg(row));
    }
    int measureRow(int row, int) override
    {
        // Taken from the key and not from the row number, so a comment keeps its height when an
        // insertion moves it down. Remainders 0, 1 and 2 give 64, 96 and 152 px.
        const int k = int(qHash(keys[row]) % 3);
        return k == 0 ? 64 : k == 1 ? 96 : 152;
    }
};

// `rows` stands before `list` so that it is destroyed after the list that points to it.
struct ListWorld {
    MixedRows rows;
    CircleRetainedSliverList list;
    qint64 revision = 0;
    ListWorld()
    {
        for (int i = 0; i < 2000; ++i) rows.keys << QStringLiteral("circle_post_comment_%1").arg(i);
        list.resize(860, 1000);
        auto *header = new QLabel(QStringLiteral("帖子正文"));
        header->setFixedHeight(400);
        list.setHeader(header);
        list.setRows(&rows);
        list.show();
        configure();
        // Needs the range that configure() has set up. At about 104 px a row, 2,000 rows make some
        // 208,000 px, so 60,000 lies near row 570, well inside the list.
        list.verticalScrollBar()->setValue(60000);
    }
    QList<std::optional<QString>> keys() const
    {
        QList<std::optional<QString>> out;
        for (const auto &k : rows.keys) out << k;
        return out;
    }
    // Raises the revision on every call while the identity stays the same. The keys are copied
    // anew each time, so that copy is part of the measured correction.
    void configure() { list.configure(++revision, QVariant(1), keys(), {}); }
};

void BM_CircleRetainedListCorrection(benchmark::State &state)
{
    ListWorld world;
    int inserted = 0;
    for (auto _ : state) {
        // Row 10 is far above the visible ones, so the insertion moves them all. The numbered key
        // keeps every row unique, and the list grows by one row per iteration.
        world.rows.keys.insert(10, QStringLiteral("new_%1").arg(++inserted));
        world.configure();
        benchmark::DoNotOptimize(world.list.correctionCount());
    }
    state.counters["corrections"] = world.list.correctionCount();
    state.counters["target_ms"] = 4.0;
}
BENCHMARK(BM_CircleRetainedListCorrection)->Unit(benchmark::kMillisecond);

void BM_CircleRetainedListWheelFrame(benchmark::State &state)
{
    ListWorld world;
    std::vector<double> frames;
    int direction = 1;
    QImage target(world.list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QScrollBar *bar = world.list.verticalScrollBar();
        int next = bar->value() + direction * 120;
        // Turns round within 1,000 px of either end. The current step is still applied: at 900 on
        // the way up the direction flips, and the next frame goes to 1,020.
        if (next > bar->maximum() - 1000 || next < 1000) direction = -direction;
        bar->setValue(next);
        world.list.viewport()->render(&target);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    // With 200 frames this is index 190; the min() keeps the index inside the list.
    state.counters["p95_ms"] = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.95))];
    state.counters["worst_ms"] = frames.back();
    state.counters["target_p95_ms"] = 8.0;
}
BENCHMARK(BM_CircleRetainedListWheelFrame)->Unit(benchmark::kMillisecond);

void BM_CircleTimeFormat10000(benchmark::State &state)
{
    QList<QString> texts;
    // Day and hour are padded to two digits, and the day stays within 1 to 28. Index 99 gives
    // 2026-01-16 03:15:00. The pair repeats only after 168 steps, so all 100 texts differ.
    for (int i = 0; i < 100; ++i) texts << QStringLiteral("2026-01-%1 %2:15:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 24, 2, 10, QLatin1Char('0'));
    for (auto _ : state) {
        // One iteration is the whole batch of 10,000 calls, with each text formatted 100 times.
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(CircleTimeUtil::format(texts[i % 100]));
    }
    state.counters["target_ms"] = 10.0;
}
BENCHMARK(BM_CircleTimeFormat10000)->Unit(benchmark::kMillisecond);

} // namespace
