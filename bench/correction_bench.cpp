#include "data/correction/correction_edits.h"

#include <benchmark/benchmark.h>

// A 1,000,000-unit chapter with 5,000 suggestions spread over it (replacements,
// deletions and insertions), handed over unsorted as the service may send them.
// Target: validating and applying them all under 5 ms.
namespace {

QString correctionBenchText(qsizetype units)
{
    const QString paragraph = QStringLiteral("　　夜色渐深，城南的灯火一盏盏熄灭，只剩下书院里还亮着一点微光。\n");
    QString text;
    text.reserve(units + paragraph.size());
    while (text.size() < units) text += paragraph;
    text.truncate(units);
    return text;
}

QList<CorrectionEditEntity> correctionBenchEdits(const QString &text, int count)
{
    QList<CorrectionEditEntity> edits;
    const qsizetype step = text.size() / count;
    for (int i = 0; i < count; ++i) {
        CorrectionEditEntity e;
        e.id = QStringLiteral("e%1").arg(i);
        e.start = i * step + 3;
        e.end = e.start + (i % 3 == 2 ? 0 : 2);
        e.original = text.mid(e.start, e.end - e.start);
        e.replacement = i % 3 == 1 ? QString() : QStringLiteral("改正之处");
        e.type = QStringLiteral("typo");
        edits.append(e);
    }
    for (int i = 0; i + 1 < count; i += 2) edits.swapItemsAt(i, i + 1);
    return edits;
}

void BM_ValidateAndApply5000Edits(benchmark::State &state)
{
    const QString text = correctionBenchText(1'000'000);
    const auto edits = correctionBenchEdits(text, 5000);
    for (auto _ : state) {
        const auto validated = CorrectionEdits::validate(text, edits);
        benchmark::DoNotOptimize(CorrectionEdits::apply(text, validated));
    }
}
BENCHMARK(BM_ValidateAndApply5000Edits)->Unit(benchmark::kMillisecond);

// The hash of a 3 MB chapter (its UTF-8 bytes). Target: under 10 ms.
void BM_HashThreeMegabytes(benchmark::State &state)
{
    const QString text = correctionBenchText(1'000'000); // mostly 3-byte characters: about 3 MB of UTF-8
    state.SetBytesProcessed(0);
    for (auto _ : state) benchmark::DoNotOptimize(CorrectionEdits::hash(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(BM_HashThreeMegabytes)->Unit(benchmark::kMillisecond);

} // namespace
