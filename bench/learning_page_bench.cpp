// The learning tab's hot paths:
//
//   a home of 12 sections, 5 banners and 6 blocks of 10 newest articles put on the
//   page, laid out at 1,280 × 800 and first painted                         <= 40 ms
//   a section switch: the section chosen and its 12 books and 10 articles put on
//   screen, laid out and painted (UI-thread work)                           <= 15 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "entity/learning/learning_entities.h"
#include "pages/learning/learning_page.h"
#include "pages/learning/learning_page_logic.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

core::Json benchHomeJson()
{
    core::Json home = core::Json::object();
    core::Json banners = core::Json::array();
    for (int i = 0; i < 5; ++i)
        banners.push_back({{"id", i}, {"title", "写作营开课"}, {"imageUrl", ""}, {"targetType", "book"}, {"targetId", i}});
    core::Json sections = core::Json::array();
    for (int s = 0; s < 12; ++s) {
        core::Json channels = core::Json::array();
        for (int c = 0; c < 8; ++c) channels.push_back({{"id", s * 10 + c}, {"channelName", "栏目" + std::to_string(c)}});
        sections.push_back({{"id", s},
                            {"sectionCode", "code" + std::to_string(s)},
                            {"sectionName", "版块" + std::to_string(s)},
                            {"iconKey", s % 2 ? "writing" : "poetry"},
                            {"channels", channels}});
    }
    core::Json latest = core::Json::array();
    for (int b = 0; b < 6; ++b) {
        core::Json articles = core::Json::array();
        for (int a = 0; a < 10; ++a)
            articles.push_back({{"id", b * 100 + a},
                                {"title", "让人物在冲突里立起来 第" + std::to_string(a) + "讲"},
                                {"channelName", "人物"},
                                {"bookId", a % 2 ? 5 : 0},
                                {"bookTitle", "人物塑造十讲"},
                                {"publishedAt", "2026-11-02 08:30"}});
        latest.push_back({{"sectionCode", "code" + std::to_string(b)}, {"sectionName", "版块" + std::to_string(b)},
                          {"articles", articles}});
    }
    home["banners"] = banners;
    home["sections"] = sections;
    home["latestSections"] = latest;
    return home;
}

void paintPage(QWidget &page, QImage &image)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter p(&image);
    page.render(&p);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_LearningHomeBuildAndFirstPaint(benchmark::State &state)
{
    const LearningHomeEntity home = LearningHomeEntity::fromJson(benchHomeJson());
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        LearningPage page;
        page.resize(1280, 800);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        page.logic()->applyHome(home);
        paintPage(page, image);
    }
}
BENCHMARK(BM_LearningHomeBuildAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_LearningSectionSwitch(benchmark::State &state)
{
    const LearningHomeEntity home = LearningHomeEntity::fromJson(benchHomeJson());
    QList<LearningBookSummaryEntity> books;
    for (int i = 0; i < 12; ++i) {
        LearningBookSummaryEntity b;
        b.id = i + 1;
        b.title = QStringLiteral("网文节奏训练营 第%1册").arg(i);
        b.coverUrl = QString();
        b.articleCount = 12;
        books << b;
    }
    QList<LearningArticleSummaryEntity> articles;
    for (int i = 0; i < 10; ++i) {
        LearningArticleSummaryEntity a;
        a.id = i + 1;
        a.title = QStringLiteral("第%1讲：让人物在冲突里立起来").arg(i);
        a.channelName = QStringLiteral("人物");
        a.publishedAt = QStringLiteral("2026-11-02 08:30");
        articles << a;
    }
    const PageEntity page(1, 10, 3, 25, core::Json::array());
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    LearningPage learning;
    learning.resize(1280, 800);
    learning.setAttribute(Qt::WA_DontShowOnScreen);
    learning.show();
    learning.logic()->applyHome(home);
    paintPage(learning, image);
    // From here on the page asks the service for nothing (its requests count as stale),
    // so the rounds measure the screen's own work from the click to the painted section.
    learning.logic()->dispose();
    int round = 0;
    for (auto _ : state) {
        learning.logic()->selectSection(home.sections->at(round++ % 12));
        learning.logic()->applySectionContent(books, articles, page);
        paintPage(learning, image);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_LearningSectionSwitch)->Unit(benchmark::kMillisecond);

} // namespace
