// The name matcher and the editor's character layer at the sizes authors reach: a
// long book's worth of text against a large cast, and a long chapter in the editor.
// Targets: matching 1M UTF-16 units against 6,000 names < 25 ms; applying the layer to
// a 200k-unit chapter with 500 names < 8 ms; the refresh after an edit of a 1M-unit
// chapter holds the UI thread well under a frame (the matching runs on a worker); the
// UI-thread share of a chapter scan
// (building the worker's payload from the cast) < 2 ms.

#include "pages/book/highlights/character_highlight_controller.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "utils/character/character_highlight_index.h"
#include "utils/character/character_mention_scan.h"

#include "bench_support.h"

#include <QRandomGenerator>
#include <QSet>

#include <benchmark/benchmark.h>

namespace {

QString characterBenchName(QRandomGenerator &random)
{
    static const QString surnames = QStringLiteral("林苏陈李王张赵周吴郑孙钱冯沈韩杨朱秦许何吕施");
    static const QString given = QStringLiteral("远晴风云山月雪明清宁安星辰夜青竹白墨秋霜寒江");
    QString name = surnames[int(random.bounded(surnames.size()))];
    const int length = 1 + int(random.bounded(2));
    for (int i = 0; i < length; ++i) name += given[int(random.bounded(given.size()))];
    return name;
}

CharacterNameList characterBenchCast(int count)
{
    // Every name distinct: a name two characters share is dropped by the index, and the
    // target counts names that take part.
    QRandomGenerator random(7);
    QSet<QString> used;
    const auto freshName = [&] {
        QString name = characterBenchName(random);
        while (used.contains(name)) name += characterBenchName(random).mid(1, 1);
        used.insert(name);
        return name;
    };
    CharacterNameList cast;
    for (int i = 0; i < count; ++i) {
        const QString first = freshName();
        const QString second = freshName();
        cast.append({QStringLiteral("c%1").arg(i), {first, second}});
    }
    return cast;
}

QString characterBenchText(qsizetype size, const CharacterNameList &cast)
{
    static const QString prose = QStringLiteral("　　他推开门，屋里一片寂静。“你终于来了。”她低声说道，窗外下着雨……\n");
    QRandomGenerator random(11);
    QString text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += prose.mid(int(random.bounded(prose.size() / 2)), 12);
        text += cast[int(random.bounded(cast.size()))].second.front();
    }
    text.truncate(size);
    return text;
}

void BM_MatchMillionUnitsSixThousandNames(benchmark::State &state)
{
    const CharacterNameList cast = characterBenchCast(3000); // two names each
    const CharacterHighlightIndex index(cast);
    const QString text = characterBenchText(1'000'000, cast);
    for (auto _ : state) benchmark::DoNotOptimize(index.match(text));
    state.counters["names"] = double(index.patternCount());
    state.counters["matches"] = double(index.match(text).size());
}
BENCHMARK(BM_MatchMillionUnitsSixThousandNames)->Unit(benchmark::kMillisecond);

void BM_ApplyLayerTwoHundredThousandUnits(benchmark::State &state)
{
    const CharacterNameList cast = characterBenchCast(250); // 500 names
    QList<BookCharacterEntity> characters;
    for (const auto &[id, names] : cast) {
        BookCharacterEntity c;
        c.id = id;
        c.name = names[0];
        c.aliasesJson = QStringLiteral(R"([{"id":"x","name":"%1","enableMatch":true}])").arg(names[1]);
        c.highlightColor = QStringLiteral("#5B8FF9");
        characters.append(c);
    }
    const QString texts[2] = {characterBenchText(200'000, cast), characterBenchText(200'000, cast) + QStringLiteral("。")};
    RichTextEditingController body(texts[0]);
    EditorCharacterHighlighter::Params params;
    params.controller = &body;
    params.mode = [] { return 1; };
    params.scope = [] { return std::optional<EditorHighlightScope>(EditorHighlightScope{0, "b", "c"}); };
    params.style = [](const BookCharacterEntity &c, int m) { return CharacterHighlightController::styleFor(c, m); };
    params.loader = [characters](QString) -> QCoro::Task<QList<BookCharacterEntity>> {
        QList<BookCharacterEntity> copy = characters;
        co_return copy;
    };
    auto controller = CharacterHighlightController::create(std::move(params));
    core::spawnDetached(controller->refresh(true), QStringLiteral("bench"));
    int flip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flip ^= 1;
        body.setText(texts[flip]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(controller->characterAt(0)); // applies at once, as a click does
    }
    state.counters["marks"] = double(body.layerAnnotations(RichTextEditingController::Character).size());
    controller->dispose();
}
BENCHMARK(BM_ApplyLayerTwoHundredThousandUnits)->Unit(benchmark::kMillisecond);

// What a chapter scan does on the UI thread besides awaiting: the cast's mention names
// and the payload handed to the worker.
void BM_ChapterScanPayloadOnUiThread(benchmark::State &state)
{
    const CharacterNameList cast = characterBenchCast(500);
    QList<BookCharacterEntity> characters;
    for (const auto &[id, names] : cast) {
        BookCharacterEntity c;
        c.id = id;
        c.name = names[0];
        c.aliasesJson = QStringLiteral(R"([{"id":"x","name":"%1","enableMatch":true}])").arg(names[1]);
        characters.append(c);
    }
    const QString content = characterBenchText(20'000, cast);
    for (auto _ : state) {
        CharacterMentionPayload payload;
        payload.content = content;
        for (const auto &c : characters) payload.characters.append({c.id, c.enabledMentionNames()});
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_ChapterScanPayloadOnUiThread)->Unit(benchmark::kMillisecond);

} // namespace

// The refresh after typing pauses in a 1,000,000-unit chapter with 200 characters: the
// names are matched on a worker, so the UI thread's share is laying the marks (a click's
// lookup still matches at once, for comparison). Counters:
// the UI thread's CPU per refresh, and the marks laid.
void BM_RefreshAfterEditMillionUnitsUiThread(benchmark::State &state)
{
    const CharacterNameList cast = characterBenchCast(100); // 200 names
    QList<BookCharacterEntity> characters;
    for (const auto &[id, names] : cast) {
        BookCharacterEntity c;
        c.id = id;
        c.name = names[0];
        c.aliasesJson = QStringLiteral(R"([{"id":"x","name":"%1","enableMatch":true}])").arg(names[1]);
        c.highlightColor = QStringLiteral("#5B8FF9");
        characters.append(c);
    }
    const QString texts[2] = {characterBenchText(1'000'000, cast), characterBenchText(1'000'000, cast) + QStringLiteral("。")};
    RichTextEditingController body(texts[0]);
    EditorCharacterHighlighter::Params params;
    params.controller = &body;
    params.mode = [] { return 1; };
    params.scope = [] { return std::optional<EditorHighlightScope>(EditorHighlightScope{0, "b", "c"}); };
    params.style = [](const BookCharacterEntity &c, int m) { return CharacterHighlightController::styleFor(c, m); };
    params.loader = [characters](QString) -> QCoro::Task<QList<BookCharacterEntity>> {
        QList<BookCharacterEntity> copy = characters;
        co_return copy;
    };
    auto controller = CharacterHighlightController::create(std::move(params));
    bench::runTask(controller->refresh(true));
    int flip = 0;
    double uiCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flip ^= 1;
        body.setText(texts[flip]);
        state.ResumeTiming();
        const qint64 before = bench::threadCpuNs();
        if (state.range(0) == 0) bench::runTask(controller->refresh(false));
        else benchmark::DoNotOptimize(controller->characterAt(0)); // a click: matched at once, as every refresh was
        uiCpuMs += double(bench::threadCpuNs() - before) / 1e6;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["marks"] = double(body.layerAnnotations(RichTextEditingController::Character).size());
    controller->dispose();
}
// Arg 0: the refresh after typing pauses; Arg 1: a click's lookup, matched on the UI thread.
BENCHMARK(BM_RefreshAfterEditMillionUnitsUiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
