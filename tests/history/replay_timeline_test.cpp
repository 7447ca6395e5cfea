// The replay timeline as a real widget: dragging (12 px a step, to the left forward),
// clicking a tick, the wheel with its remainder, what it ignores without steps or
// without a seek, the ruler's ticks and labels, its cursors and what assistive
// technology reads and does.

#include "uikit/ui_fixture.h"

#include "pages/book/history/history_format.h"
#include "pages/book/history/replay_timeline.h"
#include "utils/theme_util.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

class ReplayTimelineTest : public uitest::UiFixture {
protected:
    void TearDown() override
    {
        delete timeline;
        HistoryTextScale::setFactor(1.0);
        UiFixture::TearDown();
    }

    // A timeline 300 px wide at `position` of `total`; seeks and pauses are recorded in
    // order and, like the controller, a seek moves the position.
    void make(int position, int total, bool canSeek = true)
    {
        delete timeline;
        timeline = new ReplayTimeline(params(position, total, canSeek), page);
        timeline->setGeometry(0, 0, 300, timeline->sizeHint().height());
        timeline->show();
    }

    ReplayTimeline::Params params(int position, int total, bool canSeek)
    {
        ReplayTimeline::Params p{.position = position, .total = total};
        if (canSeek) {
            p.onSeek = [this, canSeek, total](int step) {
                events << QStringLiteral("seek %1").arg(step);
                // The host rebuilds the timeline at the new step.
                timeline->setParams(params(step, total, canSeek));
            };
        }
        p.onPause = [this] { events << QStringLiteral("pause"); };
        return p;
    }

    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons)
    {
        const QPointF local(x, 20);
        QMouseEvent event(type, local, timeline->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(timeline, &event);
    }

    void drag(double from, std::initializer_list<double> through)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (const double x : through) mouse(QEvent::MouseMove, x, Qt::LeftButton);
    }

    void release(double x) { mouse(QEvent::MouseButtonRelease, x, Qt::NoButton); }

    // A wheel or trackpad movement of `pixels` (Qt's sign: up and left are positive).
    bool wheel(QPoint pixels)
    {
        const QPointF local(150, 20);
        QWheelEvent event(local, timeline->mapToGlobal(local), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(timeline, &event);
        return event.isAccepted();
    }

    QStringList seeks() const { return events.filter(QStringLiteral("seek")); }

    ReplayTimeline *timeline = nullptr;
    QStringList events;
};

TEST_F(ReplayTimelineTest, ADragOf18PixelsToTheLeftFromStep10GoesToStep12)
{
    make(10, 30);
    EXPECT_EQ(timeline->cursor().shape(), Qt::OpenHandCursor);
    // 2 px start the drag; the ruler follows the pointer smoothly.
    drag(150, {148});
    EXPECT_EQ(events, QStringList{QStringLiteral("pause")}) << "moving the ruler stops the playback first";
    ASSERT_TRUE(timeline->dragValue());
    EXPECT_NEAR(*timeline->dragValue(), 10 + 2.0 / 12, 1e-9);
    EXPECT_EQ(timeline->cursor().shape(), Qt::ClosedHandCursor);
    mouse(QEvent::MouseMove, 132, Qt::LeftButton);
    // 10 + 1.5 rounds half away from zero.
    EXPECT_EQ(events, (QStringList{QStringLiteral("pause"), QStringLiteral("seek 12")}));
    EXPECT_NEAR(*timeline->dragValue(), 11.5, 1e-9);
    EXPECT_DOUBLE_EQ(timeline->painter().position, 11.5) << "the ruler shows the drag, not the step";
    release(132);
    EXPECT_FALSE(timeline->dragValue());
    EXPECT_DOUBLE_EQ(timeline->painter().position, 12);
    EXPECT_EQ(timeline->cursor().shape(), Qt::OpenHandCursor);

    // Dragging to the right goes back.
    events.clear();
    drag(150, {160, 180});
    release(180);
    EXPECT_EQ(seeks(), (QStringList{QStringLiteral("seek 11"), QStringLiteral("seek 10")}));
}

TEST_F(ReplayTimelineTest, DragsStopAtTheFirstAndTheLastStep)
{
    make(28, 30);
    drag(250, {200, 100, 20});
    EXPECT_EQ(seeks().last(), QStringLiteral("seek 30"));
    EXPECT_DOUBLE_EQ(*timeline->dragValue(), 30);
    // Back the other way: the drag stopped at the end, so 12 px are one step back at once.
    mouse(QEvent::MouseMove, 32, Qt::LeftButton);
    EXPECT_EQ(seeks().last(), QStringLiteral("seek 29"));
    EXPECT_NEAR(*timeline->dragValue(), 29, 1e-9);
    release(32);

    make(2, 30);
    events.clear();
    drag(20, {100, 200, 290});
    EXPECT_EQ(seeks().last(), QStringLiteral("seek 0"));
    EXPECT_DOUBLE_EQ(*timeline->dragValue(), 0);
    release(290);
}

TEST_F(ReplayTimelineTest, AClickSeeksToTheTickUnderThePointer)
{
    make(10, 30);
    // 30 px right of the centre: 2.5 steps later, rounded away from zero.
    drag(180, {});
    EXPECT_TRUE(events.isEmpty()) << "nothing before the release";
    release(180);
    EXPECT_EQ(events, (QStringList{QStringLiteral("pause"), QStringLiteral("seek 13")}));
    events.clear();
    drag(150 - 60, {});
    release(150 - 60);
    EXPECT_EQ(events, (QStringList{QStringLiteral("pause"), QStringLiteral("seek 8")}));
    // The centre itself: paused, no seek.
    events.clear();
    drag(150, {});
    release(150);
    EXPECT_EQ(events, QStringList{QStringLiteral("pause")});
}

TEST_F(ReplayTimelineTest, TheWheelMovesOneStepPerTwelvePixelsAndKeepsTheRest)
{
    make(10, 30);
    // Down: forward; one 6 px movement is half a step and moves nothing yet.
    EXPECT_TRUE(wheel({0, -6})) << "the timeline claims the wheel";
    EXPECT_EQ(events, QStringList{QStringLiteral("pause")});
    EXPECT_DOUBLE_EQ(timeline->wheelRemainder(), 0.5);
    wheel({0, -6});
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek 11")});
    EXPECT_DOUBLE_EQ(timeline->wheelRemainder(), 0);

    // Up goes back, and so does left; right goes forward.
    events.clear();
    wheel({0, 6});
    wheel({0, 6});
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek 10")});
    events.clear();
    wheel({6, 0});
    wheel({6, 0});
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek 9")});
    events.clear();
    wheel({-6, 0});
    wheel({-6, 0});
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek 10")});
    // The horizontal amount wins when there is one.
    events.clear();
    wheel({-12, 24});
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek 11")});

    // A drag starts the remainder over.
    wheel({0, -6});
    EXPECT_DOUBLE_EQ(timeline->wheelRemainder(), 0.5);
    drag(150, {147});
    EXPECT_DOUBLE_EQ(timeline->wheelRemainder(), 0);
    release(147);
}

TEST_F(ReplayTimelineTest, WithoutStepsOrWithoutASeekInputIsIgnored)
{
    for (const bool canSeek : {true, false}) {
        SCOPED_TRACE(canSeek);
        make(canSeek ? 0 : 10, canSeek ? 0 : 30, canSeek);
        EXPECT_FALSE(timeline->isInteractive());
        EXPECT_EQ(timeline->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(timeline->painter().markerColor, ThemeUtil::disabledTextColor());
        drag(150, {120, 60});
        release(60);
        EXPECT_FALSE(wheel({0, -24})) << "the wheel passes on to what lies around it";
        timeline->increase();
        timeline->decrease();
        EXPECT_TRUE(events.isEmpty()) << events.join(',').toStdString();
        EXPECT_FALSE(timeline->dragValue());
    }
    make(10, 30);
    EXPECT_EQ(timeline->painter().markerColor, QColor::fromRgb(0xFF0099FF));
}

TEST_F(ReplayTimelineTest, TheRulerDrawsTheVisibleTicksAndLabelsEveryFifthOrTenthStep)
{
    ReplayRulerPainter ruler;
    ruler.position = 100;
    ruler.total = 100000;
    ruler.labelFontSize = 10;
    // 300 px: 13 steps fit in each half, one more beyond each edge.
    QList<ReplayRulerPainter::Tick> ticks = ruler.ticks(300);
    ASSERT_EQ(ticks.size(), 29);
    EXPECT_EQ(ticks.first().step, 86);
    EXPECT_EQ(ticks.last().step, 114);
    for (const auto &tick : ticks) {
        EXPECT_DOUBLE_EQ(tick.x, (tick.step - 100) * 12 + 150);
        EXPECT_EQ(tick.labelled, tick.step % 5 == 0) << tick.step;
    }
    // Larger than 14 px: every 10th step; 14 px itself still every 5th.
    ruler.labelFontSize = 14;
    EXPECT_EQ(ruler.labelInterval(), 5);
    ruler.labelFontSize = 14.5;
    EXPECT_EQ(ruler.labelInterval(), 10);
    for (const auto &tick : ruler.ticks(300)) EXPECT_EQ(tick.labelled, tick.step % 10 == 0) << tick.step;

    // Near the ends the ticks start at 0 and end at the total.
    ruler.position = 1.5;
    ruler.total = 40;
    EXPECT_EQ(ruler.ticks(300).first().step, 0);
    ruler.position = 39;
    EXPECT_EQ(ruler.ticks(300).last().step, 40);
    ruler.total = 0;
    ruler.position = 0;
    EXPECT_EQ(ruler.ticks(300).size(), 1);

    ReplayRulerPainter other = ruler;
    EXPECT_FALSE(other.shouldRepaint(ruler));
    other.markerColor = Qt::red;
    EXPECT_TRUE(other.shouldRepaint(ruler));

    // The label size follows the text scaling, and so does the height.
    make(10, 30);
    EXPECT_EQ(timeline->height(), 48);
    EXPECT_EQ(timeline->painter().labelInterval(), 5);
    HistoryTextScale::setFactor(1.5);
    make(10, 30);
    EXPECT_DOUBLE_EQ(timeline->painter().labelFontSize, 15);
    EXPECT_EQ(timeline->painter().labelInterval(), 10);
    EXPECT_EQ(timeline->height(), 51);
}

TEST_F(ReplayTimelineTest, AssistiveTechnologyReadsTheStepAndStepsWithoutPausing)
{
    make(10, 30);
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(timeline);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::Slider);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("写作回放时间轴，向左拖动前进，向右拖动后退"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("第 10 步，共 30 步"));
    QAccessibleActionInterface *actions = a11y->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(events, QStringList{QStringLiteral("seek 11")}) << "no pause";
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("第 11 步，共 30 步"));
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(seeks(), (QStringList{QStringLiteral("seek 11"), QStringLiteral("seek 10"), QStringLiteral("seek 9")}));
    ASSERT_TRUE(a11y->valueInterface());
    EXPECT_EQ(a11y->valueInterface()->maximumValue().toInt(), 30);

    // At the ends nothing further; disabled, no actions.
    events.clear();
    make(30, 30);
    timeline->increase();
    make(0, 30);
    timeline->decrease();
    EXPECT_TRUE(events.isEmpty());
    make(5, 30, false);
    a11y = QAccessible::queryAccessibleInterface(timeline);
    EXPECT_TRUE(a11y->actionInterface()->actionNames().isEmpty());
    EXPECT_TRUE(a11y->state().disabled);
}

} // namespace
