/*
 * Validates mind map documents held as JSON text and edits the references their nodes carry:
 * marker tags in "tags" and targets in "binding". Each editing function runs the same path: a
 * cheap text search, a parse, a walk over the nodes that changes them in place, then an encode.
 * They return nullopt both when nothing changed and when the text does not parse, so a caller only
 * has something to store when a value comes back. No state outlives a call.
 */
#include "mind_map_document_tree_reference.h"

#include "utils/business_text.h"
#include "utils/mind_map/mind_map_document_util.h"

#include <algorithm>
#include <vector>

namespace mind_map_tree_reference {

namespace {

using Json = nlohmann::ordered_json;

bool mayMention(const QString &text, QLatin1StringView word)
{
    return text.contains(word) || text.contains(QLatin1StringView("\\u"));
}

// A tag counts as a marker only when it is an object whose className string starts with the
// prefix; the rest of that string is the id. Plain string tags and other classes give nullopt,
// which callers treat as "leave alone".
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

qsizetype utf8CodePoints(const std::string &text)
{
    qsizetype count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as 1.
    for (const char c : text)
        if ((uchar(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool isBlank(const std::string &text)
{
    // U+FEFF is tested separately because QChar::isSpace does not cover it. Empty text is blank.
    for (const QChar c : QString::fromStdString(text))
        if (!c.isSpace() && c != QChar(0xFEFF)) return false;
    return true;
}

// Treats an explicit null like an absent key. The pointer refers into the given object and is
// valid only while that object lives unmodified.
const Json *field(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

bool isId(const Json *value)
{
    if (!value || !value->is_string()) return false;
    const std::string &text = value->get_ref<const std::string &>();
    return !isBlank(text) && utf8CodePoints(text) <= 64;
}

// Recursive check in which ids and nodes are shared by the whole tree, so ids must be unique
// across branches and the node limit applies to the total. Depth is per branch, starting at 1 for
// the root.
bool isValidNode(const Json &node, int depth, QSet<QString> &ids, int &nodes)
{
    if (depth > MindMapDocumentUtil::kMaxDepth || ++nodes > MindMapDocumentUtil::kMaxNodes) return false;
    const Json *id = field(node, "id");
    if (!isId(id)) return false;
    const QString idText = QString::fromStdString(id->get<std::string>());
    if (ids.contains(idText)) return false;
    ids.insert(idText);
    const Json *topic = field(node, "topic");
    if (!topic || !topic->is_string()) return false;
    const std::string &topicText = topic->get_ref<const std::string &>();
    // A topic fails only when both measures exceed 500. Text of up to 500 code points passes on
    // the first test, without the conversion to QString.
    if (utf8CodePoints(topicText) > 500 && BusinessText::length(QString::fromStdString(topicText)) > 500) return false;
    if (const Json *binding = field(node, "binding")) {
        if (!binding->is_object()) return false;
        const Json *type = field(*binding, "type");
        if (!type || (*type != "chapter" && *type != "outline")) return false;
        if (!isId(field(*binding, "targetId"))) return false;
    }
    if (const Json *children = field(node, "children")) {
        if (!children->is_array()) return false;
        for (const Json &child : *children)
            if (!child.is_object() || !isValidNode(child, depth + 1, ids, nodes)) return false;
    }
    return true;
}

// A target that is not a string is compared by its JSON text, so the number 42 matches the id
// "42".
std::optional<QString> boundTargetOf(const Json &binding)
{
    const auto bound = binding.find("targetId");
    if (bound == binding.end()) return std::nullopt;
    return QString::fromStdString(bound->is_string() ? bound->get<std::string>() : bound->dump());
}

} // namespace

bool isValidDocument(const QString &documentJson)
{
    const std::string utf8 = documentJson.toStdString();
    // The limit is on UTF-8 bytes, not on QString's UTF-16 units, and is tested before the parse.
    if (qsizetype(utf8.size()) > MindMapDocumentUtil::kMaxDocumentBytes) return false;
    const std::optional<Json> document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return false;
    const Json *version = field(*document, "schemaVersion");
    // The number check rejects "1" as a string, while 1.0 compares equal to 1 and passes.
    if (!version || !version->is_number() || *version != 1) return false;
    for (const char *key : {"template", "style"}) {
        const Json *value = field(*document, key);
        if (value && (!value->is_string() || utf8CodePoints(value->get<std::string>()) > 50)) return false;
    }
    QSet<QString> ids;
    int nodes = 0;
    return isValidNode((*document)["data"]["nodeData"], 1, ids, nodes);
}

// Leaves each node with at most one marker, one whose id is in idToName, and sets its text to the
// name given there. Other tags keep their order.
std::optional<QString> sanitizeNodeMarkers(const QString &documentJson, const QHash<QString, QString> &idToName)
{
    if (!mayMention(documentJson, QLatin1StringView(MindMapDocumentUtil::kMarkerPrefix))) return std::nullopt;
    auto document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
        auto tags = node.find("tags");
        if (tags == node.end() || !tags->is_array()) return;
        // Backwards: the marker nearest the end of the list is the one the node shows.
        std::vector<Json> kept;
        bool removed = false;
        bool keptMarker = false;
        for (auto tag = tags->rbegin(); tag != tags->rend(); ++tag) {
            const auto id = markerIdOf(*tag);
            if (!id) {
                kept.push_back(std::move(*tag));
                continue;
            }
            const auto name = idToName.constFind(*id);
            // An unknown marker is dropped without setting keptMarker, so an earlier known one can
            // still win: with A and B known and X not, [A, B, X] becomes [B].
            if (keptMarker || name == idToName.constEnd()) {
                removed = true;
                continue;
            }
            keptMarker = true;
            const std::string wanted = name->toStdString();
            const auto text = tag->find("text");
            if (text == tag->end() || !text->is_string() || text->get<std::string>() != wanted) {
                (*tag)["text"] = wanted;
                changed = true;
            }
            kept.push_back(std::move(*tag));
        }
        std::reverse(kept.begin(), kept.end());
        // The tags were moved into kept, so the list must be put back even when this node did not
        // change.
        if (!removed) {
            *tags = Json(std::move(kept));
            return;
        }
        changed = true;
        if (kept.empty()) node.erase("tags");
        else *tags = Json(std::move(kept));
        // The marker style goes only when the node's last marker went with this edit.
        if (!keptMarker) MindMapDocumentUtil::clearMarkerStyle(node);
    });
    if (!changed) return std::nullopt;
    return MindMapDocumentUtil::encode(*document);
}

std::optional<QString> clearTargetBinding(const QString &documentJson, const QSet<QString> &targetIds)
{
    if (targetIds.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    auto document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const std::optional<QString> target = boundTargetOf(*binding);
        if (!target || !targetIds.contains(*target)) return;
        // The whole binding goes, including its type. Erasing shifts members of an ordered_json
        // object, so the binding iterator must not be used afterwards.
        node.erase("binding");
        changed = true;
    });
    if (!changed) return std::nullopt;
    return MindMapDocumentUtil::encode(*document);
}

std::optional<QString> replaceTargetBindings(const QString &documentJson, const QHash<QString, QString> &replacements)
{
    if (replacements.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    auto document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const std::optional<QString> target = boundTargetOf(*binding);
        if (!target) return;
        // One lookup per node, with no chaining: given a→b and b→a, the two targets swap. An id
        // mapped to itself is not a change.
        const auto replacement = replacements.constFind(*target);
        if (replacement == replacements.constEnd() || *replacement == *target) return;
        (*binding)["targetId"] = replacement->toStdString();
        changed = true;
    });
    if (!changed) return std::nullopt;
    return MindMapDocumentUtil::encode(*document);
}

// Counts nodes, not tags: the return inside the loop leaves the node at its first match, so two
// matching markers on one node add 1.
int countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(MindMapDocumentUtil::kMarkerPrefix))) return 0;
    auto document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return 0;
    int count = 0;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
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

std::optional<QString> clearNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(MindMapDocumentUtil::kMarkerPrefix)))
        return std::nullopt;
    auto document = MindMapDocumentUtil::parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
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
            // Copied, not moved, so a node with nothing to remove can return early with its tags
            // intact.
            kept.push_back(tag);
        }
        if (!removed) return;
        changed = true;
        if (kept.empty()) node.erase("tags");
        else *tags = std::move(kept);
        // A marker outside markerIds that stays on the node keeps the style in place.
        if (!keepsMarker) MindMapDocumentUtil::clearMarkerStyle(node);
    });
    if (!changed) return std::nullopt;
    return MindMapDocumentUtil::encode(*document);
}

} // namespace mind_map_tree_reference
