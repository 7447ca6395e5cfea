// The venue detail against the fake service: a guest reads it, following changes the
// shown state only after the reply, the info rows and content sections, reloads on a
// content change, and telephone and map links that fall back to the clipboard.

#include "youth/youth_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/venues/youth_links.h"
#include "pages/youth/venues/youth_venue_detail_dialog.h"
#include "platform/external_url_opener.h"
#include "utils/motion_preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// The venue the tests start from; some change fields before adding it. 阅览室 stands in both
// facilityTags and customTags, and districtName is empty, which lets the first test check
// duplicate tags and gaps in the address.
Json youthVenueJson(qint64 id)
{
    return Json{{"id", id},
                {"venueName", "天河青年之家"},
                {"venueTypeName", "青年之家"},
                {"official", true},
                {"operatorName", "共青团天河区委员会"},
                {"cityName", "广州市"},
                {"districtName", ""},
                {"address", "天河路 1 号"},
                {"businessStatus", "open"},
                {"businessStatusText", "营业中"},
                {"facilityTags", {"自习室", "阅览室"}},
                {"customTags", {"阅览室", "免费"}},
                {"contactPhone", "020-12345678"},
                {"canAcquire", true},
                {"services", Json::array()},
                {"vouchers", Json::array({{{"id", 71}, {"title", "观影券"}, {"contentType", "voucher"}}})},
                {"activities", Json::array({{{"id", 72}, {"title", "读书会"}, {"contentType", "activity"}}})},
                {"detailHtml", "<p>场所介绍</p>"}};
}

class YouthVenueDetailTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // The override is static and outlives the test object, so TearDown has to clear it again
        // with nullopt.
        MotionPreferences::overrideDisableAnimations(true);
    }
    void TearDown() override
    {
        // The last test installs an opener that holds references to its own local variables. Those
        // are gone by now, so it must be replaced before anything else asks for a URL.
        ExternalUrlOpener::setOpener({});
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
    }
    // Polls by moving time on 50 at a step and then testing the predicate, so even a condition
    // that already holds costs one step.
    bool settle(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(50);
            return predicate();
        });
    }
    // Opens the dialog with callbacks that record into the two lists below, then waits for the
    // first load to end. The wait is only an EXPECT, so a failed open can still return null;
    // callers need their own ASSERT before using the pointer.
    YouthVenueDetailContent *open(qint64 id)
    {
        YouthVenueDetailDialog::open(id, [this](qint64 contentId) { openedContents.append(contentId); },
                                     [this](bool followed) { followChanges.append(followed); });
        YouthVenueDetailContent *content = nullptr;
        EXPECT_TRUE(settle([&] {
            // Looked up again on each poll, because the content may not exist yet on the first
            // ones.
            content = dialogContent<YouthVenueDetailContent>(QString::fromLatin1(YouthVenueDetailDialog::kTag));
            return content && !content->loading();
        }));
        return content;
    }
    QList<qint64> openedContents;
    QList<bool> followChanges;
};

} // namespace

TEST_F(YouthVenueDetailTest, AGuestReadsTheVenue)
{
    youth->addVenue(youthVenueJson(8));
    YouthVenueDetailContent *content = open(8);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->detail());
    EXPECT_EQ(content->followAction()->params().label, QStringLiteral("关注场所"));
    QStringList tags;
    for (YouthTag *tag : content->tags()->tags()) tags.append(tag->text());
    // The order is type, official mark, status, facility tags, custom tags. 阅览室 comes from both
    // lists but shows once, at its first place: 3 + 2 + 2 - 1 gives six tags.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("青年之家"), QStringLiteral("官方认证"), QStringLiteral("营业中"),
                                 QStringLiteral("自习室"), QStringLiteral("阅览室"), QStringLiteral("免费")}));
    // The empty district is left out of the joined address without a second space in its place.
    EXPECT_EQ(content->infoSection()->valueOf(QStringLiteral("详细地址")), QStringLiteral("广州市 天河路 1 号"));
    ASSERT_NE(content->mapAction(), nullptr);
    // The empty services array gets no section, so only vouchers and activities have titles.
    EXPECT_EQ(content->contentSectionTitles(), (QStringList{QStringLiteral("兑换券"), QStringLiteral("精彩活动")}));
    ASSERT_EQ(content->contentCards().size(), 2);
    // Cards are numbered across the sections: index 0 is voucher 71, index 1 is activity 72.
    // Activating one hands its id to the callback given to open().
    content->contentCards()[1]->activate();
    EXPECT_EQ(openedContents, QList<qint64>{72});
    ASSERT_NE(content->richText(), nullptr);
    EXPECT_EQ(YouthVenueDetailContent::mapKeyword(*content->detail()), QStringLiteral("天河青年之家 广州市 天河路 1 号"));
}

TEST_F(YouthVenueDetailTest, NoAddressNoNavigation)
{
    Json venue = youthVenueJson(9);
    venue["address"] = "";
    venue["districtName"] = "天河区";
    youth->addVenue(venue);
    YouthVenueDetailContent *content = open(9);
    ASSERT_NE(content, nullptr);
    // The city and district still fill the address row below, but without a street address there
    // is no map action.
    EXPECT_EQ(content->mapAction(), nullptr);
    EXPECT_EQ(content->infoSection()->valueOf(QStringLiteral("详细地址")), QStringLiteral("广州市 天河区"));
}

TEST_F(YouthVenueDetailTest, FollowingChangesTheStateOnlyAfterTheReply)
{
    signIn();
    youth->addVenue(youthVenueJson(10));
    YouthVenueDetailContent *content = open(10);
    ASSERT_NE(content, nullptr);
    // A held reply waits in heldReplies() until the test releases it, which makes the state
    // between request and answer observable.
    youth->faults[QStringLiteral("follow")] = YouthService::Fault::hold;
    content->followAction()->activate();
    // The request must have reached the service first; otherwise the checks below could pass
    // before anything was sent.
    ASSERT_TRUE(settle([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(content->followRunning());
    EXPECT_FALSE(content->followed());
    EXPECT_EQ(content->followAction()->params().label, QStringLiteral("关注场所"));
    // A reply that is not a boolean counts as done.
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", Json("yes")));
    ASSERT_TRUE(settle([&] { return !content->followRunning(); }));
    EXPECT_TRUE(content->followed());
    EXPECT_EQ(content->followAction()->params().label, QStringLiteral("取消关注"));
    // The callback ran exactly once, with the new state.
    EXPECT_EQ(followChanges, QList<bool>{true});
    EXPECT_EQ(toast(), QStringLiteral("已关注该场所"));
}

TEST_F(YouthVenueDetailTest, AGuestWhoFollowsAlreadyIsToldSoAfterTheLogin)
{
    youth->addVenue(youthVenueJson(14));
    YouthVenueDetailContent *content = open(14);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->followAction()->params().label, QStringLiteral("关注场所"));
    const QString loginTag = QString::fromLatin1(youth_login_tags::kVenueFollow);
    content->followAction()->activate();
    ASSERT_TRUE(settle([&] { return DialogLayer::isShowing(loginTag); }));
    // The account followed the venue elsewhere; after the login the reload says so.
    youth->setFollowed(14, true);
    // Counted before signIn(), so that a reload started by the login falls after this reading.
    const int loads = youth->hits.value(QStringLiteral("venue"));
    // The account is in place before the login dialog closes. Closing the same dialog without an
    // account, as at the end of this test, starts no follow.
    signIn();
    DialogLayer::find(loginTag).close();
    ASSERT_TRUE(settle([&] { return toast() == QStringLiteral("已关注该场所"); }));
    EXPECT_EQ(youth->hits.value(QStringLiteral("venue")), loads + 1) << "reloaded once after the login";
    EXPECT_TRUE(content->followed());
    EXPECT_EQ(content->followAction()->params().label, QStringLiteral("取消关注"));
    EXPECT_EQ(youth->hits.value(QStringLiteral("follow")), 0) << "no request when it is so already";
    EXPECT_TRUE(followChanges.isEmpty());

    // Declining the login changes nothing.
    finishVoid(account->clear());
    // The event is fired by hand, and the reload it may start has to end before the action is used
    // again.
    eventBus.fire(LogoutSuccessEvent{});
    ASSERT_TRUE(settle([&] { return !content->loading(); }));
    content->followAction()->activate();
    ASSERT_TRUE(settle([&] { return DialogLayer::isShowing(loginTag); }));
    DialogLayer::find(loginTag).close();
    // Gives a request that should not exist time to arrive before the count is read. The count
    // runs from the start of the test, so zero covers both attempts.
    advance(500);
    EXPECT_EQ(youth->hits.value(QStringLiteral("follow")), 0);
    EXPECT_FALSE(content->followRunning());
}

TEST_F(YouthVenueDetailTest, AnAccountSwitchDuringAFollowDropsItsAnswer)
{
    accounts->addAccount(QStringLiteral("13800000022"), QStringLiteral("pw"), {{"id", 22}, {"nick", "白露"}});
    signIn();
    youth->addVenue(youthVenueJson(15));
    YouthVenueDetailContent *content = open(15);
    ASSERT_NE(content, nullptr);
    youth->faults[QStringLiteral("follow")] = YouthService::Fault::hold;
    content->followAction()->activate();
    // The request has to be under way for the first account before the second one takes over.
    ASSERT_TRUE(settle([&] { return service->heldReplies().size() == 1; }));
    // Another account comes in; no logout event reaches the dialog, only the user check.
    finishVoid(account->clear());
    account = testenv::restoreAccount(22, accounts->issueToken(22));
    advance(3000);
    // Read after the switch and the 3000 step, so the comparison at the end sees only what the
    // late reply does.
    const QString before = toast();
    youth->faults.clear();
    // The reply itself is a plain success. If the state stays unfollowed, it is the account change
    // that made the dialog drop it.
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", Json(true)));
    // Dropping the answer must still end the running state, or the action would stay busy.
    ASSERT_TRUE(settle([&] { return !content->followRunning(); }));
    EXPECT_FALSE(content->followed());
    EXPECT_TRUE(followChanges.isEmpty());
    EXPECT_EQ(toast(), before);
}

TEST_F(YouthVenueDetailTest, AContentChangeReloads)
{
    youth->addVenue(youthVenueJson(11));
    YouthVenueDetailContent *content = open(11);
    ASSERT_NE(content, nullptr);
    const int before = youth->hits.value(QStringLiteral("venue"));
    eventBus.fire(YouthContentChangedEvent{});
    // Lets the reload begin without giving it time to finish, so loading() can be seen as true.
    advance(0);
    EXPECT_TRUE(content->loading());
    ASSERT_TRUE(settle([&] { return !content->loading(); }));
    EXPECT_EQ(youth->hits.value(QStringLiteral("venue")), before + 1);
}

TEST_F(YouthVenueDetailTest, TelephoneAndMapFallBackToTheClipboard)
{
    youth->addVenue(youthVenueJson(12));
    YouthVenueDetailContent *content = open(12);
    ASSERT_NE(content, nullptr);
    QList<QUrl> asked;
    bool accept = true;
    // Holds asked and accept by reference: setting accept to false further down changes the answer
    // without installing a new opener.
    ExternalUrlOpener::setOpener([&](const QUrl &url) {
        asked.append(url);
        return accept;
    });
    content->callAction()->activate();
    content->mapAction()->activate();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].scheme(), QStringLiteral("tel"));
    EXPECT_EQ(asked[0].path(), QStringLiteral("020-12345678"));
    EXPECT_EQ(asked[1].scheme(), QStringLiteral("https"));
    EXPECT_EQ(asked[1].host(), youth_links::defaultMapHost());
    EXPECT_EQ(asked[1].path(), QStringLiteral("/search"));
    EXPECT_TRUE(asked[1].toString(QUrl::FullyEncoded).endsWith(QStringLiteral("&view=map")));
    // %E5%A4%A9 is 天, the first character of the keyword in UTF-8. The next check shows that
    // spaces are sent as plus signs: " 1 号" becomes +1+%E5%8F%B7.
    EXPECT_TRUE(asked[1].toString(QUrl::FullyEncoded).contains(QStringLiteral("keyword=%E5%A4%A9")));
    EXPECT_TRUE(asked[1].toString(QUrl::FullyEncoded).contains(QStringLiteral("+1+%E5%8F%B7")));

    // From here the opener still records the URL but reports failure, which is what sends both
    // actions to the clipboard.
    accept = false;
    content->callAction()->activate();
    advance(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("020-12345678"));
    EXPECT_EQ(toast(), QStringLiteral("系统无法拨号，号码已复制"));
    advance(3000);
    content->mapAction()->activate();
    advance(0);
    // The copied text is the whole map keyword, venue name included, and not just the address row.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("天河青年之家 广州市 天河路 1 号"));
    EXPECT_EQ(toast(), QStringLiteral("地图无法打开，场所地址已复制"));
}
