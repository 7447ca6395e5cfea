// The youth kit's hot paths:
//
//   10 content cards and 10 venue cards built, laid out and painted           <= 15 ms
//   one frame of a sliding banner carousel (move the strip, paint the box)     <= 2 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/kit/youth_cards.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// The index varies the card's state: odd ones cost points and even ones are free, multiples of 3
// cannot be acquired, and multiples of 4 are recommended. Card 9, for example, costs points,
// cannot be acquired and is not recommended.
YouthContentSummaryEntity benchContent(int i)
{
    YouthContentSummaryEntity c;
    c.id = i;
    c.title = QStringLiteral("天河青年空间周末自习室预约第%1期，名额有限先到先得").arg(i);
    c.contentTypeText = QStringLiteral("服务");
    c.acquisitionType = i % 2 ? QStringLiteral("points") : QStringLiteral("free");
    c.pointsValue = 20;
    c.venueName = QStringLiteral("天河青年空间");
    c.districtName = QStringLiteral("天河区");
    c.canAcquire = i % 3 != 0;
    c.recommended = i % 4 == 0;
    c.official = true;
    c.venueTypeName = QStringLiteral("阅读空间");
    return c;
}

// The service count equals the index, so the first card also covers a count of zero.
YouthVenueSummaryEntity benchVenue(int i)
{
    YouthVenueSummaryEntity v;
    v.venueName = QStringLiteral("越秀青年文化中心 %1").arg(i);
    v.operatorName = QStringLiteral("共青团越秀区委员会");
    v.cityName = QStringLiteral("广州市");
    v.address = QStringLiteral("中山四路 228 号");
    v.businessStatus = QStringLiteral("open");
    v.businessStatusText = QStringLiteral("营业中");
    v.facilityTags = {QStringLiteral("自习室"), QStringLiteral("排练厅"), QStringLiteral("咖啡"), QStringLiteral("琴房")};
    v.serviceCount = i;
    return v;
}

// The entities are made inside the loop, so their string formatting is timed along with building,
// layout, painting and teardown of the 20 cards.
void BM_YouthCardsBuildAndPaint(benchmark::State &state)
{
    QImage canvas(900, 3600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget list;
        auto *column = new QVBoxLayout(&list);
        for (int i = 0; i < 10; ++i) column->addWidget(new YouthContentCard(YouthContentCard::Params{benchContent(i), [] {}}));
        for (int i = 0; i < 10; ++i) column->addWidget(new YouthVenueCard(YouthVenueCard::Params{benchVenue(i), [] {}}));
        // Needs the filled column: the height comes from the cards' combined hint, while the width
        // matches the canvas.
        list.resize(900, list.sizeHint().height());
        // Set before show() to keep the list off the screen while it is still laid out.
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.show();
        QPainter p(&canvas);
        list.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthCardsBuildAndPaint)->Unit(benchmark::kMillisecond);

// The carousel is built, sized and shown once before the loop, so construction and first layout
// stay out of the frame time.
void BM_YouthCarouselSlideFrame(benchmark::State &state)
{
    QList<YouthHomeBannerEntity> banners;
    for (int i = 0; i < 3; ++i) {
        YouthHomeBannerEntity b;
        b.recommendationId = i + 1;
        b.title = QStringLiteral("周末青年电影放映会 第%1场").arg(i + 1);
        b.venueName = QStringLiteral("青年影院");
        banners.append(b);
    }
    YouthBannerCarousel carousel(YouthBannerCarousel::Params{banners});
    carousel.setAttribute(Qt::WA_DontShowOnScreen);
    carousel.resize(960, 420);
    carousel.show();
    // Same size as the carousel, so the whole box is painted without clipping.
    QImage canvas(960, 420, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // A slide moves the children of the strip and repaints the whole box.
        carousel.move(++step % 2 ? 1 : -1);
        // A fresh painter for each frame, ended when the pass ends; the canvas itself is reused.
        QPainter p(&canvas);
        carousel.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthCarouselSlideFrame)->Unit(benchmark::kMillisecond);

} // namespace
