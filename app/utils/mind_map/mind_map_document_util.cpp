#include "utils/mind_map/mind_map_document_util.h"

#include "utils/business_text.h"
#include "utils/mind_map/mind_map_json_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_set>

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

// A document from its UTF-8 text: an object with an object at data.nodeData, nesting no
// deeper than a readable document may.
std::optional<nlohmann::ordered_json> parseUtf8Document(const std::string &text)
{
    constexpr int limit = 2 * MindMapDocumentUtil::kMaxReadableDepth + 3;
    if (text.empty() || mind_map_json_text::nestingDepth(text, limit) > limit) return std::nullopt;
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

bool MindMapDocumentUtil::TreePath::isValidDocument(const QString &documentJson)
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

std::optional<QString> MindMapDocumentUtil::TreePath::sanitizeNodeMarkers(const QString &documentJson,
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

std::optional<QString> MindMapDocumentUtil::TreePath::clearTargetBinding(const QString &documentJson,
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

std::optional<QString> MindMapDocumentUtil::TreePath::replaceTargetBindings(const QString &documentJson,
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

// --- one-pass readers -------------------------------------------------------------------

namespace {

using mind_map_json_text::Outcome;
using mind_map_json_text::Reader;
using mind_map_json_text::TextString;
using mind_map_json_text::ValueKind;

// Past this many node levels the one-pass readers leave a text to the tree path, which
// walks any depth the document may have without recursing.
constexpr int kTextPathNodeLevels = 64;

// A key among the few a reader looks at; -1 for any other.
int keyIndex(const char *text, const TextString &key, std::initializer_list<std::string_view> keys)
{
    int index = 0;
    if (!key.escaped) {
        const std::string_view raw(text + key.begin, size_t(key.end - key.begin));
        for (const std::string_view k : keys) {
            if (raw == k) return index;
            ++index;
        }
        return -1;
    }
    const std::string decoded = mind_map_json_text::decode(text, key);
    for (const std::string_view k : keys) {
        if (decoded == k) return index;
        ++index;
    }
    return -1;
}

// Reads a key and its colon; whitespace before the key skipped.
bool readKey(Reader &reader, TextString &key)
{
    reader.skipWhitespace();
    if (reader.peek() != '"') return reader.fail();
    if (!reader.string(key)) return false;
    if (!reader.consume(':')) return reader.fail();
    reader.skipWhitespace();
    return true;
}

bool isDocumentIdText(const std::string &text)
{
    return !isBlankDocumentText(text) && utf8CodePoints(text) <= 64;
}

// Whether a number's text is a value equal to 1 (as the tree compares it: an integer
// literal exactly, any other form by its double value).
bool numberIsOne(const char *text, qsizetype begin, qsizetype end)
{
    const std::string_view number(text + begin, size_t(end - begin));
    if (number.find_first_of(".eE") == std::string_view::npos) return number == "1";
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() && value == 1.0;
}

class TextValidator {
public:
    explicit TextValidator(const std::string &utf8) : m_text(utf8.data()), m_reader(utf8.data(), qsizetype(utf8.size()))
    {
        m_ids.reserve(1024);
    }

    Outcome run()
    {
        if (!m_reader.begin()) return Outcome::refused;
        ValueKind kind;
        if (!m_reader.kind(kind)) return Outcome::refused;
        if (kind != ValueKind::object) {
            // Whatever follows, the tree path refuses a document that is not an object.
            return Outcome::refused;
        }
        if (!document()) return m_unsure && !m_reader.failed() ? Outcome::unsure : Outcome::refused;
        if (!m_reader.finish()) return Outcome::refused;
        if (m_unsure) return Outcome::unsure;
        return Outcome::done;
    }

    bool valid() const { return !m_bad; }

private:
    // Repeated keys the reader looks at are left to the tree path.
    bool mark(unsigned &seen, int index)
    {
        if (index < 0) return true;
        if (seen & (1u << index)) {
            m_unsure = true;
            return false;
        }
        seen |= 1u << index;
        return true;
    }

    bool document()
    {
        m_reader.open();
        bool versionOk = false;
        bool dataOk = false;
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"schemaVersion", "template", "style", "data"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0) {
                    qsizetype begin = 0, end = 0;
                    if (kind == ValueKind::number) {
                        if (!m_reader.number(begin, end)) return false;
                        versionOk = numberIsOne(m_text, begin, end);
                    } else if (!m_reader.skipValue()) {
                        return false;
                    }
                } else if (index == 1 || index == 2) {
                    if (kind == ValueKind::string) {
                        TextString value;
                        if (!m_reader.string(value)) return false;
                        if (value.codePoints > 50) m_bad = true;
                    } else {
                        if (kind != ValueKind::literalNull) m_bad = true;
                        if (!m_reader.skipValue()) return false;
                    }
                } else if (index == 3) {
                    if (kind == ValueKind::object) {
                        if (!data(dataOk)) return false;
                    } else if (!m_reader.skipValue()) {
                        return false;
                    }
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        if (!versionOk || !dataOk) m_bad = true;
        return true;
    }

    bool data(bool &rootOk)
    {
        m_reader.open();
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"nodeData"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0 && kind == ValueKind::object) {
                    rootOk = true;
                    if (!node(1)) return false;
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        return true;
    }

    bool node(int depth)
    {
        if (depth > kTextPathNodeLevels) {
            m_unsure = true;
            return false;
        }
        if (depth > MindMapDocumentUtil::kMaxDepth || ++m_nodes > MindMapDocumentUtil::kMaxNodes) m_bad = true;
        if (!m_reader.open()) return false;
        unsigned seen = 0;
        bool idOk = false;
        bool topicOk = false;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"id", "topic", "binding", "children"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                switch (index) {
                case 0:
                    if (kind == ValueKind::string) {
                        TextString value;
                        if (!m_reader.string(value)) return false;
                        std::string id = mind_map_json_text::decode(m_text, value);
                        idOk = isDocumentIdText(id);
                        if (idOk && !m_ids.insert(std::move(id)).second) m_bad = true;
                    } else if (!m_reader.skipValue()) {
                        return false;
                    }
                    break;
                case 1:
                    if (kind == ValueKind::string) {
                        TextString value;
                        if (!m_reader.string(value)) return false;
                        topicOk = true;
                        // A text never has more visible characters than code points: only a
                        // long one is segmented.
                        if (value.codePoints > 500 && !m_bad &&
                            BusinessText::length(
                                QString::fromStdString(mind_map_json_text::decode(m_text, value))) > 500)
                            m_bad = true;
                    } else if (!m_reader.skipValue()) {
                        return false;
                    }
                    break;
                case 2:
                    if (kind == ValueKind::object) {
                        if (!binding()) return false;
                    } else {
                        if (kind != ValueKind::literalNull) m_bad = true;
                        if (!m_reader.skipValue()) return false;
                    }
                    break;
                case 3:
                    if (kind == ValueKind::array) {
                        if (!children(depth)) return false;
                    } else {
                        if (kind != ValueKind::literalNull) m_bad = true;
                        if (!m_reader.skipValue()) return false;
                    }
                    break;
                default:
                    if (!m_reader.skipValue()) return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        if (!idOk || !topicOk) m_bad = true;
        return true;
    }

    bool binding()
    {
        m_reader.open();
        unsigned seen = 0;
        bool typeOk = false;
        bool targetOk = false;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"type", "targetId"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index >= 0 && kind == ValueKind::string) {
                    TextString value;
                    if (!m_reader.string(value)) return false;
                    if (index == 0)
                        typeOk = mind_map_json_text::equals(m_text, value, "chapter") ||
                                 mind_map_json_text::equals(m_text, value, "outline");
                    else
                        targetOk = isDocumentIdText(mind_map_json_text::decode(m_text, value));
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        if (!typeOk || !targetOk) m_bad = true;
        return true;
    }

    bool children(int depth)
    {
        m_reader.open();
        if (m_reader.atClose(']')) {
            m_reader.close();
            return true;
        }
        do {
            ValueKind kind;
            if (!m_reader.kind(kind)) return false;
            if (kind == ValueKind::object) {
                if (!node(depth + 1)) return false;
            } else {
                m_bad = true;
                if (!m_reader.skipValue()) return false;
            }
        } while (m_reader.next(']'));
        if (m_reader.failed()) return false;
        m_reader.close();
        return true;
    }

    const char *m_text;
    Reader m_reader;
    std::unordered_set<std::string> m_ids;
    int m_nodes = 0;
    bool m_bad = false;
    bool m_unsure = false;
};

} // namespace

bool MindMapDocumentUtil::isValidDocument(const QString &documentJson)
{
    // One conversion serves the size limit and the reading.
    const std::string utf8 = documentJson.toStdString();
    if (qsizetype(utf8.size()) > kMaxDocumentBytes) return false;
    TextValidator validator(utf8);
    switch (validator.run()) {
    case Outcome::done: return validator.valid();
    case Outcome::refused: return false;
    case Outcome::unsure: break;
    }
    return TreePath::isValidDocument(documentJson);
}

namespace {

// A member of an object (or an element of an array) as it stands in the text.
struct TextMember {
    qsizetype begin = 0; // the key's opening quote (the element's first byte)
    qsizetype end = 0;   // after the value
};

struct TextEdit {
    qsizetype begin = 0;
    qsizetype end = 0;
    std::string text;
};

// Edits that take the marked members out of an object (or elements out of an array) and
// leave the separators of the rest as the encoder writes them.
void removeMembers(const std::vector<TextMember> &members, const std::vector<bool> &removed,
                   std::vector<TextEdit> &edits)
{
    const auto firstKept = std::find(removed.begin(), removed.end(), false);
    if (firstKept == removed.end()) {
        edits.push_back({members.front().begin, members.back().end, {}});
        return;
    }
    const size_t kept = size_t(firstKept - removed.begin());
    if (kept > 0) edits.push_back({members.front().begin, members[kept].begin, {}});
    for (size_t i = kept + 1; i < members.size(); ++i)
        if (removed[i]) edits.push_back({members[i - 1].end, members[i].end, {}});
}

enum class RewriteKind { clearBindings, replaceBindings, sanitizeMarkers };

// How many UTF-16 units the UTF-8 bytes stand for: one per character, two for one beyond
// the basic plane. (The UTF-8 text was converted from the caller's text, a lone surrogate
// into a replacement character: one unit either way.) Eight bytes at a time.
qsizetype utf16Units(const char *bytes, qsizetype length)
{
    qsizetype continuation = 0;
    qsizetype fourByteLeads = 0;
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 x;
        std::memcpy(&x, bytes + i, 8);
        constexpr quint64 highBits = 0x8080808080808080ULL;
        if ((x & highBits) == 0) continue; // ASCII only
        // 10xxxxxx: bit 7 set, bit 6 clear; 11110xxx: bits 7 to 4 set.
        continuation += std::popcount(x & ~(x << 1) & highBits);
        fourByteLeads += std::popcount(x & (x << 1) & (x << 2) & (x << 3) & highBits);
    }
    for (; i < length; ++i) {
        const uchar c = uchar(bytes[i]);
        if ((c & 0xC0) == 0x80) ++continuation;
        else if (c >= 0xF0) ++fourByteLeads;
    }
    return length - continuation + fourByteLeads;
}

struct TagText {
    TextMember span;
    bool marker = false;
    QString markerId;
    bool hasText = false;
    bool textIsString = false;
    std::string text;
    qsizetype textBegin = 0;
    qsizetype textEnd = 0;
    qsizetype lastMemberEnd = 0;
};

class TextRewriter {
public:
    TextRewriter(const std::string &utf8, RewriteKind kind)
        : m_text(utf8.data()), m_reader(utf8.data(), qsizetype(utf8.size())), m_kind(kind)
    {
    }

    const QSet<QString> *targetIds = nullptr;
    const QHash<QString, QString> *replacements = nullptr;
    const QHash<QString, QString> *markerNames = nullptr;

    Outcome run()
    {
        if (!m_reader.begin()) return Outcome::refused;
        ValueKind kind;
        if (!m_reader.kind(kind) || kind != ValueKind::object) return Outcome::refused;
        if (!document()) return m_unsure && !m_reader.failed() ? Outcome::unsure : Outcome::refused;
        if (!m_reader.finish()) return Outcome::refused;
        if (m_unsure) return Outcome::unsure;
        if (!m_rootOk) return Outcome::refused;
        std::stable_sort(m_edits.begin(), m_edits.end(),
                  [](const TextEdit &a, const TextEdit &b) { return a.begin < b.begin; });
        // Edits never overlap; should one ever, the tree answers instead of a spliced text.
        for (size_t i = 1; i < m_edits.size(); ++i)
            if (m_edits[i].begin < m_edits[i - 1].end) return Outcome::unsure;
        return Outcome::done;
    }

    // The rewritten text; none when nothing changed.
    // The rewritten text, spliced from the caller's own text (no conversion of the
    // unchanged parts back from UTF-8); none when nothing changed.
    std::optional<QString> result(const QString &source) const
    {
        if (m_edits.empty()) return std::nullopt;
        qsizetype grows = 0;
        for (const TextEdit &edit : m_edits) grows += qsizetype(edit.text.size());
        QString out;
        out.reserve(source.size() + grows);
        qsizetype at = 0;   // in the UTF-8 text
        qsizetype at16 = 0; // the same place in the caller's text
        for (const TextEdit &edit : m_edits) {
            const qsizetype kept = utf16Units(m_text + at, edit.begin - at);
            out.append(QStringView(source).sliced(at16, kept));
            out.append(QString::fromUtf8(edit.text.data(), qsizetype(edit.text.size())));
            at16 += kept + utf16Units(m_text + edit.begin, edit.end - edit.begin);
            at = edit.end;
        }
        out.append(QStringView(source).sliced(at16));
        return out;
    }

private:
    bool mark(unsigned &seen, int index)
    {
        if (index < 0) return true;
        if (seen & (1u << index)) {
            m_unsure = true;
            return false;
        }
        seen |= 1u << index;
        return true;
    }

    bool document()
    {
        m_reader.open();
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"data"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0 && kind == ValueKind::object) {
                    if (!data()) return false;
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        return true;
    }

    bool data()
    {
        m_reader.open();
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"nodeData"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0 && kind == ValueKind::object) {
                    m_rootOk = true;
                    if (!node(1)) return false;
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        return true;
    }

    bool node(int depth)
    {
        if (depth > kTextPathNodeLevels) {
            m_unsure = true;
            return false;
        }
        if (!m_reader.open()) return false;
        const bool markers = m_kind == RewriteKind::sanitizeMarkers;
        std::vector<TextMember> members;
        std::vector<int> memberKeys;
        unsigned seen = 0;
        // Bindings.
        bool hasTarget = false;
        TextString target;
        qsizetype targetBegin = 0, targetEnd = 0;
        int bindingMember = -1;
        // Markers.
        bool tagsIsArray = false;
        std::vector<TagText> tags;
        int tagsMember = -1;
        int styleMember = -1;
        bool styleIsObject = false;
        std::vector<TextMember> styleMembers;
        std::vector<bool> styleColours;
        if (!m_reader.atClose('}')) {
            do {
                m_reader.skipWhitespace();
                TextMember member;
                member.begin = m_reader.pos();
                TextString key;
                if (!readKey(m_reader, key)) return false;
                // Binding rewrites look at "binding"; the marker clean-up at "tags" and "style".
                const int index = markers ? keyIndex(m_text, key, {"children", "tags", "style"})
                                          : keyIndex(m_text, key, {"children", "binding"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0 && kind == ValueKind::array) {
                    if (!children(depth)) return false;
                } else if (!markers && index == 1) {
                    bindingMember = int(members.size());
                    if (kind == ValueKind::object) {
                        if (!binding(hasTarget, target, targetBegin, targetEnd)) return false;
                    } else {
                        bindingMember = -1; // not an object: left alone
                        if (!m_reader.skipValue()) return false;
                    }
                } else if (markers && index == 1 && kind == ValueKind::array) {
                    tagsMember = int(members.size());
                    tagsIsArray = true;
                    if (!readTags(tags)) return false;
                } else if (markers && index == 2) {
                    styleMember = int(members.size());
                    if (kind == ValueKind::object) {
                        styleIsObject = true;
                        if (!readStyle(styleMembers, styleColours)) return false;
                    } else if (!m_reader.skipValue()) {
                        return false;
                    }
                } else if (!m_reader.skipValue()) {
                    return false;
                }
                member.end = m_reader.pos();
                members.push_back(member);
                memberKeys.push_back(index);
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();

        if (!markers) {
            if (bindingMember < 0 || !hasTarget) return true;
            const QString bound = QString::fromStdString(mind_map_json_text::decode(m_text, target));
            if (m_kind == RewriteKind::clearBindings) {
                if (!targetIds->contains(bound)) return true;
                std::vector<bool> removed(members.size(), false);
                removed[size_t(bindingMember)] = true;
                removeMembers(members, removed, m_edits);
            } else {
                const auto replacement = replacements->constFind(bound);
                if (replacement == replacements->constEnd() || *replacement == bound) return true;
                TextEdit edit{targetBegin, targetEnd, {}};
                mind_map_json_text::appendQuoted(edit.text, replacement->toStdString());
                m_edits.push_back(std::move(edit));
            }
            return true;
        }

        if (!tagsIsArray) return true;
        // Backwards: the marker nearest the end of the list is the one the node shows.
        std::vector<bool> removedTags(tags.size(), false);
        std::vector<TextEdit> textEdits;
        bool removed = false;
        bool keptMarker = false;
        for (size_t i = tags.size(); i-- > 0;) {
            const TagText &tag = tags[i];
            if (!tag.marker) continue;
            const auto name = markerNames->constFind(tag.markerId);
            if (keptMarker || name == markerNames->constEnd()) {
                removedTags[i] = true;
                removed = true;
                continue;
            }
            keptMarker = true;
            const std::string wanted = name->toStdString();
            if (tag.hasText && tag.textIsString && tag.text == wanted) continue;
            TextEdit edit;
            if (tag.hasText) {
                edit = {tag.textBegin, tag.textEnd, {}};
            } else {
                edit = {tag.lastMemberEnd, tag.lastMemberEnd, std::string(",\"text\":")};
            }
            mind_map_json_text::appendQuoted(edit.text, wanted);
            textEdits.push_back(std::move(edit));
        }
        for (TextEdit &edit : textEdits) m_edits.push_back(std::move(edit));
        if (!removed) return true;
        std::vector<bool> removedMembers(members.size(), false);
        if (std::find(removedTags.begin(), removedTags.end(), false) == removedTags.end()) {
            removedMembers[size_t(tagsMember)] = true;
        } else {
            std::vector<TextMember> spans;
            for (const TagText &tag : tags) spans.push_back(tag.span);
            removeMembers(spans, removedTags, m_edits);
        }
        if (!keptMarker && styleMember >= 0 && styleIsObject) {
            // The colours and weight the marker gave the node go; an emptied style goes.
            const bool emptied = std::find(styleColours.begin(), styleColours.end(), false) == styleColours.end();
            if (emptied) removedMembers[size_t(styleMember)] = true;
            else if (std::find(styleColours.begin(), styleColours.end(), true) != styleColours.end())
                removeMembers(styleMembers, styleColours, m_edits);
        }
        if (std::find(removedMembers.begin(), removedMembers.end(), true) != removedMembers.end())
            removeMembers(members, removedMembers, m_edits);
        return true;
    }

    bool binding(bool &hasTarget, TextString &target, qsizetype &targetBegin, qsizetype &targetEnd)
    {
        m_reader.open();
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"targetId"});
                if (!mark(seen, index)) return false;
                ValueKind kind;
                if (!m_reader.kind(kind)) return false;
                if (index == 0) {
                    // A target that is not a text compares by its encoded form: the tree's.
                    if (kind != ValueKind::string) {
                        m_unsure = true;
                        return false;
                    }
                    hasTarget = true;
                    targetBegin = m_reader.pos();
                    if (!m_reader.string(target)) return false;
                    targetEnd = m_reader.pos();
                } else if (!m_reader.skipValue()) {
                    return false;
                }
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        return true;
    }

    bool readTags(std::vector<TagText> &tags)
    {
        m_reader.open();
        if (m_reader.atClose(']')) {
            m_reader.close();
            return true;
        }
        const std::string_view prefix(MindMapDocumentUtil::kMarkerPrefix);
        do {
            m_reader.skipWhitespace();
            TagText tag;
            tag.span.begin = m_reader.pos();
            ValueKind kind;
            if (!m_reader.kind(kind)) return false;
            if (kind != ValueKind::object) {
                if (!m_reader.skipValue()) return false;
            } else {
                m_reader.open();
                unsigned seen = 0;
                if (!m_reader.atClose('}')) {
                    do {
                        TextString key;
                        if (!readKey(m_reader, key)) return false;
                        const int index = keyIndex(m_text, key, {"className", "text"});
                        if (!mark(seen, index)) return false;
                        ValueKind valueKind;
                        if (!m_reader.kind(valueKind)) return false;
                        if (index == 0 && valueKind == ValueKind::string) {
                            TextString value;
                            if (!m_reader.string(value)) return false;
                            const std::string className = mind_map_json_text::decode(m_text, value);
                            if (std::string_view(className).substr(0, prefix.size()) == prefix) {
                                tag.marker = true;
                                tag.markerId = QString::fromUtf8(className.data() + prefix.size(),
                                                                 qsizetype(className.size() - prefix.size()));
                            }
                        } else if (index == 1) {
                            tag.hasText = true;
                            tag.textBegin = m_reader.pos();
                            if (valueKind == ValueKind::string) {
                                TextString value;
                                if (!m_reader.string(value)) return false;
                                tag.textIsString = true;
                                tag.text = mind_map_json_text::decode(m_text, value);
                            } else if (!m_reader.skipValue()) {
                                return false;
                            }
                            tag.textEnd = m_reader.pos();
                        } else if (!m_reader.skipValue()) {
                            return false;
                        }
                        tag.lastMemberEnd = m_reader.pos();
                    } while (m_reader.next('}'));
                    if (m_reader.failed()) return false;
                }
                m_reader.close();
            }
            tag.span.end = m_reader.pos();
            tags.push_back(std::move(tag));
        } while (m_reader.next(']'));
        if (m_reader.failed()) return false;
        m_reader.close();
        return true;
    }

    bool readStyle(std::vector<TextMember> &members, std::vector<bool> &colours)
    {
        m_reader.open();
        unsigned seen = 0;
        if (!m_reader.atClose('}')) {
            do {
                m_reader.skipWhitespace();
                TextMember member;
                member.begin = m_reader.pos();
                TextString key;
                if (!readKey(m_reader, key)) return false;
                const int index = keyIndex(m_text, key, {"background", "color", "fontWeight"});
                if (!mark(seen, index)) return false;
                if (!m_reader.skipValue()) return false;
                member.end = m_reader.pos();
                members.push_back(member);
                colours.push_back(index >= 0);
            } while (m_reader.next('}'));
            if (m_reader.failed()) return false;
        }
        m_reader.close();
        return true;
    }

    bool children(int depth)
    {
        m_reader.open();
        if (m_reader.atClose(']')) {
            m_reader.close();
            return true;
        }
        do {
            ValueKind kind;
            if (!m_reader.kind(kind)) return false;
            if (kind == ValueKind::object) {
                if (!node(depth + 1)) return false;
            } else if (!m_reader.skipValue()) {
                return false;
            }
        } while (m_reader.next(']'));
        if (m_reader.failed()) return false;
        m_reader.close();
        return true;
    }

    const char *m_text;
    Reader m_reader;
    RewriteKind m_kind;
    std::vector<TextEdit> m_edits;
    bool m_rootOk = false;
    bool m_unsure = false;
};

// The rewrite read in one pass, or, for a text the pass leaves to it, through the tree.
template <typename TreeRewrite>
std::optional<QString> rewriteText(const QString &documentJson, RewriteKind kind, const QSet<QString> *targetIds,
                                   const QHash<QString, QString> *replacements,
                                   const QHash<QString, QString> *markerNames, TreeRewrite treeRewrite)
{
    if (documentJson.isEmpty()) return std::nullopt;
    const std::string utf8 = documentJson.toStdString();
    TextRewriter rewriter(utf8, kind);
    rewriter.targetIds = targetIds;
    rewriter.replacements = replacements;
    rewriter.markerNames = markerNames;
    switch (rewriter.run()) {
    case Outcome::done: return rewriter.result(documentJson);
    case Outcome::refused: return std::nullopt;
    case Outcome::unsure: break;
    }
    return treeRewrite();
}

} // namespace

std::optional<QString> MindMapDocumentUtil::sanitizeNodeMarkers(const QString &documentJson,
                                                                const QHash<QString, QString> &idToName)
{
    // Only marker tags are ever rewritten: a document without one stays as it is.
    if (!mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return std::nullopt;
    return rewriteText(documentJson, RewriteKind::sanitizeMarkers, nullptr, nullptr, &idToName,
                       [&] { return TreePath::sanitizeNodeMarkers(documentJson, idToName); });
}

std::optional<QString> MindMapDocumentUtil::clearTargetBinding(const QString &documentJson,
                                                               const QSet<QString> &targetIds)
{
    if (targetIds.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    return rewriteText(documentJson, RewriteKind::clearBindings, &targetIds, nullptr, nullptr,
                       [&] { return TreePath::clearTargetBinding(documentJson, targetIds); });
}

std::optional<QString> MindMapDocumentUtil::replaceTargetBindings(const QString &documentJson,
                                                                  const QHash<QString, QString> &replacements)
{
    if (replacements.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    return rewriteText(documentJson, RewriteKind::replaceBindings, nullptr, &replacements, nullptr,
                       [&] { return TreePath::replaceTargetBindings(documentJson, replacements); });
}
