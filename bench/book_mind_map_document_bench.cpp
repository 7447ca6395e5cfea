// Rewrites of a stored mind-map document of 1,000 nodes and about 2 MiB (long topics,
// every node bound and marked), and the mind-map list's summaries.
//
// Targets: isValidDocument ≤ 8 ms; sanitizeNodeMarkers, replaceTargetBindings and
// clearTargetBinding ≤ 10 ms each, re-encoding included; a text without bindings or
// markers is answered without parsing. The list's summary of one such document is
// computed once and then served from its cache.

#include "pages/book/mind_maps/mind_map_list_summary.h"
#include "utils/mind_map/mind_map_document_util.h"

#include <benchmark/benchmark.h>

namespace {

using Json = nlohmann::ordered_json;

// 1,000 nodes: a root with 20 branches of 49 leaves each (at most 500 visible characters per topic).
const QString &largeDocument()
{
    static const QString text = [] {
        const std::string topic(2000, 'x');
        Json root = {{"id", "root"}, {"topic", "主线"}, {"children", Json::array()}};
        int n = 0;
        auto node = [&](int i) {
            Json out = {{"id", "n" + std::to_string(i)},
                        {"topic", topic.substr(0, 500)},
                        {"binding", {{"type", "chapter"}, {"targetId", "c" + std::to_string(i % 50)}, {"label", "第一章"}}},
                        {"tags", {{{"text", "重点"}, {"className", "vrek-node-marker:builtin:key"}}}},
                        {"note", topic.substr(0, 1300)}};
            return out;
        };
        for (int b = 0; b < 20; ++b) {
            Json branch = node(++n);
            branch["children"] = Json::array();
            for (int l = 0; l < 49; ++l) branch["children"].push_back(node(++n));
            root["children"].push_back(branch);
        }
        Json document = {{"schemaVersion", 1}, {"template", "logical"}, {"style", "classic"}};
        document["data"]["nodeData"] = root;
        return MindMapDocumentUtil::encode(document);
    }();
    return text;
}

void BM_IsValidDocument(benchmark::State &state)
{
    const QString &text = largeDocument();
    for (auto _ : state) benchmark::DoNotOptimize(MindMapDocumentUtil::isValidDocument(text));
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_IsValidDocument)->Unit(benchmark::kMillisecond);

void BM_SanitizeNodeMarkers(benchmark::State &state)
{
    const QString &text = largeDocument();
    const QHash<QString, QString> names{{QStringLiteral("builtin:key"), QStringLiteral("关键")}};
    for (auto _ : state) benchmark::DoNotOptimize(MindMapDocumentUtil::sanitizeNodeMarkers(text, names));
}
BENCHMARK(BM_SanitizeNodeMarkers)->Unit(benchmark::kMillisecond);

void BM_ReplaceTargetBindings(benchmark::State &state)
{
    const QString &text = largeDocument();
    const QHash<QString, QString> moved{{QStringLiteral("c1"), QStringLiteral("renewed")}};
    for (auto _ : state) benchmark::DoNotOptimize(MindMapDocumentUtil::replaceTargetBindings(text, moved));
}
BENCHMARK(BM_ReplaceTargetBindings)->Unit(benchmark::kMillisecond);

void BM_ClearTargetBinding(benchmark::State &state)
{
    const QString &text = largeDocument();
    for (auto _ : state) benchmark::DoNotOptimize(MindMapDocumentUtil::clearTargetBinding(text, QStringLiteral("c1")));
}
BENCHMARK(BM_ClearTargetBinding)->Unit(benchmark::kMillisecond);

void BM_ClearTargetBindingWithoutBindings(benchmark::State &state)
{
    const QString text = QString(largeDocument()).replace(QStringLiteral("binding"), QStringLiteral("bounding"));
    for (auto _ : state) benchmark::DoNotOptimize(MindMapDocumentUtil::clearTargetBinding(text, QStringLiteral("c1")));
}
BENCHMARK(BM_ClearTargetBindingWithoutBindings)->Unit(benchmark::kMillisecond);

void BM_ListSummary(benchmark::State &state)
{
    const QString &text = largeDocument();
    for (auto _ : state) benchmark::DoNotOptimize(MindMapListSummary::parse(text));
}
BENCHMARK(BM_ListSummary)->Unit(benchmark::kMillisecond);

} // namespace
