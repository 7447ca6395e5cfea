// The left bar's "青年之家" with the youth home registered as that tab's page (as
// start-up does): the tab shows the youth home and asks for its home record once.

#include "main_page_fixture.h"

#include "data/http/http_settings.h"
#include "fake_service/fake_youth.h"
#include "pages/main/widgets/main_left_bar.h"
#include "pages/youth/youth_home_logic.h"
#include "pages/youth/youth_home_page.h"
#include "widget/account/account_refresh_scope.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

class MainPageYouthTabTest : public MainPageFixture {};

TEST_F(MainPageYouthTabTest, TheYouthEntryShowsTheYouthHome)
{
    fake::YouthService youth(*service, HttpSettings::signingSecret());
    MainPage::setTabFactory(MainPageLogic::kYouthHomeTab, [] { return new YouthHomePage; });
    openPage();
    auto *youthPage = dynamic_cast<YouthHomePage *>(page->tabPage(MainPageLogic::kYouthHomeTab));
    ASSERT_NE(youthPage, nullptr) << "the youth home, not a blank page";
    settle();
    EXPECT_TRUE(youth.hits.isEmpty()) << "nothing before the tab is chosen";
    QTest::mouseClick(page->leftBar()->entry(MainPageLogic::kYouthHomeTab), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->tabs()->currentIndex(), MainPageLogic::kYouthHomeTab);
    EXPECT_TRUE(until([&] { return youthPage->logic()->home().has_value(); }));
    EXPECT_TRUE(youthPage->isVisible());
    settle();
    EXPECT_EQ(youth.hits.value(QStringLiteral("home")), 1);
    EXPECT_EQ(youthPage->body(), YouthHomePage::Body::content);
    shoot(QStringLiteral("main_page_youth_home"));
}

} // namespace
} // namespace mainpagetest
