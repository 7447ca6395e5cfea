// The search in both appearances:
// build/shots/circle_search_{intro,posts,topics,users,empty,updating,filter_menu}_{light,dark}.png;
// Escape closes the dialog.

#include "circle_search_fixture.h"

#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;

// Seeds data in which one keyword finds posts, topics and users, so a single submit followed by
// tab clicks fills each results screen.
class CircleSearchScreensTest : public CircleSearchFixture {
protected:
    void SetUp() override
    {
        CircleSearchFixture::SetUp();
        const QStringList titles{QStringLiteral("修仙文的境界体系怎么设计才不乱"), QStringLiteral("修仙小说开头三章的写法"),
                                 QStringLiteral("我的修仙文签约了，聊聊过程"), QStringLiteral("修仙题材还有市场吗")};
        for (int i = 0; i < titles.size(); ++i) {
            auto post = CircleWorld::post(i + 1, titles[i], 20 + i);
            post["summary"] = "写了三年，最大的体会是：日更靠的不是灵感，而是节奏。";
            post["topic"] = CircleWorld::topic(1, QStringLiteral("修仙小说"));
            world->addPost(post);
        }
        topics->topics = {fake::CircleTopicWorld::topic(1, QStringLiteral("修仙小说"), 12800, 342, {}, QStringLiteral("仙侠、修真与玄幻")),
                          fake::CircleTopicWorld::topic(2, QStringLiteral("修仙日常"))};
        social->addUser(7, QStringLiteral("青山修仙"), {}, {}, false);
        social->addUser(12, QStringLiteral("修仙晚风"), QStringLiteral("浙江-杭州"), QStringLiteral("写仙侠，日更三千"));
        social->addUser(13, QStringLiteral("修仙北辰"));
        // User 12 follows the signed-in user 7, who in turn follows 13, so the user rows show
        // different follow states beside the own row.
        profiles->follows[12] = {7};
        profiles->follows[7] = {13};
    }
};

TEST_F(CircleSearchScreensTest, Screens)
{
    // Both passes share one window and one set of worlds, so each has to end with the search
    // closed and no reply held.
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto *c = open();
        ASSERT_TRUE(c);
        shoot(QStringLiteral("circle_search_intro") + theme);
        submit(c, QStringLiteral("修仙"));
        settle(c);
        shoot(QStringLiteral("circle_search_posts") + theme);
        c->showFilterMenu();
        shoot(QStringLiteral("circle_search_filter_menu") + theme);
        // The content is used again below, so this Escape must take the menu and leave the search
        // open.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        advance(500);
        c->tabChips()[1]->click();
        settle(c);
        shoot(QStringLiteral("circle_search_topics") + theme);
        c->tabChips()[2]->click();
        settle(c);
        shoot(QStringLiteral("circle_search_users") + theme);
        // Holding the reply freezes the moment between asking and answering; without it the
        // updating state would be gone before the picture is taken.
        world->holdPages = true;
        c->tabChips()[0]->click();
        ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
        EXPECT_EQ(c->areaState(), QStringLiteral("updating"));
        shoot(QStringLiteral("circle_search_updating") + theme);
        // Holding ends before the release, so the searches that follow are answered directly.
        world->holdPages = false;
        for (const auto &h : service->heldReplies())
            if (h->isPending()) h->release(world->listReply(h->request()));
        settle(c);
        submit(c, QStringLiteral("不存在的词"));
        settle(c);
        EXPECT_EQ(c->emptyText(), QStringLiteral("没有找到相关帖子"));
        shoot(QStringLiteral("circle_search_empty") + theme);
        // Sent to the text field this time, with no menu open, so the key has to reach the dialog
        // from there.
        QTest::keyClick(c->field()->lineEdit(), Qt::Key_Escape);
        advance(500);
        EXPECT_FALSE(current()) << "Escape closes the search";
        testenv::await(DialogLayer::dismissAll(false));
        advance(3000);
        quiet();
    }
    // The theme outlives the fixture, so later tests get the light one back.
    setDark(false);
}

} // namespace
} // namespace circletest
