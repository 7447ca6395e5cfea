// The youth home's hot paths:
//
//   a home of 10 content cards, 30 venue types and 3 banners built, laid out
//   and first painted (the widgets the home page builds for it)              <= 30 ms
//   merging 20 further search pages of 4 groups of 8 items                   <= 1 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/home/youth_home_sections.h"
#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/search/youth_search_merge.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// The entities and the canvas are prepared once, outside the loop. Each timed pass covers building
// the widgets, layout, painting, and also the teardown, since `page` is destroyed at the end of
// the loop body.
void BM_YouthHomeFirstPaint(benchmark::State &state)
{
    QList<YouthHomeBannerEntity> banners;
    for (int i = 0; i < 3; ++i) {
        YouthHomeBannerEntity b;
        b.recommendationId = i + 1;
        b.contentId = 10 + i;
        b.title = QStringLiteral("周末青年电影放映会 %1").arg(i);
        b.venueName = QStringLiteral("青年影院");
        banners.append(b);
    }
    QList<YouthVenueTypeEntity> types;
    for (int i = 0; i < 30; ++i) {
        YouthVenueTypeEntity t;
        t.id = i + 1;
        t.typeName = QStringLiteral("场所类型%1").arg(i);
        // The x offset runs from 0 to 7, so the 30 types share 8 distinct icons: types 1, 9, 17
        // and 25 get the same SVG.
        t.appIconSvg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><rect x="%1" y="3" width="10" height="14"/></svg>)")
                           .arg(i % 8);
        types.append(t);
    }
    QList<YouthContentSummaryEntity> contents;
    for (int i = 0; i < 10; ++i) {
        YouthContentSummaryEntity c;
        c.id = i + 1;
        c.contentType = QStringLiteral("service");
        c.title = QStringLiteral("青年服务项目第%1期：职业规划与简历诊断").arg(i);
        c.venueName = QStringLiteral("青年之家·天河驿站");
        c.acquisitionType = QStringLiteral("points");
        c.pointsValue = 20;
        contents.append(c);
    }
    // As wide as the page; whatever lies below 3,200 px is clipped rather than painted.
    QImage canvas(1100, 3200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget page;
        // Widgets added to this column become children of `page`, which deletes them with itself.
        auto *column = new QVBoxLayout(&page);
        column->setSpacing(14);
        column->addWidget(new YouthHomeTopBar(YouthHomeTopBar::Params{QStringLiteral("凝聚青年 服务青年"), QStringLiteral("全国")}));
        auto *carousel = new YouthBannerCarousel(YouthBannerCarousel::Params{banners});
        carousel->setMaximumWidth(820);
        column->addWidget(carousel);
        auto *flow = new YouthHomeTileFlow;
        QList<YouthHomeVenueTile *> tiles;
        for (const auto &t : types) tiles.append(new YouthHomeVenueTile(t, [] {}));
        flow->setTiles(tiles);
        column->addWidget(flow);
        for (const auto &c : contents) column->addWidget(new YouthContentCard(YouthContentCard::Params{c, [] {}}));
        // Must be set before show(), so that the page goes through its show and layout steps
        // without a window appearing.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        // The height hint is read after the last widget is added, as it depends on all of them.
        page.resize(1100, page.sizeHint().height());
        page.show();
        // Declared after `page`, so the painter ends before the page is destroyed.
        QPainter p(&canvas);
        page.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthHomeFirstPaint)->Unit(benchmark::kMillisecond);

void BM_YouthSearchMerge(benchmark::State &state)
{
    QList<YouthSearchResultEntity> pages;
    // Page 1 is the starting result and pages 2 to 21 are the 20 merges.
    for (int page = 1; page <= 21; ++page) {
        YouthSearchResultEntity r;
        r.page = page;
        r.hasMore = page < 21;
        for (int i = 0; i < 8; ++i) {
            // Page 1 has ids 4 to 11 and page 2 has 8 to 15, so 8 to 11 occur in both.
            YouthVenueSummaryEntity v;
            // Half of each page repeats the page before.
            v.id = page * 4 + i;
            r.venues.append(v);
            YouthContentSummaryEntity c;
            c.id = page * 4 + i;
            c.title = QStringLiteral("内容");
            r.services.append(c);
            r.vouchers.append(c);
            r.activities.append(c);
        }
        pages.append(r);
    }
    for (auto _ : state) {
        // Starts again from page 1 in each pass; carrying the result over would measure merging
        // into an already full list.
        YouthSearchResultEntity merged = pages.first();
        // The accumulated result is moved in and replaced by the return value, and pages go in
        // ascending order.
        for (int i = 1; i < pages.size(); ++i) merged = mergeYouthSearchResults(std::move(merged), pages[i]);
        benchmark::DoNotOptimize(merged.venues.size());
    }
}
BENCHMARK(BM_YouthSearchMerge)->Unit(benchmark::kMicrosecond);

} // namespace
