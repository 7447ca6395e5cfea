// The mind map engine: reading and writing a 2 MiB stored document, and laying out
// 1,000 nodes (cold, and again with a warm measuring cache) and 10,000 nodes with the
// real text layout. Targets: 25 ms per read and per write; layout 12 ms cold, 2 ms warm,
// 120 ms for 10,000 nodes.

#include "mind_map_engine/layout/layout_engine.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace mind_map;

// A wide tree of `count` nodes: 10 first-level branches, each a few levels deep.
NodePtr benchTree(int count, int topicLength)
{
    int made = 1;
    std::function<NodePtr(int, int)> build = [&](int depth, int budget) -> NodePtr {
        NodeFields fields;
        if (made % 7 == 0) fields.tags = {TagData{QStringLiteral("伏笔"), {}, {}, QStringLiteral("vrek-node-marker:m1")}};
        if (made % 11 == 0) fields.icons = {QStringLiteral("⭐")};
        if (made % 13 == 0) fields.style = NodeStyle{.fontSize = 16, .color = 0xFF336699, .fontWeight = 700};
        const QString topic = QStringLiteral("第%1节点：").arg(made) + QString(topicLength, QChar(u'林'));
        const int children = depth == 0 ? 10 : 4;
        int left = budget - 1;
        for (int i = 0; i < children && left > 0 && made < count; ++i) {
            const int share = std::max(1, left / (children - i));
            ++made;
            fields.children.push_back(build(depth + 1, share));
            left -= share;
        }
        return NodeData::create(topic, std::move(fields));
    };
    return build(0, count);
}

std::string benchDocument()
{
    static const std::string text = [] {
        MindMapData data;
        data.nodeData = benchTree(6000, 120);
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
    const NodePtr root = benchTree(int(state.range(0)), 8);
    for (auto _ : state) {
        LayoutEngine engine;
        benchmark::DoNotOptimize(engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side));
    }
}
BENCHMARK(BM_MindMapLayoutCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_MindMapLayoutWarm(benchmark::State &state)
{
    const NodePtr root = benchTree(int(state.range(0)), 8);
    LayoutEngine engine;
    engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.calculateLayout(root, MindMapTheme::light(), LayoutDirection::side));
}
BENCHMARK(BM_MindMapLayoutWarm)->Arg(1000)->Unit(benchmark::kMillisecond);
