// Saving a chapter from an editor pane while the author types: one key appended to the
// body, then the pane's save pass (read, compare, count and write in one transaction on
// the database thread). What the UI thread spends on a save is its CPU
// time over the pass: the pass's own steps on the UI thread, the database work runs
// elsewhere. The key's own layout and paint (the typing benchmark's) finish first.
//
//   100,000- and 1,000,000-unit chapters: UI-thread time per save   p99 < 4 ms
//
// Counters: p50_ms, p99_ms (UI-thread CPU per save), wall_p99_ms, target_ms.
// SAVING_BENCH_SAMPLES=1 prints every sample.

#include "bench_support.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "pages/book/book_editor_page.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

qint64 savingBenchThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double savingBenchPercentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

QString savingBenchChapter(qsizetype size)
{
    const QString paragraph =
        QStringLiteral("\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。“掌柜的，还有空房吗？”\n");
    QString out;
    out.reserve(size + paragraph.size());
    while (out.size() < size) out += paragraph;
    out.truncate(size);
    return out;
}

class SavingBenchNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return false; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return std::nullopt; }
    qint64 sessionGeneration() const override { return 0; }
    void setKeepAwake(bool) override {}
};

class SavingBenchRoute final : public BookEditorNeighbours {
public:
    QString currentRoute() const override { return QStringLiteral("/bookEditor"); }
    void back() override {}
    bool canOpenLocalContent() const override { return true; }
};

void BM_SaveAfterAKey(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    static bool prepared = false;
    if (!prepared) {
        bench::runTask(HiveUtil::init());
        EditorConfigLogic::registerGlobal(std::make_shared<SavingBenchNeighbours>());
        prepared = true;
    }
    const QString bookId = QStringLiteral("save-bench-%1").arg(size);
    const WriterSession session = WriterSession::unscoped();
    BookEntity book;
    book.id = bookId;
    book.name = QStringLiteral("长夜行");
    bench::runTask(TBBook(session).createBook(book));
    ChapterEntity chapter;
    chapter.id = bookId + QStringLiteral("-a");
    chapter.bookId = bookId;
    chapter.title = QStringLiteral("第一章");
    chapter.content = savingBenchChapter(size);
    bench::runTask(TBChapter(session).createChapter(chapter));

    QWidget window;
    window.resize(1280, 800);
    BookEditorPage::Options options;
    options.neighbours = std::make_shared<SavingBenchRoute>();
    auto *page = new BookEditorPage(QVariant::fromValue(*bench::runTask(TBBook(session).findBook(bookId, true))),
                                    options, &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    auto manager = Get::find<EditorBodyTabManagerLogic>();
    if (!bench::runTask(manager->openChapterInActivePane(chapter.id.value()))) {
        state.SkipWithError("the chapter was not shown");
        return;
    }
    auto pane = Get::find<EditorBodyTabLogic>(manager->activePaneId());
    // The chapter's first layout and paint belong to opening it.
    QElapsedTimer opened;
    opened.start();
    while (opened.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<double> cpu;
    std::vector<double> wall;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The flush writes what follows the text (replay, versions) and starts the
        // throttle's window, so the key below waits for the timed pass instead of
        // starting one of its own.
        bench::runTask(pane->flushPendingSave());
        pane->bodyController().setText(pane->bodyController().text() + QChar(u'甲' + (n++ % 50)));
        // The key's own layout and paint are the typing benchmark's: they finish before
        // the save is timed.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = savingBenchThreadCpuNs();
        bench::runTask(pane->saveChapter());
        cpu.push_back((savingBenchThreadCpuNs() - cpuStart) / 1e6);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        if (pane->hasSaveError()) state.SkipWithError("the save failed");
    }
    if (qEnvironmentVariableIsSet("SAVING_BENCH_SAMPLES")) {
        for (double v : cpu) fprintf(stdout, "%.2f ", v);
        fprintf(stdout, "\n");
    }
    state.counters["p50_ms"] = savingBenchPercentile(cpu, 0.50);
    state.counters["p99_ms"] = savingBenchPercentile(cpu, 0.99);
    state.counters["wall_p99_ms"] = savingBenchPercentile(wall, 0.99);
    state.counters["target_ms"] = 4;
    page->tearDown();
}
BENCHMARK(BM_SaveAfterAKey)->Arg(100'000)->Arg(1'000'000)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
