// Following the sentence read aloud: the pure scroll policy as a table, and the pane's
// follower on virtual time (a manual scroll holds it for 2 s).

#include "editor_bars_fixture.h"

#include "pages/book/bars/editor_speech_follower.h"
#include "pages/book/bars/speech_scroll_policy.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

using namespace editorbars;

namespace {

struct PolicyCase {
    const char *name;
    double selectionTop, selectionBottom, lineHeight, viewportHeight, pixels, minExtent, maxExtent;
    std::optional<double> expected;
};

TEST(SpeechScrollPolicyTest, TargetsTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PolicyCase cases[] = {
        // Below the band of a 600 px viewport (40..560): the top moves to 210.
        {"below the band", 580, 620, 40, 600, 1000, 0, 5000, 1370},
        {"comfortably visible", 100, 140, 40, 600, 1000, 0, 5000, std::nullopt},
        {"above the band", 10, 50, 40, 600, 1000, 0, 5000, 800},
        // A sentence taller than the band keeps its first line in view.
        {"tall, top above the anchor", 150, 800, 30, 600, 1000, 0, 5000, std::nullopt},
        {"tall, top below the anchor", 300, 900, 30, 600, 1000, 0, 5000, 1090},
        {"clamped to the end", 580, 620, 40, 600, 1000, 0, 1200, 1200},
        {"clamped, less than a pixel left", 580, 620, 40, 600, 1000, 0, 1000.5, std::nullopt},
        {"clamped to the start", 10, 50, 40, 600, 100, 0, 5000, 0},
        {"empty selection", 100, 100, 40, 600, 0, 0, 5000, std::nullopt},
        {"no line height", 580, 620, 0, 600, 0, 0, 5000, std::nullopt},
        {"no viewport", 580, 620, 40, 0.5, 0, 0, 5000, std::nullopt},
        {"inverted extents", 580, 620, 40, 600, 0, 10, 5, std::nullopt},
        {"not a number", nan, 620, 40, 600, 0, 0, 5000, std::nullopt},
        {"infinite", 580, inf, 40, 600, 0, 0, 5000, std::nullopt},
    };
    for (const PolicyCase &c : cases) {
        const auto got = SpeechScrollPolicy::target(c.selectionBottom, c.lineHeight, c.maxExtent, c.minExtent, c.pixels,
                                                    c.selectionTop, c.viewportHeight);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) EXPECT_DOUBLE_EQ(*got, *c.expected) << c.name;
    }
}

TEST(SpeechScrollPolicyTest, MarginAndAnchorFollowTheViewport)
{
    EXPECT_DOUBLE_EQ(SpeechScrollPolicy::margin(200), 24);
    EXPECT_DOUBLE_EQ(SpeechScrollPolicy::anchor(200), 70);
    EXPECT_DOUBLE_EQ(SpeechScrollPolicy::margin(600), 40);
    // A sentence below a 200 px viewport's band lands with its top at the anchor.
    EXPECT_DOUBLE_EQ(*SpeechScrollPolicy::target(220, 20, 5000, 0, 0, 200, 200), 130);
}

class SpeechFollowerTest : public EditorBarsTest {
protected:
    // The range of the n-th paragraph of the chapter.
    TextRange paragraph(int n) const
    {
        const QString text = tab()->bodyController().text();
        int start = 0;
        for (int i = 1; i < n; ++i) start = int(text.indexOf(QLatin1Char('\n'), start)) + 1;
        const int end = int(text.indexOf(QLatin1Char('\n'), start));
        return {start, end};
    }
    qreal offset() const { return paneView()->scrollOffset(); }
    void wheelDown()
    {
        QWidget *viewport = paneView()->bodyField()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        pump();
    }
};

TEST_F(SpeechFollowerTest, FollowsTheSentenceButHoldsForTwoSecondsAfterAManualScroll)
{
    MotionPreferences::overrideDisableAnimations(true);
    openEditor();
    EditorSpeechFollower *follower = paneView()->speechFollower();
    ASSERT_NE(follower, nullptr);
    ASSERT_TRUE(follower->isAttached());
    ASSERT_DOUBLE_EQ(offset(), 0);

    // A sentence far below the view: followed after the frame, the view jumps.
    tab()->bodyController().changeSpeechRange(paragraph(40));
    pump();
    const qreal followed = offset();
    EXPECT_GT(followed, 0);
    EXPECT_EQ(follower->scrollsIssued(), 1);
    EXPECT_FALSE(follower->isHeldByUserScroll()) << "the follower's own scroll is not the author's";

    // The author scrolls with the wheel: the next sentences are not followed for 2 s.
    wheelDown();
    EXPECT_TRUE(follower->isHeldByUserScroll());
    const qreal scrolled = offset();
    EXPECT_NE(scrolled, followed);
    tab()->bodyController().changeSpeechRange(paragraph(80));
    pump();
    EXPECT_EQ(offset(), scrolled);
    advance(1900);
    tab()->bodyController().changeSpeechRange(paragraph(81));
    pump();
    EXPECT_EQ(offset(), scrolled);

    advance(200);
    EXPECT_FALSE(follower->isHeldByUserScroll());
    tab()->bodyController().changeSpeechRange(paragraph(82));
    pump();
    EXPECT_GT(offset(), scrolled);
    EXPECT_EQ(follower->scrollsIssued(), 2);

    // A reading that stops and starts again is followed at once, even after a scroll.
    tab()->bodyController().changeSpeechRange(TextRange::empty());
    pump();
    wheelDown();
    tab()->bodyController().changeSpeechRange(paragraph(5));
    pump();
    EXPECT_EQ(follower->scrollsIssued(), 3);
    EXPECT_LT(offset(), scrolled);
}

TEST_F(SpeechFollowerTest, InvalidRangesAndADisposedFollowerMoveNothing)
{
    MotionPreferences::overrideDisableAnimations(true);
    openEditor();
    EditorSpeechFollower *follower = paneView()->speechFollower();
    const int length = int(tab()->bodyController().text().size());
    for (const TextRange range : {TextRange{30, 30}, TextRange{10, length + 5}, TextRange{50, 40}}) {
        tab()->bodyController().changeSpeechRange(range);
        pump();
        EXPECT_EQ(follower->scrollsIssued(), 0) << range.toString().toStdString();
    }
    // Several requests within one frame give one follow.
    follower->schedule();
    follower->schedule();
    EXPECT_TRUE(follower->isFollowScheduled());
    tab()->bodyController().changeSpeechRange(paragraph(60));
    follower->dispose();
    pump();
    EXPECT_EQ(follower->scrollsIssued(), 0);
    EXPECT_DOUBLE_EQ(offset(), 0);
}

} // namespace
