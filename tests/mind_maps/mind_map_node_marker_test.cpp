// Node markers: the book's marker configuration (decoding, encoding, adding, deleting and
// its messages) and the markers on the engine's node tree (colours per canvas, decoration,
// counts and the filter's opacities).

#include "utils/mind_map/mind_map_node_marker.h"
#include "utils/mind_map/mind_map_presets.h"

#include "utils/argument_error.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

namespace {

using mind_map::NodeData;
using mind_map::NodePtr;
using mind_map::TagData;

// Both have the form that decoding accepts, and A sorts before B as text, which matters where
// items are put in id order.
const QString kMarkerA = QStringLiteral("custom:11111111-1111-4111-8111-111111111111");
const QString kMarkerB = QStringLiteral("custom:22222222-2222-4222-8222-222222222222");

// The number is padded to 8 digits, so text order equals number order: 3 becomes 00000003 and
// comes before 00000012, whereas unpadded "12" would come before "3".
QString markerCustomId(int n)
{
    return QStringLiteral("custom:%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0'));
}

// A null sort leaves the key out altogether, which is a different input from a sort of the wrong
// type. It takes any JSON value, so a test can pass a text there.
core::Json markerItem(const QString &id, const char *name, const char *color, core::Json sort = nullptr)
{
    core::Json item = {{"id", id.toStdString()}, {"name", name}, {"color", color}, {"styleVersion", 1}};
    if (!sort.is_null()) item["sort"] = sort;
    return item;
}

// Lists as vectors: a braced single element would be taken for the element itself.
QString markerConfigText(const std::vector<core::Json> &items, const std::vector<std::string> &deleted = {})
{
    core::Json root = core::Json::object();
    root["version"] = 1;
    root["items"] = core::Json(items);
    root["deletedIds"] = core::Json(deleted);
    return QString::fromStdString(root.dump());
}

QStringList markerNames(const MindMapNodeMarkerConfig &config)
{
    QStringList names;
    for (const auto &item : config.items) names << item.name;
    return names;
}

// Names follow the position, 标记1, 标记2 and so on. The list goes through decode(), so its rules
// apply here too: an item with a bad id or colour would silently be missing from the result.
MindMapNodeMarkerConfig markerConfigWith(const QList<QPair<QString, QString>> &items)
{
    std::vector<core::Json> list;
    // The temporary name and colour buffers live until the end of this statement; markerItem
    // copies them into the JSON value before that.
    for (const auto &[id, color] : items)
        list.push_back(markerItem(id, ("标记" + std::to_string(list.size() + 1)).c_str(), color.toUtf8().constData()));
    return MindMapNodeMarkerConfig::decode(markerConfigText(list));
}

// The marker is recognised by the id behind the class name prefix, and the text is only what is
// displayed. Tests pass outdated names to show that the id decides.
TagData markerTag(const QString &id, const QString &name)
{
    TagData tag;
    tag.text = name;
    tag.className = QStringLiteral("vrek-node-marker:") + id;
    return tag;
}

NodePtr markerNode(const QString &topic, std::vector<TagData> tags = {}, std::vector<NodePtr> children = {})
{
    mind_map::NodeFields fields;
    fields.tags = std::move(tags);
    fields.children = std::move(children);
    return NodeData::create(topic, std::move(fields));
}

} // namespace

TEST(MindMapMarkerConfig, DecodingRefusesWhatABookCannotHold)
{
    struct Row {
        const char *label;
        QString text;
        QStringList names;
    };
    const core::Json good = markerItem(kMarkerA, "感情线", "#5b7fa3");
    // A broken document gives an empty configuration, while a broken item drops only itself: of 1,
    // "x", null and one good item the good one remains. With a repeated id, or names that differ
    // only in case, the first stays. Lengths count characters: ten are accepted, eleven are not.
    // Names of built-in markers are refused as well.
    const Row rows[] = {
        {"empty", QString(), {}},
        {"spaces", QStringLiteral("  "), {}},
        {"a list", QStringLiteral("[1]"), {}},
        {"version 2", QStringLiteral(R"({"version":2,"items":[]})"), {}},
        {"not json", QStringLiteral("{"), {}},
        {"sound", markerConfigText({good}), {"感情线"}},
        {"deleted id", markerConfigText({good}, {kMarkerA.toStdString()}), {}},
        {"built-in name", markerConfigText({markerItem(kMarkerA, "主线", "#5B7FA3")}), {}},
        {"case duplicate",
         markerConfigText({markerItem(kMarkerA, "Arc", "#5B7FA3"), markerItem(kMarkerB, "ARC", "#5B7FA3")}),
         {"Arc"}},
        {"five digits", markerConfigText({markerItem(kMarkerA, "感情线", "#5B7FA")}), {}},
        {"not hex", markerConfigText({markerItem(kMarkerA, "感情线", "#5B7FAG")}), {}},
        {"no hash", markerConfigText({markerItem(kMarkerA, "感情线", "5B7FA3")}), {}},
        {"11 characters", markerConfigText({markerItem(kMarkerA, "一二三四五六七八九十一", "#5B7FA3")}), {}},
        {"10 characters", markerConfigText({markerItem(kMarkerA, "一二三四五六七八九十", "#5B7FA3")}),
         {"一二三四五六七八九十"}},
        {"bad id", markerConfigText({markerItem(QStringLiteral("custom:1"), "感情线", "#5B7FA3")}), {}},
        {"same id twice",
         markerConfigText({markerItem(kMarkerA, "甲", "#5B7FA3"), markerItem(kMarkerA, "乙", "#5B7FA3")}), {"甲"}},
        {"non-object items", markerConfigText({core::Json(1), core::Json("x"), core::Json(nullptr), good}), {"感情线"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(markerNames(MindMapNodeMarkerConfig::decode(row.text)), row.names);
    }
}

TEST(MindMapMarkerConfig, TwelveItemsKeepTheFirstTenInSortThenIdOrder)
{
    std::vector<core::Json> items;
    // Ids run against the list order, item 0 having id 12 and item 11 having id 1. Items 10 and 11
    // get sort 0 and the lowest ids, so they would lead the result if sorting came first; their
    // absence shows that the cut to ten is made in list order, before the sort.
    for (int i = 0; i < 12; ++i)
        items.push_back(markerItem(markerCustomId(12 - i), ("标记" + std::to_string(i)).c_str(), "#5B7FA3",
                                   i < 10 ? core::Json(i % 3) : core::Json(0)));
    const auto config = MindMapNodeMarkerConfig::decode(markerConfigText(items));
    ASSERT_EQ(config.items.size(), 10);
    QStringList names = markerNames(config);
    // Sorts 0: items 0, 3, 6, 9 (ids 12, 9, 6, 3 → ascending id), then sorts 1, then 2.
    EXPECT_EQ(names, (QStringList{"标记9", "标记6", "标记3", "标记0", "标记7", "标记4", "标记1", "标记8", "标记5",
                                  "标记2"}));
}

TEST(MindMapMarkerConfig, EncodeRenumbersSortsAndUpperCasesColours)
{
    // Both colours are in lower case, the sorts are 7 and a text, and the list order is the
    // reverse of the expected one, so each thing encode() normalises differs from its input.
    const auto config = MindMapNodeMarkerConfig::decode(markerConfigText(
        {markerItem(kMarkerB, "乙", "#a06e78", 7), markerItem(kMarkerA, "甲", "#5b7fa3", "x")},
        {markerCustomId(3).toStdString()}));
    // "x" is no whole number: position 1 as sort, so 甲 comes first.
    EXPECT_EQ(markerNames(config), (QStringList{"甲", "乙"}));
    // The sorts become plain positions, so the 7 of 乙 turns into 1. The whole text is compared,
    // which fixes the order of the keys too.
    EXPECT_EQ(config.encode(),
              QStringLiteral(R"({"version":1,"items":[{"id":"%1","name":"甲","color":"#5B7FA3","styleVersion":1,"sort":0},)"
                             R"({"id":"%2","name":"乙","color":"#A06E78","styleVersion":1,"sort":1}],"deletedIds":["%3"]})")
                  .arg(kMarkerA, kMarkerB, markerCustomId(3)));
    // Encoding a decoded result again changes nothing, so saving an untouched configuration does
    // not produce a different text each time.
    EXPECT_EQ(MindMapNodeMarkerConfig::decode(config.encode()).encode(), config.encode());
}

TEST(MindMapMarkerConfig, NewNamesAreCheckedInOrder)
{
    std::vector<core::Json> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(markerItem(markerCustomId(i), ("标记" + std::to_string(i)).c_str(), "#5B7FA3"));
    const auto full = MindMapNodeMarkerConfig::decode(markerConfigText(ten));
    const auto one = MindMapNodeMarkerConfig::decode(markerConfigText({markerItem(kMarkerA, "Arc", "#5B7FA3")}));
    struct Row {
        const MindMapNodeMarkerConfig *config;
        QString name;
        std::optional<QString> message;
    };
    // The first rule that is broken decides the message. The text is trimmed before it is
    // measured, so ten characters between spaces pass. In the full book 标记3 is reported as a
    // duplicate and not as one too many, so the duplicate check comes before the limit. 伏笔 clashes
    // with a built-in marker, which is in no book's own list.
    const Row rows[] = {
        {&one, QStringLiteral("   "), QStringLiteral("请输入标记名称")},
        {&one, QStringLiteral("一二三四五六七八九十一"), QStringLiteral("名称不能超过10个字")},
        {&one, QStringLiteral(" 一二三四五六七八九十 "), std::nullopt},
        {&one, QStringLiteral("a\tb"), QStringLiteral("名称不能包含换行或控制字符")},
        {&one, QStringLiteral("a\nb"), QStringLiteral("名称不能包含换行或控制字符")},
        {&one, QStringLiteral("a") + QChar(127), QStringLiteral("名称不能包含换行或控制字符")},
        {&one, QStringLiteral("  伏笔 "), QStringLiteral("标记名称不能重复")},
        {&one, QStringLiteral("arc"), QStringLiteral("标记名称不能重复")},
        {&full, QStringLiteral("新的"), QStringLiteral("每本书最多创建10个自定义标记")},
        {&full, QStringLiteral("标记3"), QStringLiteral("标记名称不能重复")},
        {&one, QStringLiteral("感情线"), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(row.config->validateNewName(row.name), row.message);
    }
}

TEST(MindMapMarkerConfig, AddingAndDeletingGiveNewConfigurations)
{
    const MindMapNodeMarkerConfig empty;
    // The colour comes with an alpha of 0x40 and the name with spaces around it; the stored item
    // is expected opaque and trimmed. The call returns a new configuration and leaves the one it
    // was called on empty.
    const auto added = empty.addCustom(QStringLiteral(" 感情线 "), QColor(0x5B, 0x7F, 0xA3, 0x40));
    EXPECT_TRUE(empty.items.isEmpty());
    ASSERT_EQ(added.items.size(), 1);
    const auto &item = added.items.first();
    EXPECT_TRUE(MindMapNodeMarker::isCustomId(item.id));
    EXPECT_EQ(item.id, item.id.toLower());
    EXPECT_EQ(item.name, QStringLiteral("感情线"));
    EXPECT_EQ(item.color.rgba(), 0xFF5B7FA3u);
    EXPECT_EQ(item.sort, 0);
    const auto second = added.addCustom(QStringLiteral("暗线"), QColor(0xA0, 0x6E, 0x78));
    // The new item takes the place after the last one: the first has sort 0, this one 1.
    EXPECT_EQ(second.items.at(1).sort, 1);

    try {
        (void)added.addCustom(QStringLiteral("感情线"), QColor(Qt::red));
        FAIL() << "a duplicate name was added";
    } catch (const ArgumentError &error) {
        // The exception carries the same text that validateNewName() gives for a duplicate, so a
        // caller can show it as it is.
        EXPECT_EQ(error.message(), QStringLiteral("标记名称不能重复"));
    }

    // Built-in markers cannot be deleted: the answer is an equal configuration, with no id added
    // to deletedIds.
    EXPECT_EQ(second.deleteCustom(QStringLiteral("builtin:mainline")), second);
    const auto deleted = second.deleteCustom(item.id);
    EXPECT_EQ(markerNames(deleted), QStringList{"暗线"});
    EXPECT_EQ(deleted.deletedIds, QStringList{item.id});
    // The id belongs to no item here, so nothing is removed, but it is recorded all the same. The
    // record is what keeps the item out if it turns up later, as the last step of this test shows.
    const auto unknown = deleted.deleteCustom(kMarkerB);
    EXPECT_EQ(unknown.items.size(), 1);
    EXPECT_EQ(unknown.deletedIds, (QStringList{item.id, kMarkerB}));
    // A deleted id never comes back, even when its item is still written.
    core::Json revived = core::Json::parse(unknown.encode().toStdString());
    revived["items"].push_back(markerItem(kMarkerB, "复活", "#5B7FA3"));
    EXPECT_EQ(markerNames(MindMapNodeMarkerConfig::decode(QString::fromStdString(revived.dump()))), QStringList{"暗线"});
}

TEST(MindMapMarkerConfig, NextCustomColour)
{
    QList<QPair<QString, QString>> allTen;
    const auto &palette = MindMapNodeMarker::customPalette();
    for (int i = 0; i < palette.size(); ++i) allTen.append({markerCustomId(i), palette[i].name()});
    QList<QPair<QString, QString>> nine = allTen.mid(0, 9);
    // Nine entries leave the tenth colour free, and overwriting index 4 with black frees the fifth
    // too. The expected answer is the fifth, so the search takes the first gap in palette order,
    // not the next colour after the last one used.
    nine[4].second = QStringLiteral("#000000");
    struct Row {
        const char *label;
        MindMapNodeMarkerConfig config;
        QColor expected;
    };
    // Taken colours are compared regardless of case. With the first and fourth in use the second
    // is offered, and when all ten are taken the choice starts again at the first.
    const Row rows[] = {
        {"empty", MindMapNodeMarkerConfig(), QColor(0x5B, 0x7F, 0xA3)},
        {"first and fourth taken", markerConfigWith({{kMarkerA, "#5b7fa3"}, {kMarkerB, "#4F8C8A"}}),
         QColor(0xA0, 0x6E, 0x78)},
        {"all ten taken", markerConfigWith(allTen), QColor(0x5B, 0x7F, 0xA3)},
        {"fifth free", markerConfigWith(nine), QColor(0x9B, 0x70, 0x4C)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(MindMapNodeMarker::nextCustomColor(row.config).rgba(), row.expected.rgba());
    }
}

TEST(MindMapMarkerDefinition, CustomColoursAreDerivedFromTheBase)
{
    struct Row {
        QColor base, lightFill, lightText, darkFill, darkText;
    };
    // Worked by hand from the formulas: fills are the base over the canvas colour, light
    // text keeps the hue with lightness and saturation clamped, dark text is 72 % towards white.
    const Row rows[] = {
        {QColor(0x5B, 0x7F, 0xA3), QColor(0xE1, 0xE7, 0xEE), QColor(0x3B, 0x5C, 0x7D), QColor(0x35, 0x42, 0x52),
         QColor(0xD1, 0xDB, 0xE5)},
        {QColor(0x00, 0x00, 0x00), QColor(0xD2, 0xD3, 0xD4), QColor(0x4C, 0x24, 0x24), QColor(0x19, 0x1C, 0x22),
         QColor(0xB8, 0xB8, 0xB8)},
        {QColor(0xFF, 0xFF, 0xFF), QColor(0xFB, 0xFC, 0xFC), QColor(0x7D, 0x3B, 0x3B), QColor(0x66, 0x69, 0x6E),
         QColor(0xFF, 0xFF, 0xFF)},
        {QColor(0xC0, 0x85, 0x5B), QColor(0xF1, 0xE8, 0xE2), QColor(0x85, 0x55, 0x33), QColor(0x53, 0x44, 0x3D),
         QColor(0xED, 0xDD, 0xD1)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.base.name().toStdString());
        // For dark text on base black, each channel goes 72 % of the way from 0 to 255, 183.6,
        // rounded to 184 or B8. Black and white have no hue, so the raised saturation falls on hue
        // 0 and their light text comes out reddish. White and #5B7FA3 land on the same lightness
        // there, (0x3B + 0x7D) / 2 = 92 of 255.
        const auto d = MindMapNodeMarkerDefinition::custom(row.base, kMarkerA, QStringLiteral("甲"), 3);
        EXPECT_EQ(d.lightFill.name(), row.lightFill.name());
        EXPECT_EQ(d.lightText.name(), row.lightText.name());
        EXPECT_EQ(d.darkFill.name(), row.darkFill.name());
        EXPECT_EQ(d.darkText.name(), row.darkText.name());
        // Custom markers use weight 500; the built-in one applied in the next test sets 600.
        EXPECT_EQ(d.fontWeight, 500);
        EXPECT_EQ(d.sort, 3);
    }
}

TEST(MindMapMarkerTree, ApplyUsesTheCanvasColours)
{
    // The empty configuration is enough, because built-in markers do not depend on the book.
    const auto mainline = MindMapNodeMarker::definition(QStringLiteral("builtin:mainline"), {});
    ASSERT_TRUE(mainline);
    struct Row {
        const char *style;
        bool dark;
        QColor text, fill;
    };
    // Only whether the canvas is dark matters, not its style: the three light rows share one pair
    // of colours and the four dark ones another. "night" belongs to the dark ones even when the
    // dark flag is false.
    const Row rows[] = {
        {"minimal", false, QColor(0x23, 0x55, 0x6B), QColor(0xDF, 0xEF, 0xF5)},
        {"warm", false, QColor(0x23, 0x55, 0x6B), QColor(0xDF, 0xEF, 0xF5)},
        {"ink", false, QColor(0x23, 0x55, 0x6B), QColor(0xDF, 0xEF, 0xF5)},
        {"night", false, QColor(0xE4, 0xF5, 0xFA), QColor(0x29, 0x4B, 0x59)},
        {"minimal", true, QColor(0xE4, 0xF5, 0xFA), QColor(0x29, 0x4B, 0x59)},
        {"warm", true, QColor(0xE4, 0xF5, 0xFA), QColor(0x29, 0x4B, 0x59)},
        {"ink", true, QColor(0xE4, 0xF5, 0xFA), QColor(0x29, 0x4B, 0x59)},
    };
    TagData plain;
    plain.text = QStringLiteral("重要");
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.style) + (row.dark ? " dark" : " light"));
        const auto theme = MindMapPresets::themeFor(QString::fromLatin1(row.style), row.dark);
        mind_map::NodeStyle authorStyle;
        // The size is not something a marker sets and has to survive, while the author's black
        // text gives way to the marker's colour.
        authorStyle.fontSize = 18;
        authorStyle.color = 0xFF000000;
        mind_map::NodeFields fields;
        fields.style = authorStyle;
        // The node already carries another marker in front of an ordinary tag. A node holds one
        // marker at a time, so the old one is replaced, and the new tag goes behind the author's
        // own tags.
        fields.tags = {markerTag(QStringLiteral("builtin:subplot"), QStringLiteral("支线")), plain};
        const NodePtr node = NodeData::create(QStringLiteral("节点"), fields);
        const NodePtr marked = MindMapNodeMarker::apply(node, mainline, theme);
        ASSERT_TRUE(marked->style);
        EXPECT_EQ(*marked->style->color, row.text.rgba());
        EXPECT_EQ(*marked->style->background, row.fill.rgba());
        EXPECT_EQ(*marked->style->fontWeight, 600);
        EXPECT_EQ(*marked->style->fontSize, 18);
        ASSERT_EQ(marked->tags.size(), 2u);
        EXPECT_EQ(marked->tags[0].text, QStringLiteral("重要"));
        EXPECT_EQ(marked->tags[1].text, QStringLiteral("主线"));
        EXPECT_EQ(*marked->tags[1].className, QStringLiteral("vrek-node-marker:builtin:mainline"));
        EXPECT_EQ(*marked->tags[1].backgroundColor, row.fill.rgba());
        EXPECT_EQ(MindMapNodeMarker::markerId(*marked), QStringLiteral("builtin:mainline"));
        // The copy keeps the id, so the marked node can still be found by the id of the original.
        EXPECT_EQ(marked->id, node->id);
        EXPECT_EQ(node->tags.size(), 2u); // the given node is left alone
    }
}

TEST(MindMapMarkerTree, RemovingAMarkerKeepsTheAuthorsStyle)
{
    const auto theme = MindMapPresets::themeFor(QStringLiteral("minimal"), false);
    const auto mainline = MindMapNodeMarker::definition(QStringLiteral("builtin:mainline"), {});
    const NodePtr bare = markerNode(QStringLiteral("x"));
    // With no marker to remove, the same node comes back and not an equal copy, so an unchanged
    // node costs nothing and can be recognised by its pointer.
    EXPECT_EQ(MindMapNodeMarker::apply(bare, std::nullopt, theme), bare);

    const NodePtr onlyColours = MindMapNodeMarker::apply(bare, mainline, theme);
    const NodePtr cleared = MindMapNodeMarker::apply(onlyColours, std::nullopt, theme);
    // Once the marker's text colour, background and weight are gone the style would hold nothing,
    // so it is dropped entirely instead of staying behind as an empty one.
    EXPECT_FALSE(cleared->style);
    EXPECT_TRUE(cleared->tags.empty());

    mind_map::NodeStyle style;
    // Font family and underline are not set by markers. The removal must therefore give back
    // exactly this style, with no remains of the marker's colours or weight.
    style.fontFamily = QStringLiteral("宋体");
    style.textDecoration = mind_map::TextDecoration::underline;
    const NodePtr styled = MindMapNodeMarker::apply(bare->copyWith({.style = style}), mainline, theme);
    const NodePtr kept = MindMapNodeMarker::apply(styled, std::nullopt, theme);
    ASSERT_TRUE(kept->style);
    EXPECT_EQ(*kept->style, style);
}

TEST(MindMapMarkerTree, DecorationCountsAndFilter)
{
    const auto theme = MindMapPresets::themeFor(QStringLiteral("night"), false);
    // Only kMarkerA is known to this book, under the name 标记1. kMarkerB on the tree below is thus
    // a marker whose definition no longer exists.
    const auto config = markerConfigWith({{kMarkerA, "#5B7FA3"}});
    const NodePtr foreshadowLeaf = markerNode(QStringLiteral("伏笔叶"), {markerTag(QStringLiteral("builtin:foreshadow"), QStringLiteral("旧名"))});
    const NodePtr goneLeaf = markerNode(QStringLiteral("已删"), {markerTag(kMarkerB, QStringLiteral("删了"))});
    const NodePtr customLeaf = markerNode(QStringLiteral("自定义"), {markerTag(kMarkerA, QStringLiteral("旧"))});
    const NodePtr plainLeaf = markerNode(QStringLiteral("无"));
    const NodePtr child = markerNode(QStringLiteral("子"), {}, {foreshadowLeaf, goneLeaf});
    const NodePtr root = markerNode(QStringLiteral("根"), {}, {child, customLeaf, plainLeaf});

    const NodePtr decorated = MindMapNodeMarker::decorateTree(root, config, theme);
    const NodePtr f = MindMapPresets::findNode(decorated, foreshadowLeaf->id);
    // Decorating refreshes the tag from its definition, so the outdated name on the node is
    // replaced; a renamed marker needs no rewriting of documents to show correctly.
    EXPECT_EQ(f->tags.at(0).text, QStringLiteral("伏笔"));
    EXPECT_EQ(*f->style->background, QColor(0x45, 0x3D, 0x56).rgba());
    const NodePtr g = MindMapPresets::findNode(decorated, goneLeaf->id);
    // A marker without a definition loses both its tag and its colours, and the node is drawn like
    // an unmarked one.
    EXPECT_TRUE(g->tags.empty());
    EXPECT_FALSE(g->style);
    EXPECT_EQ(MindMapPresets::findNode(decorated, customLeaf->id)->tags.at(0).text, QStringLiteral("标记1"));
    // A leaf without a marker is passed on as the same object and is not rebuilt.
    EXPECT_EQ(MindMapPresets::findNode(decorated, plainLeaf->id), plainLeaf);

    const MindMapMarkerCounts counts = MindMapNodeMarker::counts(root);
    // The ids stand in the order in which the walk first meets them, the unmarked root being
    // first. Counting works on the undecorated tree and needs no configuration, so kMarkerB is
    // listed too. Unmarked are the root, the child and the plain leaf, 3 in all.
    EXPECT_EQ(counts.ids, (QStringList{"filter:unmarked", "builtin:foreshadow", kMarkerB, kMarkerA}));
    EXPECT_EQ(counts.value(QStringLiteral("filter:unmarked")), 3);
    EXPECT_EQ(counts.value(kMarkerA), 1);

    const QStringList all = MindMapNodeMarker::allFilterIds(config);
    EXPECT_EQ(all, (QStringList{"builtin:mainline", "builtin:subplot", "builtin:foreshadow", "builtin:incomplete",
                                kMarkerA, "filter:unmarked"}));
    const QSet<QString> allSet(all.begin(), all.end());
    // With every filter chosen the map is empty, which means that nothing is dimmed, not that
    // nothing is shown.
    EXPECT_TRUE(MindMapNodeMarker::buildOpacityMap(root, allSet, allSet).isEmpty());
    const auto opacity = MindMapNodeMarker::buildOpacityMap(root, {QStringLiteral("builtin:foreshadow")}, allSet);
    // Once something is filtered, each of the six nodes gets an entry. The match stays at 1.0; its
    // ancestors, child and root, are held at 0.62 so that the path to it remains readable;
    // everything else falls to 0.28, including the leaf whose marker is unknown.
    EXPECT_EQ(opacity.size(), 6);
    EXPECT_EQ(opacity.value(root->id), 0.62);
    EXPECT_EQ(opacity.value(child->id), 0.62);
    EXPECT_EQ(opacity.value(foreshadowLeaf->id), 1.0);
    EXPECT_EQ(opacity.value(plainLeaf->id), 0.28);
    EXPECT_EQ(opacity.value(goneLeaf->id), 0.28);
}

TEST(MindMapMarkerTree, DarkCanvasIsToldByLuminance)
{
    for (const bool dark : {false, true})
        for (const char *style : {"minimal", "warm", "night", "ink"}) {
            SCOPED_TRACE(std::string(style) + (dark ? " dark" : " light"));
            // The style "night" has a dark canvas in both modes, whereas the other three follow
            // the dark flag. Checking the flag alone would therefore choose the wrong marker
            // colours for it.
            const bool expected = dark || std::string(style) == "night";
            EXPECT_EQ(MindMapNodeMarker::isDarkCanvas(MindMapPresets::themeFor(QString::fromLatin1(style), dark)), expected);
        }
}
