// Rewrites of a stored mind-map document of 1,000 nodes and about 2 MiB (long topics,
// every node bound and marked), and the mind-map list's summaries; the re-pointing of the
// bindings of 200 maps (about 20 MB) an identity repair does, and the binding catalogue
// of a book of 10,000 chapters.
//
// Targets: isValidDocument ≤ 8 ms; sanitizeNodeMarkers, replaceTargetBindings and
// clearTargetBinding ≤ 10 ms each, re-encoding included; a text without bindings or
// markers is answered without parsing. The list's summary of one such document is
// computed once and then served from its cache. Re-pointing 200 maps: part of an identity
// repair's < 250 ms (the database reads and writes come on top). Catalogue of 10,000
// chapters: < 15 ms.

#include "pages/book/mind_maps/mind_map_list_summary.h"
#include "utils/mind_map/mind_map_binding_catalog.h"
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

// 200 maps of about 100 KB (100 nodes of 1 KB topics, every node bound to one of 50
// chapters); the repair re-keys 50 chapters.
void BM_ReplaceBindingsOf200Maps(benchmark::State &state)
{
    static const QList<QString> maps = [] {
        QList<QString> out;
        const std::string topic(1000, 'y');
        for (int m = 0; m < 200; ++m) {
            Json root = {{"id", "root"}, {"topic", "主线"}, {"children", Json::array()}};
            for (int i = 0; i < 99; ++i)
                root["children"].push_back({{"id", "n" + std::to_string(i)},
                                            {"topic", topic},
                                            {"binding", {{"type", "chapter"}, {"targetId", "c" + std::to_string((i + m) % 60)}}}});
            Json document = {{"schemaVersion", 1}, {"template", "blank"}, {"style", "minimal"}};
            document["data"]["nodeData"] = root;
            out.append(MindMapDocumentUtil::encode(document));
        }
        return out;
    }();
    QHash<QString, QString> rekeyed;
    for (int c = 0; c < 50; ++c) rekeyed.insert(QStringLiteral("c%1").arg(c), QStringLiteral("new-c%1").arg(c));
    qint64 bytes = 0;
    for (const QString &map : maps) bytes += map.toUtf8().size();
    for (auto _ : state) {
        int changed = 0;
        for (const QString &map : maps) changed += MindMapDocumentUtil::replaceTargetBindings(map, rekeyed) ? 1 : 0;
        benchmark::DoNotOptimize(changed);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReplaceBindingsOf200Maps)->Unit(benchmark::kMillisecond);

// 100 volumes of 100 chapters (every tenth in the trash) and 200 outlines.
void BM_BindingCatalogueOf10000Chapters(benchmark::State &state)
{
    BookEntity book;
    book.id = QStringLiteral("b");
    book.name = QStringLiteral("书");
    int n = 0;
    auto record = [&n](qint64 type) {
        auto chapter = std::make_shared<ChapterEntity>();
        chapter->id = QStringLiteral("c%1").arg(++n);
        chapter->bookId = QStringLiteral("b");
        chapter->title = QStringLiteral("第%1章 风起").arg(n);
        chapter->type = type;
        chapter->deletedAt = n % 10 == 0 ? 1 : 0;
        return chapter;
    };
    for (int v = 0; v < 100; ++v) {
        auto volume = std::make_shared<VolumeEntity>();
        volume->id = QStringLiteral("v%1").arg(v);
        volume->bookId = QStringLiteral("b");
        volume->title = QStringLiteral("第%1卷").arg(v + 1);
        for (int c = 0; c < 100; ++c) volume->chapterList.append(record(0));
        book.volumeList.append(volume);
    }
    for (int o = 0; o < 200; ++o) book.outlineList.append(record(1 + o % 7));
    for (auto _ : state) {
        const MindMapBindingCatalog catalog = MindMapBindingCatalog::fromBook(book);
        benchmark::DoNotOptimize(catalog.chapterCount());
    }
}
BENCHMARK(BM_BindingCatalogueOf10000Chapters)->Unit(benchmark::kMillisecond);

} // namespace
