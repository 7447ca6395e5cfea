// The wardrobe panel over a courtyard scene and a scripted coordinator: the previews
// and what clears them, the buttons' actions (an empty code takes an outfit off), the
// disabled state before hatching, the reward focus and "查看全部外观", the tile hint, and
// screenshots in both appearances (build/shots/pet_social_wardrobe_<state>_<light|dark>.png).

#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/art/pet_nest_stage.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/wardrobe/pet_wardrobe_panel.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include "await.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The outfit is on sale for 60 whatever the flags say, so tests choose just its slot and whether
// it is owned or worn.
PetOutfitEntity panelOutfit(const char *code, const char *slot, bool owned, bool equipped = false)
{
    PetOutfitEntity o;
    o.code = QString::fromLatin1(code);
    o.name = QStringLiteral("装扮") + o.code;
    o.slot = QString::fromLatin1(slot);
    o.theme = QStringLiteral("paper");
    o.owned = owned;
    o.equipped = equipped;
    o.available = true;
    o.priceGold = 60;
    return o;
}

// The nest is unlocked and on sale, so a "growth" nest made here is not held back by the pet's
// stage.
PetNestEntity panelNest(const char *code, const char *type, bool owned, bool selected = false)
{
    PetNestEntity n;
    n.code = QString::fromLatin1(code);
    n.name = QStringLiteral("小窝") + n.code;
    n.unlockType = QString::fromLatin1(type);
    n.owned = owned;
    n.selected = selected;
    n.unlocked = true;
    n.available = true;
    n.priceGold = 80;
    n.theme = QStringLiteral("paper");
    return n;
}

// Holds a panel, the scene it shows and the fake coordinator that feeds the scene. Time is
// virtual: work queued by a tap or a new home runs when a test calls runPending or pumps frames,
// so checks on such results come after one of those.
class PetWardrobePanelTest : public ::testing::Test {
protected:
    // Virtual time is installed first, before the storage set-up is awaited and the scene is
    // created. The home has to be in the fake before the scene is built from it.
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        PetHomeEntity home = FakePetCoordinator::hatched(200);
        home.assetVersion = QStringLiteral("quillo-v02");
        home.equipment.head = QStringLiteral("ink-beret");
        // Equipment and nest start at version 1. Tests raise one of them to 2 to make the panel
        // treat that part of the home as changed.
        home.equipment.version = 1;
        home.nest.code = QStringLiteral("paper-nest");
        home.nest.version = 1;
        home.outfits = {panelOutfit("ink-beret", "head", true, true), panelOutfit("snow-cap", "head", true),
                        panelOutfit("moon-clip", "head", false), panelOutfit("festival-bell", "chest", false),
                        panelOutfit("ink-bow", "chest", true)};
        // Tests reach into this list by position: 0 is the paper nest, 1 the bamboo basket, 2 the
        // moon boat. Keep the order when adding nests.
        home.nests = {panelNest("paper-nest", "default", true, true), panelNest("bamboo-basket", "points", false),
                      panelNest("moon-boat", "growth", false)};
        // This gives "moon-clip" a gift note, a text beyond the usual state line, which the hint
        // tests need some tile to have.
        PetKeepsakeRewardEntity reward;
        reward.code = QStringLiteral("moon-clip");
        reward.requirement = QStringLiteral("连续写作 3 天，每天 500 字以上");
        home.keepsakeRewards = {reward};
        fake.homeValue = home;
        PetSceneLogic::Services s;
        s.coordinator = &fake;
        // The service callbacks for the generation and for toasts capture the fixture, so the
        // scene must be disposed while the fixture's members are still alive.
        s.sessionGeneration = [this] { return generation; };
        s.userId = [] { return std::optional<qint64>(7); };
        s.toast = [this](const QString &text) { toasts << text; };
        // Confirmation questions are answered with yes at once, so an action that asks first still
        // goes through to the fake.
        s.confirm = [](QString, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
        s.progressWriter = [](QString, QString) -> QCoro::Task<> { co_return; };
        scene = PetSceneLogic::create(PetDialogSession::create(), s);
    }
    // The panel goes first because it works on the scene. The scene is then disposed and released,
    // and the last runPending drains what the two left queued before the next test starts.
    void TearDown() override
    {
        panel.reset();
        scene->dispose();
        scene.reset();
        vt->runPending();
    }
    // Running the pending work after show lets the panel build its content, so tests can use the
    // grid straight after open. A reward makes the panel start focused on what that reward lacks.
    void open(std::optional<PetKeepsakeRewardEntity> reward = std::nullopt, QSize size = QSize(416, 640))
    {
        panel = std::make_unique<PetWardrobePanel>(scene, reward);
        panel->resize(size);
        panel->show();
        vt->runPending();
    }
    // Edits the fake's home in place and announces it, so successive pushes add up. In the reward
    // test the moon boat set by the first push is still in use during the second.
    void push(const std::function<void(PetHomeEntity &)> &change)
    {
        change(*fake.homeValue);
        fake.notify();
        vt->runPending();
    }
    // Searches the tiles listed right now, so an index holds for the current section and filter
    // and must be looked up again after either changes. The result is -1 when the code is not
    // listed.
    int tileIndex(const char *code) const
    {
        const QList<PetWardrobeTile> &tiles = panel->grid()->tiles();
        for (int i = 0; i < tiles.size(); ++i)
            if (tiles[i].code == QLatin1String(code)) return i;
        return -1;
    }

    // Declared first and so destroyed last: the fake, the scene and the panel are gone before the
    // virtual clock.
    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator fake;
    std::shared_ptr<PetSceneLogic> scene;
    std::unique_ptr<PetWardrobePanel> panel;
    qint64 generation = 1;
    QStringList toasts;
};

} // namespace

TEST_F(PetWardrobePanelTest, PreviewsShowAndClearWithTheHome)
{
    open();
    ASSERT_TRUE(panel->grid());
    EXPECT_EQ(panel->preview()->caption()->text(), QStringLiteral("当前搭配"));
    EXPECT_EQ(panel->preview()->stage()->code(), QStringLiteral("paper-nest"));
    // Two head outfits one after the other: only the second shows.
    const int snow = tileIndex("snow-cap");
    const int moon = tileIndex("moon-clip");
    // An unlisted code gives -1, which must not reach the grid's lookups by index.
    ASSERT_GE(snow, 0);
    ASSERT_GE(moon, 0);
    // Each tile's picture is a control of its own, announced as "预览<name>", inside its tile.
    auto pressPicture = [&](int index) {
        PetTileControl *picture = panel->grid()->picture(index);
        // An ASSERT inside a lambda leaves the lambda and not the test, so the lines after a call
        // to pressPicture still run when a check here fails.
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->accessibleName(), QStringLiteral("预览") + panel->grid()->tiles()[index].name);
        ASSERT_TRUE(panel->grid()->tileRect(index).contains(picture->geometry()));
        ASSERT_TRUE(picture->enabledForTap());
        picture->tap();
    };
    pressPicture(snow);
    pressPicture(tileIndex("moon-clip"));
    // The fallback passed to resolve is empty, so "moon-clip" can only have come from the preview
    // and not from what the pet wears.
    EXPECT_EQ(panel->state().outfitPreview.resolve(QStringLiteral("head"), {}), QStringLiteral("moon-clip"));
    EXPECT_EQ(panel->preview()->art()->inputs().head, QStringLiteral("moon-clip"));
    EXPECT_EQ(panel->preview()->caption()->text(), QStringLiteral("预览中"));
    // The reset control exists only while something is previewed; the end of the test checks that
    // it is gone again.
    ASSERT_TRUE(panel->preview()->resetControl());
    // A chest preview joins it.
    panel->setSection(QStringLiteral("chest"));
    // The index is looked up after setSection because the grid now lists chest outfits, and the
    // earlier head indexes no longer apply.
    pressPicture(tileIndex("festival-bell"));
    EXPECT_EQ(panel->preview()->art()->inputs().head, QStringLiteral("moon-clip"));
    EXPECT_EQ(panel->preview()->art()->inputs().chest, QStringLiteral("festival-bell"));
    // A nest preview.
    panel->setSection(QStringLiteral("nest"));
    pressPicture(tileIndex("bamboo-basket"));
    // A previewed nest shows on the stage around the pet, while outfits go through the art's
    // inputs.
    EXPECT_EQ(panel->preview()->stage()->code(), QStringLiteral("bamboo-basket"));

    // A refresh that changes neither keeps both.
    push([](PetHomeEntity &h) { h.gold = 190; });
    // The push changed the gold alone. Both versions stayed at 1, so neither preview had a reason
    // to end.
    EXPECT_TRUE(panel->state().outfitPreview.active());
    EXPECT_TRUE(panel->state().nestPreview);
    // A new equipment version clears the outfits; a new nest the nest.
    push([](PetHomeEntity &h) { h.equipment.version = 2; });
    EXPECT_FALSE(panel->state().outfitPreview.active());
    EXPECT_TRUE(panel->state().nestPreview);
    push([](PetHomeEntity &h) { h.nest.version = 2; });
    EXPECT_FALSE(panel->state().nestPreview);
    // The caption returns to the current look once both previews are gone; after the first version
    // change the nest preview alone still kept the panel previewing.
    EXPECT_EQ(panel->preview()->caption()->text(), QStringLiteral("当前搭配"));
    EXPECT_FALSE(panel->preview()->resetControl());
}

TEST_F(PetWardrobePanelTest, ButtonsSendTheirActions)
{
    open();
    // The equipped head outfit: "卸下" sends an empty code for its slot.
    const int beret = tileIndex("ink-beret");
    ASSERT_EQ(panel->grid()->tiles()[beret].buttonLabel, QStringLiteral("卸下"));
    EXPECT_EQ(panel->grid()->lines(beret).last(), QStringLiteral("卸下"));
    EXPECT_EQ(panel->grid()->button(beret)->accessibleName(), QStringLiteral("卸下"));
    panel->grid()->button(beret)->tap();
    // The tap starts the action and the pending work carries it to the coordinator, so fake.sent
    // is read after this.
    vt->runPending();
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].first, QStringLiteral("outfit_equip"));
    EXPECT_EQ(fake.sent[0].second.value("slot", std::string()), "head");
    // The default "x" tells a missing code from an empty one. Without the key this would read "x"
    // and fail, so the test proves that the empty code was really sent.
    EXPECT_EQ(fake.sent[0].second.value("code", std::string("x")), "");

    // Before hatching every button is disabled and the preview has no nest.
    push([](PetHomeEntity &h) { h.pet.hatchedAt = 0; });
    // Both the tile's data and its button control are checked, since the control could still take
    // a tap while the data says disabled.
    for (int i = 0; i < panel->grid()->tiles().size(); ++i) {
        EXPECT_FALSE(panel->grid()->tiles()[i].enabled);
        EXPECT_FALSE(panel->grid()->button(i)->enabledForTap()) << i;
    }
    // The home still names "paper-nest" here; the stage is empty because the pet has not hatched.
    EXPECT_TRUE(panel->preview()->stage()->code().isEmpty());
    panel->setSection(QStringLiteral("nest"));
    for (const PetWardrobeTile &tile : panel->grid()->tiles()) EXPECT_FALSE(tile.enabled) << tile.code.toStdString();
}

TEST_F(PetWardrobePanelTest, ARewardFocusesOnWhatItLacks)
{
    PetKeepsakeRewardEntity reward;
    reward.title = QStringLiteral("纸墨小礼");
    reward.theme = QStringLiteral("paper");
    // With a nest as the sole missing item the panel opens on the nest section, where the focus
    // cuts the three nests down to one.
    reward.missingCodes = {QStringLiteral("bamboo-basket")};
    open(reward);
    EXPECT_EQ(panel->state().section, QStringLiteral("nest"));
    ASSERT_TRUE(panel->grid());
    EXPECT_EQ(panel->grid()->tiles().size(), 1);
    // The paper nest is filtered out while another nest is in use: "恢复默认小窝".
    push([](PetHomeEntity &h) {
        h.nest.code = QStringLiteral("moon-boat");
        // Index 2 is the moon boat. Using it makes the paper nest worth offering again, and the
        // focus hides the paper nest's own tile, so the separate button has to appear.
        h.nests[2].owned = h.nests[2].selected = true;
        h.nests[0].selected = false;
    });
    ASSERT_TRUE(panel->defaultNestButton());
    // Everything the reward lacks is owned: "目标外观已收齐".
    push([](PetHomeEntity &h) { h.nests[1].owned = true; });
    // The bamboo basket was the one missing code. Once it is owned, the focused list has no tile
    // left and a text stands in its place.
    ASSERT_TRUE(panel->emptyLabel());
    EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("目标外观已收齐"));
    panel->showAll();
    EXPECT_FALSE(panel->state().focus);
    EXPECT_TRUE(panel->state().theme.isEmpty());
    // The section stays on nests, so leaving the focus and the theme brings back the three nests
    // of the home.
    EXPECT_EQ(panel->grid()->tiles().size(), 3);
}

TEST_F(PetWardrobePanelTest, ScreensInBothAppearances)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        // switchThemeMode toggles, so it is called only when the current mode is not the wanted
        // one. An unconditional call on the first pass would turn a light start dark.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        for (const char *section : {"head", "chest", "nest", "focused"}) {
            // A window on the stack for each picture gives each one a fresh panel without leftover
            // previews, and its destruction takes the layout and the panel with it.
            QWidget window;
            window.resize(416, 720);
            QPalette bg = window.palette();
            // The palette is read after the theme switch, so the background matches the appearance
            // being drawn.
            bg.setColor(QPalette::Window, PetScenePalette::current().paper());
            window.setPalette(bg);
            window.setAutoFillBackground(true);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            std::optional<PetKeepsakeRewardEntity> reward;
            if (QLatin1String(section) == QLatin1String("focused")) {
                reward = PetKeepsakeRewardEntity();
                reward->title = QStringLiteral("纸墨小礼 · 集齐纸墨套装");
                // One head and one chest outfit are missing. The panel chooses the starting
                // section itself, which is why setSection is called only when there is no reward.
                reward->missingCodes = {QStringLiteral("moon-clip"), QStringLiteral("festival-bell")};
            }
            auto *view = new PetWardrobePanel(scene, reward);
            layout->addWidget(view);
            if (!reward) view->setSection(QString::fromLatin1(section));
            window.show();
            vt->runPending();
            // runPending covers the virtual clock's work and processEvents covers Qt's own queue,
            // such as layout requests, so the picture shows the finished layout.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.grab().toImage().save(dir + QStringLiteral("/pet_social_wardrobe_") + QString::fromLatin1(section)
                                                     + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
        }
    }
    // Leaves the light mode on for the tests that follow, as does the same line in the hint test.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

TEST_F(PetWardrobePanelTest, TheTileHintOpensClosesAndIsReplaced)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    HUDUtil::init();
    for (const bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        // Held by pointer so that the window and its panel can be destroyed inside the loop,
        // before the next theme switch and before TearDown disposes the scene.
        auto window = std::make_unique<QWidget>();
        window->resize(416, 520);
        auto *host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 416, 520);
        auto *view = new PetWardrobePanel(scene, std::nullopt);
        QPalette bg = view->palette();
        bg.setColor(QPalette::Window, PetScenePalette::current().paper());
        view->setPalette(bg);
        view->setAutoFillBackground(true);
        host->setPage(view);
        window->show();
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return view->grid() != nullptr; }));
        // A reference into the grid's own list. Its last use, tiles[0], comes before the push
        // further down, which brings a new home and with it new tiles.
        const QList<PetWardrobeTile> &tiles = view->grid()->tiles();
        // Becomes the first tile that has a question mark; the loop runs on, but the test for a
        // negative value keeps later tiles from replacing it.
        int withNote = -1;
        for (int i = 0; i < tiles.size(); ++i)
            if (view->grid()->info(i) && withNote < 0) withNote = i;
        ASSERT_GE(withNote, 0);
        // A tile whose texts fit shows no question mark and cannot be pressed.
        for (int i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(view->grid()->info(i) != nullptr, view->grid()->metrics().moreToRead[i]) << i;

        // Besides making the question mark reachable, this scrolls the list away from the top, and
        // the scrolling check further down needs an offset above zero.
        view->scrollArea()->ensureWidgetVisible(view->grid()->info(withNote), 0, 160);
        testenv::pumpFrames(*vt, {}, 100);
        view->grid()->info(withNote)->tap();
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !view->openHintTag().isEmpty(); }));
        const QString tag = view->openHintTag();
        EXPECT_TRUE(tag.startsWith(QStringLiteral("pet.wardrobe.hint.")));
        // The condition never holds, so the frames run for the whole span and the bubble has time
        // to settle before the picture is taken.
        testenv::pumpFrames(*vt, [] { return false; }, 300);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/pet_social_wardrobe_hint_")
                                                  + (dark ? QStringLiteral("dark.png") : QStringLiteral("light.png"))));
        // Another tile's hint replaces it under the same tag.
        view->showHint(view->grid()->button(0), tiles[0]);
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return view->openHintTag() == tag; }));
        // Scrolling closes it.
        ASSERT_GT(view->scrollArea()->verticalScrollBar()->value(), 0);
        // A Qt scroll bar reports a change only when its value really changes, so setting 0 would
        // prove nothing if the list already stood at the top.
        view->scrollArea()->verticalScrollBar()->setValue(0);
        EXPECT_TRUE(testenv::pumpFrames(*vt, [&] { return view->openHintTag().isEmpty(); }));
        // So does a new home snapshot.
        view->grid()->info(withNote)->tap();
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !view->openHintTag().isEmpty(); }));
        // One more gold alters no outfit, nest or version, so it is the arrival of the home itself
        // that closes the hint.
        push([](PetHomeEntity &h) { h.gold += 1; });
        EXPECT_TRUE(testenv::pumpFrames(*vt, [&] { return view->openHintTag().isEmpty(); }));
        window.reset();
        vt->runPending();
    }
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

TEST_F(PetWardrobePanelTest, ATapInsideThePanelKeepsTheHintAndATapOutsideClosesIt)
{
    HUDUtil::init();
    auto window = std::make_unique<QWidget>();
    window->resize(600, 640);
    auto *host = new DialogLayerHost(window.get());
    host->setGeometry(0, 0, 600, 640);
    // The panel in part of the window, as it sits inside the courtyard.
    auto *page = new QWidget;
    auto *view = new PetWardrobePanel(scene, std::nullopt, page);
    // The panel covers x from 150 to 565 and y from 40 to 599, which leaves strips of the 600 by
    // 640 window free for the presses outside it.
    view->setGeometry(150, 40, 416, 560);
    host->setPage(page);
    window->show();
    // The mouse press is sent to the native window, so that window must really be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return view->grid() != nullptr; }));
    int withNote = -1;
    for (int i = 0; i < view->grid()->tiles().size() && withNote < 0; ++i)
        if (view->grid()->info(i)) withNote = i;
    ASSERT_GE(withNote, 0);
    QWidget *info = view->grid()->info(withNote);
    view->scrollArea()->ensureWidgetVisible(info, 0, 160);
    testenv::pumpFrames(*vt, {}, 100);
    // Taken after the list has settled. Each row compares against it to show that a press did not
    // also scroll the panel.
    const int scrolled = view->scrollArea()->verticalScrollBar()->value();

    struct Row {
        const char *name;
        // A function, so the point is worked out when its row runs, with the panel in its place by
        // then.
        std::function<QPoint()> at; // in window coordinates
        bool stays;
    };
    // A point of the panel away from the bubble: its top left corner, where the tabs are.
    auto insidePanel = [&] { return view->mapTo(window.get(), QPoint(6, 6)); };
    // The first point maps to (156, 46) in the window. The point at x 40 lies left of the panel's
    // edge at 150, and the one at y 620 lies under its last row at 599.
    const Row rows[] = {
        {"inside the panel", insidePanel, true},
        {"left of the panel", [] { return QPoint(40, 300); }, false},
        {"below the panel", [] { return QPoint(300, 620); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The hint is opened afresh for each row, because the row before ended with it closed.
        view->grid()->info(withNote)->tap();
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !view->openHintTag().isEmpty(); }));
        testenv::pumpFrames(*vt, {}, 20);
        const QPoint at = row.at();
        const DialogHandle hint = DialogLayer::find(view->openHintTag());
        ASSERT_TRUE(hint.content());
        // The point must miss the bubble itself. A press on the bubble would say nothing about
        // whether the panel around it counts as inside.
        ASSERT_FALSE(QRect(hint.content()->mapTo(window.get(), QPoint(0, 0)), hint.content()->size()).contains(at));
        // Pressed through the window, so the press goes where the pointer is.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        testenv::pumpFrames(*vt, {}, 20);
        EXPECT_EQ(!view->openHintTag().isEmpty(), row.stays);
        // Nothing else happened meanwhile: the panel is where it was.
        EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), scrolled);
        // Needed after the first row, where the hint stayed open; the next tap must start from a
        // closed hint.
        view->closeHint();
        testenv::pumpFrames(*vt, {}, 20);
    }
    // Closing is at once, animations or not.
    view->grid()->info(withNote)->tap();
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !view->openHintTag().isEmpty(); }));
    // The tag is kept because the panel may no longer name it once the hint is closed. No frames
    // are pumped before the check below, so closing has to take effect within the call.
    const QString tag = view->openHintTag();
    view->closeHint();
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    window.reset();
    vt->runPending();
}
