#include "pages/book/mind_maps/editor/mind_map_editor_document.h"

#include "core/json/json.h"
#include "mind_map_engine/utils/json_read.h"

#include <functional>

using namespace mind_map;

namespace {

constexpr const char *kMarkerPrefix = "vrek-node-marker:";
constexpr const char *kUnmarkedFilter = "filter:unmarked";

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
    }
    opened.templateId = textOf(object, "template", QStringLiteral("blank"));
    opened.style = textOf(object, "style", QStringLiteral("minimal"));
    try {
        const auto data = object.find("data");
        if (data == object.end() || data->is_null()) {
            opened.data = MindMapData::fromJson(Json::object());
        } else {
            // The engine's JSON is the same ordered JSON type.
            opened.data = MindMapData::fromJson(*data);
        }
    } catch (const std::exception &error) {
        throw MindMapUnreadableError(error.what());
    }
    return opened;
}

QString MindMapEditorDocument::encode(const MindMapData &data, const QString &style, const QString &templateId)
{
    core::Json object = core::Json::object();
    object["schemaVersion"] = 1;
    object["template"] = templateId.toStdString();
    object["style"] = style.toStdString();
    object["data"] = data.toJson();
    return QString::fromStdString(object.dump());
}

int MindMapEditorDocument::nodeCount(const NodePtr &root)
{
    if (!root) return 0;
    int count = 0;
    std::vector<const NodeData *> stack{root.get()};
    while (!stack.empty()) {
        const NodeData *node = stack.back();
        stack.pop_back();
        ++count;
        for (const auto &child : node->children) stack.push_back(child.get());
    }
    return count;
}

int MindMapEditorDocument::maxDepth(const NodePtr &root)
{
    if (!root) return 0;
    int deepest = 0;
    std::vector<std::pair<const NodeData *, int>> stack{{root.get(), 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto &child : node->children) stack.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

NodePtr MindMapEditorDocument::findNode(const NodePtr &root, const QString &id)
{
    if (!root) return {};
    std::vector<NodePtr> stack{root};
    while (!stack.empty()) {
        NodePtr node = stack.back();
        stack.pop_back();
        if (node->id == id) return node;
        for (const auto &child : node->children) stack.push_back(child);
    }
    return {};
}

NodePtr MindMapEditorDocument::mapNodes(const NodePtr &root, const std::function<NodePtr(const NodePtr &)> &map)
{
    if (!root) return root;
    std::vector<NodePtr> children;
    children.reserve(root->children.size());
    bool changed = false;
    for (const auto &child : root->children) {
        NodePtr mapped = mapNodes(child, map);
        changed = changed || mapped != child;
        children.push_back(std::move(mapped));
    }
    NodePtr withChildren = root;
    if (changed) {
        NodeChanges changes;
        changes.children = std::move(children);
        withChildren = root->copyWith(changes);
    }
    return map(withChildren);
}

QStringList MindMapEditorDocument::bindingTargetIds(const NodePtr &root)
{
    QStringList ids;
    if (!root) return ids;
    std::function<void(const NodePtr &)> walk = [&](const NodePtr &node) {
        if (node->binding && !node->binding->targetId.isEmpty()) ids << node->binding->targetId;
        for (const auto &child : node->children) walk(child);
    };
    walk(root);
    return ids;
}

MindMapTheme MindMapEditorDocument::resolveTheme(const QString &style, bool dark)
{
    ThemeVariables v = ThemeVariables::light();
    const QString id = mindMapStyle(style).id;
    if (id == QLatin1String("warm")) {
        v.mainBgColor = v.bgColor = v.panelBgColor = 0xFFFBF5E9;
        v.rootBgColor = v.rootBorderColor = 0xFF8A5A2B;
    } else if (id == QLatin1String("night")) {
        dark = true;
    } else if (id == QLatin1String("ink")) {
        v.rootBgColor = v.rootBorderColor = 0xFF222222;
        v.mainColor = v.color = 0xFF222222;
    }
    if (dark) {
        v.mainBgColor = v.bgColor = v.panelBgColor = 0xFF1F2023;
        v.mainColor = v.color = v.panelColor = 0xFFE6E6E6;
        v.panelBorderColor = 0xFF3A3B3F;
        if (id != QLatin1String("ink")) v.rootBgColor = v.rootBorderColor = 0xFF5B6CFF;
    }
    return MindMapTheme(id + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
                        MindMapTheme::light().palette(), v);
}

std::optional<QString> MindMapEditorDocument::markerId(const NodePtr &node)
{
    if (!node) return std::nullopt;
    std::optional<QString> found;
    for (const TagData &tag : node->tags)
        if (tag.className && tag.className->startsWith(QLatin1String(kMarkerPrefix)))
            found = tag.className->mid(int(qstrlen(kMarkerPrefix)));
    return found;
}

QStringList MindMapEditorDocument::allFilterIds(const MindMapNodeMarkerConfig &config)
{
    QStringList ids;
    for (const auto &builtin : MindMapNodeMarkerConfig::builtinMarkers()) ids << builtin.first;
    for (const auto &item : config.items) ids << item.id;
    ids << QString::fromLatin1(kUnmarkedFilter);
    return ids;
}

NodePtr MindMapEditorDocument::decorateTree(const NodePtr &root, const MindMapNodeMarkerConfig &config,
                                            const MindMapTheme &)
{
    const QHash<QString, QString> names = config.markerNames();
    return mapNodes(root, [&](const NodePtr &node) {
        bool changed = false;
        std::vector<TagData> tags = node->tags;
        for (TagData &tag : tags) {
            if (!tag.className || !tag.className->startsWith(QLatin1String(kMarkerPrefix))) continue;
            const auto name = names.constFind(tag.className->mid(int(qstrlen(kMarkerPrefix))));
            if (name != names.constEnd() && tag.text != *name) {
                tag.text = *name;
                changed = true;
            }
        }
        if (!changed) return node;
        NodeChanges changes;
        changes.tags = std::move(tags);
        return node->copyWith(changes);
    });
}

QHash<QString, double> MindMapEditorDocument::buildOpacityMap(const NodePtr &root, const QSet<QString> &filter,
                                                              const QStringList &allFilterIds)
{
    QHash<QString, double> opacities;
    if (!root || filter.size() >= allFilterIds.size()) return opacities;
    std::vector<NodePtr> stack{root};
    while (!stack.empty()) {
        NodePtr node = stack.back();
        stack.pop_back();
        const QString key = markerId(node).value_or(QString::fromLatin1(kUnmarkedFilter));
        if (!filter.contains(key)) opacities.insert(node->id, 0.25);
        for (const auto &child : node->children) stack.push_back(child);
    }
    return opacities;
}

const QList<MindMapStyleOption> &mindMapStyleOptions()
{
    static const QList<MindMapStyleOption> options{{QStringLiteral("minimal"), QStringLiteral("极简")},
                                                   {QStringLiteral("warm"), QStringLiteral("暖纸")},
                                                   {QStringLiteral("night"), QStringLiteral("深夜")},
                                                   {QStringLiteral("ink"), QStringLiteral("墨色")}};
    return options;
}

const QList<MindMapStyleOption> &mindMapLayoutOptions()
{
    static const QList<MindMapStyleOption> options{{QStringLiteral("side"), QStringLiteral("双向")},
                                                   {QStringLiteral("right"), QStringLiteral("向右")},
                                                   {QStringLiteral("left"), QStringLiteral("向左")}};
    return options;
}

MindMapStyleOption mindMapStyle(const QString &id)
{
    for (const auto &option : mindMapStyleOptions())
        if (option.id == id) return option;
    return mindMapStyleOptions().first();
}

MindMapStyleOption mindMapLayout(const QString &id)
{
    for (const auto &option : mindMapLayoutOptions())
        if (option.id == id) return option;
    return mindMapLayoutOptions().first();
}

QString mindMapLayoutId(LayoutDirection direction)
{
    switch (direction) {
    case LayoutDirection::left: return QStringLiteral("left");
    case LayoutDirection::right: return QStringLiteral("right");
    case LayoutDirection::side: break;
    }
    return QStringLiteral("side");
}
