/*
 * Puts marker tags and marker colours on mind-map nodes, takes them off again, and answers filter
 * questions about a marked tree. The marker id inside a tag's class name links node and marker:
 * markerId reads it, definition looks it up, and apply rewrites tags and style from the result.
 * decorateTree runs that chain over a whole tree bottom up and shares the subtrees that did not
 * change. counts and buildOpacityMap read the same id and file nodes without one under the
 * unmarked filter id.
 */
#include "utils/mind_map/mind_map_node_marker.h"

#include <cmath>
#include <utility>
#include <vector>

using mind_map::NodeData;
using mind_map::NodePtr;
using mind_map::NodeStyle;
using mind_map::TagData;

namespace {

// Judges by the prefix alone, so a tag whose marker id is unknown still counts as a marker tag and
// is stripped by apply.
bool markerIsMarkerTag(const TagData &tag)
{
    return tag.className && tag.className->startsWith(QLatin1String(MindMapNodeMarker::kClassPrefix));
}

// Undoes the sRGB transfer curve for one channel of 0 to 255: 10 (about 0.039) takes the linear
// branch, 11 (about 0.043) the power branch.
double markerLinear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The author's part of a style: size, family, width and decoration.
NodeStyle markerAuthorStyle(const std::optional<NodeStyle> &style)
{
    // Colour, background and weight are left behind because apply sets those three; keeping them
    // would leave a removed marker's look on the node.
    NodeStyle kept;
    if (!style) return kept;
    kept.fontSize = style->fontSize;
    kept.fontFamily = style->fontFamily;
    kept.width = style->width;
    kept.textDecoration = style->textDecoration;
    return kept;
}

bool markerStyleIsEmpty(const NodeStyle &style)
{
    return !style.fontSize && !style.fontFamily && !style.color && !style.background && !style.fontWeight
           && !style.width && !style.textDecoration;
}

// Children first, then the node itself; `transform` may return the node unchanged.
template<typename Transform>
NodePtr markerRebuild(const NodePtr &node, const Transform &transform)
{
    if (!node) return node;
    std::vector<NodePtr> children;
    children.reserve(node->children.size());
    bool changed = false;
    for (const NodePtr &child : node->children) {
        NodePtr rebuilt = markerRebuild(child, transform);
        // Compares pointers, not contents: a transform that returns its argument signals no
        // change, and the parent is then not copied.
        changed = changed || rebuilt != child;
        children.push_back(std::move(rebuilt));
    }
    NodePtr current = node;
    if (changed) {
        auto copy = std::make_shared<NodeData>(*node);
        copy->children = std::move(children);
        current = std::move(copy);
    }
    // The transform sees the children already rebuilt, so a copy it makes of the node carries them
    // along.
    return transform(current);
}

// Whether the node or a descendant matches; fills `opacity` for the whole subtree.
bool markerFillOpacity(const NodePtr &node, const QSet<QString> &selected, QHash<QString, double> &opacity)
{
    bool descendantMatches = false;
    // The walk goes on after a match, since each node of the subtree needs its own entry. With
    // only A selected, an unmarked root, its child marked A and an unmarked leaf below that get
    // 0.62, 1.0 and 0.28.
    for (const NodePtr &child : node->children)
        if (child && markerFillOpacity(child, selected, opacity)) descendantMatches = true;
    const QString key = MindMapNodeMarker::markerId(*node).value_or(QLatin1String(MindMapNodeMarker::kUnmarkedFilterId));
    const bool matches = selected.contains(key);
    opacity.insert(node->id, matches ? 1.0 : descendantMatches ? 0.62 : 0.28);
    return matches || descendantMatches;
}

} // namespace

bool MindMapNodeMarker::isCustomId(const QString &id)
{
    return MindMapNodeMarkerConfig::isCustomId(id);
}

std::optional<QString> MindMapNodeMarker::markerIdOfClass(const QString &className)
{
    if (!className.startsWith(QLatin1String(kClassPrefix))) return std::nullopt;
    // A class name that is just the prefix gives an empty id, not none.
    return className.mid(int(qstrlen(kClassPrefix)));
}

std::optional<QString> MindMapNodeMarker::markerId(const NodeData &node)
{
    for (const TagData &tag : node.tags)
        if (markerIsMarkerTag(tag)) return markerIdOfClass(*tag.className);
    return std::nullopt;
}

std::optional<MindMapNodeMarkerDefinition> MindMapNodeMarker::definition(const QString &id,
                                                                          const MindMapNodeMarkerConfig &config)
{
    // Searching the built-ins first means a configuration item cannot replace a built-in marker by
    // reusing its id.
    for (const MindMapNodeMarkerDefinition &builtin : MindMapNodeMarkerDefinition::builtins())
        if (builtin.id == id) return builtin;
    for (const MindMapNodeMarkerDefinition &item : config.items)
        if (item.id == id) return item;
    return std::nullopt;
}

NodePtr MindMapNodeMarker::apply(const NodePtr &node, const std::optional<MindMapNodeMarkerDefinition> &definition,
                                 const mind_map::MindMapTheme &theme)
{
    if (!node) return node;
    std::vector<TagData> kept;
    kept.reserve(node->tags.size() + 1);
    for (const TagData &tag : node->tags)
        if (!markerIsMarkerTag(tag)) kept.push_back(tag);

    auto copy = std::make_shared<NodeData>(*node);
    if (!definition) {
        // Handing back the same pointer tells markerRebuild that nothing changed, and keeps the
        // colours and weight an unmarked node has of its own.
        if (!markerId(*node)) return node;
        copy->tags = std::move(kept);
        const NodeStyle style = markerAuthorStyle(node->style);
        // An absent style is stored rather than one with no field set.
        if (markerStyleIsEmpty(style)) copy->style.reset();
        else copy->style = style;
        return copy;
    }

    const bool dark = isDarkCanvas(theme);
    const mind_map::Argb text = (dark ? definition->darkText : definition->lightText).rgba();
    const mind_map::Argb fill = (dark ? definition->darkFill : definition->lightFill).rgba();

    TagData tag;
    tag.text = definition->name;
    tag.className = QLatin1String(kClassPrefix) + definition->id;
    NodeStyle tagStyle;
    tagStyle.color = text;
    tagStyle.fontSize = 12;
    tagStyle.fontWeight = 500;
    tag.style = tagStyle;
    tag.backgroundColor = fill;
    kept.push_back(std::move(tag));
    copy->tags = std::move(kept);

    // Any colour, background or weight the node had is overwritten here, and removing the marker
    // later does not bring it back.
    NodeStyle style = markerAuthorStyle(node->style);
    style.color = text;
    style.background = fill;
    style.fontWeight = definition->fontWeight;
    copy->style = style;
    return copy;
}

NodePtr MindMapNodeMarker::decorateTree(const NodePtr &root, const MindMapNodeMarkerConfig &config,
                                        const mind_map::MindMapTheme &theme)
{
    return markerRebuild(root, [&](const NodePtr &node) {
        const auto id = markerId(*node);
        // Unmarked nodes pass through untouched. For a marked one an unknown id makes definition
        // return none, which apply takes as the order to remove the marker.
        if (!id) return node;
        return apply(node, definition(*id, config), theme);
    });
}

MindMapMarkerCounts MindMapNodeMarker::counts(const NodePtr &root)
{
    MindMapMarkerCounts result;
    if (!root) return result;
    // Raw pointers are enough, since `root` keeps the whole tree alive during the walk.
    std::vector<const NodeData *> stack{root.get()};
    while (!stack.empty()) {
        const NodeData *node = stack.back();
        stack.pop_back();
        const QString key = markerId(*node).value_or(QLatin1String(kUnmarkedFilterId));
        auto it = result.counts.find(key);
        if (it == result.counts.end()) {
            result.ids.append(key);
            result.counts.insert(key, 1);
        } else {
            ++*it;
        }
        // Pushed in reverse so that the first child is popped first; `ids` then follows the
        // document order, parents before children.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if (*child) stack.push_back(child->get());
    }
    return result;
}

QStringList MindMapNodeMarker::allFilterIds(const MindMapNodeMarkerConfig &config)
{
    QStringList ids;
    for (const MindMapNodeMarkerDefinition &builtin : MindMapNodeMarkerDefinition::builtins()) ids.append(builtin.id);
    for (const MindMapNodeMarkerDefinition &item : config.items)
        if (!ids.contains(item.id)) ids.append(item.id);
    ids.append(QLatin1String(kUnmarkedFilterId));
    return ids;
}

QHash<QString, double> MindMapNodeMarker::buildOpacityMap(const NodePtr &root, const QSet<QString> &selectedIds,
                                                          const QSet<QString> &allIds)
{
    QHash<QString, double> opacity;
    // An empty map stands for no filtering. An empty selection is different: it matches nothing,
    // so each node gets 0.28.
    if (selectedIds == allIds || !root) return opacity;
    markerFillOpacity(root, selectedIds, opacity);
    return opacity;
}

const QList<QColor> &MindMapNodeMarker::customPalette()
{
    static const QList<QColor> palette = {
        QColor(0x5B, 0x7F, 0xA3), QColor(0xA0, 0x6E, 0x78), QColor(0x7D, 0x7A, 0x4E), QColor(0x4F, 0x8C, 0x8A),
        QColor(0x9B, 0x70, 0x4C), QColor(0x6E, 0x78, 0xA7), QColor(0x8C, 0x6B, 0x94), QColor(0x55, 0x7D, 0x62),
        QColor(0xA0, 0x64, 0x5A), QColor(0x5E, 0x74, 0x80),
    };
    return palette;
}

QColor MindMapNodeMarker::nextCustomColor(const MindMapNodeMarkerConfig &config)
{
    QSet<QRgb> used;
    for (const MindMapNodeMarkerDefinition &item : config.items) used.insert(item.color.rgba());
    for (const QColor &color : customPalette())
        if (!used.contains(color.rgba())) return color;
    // With ten markers holding the ten palette colours the index is 10 % 10 = 0, so the first
    // colour comes round again.
    return customPalette().at(int(config.items.size() % customPalette().size()));
}

// Weighs the linear channels by their share in perceived brightness, ignoring alpha. White gives
// 1.0 and is light; the middle grey #808080 gives about 0.22 and already counts as dark.
bool MindMapNodeMarker::isDarkCanvas(const mind_map::MindMapTheme &theme)
{
    const QColor background = QColor::fromRgba(theme.variables().bgColor);
    const double luminance = 0.2126 * markerLinear(background.red()) + 0.7152 * markerLinear(background.green())
                             + 0.0722 * markerLinear(background.blue());
    return luminance < 0.42;
}
