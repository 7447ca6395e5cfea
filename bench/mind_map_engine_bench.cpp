// The mind map engine: reading and writing a 2 MiB stored document, and laying out
// 1,000 nodes (cold, and again with a warm measuring cache) and 10,000 nodes with the
// real text layout. Targets: 25 ms per read and per write; layout 12 ms cold, 2 ms warm,
// 120 ms for 10,000 nodes. Cold is a new engine (no node measured yet); "first" also
// forgets what the measurer learnt of the fonts.

#include "mind_map_bench_tree.h"

#include "mind_map_engine/layout/layout_engine.h"

#include <QApplication>
#include <QFont>

#include <benchmark/benchmark.h>


namespace {

using namespace mind_map;

std::string benchDocument()
{
    static const std::string text = [] {
        MindMapData data;
        data.nodeData = benchTree(4480, 120); // just over 2 MiB of stored text
        return data.toJson().dump();
    }();
    return text;
}

} // namespace

static void BM_MindMapFromJson2MiB(benchmark::State &state)
{
    const Json json = Json::parse(benchDocument());
    for (auto _ : state) benchmark::DoNotOptimize(MindMapData::fromJson(json));
    state.counters["bytes"] = double(benchDocument().size());
}
BENCHMARK(BM_MindMapFromJson2MiB)->Unit(benchmark::kMillisecond);

static void BM_MindMapToJson2MiB(benchmark::State &state)
{
    const MindMapData data = MindMapData::fromJson(Json::parse(benchDocument()));
    for (auto _ : state) benchmark::DoNotOptimize(data.toJson());
}
BENCHMARK(BM_MindMapToJson2MiB)->Unit(benchmark::kMillisecond);

static void BM_MindMapLayoutCold(benchmark::State &state)
{
    useInterfaceFont();
    const NodePtr root = benchTree(int(state.range(0)), 8);
    for (auto _ : state) {
        LayoutEngine engine;
        benchmark::DoNotOptimize(engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side));
    }
}
BENCHMARK(BM_MindMapLayoutCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A first layout in a new process: nothing learnt of the fonts yet either.
static void BM_MindMapLayoutFirst(benchmark::State &state)
{
    useInterfaceFont();
    const NodePtr root = benchTree(int(state.range(0)), 8);
    for (auto _ : state) {
        QtTextMeasurer::forgetFonts();
        LayoutEngine engine;
        benchmark::DoNotOptimize(engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side));
    }
}
BENCHMARK(BM_MindMapLayoutFirst)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_MindMapLayoutWarm(benchmark::State &state)
{
    useInterfaceFont();
    const NodePtr root = benchTree(int(state.range(0)), 8);
    LayoutEngine engine;
    engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side));
}
BENCHMARK(BM_MindMapLayoutWarm)->Arg(1000)->Unit(benchmark::kMillisecond);
