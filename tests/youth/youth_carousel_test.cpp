// The banner carousel under virtual time with a window state the test sets: slides,
// arrows that wrap, the 6-second advance and everything that holds it still.

#include "youth_fixture.h"

#include "fake_window_state_source.h"

#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/kit/youth_controls.h"
#include "utils/motion_preferences.h"

#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

using youthtest::YouthFixture;

namespace {

// Places a banner carousel in the fixture's window and checks how clicks, hovering, window state,
// reduced motion and new parameters move it or hold it still. Tests build banners here, show them
// through place(), then act and move virtual time before reading index, position and timer state.
// The index changes at once on a click, while the position follows over the slide, so the two are
// checked apart. Recommendation ids start at firstId and content ids always at 100, which lets a
// test tell which of them the carousel uses.
QList<YouthHomeBannerEntity> youthBanners(int count, int firstId = 1)
{
    QList<YouthHomeBannerEntity> banners;
    for (int i = 0; i < count; ++i) {
        YouthHomeBannerEntity banner;
        banner.recommendationId = firstId + i;
        banner.contentId = 100 + i;
        banner.title = QStringLiteral("推荐 %1").arg(i + 1);
        banner.venueName = i % 2 ? QString() : QStringLiteral("青年影院");
        banners.append(banner);
    }
    return banners;
}

class YouthCarouselTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // Made before a test places its carousel, so the window state is under the test's control
        // from the start.
        windowState = std::make_unique<FakeWindowStateSource>();
    }
    void TearDown() override
    {
        // The override is static and would carry over into later tests. The base then destroys the
        // window with the carousel in it, and only after that does the window state source go.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
        windowState.reset();
    }

    // Shows a carousel at the top of a new page; the stretch below takes the spare height, so the
    // carousel keeps its own. Clicked banners are recorded in opened by content id. The page
    // belongs to the window, so callers must not delete the result.
    YouthBannerCarousel *place(QList<YouthHomeBannerEntity> banners)
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *carousel = new YouthBannerCarousel(YouthBannerCarousel::Params{
            std::move(banners), [this](const YouthHomeBannerEntity &b) { opened.append(b.contentId); }});
        column->addWidget(carousel);
        column->addStretch(1);
        showPage(holder);
        advance(20);
        return carousel;
    }

    // Sends the event straight to the widget without moving a real pointer. sendEvent() delivers
    // before it returns, so the timer can be checked on the very next line.
    static void hover(QWidget *w, bool in)
    {
        if (in) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(w, &leave);
        }
    }

    std::unique_ptr<FakeWindowStateSource> windowState;
    QList<qint64> opened;
};

} // namespace

TEST_F(YouthCarouselTest, OneBannerStaysStill)
{
    YouthBannerCarousel *carousel = place(youthBanners(1));
    EXPECT_EQ(carousel->slideCount(), 1);
    EXPECT_FALSE(carousel->previousArrow());
    EXPECT_TRUE(carousel->positionText(0).isEmpty());
    EXPECT_FALSE(carousel->isTimerArmed());
    EXPECT_EQ(carousel->height(), qRound(carousel->width() / YouthBannerCarousel::kAspect));
    QTest::mouseClick(carousel->slides()[0], Qt::LeftButton, {}, QPoint(20, 20));
    // The first banner has recommendation id 1 and content id 100, so this also shows that the
    // click passes on the banner itself.
    EXPECT_EQ(opened, QList<qint64>{100});
}

TEST_F(YouthCarouselTest, FiveBannersGiveThreeSlidesThatWrapAndAdvance)
{
    YouthBannerCarousel *carousel = place(youthBanners(5));
    // Five banners are cut to three slides, and the label and position text count those three, not
    // the five given.
    ASSERT_EQ(carousel->slideCount(), 3);
    EXPECT_EQ(carousel->slides()[2]->accessibleLabel(), QStringLiteral("推荐内容，第3项，共3项：推荐 3"));
    EXPECT_EQ(carousel->positionText(2), QStringLiteral("3/3"));
    ASSERT_TRUE(carousel->previousArrow());
    EXPECT_EQ(carousel->previousArrow()->accessibleLabel(), QStringLiteral("上一张推荐"));
    EXPECT_TRUE(carousel->isTimerArmed());

    // Going back from index 0 wraps to the last slide, 2.
    QTest::mouseClick(carousel->previousArrow(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(carousel->currentIndex(), 2);
    advance(YouthBannerCarousel::kSlideMs + 20);
    EXPECT_DOUBLE_EQ(carousel->position(), 2.0);
    QTest::mouseClick(carousel->nextArrow(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(carousel->currentIndex(), 0);
    advance(100);
    // The index is already 0 here, but the position is still on its way from 2.0. A further 200 ms
    // make 300 in all, past the end of the slide.
    EXPECT_GT(carousel->position(), 0.0) << "slides over 220 ms";
    advance(200);
    EXPECT_DOUBLE_EQ(carousel->position(), 0.0);

    hover(carousel, false); // the clicks may have brought the pointer over it
    // Each step advances by one full interval and so expects one move: 0 to 1, 1 to 2, then round
    // to 0.
    advance(YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 1);
    advance(YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 2);
    advance(YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 0);
}

TEST_F(YouthCarouselTest, HoverBlurAndTheBackgroundHoldItStill)
{
    YouthBannerCarousel *carousel = place(youthBanners(3));
    hover(carousel, true);
    EXPECT_FALSE(carousel->isTimerArmed());
    // An arrow still works under the pointer, but using it must not arm the timer again.
    QTest::mouseClick(carousel->nextArrow(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(carousel->currentIndex(), 1);
    advance(3 * YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 1) << "no advance under the pointer, even after an arrow";
    hover(carousel, false);
    EXPECT_TRUE(carousel->isTimerArmed());

    windowState->set(WindowState{true, false, false, true}); // the window lost the focus
    EXPECT_FALSE(carousel->isTimerArmed());
    advance(2 * YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 1);
    windowState->setForeground(true);
    EXPECT_TRUE(carousel->isTimerArmed());
    windowState->set(WindowState{false, true, false, true}); // another application in front
    EXPECT_FALSE(carousel->isTimerArmed());
    windowState->setForeground(true);
    // One interval gives one step, from 1 to 2. The two intervals spent without focus are not
    // caught up on return.
    advance(YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 2);
}

TEST_F(YouthCarouselTest, ReducedMotionNeverAdvancesAndArrowsJump)
{
    // Set before the carousel is built, so it never starts its timer.
    MotionPreferences::overrideDisableAnimations(true);
    YouthBannerCarousel *carousel = place(youthBanners(3));
    EXPECT_FALSE(carousel->isTimerArmed());
    advance(3 * YouthBannerCarousel::kAdvanceMs);
    EXPECT_EQ(carousel->currentIndex(), 0);
    QTest::mouseClick(carousel->nextArrow(), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(carousel->currentIndex(), 1);
    // Read directly after the click with no time advanced; a slide would still be near 0.0.
    EXPECT_DOUBLE_EQ(carousel->position(), 1.0) << "a jump, not a slide";
}

TEST_F(YouthCarouselTest, TheSameIdsKeepTheSlideAndOthersStartOver)
{
    YouthBannerCarousel *carousel = place(youthBanners(3));
    QTest::mouseClick(carousel->nextArrow(), Qt::LeftButton, {}, QPoint(16, 16));
    // Lets the slide to index 1 finish, so the checks below see only what setParams() does.
    advance(300);
    hover(carousel, false);
    ASSERT_EQ(carousel->currentIndex(), 1);
    QList<YouthHomeBannerEntity> same = youthBanners(3);
    // A changed title with unchanged ids counts as the same set, so a refresh of the texts does
    // not throw the reader back to the first slide.
    same[0].title = QStringLiteral("标题改了");
    carousel->setParams(YouthBannerCarousel::Params{same});
    EXPECT_EQ(carousel->currentIndex(), 1);
    // Ids 7, 8 and 9 replace 1, 2 and 3 while titles and content ids stay the same, so the
    // recommendation id alone decides. The position is 0.0 at once, without a slide back.
    carousel->setParams(YouthBannerCarousel::Params{youthBanners(3, 7)});
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(carousel->position(), 0.0);
    EXPECT_TRUE(carousel->isTimerArmed());
    // An empty list hides the carousel and stops its timer, not just its slides.
    carousel->setParams(YouthBannerCarousel::Params{});
    EXPECT_EQ(carousel->slideCount(), 0);
    EXPECT_FALSE(carousel->isVisible());
    EXPECT_FALSE(carousel->isTimerArmed());
}
