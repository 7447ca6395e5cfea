#include "utils/mind_map/mind_map_document_util.h"

#include "utils/business_text.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Depth first, each node before its children, descending only into object elements.
// Kept on an explicit stack: a stored document comes from disk or a peer, and its
// nesting must never be able to exhaust the call stack.
void walk(Json &root, const std::function<void(Json &)> &visit)
{
    std::vector<Json *> pending{&root};
    while (!pending.empty()) {
        Json &node = *pending.back();
        pending.pop_back();
        visit(node);
        auto children = node.find("children");
        if (children == node.end() || !children->is_array()) continue;
        for (auto child = children->rbegin(); child != children->rend(); ++child)
            if (child->is_object()) pending.push_back(&*child);
    }
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing;
// stops counting once past `limit`.
int textNestingDepth(const QString &text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (inString) {
            if (escaped) escaped = false;
            else if (u == u'\\') escaped = true;
            else if (u == u'"') inString = false;
            continue;
        }
        if (u == u'"') {
            inString = true;
        } else if (u == u'{' || u == u'[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (u == u'}' || u == u']') {
            --depth;
        }
    }
    return deepest;
}

// The same count over UTF-8 bytes (quotes, backslashes and brackets are single bytes,
// never part of a multi-byte sequence).
int utf8NestingDepth(const std::string &text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// A document from its UTF-8 text: an object with an object at data.nodeData, nesting no
// deeper than a readable document may.
std::optional<nlohmann::ordered_json> parseUtf8Document(const std::string &text)
{
    constexpr int limit = 2 * MindMapDocumentUtil::kMaxReadableDepth + 3;
    if (text.empty() || utf8NestingDepth(text, limit) > limit) return std::nullopt;
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto data = document.find("data");
    if (data == document.end() || !data->is_object()) return std::nullopt;
    const auto root = data->find("nodeData");
    if (root == data->end() || !root->is_object()) return std::nullopt;
    return document;
}

// Whether a text may hold `word` as a key or value: JSON may spell any character as a
// \u escape, so a text with escapes is always looked at closely.
bool mayMention(const QString &text, QLatin1StringView word)
{
    return text.contains(word) || text.contains(QLatin1StringView("\\u"));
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

// Removes the colours and weight a marker gave the node ("style" goes when left empty);
// whether any of them was there. A "style" that is not an object is left alone.
bool mindMapClearMarkerStyle(Json &node)
{
    auto style = node.find("style");
    if (style == node.end() || !style->is_object()) return false;
    bool cleared = false;
    for (const char *key : {"background", "color", "fontWeight"}) cleared = style->erase(key) > 0 || cleared;
    if (style->empty()) node.erase("style");
    return cleared;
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
    if (!topic || !topic->is_string()) return false;
    // A text never has more visible characters than code points: only a long one is segmented.
    const std::string &topicText = topic->get_ref<const std::string &>();
    if (utf8CodePoints(topicText) > 500 && BusinessText::length(QString::fromStdString(topicText)) > 500) return false;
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
    // One conversion serves the size limit and the parse.
    const std::string utf8 = documentJson.toStdString();
    if (qsizetype(utf8.size()) > kMaxDocumentBytes) return false;
    const std::optional<Json> document = parseUtf8Document(utf8);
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

void MindMapDocumentUtil::rebindTargets(Json &document, const char *fromKey, const char *toKey,
                                        const QHash<QString, QString> &targets)
{
    forEachNode(document, [fromKey, toKey, &targets](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const auto from = binding->find(fromKey);
        QString key;
        if (from != binding->end() && !from->is_null())
            key = QString::fromStdString(from->is_string() ? from->get<std::string>() : from->dump());
        const auto target = targets.constFind(key);
        if (target == targets.constEnd()) {
            node.erase("binding");
            return;
        }
        binding->erase(fromKey);
        (*binding)[toKey] = target->toStdString();
    });
}

bool MindMapDocumentUtil::isTooDeep(const QString &documentJson)
{
    return textNestingDepth(documentJson, 2 * kMaxReadableDepth + 3) > 2 * kMaxReadableDepth + 3;
}

std::optional<nlohmann::ordered_json> MindMapDocumentUtil::parse(const QString &documentJson)
{
    if (documentJson.isEmpty()) return std::nullopt;
    // Every node level is an object inside a "children" array, below the document's own
    // three levels down to data.nodeData; the nesting is counted on the text first.
    return parseUtf8Document(documentJson.toStdString());
}

QString MindMapDocumentUtil::encode(const nlohmann::ordered_json &document)
{
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> MindMapDocumentUtil::toArchiveJson(const QString &documentJson,
                                                          const QHash<QString, QString> &idToRef)
{
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    rebindTargets(*document, "targetId", "targetRef", idToRef);
    return encode(*document);
}

std::optional<QString> MindMapDocumentUtil::fromArchiveJson(const QString &documentJson,
                                                            const QHash<QString, QString> &refToId)
{
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    rebindTargets(*document, "targetRef", "targetId", refToId);
    return encode(*document);
}

bool MindMapDocumentUtil::clearMarkerStyle(nlohmann::ordered_json &node)
{
    return mindMapClearMarkerStyle(node);
}

int MindMapDocumentUtil::countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return 0;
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
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return std::nullopt;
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
        mindMapClearMarkerStyle(node);
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}

std::optional<QString> MindMapDocumentUtil::sanitizeNodeMarkers(const QString &documentJson,
                                                                const QHash<QString, QString> &idToName)
{
    // Only marker tags are ever rewritten: a document without one stays as it is.
    if (!mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return std::nullopt;
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    walk(rootOf(*document), [&](Json &node) {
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
        if (!removed) {
            // Only texts may have changed: put the tags back in their order.
            std::reverse(kept.begin(), kept.end());
            *tags = Json(std::move(kept));
            return;
        }
        changed = true;
        if (kept.empty()) {
            node.erase("tags");
        } else {
            std::reverse(kept.begin(), kept.end());
            *tags = Json(std::move(kept));
        }
        if (!keptMarker) mindMapClearMarkerStyle(node);
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}

namespace {

// A binding's target as text: a number bound as id compares by its decimal form.
std::optional<QString> boundTargetOf(const Json &binding)
{
    const auto bound = binding.find("targetId");
    if (bound == binding.end()) return std::nullopt;
    return QString::fromStdString(bound->is_string() ? bound->get<std::string>() : bound->dump());
}

} // namespace

std::optional<QString> MindMapDocumentUtil::clearTargetBinding(const QString &documentJson, const QString &targetId)
{
    return clearTargetBinding(documentJson, QSet<QString>{targetId});
}

std::optional<QString> MindMapDocumentUtil::clearTargetBinding(const QString &documentJson,
                                                               const QSet<QString> &targetIds)
{
    if (targetIds.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    walk(rootOf(*document), [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const std::optional<QString> target = boundTargetOf(*binding);
        if (!target || !targetIds.contains(*target)) return;
        node.erase("binding");
        changed = true;
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}

std::optional<QString> MindMapDocumentUtil::replaceTargetBindings(const QString &documentJson,
                                                                  const QHash<QString, QString> &replacements)
{
    if (replacements.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    auto document = parse(documentJson);
    if (!document) return std::nullopt;
    bool changed = false;
    walk(rootOf(*document), [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding == node.end() || !binding->is_object()) return;
        const std::optional<QString> target = boundTargetOf(*binding);
        if (!target) return;
        const auto replacement = replacements.constFind(*target);
        if (replacement == replacements.constEnd() || *replacement == *target) return;
        (*binding)["targetId"] = replacement->toStdString();
        changed = true;
    });
    if (!changed) return std::nullopt;
    return encode(*document);
}
