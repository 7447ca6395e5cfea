// Chapter search and sensitive-word matching on a generated 30-million-character serial,
// beside their targets:
//   literal search          >= 3 GB/s with a rare key, >= 1 GB/s with a hit every ~10 characters
//   sensitive-word matching >= 200 MB/s with 20,000 words, >= 100 MB/s on repetitive text
//   building an index of 60,000 words <= 200 ms
// Throughput counts the text's UTF-16 bytes (two per character).
// And what a keystroke costs on the UI thread in a 1,000,000-unit chapter while the
// search box is open: the matches recomputed and handed to the body's text controller.

#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "utils/sensitive_word_index.h"
#include "utils/text_search.h"

#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kSerialUnits = 30'000'000;

QChar searchBenchHan(QRandomGenerator &random, int span = 0x1500)
{
    return QChar(char16_t(0x4E00 + random.bounded(span)));
}

// Prose-like text: Chinese characters with punctuation and line breaks; when `frequent`
// is set, the key "的了" every ~10 characters.
QString searchBenchText(qsizetype units, bool frequent, quint32 seed)
{
    QRandomGenerator random(seed);
    QString out;
    out.reserve(units + 16);
    while (out.size() < units) {
        const int roll = random.bounded(100);
        if (frequent && roll < 10) out += QStringLiteral("的了");
        else if (roll < 14) out += QChar(u'，');
        else if (roll < 15) out += QStringLiteral("。\n\u3000\u3000");
        else out += searchBenchHan(random);
    }
    out.truncate(units);
    return out;
}

const QString &plainSerial()
{
    static const QString text = searchBenchText(kSerialUnits, false, 1);
    return text;
}

const QString &frequentSerial()
{
    static const QString text = searchBenchText(kSerialUnits, true, 2);
    return text;
}

QStringList searchBenchWords(int count, quint32 seed, int span)
{
    QRandomGenerator random(seed);
    QStringList words;
    words.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString word;
        const int length = random.bounded(2, 5);
        for (int j = 0; j < length; ++j) word += searchBenchHan(random, span);
        words.append(word);
    }
    return words;
}

void setSerialBytes(benchmark::State &state, const QString &text)
{
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
    state.counters["units"] = double(text.size());
}

void BM_TextSearchRareKey(benchmark::State &state)
{
    const QString &text = plainSerial();
    const QString key = QStringLiteral("龘龘龘");
    for (auto _ : state) benchmark::DoNotOptimize(text_search::count(text, key));
    setSerialBytes(state, text);
}
BENCHMARK(BM_TextSearchRareKey)->Unit(benchmark::kMillisecond);

void BM_TextSearchHitEveryTenCharacters(benchmark::State &state)
{
    const QString &text = frequentSerial();
    const QString key = QStringLiteral("的了");
    qsizetype hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = text_search::findAll(text, key).size());
    setSerialBytes(state, text);
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_TextSearchHitEveryTenCharacters)->Unit(benchmark::kMillisecond);

// The same scan, only counting (what the full-book search does per chapter).
void BM_TextSearchCountEveryTenCharacters(benchmark::State &state)
{
    const QString &text = frequentSerial();
    const QString key = QStringLiteral("的了");
    for (auto _ : state) benchmark::DoNotOptimize(text_search::count(text, key));
    setSerialBytes(state, text);
}
BENCHMARK(BM_TextSearchCountEveryTenCharacters)->Unit(benchmark::kMillisecond);

void BM_SensitiveMatch20kWords(benchmark::State &state)
{
    const QString &text = plainSerial();
    const auto index = SensitiveWordIndex::fromWords(searchBenchWords(20'000, 3, 0x1500));
    qsizetype matches = 0;
    for (auto _ : state) benchmark::DoNotOptimize(matches = SensitiveWordIndex::matchIndexes(text, {index}).size());
    setSerialBytes(state, text);
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SensitiveMatch20kWords)->Unit(benchmark::kMillisecond);

void BM_SensitiveMatchRepetitiveText(benchmark::State &state)
{
    // Laughter and cries over and over, with words that keep matching inside them.
    static const QString text = [] {
        const QString phrase = QStringLiteral("哈哈哈哈哈，啊啊啊啊！呜呜呜呜呜呜。\n");
        QString out;
        out.reserve(kSerialUnits + phrase.size());
        while (out.size() < kSerialUnits) out += phrase;
        out.truncate(kSerialUnits);
        return out;
    }();
    QStringList words = searchBenchWords(20'000, 4, 0x1500);
    words << QStringLiteral("哈哈") << QStringLiteral("哈哈哈") << QStringLiteral("啊啊") << QStringLiteral("呜呜呜呜")
          << QStringLiteral("哈，啊");
    const auto index = SensitiveWordIndex::fromWords(words);
    qsizetype matches = 0;
    for (auto _ : state) benchmark::DoNotOptimize(matches = SensitiveWordIndex::matchIndexes(text, {index}).size());
    setSerialBytes(state, text);
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SensitiveMatchRepetitiveText)->Unit(benchmark::kMillisecond);

void BM_SensitiveBuild60kWords(benchmark::State &state)
{
    const QStringList words = searchBenchWords(60'000, 5, 0x5000);
    for (auto _ : state) benchmark::DoNotOptimize(SensitiveWordIndex::fromWords(words));
    state.counters["words"] = 60'000;
}
BENCHMARK(BM_SensitiveBuild60kWords)->Unit(benchmark::kMillisecond);

// One keystroke in a 1,000,000-unit chapter with the search box open: the box finds the
// keyword's matches (a hit every ~1,000 units) and hands them to the body's controller.
void BM_SearchBoxKeystrokeMillionUnits(benchmark::State &state)
{
    QString text = plainSerial().left(1'000'000);
    for (qsizetype at = 500; at < text.size(); at += 1000) text.replace(at, 2, QStringLiteral("青玉"));
    RichTextEditingController body(text);
    const QString keyword = QStringLiteral("青玉");
    int caret = 400'000;
    for (auto _ : state) {
        text.insert(caret++, QChar(u'字'));
        body.setText(text, caret);
        const auto matches = EditorSearchBoxLogic::matchesIn(body.text(), keyword);
        body.changeSearchAnnotations(true, matches, 0);
        benchmark::DoNotOptimize(matches.size());
    }
}
BENCHMARK(BM_SearchBoxKeystrokeMillionUnits)->Unit(benchmark::kMillisecond);

} // namespace
