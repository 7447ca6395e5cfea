// "关注的场所" against the fake service: the page that is gone after an unfollow, a
// follow state that ends where it began, and a logout elsewhere.

#include "youth/youth_fixture.h"
#include "youth_notifications/youth_detail_double.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/venues/youth_follow_dialog.h"

using youthtest::YouthDetailDouble;
using youthtest::YouthFixture;
using Json = fake::YouthService::Json;

namespace {

// Opens the followed venues against the fake service and uses a double in place of the venue
// detail, so that a test can fire the detail's callbacks by hand. The list reloads when the detail
// closes, not when a callback arrives, so the tests count requests around the close. The dialog
// handle and the opened content ids are kept in the fixture for the tests to read.
class YouthFollowTest : public YouthFixture {
protected:
    // Ids run from 1 to count and match the number in the name. The venue's own flag and the
    // service's follow state are both set, so the two agree.
    void followVenues(int count)
    {
        for (int i = 1; i <= count; ++i) {
            youth->addVenue({{"id", i}, {"venueName", QStringLiteral("场所%1").arg(i).toStdString()}, {"followed", true}});
            youth->setFollowed(i, true);
        }
    }
    YouthFollowContent *open()
    {
        YouthFollowDialog dialog;
        dialog.onOpenContent = [this](qint64 id) { openedContents.append(id); };
        // Kept so that a test can close this very dialog and wait until it is gone.
        handle = dialog.show();
        advance(300);
        auto *content = dialogContent<YouthFollowContent>(QString::fromLatin1(YouthFollowDialog::kTag));
        if (content) until([content] { return !content->loading(); });
        return content;
    }
    int follows() const { return youth->hits.value(QStringLiteral("follows")); }

    YouthDetailDouble details;
    DialogHandle handle;
    QList<qint64> openedContents;
};

} // namespace

TEST_F(YouthFollowTest, UnfollowingTheOnlyVenueOfTheLastPageShowsThePageBefore)
{
    signIn();
    // Seventeen venues at eight to a page leave one alone on page 3, and that one has id 17.
    followVenues(17);
    YouthFollowContent *content = open();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->totalPages(), 3);
    content->load(3);
    ASSERT_TRUE(until([&] { return !content->loading() && content->page() == 3; }));
    ASSERT_EQ(content->cards().size(), 1);
    content->cards().at(0)->activate();
    ASSERT_TRUE(until([&] { return details.venueIds() == QList<qint64>{17}; }));
    // The venue hands this dialog's content opener on.
    details.venues.last().onOpenContent(5);
    EXPECT_EQ(openedContents, QList<qint64>{5});
    // The service forgets the follow before the callback reports it, so the reload after closing
    // finds sixteen venues.
    youth->setFollowed(17, false);
    details.venues.last().onFollowChanged(false);
    // Counted after the callback but before the close, since the close is what sets off the
    // reload.
    const int before = follows();
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    // Sixteen venues fill two pages, so page 3 comes back empty and page 2 is asked for next: two
    // requests in all.
    ASSERT_TRUE(until([&] { return follows() == before + 2 && !content->loading(); }))
        << "page 3, empty, then the last page there is";
    // Each request stores one body, so the count from before is the index of the first new one. A
    // missing page reads as 0 and fails the comparison.
    EXPECT_EQ(youth->bodies.value(QStringLiteral("follows")).at(before).value("page", 0), 3);
    EXPECT_EQ(youth->bodies.value(QStringLiteral("follows")).at(before + 1).value("page", 0), 2);
    EXPECT_EQ(content->page(), 2);
    EXPECT_EQ(content->totalPages(), 2);
    EXPECT_EQ(content->total(), 16);
    EXPECT_EQ(content->cards().size(), 8);
}

TEST_F(YouthFollowTest, AFollowStateThatEndsWhereItBeganReloadsNothing)
{
    signIn();
    followVenues(2);
    YouthFollowContent *content = open();
    content->cards().at(1)->activate();
    ASSERT_TRUE(until([&] { return details.venueIds() == QList<qint64>{2}; }));
    details.venues.last().onFollowChanged(false);
    // Unfollowed and followed again: what counts at the close is the final state against the
    // first, not the number of changes.
    details.venues.last().onFollowChanged(true);
    const int before = follows();
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    // Extra time after the close, so that a late reload would still be counted.
    advance(500);
    EXPECT_EQ(follows(), before);
    EXPECT_EQ(content->items().size(), 2);
}

TEST_F(YouthFollowTest, EmptyListAndALogoutElsewhere)
{
    signIn();
    YouthFollowContent *content = open();
    // Signed in but following nothing, which has its own message, different from the login prompt.
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("还没有关注青年场所"));
    handle.close();
    advance(400);
    // The second open() looks the content up by the same tag, so the first dialog must be fully
    // gone.
    ASSERT_TRUE(until([&] { return handle.isClosed(); }));

    followVenues(10);
    content = open();
    // Ten venues make two pages; leaving from the second shows that the page is reset.
    content->load(2);
    ASSERT_TRUE(until([&] { return !content->loading() && content->page() == 2; }));
    // The account goes first and the event second, so the handler sees the logged-out state.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_TRUE(content->loginRequired());
    EXPECT_TRUE(content->items().isEmpty());
    EXPECT_EQ(content->page(), 1);
    EXPECT_EQ(content->totalPages(), 1);
    EXPECT_EQ(content->total(), 0);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看关注的青年场所"));
    EXPECT_TRUE(content->stateView()->isVisibleTo(content));
}

TEST_F(YouthFollowTest, LoggedOutTheLoginOpensAboveTheDialog)
{
    YouthFollowDialog{}.show();
    const QString loginTag = QString::fromLatin1(youth_login_tags::kFollow);
    ASSERT_TRUE(until([&] { return DialogLayer::find(loginTag).isOpen(); }));
    QStringList stack;
    for (const DialogHandle &shown : DialogLayer::dialogs()) stack.append(shown.tag());
    EXPECT_GT(stack.indexOf(loginTag), stack.indexOf(QString::fromLatin1(YouthFollowDialog::kTag)))
        << stack.join(QLatin1Char(' ')).toStdString();
    // Dismissed without signing in, which must leave the dialog behind with its prompt.
    DialogLayer::find(loginTag).close();
    YouthFollowContent *content = nullptr;
    ASSERT_TRUE(until([&] {
        advance(50);
        content = dialogContent<YouthFollowContent>(QString::fromLatin1(YouthFollowDialog::kTag));
        return content && content->loginRequired();
    }));
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看关注的青年场所"));
}
