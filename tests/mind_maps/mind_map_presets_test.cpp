// The fixed mind map choices: template trees, style themes in both appearances, and the
// stored document a new map starts from.

#include "utils/mind_map/mind_map_presets.h"

#include "utils/theme_util.h"

#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using mind_map::Argb;
using mind_map::Json;
using mind_map::NodePtr;

// Sets the appearance the presets read, and puts back a light one afterwards.
class PresetAppearance {
public:
    // Installs the given reader next to a writer that does nothing, so only that function decides
    // the appearance. The store is shared by the whole process, which is why two of these objects
    // must not overlap: the first one destroyed would put light back while the other is still in
    // use.
    explicit PresetAppearance(std::function<bool()> read)
    {
        ThemeUtil::setAppearanceStore(std::move(read), [](bool) -> QCoro::Task<> { co_return; });
    }
    // The store that was in place before is not saved. What comes back is a fixed light one, so
    // nesting two of these does not return to the outer appearance.
    ~PresetAppearance() { ThemeUtil::setAppearanceStore([] { return false; }, [](bool) -> QCoro::Task<> { co_return; }); }
};

// Reads only the direct children, in their stored order, so comparing the result with a list
// checks both the topics and their order. A node without children gives an empty list.
QStringList presetTopics(const NodePtr &node)
{
    QStringList topics;
    for (const NodePtr &child : node->children) topics << child->topic;
    return topics;
}

// Walks the whole tree. Because a set swallows repeats, its size equals the number of nodes only
// when every id in the tree is different.
void presetCollectIds(const NodePtr &node, QSet<QString> &ids)
{
    ids.insert(node->id);
    for (const NodePtr &child : node->children) presetCollectIds(child, ids);
}

} // namespace

TEST(MindMapPresets, StyleThemesFollowTheColourTableInBothAppearances)
{
    // The style is the id that is asked for and the name is the theme that comes back. They differ
    // in the rows where the id is not recognised.
    struct Row {
        const char *style;
        bool dark;
        Argb background, root, accent, text, firstPalette;
        const char *name;
    };
    // The last two rows are fallbacks: an empty id and "Night" both give minimal, so ids are
    // matched with their case. Night has the same colours in both appearances, and within each
    // style the first palette colour stays the same when the appearance changes.
    const Row rows[] = {
        {"minimal", false, 0xFFFAFBFC, 0xFF3F5668, 0xFF1D6F91, 0xFF32363C, 0xFF4187A6, "minimal"},
        {"minimal", true, 0xFF242830, 0xFF536E82, 0xFF55B8E8, 0xFFD8DDE3, 0xFF4187A6, "minimal"},
        {"warm", false, 0xFFFFFBF3, 0xFF8D5738, 0xFF98471F, 0xFF4C3528, 0xFFB76835, "warm"},
        {"warm", true, 0xFF2B2723, 0xFF8D5738, 0xFFD89262, 0xFFE7D5C7, 0xFFB76835, "warm"},
        {"night", false, 0xFF20242B, 0xFF4C67A1, 0xFF7AA2F7, 0xFFD8DEE9, 0xFF7AA2F7, "night"},
        {"night", true, 0xFF20242B, 0xFF4C67A1, 0xFF7AA2F7, 0xFFD8DEE9, 0xFF7AA2F7, "night"},
        {"ink", false, 0xFFF7F7F5, 0xFF292C31, 0xFF555A63, 0xFF292C31, 0xFF31343A, "ink"},
        {"ink", true, 0xFF252629, 0xFF555A63, 0xFFB7BBC3, 0xFFDADDE1, 0xFF31343A, "ink"},
        {"", false, 0xFFFAFBFC, 0xFF3F5668, 0xFF1D6F91, 0xFF32363C, 0xFF4187A6, "minimal"},
        {"Night", true, 0xFF242830, 0xFF536E82, 0xFF55B8E8, 0xFFD8DDE3, 0xFF4187A6, "minimal"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.style) + (row.dark ? " dark" : " light"));
        // This has to exist before resolveTheme runs, since the theme is chosen by the appearance
        // read at that moment. It is destroyed at the end of each pass, so every row starts from
        // the light store again.
        PresetAppearance appearance([dark = row.dark] { return dark; });
        const mind_map::MindMapTheme theme = MindMapPresets::resolveTheme(QString::fromLatin1(row.style));
        const auto &v = theme.variables();
        EXPECT_EQ(theme.name(), QLatin1String(row.name));
        EXPECT_EQ(theme.palette().size(), 6u);
        EXPECT_EQ(theme.palette().front(), row.firstPalette);
        // One background colour serves the map, the main topics and the panel. The root, accent
        // and text colours below are shared between several variables in the same way.
        EXPECT_EQ(v.bgColor, row.background);
        EXPECT_EQ(v.mainBgColor, row.background);
        EXPECT_EQ(v.panelBgColor, row.background);
        EXPECT_EQ(v.rootBgColor, row.root);
        EXPECT_EQ(v.rootBorderColor, row.root);
        EXPECT_EQ(v.selectedColor, row.accent);
        EXPECT_EQ(v.accentColor, row.accent);
        EXPECT_EQ(v.color, row.text);
        EXPECT_EQ(v.mainColor, row.text);
        EXPECT_EQ(v.panelColor, row.text);
        // The panel border is the text colour with its alpha replaced by 46 (0x2E). For minimal in
        // light, 0xFF32363C becomes 0x2E32363C.
        EXPECT_EQ(v.panelBorderColor, (Argb(46) << 24) | (row.text & 0xFFFFFF));
        EXPECT_EQ(v.rootColor, 0xFFFFFFFFu);
        // From here on the values do not depend on the row: spacing, corner radii and padding are
        // the same for each style and appearance.
        EXPECT_EQ(v.nodeGapX, 34);
        EXPECT_EQ(v.nodeGapY, 12);
        EXPECT_EQ(v.mainGapX, 70);
        EXPECT_EQ(v.mainGapY, 48);
        EXPECT_EQ(v.rootRadius, 10);
        EXPECT_EQ(v.mainRadius, 8);
        // The extra parentheses keep the preprocessor from reading the commas inside the braces as
        // further macro arguments.
        EXPECT_EQ(v.topicPadding, (mind_map::EdgeInsets{5, 4, 5, 4}));
        EXPECT_EQ(v.mapPadding, mind_map::EdgeInsets::all(64));
    }
}

TEST(MindMapPresets, AnUnreadableAppearanceCountsAsLight)
{
    // The return type has to be written out. The body only throws, so it would otherwise be
    // deduced as void and the lambda would not fit a function returning bool.
    PresetAppearance appearance([]() -> bool { throw std::runtime_error("settings store closed"); });
    // The exception must be swallowed inside safeDarkMode. If it got out, this check would fail
    // instead of seeing false.
    EXPECT_FALSE(MindMapPresets::safeDarkMode());
    // Resolving a theme tolerates the failing reader too: this is the light background of warm,
    // where the dark one would be 0xFF2B2723.
    EXPECT_EQ(MindMapPresets::resolveTheme(QStringLiteral("warm")).variables().bgColor, 0xFFFFFBF3u);
}

TEST(MindMapPresets, OptionsFallBackToTheFirstChoice)
{
    // Each pair asks first for a known id and then for an unknown one. The unknown id neither
    // throws nor gives an empty option: "sepia" gets a real style and "up" a real layout.
    EXPECT_EQ(MindMapPresets::style(QStringLiteral("night")).label, QStringLiteral("深夜"));
    EXPECT_EQ(MindMapPresets::style(QStringLiteral("sepia")).label, QStringLiteral("极简"));
    EXPECT_EQ(MindMapPresets::layout(QStringLiteral("right")).label, QStringLiteral("向右"));
    EXPECT_EQ(MindMapPresets::layout(QStringLiteral("up")).label, QStringLiteral("双向"));
    // The six templates are blank and the five filled ones listed in the template test below, so
    // adding one means changing this count and adding a row there.
    EXPECT_EQ(MindMapPresets::templates().size(), 6);
    EXPECT_EQ(MindMapPresets::styles().size(), 4);
    EXPECT_EQ(MindMapPresets::layouts().size(), 3);
}

TEST(MindMapPresets, TemplateTreesHaveTheirTopicsCountsAndFreshIds)
{
    // Depth counts levels with the root as 1, and the node count includes the root. The children
    // are the topics directly under the root.
    struct Row {
        const char *templateId;
        int nodes, depth;
        QStringList children;
    };
    // An unknown id gives the same lone root as blank. A filled template reaches 13 either as 1 +
    // 4 children + 8 nodes on the third level, or, for threeAct, as 1 + 3 + 3 × 3.
    const Row rows[] = {
        {"blank", 1, 1, {}},
        {"unknown", 1, 1, {}},
        {"storyLine", 13, 3, {"开端", "发展", "转折", "结局"}},
        {"threeAct", 13, 3, {"第一幕：建立", "第二幕：对抗", "第三幕：收束"}},
        {"characterArc", 13, 3, {"初始状态", "阻碍与代价", "关键抉择", "最终改变"}},
        {"clueChain", 13, 3, {"谜面", "线索铺设", "误导与反转", "真相揭晓"}},
        {"branchChoice", 13, 3, {"关键选择", "分支 A", "分支 B", "汇合或终局"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.templateId);
        // The same template is built twice so that the ids of the two trees can be compared. The
        // root topic is whatever the caller passes, not part of the template.
        const NodePtr a = MindMapPresets::templateRoot(QString::fromLatin1(row.templateId), QStringLiteral("根"));
        const NodePtr b = MindMapPresets::templateRoot(QString::fromLatin1(row.templateId), QStringLiteral("根"));
        EXPECT_EQ(a->topic, QStringLiteral("根"));
        EXPECT_EQ(MindMapPresets::nodeCount(a), row.nodes);
        EXPECT_EQ(MindMapPresets::maxDepth(a), row.depth);
        EXPECT_EQ(presetTopics(a), row.children);
        QSet<QString> idsA, idsB;
        presetCollectIds(a, idsA);
        presetCollectIds(b, idsB);
        // Equal sizes mean no id repeats within one tree. The next check means none is shared
        // between two trees of one template, so ids are made anew on each call and are not
        // constants of the template.
        EXPECT_EQ(idsA.size(), row.nodes);
        EXPECT_FALSE(idsA.intersects(idsB));
        for (const QString &id : idsA) EXPECT_EQ(id.size(), 36);
        EXPECT_TRUE(a->expanded);
        EXPECT_FALSE(a->style);
        EXPECT_TRUE(a->tags.empty());
    }
    // The row above fixes only the total for threeAct. This fixes how it is spread: three nodes
    // under each act, not for example four under one and two under another.
    const NodePtr threeAct = MindMapPresets::templateRoot(QStringLiteral("threeAct"), QStringLiteral("根"));
    for (const NodePtr &child : threeAct->children) EXPECT_EQ(child->children.size(), 3u);
    const NodePtr story = MindMapPresets::templateRoot(QStringLiteral("storyLine"), QStringLiteral("根"));
    EXPECT_EQ(presetTopics(story->children[0]), (QStringList{"人物登场", "触发事件"}));
}

TEST(MindMapPresets, TreeOperations)
{
    const NodePtr root = MindMapPresets::templateRoot(QStringLiteral("storyLine"), QStringLiteral("根"));
    // The second child of the third branch, so finding it takes a search that goes below the first
    // level and past the branches before it.
    const NodePtr grandchild = root->children[2]->children[1];
    // NodePtr values are compared here, so the search must hand back the very node in the tree and
    // not an equal copy. A missing id gives null.
    EXPECT_EQ(MindMapPresets::findNode(root, root->id), root);
    EXPECT_EQ(MindMapPresets::findNode(root, grandchild->id), grandchild);
    EXPECT_EQ(MindMapPresets::findNode(root, QStringLiteral("missing")), nullptr);
    EXPECT_EQ(MindMapPresets::maxDepth(mind_map::NodeData::create(QStringLiteral("x"))), 1);

    const NodePtr same = MindMapPresets::mapNodes(root, [](const NodePtr &node) { return node; });
    // The pointers are dereferenced, so this compares content. It holds whether mapNodes keeps the
    // nodes or builds new ones.
    EXPECT_TRUE(*same == *root);

    // Records the order in which mapNodes calls back: children come before their parent. The two
    // nodes under the first branch take places 0 and 1, the branch itself is at 2, and the root is
    // last of the 13. A callback that depends on its children having been handled relies on this
    // order.
    QStringList order;
    MindMapPresets::mapNodes(root, [&](const NodePtr &node) {
        order << node->topic;
        return node;
    });
    // Asserted and not merely expected, because first and last below need a list that is not
    // empty.
    ASSERT_EQ(order.size(), 13);
    EXPECT_EQ(order.first(), QStringLiteral("人物登场"));
    EXPECT_EQ(order.indexOf(QStringLiteral("开端")), 2);
    EXPECT_EQ(order.last(), QStringLiteral("根"));
}

TEST(MindMapPresets, CreatedDocumentsHaveTheStoredForm)
{
    PresetAppearance appearance([] { return false; });
    struct Row {
        const char *layout, *style, *templateId, *title;
        const char *rootTopic, *direction;
        int nodes;
    };
    // The title becomes the root topic after trimming, and a title that is empty or only spaces is
    // replaced by the default one. The unknown layout "up" is stored as "side", so the document
    // holds a resolved direction and not the id as given.
    const Row rows[] = {
        {"side", "minimal", "blank", "   ", "中心主题", "side", 1},
        {"up", "warm", "blank", " 大纲 ", "大纲", "side", 1},
        {"left", "night", "threeAct", "三幕", "三幕", "left", 13},
        {"right", "ink", "clueChain", "", "中心主题", "right", 13},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.templateId);
        // The ids are plain ASCII, but the title is UTF-8. Read as Latin-1, each byte of it would
        // turn into a character of its own.
        const QString text = MindMapPresets::createDocument(QString::fromLatin1(row.layout), QString::fromLatin1(row.style),
                                                            QString::fromLatin1(row.templateId),
                                                            QString::fromUtf8(row.title));
        const Json document = Json::parse(text.toStdString());
        std::vector<std::string> keys;
        for (const auto &item : document.items()) keys.push_back(item.key());
        // The vectors are compared in order, so the order of the keys is part of the stored form,
        // not just their presence. It is not alphabetical, so the JSON type has to keep keys as
        // they were inserted.
        EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "template", "style", "data"}));
        EXPECT_EQ(document["schemaVersion"], 1);
        EXPECT_EQ(document["template"], row.templateId);
        EXPECT_EQ(document["style"], row.style);
        std::vector<std::string> dataKeys;
        for (const auto &item : document["data"].items()) dataKeys.push_back(item.key());
        // No theme is written here. Only the style id at the top level records the look.
        EXPECT_EQ(dataKeys, (std::vector<std::string>{"nodeData", "direction"}));
        EXPECT_EQ(document["data"]["direction"], row.direction);
        EXPECT_EQ(document["data"]["nodeData"]["topic"], row.rootTopic);

        const mind_map::MindMapData data = MindMapPresets::decodeData(document);
        EXPECT_EQ(MindMapPresets::nodeCount(data.nodeData), row.nodes);
        // Decoding builds the theme again from the stored style id, so the name matches the id in
        // each row.
        EXPECT_EQ(data.theme.name(), QLatin1String(row.style));
    }
}

TEST(MindMapPresets, EncodingDropsThemeArrowsAndSummaries)
{
    // Dark on purpose: the theme rebuilt on decoding must then be the dark variant, which a fixed
    // light result would not match.
    PresetAppearance appearance([] { return true; });
    mind_map::MindMapData data;
    data.nodeData = MindMapPresets::templateRoot(QStringLiteral("storyLine"), QStringLiteral("根"));
    // The arrow and the summary point at real nodes of this tree, so each list has an entry to
    // lose. With empty lists the checks below would prove nothing.
    const NodePtr a = data.nodeData->children[0], b = data.nodeData->children[1];
    data.arrows.push_back(mind_map::ArrowData::create(a->id, b->id));
    data.summaries.push_back(mind_map::SummaryData::create(data.nodeData->id, 0, 1, QStringLiteral("概括")));
    // Set to night while encodeDocument is given warm. The decoded theme is warm, so the style id
    // passed in decides and the theme held in the data is ignored.
    data.theme = MindMapPresets::resolveTheme(QStringLiteral("night"));
    data.direction = mind_map::LayoutDirection::left;

    const QString text = MindMapPresets::encodeDocument(data, QStringLiteral("warm"), QStringLiteral("storyLine"));
    // The quotes are part of the search text, so it finds the key and not the bare word inside
    // some other text.
    EXPECT_FALSE(text.contains(QLatin1String("\"theme\"")));
    EXPECT_FALSE(text.contains(QLatin1String("\"arrows\"")));
    EXPECT_FALSE(text.contains(QLatin1String("\"summaries\"")));

    const mind_map::MindMapData back = MindMapPresets::decodeData(MindMapPresets::decodeText(text));
    EXPECT_TRUE(back.arrows.empty());
    EXPECT_TRUE(back.summaries.empty());
    EXPECT_EQ(back.direction, mind_map::LayoutDirection::left);
    EXPECT_EQ(back.theme, MindMapPresets::themeFor(QStringLiteral("warm"), true));
    // Whatever else is dropped, the tree comes back equal in content, ids included, which keeps
    // references to nodes by id usable after saving.
    EXPECT_TRUE(*back.nodeData == *data.nodeData);
}

TEST(MindMapPresets, UnreadableDocumentsDecodeToALoneRoot)
{
    PresetAppearance appearance([] { return false; });
    // The inputs fail at successive depths: no text, no JSON, an array in place of an object, data
    // that is a number, a topic that is a number, and children that are a string. None may throw
    // out of decodeText or decodeData.
    const QString unreadable[] = {
        QString(),
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral(R"({"data":5})"),
        QStringLiteral(R"({"style":null,"data":{"nodeData":{"id":"a","topic":7}}})"),
        QStringLiteral(R"({"data":{"nodeData":{"id":"a","topic":"t","children":"x"}}})"),
    };
    for (const QString &text : unreadable) {
        SCOPED_TRACE(text.toStdString());
        const mind_map::MindMapData data = MindMapPresets::decodeData(MindMapPresets::decodeText(text));
        // The lines below dereference the root, so the loop cannot go on without it.
        ASSERT_TRUE(data.nodeData);
        // The default topic appears even for the last input, whose own topic "t" is valid. One bad
        // field discards the whole tree instead of keeping the readable part.
        EXPECT_EQ(data.nodeData->topic, QStringLiteral("中心主题"));
        EXPECT_TRUE(data.nodeData->children.empty());
        EXPECT_EQ(data.direction, mind_map::LayoutDirection::side);
        EXPECT_EQ(data.theme.name(), QStringLiteral("minimal"));
    }
}
