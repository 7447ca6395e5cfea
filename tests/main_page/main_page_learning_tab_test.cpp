// The left bar's "学习成长" with the learning page registered as that tab's page (as
// start-up does): the tab shows the learning centre and asks for its home once.

#include "main_page_fixture.h"

#include "fake_service/fake_learning.h"
#include "pages/learning/learning_page.h"
#include "pages/learning/learning_page_logic.h"
#include "pages/main/widgets/main_left_bar.h"
#include "widget/account/account_refresh_scope.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

class MainPageLearningTabTest : public MainPageFixture {};

TEST_F(MainPageLearningTabTest, TheLearningEntryShowsTheLearningCentre)
{
    fake::LearningService learning(*service);
    MainPage::setTabFactory(MainPageLogic::kLearningTab, [] { return new LearningPage; });
    openPage();
    auto *learningPage = dynamic_cast<LearningPage *>(page->tabPage(MainPageLogic::kLearningTab));
    ASSERT_NE(learningPage, nullptr) << "the learning page";
    settle();
    EXPECT_EQ(learning.homeRequests, 0) << "nothing before the tab is chosen";
    QTest::mouseClick(page->leftBar()->entry(MainPageLogic::kLearningTab), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->tabs()->currentIndex(), MainPageLogic::kLearningTab);
    EXPECT_TRUE(until([&] { return learningPage->logic()->home().has_value(); }));
    EXPECT_TRUE(learningPage->isVisible());
    settle();
    EXPECT_EQ(learning.homeRequests, 1);
}

} // namespace
} // namespace mainpagetest
