// The content detail and the venue detail (loaded, loading, error) in both appearances,
// for a person to look at: build/shots/youth_content_detail_*.png and youth_venue_detail_*.png.

#include "youth/youth_fixture.h"

#include "pages/youth/content/youth_content_detail_dialog.h"
#include "pages/youth/venues/youth_venue_detail_dialog.h"
#include "utils/motion_preferences.h"

#include <QScrollArea>
#include <QScrollBar>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Fills the fake service once with content 7 and venue 8; all pictures in both appearances use
// this pair.
class YouthDetailScreensTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // Without animations a picture cannot catch a dialog halfway through a movement. TearDown
        // withdraws the override, which is static.
        MotionPreferences::overrideDisableAnimations(true);
        signIn();
        // Nearly every field has a value, so the page shows its parts together: quota, dates,
        // notice and a description with heading, bold text and list. Its venueId is the venue
        // added below.
        youth->addContent({{"id", 7},
                           {"contentNo", "YV2026050107"},
                           {"contentType", "voucher"},
                           {"contentTypeText", "兑换券"},
                           {"title", "周末青年电影放映会观影券"},
                           {"operatorName", "共青团天河区委员会"},
                           {"official", true},
                           {"recommended", true},
                           {"venueId", 8},
                           {"venueName", "天河青年之家"},
                           {"cityName", "广州市"},
                           {"districtName", "天河区"},
                           {"address", "天河路 1 号青年广场 3 楼"},
                           {"acquisitionType", "points"},
                           {"pointsValue", 20},
                           {"totalQuota", 100},
                           {"remainingQuota", 37},
                           {"effectiveStatus", "available"},
                           {"effectiveStatusText", "可兑换"},
                           {"canAcquire", true},
                           {"availableStartAt", "2026-05-01T09:00:00"},
                           {"availableEndAt", "2026-05-31T21:00:00"},
                           {"exchangeContent", "凭券观影一次，含饮品一份"},
                           {"notice", "请提前 15 分钟到场"},
                           {"detailHtml", "<h3>活动介绍</h3><p>每周六晚放映青年题材电影，<b>映后交流</b>。</p>"
                                          "<ul><li>地点：青年广场</li><li>时长：约两小时</li></ul>"}});
        // The voucher listed here carries id 7, the same item as above, so the two dialogs agree.
        // One voucher and one activity give both lists a row.
        youth->addVenue({{"id", 8},
                         {"venueName", "天河青年之家"},
                         {"venueTypeName", "青年之家"},
                         {"official", true},
                         {"operatorName", "共青团天河区委员会"},
                         {"cityName", "广州市"},
                         {"districtName", "天河区"},
                         {"address", "天河路 1 号青年广场 3 楼"},
                         {"summary", "面向青年开放的学习、交流与活动空间。"},
                         {"businessStatus", "open"},
                         {"businessStatusText", "营业中"},
                         {"facilityTags", {"自习室", "阅览室"}},
                         {"customTags", {"免费"}},
                         {"contactPhone", "020-12345678"},
                         {"notice", "五一假期正常开放"},
                         {"canAcquire", true},
                         {"vouchers", Json::array({{{"id", 7}, {"title", "周末青年电影放映会观影券"},
                                                    {"contentType", "voucher"}, {"acquisitionType", "points"},
                                                    {"pointsValue", 20}}})},
                         {"activities", Json::array({{{"id", 9}, {"title", "青年读书分享会"}, {"contentType", "activity"},
                                                      {"acquisitionType", "free"}}})},
                         {"detailHtml", "<p>场所提供免费自习座位与图书借阅。</p>"}});
    }
    void TearDown() override
    {
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
    }
    // Ends each scene. The extra time lets the closing finish, so the next dialog under the same
    // tag is not confused with the old one.
    void closeAll()
    {
        finishVoid(DialogLayer::dismissAll(false));
        advance(300);
    }
    // Waits until the dialog under the tag has ended its load, which includes ending in an error.
    // W has to be the content type that belongs to the tag. Nothing is returned; the picture taken
    // next shows the state reached.
    template<typename W>
    void settle(const char *tag)
    {
        testenv::waitUntil([&] {
            advance(50);
            W *content = dialogContent<W>(QString::fromLatin1(tag));
            return content && !content->loading();
        });
    }
};

} // namespace

// Seven pictures for each appearance, 14 in all. The test compares nothing; it only brings each
// dialog into the state to be pictured.
TEST_F(YouthDetailScreensTest, ContentAndVenueDetails)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        // Goes into the file names, so the dark round does not overwrite the light one.
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        YouthContentDetailDialog::open(7, [](qint64) {}, [] {});
        // The content and its data must be there before the picture and before the scroll area is
        // looked up below.
        settle<YouthContentDetailContent>(YouthContentDetailDialog::kTag);
        shoot(QStringLiteral("youth_content_detail_") + theme);
        // Scrolled to its end: the description as rich text.
        if (auto *content = dialogContent<YouthContentDetailContent>(QString::fromLatin1(YouthContentDetailDialog::kTag)))
            if (auto *scroll = content->findChild<QScrollArea *>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(QStringLiteral("youth_content_detail_description_") + theme);
        closeAll();

        YouthVenueDetailDialog::open(8, [](qint64) {});
        settle<YouthVenueDetailContent>(YouthVenueDetailDialog::kTag);
        shoot(QStringLiteral("youth_venue_detail_") + theme);
        closeAll();

        // Set before the dialog opens, because opening starts the request. Only the content
        // request fails.
        youth->faults[QStringLiteral("content")] = YouthService::Fault::badGateway;
        YouthContentDetailDialog::open(7, [](qint64) {}, [] {});
        // A failed load also ends the loading state, so the same wait serves for the error
        // picture.
        settle<YouthContentDetailContent>(YouthContentDetailDialog::kTag);
        shoot(QStringLiteral("youth_content_detail_error_") + theme);
        closeAll();
        // Cleared after each scene, otherwise the fault would carry over to the next one and to
        // the dark round.
        youth->faults.clear();

        // A held reply keeps the dialog in its loading state for as long as the picture needs.
        youth->faults[QStringLiteral("venue")] = YouthService::Fault::hold;
        YouthVenueDetailDialog::open(8, [](qint64) {});
        // A fixed time and not settle(): the load will not end here, so waiting for its end would
        // only run out.
        advance(300);
        shoot(QStringLiteral("youth_venue_detail_loading_") + theme);
        closeAll();
        youth->faults.clear();

        youth->faults[QStringLiteral("content")] = YouthService::Fault::hold;
        YouthContentDetailDialog::open(7, [](qint64) {}, [] {});
        // A fixed time again, for the same reason as with the venue.
        advance(300);
        shoot(QStringLiteral("youth_content_detail_loading_") + theme);
        closeAll();
        youth->faults.clear();

        // A refusal brings its own message from the service, so this error picture shows a given
        // text, unlike the bad gateway above.
        youth->faults[QStringLiteral("venue")] = YouthService::Fault::refusal;
        youth->refusalMessage = QStringLiteral("场所暂不开放");
        YouthVenueDetailDialog::open(8, [](qint64) {});
        settle<YouthVenueDetailContent>(YouthVenueDetailDialog::kTag);
        shoot(QStringLiteral("youth_venue_detail_error_") + theme);
        closeAll();
        youth->faults.clear();
    }
}
