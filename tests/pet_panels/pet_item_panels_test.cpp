// Item cards (backpack and shop), their pictures and effect lines; the backpack's tabs,
// notes and empty texts; the shop's tabs, points and hatching note; a double press that
// sends one purchase; each tab keeping its own scroll position.

#include "pet_panel_fixture.h"

#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/panels/pet_item_panels.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class PetItemPanelsTest : public PetPanelFixture {};

// Builds an item for either panel. A stock of -1 stands for goods without a count, as the rows
// below show: -1 gives no stock note, while 0 means sold out. The quantity is fixed at 2, so a
// backpack item is held whatever the other values are.
PetItemEntity itemOf(const char *type, const char *name, qint64 effect, qint64 price = 0, qint64 stock = -1)
{
    PetItemEntity item;
    // Static, so ids run on through the whole process (501, 502 and so on) and no two items built
    // here share one, even across tests.
    static qint64 nextId = 500;
    item.id = ++nextId;
    item.itemType = QString::fromLatin1(type);
    item.name = QString::fromUtf8(name);
    item.effectValue = effect;
    item.priceGold = price;
    item.stock = stock;
    item.quantity = 2;
    return item;
}

} // namespace

// Calls cardState directly, without building a list or a window, so the wording and the enabled
// flag are checked apart from any drawing.
TEST(PetItemList, CardsSayWhatAUseOrAPurchaseDoes)
{
    struct Row {
        const char *name;
        bool shop;
        const char *type;
        // It is written to satiety, mood and health alike, so a row need not say which of them its
        // item type acts on.
        double value;  // the pet's value the item acts on
        qint64 effect;
        qint64 price;
        qint64 stock;
        qint64 gold;
        const char *button;
        bool enabled;
        const char *actual; // second line (backpack)
        const char *count;  // stock note (shop)
    };
    // The values sit on both sides of each limit. At 99.5 the pet counts as full although 0.5 is
    // missing, while at 99.4 the item can be used and gives 100 - 99.4 = 0.6. The extra line
    // appears only when the cap at 100 cuts the effect: 80 + 20 lands exactly on 100 and shows
    // nothing, 80.5 + 20 would pass it and shows +19.5. In the shop 10 points buy a price of 10
    // and 9 do not, and the sold-out row has 500 points, so only its stock can stop it.
    const Row rows[] = {
        {"full at 99.5", false, "pet_food", 99.5, 30, 0, -1, 0, "已恢复满", false, "", ""},
        {"room 0.6", false, "pet_food", 99.4, 30, 0, -1, 0, "给奎洛用", true, "本次 +0.6", ""},
        {"mood 80 exact", false, "pet_toy", 80, 20, 0, -1, 0, "给奎洛用", true, "", ""},
        {"mood 80.5", false, "pet_toy", 80.5, 20, 0, -1, 0, "给奎洛用", true, "本次 +19.5", ""},
        {"medicine", false, "pet_medicine", 100, 10, 0, -1, 0, "已恢复满", false, "", ""},
        {"sold out", true, "pet_food", 0, 30, 10, 0, 500, "卖完啦", false, "", " · 剩 0 份"},
        {"stock 3", true, "pet_food", 0, 30, 10, 3, 500, "买一份", true, "", " · 剩 3 份"},
        {"no count", true, "pet_food", 0, 30, 10, -1, 500, "买一份", true, "", ""},
        {"exact points", true, "pet_toy", 0, 30, 10, -1, 10, "买一份", true, "", ""},
        {"short", true, "pet_toy", 0, 30, 10, -1, 9, "积分不足", false, "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PetItemList::Params params;
        params.shop = row.shop;
        params.enabled = true;
        params.gold = row.gold;
        params.pet.satiety = params.pet.mood = params.pet.health = row.value;
        const PetItemEntity item = itemOf(row.type, "x", row.effect, row.price, row.stock);
        const PetItemList::CardState s = PetItemList::cardState(params, item);
        EXPECT_EQ(s.button, QString::fromUtf8(row.button));
        EXPECT_EQ(s.enabled, row.enabled);
        EXPECT_EQ(s.actualEffect, QString::fromUtf8(row.actual));
        EXPECT_EQ(s.countNote, QString::fromUtf8(row.count));
        // The price line is checked for shop rows only. They all cost 10, which is why a literal
        // can stand here; a row with another price would need its own text.
        if (row.shop) {
            EXPECT_EQ(s.priceLine, QStringLiteral("10 积分"));
        }
    }
    // Not enabled at all: nothing can be pressed.
    PetItemList::Params off;
    // The enabled flag stays at its default. With 100 points, a price of 1 and 5 in stock, neither
    // the points nor the stock can be what turns the button off.
    off.shop = true;
    off.gold = 100;
    EXPECT_FALSE(PetItemList::cardState(off, itemOf("pet_food", "x", 1, 1, 5)).enabled);
}

// Checks the lookups and texts the cards are made of: the picture by type and name, the wording of
// an effect, the amount a use would really give, and the number of columns for a width.
TEST(PetItemList, PicturesEffectsAndColumns)
{
    // The name is trimmed before it is looked up, so the spaces around it do not matter.
    EXPECT_EQ(PetItemArt::picture(QStringLiteral("pet_food"), QStringLiteral("  花香酥 ")), QStringLiteral("food-flower"));
    // A name with no picture of its own falls back to the picture of its type, here and for the
    // toy below.
    EXPECT_EQ(PetItemArt::picture(QStringLiteral("pet_medicine"), QStringLiteral("神秘药")), QStringLiteral("care-bottle"));
    EXPECT_EQ(PetItemArt::picture(QStringLiteral("pet_toy"), QStringLiteral("?")), QStringLiteral("toy-ball"));
    // The type is looked at before the name: this name has a picture as food, yet under an unknown
    // type it gets the general fallback.
    EXPECT_EQ(PetItemArt::picture(QStringLiteral("odd"), QStringLiteral("花香酥")), QStringLiteral("food-biscuit"));
    EXPECT_EQ(PetItemArt::path(QStringLiteral("pet_toy"), QStringLiteral("灯影转轮")),
              QStringLiteral("assets/pet/courtyard/items/toy-lantern.svg"));
    EXPECT_EQ(petEffectText(QStringLiteral("pet_toy"), 20), QStringLiteral("心情最多 +20"));
    EXPECT_EQ(petEffectText(QStringLiteral("pet_medicine"), 5), QStringLiteral("健康最多 +5"));
    // In floating point 100 - 99.4 comes out slightly below 0.6, so the text depends on rounding
    // to one decimal. Whole amounts, as in +30 below, are written without a decimal.
    EXPECT_EQ(petActualEffect(30, 99.4), QStringLiteral("本次 +0.6"));
    EXPECT_EQ(petActualEffect(30, 100.0), QStringLiteral("本次 +0"));
    EXPECT_EQ(petActualEffect(30, 50), QStringLiteral("本次 +30"));
    // 280 is the first width that takes two columns; one pixel less gives a single one.
    EXPECT_EQ(PetItemList::columnsFor(279), 1);
    EXPECT_EQ(PetItemList::columnsFor(280), 2);
}

// The cards' buttons are drawn by their list over light controls of their own: each must
// still act as a button does for the pointer, the keyboard and assistive technology.
TEST(PetTileControl, TakesClicksKeysAndFocusOnlyWithATap)
{
    QWidget window;
    window.resize(200, 100);
    int taps = 0;
    auto *on = new PetTileControl(QStringLiteral("买一份"), [&] { ++taps; }, &window);
    // Built with an empty callback and nothing else to mark it as off: the missing callback alone
    // makes it disabled.
    auto *off = new PetTileControl(QStringLiteral("卖完啦"), {}, &window);
    on->setGeometry(0, 0, 100, 40);
    off->setGeometry(100, 0, 100, 40);
    window.show();

    EXPECT_TRUE(on->isEnabled());
    EXPECT_EQ(on->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(on->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);

    struct Row {
        const char *name;
        std::function<void(QWidget *)> act;
        int taps; // on the enabled control, counted from the row before
    };
    const Row rows[] = {
        {"space", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Space); }, 1},
        {"return", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }, 1},
        {"enter", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Enter); }, 1},
        {"another key", [](QWidget *w) { QTest::keyClick(w, Qt::Key_A); }, 0},
        {"click", [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10)); }, 1},
        {"right click", [](QWidget *w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(10, 10)); }, 0},
        {"released outside",
         [](QWidget *w) {
             // The control is 100 wide, so the release at x 150 falls outside it. A press that
             // began inside must then not count, which lets a user slide off to cancel.
             QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
             QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(150, 10));
         },
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, since taps keeps adding up over the whole table.
        const int before = taps;
        row.act(on);
        EXPECT_EQ(taps - before, row.taps);
        // The disabled control gets the same input and has no callback to run, so the count must
        // stay where the enabled one left it.
        row.act(off);
        EXPECT_EQ(taps - before, row.taps);
    }

    // Announced as a button with its text; pressed from assistive technology only when enabled.
    QAccessibleInterface *onFace = QAccessible::queryAccessibleInterface(on);
    // The query gives null for a widget that has no accessible interface, so the test has to stop
    // here rather than read through the pointer.
    ASSERT_TRUE(onFace);
    EXPECT_EQ(onFace->role(), QAccessible::Button);
    EXPECT_EQ(onFace->text(QAccessible::Name), QStringLiteral("买一份"));
    ASSERT_TRUE(onFace->actionInterface());
    const int before = taps;
    onFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, before + 1);
    QAccessibleInterface *offFace = QAccessible::queryAccessibleInterface(off);
    ASSERT_TRUE(offFace);
    EXPECT_EQ(offFace->text(QAccessible::Name), QStringLiteral("卖完啦"));
    EXPECT_TRUE(offFace->state().disabled);
    // A disabled control still has an action interface but lists no actions, so a screen reader is
    // not offered a press that would do nothing.
    EXPECT_TRUE(offFace->actionInterface()->actionNames().isEmpty());
    // A direct tap() goes round the mouse and key handling, so it has to cope with the empty
    // callback by itself.
    off->tap();
    EXPECT_EQ(taps, before + 1);

    // Given a tap later, it becomes a control like the first.
    off->setOnTap([&] { ++taps; });
    EXPECT_TRUE(off->isEnabled());
    EXPECT_EQ(off->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(off, Qt::Key_Space);
    // One tap came from the accessible press and one from this space key; the direct tap() on the
    // disabled control added none.
    EXPECT_EQ(taps, before + 2);
}

// Walks one panel through its states in order, and each step builds on the one before. The food
// tab chosen midway stays selected to the end, so the later checks on the first button are all
// about the same food item.
TEST_F(PetItemPanelsTest, TheBackpackFiltersByTabAndSaysWhyItCannotBeUsed)
{
    fake.homeValue->inventory = {itemOf("pet_food", "墨香小饼", 30), itemOf("pet_toy", "<b>布布球</b>", 20)};
    // Satiety is lowered so that the food has something to restore. Mood is left as the fixture
    // set it, which is what turns the toy off.
    fake.homeValue->pet.satiety = 40;
    QList<PetItemEntity> used;
    int shops = 0;
    auto *bag = new PetBackpackPanel(scene, [&](const PetItemEntity &item) { used << item; }, [&] { ++shops; }, nullptr,
                                     window.get());
    // Wide enough for the list to reach the 280 it needs for two columns; a narrow panel would
    // break the side-by-side checks below.
    bag->resize(400, 700);
    bag->show();
    vt->runPending();
    ASSERT_NE(bag->list(), nullptr);
    EXPECT_EQ(bag->list()->count(), 2);
    EXPECT_EQ(bag->list()->buttons().size(), 2);
    EXPECT_EQ(bag->list()->columns(), 2);
    // Two cards side by side, each with its button inside it.
    EXPECT_EQ(bag->list()->cardRect(0).top(), bag->list()->cardRect(1).top());
    EXPECT_LT(bag->list()->cardRect(0).right(), bag->list()->cardRect(1).left());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(bag->list()->cardRect(i).contains(bag->list()->buttons()[i]->geometry())) << i;
    // The service's name is drawn as the characters it holds, never as markup.
    const QStringList toyLines = bag->list()->lines(1);
    EXPECT_EQ(toyLines.value(0), QStringLiteral("<b>布布球</b>"));
    EXPECT_EQ(toyLines.value(1), QStringLiteral("心情最多 +20"));
    // The fixture's pet is in full spirits: the toy's button says so and is off.
    EXPECT_EQ(toyLines.last(), QStringLiteral("已恢复满"));
    EXPECT_EQ(bag->list()->buttons()[1]->accessibleName(), QStringLiteral("已恢复满"));
    EXPECT_FALSE(bag->list()->buttons()[1]->enabledForTap());
    EXPECT_EQ(bag->list()->lines(0).last(), QStringLiteral("给奎洛用"));
    EXPECT_TRUE(bag->list()->buttons()[0]->enabledForTap());
    EXPECT_TRUE(bag->list()->buttons()[1]->accessibleDescription().startsWith(QStringLiteral("<b>布布球</b>")));
    bag->selectTab(QStringLiteral("pet_medicine"));
    EXPECT_TRUE(visibleTexts(bag).contains(QStringLiteral("暂无药品")));
    bag->selectTab(QStringLiteral("pet_food"));
    // The list and its buttons are asked for again after the tab change instead of being kept from
    // before, and the size is asserted because the next line indexes into it.
    ASSERT_EQ(bag->list()->buttons().size(), 1);
    bag->list()->buttons()[0]->tap();
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used[0].name, QStringLiteral("墨香小饼"));

    // A dead pet: the items stay, their buttons are off, under the note.
    fake.homeValue->status = QStringLiteral("dead");
    fake.notify();
    EXPECT_TRUE(visibleTexts(bag).contains(QStringLiteral("背包已保留，复活后可使用")));
    EXPECT_FALSE(bag->list()->buttons()[0]->enabledForTap());
    EXPECT_FALSE(bag->list()->buttons()[0]->isEnabled());
    // Boarded: its own note.
    fake.homeValue->status = QStringLiteral("healthy");
    fake.homeValue->boarding.active = true;
    fake.notify();
    EXPECT_TRUE(visibleTexts(bag).contains(QStringLiteral("托管中，结束后可照料")));
    // Empty: "背包空空的" in every tab.
    fake.homeValue->inventory.clear();
    fake.notify();
    EXPECT_TRUE(visibleTexts(bag).contains(QStringLiteral("背包空空的")));
    // The shop button is found by its label. If no label matches, nothing is tapped and the count
    // below stays at 0, so a missing button also fails the test.
    for (PetGameButton *b : kitChildren<PetGameButton>(bag))
        if (b->labelWidget()->text() == QStringLiteral("去道具小铺")) b->pressable()->tap();
    EXPECT_EQ(shops, 1);
}

// Only a toy is on sale while the shop opens on food, so the first tab shows its own empty text
// although the shop does have goods.
TEST_F(PetItemPanelsTest, TheShopStartsOnFoodAndBuysOnceForADoublePress)
{
    fake.homeValue->gold = 50;
    fake.homeValue->goods = {itemOf("pet_toy", "布布球", 20, 30, 4)};
    // No scroll storage is given here, so the panel has to work without one; the scroll test below
    // passes a shared one.
    auto *shop = new PetShopPanel(scene, nullptr, window.get());
    shop->resize(400, 700);
    shop->show();
    vt->runPending();
    EXPECT_EQ(shop->tab(), QStringLiteral("pet_food"));
    EXPECT_TRUE(visibleTexts(shop).contains(QStringLiteral("可用积分 50")));
    EXPECT_TRUE(visibleTexts(shop).contains(QStringLiteral("暂无食物")));
    shop->selectTab(QStringLiteral("pet_toy"));
    ASSERT_EQ(shop->list()->buttons().size(), 1);
    // The same pointer is used for both presses, as a quick double press would hit one button
    // before the panel has had time to replace it.
    PetTileControl *buy = shop->list()->buttons()[0];
    EXPECT_EQ(shop->list()->lines(0).last(), QStringLiteral("买一份"));
    EXPECT_EQ(buy->accessibleName(), QStringLiteral("买一份"));
    EXPECT_TRUE(buy->enabledForTap());
    // Confirmed once and sent once, though pressed twice before the panel rebuilt.
    fake.gate = core::Completer<void>();
    buy->tap();
    buy->tap();
    vt->runPending();
    // The fixture's confirm answers yes each time it is asked, so a second question would show up
    // here and a second request in the line below.
    EXPECT_EQ(confirms, 1);
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].first, QStringLiteral("buy"));
    fake.gate->complete();
    fake.gate.reset();
    vt->runPending();

    // Before hatching: the note, and every button off.
    fake.homeValue->pet.hatchedAt = 0;
    fake.notify();
    EXPECT_TRUE(visibleTexts(shop).contains(QStringLiteral("孵化后可购买道具")));
    EXPECT_FALSE(shop->list()->buttons()[0]->enabledForTap());
    // Nothing on sale: "暂无在售道具" in every tab.
    fake.homeValue->goods.clear();
    fake.notify();
    EXPECT_TRUE(visibleTexts(shop).contains(QStringLiteral("暂无在售道具")));
}

TEST_F(PetItemPanelsTest, EachTabKeepsItsOwnScrollPosition)
{
    QList<PetItemEntity> goods;
    // Even numbers become food and odd ones toys, 15 of each, so both tabs are long enough to
    // scroll.
    for (int i = 0; i < 30; ++i) goods << itemOf(i % 2 ? "pet_toy" : "pet_food", "墨香小饼", 10, 5, 9);
    fake.homeValue->goods = goods;
    fake.homeValue->gold = 100;
    // Shared between the test and the panel, so that the saved positions can be read from outside.
    // The keys are the panel's prefix followed by the tab's type.
    auto storage = std::make_shared<QHash<QString, int>>();
    auto *shop = new PetShopPanel(scene, storage, window.get());
    shop->resize(300, 500);
    shop->show();
    vt->runPending();
    QScrollBar *bar = shop->scroll()->verticalScrollBar();
    // A scroll bar clamps what it is given to its range. Without this check a short list would
    // store less than 200 and the later comparisons would fail for an unclear reason.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    shop->selectTab(QStringLiteral("pet_toy"));
    vt->runPending();
    // A tab seen for the first time starts at the top and does not take over the 200 of the tab
    // just left.
    EXPECT_EQ(shop->scroll()->verticalScrollBar()->value(), 0);
    shop->scroll()->verticalScrollBar()->setValue(90);
    shop->selectTab(QStringLiteral("pet_food"));
    vt->runPending();
    // Returning to food restores 200, and leaving the toys has put their 90 into the storage, so
    // the two positions do not overwrite each other.
    EXPECT_EQ(shop->scroll()->verticalScrollBar()->value(), 200);
    EXPECT_EQ(storage->value(QStringLiteral("pet.shop.pet_toy")), 90);
    // A rebuild keeps the place too.
    fake.notify();
    vt->runPending();
    EXPECT_EQ(shop->scroll()->verticalScrollBar()->value(), 200);
}
