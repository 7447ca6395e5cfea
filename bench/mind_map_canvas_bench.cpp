// Mind map canvas over a 1,000-node map:
// - one keystroke in the topic of a node, as the user types it: the key reaches the topic
//   field, the controller previews the new topic, the canvas lays the map out again, keeps
//   the caret in view and paints the frame. Target: under 8 ms at the 99th percentile
//   (wall and CPU time of the UI thread);
// - the hit tests of a tap with 100 arrows (target under 50 µs) and one drag step (under 2 ms).

#include "mind_map_bench_tree.h"

#include "mind_map_engine/widgets/mind_map_widget.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QKeyEvent>

#include <ctime>
#include <vector>

namespace {

using namespace mind_map;

qint64 canvasThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double canvasPercentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[std::min(samples.size() - 1, size_t(q * samples.size()))];
}

void sendKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

static void BM_MindMapCanvasKeystroke1000(benchmark::State &state)
{
    useInterfaceFont();
    MindMapData data;
    data.nodeData = benchTree(1000, 4);
    MindMapController controller(data);
    MindMapWidget::Parameters parameters;
    parameters.data = controller.data();
    parameters.controller = &controller;
    parameters.onEvent = [](const MindMapEvent &) {};
    parameters.reducedMotion = true;
    MindMapWidget widget(parameters);
    widget.resize(1280, 800);
    widget.show();
    widget.flushFrame();
    // A node halfway down the tree, under the fifth main branch.
    NodePtr node = controller.data().nodeData->children.at(4);
    while (!node->children.empty()) node = node->children.front();
    widget.beginEdit(node->id);
    widget.flushFrame();
    widget.repaint();

    std::vector<double> wall, cpu;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = canvasThreadCpuNs();
        // Type a character, then take it back: the topic stays the same length.
        if (step++ % 2 == 0) sendKey(widget.topicField(), Qt::Key_unknown, QStringLiteral("林"));
        else sendKey(widget.topicField(), Qt::Key_Backspace, {});
        widget.flushFrame();
        widget.repaint();
        cpu.push_back(double(canvasThreadCpuNs() - cpuStart) / 1e6);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["p50_ms"] = canvasPercentile(wall, 0.50);
    state.counters["p99_ms"] = canvasPercentile(wall, 0.99);
    state.counters["cpu_p50_ms"] = canvasPercentile(cpu, 0.50);
    state.counters["cpu_p99_ms"] = canvasPercentile(cpu, 0.99);
    state.counters["target_ms"] = 8;
    state.counters["nodes"] = double(widget.nodeLayouts().size());
    state.counters["zoom"] = controller.getZoom();
    widget.cancelEdit();
    controller.dispose();
}
BENCHMARK(BM_MindMapCanvasKeystroke1000)->Unit(benchmark::kMillisecond)->Iterations(600);

namespace {

// The bench tree with 100 arrows between nodes far apart, laid out at zoom 1.
struct HitMap {
    HitMap() : controller(makeData())
    {
        layouts = std::make_shared<const LayoutResult>(LayoutEngine().calculateLayout(
            controller.data().nodeData, controller.data().theme, controller.data().direction));
        const QRectF first = layouts->entries().front().second.bounds();
        transform = QTransform::fromTranslate(640 - first.center().x(), 400 - first.center().y());
    }
    static MindMapData makeData()
    {
        MindMapData data;
        data.nodeData = benchTree(1000, 4);
        std::vector<QString> ids;
        TreeUtils::forEach(data.nodeData, [&](const NodePtr &node) { ids.push_back(node->id); });
        for (int i = 0; i < 100; ++i) {
            ArrowData arrow = ArrowData::create(ids[size_t(i * 7 + 1)], ids[size_t(999 - i * 5)]);
            data.arrows.push_back(arrow);
        }
        return data;
    }
    ~HitMap() { controller.dispose(); }

    MindMapController controller;
    std::shared_ptr<const LayoutResult> layouts;
    QTransform transform;
};

} // namespace

// Every hit test a tap tries, in its order, at a point where none hits (the most work).
// Target: under 50 µs.
static void BM_MindMapTapHitTests1000(benchmark::State &state)
{
    useInterfaceFont();
    HitMap map;
    GestureHandler handler(map.controller, map.layouts, map.transform, {}, nullptr);
    const QPointF point(3, 3);
    handler.hitTestExpandIndicator(point); // the node index is built once per document
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = canvasThreadCpuNs();
        benchmark::DoNotOptimize(handler.hitTestBindingBadge(point));
        benchmark::DoNotOptimize(handler.hitTestHyperlinkIndicator(point));
        benchmark::DoNotOptimize(handler.hitTestSummary(point));
        benchmark::DoNotOptimize(handler.hitTestExpandIndicator(point));
        benchmark::DoNotOptimize(handler.hitTestNode(point));
        benchmark::DoNotOptimize(handler.hitTestArrow(point));
        cpu.push_back(double(canvasThreadCpuNs() - cpuStart) / 1e3);
        wall.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    state.counters["p50_us"] = canvasPercentile(wall, 0.50);
    state.counters["p99_us"] = canvasPercentile(wall, 0.99);
    state.counters["cpu_p50_us"] = canvasPercentile(cpu, 0.50);
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_MindMapTapHitTests1000)->Unit(benchmark::kMicrosecond);

// One drag step over a 1,000-node map: the drop target resolved each time (the pointer
// moves 6 units or more between steps). Target: under 2 ms.
static void BM_MindMapDragStep1000(benchmark::State &state)
{
    useInterfaceFont();
    HitMap map;
    DragManager drag;
    const QString dragged = map.controller.data().nodeData->children.front()->id;
    drag.startDrag(dragged, QPointF(10, 10));
    std::vector<double> wall;
    int step = 0;
    for (auto _ : state) {
        const QPointF position(10 + (step % 100) * 7.0, 10 + (step / 100 % 100) * 7.0);
        ++step;
        QElapsedTimer timer;
        timer.start();
        drag.updateDrag(position, map.layouts, map.transform, map.controller.data().nodeData);
        wall.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    state.counters["p99_us"] = canvasPercentile(wall, 0.99);
    state.counters["target_us"] = 2000;
    drag.cancelDrag();
}
BENCHMARK(BM_MindMapDragStep1000)->Unit(benchmark::kMicrosecond);

// The same hit tests one by one, to see where the time of a tap goes.
static void BM_MindMapHitTestParts1000(benchmark::State &state)
{
    useInterfaceFont();
    HitMap map;
    GestureHandler handler(map.controller, map.layouts, map.transform, {}, nullptr);
    const QPointF point(3, 3);
    handler.hitTestExpandIndicator(point);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(handler.hitTestBindingBadge(point)); break;
        case 1: benchmark::DoNotOptimize(handler.hitTestHyperlinkIndicator(point)); break;
        case 2: benchmark::DoNotOptimize(handler.hitTestSummary(point)); break;
        case 3: benchmark::DoNotOptimize(handler.hitTestExpandIndicator(point)); break;
        case 4: benchmark::DoNotOptimize(handler.hitTestNode(point)); break;
        default: benchmark::DoNotOptimize(handler.hitTestArrow(point)); break;
        }
    }
}
BENCHMARK(BM_MindMapHitTestParts1000)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
