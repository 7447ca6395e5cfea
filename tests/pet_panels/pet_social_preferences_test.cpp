// The four social switches against a scripted coordinator: each press sends the four
// settings with only its own value flipped, the switch follows the coordinator's home
// (it keeps its value when the save is refused, with the refusal's text as a toast), and
// nothing can be pressed before hatching or while the coordinator is busy.

#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/panels/pet_social_preferences.h"
#include "widget/custom_switch.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace {

using Field = PetSocialPreferences::Field;

// The panels that make() returns hold a pointer to fake and callbacks that capture this fixture,
// so each must be destroyed before the fixture; the tests keep them as locals for that reason.
class PetSocialPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        PetHomeEntity home = FakePetCoordinator::hatched(10);
        // Two switches start on and two off, so the tests cover both directions of a flip and a
        // panel that sent one fixed value for everything would fail.
        home.social.allowVisits = true;
        home.social.allowFeed = false;
        home.social.allowGifts = true;
        home.social.noticeEnabled = false;
        fake.homeValue = home;
    }
    // Builds a new panel on whatever the fake holds at that moment. A change made to the fake
    // before this call needs nothing more, while a change made afterwards reaches the panel
    // through fake.notify().
    std::unique_ptr<PetSocialPreferences> make()
    {
        PetSocialPreferences::Services s;
        s.coordinator = &fake;
        s.toast = [this](const QString &text) { toasts << text; };
        s.session = [this] { return generation; };
        auto view = std::make_unique<PetSocialPreferences>(s);
        view->resize(360, 240);
        return view;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator fake;
    QStringList toasts;
    qint64 generation = 1;
};

} // namespace

TEST_F(PetSocialPreferencesTest, EachRowSendsOnlyItsOwnValueFlipped)
{
    // The same values SetUp() gives the home, kept here so that each pass can put them back.
    const PetSocialSettings before{.allowVisits = true, .allowFeed = false, .allowGifts = true, .noticeEnabled = false};
    struct Row {
        Field field;
        PetSocialSettings sent;
    };
    // Each sent value is the starting state with one field inverted: for feed, {true, false, true,
    // false} becomes {true, true, true, false}. All four fields are spelled out because a save
    // carries the whole set, and a neighbour lost on the way would otherwise go unnoticed.
    const Row rows[] = {
        {Field::visits, {.allowVisits = false, .allowFeed = false, .allowGifts = true, .noticeEnabled = false}},
        {Field::feed, {.allowVisits = true, .allowFeed = true, .allowGifts = true, .noticeEnabled = false}},
        {Field::gifts, {.allowVisits = true, .allowFeed = false, .allowGifts = false, .noticeEnabled = false}},
        {Field::notice, {.allowVisits = true, .allowFeed = false, .allowGifts = true, .noticeEnabled = true}},
    };
    for (const Row &row : rows) {
        // An accepted save changes the fake's home, so without this reset the second row would
        // start from the first row's result and its expected settings would no longer match.
        fake.homeValue->social.allowVisits = before.allowVisits;
        fake.homeValue->social.allowFeed = before.allowFeed;
        fake.homeValue->social.allowGifts = before.allowGifts;
        fake.homeValue->social.noticeEnabled = before.noticeEnabled;
        // The record of saves also outlives a pass; the size check below must count this row's
        // press alone.
        fake.savedSettings.clear();
        auto view = make();
        ASSERT_TRUE(view->row(row.field)->enabledForTap());
        view->row(row.field)->tap();
        // Runs the work the press left waiting, so the save and its answer are in before anything
        // is checked.
        vt->runPending();
        // Has to be an ASSERT, since the next line reads element 0. It also catches a press that
        // saves twice.
        ASSERT_EQ(fake.savedSettings.size(), 1) << PetSocialPreferences::label(row.field).toStdString();
        EXPECT_EQ(fake.savedSettings[0], row.sent) << PetSocialPreferences::label(row.field).toStdString();
        // The switch shows the value the coordinator's home now holds.
        PetSocialSettings shown = row.sent;
        // Picks out the one field this row flipped, so visits and gifts expect false here and feed
        // and notice expect true.
        const bool expected = row.field == Field::visits  ? shown.allowVisits
                              : row.field == Field::feed  ? shown.allowFeed
                              : row.field == Field::gifts ? shown.allowGifts
                                                          : shown.noticeEnabled;
        EXPECT_EQ(view->switchOf(row.field)->value(), expected);
        EXPECT_TRUE(toasts.isEmpty());
    }
}

// Presses the gifts row against each refusal and checks the toast, the switch and the home
// together. The first two errors must reach the toast word for word; the last row has no text of
// its own, and the panel then supplies a general message.
TEST_F(PetSocialPreferencesTest, ARefusedSaveToastsAndTheSwitchStays)
{
    struct Row {
        QString error;
        QString toast;
    };
    const Row rows[] = {{QStringLiteral("请稍后再试"), QStringLiteral("请稍后再试")},
                        {QStringLiteral("设置暂不可改"), QStringLiteral("设置暂不可改")},
                        {QString(), QStringLiteral("请稍后重试")}};
    for (const Row &row : rows) {
        // toasts belongs to the fixture and keeps growing, so without this the second pass would
        // compare two entries with a list of one.
        toasts.clear();
        fake.settingsError = row.error;
        auto view = make();
        view->row(Field::gifts)->tap();
        vt->runPending();
        EXPECT_EQ(toasts, QStringList{row.toast});
        // Gifts starts on and the press asked for off, so a value still true means the refused
        // change was not kept on screen.
        EXPECT_TRUE(view->switchOf(Field::gifts)->value());
        // Because a refusal leaves the home alone, the next pass can start without the reset the
        // previous test needs.
        EXPECT_TRUE(fake.homeValue->social.allowGifts);
    }
    // A refusal that arrives after the account changed says nothing.
    toasts.clear();
    fake.settingsError = QStringLiteral("请稍后再试");
    fake.isReady = false;
    auto view = make();
    view->toggle(Field::gifts);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PetSocialPreferencesTest, RowsAreControlsOnlyWhileTheyMayBeUsed)
{
    auto view = make();
    // Checked with ASSERT because the lines below dereference these rows.
    for (const Field field : {Field::visits, Field::feed, Field::gifts, Field::notice}) ASSERT_TRUE(view->row(field));
    EXPECT_GE(view->row(Field::visits)->sizeHint().height(), PetSocialPreferences::kRowHeight);
    // The switch takes no pointer input of its own: the row is the control.
    EXPECT_TRUE(view->switchOf(Field::feed)->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The accessible name joins the row's label with its current state. Visits starts on and feed
    // starts off, so these two rows cover both endings.
    EXPECT_EQ(view->row(Field::visits)->accessibleName(), QStringLiteral("允许好友串门，已开启"));
    EXPECT_EQ(view->row(Field::feed)->accessibleName(), QStringLiteral("接受好友点心，已关闭"));

    // Each case edits the fake in place to create one reason for blocking the rows, and the name
    // tells the cases apart in a failure message.
    struct Row {
        const char *name;
        std::function<void(FakePetCoordinator &)> change;
    };
    const Row rows[] = {
        {"not hatched", [](FakePetCoordinator &c) { c.homeValue->pet.hatchedAt = 0; }},
        {"acting", [](FakePetCoordinator &c) { c.isActing = true; }},
        {"refreshing", [](FakePetCoordinator &c) { c.isLoading = true; }},
        {"pending action", [](FakePetCoordinator &c) { c.pendingAction = true; }},
    };
    // One panel lives through all the cases, so this also shows that it follows changes in both
    // directions and not only the state it was built with.
    for (const Row &row : rows) {
        // A full copy, because the first case edits the home itself while the others only set
        // flags.
        const PetHomeEntity saved = *fake.homeValue;
        row.change(fake);
        fake.notify();
        for (const Field field : {Field::visits, Field::feed, Field::gifts, Field::notice})
            EXPECT_FALSE(view->row(field)->enabledForTap()) << row.name;
        // Calls the panel directly, going round the row's own disabled state: toggle() must refuse
        // by itself too.
        view->toggle(Field::visits);
        // A save that was merely queued would show up only after this, so the emptiness check must
        // follow it.
        vt->runPending();
        EXPECT_TRUE(fake.savedSettings.isEmpty()) << row.name;
        fake.homeValue = saved;
        // Clears all three flags whichever case ran, so no reason for blocking leaks into the next
        // one.
        fake.isActing = fake.isLoading = fake.pendingAction = false;
        fake.notify();
        EXPECT_TRUE(view->row(Field::visits)->enabledForTap()) << row.name;
    }
}

TEST_F(PetSocialPreferencesTest, SwitchesOpenOnTheirValueAndLookDisabledWhileTheirRowsDoNothing)
{
    // A panel opened (or filled anew) shows each value at once: nothing slides from off.
    auto view = make();
    const struct {
        Field field;
        bool on;
    } values[] = {{Field::visits, true}, {Field::feed, false}, {Field::gifts, true}, {Field::notice, false}};
    for (const auto &v : values) {
        EXPECT_EQ(view->switchOf(v.field)->value(), v.on) << PetSocialPreferences::label(v.field).toStdString();
        // Position runs from 0.0 at off to 1.0 at on. No virtual time is advanced after make(), so
        // a switch that slid to its value would still be short of 1.0 for visits and gifts.
        EXPECT_DOUBLE_EQ(view->switchOf(v.field)->position(), v.on ? 1.0 : 0.0)
            << PetSocialPreferences::label(v.field).toStdString();
        EXPECT_TRUE(view->switchOf(v.field)->isInteractive());
    }

    // Before hatching the rows do nothing, and the switches say so.
    fake.homeValue->pet.hatchedAt = 0;
    // A second panel built on the unhatched home, which tests the opening state and not a later
    // update.
    auto egg = make();
    for (const auto &v : values) {
        EXPECT_FALSE(egg->switchOf(v.field)->isInteractive()) << PetSocialPreferences::label(v.field).toStdString();
        EXPECT_FALSE(egg->switchOf(v.field)->isEnabled());
        // Being disabled must not hide the setting: visits and gifts still sit at 1.0.
        EXPECT_DOUBLE_EQ(egg->switchOf(v.field)->position(), v.on ? 1.0 : 0.0);
    }
    // Hatched: usable again.
    fake.homeValue->pet.hatchedAt = 10;
    // egg already exists at this point, so it learns of the hatching only through this
    // notification.
    fake.notify();
    for (const auto &v : values) EXPECT_TRUE(egg->switchOf(v.field)->isInteractive());
}
