// The registered pages of the tabs not shown at start are built when their tab is first
// shown (start-up builds only the current tab's), once, and a page asked for before that
// is built hidden and then shown in its tab.

#include "main_page_fixture.h"

#include "pages/main/widgets/main_left_bar.h"
#include "widget/account/account_refresh_scope.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

class MainPageLazyTabsTest : public MainPageFixture {
protected:
    void SetUp() override
    {
        MainPageFixture::SetUp();
        for (const int tab : {MainPageLogic::kCircleTab, MainPageLogic::kSpellingTab, MainPageLogic::kLearningTab,
                              MainPageLogic::kYouthHomeTab}) {
            MainPage::setTabFactory(tab, [this, tab] {
                ++built[tab];
                auto *pageOfTab = new QWidget;
                pageOfTab->setObjectName(QStringLiteral("tab%1").arg(tab));
                return pageOfTab;
            });
        }
    }
    void show(int tab)
    {
        QTest::mouseClick(page->leftBar()->entry(tab), Qt::LeftButton);
        settle();
        ASSERT_EQ(page->tabs()->currentIndex(), tab);
    }

    QMap<int, int> built;
};

TEST_F(MainPageLazyTabsTest, AHiddenTabsPageIsBuiltWhenTheTabIsFirstShown)
{
    openPage();
    EXPECT_TRUE(built.isEmpty()) << "no hidden tab's page is built at start";

    show(MainPageLogic::kCircleTab);
    EXPECT_EQ(built.value(MainPageLogic::kCircleTab), 1);
    QWidget *circle = page->tabPage(MainPageLogic::kCircleTab);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->objectName(), QStringLiteral("tab%1").arg(MainPageLogic::kCircleTab));
    EXPECT_TRUE(circle->isVisible());
    EXPECT_TRUE(page->scopeAt(MainPageLogic::kCircleTab)->isAncestorOf(circle));
    EXPECT_EQ(AccountRefreshScope::nearest(circle), page->scopeAt(MainPageLogic::kCircleTab));
    EXPECT_EQ(built.value(MainPageLogic::kSpellingTab), 0);

    // Leaving and coming back keeps the page.
    show(MainPageLogic::kBookshelfTab);
    show(MainPageLogic::kCircleTab);
    EXPECT_EQ(built.value(MainPageLogic::kCircleTab), 1);
    EXPECT_EQ(page->tabPage(MainPageLogic::kCircleTab), circle);

    // Asked for while hidden: built then, and shown with its tab later.
    QWidget *youth = page->tabPage(MainPageLogic::kYouthHomeTab);
    ASSERT_NE(youth, nullptr);
    EXPECT_EQ(built.value(MainPageLogic::kYouthHomeTab), 1);
    EXPECT_FALSE(youth->isVisible());
    show(MainPageLogic::kYouthHomeTab);
    EXPECT_EQ(built.value(MainPageLogic::kYouthHomeTab), 1);
    EXPECT_TRUE(youth->isVisible());
}

} // namespace
} // namespace mainpagetest
