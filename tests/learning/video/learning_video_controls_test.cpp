// The video controls' fade and volume slider, under virtual time over a player double.

#include "learning/learning_fixture.h"

#include "pages/learning/video/learning_article_video_view.h"
#include "platform/video/video_player.h"

#include <QTest>

namespace learningtest {
namespace {

// A player that only keeps its volume.
class VolumeOnlyVideoPlayer final : public VideoPlayer {
public:
    // Completes without suspending and keeps no playlist, since these tests hand the player to the
    // view directly and read back just the volume and the playing flag.
    QCoro::Task<> open(QList<VideoMedia>) override { co_return; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 60'000; }
    bool isBuffering() const override { return false; }
    double volume() const override { return level; }
    void setVolume(double v) override { level = v; }
    QImage frame() const override { return {}; }
    int currentIndex() const override { return 0; }
    void dispose() override {}

    double level = 1.0;
    bool playing = true;
};

class LearningVideoControlsTest : public LearningFixture {
protected:
    // Both theme flags are false, which gives the normal inline layout rather than the compact or
    // full-screen one. The view is also kept in the field, so tests can ignore the return value.
    LearningVideoView *showView()
    {
        auto *holder = new QWidget;
        view = new LearningVideoView(&player, buildLearningArticleVideoControlsTheme({}, false, false, {}), Qt::black, holder);
        view->setGeometry(0, 0, 640, 360);
        showPage(holder);
        return view;
    }

    VolumeOnlyVideoPlayer player;
    LearningVideoView *view = nullptr;
};

TEST_F(LearningVideoControlsTest, TheControlsFadeOutOver180MsAndBackIn)
{
    showView();
    EXPECT_DOUBLE_EQ(view->controlsOpacity(), 1.0);
    // One millisecond short of the 2000 ms hide delay, so the controls must still be fully opaque.
    advance(1999);
    EXPECT_TRUE(view->controlsVisible());
    EXPECT_DOUBLE_EQ(view->controlsOpacity(), 1.0);
    // 1 ms reaches the delay and 90 ms is half of the 180 ms fade. The flag turns false as the
    // fade starts, while the opacity is still on its way; the wide 0.2 to 0.8 range leaves room
    // for easing.
    advance(1 + 90);
    EXPECT_FALSE(view->controlsVisible()) << "fading out";
    EXPECT_GT(view->controlsOpacity(), 0.2);
    EXPECT_LT(view->controlsOpacity(), 0.8);
    // 90 + 100 = 190 ms, just past the end of the fade.
    advance(100);
    EXPECT_DOUBLE_EQ(view->controlsOpacity(), 0.0);

    // The pointer moving over the picture fades them in again.
    QTest::mouseMove(view, QPoint(300, 100));
    // Lets pending events run without moving the clock, so the flag is checked at the very start
    // of the fade in.
    advance(0);
    EXPECT_TRUE(view->controlsVisible());
    advance(90);
    EXPECT_GT(view->controlsOpacity(), 0.2);
    EXPECT_LT(view->controlsOpacity(), 0.8);
    advance(100);
    EXPECT_DOUBLE_EQ(view->controlsOpacity(), 1.0);
}

TEST_F(LearningVideoControlsTest, TheSliderSetsTheVolumeAndTheButtonMutesAndGivesItBack)
{
    showView();
    const QRectF bar = view->volumeBarRect();
    const double thumb = view->theme().thumbSize;
    EXPECT_GT(bar.left(), view->volumeButtonRect().right());
    struct Case {
        double share;
        double volume;
    };
    // 0.25 has to stay last: it is the volume that muting must give back below.
    for (const Case &c : QList<Case>{{0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}, {0.25, 0.25}}) {
        // The thumb's centre travels from half a thumb inside the left end to half a thumb inside
        // the right end. With a width of 100 and a thumb of 10, share 0.25 lands at 5 + 90 * 0.25
        // = 27.5. Rounding to whole pixels is why the volume is compared with a tolerance.
        const double x = bar.left() + thumb / 2 + (bar.width() - thumb) * c.share;
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(qRound(x), qRound(bar.center().y())));
        EXPECT_NEAR(player.level, c.volume, 0.03) << c.share;
    }
    EXPECT_TRUE(player.playing) << "a click on the slider is no click on the picture";

    QTest::mouseClick(view, Qt::LeftButton, {}, view->volumeButtonRect().center().toPoint());
    EXPECT_DOUBLE_EQ(player.level, 0.0);
    // The second click must restore the slider's last value, not full volume.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->volumeButtonRect().center().toPoint());
    EXPECT_NEAR(player.level, 0.25, 0.03) << "the volume from before muting";

    // The wheel changes nothing.
    QWheelEvent wheel(bar.center(), view->mapToGlobal(bar.center()), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Sent straight to the view at the slider's centre, where a wheel handler would be most likely
    // to react.
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(player.level, 0.25, 0.03);
}

} // namespace
} // namespace learningtest
