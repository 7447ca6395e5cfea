// 10,000 chapter-sized saves, each in its own transaction, through the writer
// database. The UI thread only posts and awaits; the longest stall of its event loop
// while they run is reported as "max_ui_stall_ms".

#include "data/local/tb_base.h"
#include "data/local/writer_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Saves run strictly one after another, because each transaction is awaited before the next
// starts. The text is taken by value so it lives in the coroutine's frame across suspensions.
// `done` is a reference, so the caller must keep it alive until it turns true.
QCoro::Task<void> saveAll(int count, QString text, bool &done)
{
    for (int i = 0; i < count; ++i) {
        const QString content = text + QString::number(i);
        // Named rather than passed as a temporary: the coroutine reads its captures through this
        // closure, so closure and `content` must both outlive the await below.
        auto body = [&content, i](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase mapper(txn);
            // Hits the single row 'c' that the benchmark inserts beforehand; without it the update
            // would match nothing.
            const QString sql = QStringLiteral("UPDATE book_chapter SET content=?, wordCount=?, updatedAt=? WHERE id='c'");
            const core::SqlArgs args = core::sqlArgs(content, qint64(content.size()), qint64(i));
            auto update = mapper.rawUpdate(sql, args);
            co_await update;
        };
        auto saving = TBBase::runTransaction(body, {.session = WriterSession::capture()});
        co_await saving;
    }
    done = true;
}

void BM_ChapterSavesInSeparateTransactions(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString text(4000, QChar(0x5b57)); // 4,000 characters of Chinese text
    for (auto _ : state) {
        bool ready = false;
        auto prepare = [&]() -> QCoro::Task<void> {
            // REPLACE lets the insert succeed when the row is left from an earlier run.
            auto insert = TBBase(WriterSession::capture()).rawInsert(
                QStringLiteral("INSERT OR REPLACE INTO book_chapter(id, bookId, title) VALUES ('c', 'b', 't')"));
            co_await insert;
            ready = true;
        };
        auto p = prepare();
        while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        bool done = false;
        qint64 maxStall = 0;
        QElapsedTimer tick;
        tick.start();
        QTimer heartbeat;
        heartbeat.setInterval(1);
        // Each tick records the gap since the last one, so a UI thread blocked for 30 ms shows as
        // about 30.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            maxStall = std::max(maxStall, tick.restart());
        });
        heartbeat.start();
        QElapsedTimer wall;
        wall.start();
        auto run = saveAll(count, text, done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        heartbeat.stop();
        state.counters["max_ui_stall_ms"] = double(maxStall);
        // The floor of 1 ms avoids dividing by zero; 10,000 saves in 5,000 ms give 2,000 per
        // second.
        state.counters["saves_per_s"] = count * 1000.0 / std::max<qint64>(1, wall.elapsed());
    }
}

} // namespace

BENCHMARK(BM_ChapterSavesInSeparateTransactions)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
