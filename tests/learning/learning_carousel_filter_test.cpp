// The banner carousel's timing and the channel filter's scrolling, under virtual time on
// real widgets.

#include "learning_fixture.h"

#include "pages/learning/home/learning_banner_carousel.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "utils/motion_preferences.h"

#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace learningtest {
namespace {

// Ids start at 1, so the banner at index i has id i + 1; a tap on slide 1 is therefore reported as
// 2.
QList<LearningBannerEntity> carouselBanners(int n)
{
    QList<LearningBannerEntity> out;
    for (int i = 0; i < n; ++i) {
        LearningBannerEntity b;
        b.id = i + 1;
        b.title = QStringLiteral("横幅%1").arg(i + 1);
        b.imageUrl = QString();
        out.append(b);
    }
    return out;
}

// Ids run from 100, so twelve channels cover 100 to 111. The filter puts its own chip for all
// channels first, which moves channel i to chip i + 1: id 100 is chip 1.
QList<LearningChannelEntity> filterChannels(int n)
{
    QList<LearningChannelEntity> out;
    for (int i = 0; i < n; ++i) {
        LearningChannelEntity c;
        c.id = 100 + i;
        c.channelName = QStringLiteral("栏目名称%1").arg(i + 1);
        out.append(c);
    }
    return out;
}

// Shows one carousel or filter at a time on a page and records what its callbacks report, in the
// order reported.
class LearningCarouselFilterTest : public LearningFixture {
protected:
    void TearDown() override
    {
        // The override is static and would carry over into later tests, so it is cleared whether
        // or not this test set it.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        LearningFixture::TearDown();
    }

    // Shows a carousel of n banners in a column whose stretch takes the leftover height below it.
    // Taps are recorded by banner id, with 0 for a banner that has none.
    LearningBannerCarousel *showCarousel(int n)
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *carousel = new LearningBannerCarousel(carouselBanners(n), [this](const LearningBannerEntity &b) {
            tapped << b.id.value_or(0);
        });
        column->addWidget(carousel);
        column->addStretch(1);
        showPage(holder);
        advance(0);
        return carousel;
    }

    // Places the filter by setGeometry with no layout, so its width is exactly the one asked for
    // and a test can resize it later without a layout undoing that. The time given afterwards lets
    // the first layout and scroll check settle. Leaving selected unset chooses the chip for all
    // channels.
    LearningChannelFilter *showFilter(int channels, int width, std::optional<qint64> selected = std::nullopt)
    {
        auto *holder = new QWidget;
        auto *filter = new LearningChannelFilter(
            {.channels = filterChannels(channels), .selectedChannelId = selected, .onChanged = [this](std::optional<qint64> id) {
                 chosen << id.value_or(-1);
             }},
            holder);
        filter->setGeometry(10, 10, width, LearningChannelFilter::kHeight);
        showPage(holder);
        advance(50);
        return filter;
    }

    // Banner ids.
    QList<qint64> tapped;
    // Channel ids, with -1 where the filter reports no channel, that is, the chip for all of them.
    QList<qint64> chosen;
};

TEST_F(LearningCarouselFilterTest, OneBannerStandsStillTwoAdvanceAndWrap)
{
    LearningBannerCarousel *one = showCarousel(1);
    EXPECT_FALSE(one->isTimerArmed());
    EXPECT_FALSE(one->showsMarks());
    // Width and height are whole pixels, so the ratio can miss the constant slightly.
    EXPECT_NEAR(double(one->width()) / one->height(), LearningBannerCarousel::kAspect, 0.02);

    LearningBannerCarousel *two = showCarousel(2);
    EXPECT_TRUE(two->isTimerArmed());
    EXPECT_TRUE(two->showsMarks());
    // Stops one millisecond short of the 4000 at which the first change is due. The next call
    // supplies that millisecond plus the length of the slide, so the position can be compared with
    // exactly 1.0.
    advance(3999);
    EXPECT_EQ(two->currentIndex(), 0);
    advance(1 + LearningBannerCarousel::kSlideMs);
    EXPECT_EQ(two->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(two->position(), 1.0);
    // The marks change width on their own timing, so they are measured after it has run out.
    advance(LearningBannerCarousel::kMarkMs);
    EXPECT_DOUBLE_EQ(two->markRect(1).width(), LearningBannerCarousel::kMarkWide);
    EXPECT_DOUBLE_EQ(two->markRect(0).width(), LearningBannerCarousel::kMarkNarrow);
    // One more period brings the second change, and with two banners index 1 is followed by 0.
    advance(LearningBannerCarousel::kAdvanceMs);
    EXPECT_EQ(two->currentIndex(), 0) << "wraps from the last to the first";

    // Takes a slide index, while the callback reports the banner's id.
    two->tapSlide(1);
    EXPECT_EQ(tapped, QList<qint64>{2});
}

TEST_F(LearningCarouselFilterTest, HoverPausesAndANewLengthRestartsThePeriod)
{
    LearningBannerCarousel *carousel = showCarousel(3);
    // The events are sent straight to the widget, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(carousel, &enter);
    EXPECT_TRUE(carousel->isHovering());
    advance(3 * LearningBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 0) << "still while the pointer rests on it";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(carousel, &leave);
    advance(LearningBannerCarousel::kAdvanceMs + LearningBannerCarousel::kSlideMs);
    EXPECT_EQ(carousel->currentIndex(), 1) << "the next tick after leaving advances";

    // 3 → 4 banners, half-way through a period: the period starts again.
    advance(2000);
    // Index and position part here: the index returns to 0 while the view stays at slide 1. The
    // next change aims at index 1, where the view already stands, so the position remains 1.0
    // throughout.
    carousel->setBanners(carouselBanners(4));
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(carousel->position(), 1.0) << "the slides are not moved";
    advance(LearningBannerCarousel::kAdvanceMs - 1);
    EXPECT_DOUBLE_EQ(carousel->position(), 1.0);
    advance(1 + LearningBannerCarousel::kSlideMs);
    EXPECT_EQ(carousel->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(carousel->position(), 1.0) << "slide 1, wherever the view stood";

    // The same length changes nothing in the timer.
    advance(1000);
    carousel->setBanners(carouselBanners(4));
    // Counted from the last change, this passes a full period plus two slide lengths. Had
    // setBanners restarted the timer, only kAdvanceMs - 1000 + kSlideMs would have gone by, short
    // of a period while kSlideMs is below 1000, and the index would still be 1.
    advance(LearningBannerCarousel::kAdvanceMs - 1000 + LearningBannerCarousel::kSlideMs);
    EXPECT_EQ(carousel->currentIndex(), 2);
}

TEST_F(LearningCarouselFilterTest, ArrowsAppearOnlyWithOverflowAndFollowTheEnds)
{
    LearningChannelFilter *fits = showFilter(2, 600);
    EXPECT_FALSE(fits->hasOverflow());
    EXPECT_FALSE(fits->backArrow()->isVisible());
    EXPECT_FALSE(fits->forwardArrow()->isVisible());
    EXPECT_EQ(fits->chips().first()->label(), QStringLiteral("全部栏目"));
    EXPECT_TRUE(fits->chips().first()->isSelected());
    // The object name holds the chip's index and then the channel's id.
    EXPECT_EQ(fits->chips().at(1)->objectName(), QStringLiteral("learning-channel-filter-item-1-100"));

    LearningChannelFilter *wide = showFilter(12, 500);
    EXPECT_TRUE(wide->hasOverflow());
    EXPECT_TRUE(wide->backArrow()->isVisible());
    EXPECT_FALSE(wide->canScrollBack()) << "at the start";
    EXPECT_TRUE(wide->canScrollForward());
    EXPECT_EQ(wide->backArrow()->accessibleName(), QStringLiteral("向左滚动栏目"));
    // The bound of 20 makes a filter that never reports its end fail the checks below instead of
    // looping for ever. Each click waits for its scroll to finish before the next one.
    for (int i = 0; i < 20 && wide->canScrollForward(); ++i) {
        QTest::mouseClick(wide->forwardArrow(), Qt::LeftButton);
        advance(LearningChannelFilter::kScrollMs + 20);
    }
    EXPECT_DOUBLE_EQ(wide->scrollOffset(), wide->maxScrollOffset());
    EXPECT_FALSE(wide->canScrollForward()) << "at the end";
    EXPECT_TRUE(wide->canScrollBack());
}

TEST_F(LearningCarouselFilterTest, StepsRevealsAndReducedMotion)
{
    struct Step {
        double viewport;
        double step;
    };
    // The rows agree with 0.45 of the viewport held between 140 and 240: 400 gives 180, 300 would
    // give 135 and is raised to 140, and 600 would give 270 and is cut to 240.
    for (const Step &s : QList<Step>{{200, 140}, {400, 180}, {800, 240}, {300, 140}, {600, 240}})
        EXPECT_DOUBLE_EQ(LearningChannelFilter::scrollStepFor(s.viewport), s.step) << s.viewport;

    LearningChannelFilter *filter = showFilter(12, 500);
    // The first chip that reaches past the right edge.
    const double viewport = filter->viewportWidth();
    int half = -1;
    // Chip positions are in the coordinates of the scrolled content, so comparing them with the
    // viewport's width is right while the offset is still 0.
    for (int i = 0; i < filter->chips().size(); ++i) {
        const QRect box = filter->chips().at(i)->geometry();
        if (box.x() < viewport && box.x() + box.width() > viewport) half = i;
    }
    // Without a chip across the edge, at(-1) below would be out of range.
    ASSERT_GE(half, 0);
    QTest::mouseClick(filter->chips().at(half), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 1);
    // The reveal is scheduled for a frame, so one frame passes before the animation is looked for.
    advance(16);
    EXPECT_TRUE(filter->isScrollAnimating()) << "a click animates its reveal";
    advance(LearningChannelFilter::kScrollMs + 20);
    // Read again after the selection. Subtracting the offset turns content coordinates into
    // viewport ones: a chip ending at 520 in a viewport of 480 needs offset 46, as 520 - 46 = 474
    // = 480 - 6.
    const QRect box = filter->chips().at(half)->geometry();
    EXPECT_NEAR(box.x() + box.width() - filter->scrollOffset(), filter->viewportWidth() - LearningChannelFilter::kRevealMargin, 1.0)
        << "its right edge ends 6 inside";

    // An unknown channel selects nothing and scrolls nothing.
    const double before = filter->scrollOffset();
    // Id 999 lies outside 100 to 111. This differs from an unset id, which selects the first chip;
    // here the index is -1 and no chip is selected. The current callback is passed on so that it
    // is not lost with the new parameters.
    filter->setParams({.channels = filterChannels(12), .selectedChannelId = 999, .onChanged = filter->params().onChanged});
    advance(50);
    EXPECT_EQ(filter->selectedIndex(), -1);
    for (LearningChannelChip *chip : filter->chips()) EXPECT_FALSE(chip->isSelected());
    EXPECT_DOUBLE_EQ(filter->scrollOffset(), before);

    // A resize by more than 0.5 reveals the chosen chip again, without animation.
    filter->setParams({.channels = filterChannels(12), .selectedChannelId = 100, .onChanged = filter->params().onChanged});
    advance(LearningChannelFilter::kScrollMs + 40);
    // Chip 1 is in view already: nothing moves.
    EXPECT_DOUBLE_EQ(filter->scrollOffset(), before);
    // The offset that puts chip 1 a margin from the left edge, never below 0: a chip at x 90 gives
    // 84. It is worked out before the scroll and the resize that lead up to its use.
    const double chipOneAtStart = std::max(0.0, filter->chips().at(1)->x() - LearningChannelFilter::kRevealMargin);
    // Moves the bar directly to the far end, which pushes the chosen chip out on the left and
    // gives the resize something to reveal.
    filter->scrollArea()->horizontalScrollBar()->setValue(int(filter->maxScrollOffset()));
    advance(16);
    filter->resize(420, LearningChannelFilter::kHeight);
    advance(16);
    advance(16);
    EXPECT_FALSE(filter->isScrollAnimating()) << "a resize reveals without animation";
    EXPECT_NEAR(filter->scrollOffset(), chipOneAtStart, 1.0) << "brought in from the left with a margin of 6";

    // Reduced motion: the arrows and the reveals jump.
    MotionPreferences::overrideDisableAnimations(true);
    QTest::mouseClick(filter->forwardArrow(), Qt::LeftButton);
    EXPECT_GT(filter->scrollOffset(), 0.0) << "moved without time passing";
    EXPECT_FALSE(filter->isScrollAnimating());
    QTest::mouseClick(filter->chips().first(), Qt::LeftButton);
    advance(16);
    EXPECT_FALSE(filter->isScrollAnimating());
    // A margin before the first chip would fall below 0, so the offset stops there.
    EXPECT_DOUBLE_EQ(filter->scrollOffset(), 0.0);
}

TEST_F(LearningCarouselFilterTest, OneCheckAndOneRevealAFrameAndTheNewestIndexWins)
{
    LearningChannelFilter *filter = showFilter(12, 500);
    advance(100);
    // The counters are compared as differences, since showing the filter has already raised them.
    const int checks = filter->stateChecks();
    const int reveals = filter->reveals();
    const int generation = filter->chipGeneration();
    filter->scheduleScrollStateUpdate();
    filter->scheduleScrollStateUpdate();
    filter->scheduleItemReveal(3, false);
    // With twelve channels there are thirteen chips, so this asks for index 12 and replaces the
    // request for 3. The -1 that follows must not replace it in turn.
    filter->scheduleItemReveal(int(filter->chips().size()) - 1, false);
    filter->scheduleItemReveal(-1, true); // ignored
    advance(16);
    // The scheduled check, and the one the jump's own scroll runs at once.
    EXPECT_LE(filter->stateChecks(), checks + 2);
    EXPECT_EQ(filter->reveals(), reveals + 1);
    EXPECT_DOUBLE_EQ(filter->scrollOffset(), filter->maxScrollOffset()) << "the last chip, the newest request";

    // The same list keeps its chips; another list gets fresh ones.
    filter->setParams({.channels = filterChannels(12), .selectedChannelId = std::nullopt, .onChanged = filter->params().onChanged});
    EXPECT_EQ(filter->chipGeneration(), generation);
    QList<LearningChannelEntity> renamed = filterChannels(12);
    // Channel 4 is shown by chip 5, one further on. Chip pointers taken before such a change
    // should not be used after it; the check below fetches them anew.
    renamed[4].channelName = QStringLiteral("改名");
    filter->setParams({.channels = renamed, .selectedChannelId = std::nullopt, .onChanged = filter->params().onChanged});
    EXPECT_EQ(filter->chipGeneration(), generation + 1);
    advance(16);
    EXPECT_EQ(filter->chips().at(5)->label(), QStringLiteral("改名"));
}

} // namespace
} // namespace learningtest
