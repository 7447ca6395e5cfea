// Mind map canvas: one keystroke in the topic of a node of a 1,000-node map, as the user
// types it: the key reaches the topic field, the controller previews the new topic, the
// canvas lays the map out again, keeps the caret in view and paints the frame.
// Target: under 8 ms at the 99th percentile (wall and CPU time of the UI thread).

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
