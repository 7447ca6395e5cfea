#include "utils/string_util.h"

#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

// A long serial: 10 million UTF-16 units of Chinese prose with indented paragraphs,
// dialogue quotes, the odd Latin word and emoji, like the books authors keep.
const QString &book()
{
    static const QString text = [] {
        constexpr qsizetype kSize = 10'000'000;
        static const char16_t *const pieces[] = {
            u"\u3000\u3000", u"他推开门，", u"屋里一片寂静。", u"“你终于来了。”", u"她低声说道，", u"窗外下着雨",
            u"……", u"OK ", u"😀", u"\n", u"第一百二十三章 归来\n", u"风吹过长街，", u"灯火一盏盏亮起。",
        };
        QRandomGenerator random(12345);
        QString out;
        out.reserve(kSize + 64);
        while (out.size() < kSize) out += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
        out.truncate(kSize);
        return out;
    }();
    return text;
}

void BM_WordCountWholeBook(benchmark::State &state)
{
    const QString &text = book();
    for (auto _ : state) benchmark::DoNotOptimize(StringUtil::getTextContentCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
    state.counters["units"] = double(text.size());
}
BENCHMARK(BM_WordCountWholeBook)->Unit(benchmark::kMillisecond);

// The count on every keystroke: a short fragment.
void BM_WordCountFragment(benchmark::State &state)
{
    const QString fragment = QStringLiteral("“你终于来了。”她低声说道。");
    for (auto _ : state) benchmark::DoNotOptimize(StringUtil::getTextContentCount(fragment));
}
BENCHMARK(BM_WordCountFragment);

// A chapter of about 4,000 characters, counted when it is saved.
void BM_WordCountChapter(benchmark::State &state)
{
    const QString chapter = book().left(4000);
    for (auto _ : state) benchmark::DoNotOptimize(StringUtil::getTextContentCount(chapter));
    state.SetBytesProcessed(state.iterations() * chapter.size() * qsizetype(sizeof(char16_t)));
}
BENCHMARK(BM_WordCountChapter);

} // namespace
