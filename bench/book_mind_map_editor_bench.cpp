// The mind map editor page on a 1,000-node map with 200 bound nodes and about 2 MiB of
// stored document, on a real database file.
//
// Targets: the page's handling of one change notification (the limits and whether a save
// is due; the document is encoded by the save) p99 < 6 ms; opening the map with its 200
// bindings resolved < 80 ms before the canvas paints; an autosave of 2 MiB stalls the UI
// thread < 2 ms (the encoding runs on a worker thread, the write on the database thread).
// The autosave reports its worst heartbeat gap with the UI thread's CPU inside it: a gap
// far above that CPU is the thread waiting for its core, not working.

#include "bench_support.h"

#include "data/local/account_session_source.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 1000;
constexpr int kBindings = 200;

// About 2 MiB with long notes, or about 60 KB of short topics alone.
QString mapDocument(bool large)
{
    const std::string note(large ? 1900 : 0, 'x');
    core::Json root{{"id", "root"}, {"topic", "人物关系"}, {"children", core::Json::array()}};
    int n = 1;
    for (int b = 0; b < 20 && n < kNodes; ++b) {
        core::Json branch{{"id", "n" + std::to_string(n++)}, {"topic", "分支"}, {"children", core::Json::array()}};
        for (int l = 0; l < 49 && n < kNodes; ++l) {
            core::Json leaf{{"id", "n" + std::to_string(n)}, {"topic", "人物 " + std::to_string(n)}};
            if (!note.empty()) leaf["note"] = note;
            if (n <= kBindings)
                leaf["binding"] = {{"type", "chapter"}, {"targetId", "c" + std::to_string(n)}, {"label", "章节 · 旧"}};
            ++n;
            branch["children"].push_back(leaf);
        }
        root["children"].push_back(branch);
    }
    core::Json document{{"schemaVersion", 1}, {"template", "blank"}, {"style", "minimal"}};
    document["data"] = {{"nodeData", root}, {"direction", "side"}};
    return QString::fromStdString(document.dump());
}

void seed()
{
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    bench::runTask(HiveUtil::init());
    AccountSessionSource::install(std::make_shared<SimpleAccountSessionSource>());
    bench::runSql(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                 "VALUES('b1','','长篇',0,0,1,0,1,1,0)"));
    for (int c = 1; c <= kBindings; ++c)
        bench::runSql(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,type,sort,usn,dirty,"
                                     "expunged,createdAt,updatedAt,deletedAt) VALUES(?,'b1','',?,'',0,?,0,1,0,1,1,0)"),
                      core::sqlArgs(QStringLiteral("c%1").arg(c), QStringLiteral("第%1章").arg(c), c));
    bench::runSql(QStringLiteral("INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,"
                                 "createdAt,updatedAt,deletedAt) VALUES('m1','b1','人物关系',?,0,0,1,0,1,1,0)"),
                  core::sqlArgs(mapDocument(true)));
    bench::runSql(QStringLiteral("INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,"
                                 "createdAt,updatedAt,deletedAt) VALUES('m2','b1','人物关系',?,1,0,1,0,1,1,0)"),
                  core::sqlArgs(mapDocument(false)));
}

std::shared_ptr<BookMindMapEditorLogic> opened(const QString &id = QStringLiteral("m1"))
{
    auto logic = std::make_shared<BookMindMapEditorLogic>(id);
    logic->toast = [](const QString &) {};
    logic->isSyncRunning = [] { return false; };
    logic->start(false);
    while (logic->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    return logic;
}

void closeAndWait(const std::shared_ptr<BookMindMapEditorLogic> &logic)
{
    logic->close();
    bench::runTask(logic->closed());
}

// Argument 1: the 2 MiB map; 0: the same tree without notes.
void BM_ChangeNotification(benchmark::State &state)
{
    seed();
    auto logic = opened(state.range(0) ? QStringLiteral("m1") : QStringLiteral("m2"));
    if (!logic->isEditing()) {
        state.SkipWithError("the map did not open");
        return;
    }
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        mind_map::MindMapController &controller = *logic->controller();
        mind_map::NodeChanges changes;
        changes.topic = QStringLiteral("人物关系 %1").arg(++i);
        const mind_map::NodePtr changed = controller.data().nodeData->copyWith(changes);
        QElapsedTimer timer;
        timer.start();
        // The controller notifies the page synchronously.
        controller.updateNode(QStringLiteral("root"), changed);
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["p99_ms"] = bench::percentile(samples, 0.99);
    state.counters["bytes"] = double(logic->currentDocument().toUtf8().size());
    closeAndWait(logic);
}
BENCHMARK(BM_ChangeNotification)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OpenWith200Bindings(benchmark::State &state)
{
    seed();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto logic = opened();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!logic->isEditing()) state.SkipWithError("the map did not open");
        closeAndWait(logic);
    }
}
BENCHMARK(BM_OpenWith200Bindings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The stall probe's heartbeat with the gap in microseconds and this thread's CPU time
// spent inside the worst gap: a gap far above its CPU was the thread kept waiting
// (descheduled or blocked), not working.
class GapProbe {
public:
    GapProbe()
    {
        m_tick.start();
        m_cpuAtTick = bench::threadCpuNs();
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const qint64 gapNs = m_tick.nsecsElapsed();
            const qint64 cpuNs = bench::threadCpuNs();
            if (gapNs > worstGapNs) {
                worstGapNs = gapNs;
                worstGapCpuNs = cpuNs - m_cpuAtTick;
            }
            m_tick.restart();
            m_cpuAtTick = bench::threadCpuNs();
        });
        m_heartbeat.start();
    }
    void stop()
    {
        m_heartbeat.stop();
        // The gap still open when the save returns counts too.
        const qint64 gapNs = m_tick.nsecsElapsed();
        if (gapNs > worstGapNs) {
            worstGapNs = gapNs;
            worstGapCpuNs = bench::threadCpuNs() - m_cpuAtTick;
        }
    }
    qint64 worstGapNs = 0;
    qint64 worstGapCpuNs = 0;

private:
    QElapsedTimer m_tick;
    QTimer m_heartbeat;
    qint64 m_cpuAtTick = 0;
};

void BM_AutosaveStall(benchmark::State &state)
{
    seed();
    auto logic = opened();
    qint64 worstStallNs = 0;
    qint64 worstStallCpuNs = 0;
    std::vector<double> stalls;
    qint64 cpuNs = 0;
    qint64 probedCpuNs = 0;
    int measured = 0;
    int i = 0;
    for (auto _ : state) {
        mind_map::NodeChanges changes;
        changes.topic = QStringLiteral("保存 %1").arg(++i);
        mind_map::MindMapController &controller = *logic->controller();
        controller.updateNode(QStringLiteral("root"), controller.data().nodeData->copyWith(changes));
        // The heartbeat of the stall probe costs this thread CPU for as long as the save
        // takes: every other save is measured without it, for the UI thread's own share.
        const bool probed = i % 2 == 0;
        std::optional<GapProbe> probe;
        if (probed) probe.emplace();
        const qint64 cpuBefore = bench::threadCpuNs();
        bench::runTask(logic->flushSave());
        const qint64 spent = bench::threadCpuNs() - cpuBefore;
        if (probed) {
            probedCpuNs += spent;
            probe->stop();
            stalls.push_back(probe->worstGapNs / 1e6);
            if (probe->worstGapNs > worstStallNs) {
                worstStallNs = probe->worstGapNs;
                worstStallCpuNs = probe->worstGapCpuNs;
            }
        } else {
            cpuNs += spent;
            ++measured;
        }
    }
    state.counters["worst_stall_ms"] = worstStallNs / 1e6;
    state.counters["worst_stall_ui_cpu_ms"] = worstStallCpuNs / 1e6;
    state.counters["median_stall_ms"] = bench::percentile(stalls, 0.5);
    state.counters["ui_cpu_ms_per_save"] = cpuNs / 1e6 / std::max(1, measured);
    state.counters["ui_cpu_ms_per_save_probed"] =
        probedCpuNs / 1e6 / std::max<qint64>(1, state.iterations() - measured);
    closeAndWait(logic);
}
BENCHMARK(BM_AutosaveStall)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
