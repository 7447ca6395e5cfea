// The venue browser (list, empty with filters, error) and both layouts of the region
// dialog in both appearances, for a person to look at: build/shots/youth_browser_*.png
// build/shots/youth_region_*.png, and the action confirmation: build/shots/youth_confirm_*.png.

#include "youth/youth_fixture.h"

#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "pages/youth/venues/youth_venue_browser.h"

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;

namespace {

// A plain house outline kept in the source, so the pictures need no icon file. Both types from the
// fake home use it; the third type, added in SetUp(), has none.
const char *kShotIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M3 10l9-7 9 7v11H3z\"/></svg>";

// Photographs the venue browser, the region dialog and the action confirmation in light and dark.
// SetUp() fills the fake service with four venues and prepares the type list, which open() hands
// to a new browser. The region and confirmation tests use neither: they build their dialogs from
// data in the test itself.
class YouthBrowserScreensTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // The icons go into the home JSON before the loop below parses it; set later, they would
        // not reach the parsed types.
        youth->home["venueTypes"][0]["appIconSvg"] = kShotIcon;
        youth->home["venueTypes"][1]["appIconSvg"] = kShotIcon;
        for (const Json &type : youth->home["venueTypes"]) types.append(YouthVenueTypeEntity::fromJson(type));
        // A long name without an icon, to show how a tile copes with both. It is added to the
        // local list only, not to the fake home.
        YouthVenueTypeEntity longName;
        longName.id = 3;
        longName.typeName = QStringLiteral("青少年科技创新实践基地");
        types.append(longName);
        const char *names[] = {"越秀青年文化中心", "天河青年空间", "海珠青年之家", "荔湾青年驿站"};
        // Types alternate 1, 2, 1, 2, so none of the venues has type 3. The third venue (i = 2) is
        // closed and the rest are open, which puts both status labels in one picture.
        for (int i = 0; i < 4; ++i) {
            youth->addVenue({{"id", i + 1},
                             {"venueName", names[i]},
                             {"operatorName", "共青团广州市委员会"},
                             {"cityCode", "4401"},
                             {"cityName", "广州市"},
                             {"districtName", "天河区"},
                             {"districtCode", "440106"},
                             {"address", "天河路 100 号"},
                             {"venueTypeId", 1 + i % 2},
                             {"venueTypeName", i % 2 ? "阅读空间" : "运动场馆"},
                             {"businessStatus", i == 2 ? "closed" : "open"},
                             {"businessStatusText", i == 2 ? "休息中" : "营业中"},
                             {"facilityTags", Json::array({"自习室", "排练厅"})},
                             {"serviceCount", 3},
                             {"activityCount", 2}});
        }
    }

    YouthVenueBrowser *open()
    {
        YouthVenueBrowser::Params params;
        // A copy, so that open() can be called several times in a test with the same types.
        params.venueTypes = types;
        params.title = QStringLiteral("全部场所");
        auto *browser = new YouthVenueBrowser(std::move(params));
        showPage(browser);
        until([browser] { return !browser->loading(); });
        return browser;
    }

    QList<YouthVenueTypeEntity> types;
};

// Builds six provinces with five cities each, enough to fill both columns, with some long province
// names among them.
YouthRegionCatalogEntity shotCatalogue()
{
    YouthRegionCatalogEntity catalogue;
    const QStringList provinces = {QStringLiteral("北京市"), QStringLiteral("广东省"), QStringLiteral("浙江省"),
                                   QStringLiteral("四川省"), QStringLiteral("内蒙古自治区"), QStringLiteral("新疆维吾尔自治区")};
    const QStringList cities = {QStringLiteral("广州市"), QStringLiteral("深圳市"), QStringLiteral("珠海市"),
                                QStringLiteral("汕头市"), QStringLiteral("佛山市")};
    // Codes come from the position: province 1 gets "12" and its cities "120" to "124". Only that
    // province has real city names; the others repeat their own name with a number, such as 北京市0.
    for (int p = 0; p < provinces.size(); ++p) {
        YouthProvinceEntity province{QString::number(11 + p), provinces[p]};
        for (int c = 0; c < cities.size(); ++c)
            province.cities.append(YouthCityEntity{QStringLiteral("%1%2").arg(11 + p).arg(c), p == 1 ? cities[c] : provinces[p] + QString::number(c)});
        catalogue.provinces.append(province);
    }
    return catalogue;
}

} // namespace

TEST_F(YouthBrowserScreensTest, BrowserShots)
{
    window->resize(1100, 820);
    const YouthCityEntity guangzhou = YouthCityEntity::fromJson(youth->regions["provinces"][0]["cities"][0]);
    // The session is one shared instance, so this choice holds for both passes. The four venues
    // are all in this city.
    YouthHomeSession::instance().selectCity(guangzhou);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The pass before ends with the venues route failing; without this, the dark list would
        // show the error.
        youth->faults.clear();
        YouthVenueBrowser *browser = open();
        ASSERT_EQ(browser->cards().size(), 4);
        shoot(QStringLiteral("youth_browser_list_") + theme);

        // Tile 0 stands for all types, so tile 3 is the third type, which no venue has.
        browser->typeTiles().at(3)->activate();
        until([browser] { return !browser->loading(); });
        ASSERT_TRUE(browser->venues().isEmpty());
        shoot(QStringLiteral("youth_browser_empty_") + theme);

        // A failure over a filled list only raises a toast, so the error state needs a new browser
        // whose first load fails.
        youth->faults[QStringLiteral("venues")] = fake::YouthService::Fault::badGateway;
        browser = open();
        ASSERT_TRUE(browser->error());
        shoot(QStringLiteral("youth_browser_error_") + theme);
    }
}

TEST_F(YouthBrowserScreensTest, RegionShots)
{
    const YouthRegionCatalogEntity catalogue = shotCatalogue();
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Inside the loop, because the pass before leaves the window at the compact width.
        window->resize(1100, 820);
        // Opens with the first city of province 1, 广州市, as the current one.
        YouthRegionDialog{catalogue, catalogue.provinces[1].cities[0], {}}.show();
        advance(300);
        shoot(QStringLiteral("youth_region_wide_") + theme);
        // The dialog stays open while the window narrows, so the compact picture also shows that
        // it lays itself out again.
        window->resize(600, 820);
        advance(300);
        shoot(QStringLiteral("youth_region_compact_") + theme);
        DialogLayer::find(QString::fromLatin1(YouthRegionDialog::kTag)).close();
        advance(300);
    }
}

TEST_F(YouthBrowserScreensTest, ConfirmShots)
{
    window->resize(1100, 820);
    // The caller chooses this tag, and both confirmations below use it, so the first has to be
    // closed before the second is shown.
    const QString tag = QStringLiteral("youth_home_claim_confirm_dialog");
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        YouthActionConfirmDialog::show(QStringLiteral("确认领取"), QStringLiteral("领取成功后将扣除相应积分，权益可在“我的权益”中查看。"),
                                       {}, QStringLiteral("周末青年电影放映会观影券"), QStringLiteral("兑换券"), tag,
                                       QStringLiteral("确认领取"), {true, 20, 30});
        advance(300);
        shoot(QStringLiteral("youth_confirm_short_") + theme);
        DialogLayer::find(tag).close();
        advance(300);
        // Differs from the one above in leaving out the last argument, which gives the
        // confirmation of a free claim.
        YouthActionConfirmDialog::show(QStringLiteral("立即领取"), QStringLiteral("确认领取该服务？"), {},
                                       QStringLiteral("天河青年空间自习室预约"), QStringLiteral("服务"), tag,
                                       QStringLiteral("确认领取"));
        advance(300);
        shoot(QStringLiteral("youth_confirm_free_") + theme);
        DialogLayer::find(tag).close();
        advance(300);
    }
}
