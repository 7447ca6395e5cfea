// The journey picture's paw wave (drawn alpha at two moments, the still brightness, when it
// moves) and the courtyard messages: which messages a home gives, the single-message
// tile, and the pager keeping its message across snapshots.

#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/visit/pet_scene_journey.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_updates.h"
#include "utils/motion_preferences.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The alpha drawn at the middle of paw `i`'s pad.
int journeyPadAlpha(const QImage &image, int i)
{
    // These centres and turns repeat the picture's own layout for a 220 × 136 image, so moving a
    // paw in the painting means moving it here too. Otherwise the probe reads a pixel beside the
    // pad.
    static const QPointF points[4] = {{28, 113}, {60, 98}, {92, 109}, {124, 97}};
    static const double turns[4] = {1.3, 1.15, 1.3, 1.15};
    // The pad sits 1.5 below the paw's centre before turning, and rotating (0, 1.5) by the turn
    // gives (-1.5 sin, 1.5 cos). For paw 0 that is about (26.6, 113.4), so pixel (26, 113) is
    // read.
    const QPointF pad(points[i].x() - 1.5 * std::sin(turns[i]), points[i].y() + 1.5 * std::cos(turns[i]));
    return qAlpha(image.pixel(int(pad.x()), int(pad.y())));
}

// Paints one frame without a widget. An empty `t` asks for the still picture, and a number for the
// wave at that phase.
QImage journeyDrawing(std::optional<double> t)
{
    QImage image(220, 136, QImage::Format_ARGB32);
    // On a transparent ground the alpha of a pixel is exactly what the painting put there. An
    // opaque fill would read 255 everywhere.
    image.fill(Qt::transparent);
    QPainter p(&image);
    PetSceneJourney::paint(p, image.size(), false, t);
    p.end();
    return image;
}

// A home with three messages, in the order story, weekly, reward. The tests below count on that
// order and take the messages away one at a time.
PetHomeEntity updatesHome()
{
    PetHomeEntity home = FakePetCoordinator::hatched(0);
    home.pendingStory.code = QStringLiteral("s1");
    home.pendingStory.title = QStringLiteral("雨夜的信");
    home.weeklyWriting.available = true;
    home.weeklyWriting.completedDays = 2;
    home.weeklyWriting.requiredDays = 4;
    PetKeepsakeRewardEntity goal;
    goal.key = QStringLiteral("k1");
    goal.title = QStringLiteral("竹书签");
    // The second line is here so that a test can tell whether the reward message is cut at the
    // line break.
    goal.progressText = QStringLiteral("再写 2 天\n第二行");
    home.upcomingGoals = {goal};
    return home;
}

} // namespace

TEST(PetSceneJourney, PawsFollowTheWaveAndRestWhenStill)
{
    for (const double t : {0.0, 0.5}) {
        const QImage image = journeyDrawing(t);
        for (int i = 0; i < 4; ++i) {
            // The wave runs from 0.2 to 0.85, and each paw trails the one before by a quarter
            // turn. At t = 0 the paws have 0.85, 0.525, 0.2 and 0.525; at t = 0.5 the peak has
            // moved to paw 2.
            const double expected = 0.2 + 0.65 * (std::cos((t - i / 4.0) * 2 * std::numbers::pi) + 1) / 2;
            EXPECT_NEAR(PetSceneJourney::pawAlpha(i, t), expected, 1e-9);
            // The formula is checked to 1e-9, but the drawn pixel holds whole steps of 1/255, so
            // it gets a tolerance of 3 steps.
            EXPECT_NEAR(journeyPadAlpha(image, i), expected * 255, 3) << "t " << t << " paw " << i;
        }
    }
    const QImage still = journeyDrawing(std::nullopt);
    // At rest the four paws share one alpha, about 159 of 255, so no paw leads.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(journeyPadAlpha(still, i), 0.6225 * 255, 3);
    EXPECT_DOUBLE_EQ(PetSceneJourney::kStillAlpha, 0.6225);

    auto vt = testenv::VirtualTime::install();
    // Forces motion on, so the result does not depend on the reduced-motion setting of the machine
    // running the test.
    MotionPreferences::overrideDisableAnimations(false);
    PetSceneJourney journey(true);
    journey.resize(220, 136);
    journey.show();
    EXPECT_TRUE(journey.animating());
    vt->advance(800);
    // 800 ms bring the phase from 0 to 0.5, which makes a full wave 1600 ms at an even pace.
    EXPECT_NEAR(journey.phase(), 0.5, 0.001);
    journey.setMoving(false);
    EXPECT_FALSE(journey.animating());
    MotionPreferences::overrideDisableAnimations(true);
    journey.setMoving(true);
    EXPECT_FALSE(journey.animating()); // reduced motion: still
    // The override is shared by the whole process, so it is lifted here or it would carry over
    // into later tests.
    MotionPreferences::overrideDisableAnimations(std::nullopt);
}

TEST(PetSceneUpdateList, MessagesOfAHome)
{
    PetHomeEntity home = updatesHome();
    home.storyHint = QStringLiteral("多写几天会有新故事");
    home.returnGreeting = QStringLiteral("你回来啦");
    QList<PetSceneUpdate> updates = petSceneUpdates(home, [] {}, [](const QString &) {}, [] {});
    QStringList kinds;
    for (const PetSceneUpdate &u : updates) kinds << u.kind;
    // The pending story hides the hint.
    EXPECT_EQ(kinds, (QStringList{"story", "weekly", "reward", "greeting"}));
    EXPECT_EQ(updates[1].title, QStringLiteral("每周写作约定 · 2 / 4 天"));
    EXPECT_EQ(updates[1].text, QStringLiteral("每天 500 字，中间可以休息"));
    EXPECT_EQ(updates[2].text, QStringLiteral("再写 2 天")); // the first line only
    EXPECT_TRUE(updates[3].emphasised);
    // The greeting has nothing to open. It gets no action even though callbacks were passed in.
    EXPECT_FALSE(updates[3].onAction);

    // Clearing the code alone removes the story message, although its title is still set. That
    // also lets the hint through, at the end of the list.
    home.pendingStory.code.clear();
    // Four of four days done and a grant time set: the title changes from the count to the goal
    // reached, and the text tells that the gift has arrived.
    home.weeklyWriting.completedDays = 4;
    home.weeklyWriting.grantedAt = 5;
    updates = petSceneUpdates(home, {}, {}, {});
    EXPECT_EQ(updates.last().kind, QStringLiteral("storyHint"));
    EXPECT_EQ(updates[0].title, QStringLiteral("每周写作约定 · 本周已达标"));
    EXPECT_EQ(updates[0].text, QStringLiteral("小礼已到账"));
}

TEST(PetSceneUpdateList, SingleMessageHasNoArrows)
{
    PetSceneUpdate update;
    update.kind = QStringLiteral("greeting");
    update.text = QStringLiteral("你回来啦");
    // Index 0 of 1: with nowhere to page to, the tile builds no arrows and leaves the position
    // text empty.
    UpdateTile tile(update, 0, 1, {}, {});
    EXPECT_EQ(tile.previousArrow(), nullptr);
    EXPECT_EQ(tile.nextArrow(), nullptr);
    EXPECT_TRUE(tile.positionText().isEmpty());
    EXPECT_EQ(UpdateTile::accessibleLabel(update, 0, 1), QStringLiteral("你回来啦"));
    update.title = QStringLiteral("标题");
    update.actionLabel = QStringLiteral("查看");
    update.onAction = [] {};
    update.actionDescription = QStringLiteral("描述");
    // The spoken order is description, title, text, action, position. The index counts from zero,
    // so index 1 of 3 is read as the second of three. Empty parts are left out, as the label above
    // shows.
    EXPECT_EQ(UpdateTile::accessibleLabel(update, 1, 3), QStringLiteral("描述，标题，你回来啦，查看，第 2 条，共 3 条"));
    PetSceneUpdatePager pager({update}, 0, {});
    pager.resize(300, 60);
    pager.show();
    pager.moveTo(1); // outside the list
    EXPECT_EQ(pager.page(), 0);
}

TEST(PetSceneUpdatesView, KeepsTheShownMessageAcrossSnapshots)
{
    auto vt = testenv::VirtualTime::install();
    // With motion off, the test reads the page and the shown kind right after a move, without
    // advancing the clock.
    MotionPreferences::overrideDisableAnimations(true);
    FakePetCoordinator fake;
    fake.homeValue = updatesHome();
    PetSceneLogic::Services services;
    services.coordinator = &fake;
    services.sessionGeneration = [] { return qint64(1); };
    services.userId = [] { return std::optional<qint64>(); };
    services.closeSession = [] {};
    auto scene = PetSceneLogic::create(PetDialogSession::create(), services);
    PetSceneUpdates view(scene, {}, {});
    view.resize(360, 80);
    view.show();
    ASSERT_NE(view.pager(), nullptr);
    // The identity is the kinds joined by slashes. Texts are not part of it, and this decides
    // below whether a refresh keeps the pager or builds a new one.
    EXPECT_EQ(view.pager()->identity(), QStringLiteral("story/weekly/reward"));
    view.pager()->moveTo(1);
    EXPECT_EQ(view.shownKind(), QStringLiteral("weekly"));

    // Same kinds, new texts: the same pager on the same page.
    PetSceneUpdatePager *before = view.pager();
    fake.homeValue->pendingStory.title = QStringLiteral("新的标题");
    // The home was changed in place without a notification, so the view has to be told to read it
    // again.
    view.refresh();
    EXPECT_EQ(view.pager(), before);
    EXPECT_EQ(view.pager()->page(), 1);

    // The first message goes: a new pager at the remembered message, now the first page.
    fake.homeValue->pendingStory.code.clear();
    view.refresh();
    EXPECT_EQ(view.pager()->identity(), QStringLiteral("weekly/reward"));
    EXPECT_EQ(view.pager()->page(), 0);
    // Weekly was page 1 of three and is now page 0 of two. The view follows the kind it remembers;
    // keeping the page number would have jumped to the reward.
    EXPECT_EQ(view.shownKind(), QStringLiteral("weekly"));

    // The remembered message goes entirely: the first page, remembered.
    view.pager()->moveTo(1);
    EXPECT_EQ(view.shownKind(), QStringLiteral("reward"));
    fake.homeValue->upcomingGoals.clear();
    view.refresh();
    EXPECT_EQ(view.pager()->page(), 0);
    EXPECT_EQ(view.shownKind(), QStringLiteral("weekly"));

    // No message: nothing shown.
    fake.homeValue->weeklyWriting.available = false;
    view.refresh();
    EXPECT_EQ(view.pager(), nullptr);
    EXPECT_FALSE(view.isVisible());
    scene->dispose();
    MotionPreferences::overrideDisableAnimations(std::nullopt);
}
