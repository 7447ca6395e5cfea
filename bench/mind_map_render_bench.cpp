// Mind map rendering: one frame of a 1,000-node map at 1920 × 1080, at zoom 1 and at
// zoom 0.1 (what lies outside the view is not drawn): painted from scratch (texts already
// met and branches pictured on earlier frames, as a view repainting for a hover, a
// selection or a caret does); the same while the zoom changes on every frame (branches
// flattened and drawn anew) and with no branch cache at all; a frame of a pan by a few whole pixels
// through the frame cache; the first layout and frame of a 2,000-node map opened in a
// fresh process, with and without a worker laying it out first; exporting that map to PNG, with the longest time the caller's (UI) thread spent
// before the worker took over (CPU time there is the whole process's).
// Targets: 4 ms per frame at zoom 1, 12 ms at zoom 0.1; export 1.5 s; no UI-thread part
// over 16 ms.

#include "mind_map_bench_tree.h"

#include "mind_map_engine/rendering/frame_cache.h"
#include "mind_map_engine/rendering/image_exporter.h"
#include "mind_map_engine/rendering/mind_map_painter.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <ctime>
#include <random>

#include <benchmark/benchmark.h>

namespace {

using namespace mind_map;

// 1,000 nodes: 20 main nodes, two children a node below them, short topics. The map
// just fits the export's pixel limits (a flatter or wider one is refused as too large).
MindMapData renderBenchMap()
{
    MindMapData data;
    data.nodeData = benchTree(1000, 0, 2, 20);
    return data;
}

// The bench map's painter, the root in the middle of a 1920 × 1080 view.
MindMapPainter benchPainter(double zoom)
{
    MindMapPainter painter;
    painter.data = renderBenchMap();
    LayoutEngine engine;
    painter.nodeLayouts = std::make_shared<const LayoutResult>(
        engine.calculateLayout(painter.data.nodeData, painter.data.theme, painter.data.direction));
    painter.nodeImages = std::make_shared<const NodeImages>();
    const QRectF root = painter.nodeLayouts->find(painter.data.nodeData->id)->bounds();
    painter.transform = QTransform::fromTranslate(960, 540).scale(zoom, zoom).translate(-root.center().x(),
                                                                                        -root.center().y());
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    return painter;
}

// Paints the same view into a full-HD image once per iteration.
void paintFrames(benchmark::State &state, MindMapPainter &painter)
{
    const QSize view(1920, 1080);
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter canvas(&image);
        painter.paint(canvas, view);
    }
}

} // namespace

static void BM_MindMapFrame1000(benchmark::State &state)
{
    useInterfaceFont();
    const double zoom = double(state.range(0)) / 100;
    MindMapPainter painter = benchPainter(zoom);
    paintFrames(state, painter);
    state.counters["nodes"] = double(painter.nodeLayouts->size());
}
BENCHMARK(BM_MindMapFrame1000)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

// A zoom: every frame at another scale around the given one (±2 %), so every frame
// flattens the branches in view again (the curves are kept).
static void BM_MindMapZoomFrame1000(benchmark::State &state)
{
    useInterfaceFont();
    const double zoom = double(state.range(0)) / 100;
    MindMapPainter painter = benchPainter(zoom);
    const QTransform base = painter.transform;
    const QSize view(1920, 1080);
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        const double step = 1 + 0.02 * ((frame++ % 9) - 4) / 4;
        painter.transform = base * QTransform::fromTranslate(-960, -540).scale(step, step).translate(960, 540);
        image.fill(Qt::white);
        QPainter canvas(&image);
        painter.paint(canvas, view);
    }
    state.counters["gathered"] = double(painter.branchCache->builds()) / std::max(1, frame);
}
BENCHMARK(BM_MindMapZoomFrame1000)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

// A painter without a branch cache (an export band, a one-off picture).
static void BM_MindMapUncachedFrame1000(benchmark::State &state)
{
    useInterfaceFont();
    MindMapPainter painter = benchPainter(double(state.range(0)) / 100);
    painter.branchCache = nullptr;
    paintFrames(state, painter);
}
BENCHMARK(BM_MindMapUncachedFrame1000)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

// A drag: each frame moves the map by a few whole pixels, alternating directions.
static void BM_MindMapPanFrame1000(benchmark::State &state)
{
    useInterfaceFont();
    MindMapPainter painter = benchPainter(double(state.range(0)) / 100);
    const QSize view(1920, 1080);
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    MindMapFrameCache cache;
    {
        QPainter canvas(&image);
        cache.paint(canvas, painter, view, Qt::white);
    }
    const QPoint steps[] = {{7, 3}, {-5, 4}, {-6, -9}, {4, 2}};
    int frame = 0, reused = 0;
    for (auto _ : state) {
        const QPoint step = steps[frame++ % 4];
        painter.transform = painter.transform * QTransform::fromTranslate(step.x(), step.y());
        QPainter canvas(&image);
        cache.paint(canvas, painter, view, Qt::white);
        reused += cache.lastFrameReused();
    }
    state.counters["reused"] = double(reused) / std::max(1, frame);
}
BENCHMARK(BM_MindMapPanFrame1000)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

static void BM_MindMapExport1000(benchmark::State &state)
{
    useInterfaceFont();
    const MindMapData data = renderBenchMap();
    qsizetype bytes = 0;
    qint64 longestCallerPart = 0;
    for (auto _ : state) {
        QElapsedTimer caller;
        caller.start();
        QFuture<QByteArray> future = MindMapImageExporter::encode(data, {}, MindMapStrings::zh());
        longestCallerPart = std::max(longestCallerPart, caller.nsecsElapsed());
        bytes = future.result().size();
    }
    state.counters["png_bytes"] = double(bytes);
    state.counters["caller_ms"] = double(longestCallerPart) / 1e6;
    const MindMapImageLayout measured = MindMapImageExporter::measure(data);
    state.counters["pixels_w"] = measured.pixelWidth;
    state.counters["pixels_h"] = measured.pixelHeight;
}
BENCHMARK(BM_MindMapExport1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The export's painting alone (bands side by side on a large map), without measuring or
// encoding.
static void BM_MindMapExportPaint1000(benchmark::State &state)
{
    useInterfaceFont();
    const MindMapImageLayout measured = MindMapImageExporter::measure(renderBenchMap());
    const MindMapStrings strings = MindMapStrings::zh();
    for (auto _ : state) benchmark::DoNotOptimize(MindMapImageExporter::render(measured, {}, strings).constBits());
}
BENCHMARK(BM_MindMapExportPaint1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Opening a 2,000-node map with short Chinese topics (as the UI-stall probe's author has):
// the UI thread's first layout and first frame in a process that has not drawn these fonts
// yet. With `worker` 1 a worker thread lays the tree out first, as the editor does while it
// opens a map, and only the UI thread's own part is timed (its thread CPU time; the worker's
// wall time beside it). Run each case in a process of its own, e.g.
// --benchmark_filter='MindMapOpenLayout2000/0$'.
static void BM_MindMapOpenLayout2000(benchmark::State &state)
{
    useInterfaceFont();
    static const QString han = QStringLiteral("夜色城南灯火他握紧手中那封没有署名的信李四推开客栈木门只见柜台后坐着一个瘦削老人"
                                              "掌柜还有空房吗风雨江湖少年剑客长街尽头马蹄声远处山峦云雾之间隐约可见一座古寺钟声"
                                              "悠扬她回头望了一眼眼底满是不舍却终究没有开口说话天光渐亮街上行人多了起来叫卖声此起彼伏");
    std::mt19937 random(5);
    int made = 1;
    const std::function<NodePtr(int, int)> build = [&](int depth, int budget) -> NodePtr {
        QString topic = QStringLiteral("第%1节点：").arg(made);
        for (int i = 0; i < 8; ++i) topic += han[qsizetype(random() % std::uint32_t(han.size()))];
        NodeFields fields;
        const int children = depth == 0 ? 10 : 4;
        int left = budget - 1;
        for (int i = 0; i < children && left > 0 && made < 2000; ++i) {
            const int share = std::max(1, left / (children - i));
            ++made;
            fields.children.push_back(build(depth + 1, share));
            left -= share;
        }
        return NodeData::create(topic, std::move(fields));
    };
    MindMapData data;
    data.nodeData = build(0, 2000);
    const bool worker = state.range(0) == 1;
    double workerMs = 0, layoutCpuMs = 0, paintCpuMs = 0;
    for (auto _ : state) {
        if (worker) {
            QElapsedTimer wall;
            wall.start();
            QtConcurrent::run([&] { LayoutEngine().calculateLayout(data.nodeData, data.theme, data.direction); })
                .waitForFinished();
            workerMs = wall.nsecsElapsed() / 1e6;
        }
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        const double start = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
        MindMapPainter painter;
        painter.data = data;
        painter.nodeLayouts = std::make_shared<const LayoutResult>(
            LayoutEngine().calculateLayout(data.nodeData, data.theme, data.direction));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        const double laidOut = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
        painter.nodeImages = std::make_shared<const NodeImages>();
        painter.branchCache = std::make_shared<BranchGeometryCache>();
        const QRectF root = painter.nodeLayouts->find(data.nodeData->id)->bounds();
        painter.transform = QTransform::fromTranslate(960 - root.center().x(), 540 - root.center().y());
        QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter canvas(&image);
            painter.paint(canvas, QSizeF(1920, 1080));
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        layoutCpuMs = laidOut - start;
        paintCpuMs = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6 - laidOut;
    }
    state.counters["ui_layout_cpu_ms"] = layoutCpuMs;
    state.counters["ui_first_frame_cpu_ms"] = paintCpuMs;
    state.counters["worker_wall_ms"] = workerMs;
}
BENCHMARK(BM_MindMapOpenLayout2000)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
