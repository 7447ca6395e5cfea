// How the running program reaches profiles and user lists: the community page's
// "个人主页" (toolbar and side card) opens the own profile and "黑名单管理" the block
// list, with the application's dialogs.

#include "circle_profile_screen_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"

#include <QAbstractButton>

namespace circletest {
namespace {

class CircleProfileWiringTest : public CircleProfileScreenFixture {
protected:
    void SetUp() override
    {
        CircleProfileScreenFixture::SetUp();
        showWindow();
        // Uses the application's own openers, not the recording double of the fixture, so a click
        // has to bring up a real dialog.
        page = new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
        layer->setPage(page);
        advance(300);
        quiet();
    }
    // Matches the accessible name or the visible text, so buttons that carry the label in just one
    // of the two are found.
    QList<QAbstractButton *> buttons(const QString &name) const
    {
        QList<QAbstractButton *> found;
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->accessibleName() == name || b->text() == name) found << b;
        return found;
    }
    CirclePage *page = nullptr;
};

TEST_F(CircleProfileWiringTest, TheProfileEntriesOpenTheOwnProfileAndTheBlockList)
{
    for (const QString &name : {QStringLiteral("个人主页"), QStringLiteral("打开个人主页")}) {
        const QList<QAbstractButton *> found = buttons(name);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        found.first()->click();
        advance(300);
        EXPECT_TRUE(profileContent(7)) << name.toStdString();
        // Without closing here, the profile opened by the first entry would satisfy the check for
        // the second one.
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
    }
    const QList<QAbstractButton *> blocked = buttons(QStringLiteral("黑名单管理"));
    ASSERT_FALSE(blocked.isEmpty());
    blocked.first()->click();
    advance(300);
    // Never shown: it is built only to work out the tag of the block list, so it can do without
    // openers.
    const CircleUserListDialog list(nullptr, QStringLiteral("黑名单"), API::getCircleBlockedUsers(), QStringLiteral("暂无拉黑用户"), true);
    EXPECT_TRUE(DialogLayer::isShowing(list.tag()));
}

} // namespace
} // namespace circletest
