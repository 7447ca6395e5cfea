// The automatic trash clean-up erasing 10,000 expired chapters (each with a history
// version), one transaction per chapter. The longest stall of the UI thread's event
// loop meanwhile is reported as "max_ui_stall_ms" (target: at most 50).

#include "bench_support.h"

#include "data/local/tb_base.h"
#include "utils/hive_util.h"
#include "utils/trash_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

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
    auto cleaning = TrashUtil::instance()._cleanTrashData(WriterSession::capture());
    co_await std::move(cleaning);
    done = true;
}

void BM_CleanExpiredChapters(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        bool ready = false;
        auto s = seed(count, ready);
        while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        bool done = false;
        bench::UiStallProbe stalls;
        QElapsedTimer wall;
        wall.start();
        auto run = clean(done);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.counters["max_ui_stall_ms"] = double(stalls.stop());
        state.counters["erases_per_s"] = count * 1000.0 / std::max<qint64>(1, wall.elapsed());
    }
}

} // namespace

BENCHMARK(BM_CleanExpiredChapters)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
