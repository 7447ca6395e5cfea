// The editor's reference pane on a seeded writer database of 2,000 memo notes (in 20
// groups, 40 pinned) and 300 books.
//
// - Switching between the loaded memo and bookshelf tabs, with the tab's list rebuilt
//   and its first screen painted: target at most 50 ms.
// - The pane's first paint over a controller that has both tabs loaded (the side panel
//   opened again): target at most 50 ms.
// - Reading the 2,000 notes and their groups (the memo tab's first load), for reference.
//
// Reported: wall time, the UI thread's CPU time and the process's CPU time.

#include "bench_support.h"
#include "core/locator.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_widget.h"
#include "utils/hive_util.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

namespace {

using bench::runTask;

// Times tab switches, a first paint and a memo reload of the reference pane over a seeded
// database. The rows are inserted once per process, and each benchmark call then loads them into a
// new controller. The two pane benchmarks register that controller before they build the widget
// and remove it at the end. Painting goes to an image, so the pane is never shown on screen, and
// CPU time is summed around each iteration and reported as an average.
constexpr qint64 kNow = 1765958400000;

// The benchmark library may call a function more than once, and several benchmarks share these
// rows; the flag keeps the fixed ids from being inserted again.
void seed()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    // The bound applies to the row before, so i<19 yields 0 to 19, which is 20 groups.
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<19) "
        "INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "SELECT printf('rg%d', i), printf('参考分组%d', i), i, 0, 0, 0, 1, 1, 0 FROM n"));
    // i % 20 puts 100 notes in each group. Notes 0 to 39 get pinnedAt 1 to 40, two per group, and
    // the rest get 0. Each note is 7,000,000 ms older than the one before, so the last lies about
    // 162 days before kNow. ?1 appears twice but takes a single argument.
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<1999) "
        "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
        "updatedAt,deletedAt) "
        "SELECT printf('rn%d', i), printf('rg%d', i % 20), printf('素材%d', i), "
        "'[{\"insert\":\"人物小传\\n\"}]', '人物小传：少年离家，途经三城，结识一位说书人，后来的故事都从这里开始。', "
        "CASE WHEN i < 40 THEN i + 1 ELSE 0 END, 0, 1, 0, ?1 - i * 7000000, ?1 - i * 7000000, 0 FROM n"),
                  core::sqlArgs(kNow));
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<299) "
        "INSERT INTO book(id,groupId,recentChapterId,cover,coverPreset,mindMapMarkerJson,name,author,tag,"
        "quickInput,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "SELECT printf('rb%d', i), '', '', '', '', '', printf('参考书籍%d', i), '墨者', '', '', i, 0, 1, 0, 1, 1, 0 FROM n"));
}

// Sums CPU time over pairs of start() and stop(). The process figure includes the UI thread's, so
// the difference between them is work done on other threads.
struct Timers {
    double uiCpuMs = 0;
    double processCpuMs = 0;
    qint64 ui = 0;
    qint64 process = 0;
    void start()
    {
        ui = bench::threadCpuNs();
        process = bench::processCpuNs();
    }
    void stop()
    {
        uiCpuMs += (bench::threadCpuNs() - ui) / 1e6;
        processCpuMs += (bench::processCpuNs() - process) / 1e6;
    }
    void report(benchmark::State &state) const
    {
        // Takes the plain sum, as kAvgIterations does the division: 800 ms over 40 iterations is
        // reported as 20.
        state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
        state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
    }
};

std::shared_ptr<EditorReferenceLogic> loadedLogic()
{
    seed();
    EditorReferenceServices services;
    services.isLogin = [] { return false; };
    // The open book is left out of the bookshelf tab, which is why 299 of the 300 seeded books are
    // expected later.
    services.openBookId = [] { return QStringLiteral("rb0"); };
    services.toast = [](const QString &) {};
    auto logic = std::make_shared<EditorReferenceLogic>(services);
    logic->onInit();
    // Both loads run to their end here, so the switches timed later start with the two lists in
    // memory.
    runTask(logic->loadMemos());
    runTask(logic->loadOwnBooks());
    return logic;
}

void paint(QWidget &widget)
{
    // Kept between calls, so allocating the image does not count in each timed paint; its size
    // matches the panes'.
    static QImage target(360, 760, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    widget.render(&painter);
}

void BM_ReferenceSwitchTabs(benchmark::State &state)
{
    auto logic = loadedLogic();
    // Checked before the controller is registered, so this early return leaves nothing to remove.
    if (logic->memoNotes().size() != 2000 || logic->ownBooks().size() != 299) {
        state.SkipWithError("unexpected seed");
        return;
    }
    Get::put(logic);
    EditorReferenceWidget pane;
    pane.resize(360, 760);
    // Painted once untimed, so the cost of the pane's first layout and paint stays out of the
    // first switch.
    paint(pane);
    Timers timers;
    // The first switch goes to the bookshelf and the next back to the memos, so 40 iterations make
    // 20 each way.
    bool memo = false;
    for (auto _ : state) {
        timers.start();
        runTask(logic->switchTab(memo ? EditorReferenceTab::memo : EditorReferenceTab::bookshelf));
        paint(pane);
        timers.stop();
        memo = !memo;
    }
    timers.report(state);
    Get::remove<EditorReferenceLogic>();
}
BENCHMARK(BM_ReferenceSwitchTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_ReferenceFirstPaint(benchmark::State &state)
{
    auto logic = loadedLogic();
    Get::put(logic);
    runTask(logic->switchTab(EditorReferenceTab::memo));
    Timers timers;
    for (auto _ : state) {
        timers.start();
        // Built inside the timed span but destroyed after stop(), so its teardown counts in the
        // wall time and not in the CPU counters.
        EditorReferenceWidget pane;
        pane.resize(360, 760);
        paint(pane);
        timers.stop();
    }
    timers.report(state);
    Get::remove<EditorReferenceLogic>();
}
BENCHMARK(BM_ReferenceFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ReferenceMemoLoad(benchmark::State &state)
{
    // This has already loaded the notes once, so the loop times repeated reads through the same
    // controller, with no pane to rebuild.
    auto logic = loadedLogic();
    Timers timers;
    for (auto _ : state) {
        timers.start();
        runTask(logic->loadMemos());
        timers.stop();
    }
    timers.report(state);
}
BENCHMARK(BM_ReferenceMemoLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
