// The user panel's "我的消息" from the bookshelf, the community tab never shown: the
// listener installed at start-up shows the community tab, whose page is built by that
// switch, and its messages open over it; asked again with the page there, they open again.

#include "main_page_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/messages/circle_messages_request.h"
#include "pages/circle/messages/circle_message_dialog.h"
#include "pages/main/user_panel/user_panel_actions.h"
#include "pages/main/widgets/main_left_bar.h"

#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

class MainPageMessagesRequestTest : public MainPageFixture {
protected:
    static bool messagesShowing() { return DialogLayer::isShowing(QString::fromLatin1(CircleMessageDialog::kTag)); }
};

TEST_F(MainPageMessagesRequestTest, MyMessagesOpensTheCommunityTabAndItsMessagesBeforeTheTabWasShown)
{
    logIn();
    int built = 0;
    MainPage::setTabFactory(MainPageLogic::kCircleTab, [&built] {
        ++built;
        return new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
    });
    CircleMessagesRequest::install();
    openPage();
    ASSERT_NE(page->tabs()->currentIndex(), MainPageLogic::kCircleTab) << "the test starts on the bookshelf";
    ASSERT_EQ(built, 0);

    UserPanelActions::messages();
    EXPECT_TRUE(untilAdvancing([] { return messagesShowing(); })) << "the messages open though the tab was never shown";
    EXPECT_EQ(page->tabs()->currentIndex(), MainPageLogic::kCircleTab) << "over the community tab";
    EXPECT_EQ(built, 1);

    testenv::await(DialogLayer::dismissAll(false));
    advance(500);
    ASSERT_FALSE(messagesShowing());
    EXPECT_FALSE(CircleMessagesRequest::take()) << "the request was answered once";

    // With the page there and another tab shown, the same row opens them again.
    QTest::mouseClick(page->leftBar()->entry(MainPageLogic::kBookshelfTab), Qt::LeftButton);
    settle();
    ASSERT_EQ(page->tabs()->currentIndex(), MainPageLogic::kBookshelfTab);
    UserPanelActions::messages();
    EXPECT_TRUE(untilAdvancing([] { return messagesShowing(); }));
    EXPECT_EQ(built, 1);
    testenv::await(DialogLayer::dismissAll(false));
    advance(500);
}

} // namespace
} // namespace mainpagetest
