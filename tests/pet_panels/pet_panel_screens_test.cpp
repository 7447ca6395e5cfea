// Screenshots of every courtyard panel in the stack, light and dark
// (build/shots/pet_panel_<name>_<light|dark>.png): care as an egg, hatched and dead,
// backpack, shop, boarding idle and boarded, settings, and the name sheet for hatching
// and renaming.

#include "pet_panel_fixture.h"

#include "pages/pet/courtyard/pet_name_sheet.h"
#include "pages/pet/kit/pet_scene_dialogs.h"

#include <QCoreApplication>
#include <QDir>

namespace {

class PetPanelScreensTest : public PetPanelFixture {
protected:
    // A home with something to show in every panel. It is built anew on each call, so a shot can
    // change its copy freely.
    static PetHomeEntity richHome()
    {
        PetHomeEntity home = FakePetCoordinator::hatched(420);
        // Fixed instead of read from the clock, so the time does not differ between runs; the
        // boarded shot counts its end from it.
        home.serverTime = 1767574800000;
        home.pet.name = QStringLiteral("小墨");
        home.pet.satiety = 62.4;
        home.pet.mood = 80.5;
        home.pet.health = 91;
        home.todayCareWords = 1620;
        home.todayProcessedMask = 3;
        home.todayRewardMask = 1;
        home.weeklyWriting.available = true;
        home.weeklyWriting.completedDays = 2;
        home.weeklyWriting.rewardName = QStringLiteral("团圆点心盒");
        home.weeklyWriting.rewardQuantity = 1;
        auto item = [](const char *type, const char *name, qint64 effect, qint64 price, qint64 stock, qint64 qty) {
            PetItemEntity i;
            // Static inside the lambda, so ids go on rising over all calls and no two items share
            // one.
            static qint64 id = 900;
            i.id = ++id;
            i.itemType = QString::fromLatin1(type);
            i.name = QString::fromUtf8(name);
            i.effectValue = effect;
            i.priceGold = price;
            i.stock = stock;
            i.quantity = qty;
            return i;
        };
        // One item of each type, all with price 0 and stock -1, since these two matter only for
        // goods on sale.
        home.inventory = {item("pet_food", "墨香小饼", 30, 0, -1, 3), item("pet_toy", "折纸风车", 25, 0, -1, 1),
                          item("pet_medicine", "安心药水", 20, 0, -1, 2)};
        // All food, because the shop opens on that tab and other types would not be in the
        // picture. The stocks cover goods without a count (-1), a counted 3 and a sold-out 0.
        home.goods = {item("pet_food", "墨香小饼", 30, 20, -1, 0), item("pet_food", "花香酥", 40, 35, 3, 0),
                      item("pet_food", "团圆点心盒", 80, 120, 0, 0), item("pet_food", "月牙饼", 30, 500, -1, 0)};
        auto plan = [](const char *code, qint64 days, qint64 price, bool available) {
            PetBoardingPlanEntity p;
            p.code = QString::fromLatin1(code);
            p.days = days;
            p.priceGold = price;
            p.available = available;
            return p;
        };
        // The last plan is not available, so one picture shows both kinds of plan.
        home.boardingPlans = {plan("d1", 1, 60, true), plan("d3", 3, 150, true), plan("d7", 7, 300, false)};
        return home;
    }
    // Lets everything settle and then saves the window as a PNG. The only check is that the file
    // could be written; the picture is not compared with anything.
    void shoot(const QString &name, bool dark)
    {
        // Comes first because the work it runs may itself replace views, and the steps below then
        // clear those away before the grab.
        vt->runPending();
        // Views shown and replaced on the event loop's next turn (an inline frame's header).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Called outside an event loop, this does not carry out deferred deletes, which is why
        // they are sent by name just before.
        QCoreApplication::processEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // Saving does not create missing folders. The call does no harm when the folder is already
        // there.
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/pet_panel_") + name
                                                  + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    }
    void closeStack()
    {
        testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.panel")));
        // With the surface gone, the next open() builds a new one for its own panel instead of
        // returning to this one.
        delete surface.data();
        vt->runPending();
    }
};

} // namespace

TEST_F(PetPanelScreensTest, EveryPanelInBothAppearances)
{
    // Without the catalogue the shop and boarding would show a notice in place of their body, and
    // the body check below would fail.
    fake.catalog = true;
    for (const bool dark : {false, true}) {
        // The switch only flips the current mode, so it is called just when the mode differs.
        // TearDown flips it back after the dark round.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        struct Shot {
            const char *name;
            PetScenePanel panel;
            std::function<void(PetHomeEntity &)> shape;
        };
        const std::vector<Shot> shots = {
            {"care_egg", PetScenePanel::care,
             [](PetHomeEntity &h) {
                 h.status = QStringLiteral("egg");
                 // Changed together with the status: the panels also look at the hatching time,
                 // and an egg that still had one would contradict itself.
                 h.pet.hatchedAt = 0;
                 h.hatchWords = 3200;
             }},
            {"care", PetScenePanel::care, [](PetHomeEntity &) {}},
            {"care_dead", PetScenePanel::care, [](PetHomeEntity &h) { h.status = QStringLiteral("dead"); }},
            {"backpack", PetScenePanel::backpack, [](PetHomeEntity &) {}},
            {"shop", PetScenePanel::shop, [](PetHomeEntity &) {}},
            {"boarding", PetScenePanel::boarding, [](PetHomeEntity &) {}},
            {"boarding_active", PetScenePanel::boarding,
             [](PetHomeEntity &h) {
                 h.boarding.active = true;
                 // 2 * 86400000 ms is 172800000 ms, so boarding ends exactly two days after the
                 // home's own server time.
                 h.boarding.expectedEndAt = h.serverTime + 2 * 86400000LL;
             }},
            {"settings", PetScenePanel::settings, [](PetHomeEntity &) {}},
            // Before hatching: the social switches drawn disabled.
            {"settings_egg", PetScenePanel::settings,
             [](PetHomeEntity &h) {
                 h.status = QStringLiteral("egg");
                 h.pet.hatchedAt = 0;
             }},
        };
        for (const Shot &shot : shots) {
            SCOPED_TRACE(shot.name);
            PetHomeEntity home = richHome();
            shot.shape(home);
            fake.homeValue = home;
            fake.pending = 40;
            // The new home is announced before the panel is opened, so the panel is built from
            // this shot's data and not from the last one's.
            fake.notify();
            PetPanelStack *stack = open(shot.panel);
            ASSERT_NE(stack, nullptr);
            ASSERT_NE(stack->body(), nullptr);
            shoot(QString::fromLatin1(shot.name), dark);
            closeStack();
        }
        for (const bool hatching : {true, false}) {
            const QString tag = QString::fromLatin1(hatching ? PetSceneDialogs::kHatchTag : PetSceneDialogs::kNameTag);
            // Captures by value, since the detached dialog may call it later than this statement.
            // Only the hatching sheet is given rules; the renaming sheet gets none and starts from
            // the pet's present name.
            std::function<QWidget *()> build = [hatching, tag] {
                return new PetNameSheet(hatching ? QStringLiteral("奎洛") : QStringLiteral("小墨"), tag,
                                        hatching ? std::optional<PetRulesEntity>(PetRulesEntity()) : std::nullopt);
            };
            core::spawnDetached(PetSceneDialogs::name(tag, build), QStringLiteral("test"));
            // Dialogs move on virtual time, which stands still until it is advanced, so without
            // this the picture would catch the sheet before it had opened.
            vt->advance(400);
            shoot(hatching ? QStringLiteral("name_hatch") : QStringLiteral("name_rename"), dark);
            // A dialog's dismissal runs on virtual time: started, then time moves.
            core::spawnDetached(PetSceneDialogs::close(tag), QStringLiteral("test"));
            vt->advance(400);
        }
    }
}
