// Mind map controller: undo and redo of a move in a 1,000-node map, each timed alone
// (the other half of the pair runs with the timer paused).
// Target: under 1 ms each.

#include "mind_map_bench_tree.h"

#include "mind_map_engine/widgets/mind_map_controller.h"

#include <benchmark/benchmark.h>

namespace {

using namespace mind_map;

struct MovedMap {
    MindMapController controller;
    explicit MovedMap(const MindMapData &data) : controller(data)
    {
        // The last leaf under the first main node goes under the last main node.
        const NodePtr &root = controller.data().nodeData;
        NodePtr leaf = root->children.front();
        while (!leaf->children.empty()) leaf = leaf->children.back();
        controller.moveNode(leaf->id, root->children.back()->id, 0);
    }
};

MindMapData controllerBenchMap()
{
    MindMapData data;
    data.nodeData = benchTree(1000, 4);
    return data;
}

} // namespace

static void BM_MindMapUndoMove1000(benchmark::State &state)
{
    MovedMap map(controllerBenchMap());
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.controller.undo());
        state.PauseTiming();
        map.controller.redo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MindMapUndoMove1000)->Unit(benchmark::kMicrosecond);

static void BM_MindMapRedoMove1000(benchmark::State &state)
{
    MovedMap map(controllerBenchMap());
    for (auto _ : state) {
        state.PauseTiming();
        map.controller.undo();
        state.ResumeTiming();
        benchmark::DoNotOptimize(map.controller.redo());
    }
}
BENCHMARK(BM_MindMapRedoMove1000)->Unit(benchmark::kMicrosecond);
