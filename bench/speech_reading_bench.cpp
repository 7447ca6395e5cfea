// Read-aloud's sentence splitting of whole chapters, beside its target:
//   splitting a chapter of 1,000,000 UTF-16 units                        < 15 ms
// (200,000 units shown beside it). The chapter mixes dialogue, numbers, ASCII words,
// web addresses and line breaks, under both rule sets.

#include "data/speech/speech_sentence.h"

#include <benchmark/benchmark.h>

namespace {

QString speechReadingBenchChapter(int units)
{
    const QString paragraph = QStringLiteral(
        "\u3000\u3000他看了看表，已经是晚上十一点三十分了，街上的行人越来越少，只有几家店还亮着灯。"
        "“你确定要去吗？”她问道，声音里带着一丝不安。\n"
        "\u3000\u3000价格是3.5元，折扣是12.5%，会议定在12:30开始；网址是www.example.com……"
        "他说OK，然后头也不回地走进了夜色之中，远处传来几声狗叫！！\n");
    QString out;
    out.reserve(units + paragraph.size());
    while (out.size() < units) out += paragraph;
    out.truncate(units);
    return out;
}

void BM_SpeechSentenceSplit(benchmark::State &state)
{
    const QString chapter = speechReadingBenchChapter(int(state.range(0)));
    const bool offline = state.range(1) != 0;
    qsizetype sentences = 0;
    // The previous result is dropped only after the next split, as in a program whose heap
    // is warm: otherwise the allocator hands the freed pages back to the system at every
    // round and the next split pays the kernel to map them again.
    QList<SpeechSentence> previous;
    for (auto _ : state) {
        auto split = SpeechSentence::split(chapter, {offline, {}});
        sentences = split.size();
        benchmark::DoNotOptimize(split.constData());
        previous = std::move(split);
    }
    state.counters["sentences"] = double(sentences);
    state.counters["target_ms"] = state.range(0) >= 1'000'000 ? 15 : 0;
}
BENCHMARK(BM_SpeechSentenceSplit)
    ->ArgNames({"units", "offline"})
    ->Args({200'000, 0})
    ->Args({200'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
