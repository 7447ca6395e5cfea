// The room chat's following rules, as pure rules and on a real scroll area offscreen:
// new content keeps the end in view while following; a scroll up of more than 80 px
// stays put and offers the bar back; within 80 px the list follows again; a correction
// runs at most once per frame and its own jump never stops the following.

#include "pages/spelling/chat/room_chat_scroll.h"

#include "virtual_time.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Covers the rules that decide whether the chat keeps to its newest message, first on
// RoomChatScrollState with plain numbers, then through RoomChatScrollController on a QScrollArea
// under virtual time. In the controller tests grow() only enlarges the content, which may schedule
// a correction, and frame() lets it run; the gap between them is where the pending state can be
// seen. Most of them first grow and run a frame to reach the end, then scroll and compare the
// following state, the bar and the number of corrections.
TEST(RoomChatScrollState, FollowsUntilTheAuthorScrollsAway)
{
    RoomChatScrollState state;
    EXPECT_TRUE(state.isFollowingLatest());
    EXPECT_FALSE(state.showLatestButton(500)) << "following hides the bar";
    struct Case {
        double distance;
        bool follows;
    };
    // Every row starts a new user scroll, which stops the following, so the result depends on the
    // distance alone. The limit of 80 is inclusive. NaN does not count as near the end. That last
    // row leaves the state not following, which the button checks below need.
    for (const Case c : {Case{60, true}, Case{80, true}, Case{80.5, false}, Case{200, false}, Case{std::nan(""), false}}) {
        state.beginUserScroll();
        EXPECT_FALSE(state.isFollowingLatest());
        EXPECT_TRUE(state.isUserScrolling());
        state.endUserScroll(c.distance);
        EXPECT_EQ(state.isFollowingLatest(), c.follows) << c.distance;
        EXPECT_FALSE(state.isUserScrolling());
    }
    EXPECT_TRUE(state.showLatestButton(81));
    EXPECT_FALSE(state.showLatestButton(80));
    // Following has to be on again before the table below, or no row could yield a target.
    state.followLatest();
    EXPECT_TRUE(state.isFollowingLatest());

    // Corrections: only while following, to the maximum, beyond half a pixel.
    struct Correction {
        double max, min, pixels, viewport;
        // The position to jump to; no value means that the list is left where it is.
        std::optional<double> target;
    };
    // With the end at 500, position 499.6 is 0.4 px short and left alone, while 499.4 is 0.6 px
    // short and corrected. An empty scroll range, a viewport of zero, a negative maximum and an
    // infinite one yield no jump.
    for (const Correction c : {Correction{500, 0, 300, 400, 500}, Correction{500, 0, 499.6, 400, std::nullopt},
                               Correction{500, 0, 499.4, 400, 500}, Correction{0, 0, 0, 400, std::nullopt},
                               Correction{500, 0, 300, 0, std::nullopt}, Correction{-1, 0, 0, 400, std::nullopt},
                               Correction{INFINITY, 0, 0, 400, std::nullopt}}) {
        EXPECT_EQ(state.correctionFor(c.max, c.min, c.pixels, c.viewport), c.target) << c.max << " " << c.pixels;
    }
    // The numbers are those of the first row, which gave 500; only the user's scroll makes the
    // difference.
    state.beginUserScroll();
    EXPECT_EQ(state.correctionFor(500, 0, 300, 400), std::nullopt) << "not while the author scrolls";
}

class RoomChatScrollControllerTest : public ::testing::Test {
protected:
    // Virtual time is installed before the widgets and the controller exist, so nothing they
    // schedule is missed by it. The callback is set before the first frame, so barChanges also
    // covers the initial layout.
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        area = std::make_unique<QScrollArea>();
        // The content must keep the height that grow() gives it; a resizable widget would be
        // fitted to the viewport by the scroll area.
        area->setWidgetResizable(false);
        content = new QWidget;
        content->resize(300, 200);
        // The scroll area takes ownership of the content here, so the fixture keeps a plain
        // pointer and never deletes it.
        area->setWidget(content);
        area->resize(320, 400);
        area->show();
        controller = std::make_unique<RoomChatScrollController>(area.get());
        controller->onLatestButtonChanged = [this](bool visible) { barChanges << visible; };
        frame();
    }
    // The controller was given a bare pointer to the scroll area, so it goes first.
    void TearDown() override
    {
        controller.reset();
        area.reset();
    }
    // Posted events go first, since a pending layout can change the scroll range and so schedule
    // work. The due work then runs, and the second pass delivers what it posted in turn.
    void frame()
    {
        QCoreApplication::sendPostedEvents();
        vt->runPending();
        QCoreApplication::sendPostedEvents();
    }
    // New messages: the content grows by `pixels`.
    void grow(int pixels)
    {
        content->resize(300, content->height() + pixels);
        // Only events are delivered and virtual time stands still, so a correction scheduled by
        // the growth is still waiting on return.
        QCoreApplication::sendPostedEvents();
    }
    QScrollBar *bar() const { return area->verticalScrollBar(); }
    // Pixels left below the view; 0 means that the end is in sight.
    int distance() const { return bar()->maximum() - bar()->value(); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QScrollArea> area;
    QWidget *content = nullptr;
    std::unique_ptr<RoomChatScrollController> controller;
    // Each visibility reported for the bar, in order, so that a repeated report would show up as
    // well.
    QList<bool> barChanges;
};

TEST_F(RoomChatScrollControllerTest, NewMessagesKeepTheEndInView)
{
    EXPECT_EQ(bar()->maximum(), 0) << "a list shorter than its viewport";
    EXPECT_EQ(controller->correctionCount(), 0) << "no jump without room to scroll";
    grow(1000);
    // The second growth comes before any frame has run, so both share one pending correction.
    grow(300);
    EXPECT_TRUE(controller->isCorrectionScheduled());
    frame();
    EXPECT_EQ(controller->correctionCount(), 1) << "one correction for the frame";
    EXPECT_EQ(distance(), 0);
    EXPECT_TRUE(controller->scrollState().isFollowingLatest()) << "its own jump is no user scroll";
    EXPECT_FALSE(controller->latestButtonVisible());
}

TEST_F(RoomChatScrollControllerTest, ScrolledUpTheListStaysAndOffersTheWayBack)
{
    grow(1400);
    frame();
    ASSERT_EQ(distance(), 0);
    // 200 px is beyond the 80 px limit. The value is set from outside the controller, which must
    // therefore take it for a user's scroll, unlike its own jump.
    bar()->setValue(bar()->value() - 200);
    frame();
    EXPECT_FALSE(controller->scrollState().isFollowingLatest());
    EXPECT_TRUE(controller->latestButtonVisible());
    const int value = bar()->value();
    grow(300);
    frame();
    // The same value with 300 px more content means that the end has moved away, from 200 to 500
    // px.
    EXPECT_EQ(bar()->value(), value) << "new messages do not move the list";
    EXPECT_TRUE(controller->latestButtonVisible());

    controller->scrollToLatest();
    // The bar goes at once, before the frame after which the position is checked.
    EXPECT_FALSE(controller->latestButtonVisible());
    frame();
    EXPECT_EQ(distance(), 0);
    EXPECT_TRUE(controller->scrollState().isFollowingLatest());
    // One report each way: the growth while the bar was showing did not announce it again.
    EXPECT_EQ(barChanges, (QList<bool>{true, false}));
}

TEST_F(RoomChatScrollControllerTest, AShortScrollUpFollowsAgain)
{
    grow(1400);
    frame();
    // 60 px is within the limit, so the next frame both resumes following and jumps back.
    bar()->setValue(bar()->value() - 60);
    frame();
    EXPECT_TRUE(controller->scrollState().isFollowingLatest());
    EXPECT_EQ(distance(), 0) << "corrected back to the end";
    EXPECT_FALSE(controller->latestButtonVisible());
}

TEST_F(RoomChatScrollControllerTest, ADragStopsFollowingUntilItIsReleased)
{
    grow(1400);
    frame();
    // Holding the slider down is what marks a drag; a bare setValue(), as in the tests above, ends
    // its scroll by itself.
    bar()->setSliderDown(true);
    bar()->setValue(bar()->value() - 300);
    grow(100);
    frame();
    EXPECT_TRUE(controller->scrollState().isUserScrolling());
    // The one correction is from the first frame, before the drag began.
    EXPECT_EQ(controller->correctionCount(), 1) << "nothing moves while the author drags";
    // On release the view is 300 px up plus 100 px of new content from the end, well over 80, so
    // following stays off.
    bar()->setSliderDown(false);
    frame();
    EXPECT_FALSE(controller->scrollState().isUserScrolling());
    EXPECT_FALSE(controller->scrollState().isFollowingLatest());
    EXPECT_TRUE(controller->latestButtonVisible());
}

TEST_F(RoomChatScrollControllerTest, NoCorrectionRunsAfterDispose)
{
    grow(1400);
    EXPECT_TRUE(controller->isCorrectionScheduled());
    // No frame has run since the growth, so the correction is still pending when the controller is
    // disposed of and must be dropped.
    controller->dispose();
    frame();
    EXPECT_EQ(controller->correctionCount(), 0);
}

} // namespace
