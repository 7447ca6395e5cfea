// Article bodies at the parser's limits, as the article view (and the editor's
// reference pane, which shows the same view) reads them on the UI thread: the pre-scan,
// then the article's native document and its rich text, or the plain path when the
// pre-scan refuses. The worst bodies that pass the limits:
//
//   4 MiB of ordinary article, flat (within every limit)                 (reference)
//   500 open divs, then end tags that search them up to the work limit   target <= 50 ms
//   formatting reopened in 500 paragraphs (over the work limit: plain)   target <= 50 ms
//   and bodies the pre-scan refuses (its own time only):
//   320 KB of list items in lists, 4 MiB of end tags under 500 divs      target <= 50 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/learning/article/learning_article_delta_converter.h"
#include "pages/learning/article/learning_article_html_parser.h"
#include "richtext/html/html_document.h"

#include <benchmark/benchmark.h>

namespace {

QString hostileFlatArticle(qsizetype bytes)
{
    QString out;
    const QString section = QStringLiteral(
        "<h2>第一节</h2><p>写人物，先问他<strong>想要什么</strong>，再问<em>什么挡着他</em>。<a href=\"https://e.com/\">读</a></p>"
        "<ul><li>欲望要具体</li><li>阻碍要升级</li></ul>");
    while (out.size() * 2 < bytes) out += section;
    return out;
}

// The most end tags under 500 open divs that the work limit lets through.
QString hostileSearchedDeep()
{
    QString html = QString(QStringLiteral("<div>")).repeated(500);
    QString more = html + QString(QStringLiteral("</p>")).repeated(1000);
    while (HtmlDocument::withinLimits(more)) {
        html = more;
        more += QString(QStringLiteral("</p>")).repeated(1000);
    }
    return html;
}

QString hostileReopened()
{
    QString html;
    for (int k = 0; k < 500; ++k) html += QStringLiteral("<p><b id=%1>字</p>").arg(k);
    return html;
}

void readOnTheUiThread(benchmark::State &state, const QString &html)
{
    for (auto _ : state) {
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(html);
        try {
            benchmark::DoNotOptimize(convertLearningArticleHtmlToDelta(doc.html).ops().size());
        } catch (const HtmlParseLimitError &) {
            benchmark::DoNotOptimize(doc.plainText.size());
        }
    }
    state.counters["accepted"] = HtmlDocument::withinLimits(html) ? 1 : 0;
    state.counters["work"] = double(HtmlDocument::estimate(html).work);
}

void BM_HostileFlat4MiB(benchmark::State &state)
{
    readOnTheUiThread(state, hostileFlatArticle(4 << 20));
}
BENCHMARK(BM_HostileFlat4MiB)->Unit(benchmark::kMillisecond);

void BM_HostileSearchedDeep(benchmark::State &state)
{
    readOnTheUiThread(state, hostileSearchedDeep());
}
BENCHMARK(BM_HostileSearchedDeep)->Unit(benchmark::kMillisecond);

void BM_HostileReopenedFormatting(benchmark::State &state)
{
    readOnTheUiThread(state, hostileReopened());
}
BENCHMARK(BM_HostileReopenedFormatting)->Unit(benchmark::kMillisecond);

void BM_HostilePreScanRefusesNestedLists(benchmark::State &state)
{
    const QString html = QString(QStringLiteral("<li><ul>")).repeated(40000);
    for (auto _ : state) benchmark::DoNotOptimize(HtmlDocument::withinLimits(html));
}
BENCHMARK(BM_HostilePreScanRefusesNestedLists)->Unit(benchmark::kMillisecond);

void BM_HostilePreScanRefusesEndTags(benchmark::State &state)
{
    const QString html = QString(QStringLiteral("<div>")).repeated(500) + QString(QStringLiteral("</p>")).repeated(1000000);
    for (auto _ : state) benchmark::DoNotOptimize(HtmlDocument::withinLimits(html));
}
BENCHMARK(BM_HostilePreScanRefusesEndTags)->Unit(benchmark::kMillisecond);

} // namespace
