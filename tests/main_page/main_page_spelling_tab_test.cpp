// The left bar's "拼字房间" with the rooms tab registered as that tab's page (as start-up
// does): the tab shows the rooms; the notice jump "spellingRoomList"
// lands on it; and showing the tab loads the rooms once.

#include "main_page_fixture.h"

#include "core/locator.h"
#include "pages/main/widgets/main_left_bar.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/spelling_page.h"
#include "widget/account/account_refresh_scope.h"
#include "widget/app_jump_util.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

using J = nlohmann::ordered_json;

// Serves a list with one room and counts how often it is asked for, which lets the tests tell a
// tab that loads on being shown from one that loads early or twice.
class MainPageSpellingTabTest : public MainPageFixture {
protected:
    void SetUp() override
    {
        MainPageFixture::SetUp();
        service->route("GET", "/app/room/activeRoom/v2", [](const fake::Request &) {
            return fake::Reply::envelope(200, QStringLiteral("ok"), J{{"hasActiveRoom", false}, {"activeRoom", nullptr}});
        });
        // The handler writes to a member through `this`, so it may be called only while the
        // fixture exists. One room in the reply is why the tests wait for exactly one card.
        service->route("POST", "/app/room/list", [this](const fake::Request &) {
            ++listRequests;
            J room = {{"room", {{"id", 31}, {"name", "晨写"}, {"status", "1"}, {"mode", "1"}, {"target", 2000}}},
                      {"roomUserList", J::array()}};
            return fake::Reply::envelope(200, QStringLiteral("ok"),
                                         J{{"currentPage", 1}, {"pageSize", 20}, {"totalPage", 1}, {"totalCount", 1},
                                           {"list", J::array({room})}});
        });
        // The logic is registered before any page can be made, and the tab's factory is set before
        // openPage() builds the tabs.
        SpellingLogic::registerGlobal();
        MainPage::setTabFactory(MainPageLogic::kSpellingTab, [] { return new SpellingPage; });
    }
    void TearDown() override
    {
        MainPageFixture::TearDown();
        // Comes after the base tear-down, so the registered objects remain available while the
        // base is still taking things down.
        Get::removeAll();
    }
    // Needs an open page; gives null when the tab holds some other widget.
    SpellingPage *roomsTab() const
    {
        return dynamic_cast<SpellingPage *>(page->tabPage(MainPageLogic::kSpellingTab));
    }

    int listRequests = 0;
};

TEST_F(MainPageSpellingTabTest, TheRoomsEntryShowsTheRooms)
{
    logIn();
    openPage();
    SpellingPage *rooms = roomsTab();
    ASSERT_NE(rooms, nullptr) << "the rooms page";
    // Leaves time for an early request to happen before its absence is checked.
    advance(100);
    EXPECT_EQ(listRequests, 0) << "a hidden tab loads nothing";
    EXPECT_EQ(rooms->gridArea(), nullptr) << "a hidden tab builds nothing below its top bar";
    QTest::mouseClick(page->leftBar()->entry(MainPageLogic::kSpellingTab), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->tabs()->currentIndex(), MainPageLogic::kSpellingTab);
    EXPECT_TRUE(until([&] { return rooms->cards().size() == 1; }));
    EXPECT_TRUE(rooms->isVisible());
    // A second request could come late, so the count is read only after a further wait.
    advance(100);
    EXPECT_EQ(listRequests, 1) << "showing the tab loads once";
}

TEST_F(MainPageSpellingTabTest, TheNoticeJumpLandsOnTheRoomsTab)
{
    logIn();
    openPage();
    // If the rooms tab were already current, the jump below would prove nothing.
    ASSERT_NE(page->tabs()->currentIndex(), MainPageLogic::kSpellingTab);
    core::spawnDetached(AppJumpUtil::jumpTask(JumpTask{.jumpTarget = QStringLiteral("spellingRoomList")}),
                        QStringLiteral("test"));
    settle();
    // The jump runs detached and reports no result here, so its effect is polled for.
    EXPECT_TRUE(until([&] { return page->tabs()->currentIndex() == MainPageLogic::kSpellingTab; }));
    EXPECT_TRUE(until([&] { return roomsTab()->cards().size() == 1; }));
    EXPECT_TRUE(roomsTab()->isVisible());
}

} // namespace
} // namespace mainpagetest
