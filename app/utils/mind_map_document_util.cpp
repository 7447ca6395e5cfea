#include "utils/mind_map_document_util.h"

#include "utils/business_text.h"

#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// Depth first, each node before its children, descending only into object elements.
void walk(Json &node, const std::function<void(Json &)> &visit)
{
    visit(node);
    auto children = node.find("children");
    if (children == node.end() || !children->is_array()) return;
    for (Json &child : *children)
        if (child.is_object()) walk(child, visit);
}

// The marker id of a tag, or none when the tag is not a marker.
std::optional<QString> markerIdOf(const Json &tag)
{
    if (!tag.is_object()) return std::nullopt;
    const auto className = tag.find("className");
    if (className == tag.end() || !className->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(className->get<std::string>());
    const QString prefix = QString::fromUtf8(MindMapDocumentUtil::kMarkerPrefix);
    if (!text.startsWith(prefix)) return std::nullopt;
    return text.mid(prefix.size());
}

Json &rootOf(Json &document)
{
    return document["data"]["nodeData"];
}

qsizetype utf8CodePoints(const std::string &text)
{
    qsizetype count = 0;
    for (const char c : text)
        if ((uchar(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool isBlankDocumentText(const std::string &text)
{
    for (const QChar c : QString::fromStdString(text))
        if (!c.isSpace() && c != QChar(0xFEFF)) return false;
    return true;
}

// A present value under `key` (null counts as absent).
const Json *documentField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

bool isDocumentId(const Json *value)
{
    if (!value || !value->is_string()) return false;
    const std::string &text = value->get_ref<const std::string &>();
    return !isBlankDocumentText(text) && utf8CodePoints(text) <= 64;
}

struct MindMapNodeCheck {
    QSet<QString> ids;
    int nodes = 0;
};

bool isValidMindMapNode(const Json &node, int depth, MindMapNodeCheck &check)
{
    if (depth > MindMapDocumentUtil::kMaxDepth || ++check.nodes > MindMapDocumentUtil::kMaxNodes) return false;
    const Json *id = documentField(node, "id");
    if (!isDocumentId(id)) return false;
    const QString idText = QString::fromStdString(id->get<std::string>());
    if (check.ids.contains(idText)) return false;
    check.ids.insert(idText);
    const Json *topic = documentField(node, "topic");
    if (!topic || !topic->is_string() || BusinessText::length(QString::fromStdString(topic->get<std::string>())) > 500)
        return false;
    if (const Json *binding = documentField(node, "binding")) {
        if (!binding->is_object()) return false;
        const Json *type = documentField(*binding, "type");
        if (!type || (*type != "chapter" && *type != "outline")) return false;
        if (!isDocumentId(documentField(*binding, "targetId"))) return false;
    }
    if (const Json *children = documentField(node, "children")) {
        if (!children->is_array()) return false;
        for (const Json &child : *children)
            if (!child.is_object() || !isValidMindMapNode(child, depth + 1, check)) return false;
    }
    return true;
}

} // namespace

bool MindMapDocumentUtil::isValidDocument(const QString &documentJson)
{
    if (BusinessText::bytes(documentJson) > kMaxDocumentBytes) return false;
    const std::optional<Json> document = parse(documentJson);
    if (!document) return false;
    const Json *version = documentField(*document, "schemaVersion");
    if (!version || !version->is_number() || *version != 1) return false;
    for (const char *key : {"template", "style"}) {
        const Json *value = documentField(*document, key);
        if (value && (!value->is_string() || utf8CodePoints(value->get<std::string>()) > 50)) return false;
    }
    MindMapNodeCheck check;
    return isValidMindMapNode((*document)["data"]["nodeData"], 1, check);
}

void MindMapDocumentUtil::forEachNode(Json &document, const std::function<void(Json &)> &visit)
{
    walk(rootOf(document), visit);
}

std::optional<nlohmann::ordered_json> MindMapDocumentUtil::parse(const QString &documentJson)
{
    if (documentJson.isEmpty()) return std::nullopt;
    Json document = Json::parse(documentJson.toStdString(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto data = document.find("data");
    if (data == document.end() || !data->is_object()) return std::nullopt;
    const auto root = data->find("nodeData");
    if (root == data->end() || !root->is_object()) return std::nullopt;
    return document;
}

QString MindMapDocumentUtil::encode(const nlohmann::ordered_json &document)
{
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

int MindMapDocumentUtil::countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty()) return 0;
    auto document = parse(documentJson);
    if (!document) return 0;
    int count = 0;
    walk(rootOf(*document), [&](Json &node) {
        const auto tags = node.find("tags");
        if (tags == node.end() || !tags->is_array()) return;
        for (const Json &tag : *tags) {
            const auto id = markerIdOf(tag);
            if (id && markerIds.contains(*id)) {
                ++count;
                return;
            }
        }
    });
    return count;
}

std::optional<QString> MindMapDocumentUtil::clearNodeMarkers(const QString &documentJson,
                                                             const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty()) return std::nullopt;
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    walk(rootOf(*document), [&](Json &node) {
        auto tags = node.find("tags");
        if (tags == node.end() || !tags->is_array()) return;
        Json kept = Json::array();
        bool removed = false;
        bool keepsMarker = false;
        for (const Json &tag : *tags) {
            const auto id = markerIdOf(tag);
            if (id && markerIds.contains(*id)) {
                removed = true;
                continue;
            }
            if (id) keepsMarker = true;
            kept.push_back(tag);
        }
        if (!removed) return;
        changed = true;
        if (kept.empty()) node.erase("tags");
        else *tags = std::move(kept);
        if (keepsMarker) return;
        auto style = node.find("style");
        if (style == node.end() || !style->is_object()) return;
        style->erase("background");
        style->erase("color");
        style->erase("fontWeight");
        if (style->empty()) node.erase("style");
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}

std::optional<QString> MindMapDocumentUtil::clearBindings(const QString &documentJson, const QString &targetId)
{
    return clearBindings(documentJson, QSet<QString>{targetId});
}

std::optional<QString> MindMapDocumentUtil::clearBindings(const QString &documentJson, const QSet<QString> &targetIds)
{
    if (targetIds.isEmpty()) return std::nullopt;
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    walk(rootOf(*document), [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const auto bound = binding->find("targetId");
        if (bound == binding->end()) return;
        // "Taken as text": a number bound as id compares by its decimal form.
        const std::string text = bound->is_string() ? bound->get<std::string>() : bound->dump();
        if (!targetIds.contains(QString::fromStdString(text))) return;
        node.erase("binding");
        changed = true;
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}
