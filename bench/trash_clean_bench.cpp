// The automatic trash clean-up erasing 10,000 expired chapters (each with a history
// version), in batches of one transaction each. Targets: the whole run under 2 s, and
// the longest stall of the UI thread's event loop meanwhile ("max_ui_stall_ms") at
// most 8 ms. On a machine under load the heartbeat also stalls with nothing to do:
// "idle_stall_ms" is that noise, and "max_ui_busy_ms" the UI thread's own work between
// two beats, which load does not inflate.

#include "data/local/tb_base.h"
#include "utils/hive_util.h"
#include "data/trash_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QCoro::Task<void> seed(int count, bool &ready)
{
    auto opening = HiveUtil::init();
    co_await std::move(opening);
    auto body = [count](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            const QString chapterSql = QStringLiteral(
                "INSERT INTO book_chapter(id, bookId, volumeId, title, content, usn, dirty, expunged, deletedAt) "
                "VALUES(?, 'b', '', '标题', '正文', 0, 1, 0, 1000)");
            auto chapterArgs = core::sqlArgs(id);
            co_await db.rawInsert(chapterSql, std::move(chapterArgs));
            const QString historySql =
                QStringLiteral("INSERT INTO book_chapter_history(chapterId, title, content) VALUES(?, '标题', '旧正文')");
            auto historyArgs = core::sqlArgs(id);
            co_await db.rawInsert(historySql, std::move(historyArgs));
        }
    };
    auto seeding = TBBase::runTransaction(body, {.session = WriterSession::capture()});
    co_await std::move(seeding);
    ready = true;
}

QCoro::Task<void> clean(bool &done)
{
    // Only this run: the timed check of the utility stays out of the measurement.
    TrashUtil::setReadinessCheck([] { return false; });
    auto cleaning = TrashUtil::instance()._cleanTrashData(WriterSession::capture());
    co_await std::move(cleaning);
    done = true;
}

// The UI thread's own CPU time: what it spends between two heartbeats is work it did
// itself, whatever else the machine runs meanwhile.
qint64 threadCpuMicros()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A 1 ms heartbeat on the UI thread: the longest gap between two beats (wall time) and
// the most UI-thread CPU time spent between two beats.
struct Heartbeat {
    QTimer timer;
    QElapsedTimer tick;
    qint64 lastCpu = 0;
    qint64 maxGapMs = 0;
    qint64 maxBusyMicros = 0;

    Heartbeat()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            maxGapMs = std::max(maxGapMs, tick.restart());
            const qint64 cpu = threadCpuMicros();
            maxBusyMicros = std::max(maxBusyMicros, cpu - lastCpu);
            lastCpu = cpu;
        });
        tick.start();
        lastCpu = threadCpuMicros();
        timer.start();
    }
};

void BM_CleanExpiredChapters(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = false;
        auto s = seed(count, ready);
        while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The machine's own noise: the same heartbeat for a second with nothing to do.
        qint64 idleGapMs = 0;
        {
            Heartbeat idle;
            QElapsedTimer second;
            second.start();
            while (second.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            idleGapMs = idle.maxGapMs;
        }
        state.ResumeTiming();

        bool done = false;
        Heartbeat beat;
        QElapsedTimer wall;
        wall.start();
        timespec p0{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
        auto run = clean(done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 elapsed = wall.elapsed();
        beat.timer.stop();
        timespec p1{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1);
        state.counters["process_cpu_ms"] = (p1.tv_sec - p0.tv_sec) * 1000.0 + (p1.tv_nsec - p0.tv_nsec) / 1e6;
        state.counters["clean_ms"] = double(elapsed);
        state.counters["erases_per_s"] = count * 1000.0 / std::max<qint64>(1, elapsed);
        state.counters["max_ui_stall_ms"] = double(beat.maxGapMs);
        state.counters["max_ui_busy_ms"] = double(beat.maxBusyMicros) / 1000.0;
        state.counters["idle_stall_ms"] = double(idleGapMs);
    }
}

} // namespace

BENCHMARK(BM_CleanExpiredChapters)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
