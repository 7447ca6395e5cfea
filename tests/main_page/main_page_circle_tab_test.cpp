// The left bar's "网文社区" with the community page registered as that tab's page (as
// start-up does): the tab shows the community home and its feed.

#include "main_page_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/main/widgets/main_left_bar.h"
#include "widget/account/account_refresh_scope.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

using J = nlohmann::ordered_json;

class MainPageCircleTabTest : public MainPageFixture {};

TEST_F(MainPageCircleTabTest, TheCommunityEntryShowsTheCommunityFeed)
{
    J list = J::array();
    for (int id = 1; id <= 2; ++id)
        list.push_back({{"id", id}, {"title", "帖子" + std::to_string(id)}, {"status", "2"}, {"viewCount", 3}});
    // Set before the page opens, so the first request for the list already finds its two posts.
    service->route("POST", "/app/circle/post/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"), J{{"currentPage", 1}, {"totalPage", 1}, {"list", list}}));
    // The factory has to be registered before openPage for the tab to hold a CirclePage; the cast
    // below checks that it does.
    MainPage::setTabFactory(MainPageLogic::kCircleTab, [] { return new CirclePage(std::make_shared<CircleCommunityDialogOpeners>()); });
    openPage();
    auto *circle = dynamic_cast<CirclePage *>(page->tabPage(MainPageLogic::kCircleTab));
    ASSERT_NE(circle, nullptr) << "the community page";
    // Goes through the real bar entry, so the link from click to tab index is tested too.
    QTest::mouseClick(page->leftBar()->entry(MainPageLogic::kCircleTab), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->tabs()->currentIndex(), MainPageLogic::kCircleTab);
    // The reply arrives over a socket, so settling once is not enough; until keeps the event loop
    // turning until both posts are listed.
    EXPECT_TRUE(until([&] { return circle->listedPosts().size() == 2; }));
    EXPECT_TRUE(circle->isVisible());
}

} // namespace
} // namespace mainpagetest
