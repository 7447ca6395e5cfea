// Switching books in the locked editor, and comparing two versions of a chapter.
//
//   switch to a book of 5,000 chapters (50 volumes) whose recent chapter holds
//   1,000,000 units, from the call to the committed pane         p99 < 300 ms
//   diff of two 100,000-unit versions in the worker               within its 1,000 ms deadline,
//                                                                 UI thread never blocked
//
// Counters: p50_ms, p99_ms (wall), cpu_p99_ms, target_ms. For the switch cpu_p99_ms is the UI
// thread's own CPU and process_cpu_p99_ms every thread's; for the diff cpu_p99_ms is the
// process's (the worker does the work), with
// timed_out (1 when the deadline cut it short), pieces, and ui_stall_ms (the longest gap
// between turns of the UI thread's event loop while the diff ran).

#include "bench_support.h"
// The tests' quiet editor configuration and willing kiosk channel (header-only).
#include "quiet_editor_config.h"
#include "willing_kiosk.h"

#include "core/locator.h"
#include "core/text_diff.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_session.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/book_editor_page.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

class SwitchBenchRoute final : public BookEditorNeighbours {
public:
    QString currentRoute() const override { return QStringLiteral("/bookEditor"); }
    void back() override {}
    bool canOpenLocalContent() const override { return true; }
};

// CPU time of the whole process (the UI thread, the database's and the workers').
qint64 switchBenchProcessCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

QString switchBenchProse(qsizetype size, int seed)
{
    const QString paragraph = QStringLiteral("\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。"
                                             "“掌柜的，还有空房吗？”%1\n")
                                  .arg(seed);
    QString out;
    out.reserve(size + paragraph.size());
    while (out.size() < size) out += paragraph;
    out.truncate(size);
    return out;
}

// The big book: 50 volumes of 100 chapters of about 2,000 units, the recent one 1M units.
void seedSwitchBenchBooks()
{
    const WriterSession session = WriterSession::unscoped();
    BookEntity small;
    small.id = QStringLiteral("small");
    small.name = QStringLiteral("短篇");
    small.recentChapterId = QStringLiteral("small-1");
    bench::runTask(TBBook(session).createBook(small));
    ChapterEntity first;
    first.id = QStringLiteral("small-1");
    first.bookId = small.id.value();
    first.title = QStringLiteral("第一章");
    first.content = switchBenchProse(3000, 0);
    bench::runTask(TBChapter(session).createChapter(first));

    BookEntity big;
    big.id = QStringLiteral("big");
    big.name = QStringLiteral("长篇");
    big.recentChapterId = QStringLiteral("big-2500");
    bench::runTask(TBBook(session).createBook(big));
    const QString chapterText = switchBenchProse(2000, 1);
    int n = 0;
    for (int v = 0; v < 50; ++v) {
        VolumeEntity volume;
        volume.id = QStringLiteral("vol-%1").arg(v);
        volume.bookId = big.id.value();
        volume.title = QStringLiteral("第%1卷").arg(v + 1);
        volume.sort = v;
        bench::runTask(TBVolume(session).createVolume(volume));
        for (int c = 0; c < 100; ++c, ++n) {
            ChapterEntity chapter;
            chapter.id = QStringLiteral("big-%1").arg(n);
            chapter.bookId = big.id.value();
            chapter.volumeId = volume.id.value();
            chapter.title = QStringLiteral("第%1章").arg(n + 1);
            chapter.content = n == 2500 ? switchBenchProse(1'000'000, 2) : chapterText;
            chapter.sort = n;
            bench::runTask(TBChapter(session).createChapter(chapter));
        }
    }
}

void BM_SwitchToALargeBook(benchmark::State &state)
{
    bench::runTask(HiveUtil::init());
    EditorConfigLogic::registerGlobal(std::make_shared<testenv::QuietEditorConfigNeighbours>());
    core::DesktopKioskModePlatform::setInstance(std::make_shared<testenv::WillingKiosk>());
    seedSwitchBenchBooks();

    QWidget window;
    window.resize(1280, 800);
    BookEditorPage::Options options;
    options.neighbours = std::make_shared<SwitchBenchRoute>();
    const WriterSession session = WriterSession::unscoped();
    auto *page = new BookEditorPage(QVariant::fromValue(*bench::runTask(TBBook(session).findBook(QStringLiteral("small"), true))),
                                    options, &window);
    page->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    auto editor = Get::find<BookEditorLogic>();
    auto top = Get::find<EditorTopBarLogic>();
    top->startLock(LockAppModel{LockAppType::wordCount, 100000});
    for (int i = 0; i < 200 && !top->canSwitchBook(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> processCpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = bench::threadCpuNs();
        const qint64 processStart = switchBenchProcessCpuNs();
        const bool switched = bench::runTask(editor->switchBook(QStringLiteral("big")));
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back((bench::threadCpuNs() - cpuStart) / 1e6);
        processCpu.push_back((switchBenchProcessCpuNs() - processStart) / 1e6);
        if (!switched) {
            state.SkipWithError("the switch did not happen");
            break;
        }
        state.PauseTiming();
        bench::runTask(editor->switchBook(QStringLiteral("small")));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = bench::percentile(wall, 0.50);
    state.counters["p99_ms"] = bench::percentile(wall, 0.99);
    state.counters["cpu_p99_ms"] = bench::percentile(cpu, 0.99);
    state.counters["process_cpu_p99_ms"] = bench::percentile(processCpu, 0.99);
    state.counters["target_ms"] = 300;
    bench::runTask(top->releaseLock(QStringLiteral("bench")));
    page->tearDown();
}
BENCHMARK(BM_SwitchToALargeBook)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DiffOfTwoVersions(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    const QString older = switchBenchProse(size, 3);
    // The newer version: a few hundred scattered edits of a few characters each.
    QString newer = older;
    QRandomGenerator random(42);
    for (int i = 0; i < 300; ++i) {
        const int at = int(random.bounded(int(newer.size())));
        if (i % 3 == 0) newer.remove(at, int(random.bounded(1, 8)));
        else newer.insert(at, QStringLiteral("月色皎皎").left(int(random.bounded(1, 5))));
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    qint64 stall = 0;
    bool timedOut = false;
    qsizetype pieces = 0;
    for (auto _ : state) {
        bench::UiStallProbe probe;
        QElapsedTimer timer;
        timer.start();
        const qint64 processStart = switchBenchProcessCpuNs();
        // The application's worker diff, with the deadline asked through the same clock
        // so the bench can tell whether it cut the comparison short.
        auto result = std::make_shared<QList<core::TextDiffSegment>>();
        auto expired = std::make_shared<std::atomic_bool>(false);
        bench::runTask(core::runInWorker([result, expired, &older, &newer] {
            QElapsedTimer deadline;
            deadline.start();
            *result = core::TextDiff::compute(older, newer, [&deadline, expired] {
                if (deadline.elapsed() < core::TextDiff::kDefaultDeadlineMs) return false;
                expired->store(true);
                return true;
            });
        }));
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back((switchBenchProcessCpuNs() - processStart) / 1e6);
        stall = std::max(stall, probe.stop());
        timedOut = timedOut || expired->load();
        pieces = result->size();
        if (core::TextDiff::oldTextOf(*result) != older || core::TextDiff::newTextOf(*result) != newer) {
            state.SkipWithError("the diff does not stand for its two texts");
            break;
        }
    }
    state.counters["p50_ms"] = bench::percentile(wall, 0.50);
    state.counters["p99_ms"] = bench::percentile(wall, 0.99);
    state.counters["cpu_p99_ms"] = bench::percentile(cpu, 0.99);
    state.counters["target_ms"] = double(core::TextDiff::kDefaultDeadlineMs);
    state.counters["timed_out"] = timedOut ? 1 : 0;
    state.counters["pieces"] = double(pieces);
    state.counters["ui_stall_ms"] = double(stall);
}
BENCHMARK(BM_DiffOfTwoVersions)->Arg(100'000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
