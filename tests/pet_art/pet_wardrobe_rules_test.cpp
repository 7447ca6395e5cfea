// The wardrobe's rules against a home as the service sends it: the tiles of outfits and
// nests (state line, badge, gift note, button and its enabling), the focus on a reward,
// the empty texts, the default-nest button, the previews across new homes and sessions,
// and the grid's measures at several widths and text scales.

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_hint_popover.h"
#include "pages/pet/wardrobe/pet_wardrobe_rules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// By default an outfit is not owned, costs 100 and is on sale without a hint. A hint text is what
// makes it writing-exclusive in the tables below.
PetOutfitEntity wardrobeOutfit(const char *code, const char *slot, bool owned = false, bool equipped = false,
                               qint64 price = 100, bool available = true, const char *hint = "")
{
    PetOutfitEntity o;
    o.code = QString::fromLatin1(code);
    o.name = QStringLiteral("装扮") + o.code;
    o.slot = QString::fromLatin1(slot);
    o.theme = QStringLiteral("paper");
    o.owned = owned;
    o.equipped = equipped;
    o.priceGold = price;
    o.available = available;
    o.unlockHint = QString::fromUtf8(hint);
    return o;
}

// The stage name is fixed, and a locked growth nest builds its state line from it: "少年" becomes
// "少年后领取".
PetNestEntity wardrobeNest(const char *code, const char *type, bool owned = false, bool selected = false,
                           bool unlocked = true, bool available = true, qint64 price = 100)
{
    PetNestEntity n;
    n.code = QString::fromLatin1(code);
    n.name = QStringLiteral("小窝") + n.code;
    n.unlockType = QString::fromLatin1(type);
    n.owned = owned;
    n.selected = selected;
    n.unlocked = unlocked;
    n.available = available;
    n.priceGold = price;
    n.stageName = QStringLiteral("少年");
    n.theme = QStringLiteral("paper");
    return n;
}

// A home with one outfit or nest for nearly each state a tile can be in. The lists are in the
// order the tiles are expected in, and tests index into them, so append new entries rather than
// insert them.
PetHomeEntity wardrobeHome(bool hatched = true)
{
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    // Held gold lies between the prices in use: 100 can be paid, 300 and 500 cannot.
    home.gold = 150;
    // A hatching time of 0 stands for a pet still in its egg.
    home.pet.hatchedAt = hatched ? 1700000000000 : 0;
    home.outfits = {wardrobeOutfit("ink-beret", "head", true, true), wardrobeOutfit("snow-cap", "head", true),
                    wardrobeOutfit("moon-clip", "head", false, false, 100), wardrobeOutfit("maple-leaf", "head", false, false, 300),
                    wardrobeOutfit("tea-flower", "head", false, false, 100, false),
                    wardrobeOutfit("quill-clip", "head", false, false, 100, true, "连续写作 4 周可得"),
                    wardrobeOutfit("ink-bow", "head"), // the table places it on the chest: not listed
                    wardrobeOutfit("no-such-code", "head"), wardrobeOutfit("festival-bell", "chest")};
    // The unknown code must not turn into a tile, and the locked and the unlocked growth nest
    // differ in the unlocked flag apart from their codes.
    home.nests = {wardrobeNest("paper-nest", "default", true, true), wardrobeNest("bamboo-basket", "points"),
                  wardrobeNest("moon-boat", "growth", false, false, false), wardrobeNest("rain-teacup", "growth"),
                  wardrobeNest("snow-book", "points", false, false, true, true, 500), wardrobeNest("unknown-nest", "points")};
    // Index 4 is "snow-book". The weeks and the hint make it writing-exclusive, while its price of
    // 500 stays out of reach.
    home.nests[4].requiredWritingWeeks = 2;
    home.nests[4].unlockHint = QStringLiteral("连续写作 2 周可得");
    home.nest.code = QStringLiteral("paper-nest");
    PetKeepsakeRewardEntity reward;
    // The reward gives "moon-clip" a gift note, although the outfit can also be bought.
    reward.code = QStringLiteral("moon-clip");
    reward.requirement = QStringLiteral("连续写作 3 天");
    home.keepsakeRewards = {reward};
    return home;
}

// Returns null when no tile has the code. The table loops assert on that first, so a missing tile
// is reported by its code.
const PetWardrobeTile *tileOf(const QList<PetWardrobeTile> &tiles, const char *code)
{
    for (const PetWardrobeTile &t : tiles)
        if (t.code == QLatin1String(code)) return &t;
    return nullptr;
}

} // namespace

TEST(PetWardrobeRules, OutfitTilesFollowOwnershipPriceAndExclusivity)
{
    const PetHomeEntity home = wardrobeHome();
    const QList<PetWardrobeTile> tiles = petwardrobe::outfitTiles(home, QStringLiteral("head"), {}, true);
    QStringList codes;
    for (const PetWardrobeTile &t : tiles) codes << t.code;
    // Nine outfits go in and six come out. "ink-bow" claims the head but the slot table puts it on
    // the chest, "no-such-code" is in no slot, and "festival-bell" is a chest outfit.
    EXPECT_EQ(codes, (QStringList{"ink-beret", "snow-cap", "moon-clip", "maple-leaf", "tea-flower", "quill-clip"}));
    using A = PetWardrobeTile::Action;
    struct Row {
        const char *code, *status, *badge, *button;
        bool enabled;
        A action;
        const char *note;
    };
    // With 150 gold, the price of 100 gives a purchase and 300 gives "积分不足". "tea-flower" also
    // costs 100, so being off sale has to win over being affordable.
    const Row rows[] = {
        {"ink-beret", "穿戴中", "", "卸下", true, A::takeOff, ""},
        {"snow-cap", "已拥有", "", "穿戴", true, A::equip, ""},
        {"moon-clip", "100 积分", "", "购买", true, A::buy, "小礼可得 · 连续写作 3 天"},
        {"maple-leaf", "300 积分", "", "积分不足", false, A::none, ""},
        {"tea-flower", "暂未出售", "", "暂未出售", false, A::none, ""},
        // Writing-exclusive yet on sale and affordable: the label stays, the button works.
        {"quill-clip", "连续写作 4 周可得", "写作专属", "写作专属", true, A::buy, ""},
    };
    for (const Row &row : rows) {
        const PetWardrobeTile *t = tileOf(tiles, row.code);
        ASSERT_TRUE(t) << row.code;
        EXPECT_EQ(t->status, QString::fromUtf8(row.status)) << row.code;
        EXPECT_EQ(t->badge, QString::fromUtf8(row.badge)) << row.code;
        EXPECT_EQ(t->buttonLabel, QString::fromUtf8(row.button)) << row.code;
        // enabled and action are checked apart from the label, because the label alone does not
        // decide them: "写作专属" is pressable here and disabled for the snow book among the nests.
        EXPECT_EQ(t->enabled, row.enabled) << row.code;
        EXPECT_EQ(t->action, row.action) << row.code;
        EXPECT_EQ(t->note, QString::fromUtf8(row.note)) << row.code;
    }
    // Before hatching (or while the scene may not act) nothing can be pressed.
    for (const auto &[hatched, canAct] : {std::pair{false, true}, std::pair{true, false}})
        for (const PetWardrobeTile &t : petwardrobe::outfitTiles(wardrobeHome(hatched), QStringLiteral("head"), {}, canAct))
            EXPECT_FALSE(t.enabled) << t.code.toStdString();
    // Filters: owned, unowned, a theme nobody has.
    EXPECT_EQ(petwardrobe::outfitTiles(home, QStringLiteral("head"), {.filter = QStringLiteral("owned")}, true).size(), 2);
    // The two filters split the six head tiles: the beret and the cap are owned, the other four
    // are not.
    EXPECT_EQ(petwardrobe::outfitTiles(home, QStringLiteral("head"), {.filter = QStringLiteral("unowned")}, true).size(), 4);
    EXPECT_TRUE(petwardrobe::outfitTiles(home, QStringLiteral("head"), {.theme = QStringLiteral("star")}, true).isEmpty());
}

TEST(PetWardrobeRules, NestTilesFollowTheirKind)
{
    const PetHomeEntity home = wardrobeHome();
    const QList<PetWardrobeTile> tiles = petwardrobe::nestTiles(home, {}, true);
    EXPECT_EQ(tiles.size(), 5); // the unknown nest is not listed
    using A = PetWardrobeTile::Action;
    struct Row {
        const char *code, *status, *badge, *button;
        bool enabled;
        A action;
    };
    // A nest in use has no action, unlike a worn outfit, which can be taken off. The unlocked
    // growth nest is free, so its price of 100 does not show, while the locked one names the stage
    // to wait for.
    const Row rows[] = {
        {"paper-nest", "使用中", "", "使用中", false, A::none},
        {"bamboo-basket", "100 积分", "", "购买", true, A::acquire},
        {"moon-boat", "少年后领取", "未解锁", "未解锁", false, A::none},
        {"rain-teacup", "成长礼物", "", "免费领取", true, A::acquire},
        {"snow-book", "连续写作 2 周可得", "写作专属", "写作专属", false, A::none}, // 500 points, 150 held
    };
    for (const Row &row : rows) {
        const PetWardrobeTile *t = tileOf(tiles, row.code);
        ASSERT_TRUE(t) << row.code;
        EXPECT_EQ(t->status, QString::fromUtf8(row.status)) << row.code;
        EXPECT_EQ(t->badge, QString::fromUtf8(row.badge)) << row.code;
        EXPECT_EQ(t->buttonLabel, QString::fromUtf8(row.button)) << row.code;
        EXPECT_EQ(t->enabled, row.enabled) << row.code;
        EXPECT_EQ(t->action, row.action) << row.code;
    }
    // Owned but not in use: "使用".
    PetHomeEntity other = home;
    other.nests[1].owned = true;
    const PetWardrobeTile *owned = tileOf(petwardrobe::nestTiles(other, {}, true), "bamboo-basket");
    EXPECT_EQ(owned->buttonLabel, QStringLiteral("使用"));
    EXPECT_EQ(owned->action, A::select);
    // The default nest before hatching.
    PetHomeEntity egg = wardrobeHome(false);
    egg.nests[0].owned = egg.nests[0].selected = false;
    const PetWardrobeTile *paper = tileOf(petwardrobe::nestTiles(egg, {}, true), "paper-nest");
    EXPECT_EQ(paper->status, QStringLiteral("孵化后赠送"));
    EXPECT_EQ(paper->buttonLabel, QStringLiteral("待孵化"));
    EXPECT_FALSE(paper->enabled);
    // The same home lets the basket and the teacup be acquired in the table above; here the scene
    // may not act, and that alone disables them.
    for (const PetWardrobeTile &t : petwardrobe::nestTiles(home, {}, false)) EXPECT_FALSE(t.enabled);
}

TEST(PetWardrobeRules, DefaultNestButtonAndEmptyTexts)
{
    PetHomeEntity home = wardrobeHome();
    // The paper nest is in use, so there is no default to go back to.
    EXPECT_FALSE(petwardrobe::offersDefaultNest(home, petwardrobe::nestTiles(home, {}, true)));
    // Only the code in use changes. The paper nest's own entry stays owned, which is why the
    // "unowned" filter drops it below and the button takes its place.
    home.nest.code = QStringLiteral("bamboo-basket");
    // The paper nest listed: no extra button; filtered out by ownership or theme: shown.
    EXPECT_FALSE(petwardrobe::offersDefaultNest(home, petwardrobe::nestTiles(home, {}, true)));
    EXPECT_TRUE(petwardrobe::offersDefaultNest(home, petwardrobe::nestTiles(home, {.filter = QStringLiteral("unowned")}, true)));
    EXPECT_TRUE(petwardrobe::offersDefaultNest(home, petwardrobe::nestTiles(home, {.theme = QStringLiteral("star")}, true)));
    home.nest.code.clear();
    // Without a nest in use the button is not offered, even though the empty tile list does not
    // contain the paper nest.
    EXPECT_FALSE(petwardrobe::offersDefaultNest(home, {}));

    PetKeepsakeRewardEntity reward;
    // One outfit and one nest, both already owned in this home. The codes are still listed as
    // missing, so the text has to be decided by ownership in the home and not by the list being
    // empty.
    reward.missingCodes = {QStringLiteral("snow-cap"), QStringLiteral("paper-nest")};
    EXPECT_EQ(petwardrobe::emptyText(home, &reward), QString::fromUtf8(petwardrobe::kAllCollected));
    reward.missingCodes = {};
    EXPECT_EQ(petwardrobe::emptyText(home, &reward), QString::fromUtf8(petwardrobe::kAllCollected));
    // This one is still unowned, so an empty list means that the section or filter has nothing to
    // show, not that the set is complete.
    reward.missingCodes = {QStringLiteral("moon-clip")};
    EXPECT_EQ(petwardrobe::emptyText(home, &reward), QString::fromUtf8(petwardrobe::kNothingHere));
    EXPECT_EQ(petwardrobe::emptyText(home, nullptr), QString::fromUtf8(petwardrobe::kNothingHere));
}

TEST(PetWardrobeRules, FocusStartsOnTheFirstMissingOutfitsSection)
{
    const PetHomeEntity home = wardrobeHome();
    PetKeepsakeRewardEntity reward;
    reward.theme = QStringLiteral("paper");
    // The nest comes first in the list, yet the chest section is chosen: a missing outfit goes
    // before a missing nest, whatever their order.
    reward.missingCodes = {QStringLiteral("bamboo-basket"), QStringLiteral("festival-bell")};
    PetWardrobeState state = PetWardrobeState::start(home, &reward, 4);
    EXPECT_TRUE(state.focus);
    EXPECT_EQ(state.section, QStringLiteral("chest"));
    EXPECT_EQ(state.theme, QStringLiteral("paper"));
    // With no outfit missing, the nest decides the section.
    reward.missingCodes = {QStringLiteral("bamboo-basket")};
    EXPECT_EQ(PetWardrobeState::start(home, &reward, 4).section, QStringLiteral("nest"));
    const PetWardrobeState plain = PetWardrobeState::start(home, nullptr, 4);
    EXPECT_FALSE(plain.focus);
    EXPECT_EQ(plain.section, QStringLiteral("head"));
    EXPECT_EQ(plain.filter, QStringLiteral("all"));
    // While focused only the reward's missing, unowned items are listed.
    const petwardrobe::Filter focused{.focusCodes = QSet<QString>{QStringLiteral("moon-clip"), QStringLiteral("snow-cap")}};
    const QList<PetWardrobeTile> tiles = petwardrobe::outfitTiles(home, QStringLiteral("head"), focused, true);
    // Both focus codes are head outfits, but "snow-cap" is already owned, so the focus leaves it
    // out.
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0].code, QStringLiteral("moon-clip"));
}

TEST(PetWardrobeRules, PreviewsLastUntilTheirPartOfTheHomeChanges)
{
    PetHomeEntity home = wardrobeHome();
    PetWardrobeState state = PetWardrobeState::start(home, nullptr, 1);
    state.outfitPreview.select(QStringLiteral("snow-cap"));
    // Same slot as the cap, so it replaces that preview; the chest outfit selected further down
    // joins it instead.
    state.outfitPreview.select(QStringLiteral("moon-clip"));
    // The second argument is what the pet wears. A preview for the slot wins over it.
    EXPECT_EQ(state.outfitPreview.resolve(QStringLiteral("head"), QStringLiteral("ink-beret")), QStringLiteral("moon-clip"));
    state.outfitPreview.select(QStringLiteral("festival-bell"));
    EXPECT_EQ(state.outfitPreview.resolve(QStringLiteral("chest"), QString()), QStringLiteral("festival-bell"));
    // An unknown code belongs to no slot and must leave the selected previews as they are.
    state.outfitPreview.select(QStringLiteral("no-such-code"));
    EXPECT_EQ(state.outfitPreview.resolve(QStringLiteral("head"), QString()), QStringLiteral("moon-clip"));
    state.nestPreview = QStringLiteral("moon-boat");
    EXPECT_EQ(state.previewNest(home), QStringLiteral("moon-boat"));

    // An unchanged refresh keeps both (a new snapshot still closes the hint).
    EXPECT_TRUE(state.update(home, home, false, 1));
    // The result tells whether an open hint has to close. With the third argument true, for the
    // same snapshot, and the session unchanged, it stays open; the call above passes false and it
    // closes.
    EXPECT_FALSE(state.update(home, home, true, 1));
    EXPECT_TRUE(state.outfitPreview.active());
    EXPECT_TRUE(state.nestPreview);
    // A new equipment version clears the outfits only.
    PetHomeEntity equipped = home;
    equipped.equipment.version = 2;
    // update compares the home before with the home after, so both are passed and the state need
    // not keep a copy of the old one.
    state.update(home, equipped, false, 1);
    EXPECT_FALSE(state.outfitPreview.active());
    EXPECT_TRUE(state.nestPreview);
    // A new nest clears the nest preview.
    PetHomeEntity nested = equipped;
    // Copied from the equipped home, so between these two only the nest's version differs and the
    // nest preview alone is at stake.
    nested.nest.version = 3;
    state.update(equipped, nested, false, 1);
    EXPECT_FALSE(state.nestPreview);
    // A new session clears both.
    state.outfitPreview.select(QStringLiteral("snow-cap"));
    state.nestPreview = QStringLiteral("moon-boat");
    // The homes are equal and the snapshot counts as the same, so the change of session from 1 to
    // 2 is the sole reason for clearing the previews and closing the hint.
    EXPECT_TRUE(state.update(nested, nested, true, 2));
    EXPECT_FALSE(state.previewing());
    // No nest before hatching unless one is previewed.
    EXPECT_TRUE(state.previewNest(wardrobeHome(false)).isEmpty());
}

TEST(PetWardrobeRules, GridMetricsForWidthAndTextScale)
{
    const PetHomeEntity home = wardrobeHome();
    // Not const, because a name is lengthened at the end to check how texts are cut.
    QList<PetWardrobeTile> tiles = petwardrobe::outfitTiles(home, QStringLiteral("head"), {}, true);
    struct Row {
        int width;
        double scale;
        int columns;
    };
    // The width of 600 appears twice: two columns at normal text, one at 1.5. Larger text
    // therefore asks for wider tiles and does not merely grow taller.
    const Row rows[] = {{250, 1.0, 1}, {316, 1.0, 2}, {600, 1.0, 2}, {600, 1.5, 1}};
    for (const Row &row : rows) {
        const WardrobeGridMetrics m = WardrobeGridMetrics::measure(tiles, row.width, row.scale);
        EXPECT_EQ(m.columns, row.columns) << row.width << " " << row.scale;
        // A gap of 12 separates the columns. At 316 the tiles are (316 - 12) / 2 = 152 wide, at
        // 600 with two columns 294, and a single column takes the whole width.
        EXPECT_EQ(m.tileWidth, (row.width - 12 * (row.columns - 1)) / row.columns);
        EXPECT_GE(m.buttonHeight, 48);
        EXPECT_GE(m.infoHeight, 48);
        EXPECT_GE(m.lineHeight, 14);
        // The button and info rows are at least 48 high each, so a tile is never lower than 118 +
        // 48 + 48 = 214.
        EXPECT_EQ(m.tileHeight(), 118 + m.infoHeight + m.buttonHeight);
        // moreToRead runs parallel to the tiles. The size is asserted because the checks below use
        // tile positions: 1 is "snow-cap", 2 "moon-clip" and 5 "quill-clip".
        ASSERT_EQ(m.moreToRead.size(), tiles.size());
    }
    // Larger text makes taller lines.
    EXPECT_GT(WardrobeGridMetrics::measure(tiles, 600, 1.5).lineHeight, WardrobeGridMetrics::measure(tiles, 600, 1.0).lineHeight);

    const WardrobeGridMetrics wide = WardrobeGridMetrics::measure(tiles, 600, 1.0);
    // "snow-cap": short texts, no note, no badge: nothing more to read.
    EXPECT_FALSE(wide.moreToRead[1]);
    // "moon-clip" has a gift note; "quill-clip" a badge that differs from its status.
    EXPECT_TRUE(wide.moreToRead[2]);
    EXPECT_TRUE(wide.moreToRead[5]);
    // A name too long for the tile is cut: more to read.
    tiles[1].name = QStringLiteral("一顶非常非常非常非常非常非常长名字的雪绒小帽子");
    EXPECT_TRUE(WardrobeGridMetrics::measure(tiles, 316, 1.0).moreToRead[1]);
    // The same long name fits here, so the flag follows from the measured width and not from the
    // length of the name.
    EXPECT_FALSE(WardrobeGridMetrics::measure(tiles, 10000, 1.0).moreToRead[1]);
}

TEST(PetWardrobeRules, HintPlacementKeepsTheBubbleInTheWindow)
{
    // expected is empty where no bubble can be placed; otherwise it holds the numbers in the order
    // its comment gives.
    struct Row {
        const char *name;
        QSizeF window;
        QMarginsF padding;
        double keyboard;
        QRectF target;
        std::optional<std::tuple<int, int, bool, int>> expected; // width, max height, below, left
    };
    // The numbers work out with 12 kept free at the window's edges, 8 between target and bubble,
    // and limits of 240 wide and 300 high. "narrow window": 250 - 24 = 226. "little room either
    // side": 300 - 160 - 20 = 120 below against 120 - 20 = 100 above, so below wins. "held at the
    // right bound": centring would give 250, held at 400 - 12 - 240 = 148.
    const Row rows[] = {
        {"room below", {400, 800}, {}, 0, {100, 100, 120, 40}, std::tuple{240, 300, true, 40}},
        {"near the bottom: above", {400, 800}, {}, 0, {100, 700, 120, 40}, std::tuple{240, 300, false, 40}},
        {"little room either side", {400, 300}, {}, 0, {100, 120, 120, 40}, std::tuple{240, 120, true, 40}},
        {"keyboard counts at the bottom", {400, 800}, {0, 0, 0, 10}, 500, {100, 200, 120, 40}, std::tuple{240, 180, false, 40}},
        {"narrow window", {250, 800}, {}, 0, {10, 100, 60, 40}, std::tuple{226, 300, true, 12}},
        {"held at the right bound", {400, 800}, {}, 0, {340, 100, 60, 40}, std::tuple{240, 300, true, 148}},
        {"padding narrows", {300, 800}, {20, 30, 20, 0}, 0, {100, 100, 100, 40}, std::tuple{236, 300, true, 32}},
        {"no width", {24, 800}, {}, 0, {0, 100, 20, 40}, std::nullopt},
        {"no height", {400, 80}, {}, 0, {100, 20, 120, 40}, std::nullopt},
    };
    for (const Row &row : rows) {
        const auto placed = PetHintPlacement::place(row.window, row.padding, row.keyboard, row.target);
        // Asserted first, so that the tuple below is read only when both the placement and the
        // expected values exist.
        ASSERT_EQ(placed.has_value(), row.expected.has_value()) << row.name;
        if (!placed) continue;
        const auto [width, height, below, left] = *row.expected;
        EXPECT_EQ(placed->width, width) << row.name;
        EXPECT_EQ(placed->maxHeight, height) << row.name;
        EXPECT_EQ(placed->below, below) << row.name;
        EXPECT_EQ(placed->left, left) << row.name;
        // For a bubble 50 high: below a target ending at 140 it starts at 148, and above a target
        // starting at 700 it starts at 700 - 8 - 50 = 642. QRectF's bottom is top plus height,
        // without the one-off of the integer QRect.
        EXPECT_EQ(placed->top(row.target, 50), below ? int(row.target.bottom()) + 8 : int(row.target.top()) - 58) << row.name;
    }
}
