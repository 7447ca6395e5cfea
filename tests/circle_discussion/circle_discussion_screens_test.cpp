// The post detail's comments, support, menus, reports and moderation in both
// appearances: build/shots/circle_{detail_comments,support,supporters,menu_list,
// menu_detail,report_list,report_detail,reason,manage,mute}_{light,dark}.png; Enter
// confirms and Escape closes the support and mute dialogs.

#include "circle_discussion_fixture.h"

#include "pages/circle/post_detail/widgets/circle_post_detail_support.h"
#include "pages/circle/moderation/circle_post_manage_dialog.h"
#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/promotion/circle_promotion_reason_dialog.h"
#include "pages/circle/moderation/circle_report_dialog.h"
#include "pages/circle/profile/circle_supporter_list_dialog.h"

#include <QLineEdit>

#include "pages/circle/kit/circle_overlay_menu.h"
#include <QTest>

namespace circletest {
namespace {

// Post 1 with six comments serves each test below. The three screen tests walk light and then dark
// on the same post and add the matching suffix to the shot names, so a screen leaves one picture
// per appearance; the last test only checks a key.
class CircleDiscussionScreensTest : public CircleDiscussionFixture {
protected:
    void SetUp() override
    {
        CircleDiscussionFixture::SetUp();
        addDiscussedPost(
            1, 6,
            [](Json &p) {
                p["title"] = "长篇连载第三年，我是怎么保持日更的";
                p["content"] = "写了三年，最大的体会是：日更靠的不是灵感，而是节奏。";
                p["supportCount"] = 260;
                p["supportUserCount"] = 9;
                // The post carries its own supporters and the list route gets the same nine again
                // further down, by the same formula: users 101 to 109 with 10 to 90 points. A
                // change to one loop belongs in the other too, or the detail and the list would
                // disagree in the shots.
                Json list = Json::array();
                for (int i = 1; i <= 9; ++i) list.push_back(fake::CircleWorld::supporter(i, 100 + i, 10 * i));
                p["supporterList"] = list;
            },
            2);
        // commentsOf() gives a reference, so these edits change the world itself, before a detail
        // has read it.
        QList<Json> &comments = world->commentsOf(1);
        comments[0]["top"] = true;
        comments[0]["supportCount"] = 12;
        comments[0]["myReaction"] = 1;
        comments[1]["author"] = fake::CircleWorld::author(1, QStringLiteral("夜航船"), true);
        comments[1]["content"] = "谢谢大家的支持，明天继续更新<b>不是标记</b>";
        // Without richContent the plain text above is all this comment has, and the picture tells
        // whether its tag is drawn as characters.
        comments[1]["richContent"] = nullptr;
        QList<Json> supporters;
        for (int i = 1; i <= 9; ++i) supporters.append(fake::CircleWorld::supporter(i, 100 + i, 10 * i));
        world->setSupporters(1, supporters);
    }
};

TEST_F(CircleDiscussionScreensTest, Screens)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        CirclePostDetailOptions options;
        options.postId = 1;
        options.scrollToComments = true;
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_TRUE(commentsSettled(detail));
        advance(400);
        // Index 1 reads the loaded state and needs at least two comments there, so this has to
        // follow the wait above.
        detail->logic().prepareReply(detail->logic().state().comments.at(1));
        advance(0);
        shoot(QStringLiteral("circle_detail_comments") + suffix);

        detail->scrollView()->verticalScrollBar()->setValue(0);
        advance(50);
        circle_detail::showSupportAuthorDialog(detail->logic());
        advance(0);
        auto *panel = dynamic_cast<CircleSupportAuthorPanel *>(DialogLayer::find(detail->logic().supportDialogTag()).content());
        ASSERT_TRUE(panel);
        // Picking a chip only changes the panel; nothing is confirmed in this test, so no tip goes
        // out before Escape.
        panel->pick(50);
        shoot(QStringLiteral("circle_support") + suffix);
        QTest::keyClick(panel->field(), Qt::Key_Escape);
        // The dialog is looked up only after its closing has had time to run; asked at once, the
        // tag could still find it.
        advance(400);
        EXPECT_FALSE(DialogLayer::find(detail->logic().supportDialogTag()).content()) << "Escape closes";

        CircleSupporterListDialog list;
        list.postId = 1;
        list.dialogs = dialogs;
        list.show();
        advance(0);
        auto *content = dynamic_cast<CircleSupporterListContent *>(DialogLayer::find(CircleSupporterListDialog::tagFor(1)).content());
        ASSERT_TRUE(content);
        // The list loads after show(), so a shot taken now could show the wait instead of the nine
        // rows.
        ASSERT_TRUE(until([&] { return !content->loading(); }));
        shoot(QStringLiteral("circle_supporters") + suffix);
        // The dark pass opens post 1 again under the same tags, so the layer has to be empty
        // first, and what still runs gets time to end.
        testenv::await(DialogLayer::dismissAll(false));
        advance(6000);
        settle();
    }
}

TEST_F(CircleDiscussionScreensTest, MenuAndReportScreens)
{
    // The page owns the anchor, so one anchor serves both passes and outlives the menus opened
    // from it.
    auto *anchor = new QWidget(layer->page());
    anchor->setGeometry(900, 120, 30, 30);
    anchor->show();
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const auto post = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(1)));
        // The list menu needs no open detail: the post comes straight from the world's JSON and
        // the callbacks are left empty.
        CirclePostActionUtil::showPostMoreMenu(anchor, anchor, std::nullopt, post, {}, {});
        advance(0);
        shoot(QStringLiteral("circle_menu_list") + suffix);
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);

        CirclePostDetailDialogContent *detail = open(1);
        ASSERT_TRUE(commentsSettled(detail));
        QTest::mouseClick(detail->moreButton(), Qt::LeftButton);
        advance(0);
        shoot(QStringLiteral("circle_menu_detail") + suffix);
        // Only the menu goes, by its current tag. The detail has to stay, since the report below
        // is opened through its logic.
        testenv::await(DialogLayer::dismiss(CircleOverlayUtil::currentTag()));
        advance(0);

        detail->logic().showReportDialog(1, QStringLiteral("post"), QStringLiteral("投诉帖子"));
        advance(0);
        auto *report = dynamic_cast<CircleReportDialogContent *>(DialogLayer::find(CircleReportDialog::detailTag(1)).content());
        ASSERT_TRUE(report);
        report->selectReason(QStringLiteral("other"));
        report->descriptionField()->textCursor().insertText(QStringLiteral("标题党，内容与标题不符"));
        shoot(QStringLiteral("circle_report_detail") + suffix);
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);

        CirclePostActionUtil::showReportDialog(2, QStringLiteral("user"), QStringLiteral("投诉用户"));
        advance(0);
        shoot(QStringLiteral("circle_report_list") + suffix);
        QWidget *listReport = DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content();
        ASSERT_TRUE(listReport);
        QTest::keyClick(listReport, Qt::Key_Escape);
        advance(400);
        EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content()) << "Escape closes";

        // choose() ends with the user's choice, and nobody chooses here. Awaiting it would hold
        // the test, so it runs detached while the shot is taken.
        core::spawnDetached(CirclePromotionReasonDialog::choose(), QStringLiteral("shot"));
        advance(0);
        shoot(QStringLiteral("circle_reason") + suffix);
        testenv::await(DialogLayer::dismissAll(false));
        advance(6000);
        settle();
    }
}

TEST_F(CircleDiscussionScreensTest, ModerationScreens)
{
    // The role comes before open(), so the detail is built for it and the manage button can be
    // clicked below.
    setRole(QStringLiteral("1"));
    // A reference again: both flags are set once and hold for the light and the dark pass.
    Json &post = world->postById(1);
    post["top"] = true;
    post["feedSelfOnly"] = true;
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        CirclePostDetailDialogContent *detail = open(1);
        ASSERT_TRUE(commentsSettled(detail));
        ASSERT_TRUE(detail->manageButton()->isVisible());
        QTest::mouseClick(detail->manageButton(), Qt::LeftButton);
        advance(0);
        auto *manage = dynamic_cast<CirclePostManagePanel *>(DialogLayer::find(detail->logic().manageDialogTag()).content());
        ASSERT_TRUE(manage);
        shoot(QStringLiteral("circle_manage") + suffix);

        // The mute panel opens on top while the manage panel stays, so two tags are live and
        // Escape has to pick the upper one.
        QTest::mouseClick(manage->tile(QStringLiteral("禁言作者")), Qt::LeftButton);
        advance(0);
        auto *mute = dynamic_cast<CirclePostMutePanel *>(DialogLayer::find(detail->logic().muteDialogTag()).content());
        ASSERT_TRUE(mute);
        shoot(QStringLiteral("circle_mute") + suffix);
        QTest::keyClick(mute->field(), Qt::Key_Escape);
        advance(400);
        EXPECT_FALSE(DialogLayer::find(detail->logic().muteDialogTag()).content()) << "Escape closes the mute dialog";
        EXPECT_TRUE(DialogLayer::find(detail->logic().manageDialogTag()).content()) << "and only it";
        QTest::mouseClick(manage->closeButton(), Qt::LeftButton);
        advance(400);
        EXPECT_FALSE(DialogLayer::find(detail->logic().manageDialogTag()).content()) << "关闭 closes";
        testenv::await(DialogLayer::dismissAll(false));
        advance(6000);
        settle();
    }
}

TEST_F(CircleDiscussionScreensTest, EnterConfirmsTheSupportDialog)
{
    CirclePostDetailDialogContent *detail = open(1);
    ASSERT_TRUE(commentsSettled(detail));
    circle_detail::showSupportAuthorDialog(detail->logic());
    advance(0);
    auto *panel = dynamic_cast<CircleSupportAuthorPanel *>(DialogLayer::find(detail->logic().supportDialogTag()).content());
    ASSERT_TRUE(panel);
    // The typed 3 has to win over the panel's default of 10, which an untouched field would send.
    panel->field()->insert(QStringLiteral("3"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !interactions->supportBodies.isEmpty(); }));
    EXPECT_EQ(interactions->supportBodies.first(), (Json{{"gold", 3}}));
}

} // namespace
} // namespace circletest
