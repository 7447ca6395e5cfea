/*
 * Turns a stored JSON text into an opened document and back, and answers the editor's questions
 * about trees, themes, markers and menu options. Most functions hand over to MindMapPresets or
 * MindMapNodeMarker; the checks before opening are made here. decode runs them from cheap to
 * costly (JSON, object, nesting, engine data) and takes the values out only after all have passed.
 */
#include "pages/book/mind_maps/editor/mind_map_editor_document.h"

#include "core/json/json.h"
#include "utils/mind_map/mind_map_node_marker.h"
#include "utils/mind_map/mind_map_presets.h"

#include <functional>

using mind_map::LayoutDirection;
using mind_map::MindMapData;
using mind_map::MindMapTheme;
using mind_map::NodeData;
using mind_map::NodePtr;

namespace {

// A missing or null value gives the fallback, while an empty string is kept as it is. Other types
// come back as their JSON text, so {"style": 5} gives "5".
QString textOf(const core::Json &object, const char *key, const QString &fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The deepest object/array nesting of a JSON value, without recursion.
int nestingOf(const core::Json &value, int bound)
{
    // The outermost value has depth 1 and scalars add nothing: {} gives 1 and {"a": [1]} gives 2.
    // The walk stops at the first depth past the bound, so the result is exact only up to the
    // bound, which is enough for a comparison.
    std::vector<std::pair<const core::Json *, int>> stack{{&value, 1}};
    int deepest = 0;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth);
        if (deepest > bound) return deepest;
        for (const auto &child : *node) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

} // namespace

MindMapOpenedDocument MindMapEditorDocument::decode(const QString &documentJson)
{
    MindMapOpenedDocument opened;
    core::Json object = core::Json::object();
    // A blank text skips the checks and leaves the empty object, so both ids below take their
    // defaults.
    if (!documentJson.trimmed().isEmpty()) {
        try {
            object = core::Json::parse(documentJson.toStdString());
        } catch (const std::exception &) {
            throw MindMapUnreadableError("mind map document is not JSON");
        }
        if (!object.is_object()) throw MindMapUnreadableError("mind map document is not an object");
        // Every node level nests two JSON levels (the node and its children list).
        if (nestingOf(object, 2 * kHardDepthBound + 8) > 2 * kHardDepthBound + 4)
            throw MindMapUnreadableError("mind map document nests too deep");
        // Data the engine cannot read is not replaced by a lone root: writing that back
        // would lose the author's map.
        if (const auto data = object.find("data"); data != object.end() && !data->is_null()) {
            // A trial read: the result is dropped and only an exception matters, which becomes the
            // one error type callers need to handle. The data that is kept comes from decodeData
            // below.
            try {
                (void)MindMapData::fromJson(*data);
            } catch (const std::exception &error) {
                throw MindMapUnreadableError(error.what());
            }
        }
    }
    opened.templateId = textOf(object, "template", QString::fromUtf8(MindMapPresets::kDefaultTemplate));
    opened.style = textOf(object, "style", QString::fromUtf8(MindMapPresets::kDefaultStyle));
    opened.data = MindMapPresets::decodeData(object);
    return opened;
}

QString MindMapEditorDocument::encode(const MindMapData &data, const QString &style, const QString &templateId)
{
    return MindMapPresets::encodeDocument(data, style, templateId);
}

// A null root counts as 0 nodes, and as 0 levels in maxDepth, without reaching the presets.
int MindMapEditorDocument::nodeCount(const NodePtr &root) { return root ? MindMapPresets::nodeCount(root) : 0; }

int MindMapEditorDocument::maxDepth(const NodePtr &root) { return root ? MindMapPresets::maxDepth(root) : 0; }

NodePtr MindMapEditorDocument::findNode(const NodePtr &root, const QString &id)
{
    return MindMapPresets::findNode(root, id);
}

NodePtr MindMapEditorDocument::mapNodes(const NodePtr &root, const std::function<NodePtr(const NodePtr &)> &map)
{
    return MindMapPresets::mapNodes(root, map);
}

QStringList MindMapEditorDocument::bindingTargetIds(const NodePtr &root)
{
    QStringList ids;
    if (!root) return ids;
    // Bare pointers are enough, as the caller's root keeps the tree alive during the walk.
    std::vector<const NodeData *> stack{root.get()};
    while (!stack.empty()) {
        const NodeData *node = stack.back();
        stack.pop_back();
        // Targets are not made unique: two nodes bound to the same one list it twice.
        if (node->binding && !node->binding->targetId.isEmpty()) ids << node->binding->targetId;
        // Pushed last to first so that the first child is popped first. A root with children A
        // (holding A1) and B is visited as root, A, A1, B.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if (*child) stack.push_back(child->get());
    }
    return ids;
}

MindMapTheme MindMapEditorDocument::resolveTheme(const QString &style, bool dark)
{
    return MindMapPresets::themeFor(style, dark);
}

std::optional<QString> MindMapEditorDocument::markerId(const NodePtr &node)
{
    // Guards the dereference below; a null node has no marker.
    if (!node) return std::nullopt;
    return MindMapNodeMarker::markerId(*node);
}

QStringList MindMapEditorDocument::allFilterIds(const MindMapNodeMarkerConfig &config)
{
    return MindMapNodeMarker::allFilterIds(config);
}

NodePtr MindMapEditorDocument::decorateTree(const NodePtr &root, const MindMapNodeMarkerConfig &config,
                                            const MindMapTheme &theme)
{
    return MindMapNodeMarker::decorateTree(root, config, theme);
}

QHash<QString, double> MindMapEditorDocument::buildOpacityMap(const NodePtr &root, const QSet<QString> &filter,
                                                              const QStringList &allFilterIds)
{
    // As a set the ids lose their order and any duplicates.
    return MindMapNodeMarker::buildOpacityMap(root, filter, QSet<QString>(allFilterIds.begin(), allFilterIds.end()));
}

const QList<MindMapStyleOption> &mindMapStyleOptions()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<MindMapStyleOption> options = [] {
        QList<MindMapStyleOption> list;
        for (const auto &option : MindMapPresets::styles()) list << MindMapStyleOption{option.id, option.label};
        return list;
    }();
    return options;
}

const QList<MindMapStyleOption> &mindMapLayoutOptions()
{
    static const QList<MindMapStyleOption> options = [] {
        QList<MindMapStyleOption> list;
        for (const auto &option : MindMapPresets::layouts()) list << MindMapStyleOption{option.id, option.label};
        return list;
    }();
    return options;
}

MindMapStyleOption mindMapStyle(const QString &id)
{
    const auto &option = MindMapPresets::style(id);
    return {option.id, option.label};
}

MindMapStyleOption mindMapLayout(const QString &id)
{
    const auto &option = MindMapPresets::layout(id);
    return {option.id, option.label};
}

QString mindMapLayoutId(LayoutDirection direction)
{
    // Without a default label, compilers can warn when a direction is added; until it gets a case
    // it would map to "side".
    switch (direction) {
    case LayoutDirection::left: return QStringLiteral("left");
    case LayoutDirection::right: return QStringLiteral("right");
    case LayoutDirection::side: break;
    }
    return QStringLiteral("side");
}
