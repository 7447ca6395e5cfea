// Dressing the pet: the slot table's answers, and merging outfit layers into a small
// document — head accessories go in front of "body", a chest outfit takes the bookmark's
// place and its picture, the input stays as it was, and each kind of bad table or
// document is refused with an exception.

#include "pet_art_fixture.h"

#include "pages/pet/art/pet_outfits.h"

#include <gtest/gtest.h>

namespace {

// Names come back in document order, so comparing two lists checks how the layers are stacked as
// well as which ones are there.
std::vector<std::string> layerNames(const core::Json &doc)
{
    std::vector<std::string> names;
    for (const auto &l : doc["layers"]) names.push_back(l["nm"].get<std::string>());
    return names;
}

std::vector<std::string> assetIds(const core::Json &doc)
{
    std::vector<std::string> ids;
    for (const auto &a : doc["assets"]) ids.push_back(a["id"].get<std::string>());
    return ids;
}

} // namespace

TEST(PetOutfits, SlotTable)
{
    // head and chest are the answers expected when the same code is normalized for that slot. An
    // empty string means the code does not belong there.
    struct Case {
        const char *code;
        const char *head;
        const char *chest;
    };
    const Case cases[] = {{"ink-beret", "ink-beret", ""},       {"ink-bow", "", "ink-bow"},
                          {"snow-cap", "snow-cap", ""},         {"festival-bell", "", "festival-bell"},
                          {"unknown-hat", "", ""},              {"", "", ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(PetOutfits::normalize(c.code, "head"), QString(c.head)) << c.code;
        EXPECT_EQ(PetOutfits::normalize(c.code, "chest"), QString(c.chest)) << c.code;
    }
    // The comparison adds 1 for a head code and 0 otherwise, so 24 codes with 12 heads leaves 12
    // for the other slot. Adding an outfit to the slot table means updating these counts.
    int heads = 0;
    for (const QString &code : PetOutfits::codes()) heads += PetOutfits::slotOf(code) == QLatin1String("head");
    EXPECT_EQ(PetOutfits::codes().size(), 24);
    EXPECT_EQ(heads, 12);
}

TEST(PetOutfits, ComposeTable)
{
    const core::Json doc = petart::document("idle");
    const core::Json table = petart::outfitTable();
    const core::Json before = doc;
    struct Case {
        const char *name;
        const char *head;
        const char *chest;
        std::vector<std::string> layers;
        std::vector<std::string> assets;
    };
    // The expected lists are ordered. For "both", the bow stands first where the bookmark was, the
    // two beret layers come right before "body", and the outfit pictures follow the document's
    // own, head before chest.
    const Case cases[] = {
        {"nothing worn", "", "", {"bookmark", "body"}, {"bookmark", "body"}},
        {"head in front of body", "ink-beret", "", {"bookmark", "beret", "beret-band", "body"},
         {"bookmark", "body", "outfit-ink-beret"}},
        {"sprout keeps the bookmark", "sprout-clip", "", {"bookmark", "sprout", "body"},
         {"bookmark", "body", "outfit-sprout-clip"}},
        {"chest replaces the bookmark and its picture", "", "ink-bow", {"bow", "body"}, {"body", "outfit-ink-bow"}},
        {"both", "ink-beret", "ink-bow", {"bow", "beret", "beret-band", "body"},
         {"body", "outfit-ink-beret", "outfit-ink-bow"}},
        {"a head code in the chest slot is ignored", "", "ink-beret", {"bookmark", "body"}, {"bookmark", "body"}},
    };
    for (const Case &c : cases) {
        const core::Json out = PetOutfits::compose(doc, table, "idle", c.head, c.chest);
        EXPECT_EQ(layerNames(out), c.layers) << c.name;
        EXPECT_EQ(assetIds(out), c.assets) << c.name;
        // The rows share one doc, so a change made by compose would also leak into the rows after
        // it.
        EXPECT_EQ(doc, before) << c.name << ": the input changed";
    }

    // A picture still used by another top-level picture layer survives the replacement.
    core::Json shared = doc;
    // This second layer refers to the "bookmark" picture under another layer name. The bow
    // replaces the layer named "bookmark", but the picture has to stay for "spare".
    shared["layers"].push_back(petart::layer(7, "spare", "bookmark"));
    const core::Json out = PetOutfits::compose(shared, table, "idle", "", "ink-bow");
    EXPECT_EQ(assetIds(out), (std::vector<std::string>{"bookmark", "body", "outfit-ink-bow"}));
}

TEST(PetOutfits, EachFailureThrows)
{
    const core::Json table = petart::outfitTable();
    // Drops the layers with the given name and leaves the assets alone, so the failure comes from
    // the missing layer and not from a missing picture.
    const auto without = [](const char *name) {
        core::Json d = petart::document("idle");
        core::Json kept = core::Json::array();
        for (const auto &l : d["layers"]) {
            if (l["nm"] != name) kept.push_back(l);
        }
        d["layers"] = kept;
        return d;
    };
    core::Json twoChest = table;
    // "ink-bow" now lists two layers for "idle", while a chest outfit has a single bookmark layer
    // to replace.
    twoChest["actions"]["idle"]["ink-bow"].push_back(petart::layer(521, "bow2", "outfit-ink-bow"));
    core::Json noItem = table;
    // The beret's layers stay under "actions", but the item that supplies their picture is gone.
    noItem["items"].erase("ink-beret");
    core::Json layersNotList = petart::document("idle");
    layersNotList["layers"] = core::Json::object();
    core::Json assetsNotList = petart::document("idle");
    assetsNotList["assets"] = "none";
    struct Case {
        const char *name;
        core::Json doc;
        core::Json table;
        const char *animation;
        const char *head;
        const char *chest;
    };
    // The two "not a list" rows wear nothing, so the document's shape has to be checked even when
    // there is nothing to merge. The other rows name an outfit, because their faults concern an
    // outfit being put on.
    const Case cases[] = {
        {"no bookmark for a chest outfit", without("bookmark"), table, "idle", "", "ink-bow"},
        {"no body for a head outfit", without("body"), table, "idle", "ink-beret", ""},
        {"no entry for the animation", petart::document("idle"), table, "stretch", "ink-beret", ""},
        {"chest entry with two layers", petart::document("idle"), twoChest, "idle", "", "ink-bow"},
        {"no picture for the outfit", petart::document("idle"), noItem, "idle", "ink-beret", ""},
        {"layers not a list", layersNotList, table, "idle", "", ""},
        {"assets not a list", assetsNotList, table, "idle", "", ""},
        {"table not an object", petart::document("idle"), core::Json::array(), "idle", "ink-beret", ""},
    };
    for (const Case &c : cases) {
        // EXPECT_THROW accepts std::runtime_error and classes derived from it. An exception of
        // another type fails the row just as no exception does.
        EXPECT_THROW(PetOutfits::compose(c.doc, c.table, c.animation, c.head, c.chest), std::runtime_error) << c.name;
    }
}
