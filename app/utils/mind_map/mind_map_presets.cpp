/*
 * Holds the fixed templates, styles and layouts of mind maps and turns them into documents and
 * themes. createDocument builds the starter tree and encodeDocument wraps the engine's JSON with
 * the schema version, template and style ids. Reading goes through decodeText, which yields an
 * object even for unusable text, and then decodeData. The theme itself is not stored: themeFor
 * derives it from the style id and the dark mode in force at that moment. The remaining functions
 * search, copy and measure node trees, and accept a null root.
 */
#include "utils/mind_map/mind_map_presets.h"

#include "utils/mind_map/mind_map_document_util.h"
#include "utils/theme_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

using mind_map::Argb;
using mind_map::Json;
using mind_map::LayoutDirection;
using mind_map::MindMapData;
using mind_map::MindMapTheme;
using mind_map::NodeData;
using mind_map::NodePtr;

namespace {

// Colours are 0xAARRGGBB, and the braces in presetStyles fill them in this order.
struct PresetStyleColours {
    Argb background, root, accent, text;
};

struct PresetStyle {
    const char *id;
    PresetStyleColours light;
    PresetStyleColours dark;
    std::vector<Argb> palette;
};

// The first entry serves as the fallback in themeFor. The ids must agree with those in
// MindMapPresets::styles(), or a style on offer would silently get the fallback colours.
const std::vector<PresetStyle> &presetStyles()
{
    static const std::vector<PresetStyle> styles = {
        {"minimal",
         {0xFFFAFBFC, 0xFF3F5668, 0xFF1D6F91, 0xFF32363C},
         {0xFF242830, 0xFF536E82, 0xFF55B8E8, 0xFFD8DDE3},
         {0xFF4187A6, 0xFF5D91C7, 0xFF648F77, 0xFF8A78A8, 0xFFC0855B, 0xFFB66B75}},
        {"warm",
         {0xFFFFFBF3, 0xFF8D5738, 0xFF98471F, 0xFF4C3528},
         {0xFF2B2723, 0xFF8D5738, 0xFFD89262, 0xFFE7D5C7},
         {0xFFB76835, 0xFFD08B55, 0xFF9D6A4C, 0xFFC39B5C, 0xFF7D8B64, 0xFFB85F57}},
        {"night",
         {0xFF20242B, 0xFF4C67A1, 0xFF7AA2F7, 0xFFD8DEE9},
         {0xFF20242B, 0xFF4C67A1, 0xFF7AA2F7, 0xFFD8DEE9},
         {0xFF7AA2F7, 0xFFBB9AF7, 0xFF7DCFFF, 0xFF9ECE6A, 0xFFE0AF68, 0xFFF7768E}},
        {"ink",
         {0xFFF7F7F5, 0xFF292C31, 0xFF555A63, 0xFF292C31},
         {0xFF252629, 0xFF555A63, 0xFFB7BBC3, 0xFFDADDE1},
         {0xFF31343A, 0xFF555A63, 0xFF777D87, 0xFF40464F, 0xFF686E77, 0xFF90959D}},
    };
    return styles;
}

struct PresetBranch {
    const char *topic;
    std::vector<const char *> leaves;
};

// Returns a pointer into static data, or null when the id has no tree, as with "blank";
// templateRoot then creates the root alone.
const std::vector<PresetBranch> *presetTemplateTree(const QString &templateId)
{
    static const std::vector<std::pair<const char *, std::vector<PresetBranch>>> trees = {
        {"storyLine",
         {{"开端", {"人物登场", "触发事件"}},
          {"发展", {"目标与阻力", "关系变化"}},
          {"转折", {"重大反转", "最低谷"}},
          {"结局", {"最终行动", "余波"}}}},
        {"threeAct",
         {{"第一幕：建立", {"日常世界", "诱发事件", "跨过门槛"}},
          {"第二幕：对抗", {"逐步升级", "中点变化", "全面危机"}},
          {"第三幕：收束", {"最终对决", "人物改变", "新平衡"}}}},
        {"characterArc",
         {{"初始状态", {"外在欲望", "内在缺失"}},
          {"阻碍与代价", {"主要阻碍", "错误信念"}},
          {"关键抉择", {"失去什么", "选择什么"}},
          {"最终改变", {"新的认知", "行动证明"}}}},
        {"clueChain",
         {{"谜面", {"异常事件", "核心疑问"}},
          {"线索铺设", {"显性线索", "隐藏线索"}},
          {"误导与反转", {"错误方向", "新发现"}},
          {"真相揭晓", {"证据闭环", "后果"}}}},
        {"branchChoice",
         {{"关键选择", {"选择发生的条件", "不可逆代价"}},
          {"分支 A", {"短期结果", "长期影响"}},
          {"分支 B", {"短期结果", "长期影响"}},
          {"汇合或终局", {"共同事件", "不同结局"}}}},
    };
    for (const auto &[id, tree] : trees)
        if (templateId == QLatin1String(id)) return &tree;
    return nullptr;
}

// Replaces the colour's own alpha. For 0.18 the product 45.9 rounds to 46 (0x2E), so 0xFF32363C
// becomes 0x2E32363C. The opacity must lie in 0..1, or the shifted value no longer fits one byte.
Argb presetWithAlpha(Argb colour, double opacity)
{
    const auto alpha = Argb(std::lround(opacity * 255.0));
    return (alpha << 24) | (colour & 0x00FFFFFFu);
}

// An unknown id gets the first option, so the list must not be empty. The result refers into
// `options`, which has to outlive it; the callers here pass static lists.
const MindMapPresetOption &presetFind(const QList<MindMapPresetOption> &options, const QString &id)
{
    for (const MindMapPresetOption &option : options)
        if (option.id == id) return option;
    return options.first();
}

} // namespace

// Each id except "blank" needs a tree of the same id in presetTemplateTree.
const QList<MindMapPresetOption> &MindMapPresets::templates()
{
    static const QList<MindMapPresetOption> options = {
        {QStringLiteral("blank"), QStringLiteral("空白脑图"), QStringLiteral("从一个中心主题开始")},
        {QStringLiteral("storyLine"), QStringLiteral("故事主线"), QStringLiteral("开端、发展、转折与结局")},
        {QStringLiteral("threeAct"), QStringLiteral("三幕结构"), QStringLiteral("建立、对抗与收束")},
        {QStringLiteral("characterArc"), QStringLiteral("人物弧光"), QStringLiteral("欲望、阻碍、抉择与改变")},
        {QStringLiteral("clueChain"), QStringLiteral("线索链"), QStringLiteral("铺设线索、误导、发现与揭晓")},
        {QStringLiteral("branchChoice"), QStringLiteral("剧情分支"), QStringLiteral("围绕关键选择展开不同走向")},
    };
    return options;
}

const QList<MindMapPresetOption> &MindMapPresets::styles()
{
    static const QList<MindMapPresetOption> options = {
        {QStringLiteral("minimal"), QStringLiteral("极简"), QStringLiteral("清爽中性，适合日常梳理")},
        {QStringLiteral("warm"), QStringLiteral("暖纸"), QStringLiteral("温和纸张感，适合长篇构思")},
        {QStringLiteral("night"), QStringLiteral("深夜"), QStringLiteral("深色高对比，适合沉浸思考")},
        {QStringLiteral("ink"), QStringLiteral("墨色"), QStringLiteral("克制黑白，突出层级关系")},
    };
    return options;
}

// "side" stands first and is thus the fallback of layout(), matching createDocument, which also
// treats unknown ids as side.
const QList<MindMapPresetOption> &MindMapPresets::layouts()
{
    static const QList<MindMapPresetOption> options = {
        {QStringLiteral("side"), QStringLiteral("双向"), QStringLiteral("分支分布在中心主题两侧")},
        {QStringLiteral("right"), QStringLiteral("向右"), QStringLiteral("分支从左向右展开")},
        {QStringLiteral("left"), QStringLiteral("向左"), QStringLiteral("分支从右向左展开")},
    };
    return options;
}

const MindMapPresetOption &MindMapPresets::style(const QString &id)
{
    return presetFind(styles(), id);
}

const MindMapPresetOption &MindMapPresets::layout(const QString &id)
{
    return presetFind(layouts(), id);
}

bool MindMapPresets::safeDarkMode()
{
    try {
        return ThemeUtil::isDarkMode();
    } catch (const std::exception &) {
        // If the dark mode cannot be read, the light colours are used and the caller still gets a
        // theme.
        return false;
    }
}

MindMapTheme MindMapPresets::resolveTheme(const QString &style)
{
    return themeFor(style, safeDarkMode());
}

MindMapTheme MindMapPresets::themeFor(const QString &style, bool dark)
{
    const auto &all = presetStyles();
    // Stays on the first style unless an id matches, so an unknown style still yields a complete
    // theme, named after the style really used.
    const PresetStyle *chosen = &all.front();
    for (const PresetStyle &candidate : all)
        if (style == QLatin1String(candidate.id)) chosen = &candidate;
    const PresetStyleColours &c = dark ? chosen->dark : chosen->light;
    return theme(c.background, QLatin1String(chosen->id), chosen->palette, c.root, c.accent, c.text);
}

MindMapTheme MindMapPresets::theme(Argb background, const QString &name, std::vector<Argb> palette, Argb root,
                                   Argb accent, Argb text)
{
    // Dark styles start from the light variables too; whatever is not set below keeps its light
    // value.
    mind_map::ThemeVariables v = mind_map::ThemeVariables::light();
    v.nodeGapX = 34;
    v.nodeGapY = 12;
    v.mainGapX = 70;
    v.mainGapY = 48;
    v.mainColor = v.color = v.panelColor = text;
    v.mainBgColor = v.bgColor = v.panelBgColor = background;
    v.selectedColor = v.accentColor = accent;
    // Root text is white in each style, so a new style needs a root colour on which white can be
    // read.
    v.rootColor = 0xFFFFFFFF;
    v.rootBgColor = v.rootBorderColor = root;
    v.rootRadius = 10;
    v.mainRadius = 8;
    v.topicPadding = {5, 4, 5, 4};
    // Derived from the text colour, so the border stands out from both light and dark backgrounds.
    v.panelBorderColor = presetWithAlpha(text, 0.18);
    v.mapPadding = mind_map::EdgeInsets::all(64);
    return MindMapTheme(name, std::move(palette), v);
}

// Works from the leaves up, because NodeData::create takes the finished children. "storyLine"
// gives 1 root, 4 branches and 8 leaves: 13 nodes at depth 3.
NodePtr MindMapPresets::templateRoot(const QString &templateId, const QString &rootTitle)
{
    const auto *tree = presetTemplateTree(templateId);
    if (!tree) return NodeData::create(rootTitle);
    mind_map::NodeFields rootFields;
    for (const PresetBranch &branch : *tree) {
        mind_map::NodeFields branchFields;
        for (const char *leaf : branch.leaves) branchFields.children.push_back(NodeData::create(QString::fromUtf8(leaf)));
        rootFields.children.push_back(NodeData::create(QString::fromUtf8(branch.topic), std::move(branchFields)));
    }
    return NodeData::create(rootTitle, std::move(rootFields));
}

QString MindMapPresets::encodeDocument(const MindMapData &data, const QString &style, const QString &templateId)
{
    // Works on a copy, so the default root added below does not show up in the caller's data.
    MindMapData stored = data;
    if (!stored.nodeData) stored.nodeData = NodeData::create(QString::fromUtf8(kDefaultRootTitle));
    Json engine = stored.toJson();
    // These three are left out because decodeData replaces the theme from the style id and clears
    // arrows and summaries anyway.
    engine.erase("theme");
    engine.erase("arrows");
    engine.erase("summaries");
    Json document = mind_map::json_read::objectJson(4);
    document["schemaVersion"] = 1;
    document["template"] = templateId.toStdString();
    document["style"] = style.toStdString();
    document["data"] = std::move(engine);
    return QString::fromStdString(document.dump());
}

QString MindMapPresets::createDocument(const QString &layout, const QString &style, const QString &templateId,
                                       const QString &title)
{
    QString rootTitle = title.trimmed();
    // A title made only of spaces counts as empty and gets the default too.
    if (rootTitle.isEmpty()) rootTitle = QString::fromUtf8(kDefaultRootTitle);
    MindMapData data;
    data.nodeData = templateRoot(templateId, rootTitle);
    data.direction = layout == QLatin1String("left")    ? LayoutDirection::left
                     : layout == QLatin1String("right") ? LayoutDirection::right
                                                        : LayoutDirection::side;
    data.theme = resolveTheme(style);
    return encodeDocument(data, style, templateId);
}

// Text that is nested too deeply, cannot be parsed or is not an object gives an empty object, so
// the caller cannot tell these cases apart. decodeData accepts that object and fills in defaults.
Json MindMapPresets::decodeText(const QString &documentJson)
{
    // Copying or freeing a value walks it recursively: a hostile nesting is never parsed.
    if (MindMapDocumentUtil::isTooDeep(documentJson)) return Json::object();
    Json decoded = Json::parse(documentJson.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) return Json::object();
    return decoded;
}

MindMapData MindMapPresets::decodeData(const Json &decoded)
{
    // Static, so the pointer below has something lasting to refer to when the document has no
    // usable "data" object.
    static const Json emptyMap = Json::object();
    const Json *dataMap = &emptyMap;
    QString style = QLatin1String(kDefaultStyle);
    if (decoded.is_object()) {
        if (const auto it = decoded.find("data"); it != decoded.end() && it->is_object()) dataMap = &*it;
        // A missing or null style means the default one. A value of another type is taken as its
        // JSON text: 5 becomes "5", which matches no style and ends in themeFor's fallback.
        if (const auto it = decoded.find("style"); it != decoded.end() && !it->is_null())
            style = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    }
    MindMapData data;
    try {
        data = MindMapData::fromJson(*dataMap);
    } catch (const std::exception &) {
        // One exception discards all of the document's data, not just the offending part, and
        // reading starts over from an empty object.
        data = MindMapData::fromJson(Json::object());
    }
    // Must follow fromJson, which assigns the whole of `data` and would overwrite a theme set
    // earlier.
    data.theme = resolveTheme(style);
    data.arrows.clear();
    data.summaries.clear();
    return data;
}

// Searches parents before children and siblings from first to last, so among nodes with the same
// id the first in document order is returned.
NodePtr MindMapPresets::findNode(const NodePtr &root, const QString &id)
{
    if (!root) return nullptr;
    std::vector<const NodePtr *> stack{&root};
    while (!stack.empty()) {
        // The reference points at the slot in the tree, not at the stack entry, so it survives the
        // pop.
        const NodePtr &node = *stack.back();
        stack.pop_back();
        if (node->id == id) return node;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if (*child) stack.push_back(&*child);
    }
    return nullptr;
}

// Copies each node, changed or not, so the given tree stays as it is. Children are mapped before
// their parent, and the transform receives a fresh copy that already holds the mapped children.
// Null children stay in place without a call to the transform.
NodePtr MindMapPresets::mapNodes(const NodePtr &root, const std::function<NodePtr(const NodePtr &)> &transform)
{
    if (!root) return root;
    auto copy = std::make_shared<NodeData>(*root);
    for (NodePtr &child : copy->children) child = mapNodes(child, transform);
    return transform(copy);
}

// Counts levels including the node's own: 0 for null, 1 for a lone node, 3 for a root with
// branches and leaves.
int MindMapPresets::maxDepth(const NodePtr &node)
{
    if (!node) return 0;
    int deepest = 0;
    for (const NodePtr &child : node->children) deepest = std::max(deepest, maxDepth(child));
    return 1 + deepest;
}

int MindMapPresets::nodeCount(const NodePtr &node)
{
    if (!node) return 0;
    int count = 1;
    for (const NodePtr &child : node->children) count += nodeCount(child);
    return count;
}
