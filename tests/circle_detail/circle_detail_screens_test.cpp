// The post detail's screens in both appearances:
// build/shots/circle_detail_{loading,missing,published,rejected,hidden_manager,poll_voted}_{light,dark}.png,
// and the keys: Escape closes the detail.

#include "circle_detail_fixture.h"

#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using fake::CircleDetailWorld;
using Json = CircleWorld::Json;

// Photographs the post detail in its states, light and dark, and checks that Escape closes it.
// SetUp seeds one post for each state. The screens test then sets the theme, the role and the
// service's behaviour before it hands each post to showAndShoot, which opens, waits, shoots and
// dismisses. The hold and failure switches on detailWorld outlive a single screen, so each is
// undone before a screen that needs an ordinary answer.
class CircleDetailScreensTest : public CircleDetailFixture {
protected:
    void SetUp() override
    {
        CircleDetailFixture::SetUp();
        addPost(1, [](Json &p) {
            p["title"] = "长篇连载第三年，我是怎么保持日更的";
            p["content"] =
                "写了三年，最大的体会是：日更靠的不是灵感，而是节奏。\n"
                "每天固定两个小时，先列大纲再动笔，卡文就先写对话。"
                "读者的评论是最好的动力，也是最好的校对。<b>不是标记</b>";
            p["topic"] = CircleWorld::topic(3, QStringLiteral("写作经验"));
            p["essence"] = true;
            p["author"] = CircleWorld::author(2, QStringLiteral("夜航船"), true);
            p["likeCount"] = 128;
            p["favoriteCount"] = 40;
            p["commentCount"] = 36;
            p["viewCount"] = 15800;
            Json images = Json::array();
            images.push_back(CircleWorld::image(1, 1));
            images.push_back(CircleWorld::image(2, 1, 100, 420));
            images.push_back(CircleWorld::image(3, 1));
            p["imageList"] = images;
            p["redPacket"] = CircleDetailWorld::redPacket(true);
            p["liked"] = true;
        });
        addPost(2, [](Json &p) {
            p["status"] = "3";
            p["reviewReason"] = "含有站外联系方式";
            p["author"] = CircleWorld::author(7, QStringLiteral("青山"));
        });
        addPost(3, [](Json &p) {
            p["status"] = "4";
            p["top"] = true;
        });
        addPost(5);
        addPost(4, [](Json &p) {
            // Two entries in myOptionIds show a vote for more than one option. The option counts
            // come to 7 + 2 + 5 = 14 while totalVoteCount is 12, so the total can't be taken for
            // the sum of the options.
            Json poll = CircleDetailWorld::poll(4, {QStringLiteral("开门见山"), QStringLiteral("先铺世界观"), QStringLiteral("悬念开场")}, true);
            poll["voted"] = true;
            poll["totalVoteCount"] = 12;
            poll["myOptionIds"] = Json::array({41, 43});
            poll["optionList"][0]["voteCount"] = 7;
            poll["optionList"][1]["voteCount"] = 2;
            poll["optionList"][2]["voteCount"] = 5;
            p["poll"] = poll;
            p["content"] = "";
        });
    }
    // Pass false for waitForLoad when the detail's answer is held back, since waiting for a load
    // would then fail the assertion.
    void showAndShoot(qint64 id, const QString &name, bool waitForLoad = true)
    {
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_NE(detail, nullptr);
        if (waitForLoad) {
            ASSERT_TRUE(loaded(detail));
        }
        shoot(name);
        // The hold is lifted only after the shot. Earlier, the loading state could give way to the
        // loaded post.
        detailWorld->holdDetail = false;
        testenv::await(DialogLayer::dismissAll(false));
        advance(6000); // the toasts of this screen are gone before the next one
        settle();
    }
};

TEST_F(CircleDetailScreensTest, Screens)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // The dark round starts after the light round has ended with role "1", so the role is
        // cleared again here.
        setRole(std::nullopt);
        detailWorld->holdDetail = true;
        showAndShoot(1, QStringLiteral("circle_detail_loading") + suffix, false);
        detailWorld->detailFailStatus = 404;
        showAndShoot(5, QStringLiteral("circle_detail_missing") + suffix);
        // Until this reset the 404 would also meet the posts opened next.
        detailWorld->detailFailStatus.reset();
        showAndShoot(1, QStringLiteral("circle_detail_published") + suffix);
        showAndShoot(2, QStringLiteral("circle_detail_rejected") + suffix);
        showAndShoot(4, QStringLiteral("circle_detail_poll_voted") + suffix);
        setRole(QStringLiteral("1"));
        showAndShoot(3, QStringLiteral("circle_detail_hidden_manager") + suffix);
    }
    setDark(false);
}

TEST_F(CircleDetailScreensTest, EscapeClosesTheDetailAndServiceTextStaysPlain)
{
    CirclePostDetailDialogContent *detail = open(1);
    ASSERT_TRUE(loaded(detail));
    // The cast checks that the widget found by name really is a CircleDetailText; any other type
    // gives null.
    auto *body = dynamic_cast<CircleDetailText *>(detail->header()->findChild<QWidget *>(QStringLiteral("circleDetailContent")));
    ASSERT_NE(body, nullptr);
    // The tags must survive in the plain text. Had the body been read as rich text, `<b>` would
    // have become formatting and vanished from it.
    EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("<b>不是标记</b>")));
    EXPECT_TRUE(body->isReadOnly());
    QTest::keyClick(detail, Qt::Key_Escape);
    advance(400);
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("circle_post_detail_dialog_1")).isOpen());
}

} // namespace
} // namespace circletest
