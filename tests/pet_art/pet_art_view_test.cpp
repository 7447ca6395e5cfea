// The pet art view on the colour-block pack, offscreen under virtual time: what it draws
// (body in the middle, a hat over the body, a chest outfit in the bookmark's place, a
// moving block where the progress puts it, "contain" scaling) and how it plays (loops
// never end, one-shots end once after the next frame, inactive art holds, reduced
// motion shows poster frames, the drag's held loop and its release, an outfit change
// resuming the progress, a broken pack falling back to the still and still ending).

#include "await.h"
#include "pet_art_fixture.h"
#include "virtual_time.h"

#include "pages/pet/art/pet_art_playback.h"
#include "pages/pet/art/pet_art.h"
#include "utils/motion_preferences.h"
#include "widget/lottie_composition.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A pixel must be nearly opaque (alpha above 200) to match, so a faded edge or a transparent area
// never counts, even if its red, green and blue agree. With the default tolerance a channel of 100
// matches anything from 76 to 124.
bool closeTo(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() > 200;
}

// The bounding box of the pixels near `colour`.
QRect boxOf(const QImage &image, QColor colour)
{
    // The box starts null and grows by one 1x1 rectangle per matching pixel, since uniting with a
    // null rectangle gives the other one. With no match it stays null, which is what the bookmark
    // check reads through isEmpty().
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (closeTo(image.pixelColor(x, y), colour)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Arts are children of `window` and report their ends into `completions`, so that counter is
// shared by every art a test makes and has to be zeroed between cases.
class PetArtView : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        // Both motion settings are pinned to off here, so the results do not depend on the machine
        // the tests run on.
        MotionPreferences::overrideDisableAnimations(false);
        MotionPreferences::overrideAccessibleNavigation(false);
        window = std::make_unique<QWidget>();
        window->resize(300, 300);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first and takes its remaining arts with it. Their callbacks capture the
        // fixture, so the art must be gone before the fixture is.
        window.reset();
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        MotionPreferences::overrideAccessibleNavigation(std::nullopt);
        vt->runPending();
    }
    // Replaces any onComplete the caller set with the shared counter, then pumps frames until a
    // composition has loaded. A load that never yields one fails the expectation after the 4000
    // limit, so a test of a broken pack cannot use this helper.
    PetArt *show(PetArtInputs inputs)
    {
        inputs.onComplete = [this] { ++completions; };
        auto *art = new PetArt(std::move(inputs), window.get());
        art->move(0, 0);
        art->show();
        EXPECT_TRUE(testenv::pumpFrames(*vt, [art] { return art->hasComposition(); }, 4000));
        return art;
    }
    // Loads `inputs` and waits until the load settled (a composition or none).
    void settle(PetArt *art)
    {
        testenv::pumpFrames(*vt, [] { return false; }, 200);
        Q_UNUSED(art);
    }
    QImage grab(PetArt *art) { return art->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    int completions = 0;
};

// Everything but the animation and the side of the box keeps its default. No onComplete is set, so
// inputs built here and passed to setInputs() are not counted in `completions`.
PetArtInputs inputsFor(const char *animation, double size = 100)
{
    PetArtInputs in;
    in.animation = animation;
    in.size = size;
    return in;
}

} // namespace

TEST_F(PetArtView, RenderProofs)
{
    petart::ColourPack pack;
    PetArtInputs plain = inputsFor("idle");
    // An inactive art holds its frame, so the fixed pixels probed below do not depend on how much
    // virtual time the loads take.
    plain.active = false;
    PetArt *art = show(plain);
    EXPECT_TRUE(closeTo(grab(art).pixelColor(50, 50), petart::kBody));

    PetArtInputs hat = plain;
    hat.head = "ink-beret";
    art->setInputs(hat);
    // The new outfit is loaded asynchronously and hasComposition() may still be true from the
    // previous art, so the wait is on the pixel itself. Row 36 lies under the hat, while row 60
    // below it still shows the body.
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return closeTo(grab(art).pixelColor(50, 36), petart::kHead); }, 4000))
        << "the hat covers the body";
    EXPECT_TRUE(closeTo(grab(art).pixelColor(50, 60), petart::kBody));

    // Built from `plain` rather than `hat`, so the head outfit is taken off in the same change.
    PetArtInputs bow = plain;
    bow.chest = "ink-bow";
    art->setInputs(bow);
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return closeTo(grab(art).pixelColor(82, 82), petart::kChest); }, 4000));
    EXPECT_TRUE(boxOf(grab(art), petart::kBookmark).isEmpty()) << "no bookmark left";

    // Contain: a box three times the side draws everything three times as large.
    PetArt *small = show(inputsFor("idle", 80));
    PetArt *large = show(inputsFor("idle", 240));
    // Box edges fall on whole pixels, and an error of one pixel in the small box is tripled by the
    // factor 240 / 80 = 3, hence the tolerance of 3. The centre is expected at 240 / 2 = 120.
    const QRect s = boxOf(grab(small), petart::kBody);
    const QRect l = boxOf(grab(large), petart::kBody);
    EXPECT_NEAR(l.width(), 3 * s.width(), 3);
    EXPECT_NEAR(l.height(), 3 * s.height(), 3);
    EXPECT_NEAR(l.center().x(), 120, 2);
}

TEST_F(PetArtView, TheFrameFollowsTheProgress)
{
    petart::ColourPack pack;
    // The composition is loaded and drawn directly, without a PetArt, so no clock or playback rule
    // affects which frame appears.
    const PetComposition happy = testenv::await(PetAssets::load("happy", "", ""));
    LottieComposition::Params params;
    params.width = 100;
    LottieComposition drawn(happy, params);
    struct Case {
        double progress;
        int frame;
        double centreX;
    };
    // The frame is the progress times 96, rounded down and held to the last frame: 0.25 gives 24,
    // and 1.0 would give 96 but gives 95. The block's centre moves from 10 by 80 pixels over 96
    // frames, so frame 24 is at 10 + 20 = 30 and frame 95 at about 89.2.
    const Case cases[] = {{0, 0, 10}, {0.5, 48, 50}, {0.25, 24, 30}, {1.0, 95, 89.2}};
    for (const Case &c : cases) {
        drawn.showProgress(c.progress);
        EXPECT_EQ(drawn.currentFrame(), c.frame) << c.progress;
        const QImage image = drawn.image().convertToFormat(QImage::Format_ARGB32);
        const QRect box = boxOf(image, petart::kKeyed);
        // QRect::center() returns a pixel index, so half a pixel is added to compare it with a
        // position on the continuous scale.
        EXPECT_NEAR(box.center().x() + 0.5, c.centreX, 1.5) << c.progress;
    }
    // The last case left frame 95 on display. Progress 0.999 gives 95.9, which is frame 95 again,
    // so the render count must not rise.
    const int renders = drawn.renderCount();
    drawn.showProgress(0.999);
    EXPECT_EQ(drawn.renderCount(), renders) << "the same frame is not drawn again";
}

TEST_F(PetArtView, PlaybackRules)
{
    petart::ColourPack pack;
    struct Case {
        const char *animation;
        bool active;
        qint64 advanceMs;
        int completions;
    };
    // The documents last 4 s.
    const Case cases[] = {
        {"idle", true, 9000, 0},     {"sleep", true, 9000, 0}, {"sick", true, 9000, 0},
        {"critical", true, 9000, 0}, {"eat", true, 9000, 1},   {"eat", false, 9000, 0},
        {"dead", true, 9000, 0},     {"happy", true, 9000, 1},
    };
    // 9000 ms covers each 4 s document more than twice. A loop that wrongly ended would count at
    // least one completion, and a one-shot that wrongly repeated would count more than one.
    for (const Case &c : cases) {
        completions = 0;
        PetArtInputs in = inputsFor(c.animation);
        in.active = c.active;
        PetArt *art = show(in);
        vt->advance(c.advanceMs);
        // Some more frames run because a completion is delivered after the frame that reached the
        // end, not within it.
        testenv::pumpFrames(*vt, {}, 100);
        EXPECT_EQ(completions, c.completions) << c.animation << (c.active ? "" : " inactive");
        if (!c.active) {
            EXPECT_EQ(art->progress(), 0.0) << "an inactive art holds its frame";
        }
        // Deleted before the next case, otherwise this art would keep playing in the window and
        // could add to the next case's count.
        delete art;
    }

    // "eat" ends after the frame in which it reached its end, and only once.
    completions = 0;
    PetArt *eat = show(inputsFor("eat"));
    EXPECT_EQ(eat->controller().durationMs(), 4000);
    // The art has already played one 16 ms frame when show() returns, so this reaches about 3996
    // of 4000 ms. The next 40 ms carry it past the end.
    vt->advance(3980);
    EXPECT_EQ(completions, 0);
    EXPECT_LT(eat->progress(), 1.0);
    vt->advance(40);
    vt->runPending();
    EXPECT_EQ(completions, 1);
    vt->advance(5000);
    EXPECT_EQ(completions, 1);
    delete eat;
}

TEST_F(PetArtView, ReducedMotionShowsPosterFrames)
{
    petart::ColourPack pack;
    // Set before any art is created, so each one starts out under reduced motion. TearDown()
    // clears the override.
    MotionPreferences::overrideDisableAnimations(true);
    MotionPreferences::notifyChanged();
    struct Case {
        const char *animation;
        int poster;
        int completions;
    };
    // Posters are frame numbers out of 96, so idle rests at 36 / 96 = 0.375. The one-shots eat and
    // revive still complete once although nothing moves, while the loops and dead never do.
    const Case cases[] = {{"idle", 36, 0}, {"eat", 28, 1}, {"revive", 82, 1}, {"dead", 0, 0}, {"sleep", 48, 0}};
    for (const Case &c : cases) {
        completions = 0;
        PetArt *art = show(inputsFor(c.animation));
        vt->runPending();
        EXPECT_DOUBLE_EQ(art->progress(), c.poster / 96.0) << c.animation;
        vt->advance(2000);
        EXPECT_DOUBLE_EQ(art->progress(), c.poster / 96.0) << c.animation << " does not move";
        EXPECT_EQ(completions, c.completions) << c.animation;
        delete art;
    }
}

TEST_F(PetArtView, DragHeldAndReleased)
{
    petart::ColourPack pack;
    PetArtInputs held = inputsFor("drag");
    held.held = true;
    PetArt *art = show(held);
    // show() returns one 16-ms frame after the art started playing.
    vt->advance(288);
    // With the 16 ms already played this is 304 ms in. The held stretch runs from 1/6 to 2/3, half
    // of the 3500 ms scale, so one round takes 1750 ms and 875 ms more lands in its middle.
    EXPECT_NEAR(art->progress(), 1.0 / 6, 0.01) << "moved to the held stretch in 300 ms";
    vt->advance(875);
    EXPECT_NEAR(art->progress(), (1.0 / 6 + 2.0 / 3) / 2, 0.02);
    vt->advance(870);
    EXPECT_NEAR(art->progress(), 2.0 / 3, 0.02);
    // The clock stood at 2049 ms, one short of the end of the round at 300 + 1750. These 32 ms
    // cross it, and the progress drops back to just above 1/6.
    vt->advance(32);
    EXPECT_LT(art->progress(), 0.25) << "the stretch starts again from 1/6";
    vt->advance(5000);
    EXPECT_EQ(completions, 0) << "held never ends";

    // Released at v (below 2/3: taken to 2/3), the rest plays in round((1 − v) · 3500) ms.
    PetArtInputs released = art->inputs();
    // Starting from the art's own inputs keeps the counting onComplete that show() installed. Only
    // `held` changes, so the art is released rather than restarted.
    released.held = false;
    art->setInputs(released);
    // (1 - 2/3) x 3500 rounds to 1167 ms. Advancing 20 ms less must leave the art unfinished, and
    // 40 ms more must finish it.
    const qint64 rest = std::llround((1 - 2.0 / 3) * 3500);
    vt->advance(rest - 20);
    vt->runPending();
    EXPECT_EQ(completions, 0);
    EXPECT_LT(art->progress(), 1.0);
    vt->advance(40);
    vt->runPending();
    EXPECT_EQ(completions, 1);
}

TEST_F(PetArtView, AnOutfitChangeResumesAndANewVersionRestarts)
{
    petart::ColourPack pack;
    PetArt *art = show(inputsFor("idle"));
    vt->advance(1000);
    const double reached = art->progress();
    EXPECT_NEAR(reached, 0.25, 0.02);
    PetArtInputs dressed = inputsFor("idle");
    dressed.head = "sprout-clip";
    art->setInputs(dressed);
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return closeTo(grab(art).pixelColor(50, 25), petart::kHead); }, 4000));
    // Virtual time goes on while the dressed art loads, so 0.1 allows up to 400 ms of the 4 s. A
    // restart from 0 would still fall outside it.
    EXPECT_NEAR(art->progress(), reached, 0.1) << "the dressed animation goes on where it was";

    PetArtInputs again = dressed;
    again.animationVersion = 1;
    // Inactive, so the progress stays at exactly 0 once the restart has happened. A running art
    // could leave 0 before the condition is tested.
    again.active = false;
    art->setInputs(again);
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return art->progress() == 0.0; }, 4000)) << "a new version starts at 0";
}

TEST_F(PetArtView, ABrokenPackShowsTheStillAndStillEnds)
{
    // The edit receives the entries of the pack. A lone brace cannot be parsed, so only eat fails
    // to compose.
    petart::ColourPack pack([](QList<QPair<QString, QByteArray>> &entries) {
        for (auto &e : entries) {
            if (e.first == QLatin1String("eat.json")) e.second = "{";
        }
    });
    PetArtInputs in = inputsFor("eat");
    // The counter is set by hand because show() would wait for a composition that never arrives.
    // The completion is the signal to wait for instead.
    in.onComplete = [this] { ++completions; };
    auto *art = new PetArt(in, window.get());
    art->show();
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return completions > 0; }, 4000));
    EXPECT_FALSE(art->hasComposition());
    EXPECT_TRUE(closeTo(grab(art).pixelColor(50, 50), petart::kStill));
    vt->advance(5000);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(PetAssets::compositionKeys().isEmpty()) << "the caches were reset";
}
