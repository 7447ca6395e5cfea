/*
 * Decides which slot an outfit code belongs to and merges worn outfits into an animation document.
 * compose() works on a copy: it first edits the layer list for the head and then the chest, adding
 * a picture for each, and last drops the pictures that the finished layer list does not use.
 * Missing or misshapen parts found by its checks end in fail(), which throws, so a half-merged
 * document is not returned.
 */
#include "pages/pet/art/pet_outfits.h"

#include "pages/pet/art/pet_code_table.h"

#include <QHash>
#include <QStringList>

#include <set>
#include <stdexcept>

namespace {

struct SlotRow {
    const char *code;
    const char *slot;
};

constexpr SlotRow kSlots[] = {
    {"bamboo-bookmark", "chest"}, {"vermilion-bookmark", "chest"}, {"sprout-clip", "head"},
    {"page-clip", "head"},        {"ink-bow", "chest"},            {"ink-beret", "head"},
    {"quill-clip", "head"},       {"paper-crane", "head"},         {"bamboo-leaf", "head"},
    {"tea-flower", "head"},       {"rain-cloud", "head"},          {"moon-clip", "head"},
    {"maple-leaf", "head"},       {"lantern-knot", "head"},        {"snow-cap", "head"},
    {"ink-bottle", "chest"},      {"bamboo-flute", "chest"},       {"tea-pouch", "chest"},
    {"raindrop-brooch", "chest"}, {"star-compass", "chest"},       {"moon-envelope", "chest"},
    {"maple-letter", "chest"},    {"acorn-pendant", "chest"},      {"festival-bell", "chest"},
};

// Built on first use; C++ makes that initialisation happen once even if several threads arrive
// together, and the table is constant afterwards.
const QHash<QString, QString> &slotTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const SlotRow &row : kSlots) t.insert(QString::fromLatin1(row.code), QString::fromLatin1(row.slot));
        return t;
    }();
    return table;
}

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error("宠物装扮数据无效: " + what);
}

// The result refers into `object` and is not a copy, so `object` must outlive it.
const core::Json &member(const core::Json &object, const std::string &key, const std::string &what)
{
    if (!object.is_object()) fail(what);
    const auto it = object.find(key);
    if (it == object.end()) fail(what);
    return *it;
}

} // namespace

QString PetOutfits::slotOf(const QString &code)
{
    return slotTable().value(code);
}

QString PetOutfits::normalize(const QString &code, const QString &slot)
{
    // An unknown code looks up as an empty string, which matches neither "head" nor "chest".
    return !code.isEmpty() && slotTable().value(code) == slot ? code : QString();
}

const QStringList &PetOutfits::codes()
{
    static const QStringList list = petTableCodes(kSlots);
    return list;
}

core::Json PetOutfits::compose(const core::Json &document, const core::Json &outfitLayers, const QString &animation,
                               const QString &head, const QString &chest)
{
    // A deep copy: the caller's document (often a cached one) stays as it was.
    core::Json copy = document;
    if (!copy.is_object()) fail("document");
    auto layersIt = copy.find("layers");
    auto assetsIt = copy.find("assets");
    if (layersIt == copy.end() || !layersIt->is_array()) fail("layers");
    if (assetsIt == copy.end() || !assetsIt->is_array()) fail("assets");
    // These references point into `copy`. They stay good because no key is added to or removed
    // from the document itself below.
    core::Json &layers = *layersIt;
    core::Json &assets = *assetsIt;

    // Searches afresh at each call because inserting into the array invalidates earlier iterators.
    // With several layers of one name, the first is taken.
    const auto findNamed = [&layers](const char *name) {
        for (auto it = layers.begin(); it != layers.end(); ++it) {
            if (it->is_object() && it->value("nm", std::string()) == name) return it;
        }
        return layers.end();
    };

    const std::pair<QString, const char *> worn[] = {{head, kHead}, {chest, kChest}};
    for (const auto &[code, slot] : worn) {
        // An empty code, or one worn in the wrong slot, is skipped without an error: "ink-bow"
        // given as head changes nothing, because the table places it on the chest.
        if (normalize(code, QString::fromLatin1(slot)).isEmpty()) continue;
        const std::string key = code.toStdString();
        const core::Json &actions = member(outfitLayers, "actions", "actions");
        const core::Json &forAnimation = member(actions, animation.toStdString(), "actions." + animation.toStdString());
        const core::Json &extra = member(forAnimation, key, "actions." + animation.toStdString() + "." + key);
        if (!extra.is_array()) fail("layers of " + key);
        if (slot == std::string(kChest)) {
            // The chest outfit takes over the bookmark's place in the drawing order, one layer for
            // one, so any other count is refused.
            if (extra.size() != 1) fail("chest layers of " + key);
            auto bookmark = findNamed("bookmark");
            if (bookmark == layers.end()) fail("bookmark layer");
            *bookmark = extra.front();
        } else {
            // With layers [a, body, b] and an accessory [x, y] the result is [a, x, y, body, b];
            // the accessory's own order is kept.
            auto body = findNamed("body");
            if (body == layers.end()) fail("body layer");
            // Earlier layers are drawn on top: the accessory covers the body.
            layers.insert(body, extra.begin(), extra.end());
        }
        const core::Json &items = member(outfitLayers, "items", "items");
        const core::Json &item = member(items, key, "items." + key);
        assets.push_back(member(item, "asset", "asset of " + key));
    }

    // Collected after both outfits are merged, so the ids reflect the final layers. A replaced
    // bookmark's picture drops out here unless another picture layer still names it. In Lottie,
    // type 2 is an image layer.
    std::set<std::string> used;
    for (const core::Json &layer : layers) {
        if (!layer.is_object()) continue;
        const auto ty = layer.find("ty");
        const auto ref = layer.find("refId");
        if (ty != layer.end() && ty->is_number() && ty->get<double>() == 2 && ref != layer.end() && ref->is_string()) {
            used.insert(ref->get<std::string>());
        }
    }
    // This runs even when nothing is worn. Kept assets stay in their order.
    core::Json kept = core::Json::array();
    for (const core::Json &asset : assets) {
        if (asset.is_object() && asset.contains("id") && asset["id"].is_string() &&
            used.count(asset["id"].get<std::string>())) {
            kept.push_back(asset);
        }
    }
    assets = std::move(kept);
    return copy;
}
