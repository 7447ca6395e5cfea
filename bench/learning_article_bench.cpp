// The article view's hot paths, on a generated 200 KB article (headings, paragraphs with
// inline styles and links, lists, quotes, code, pictures, tables, media cards):
//
//   HTML to the first painted frame of the view at 900 px                 <= 60 ms
//   the converted delta to the first painted frame                         <= 35 ms
//   a scrolled frame (scroll value + layout + paint, block widgets laid
//   over the embeds), p95                                                  <= 8 ms
//
// Google Benchmark reports wall ("Time") and CPU time; the frame benchmark also reports
// its p95 and worst frame (wall milliseconds).

#include "pages/learning/article/learning_article_delta_converter.h"
#include "pages/learning/article/learning_article_html_parser.h"
#include "pages/learning/article/learning_article_embed_builder.h"
#include "pages/learning/article/learning_article_rich_text.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "utils/hive_util.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

QString articleHtml()
{
    QString html;
    int section = 0;
    while (html.toUtf8().size() < 200 * 1024) {
        ++section;
        html += QStringLiteral("<h2>第%1节：冲突与选择</h2>").arg(section);
        for (int p = 0; p < 6; ++p)
            html += QStringLiteral("<p>好的冲突让人物<b>不得不选择</b>，而选择要付出<i>代价</i>。第%1段讲述主角在城门前的犹豫，"
                                   "他想救人却怕暴露身份，<a href=\"https://example.com/%1\">延伸阅读</a>里有更多例子。"
                                   "<code>开场→诱因→抉择</code>是常见的节拍。</p>")
                        .arg(section * 10 + p);
        html += QStringLiteral("<blockquote>人物的欲望与阻碍相撞，才有戏。</blockquote>"
                               "<ul><li>外部冲突：环境与对手</li><li>内部冲突：欲望与恐惧</li><li>关系冲突：信任与背叛</li></ul>"
                               "<pre><code>第一幕 → 第二幕 → 第三幕</code></pre>");
        if (section % 3 == 0)
            html += QStringLiteral("<p><img src=\"\" style=\"width:60%;height:240px\" align=\"center\"></p>");
        if (section % 4 == 0)
            html += QStringLiteral("<table><tr><th>类型</th><th>例子</th><th>作用</th></tr>"
                                   "<tr><td>外部</td><td>追兵逼近城门</td><td>推动情节</td></tr>"
                                   "<tr><td>内部</td><td>想救人却怕暴露身份</td><td>塑造人物</td></tr></table>");
        if (section % 5 == 0) html += QStringLiteral("<iframe src=\"https://pages.example.com/talk\" title=\"讲座回放\"></iframe>");
    }
    return html;
}

struct Init {
    Init() { bench::runTask(HiveUtil::init()); }
};

void ensureInit()
{
    static Init init;
}

// A long body is read on a worker: the first paint of the body waits for that reading,
// as the author does, instead of painting "正文加载中…".
void waitForReading(const LearningArticleRichText &view)
{
    while (view.isReading()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Paints the widget (and its children) once, as a frame would.
void paintFrame(QWidget *widget, QImage &frame)
{
    QPainter p(&frame);
    widget->render(&p);
}

void BM_ArticleHtmlToFirstPaint(benchmark::State &state)
{
    ensureInit();
    const QString html = articleHtml();
    QImage frame(900, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        LearningArticleRichText view(html, false, {});
        view.resize(900, 800);
        view.show();
        waitForReading(view);
        paintFrame(&view, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["html_kb"] = html.toUtf8().size() / 1024.0;
    state.counters["target_ms"] = 60.0;
}
BENCHMARK(BM_ArticleHtmlToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->MeasureProcessCPUTime();

void BM_ArticleDeltaToFirstPaint(benchmark::State &state)
{
    ensureInit();
    const LearningArticleNativeDocument document = prepareLearningArticleNativeDocument(articleHtml());
    const Delta delta = convertLearningArticleHtmlToDelta(document.html);
    auto embeds = std::make_shared<const QList<LearningArticleEmbedData>>(document.embeds);
    const RichTextStyleSet styles = LearningArticleRichText::styleSet(false);
    QImage frame(900, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        RichTextController controller;
        controller.restyle(styles, LearningArticleRichText::padding(false));
        controller.setEmbedBuilders({std::make_shared<LearningArticleEmbedBuilder>(embeds, false, nullptr,
                                                                                   LearningArticleVideoBuilder{})});
        controller.setDelta(delta);
        controller.setReadOnly(true);
        RichTextViewer viewer(&controller);
        viewer.resize(900, 800);
        viewer.show();
        paintFrame(&viewer, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["target_ms"] = 35.0;
}
BENCHMARK(BM_ArticleDeltaToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ArticleScrollFrame(benchmark::State &state)
{
    ensureInit();
    LearningArticleRichText view(articleHtml(), false, {});
    view.resize(900, 800);
    view.show();
    waitForReading(view);
    QImage frame(900, 800, QImage::Format_ARGB32_Premultiplied);
    paintFrame(&view, frame);
    QScrollBar *bar = view.viewer()->verticalScrollBar();
    std::vector<double> frames;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        value = value + 120 > bar->maximum() ? 0 : value + 120;
        bar->setValue(value);
        paintFrame(&view, frame);
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p95_ms"] = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.95))];
        state.counters["worst_ms"] = frames.back();
    }
    state.counters["target_p95_ms"] = 8.0;
}
BENCHMARK(BM_ArticleScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
