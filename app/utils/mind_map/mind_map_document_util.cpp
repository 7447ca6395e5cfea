#include "utils/mind_map/mind_map_document_util.h"

#include "core/text_utf8.h"
#include "utils/business_text.h"
#include "utils/mind_map/mind_map_json_text.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using mind_map_json_text::Kind;
using mind_map_json_text::Text;
using mind_map_json_text::Value;

constexpr int kRoot = Text::kRoot;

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

constexpr int kMaxTextLevels = mind_map_json_text::kMaxLevels;

// Whether a text may hold `word` as a key or value: JSON may spell any character as a
// \u escape, so a text with escapes is always looked at closely.
bool mayMention(const QString &text, QLatin1StringView word)
{
    if (text.contains(word)) return true;
    // A backslash is rare in a map and its search is vectorised: cheaper than looking
    // for the two-unit sequence itself. A "\\u" that is not an escape only costs a read.
    for (qsizetype at = text.indexOf(QLatin1Char('\\')); at >= 0; at = text.indexOf(QLatin1Char('\\'), at + 1))
        if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('u')) return true;
    return false;
}

Json &rootOf(Json &document)
{
    return document["data"]["nodeData"];
}

// --- the document's text --------------------------------------------------------------

// The root node of a read text: the document an object, data an object, data.nodeData
// an object (as the tree keeps repeated keys); -1 otherwise.
int rootNodeOf(const Text &text)
{
    if (text.at(kRoot).kind != Kind::object) return -1;
    const int data = text.member(kRoot, QLatin1StringView("data"));
    if (data < 0 || text.at(data).kind != Kind::object) return -1;
    const int root = text.member(data, QLatin1StringView("nodeData"));
    if (root < 0 || text.at(root).kind != Kind::object) return -1;
    return root;
}

// The node objects of a document, each node before its children, descending only into
// the objects of "children" arrays; `visit` gets the node and its level (the root's is 1)
// and returns false to stop. Without recursion: the text allows a thousand levels.
template <typename Visit>
void forEachTextNode(const Text &text, int root, Visit visit)
{
    std::vector<std::pair<int, int>> pending{{root, 1}};
    std::vector<int> children;
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (!visit(node, level)) return;
        const int list = text.member(node, QLatin1StringView("children"));
        if (list < 0 || text.at(list).kind != Kind::array) continue;
        children.clear();
        for (int child = text.at(list).first; child >= 0; child = text.at(child).next)
            if (text.at(child).kind == Kind::object) children.push_back(child);
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, level + 1);
    }
}

// A present value (a null counts as absent).
bool present(const Text &text, int value)
{
    return value >= 0 && text.at(value).kind != Kind::literalNull;
}

bool isBlank(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0xFEFF)) return false;
    return true;
}

// A sound id: a text, not blank, of at most 64 code points.
bool isDocumentId(const Text &text, int value, QString *decoded = nullptr)
{
    if (!present(text, value) || text.at(value).kind != Kind::string) return false;
    const Value &string = text.at(value);
    if (text.codePoints(string, 64) > 64) return false;
    QString id = text.decoded(string);
    if (isBlank(id)) return false;
    if (decoded) *decoded = std::move(id);
    return true;
}

// Whether a number is a value equal to 1 (as the tree compares it: an integer literal
// exactly, any other form by its double value).
bool numberIsOne(QStringView number)
{
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) && !number.contains(QLatin1Char('E')))
        return number == QLatin1StringView("1");
    const QByteArray latin = number.toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    return result.ec == std::errc() && value == 1.0;
}

bool isValidNode(const Text &text, int node, int level, int &nodes, QSet<QString> &ids)
{
    if (level > MindMapDocumentUtil::kMaxDepth || ++nodes > MindMapDocumentUtil::kMaxNodes) return false;
    int at[4];
    text.members(node,
                 {QLatin1StringView("id"), QLatin1StringView("topic"), QLatin1StringView("binding"),
                  QLatin1StringView("children")},
                 at);
    const auto [id, topic, binding, children] = at;
    QString idText;
    if (!isDocumentId(text, id, &idText)) return false;
    if (ids.contains(idText)) return false;
    ids.insert(idText);
    if (!present(text, topic) || text.at(topic).kind != Kind::string) return false;
    // A text never has more visible characters than code points: only a long one is segmented.
    if (text.codePoints(text.at(topic), 500) > 500 && BusinessText::length(text.decoded(text.at(topic))) > 500)
        return false;
    if (present(text, binding)) {
        if (text.at(binding).kind != Kind::object) return false;
        int fields[2];
        text.members(binding, {QLatin1StringView("type"), QLatin1StringView("targetId")}, fields);
        const int type = fields[0];
        if (!present(text, type) || text.at(type).kind != Kind::string) return false;
        if (!text.equals(text.at(type), QLatin1StringView("chapter")) &&
            !text.equals(text.at(type), QLatin1StringView("outline")))
            return false;
        if (!isDocumentId(text, fields[1])) return false;
    }
    if (present(text, children)) {
        if (text.at(children).kind != Kind::array) return false;
        for (int child = text.at(children).first; child >= 0; child = text.at(child).next)
            if (text.at(child).kind != Kind::object) return false;
    }
    return true;
}

// --- splicing ------------------------------------------------------------------------

struct TextEdit {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString text;
};

// The members (or elements) of a container, and which of them go: edits that take those
// out and leave the separators of the rest as the encoder writes them.
void removeFrom(const Text &text, int container, const std::vector<bool> &removed, std::vector<TextEdit> &edits)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (int at = text.at(container).first; at >= 0; at = text.at(at).next)
        spans.emplace_back(text.at(at).spanBegin(), text.at(at).end);
    const auto firstKept = std::find(removed.begin(), removed.end(), false);
    if (firstKept == removed.end()) {
        edits.push_back({spans.front().first, spans.back().second, {}});
        return;
    }
    const size_t kept = size_t(firstKept - removed.begin());
    if (kept > 0) edits.push_back({spans.front().first, spans[kept].first, {}});
    for (size_t i = kept + 1; i < spans.size(); ++i)
        if (removed[i]) edits.push_back({spans[i - 1].second, spans[i].second, {}});
}

// Every member of `object` whose key is one of `keys` goes (each repetition of it too).
void removeMembers(const Text &text, int object, std::initializer_list<QLatin1StringView> keys,
                   std::vector<TextEdit> &edits)
{
    std::vector<bool> removed;
    for (int at = text.at(object).first; at >= 0; at = text.at(at).next) {
        bool match = false;
        for (const QLatin1StringView key : keys) match = match || text.keyIs(text.at(at), key);
        removed.push_back(match);
    }
    if (std::find(removed.begin(), removed.end(), true) != removed.end()) removeFrom(text, object, removed, edits);
}

// The text with the edits spliced in; none when there are none. Edits never overlap:
// each rewrite edits a value only where it does not also remove it.
std::optional<QString> splice(const QString &source, std::vector<TextEdit> &edits)
{
    if (edits.empty()) return std::nullopt;
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit &a, const TextEdit &b) { return a.begin < b.begin; });
    qsizetype grows = 0;
    for (const TextEdit &edit : edits) grows += edit.text.size();
    QString out;
    out.reserve(source.size() + grows);
    qsizetype at = 0;
    for (const TextEdit &edit : edits) {
        out.append(QStringView(source).sliced(at, edit.begin - at));
        out.append(edit.text);
        at = edit.end;
    }
    out.append(QStringView(source).sliced(at));
    return out;
}

// --- markers -------------------------------------------------------------------------

// What a marker rewrite does with the marker tags of one node, last to first: for each,
// whether it goes, and the text a kept one must show (none: it stays as it is).
struct MarkerTag {
    int tag = -1;
    QString markerId;
    int text = -1; // its "text" member, as the tree keeps it
    bool remove = false;
    std::optional<QString> newText;
};

// The marker id of a tag, or none when the tag is not a marker.
std::optional<QString> markerIdOf(const Text &text, int tag)
{
    if (text.at(tag).kind != Kind::object) return std::nullopt;
    const int className = text.member(tag, QLatin1StringView("className"));
    if (className < 0 || text.at(className).kind != Kind::string) return std::nullopt;
    const QString name = text.decoded(text.at(className));
    const QLatin1StringView prefix(MindMapDocumentUtil::kMarkerPrefix);
    if (!name.startsWith(prefix)) return std::nullopt;
    return name.mid(prefix.size());
}

// The marker tags of a node ("tags" a list), in their order; none when "tags" is not a list.
std::optional<std::vector<MarkerTag>> markerTagsOf(const Text &text, int node, int &tags)
{
    tags = text.member(node, QLatin1StringView("tags"));
    if (tags < 0 || text.at(tags).kind != Kind::array) return std::nullopt;
    std::vector<MarkerTag> markers;
    for (int tag = text.at(tags).first; tag >= 0; tag = text.at(tag).next) {
        const std::optional<QString> id = markerIdOf(text, tag);
        if (!id) continue;
        markers.push_back({tag, *id, text.member(tag, QLatin1StringView("text")), false, std::nullopt});
    }
    return markers;
}

// Applies the decisions on a node's marker tags: the texts change, the removed tags go
// ("tags" too when none is left), and a node left without any marker loses the colours
// and weight a marker gave it (its "style" too when nothing else is left in it). Whether
// anything changed.
bool applyMarkerDecisions(const Text &text, int node, int tags, const std::vector<MarkerTag> &markers,
                          std::vector<TextEdit> &edits)
{
    bool changed = false;
    bool removed = false;
    bool keptMarker = false;
    for (const MarkerTag &marker : markers) {
        if (marker.remove) {
            removed = true;
            continue;
        }
        keptMarker = true;
        if (!marker.newText) continue;
        changed = true;
        const QString value = mind_map_json_text::quoted(*marker.newText);
        if (marker.text >= 0) {
            edits.push_back({text.at(marker.text).begin, text.at(marker.text).end, value});
        } else {
            // A tag without a text gets one last, where the tree adds a new member (a
            // marker tag has its class name at least).
            qsizetype lastMember = -1;
            for (int at = text.at(marker.tag).first; at >= 0; at = text.at(at).next) lastMember = text.at(at).end;
            edits.push_back({lastMember, lastMember, QStringLiteral(",\"text\":") + value});
        }
    }
    if (!removed) return changed;
    std::vector<bool> gone;
    bool anyKept = false;
    size_t next = 0;
    for (int tag = text.at(tags).first; tag >= 0; tag = text.at(tag).next) {
        const bool remove = next < markers.size() && markers[next].tag == tag && markers[next].remove;
        if (next < markers.size() && markers[next].tag == tag) ++next;
        gone.push_back(remove);
        anyKept = anyKept || !remove;
    }
    if (anyKept) removeFrom(text, tags, gone, edits);
    const bool dropTags = !anyKept;
    bool dropStyle = false;
    if (!keptMarker) {
        const int style = text.member(node, QLatin1StringView("style"));
        if (style >= 0 && text.at(style).kind == Kind::object) {
            std::vector<bool> colours;
            for (int at = text.at(style).first; at >= 0; at = text.at(at).next) {
                const Value &member = text.at(at);
                colours.push_back(text.keyIs(member, QLatin1StringView("background")) ||
                                  text.keyIs(member, QLatin1StringView("color")) ||
                                  text.keyIs(member, QLatin1StringView("fontWeight")));
            }
            if (std::find(colours.begin(), colours.end(), false) == colours.end()) dropStyle = true;
            else if (std::find(colours.begin(), colours.end(), true) != colours.end())
                removeFrom(text, style, colours, edits);
        }
    }
    if (dropTags && dropStyle) removeMembers(text, node, {QLatin1StringView("tags"), QLatin1StringView("style")}, edits);
    else if (dropTags) removeMembers(text, node, {QLatin1StringView("tags")}, edits);
    else if (dropStyle) removeMembers(text, node, {QLatin1StringView("style")}, edits);
    return true;
}

// Reads a document for a rewrite; the root node, or -1 when the text is not a readable
// document.
int readDocument(Text &text, const QString &documentJson)
{
    if (documentJson.isEmpty() || !text.read(documentJson)) return -1;
    return rootNodeOf(text);
}

// A marker rewrite of every node: `decide` marks the node's marker tags (last to first)
// and the edits follow. None when nothing changed.
template <typename Decide>
std::optional<QString> rewriteMarkers(const QString &documentJson, Decide decide)
{
    Text text;
    const int root = readDocument(text, documentJson);
    if (root < 0) return std::nullopt;
    std::vector<TextEdit> edits;
    bool changed = false;
    forEachTextNode(text, root, [&](int node, int) {
        int tags = -1;
        std::optional<std::vector<MarkerTag>> markers = markerTagsOf(text, node, tags);
        if (!markers || markers->empty()) return true;
        decide(text, *markers);
        changed = applyMarkerDecisions(text, node, tags, *markers, edits) || changed;
        return true;
    });
    if (!changed) return std::nullopt;
    return splice(documentJson, edits);
}

// --- bindings ------------------------------------------------------------------------

// A binding rewrite of every node whose binding is an object with a "targetId": `rewrite`
// gets the node, the target member and its text (a target that is not a text compares by
// its encoded form, as the tree's).
template <typename Rewrite>
std::optional<QString> rewriteBindings(const QString &documentJson, Rewrite rewrite)
{
    Text text;
    const int root = readDocument(text, documentJson);
    if (root < 0) return std::nullopt;
    std::vector<TextEdit> edits;
    forEachTextNode(text, root, [&](int node, int) {
        const int binding = text.member(node, QLatin1StringView("binding"));
        if (binding < 0 || text.at(binding).kind != Kind::object) return true;
        const int target = text.member(binding, QLatin1StringView("targetId"));
        if (target < 0) return true;
        rewrite(text, node, target, text.treeText(target), edits);
        return true;
    });
    return splice(documentJson, edits);
}

} // namespace

// --- the parsed tree ------------------------------------------------------------------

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
    return mind_map_json_text::nestingDepth(documentJson, kMaxTextLevels) > kMaxTextLevels;
}

std::optional<nlohmann::ordered_json> MindMapDocumentUtil::parse(const QString &documentJson)
{
    // Every node level is an object inside a "children" array, below the document's own
    // three levels down to data.nodeData; the nesting is counted on the text first.
    if (documentJson.isEmpty() || isTooDeep(documentJson)) return std::nullopt;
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
    auto style = node.find("style");
    if (style == node.end() || !style->is_object()) return false;
    bool cleared = false;
    for (const char *key : {"background", "color", "fontWeight"}) cleared = style->erase(key) > 0 || cleared;
    if (style->empty()) node.erase("style");
    return cleared;
}

// --- the text -------------------------------------------------------------------------

bool MindMapDocumentUtil::isValidDocument(const QString &documentJson)
{
    // Counted without converting; a lone surrogate (stored as a replacement character)
    // takes the slower count.
    if (3 * documentJson.size() > kMaxDocumentBytes) {
        const std::optional<qsizetype> bytes = core::utf8::wellFormedLength(documentJson);
        if ((bytes ? *bytes : BusinessText::bytes(documentJson)) > kMaxDocumentBytes) return false;
    }
    Text text;
    if (documentJson.isEmpty() || !text.read(documentJson)) return false;
    if (text.at(kRoot).kind != Kind::object) return false;
    int fields[3];
    text.members(kRoot, {QLatin1StringView("schemaVersion"), QLatin1StringView("template"), QLatin1StringView("style")},
                 fields);
    const int version = fields[0];
    if (!present(text, version) || text.at(version).kind != Kind::number) return false;
    if (!numberIsOne(text.text().sliced(text.at(version).begin, text.at(version).end - text.at(version).begin)))
        return false;
    for (const int value : {fields[1], fields[2]}) {
        if (!present(text, value)) continue;
        if (text.at(value).kind != Kind::string || text.codePoints(text.at(value), 50) > 50) return false;
    }
    const int root = rootNodeOf(text);
    if (root < 0) return false;
    int nodes = 0;
    QSet<QString> ids;
    ids.reserve(1024);
    bool valid = true;
    forEachTextNode(text, root, [&](int node, int level) {
        valid = isValidNode(text, node, level, nodes, ids);
        return valid;
    });
    return valid;
}

int MindMapDocumentUtil::countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return 0;
    Text text;
    const int root = readDocument(text, documentJson);
    if (root < 0) return 0;
    int count = 0;
    forEachTextNode(text, root, [&](int node, int) {
        int tags = -1;
        const auto markers = markerTagsOf(text, node, tags);
        if (!markers) return true;
        for (const MarkerTag &marker : *markers) {
            if (markerIds.contains(marker.markerId)) {
                ++count;
                break;
            }
        }
        return true;
    });
    return count;
}

std::optional<QString> MindMapDocumentUtil::clearNodeMarkers(const QString &documentJson,
                                                             const QSet<QString> &markerIds)
{
    if (markerIds.isEmpty() || !mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return std::nullopt;
    return rewriteMarkers(documentJson, [&](const Text &, std::vector<MarkerTag> &markers) {
        for (MarkerTag &marker : markers) marker.remove = markerIds.contains(marker.markerId);
    });
}

std::optional<QString> MindMapDocumentUtil::sanitizeNodeMarkers(const QString &documentJson,
                                                                const QHash<QString, QString> &idToName)
{
    // Only marker tags are ever rewritten: a document without one stays as it is.
    if (!mayMention(documentJson, QLatin1StringView(kMarkerPrefix))) return std::nullopt;
    return rewriteMarkers(documentJson, [&](const Text &text, std::vector<MarkerTag> &markers) {
        // Backwards: the marker nearest the end of the list is the one the node shows.
        bool kept = false;
        for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
            const auto name = idToName.constFind(marker->markerId);
            if (kept || name == idToName.constEnd()) {
                marker->remove = true;
                continue;
            }
            kept = true;
            const bool same = marker->text >= 0 && text.at(marker->text).kind == Kind::string &&
                              text.decoded(text.at(marker->text)) == mind_map_json_text::asStored(*name);
            if (!same) marker->newText = *name;
        }
    });
}

std::optional<QString> MindMapDocumentUtil::clearTargetBinding(const QString &documentJson, const QString &targetId)
{
    return clearTargetBinding(documentJson, QSet<QString>{targetId});
}

std::optional<QString> MindMapDocumentUtil::clearTargetBinding(const QString &documentJson,
                                                               const QSet<QString> &targetIds)
{
    if (targetIds.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    return rewriteBindings(documentJson, [&](const Text &text, int node, int, const QString &target,
                                             std::vector<TextEdit> &edits) {
        if (targetIds.contains(target)) removeMembers(text, node, {QLatin1StringView("binding")}, edits);
    });
}

std::optional<QString> MindMapDocumentUtil::replaceTargetBindings(const QString &documentJson,
                                                                  const QHash<QString, QString> &replacements)
{
    if (replacements.isEmpty() || !mayMention(documentJson, QLatin1StringView("binding"))) return std::nullopt;
    return rewriteBindings(documentJson, [&](const Text &text, int, int targetMember, const QString &target,
                                             std::vector<TextEdit> &edits) {
        const auto replacement = replacements.constFind(target);
        if (replacement == replacements.constEnd() || *replacement == target) return;
        const Value &value = text.at(targetMember);
        edits.push_back({value.begin, value.end, mind_map_json_text::quoted(*replacement)});
    });
}
