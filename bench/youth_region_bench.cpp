// The region dialog and the venue browser:
//
//   the region dialog over a full catalogue (34 provinces, 340 cities, 3,000
//   districts) built, laid out and painted                                    <= 30 ms
//   the same dialog switching to its one-list layout and painting              <= 20 ms
//   a browser page of 10 venues under 30 venue types built and painted         <= 15 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "bench_support.h"

#include "data/http/http_settings.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "pages/youth/venues/youth_venue_browser.h"
#include "utils/hive_util.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Builds the catalogue from counters alone, so every run measures the same data. A province has 10
// cities, and the district counter runs on across all of them, which gives each district its own
// id from 0 to 2999.
YouthRegionCatalogEntity fullCatalogue()
{
    YouthRegionCatalogEntity catalogue;
    int district = 0;
    for (int p = 0; p < 34; ++p) {
        YouthProvinceEntity province{QString::number(100 + p), QStringLiteral("省份%1").arg(p)};
        for (int c = 0; c < 10; ++c) {
            // The city id is the province id with the city digit appended: p = 20, c = 3 gives
            // "1203". It stays unambiguous while c has a single digit.
            YouthCityEntity city{QStringLiteral("%1%2").arg(100 + p).arg(c), QStringLiteral("城市%1-%2").arg(p).arg(c)};
            // p * 10 + c is the running number of the city, so provinces 0 to 27 get 9 districts
            // per city and provinces 28 to 33 get 8.
            const int districts = (p * 10 + c) < 280 ? 9 : 8; // 280 x 9 + 60 x 8 = 3,000
            for (int d = 0; d < districts && district < 3000; ++d, ++district)
                city.districts.append(YouthDistrictEntity{QString::number(district), QStringLiteral("区县%1").arg(district)});
            province.cities.append(city);
        }
        catalogue.provinces.append(province);
    }
    return catalogue;
}

// Catalogue and canvas are made once. Each round then times the dialog's whole life: construction,
// layout on show, painting and destruction.
void BM_YouthRegionDialogOpen(benchmark::State &state)
{
    const YouthRegionCatalogEntity catalogue = fullCatalogue();
    const YouthCityEntity current = catalogue.provinces[20].cities[3];
    QImage canvas(680, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        YouthRegionContent content(catalogue, current, {});
        // Lets show() run the layout and show events without putting a window on the screen.
        content.setAttribute(Qt::WA_DontShowOnScreen);
        content.resize(680, 500);
        content.show();
        // Declared after the content, so it is destroyed first and ends painting on the canvas
        // before the next round opens its own painter there; an image takes one active painter at
        // a time.
        QPainter p(&canvas);
        content.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthRegionDialogOpen)->Unit(benchmark::kMillisecond);

// Times only the step from 680 to 500 pixels wide and the paint after it. Building the wide dialog
// and destroying it happen while the clock is paused.
void BM_YouthRegionDialogToCompact(benchmark::State &state)
{
    const YouthRegionCatalogEntity catalogue = fullCatalogue();
    const YouthCityEntity current = catalogue.provinces[20].cities[3];
    QImage canvas(500, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset() can destroy it in the paused stretch below. A local
        // object would be destroyed at the end of the round, after timing has resumed.
        auto content = std::make_unique<YouthRegionContent>(catalogue, current, std::function<void(std::optional<YouthCityEntity>)>{});
        content->setAttribute(Qt::WA_DontShowOnScreen);
        content->resize(680, 500);
        content->show();
        state.ResumeTiming();
        content->resize(500, 500);
        QPainter p(&canvas);
        content->render(&p);
        benchmark::DoNotOptimize(canvas.bits());
        state.PauseTiming();
        content.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_YouthRegionDialogToCompact)->Unit(benchmark::kMillisecond);

void BM_YouthVenueBrowserPage(benchmark::State &state)
{
    // The benchmark library may call this function several times while it settles the number of
    // iterations, so the store is opened only when it is not open yet.
    if (!HiveUtil::isOpen()) bench::runTask(HiveUtil::init());
    // Nothing answers there: the browser's own first load never lands during the run.
    bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), QStringLiteral("http://127.0.0.1:9")));
    const QString icon = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M3 10l9-7 9 7v11H3z\"/></svg>");
    QList<YouthVenueTypeEntity> types;
    for (int i = 0; i < 30; ++i) {
        YouthVenueTypeEntity type;
        type.id = i + 1;
        type.typeName = QStringLiteral("场所类型%1").arg(i);
        type.appIconSvg = icon;
        types.append(type);
    }
    QList<YouthVenueSummaryEntity> venues;
    for (int i = 0; i < 10; ++i) {
        YouthVenueSummaryEntity v;
        v.id = i + 1;
        v.venueName = QStringLiteral("越秀青年文化中心 %1").arg(i);
        v.operatorName = QStringLiteral("共青团越秀区委员会");
        v.cityName = QStringLiteral("广州市");
        v.address = QStringLiteral("中山四路 228 号");
        v.businessStatus = QStringLiteral("open");
        v.businessStatusText = QStringLiteral("营业中");
        v.facilityTags = {QStringLiteral("自习室"), QStringLiteral("排练厅"), QStringLiteral("咖啡")};
        v.serviceCount = i;
        venues.append(v);
    }
    QImage canvas(1100, 820, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The id and the name must belong to the same type: ids are i + 1, so id 3 is the entry
        // with i = 2, named "场所类型2".
        YouthVenueBrowser browser(YouthVenueBrowser::Params{types, 3, QStringLiteral("场所类型2")});
        browser.setAttribute(Qt::WA_DontShowOnScreen);
        browser.resize(1100, 820);
        // Hands the ten venues over directly and before show(), so the paint below has them
        // without waiting for a load.
        browser.takePage(venues, 1, 4, 36);
        browser.show();
        QPainter p(&canvas);
        browser.render(&p);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_YouthVenueBrowserPage)->Unit(benchmark::kMillisecond);

} // namespace
