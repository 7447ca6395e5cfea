// An article body on its way to rich text, over generated articles (headings,
// paragraphs with inline styles and links, nested lists, images, a video block, a table):
//
//   20 KB: native document and delta (end to end)                          <= 3 ms
//   200 KB: native document and delta                                        <= 25 ms
//   1 MB: native document and delta                                          <= 150 ms
//   the depth pre-scan of 100 KB                                             <= 1 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/learning/article/learning_article_delta_converter.h"
#include "pages/learning/article/learning_article_html_parser.h"
#include "richtext/html/html_document.h"

#include <benchmark/benchmark.h>

namespace {

QString article(qsizetype bytes)
{
    QString out;
    int section = 0;
    while (out.toUtf8().size() < bytes) {
        ++section;
        out += QStringLiteral("<h2 style=\"text-align:center\">第%1节：人物的欲望与阻碍</h2>").arg(section);
        for (int p = 0; p < 4; ++p)
            out += QStringLiteral("<p>写人物，先问他<strong>想要什么</strong>，再问<em>什么挡着他</em>。"
                                  "<a href=\"https://learn.example.com/a/%1\" onclick=\"x()\">延伸阅读</a>&amp;练习&nbsp;%2。</p>\n")
                       .arg(section)
                       .arg(p);
        out += QStringLiteral("<ul><li>欲望要具体<ul><li>可量化</li><li>有期限</li></ul></li><li>阻碍要升级</li></ul>");
        out += QStringLiteral("<p><img src=\"//cdn.example.com/fig%1.png\" style=\"width:50%\" align=\"center\"></p>").arg(section);
        if (section % 5 == 0)
            out += QStringLiteral("<div data-w-e-type=\"video\"><video><source src=\"https://cdn.example.com/v%1.mp4\"></video></div>").arg(section);
        if (section % 3 == 0)
            out += QStringLiteral("<table><tr><th>要素</th><th>说明</th></tr><tr><td>欲望</td><td>想要的东西</td></tr></table>");
        out += QStringLiteral("<script>track(%1)</script>").arg(section);
    }
    return out;
}

void endToEnd(benchmark::State &state, qsizetype bytes)
{
    const QString html = article(bytes);
    for (auto _ : state) {
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(html);
        const Delta delta = convertLearningArticleHtmlToDelta(doc.html);
        benchmark::DoNotOptimize(delta.ops().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_LearningHtml20K(benchmark::State &state)
{
    endToEnd(state, 20 * 1024);
}
BENCHMARK(BM_LearningHtml20K)->Unit(benchmark::kMillisecond);

void BM_LearningHtml200K(benchmark::State &state)
{
    endToEnd(state, 200 * 1024);
}
BENCHMARK(BM_LearningHtml200K)->Unit(benchmark::kMillisecond);

void BM_LearningHtml1M(benchmark::State &state)
{
    endToEnd(state, 1024 * 1024);
}
BENCHMARK(BM_LearningHtml1M)->Unit(benchmark::kMillisecond);

void BM_LearningHtmlDepthScan100K(benchmark::State &state)
{
    const QString html = article(100 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(HtmlDocument::estimateDepth(html));
}
BENCHMARK(BM_LearningHtmlDepthScan100K)->Unit(benchmark::kMicrosecond);

} // namespace
