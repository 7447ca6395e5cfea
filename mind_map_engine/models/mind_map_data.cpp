/*
 * Builds, copies, compares, hashes and converts to and from JSON a mind map: a tree of nodes, plus
 * arrows and summaries that refer to nodes by id. Reading starts at MindMapData::fromJson, which
 * calls the reader of each part down through the nested nodes; toJson walks the same shape back.
 * Editing methods change a copy and return it, so subtrees that did not change stay shared between
 * the old tree and the new one. Equality and hashing go through the whole tree and must agree on
 * what counts as the same node. Ids for nodes, arrows and summaries all come from
 * NodeData::generateId.
 */
#include "mind_map_engine/models/mind_map_data.h"

#include <QHash>
#include <QUuid>

#include <cmath>

namespace mind_map {

using namespace json_read;

namespace {

// The type picks the hash at compile time, and whatever is not a real, a text, an enum or another
// arithmetic type must have its own hash(). The test for double has to stand before the general
// arithmetic one, or reals would never reach hashReal.
template <typename T>
std::size_t mindMapOptionalHash(const std::optional<T> &value)
{
    // Absence has its own fixed value, so that a missing field is not hashed like a present zero
    // where integers hash to themselves.
    if (!value) return 0x51ed27;
    if constexpr (std::is_same_v<T, double>) return hashReal(*value);
    else if constexpr (std::is_same_v<T, QString>) return qHash(*value);
    else if constexpr (std::is_enum_v<T>) return static_cast<std::size_t>(*value) + 1;
    else if constexpr (std::is_arithmetic_v<T>) return std::hash<T>{}(*value);
    else return value->hash();
}

// The seed starts from the length, and the items are folded in from first to last. Texts need
// their own branch because QString has no hash() member.
template <typename T>
std::size_t mindMapListHash(const std::vector<T> &list)
{
    std::size_t seed = list.size();
    for (const T &item : list) {
        if constexpr (std::is_same_v<T, QString>) hashCombine(seed, qHash(item));
        else hashCombine(seed, item.hash());
    }
    return seed;
}

// Indexed by the numeric value of BoxFit, both when reading and when writing, so the order here
// has to follow the enum's declaration.
const char *const kFitNames[] = {"contain", "cover", "fill", "fitWidth", "fitHeight", "none", "scaleDown"};

// Looks for a name anywhere in the text, so both "cover" and the written form "BoxFit.cover" give
// cover. No text, or a text with none of the five names tried here, gives contain.
BoxFit mindMapReadFit(const std::optional<QString> &text)
{
    if (!text) return BoxFit::contain;
    for (BoxFit fit : {BoxFit::cover, BoxFit::fill, BoxFit::fitWidth, BoxFit::fitHeight, BoxFit::scaleDown})
        if (text->contains(QLatin1String(kFitNames[static_cast<int>(fit)]))) return fit;
    return BoxFit::contain;
}

// Accepts two scales: an index from 0 to 8, where 3 becomes (3 + 1) * 100 = 400, and a plain
// weight in whole hundreds, where 700 stays 700. The fraction is cut off first, so 3.9 also gives
// 400. Other numbers, such as 450 or 50, and values that are not numbers leave the weight unset.
std::optional<int> mindMapReadWeight(const Json *value)
{
    if (!value || !value->is_number()) return std::nullopt;
    const double number = std::trunc(value->get<double>());
    if (number >= 0 && number <= 8) return (static_cast<int>(number) + 1) * 100;
    if (number >= 100 && number <= 900 && std::fmod(number, 100) == 0) return static_cast<int>(number);
    return std::nullopt;
}

// An unknown word is read as side and does not make the map fail to load.
LayoutDirection mindMapReadDirection(const QString &text)
{
    if (text == QLatin1String("left")) return LayoutDirection::left;
    if (text == QLatin1String("right")) return LayoutDirection::right;
    return LayoutDirection::side;
}

// These words are stored in the JSON, so they must stay the ones mindMapReadDirection recognises.
const char *mindMapDirectionName(LayoutDirection direction)
{
    switch (direction) {
    case LayoutDirection::left: return "left";
    case LayoutDirection::right: return "right";
    case LayoutDirection::side: break;
    }
    return "side";
}

// Returns a reference into `map` or to `empty`, never a copy, so both must outlive the caller's
// use of the result. That is why the callers pass a static empty array.
const Json &mindMapList(const Json &map, const char *key, const Json &empty)
{
    const Json *value = field(map, key);
    if (!value) return empty;
    if (!value->is_array()) fail(key, "a list");
    return *value;
}

Json mindMapDeltaJson(QPointF delta)
{
    Json j = Json::object();
    j["dx"] = delta.x();
    j["dy"] = delta.y();
    return j;
}

// No delta at all gives (0, 0), and a missing coordinate counts as 0 on its own: {"dx": 5} reads
// as (5, 0).
QPointF mindMapReadDelta(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return {};
    const Json &delta = requireMap(*value, key);
    return {real(delta, "dx").value_or(0), real(delta, "dy").value_or(0)};
}

// Takes a value of another type as its compact JSON text, so the number 42 becomes "42" and true
// becomes "true".
QString mindMapAnyText(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return {};
    if (value->is_string()) return QString::fromStdString(value->get_ref<const std::string &>());
    // The replace handler puts a replacement character where a nested string holds invalid UTF-8;
    // the default handler would throw.
    return QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::size_t mindMapPointHash(QPointF p)
{
    std::size_t seed = hashReal(p.x());
    hashCombine(seed, hashReal(p.y()));
    return seed;
}

} // namespace

QString toString(LayoutDirection direction)
{
    // The prefixed form is for text output; the JSON holds the bare name.
    return QStringLiteral("LayoutDirection.") + QLatin1String(mindMapDirectionName(direction));
}

// ---- NodeStyle

std::size_t NodeStyle::hash() const
{
    // A field added to the style should be folded in here as well, or styles that differ only in
    // it will all collide.
    std::size_t seed = mindMapOptionalHash(fontSize);
    hashCombine(seed, mindMapOptionalHash(fontFamily));
    hashCombine(seed, mindMapOptionalHash(color));
    hashCombine(seed, mindMapOptionalHash(background));
    hashCombine(seed, mindMapOptionalHash(fontWeight));
    hashCombine(seed, mindMapOptionalHash(width));
    hashCombine(seed, mindMapOptionalHash(textDecoration));
    return seed;
}

Json NodeStyle::toJson() const
{
    // Unset fields are left out, not written as null, so fromJson leaves them unset again.
    Json j = Json::object();
    if (fontSize) j["fontSize"] = *fontSize;
    if (fontFamily) j["fontFamily"] = textJson(*fontFamily);
    if (color) j["color"] = *color;
    if (background) j["background"] = *background;
    // Written as the index that mindMapReadWeight turns back: 400 is stored as 400 / 100 - 1 = 3,
    // and 3 is read as 400.
    if (fontWeight) j["fontWeight"] = *fontWeight / 100 - 1;
    if (width) j["width"] = *width;
    if (textDecoration) {
        // Indexed by the enum's numeric value, so the order must follow the declaration of
        // TextDecoration.
        static const char *names[] = {"TextDecoration.none", "TextDecoration.underline", "TextDecoration.overline",
                                      "TextDecoration.lineThrough"};
        j["textDecoration"] = names[static_cast<int>(*textDecoration)];
    }
    return j;
}

NodeStyle NodeStyle::fromJson(const Json &map)
{
    requireMap(map, "style");
    NodeStyle style;
    style.fontSize = real(map, "fontSize");
    style.fontFamily = text(map, "fontFamily");
    style.color = colour(map, "color");
    style.background = colour(map, "background");
    style.fontWeight = mindMapReadWeight(field(map, "fontWeight"));
    style.width = real(map, "width");
    // Matches by substring, with or without the "TextDecoration." prefix, and the first match in
    // this order wins. A text that names none of the three sets an explicit none, which is not the
    // same as leaving the decoration unset.
    if (const auto decoration = text(map, "textDecoration")) {
        if (decoration->contains(QLatin1String("underline"))) style.textDecoration = TextDecoration::underline;
        else if (decoration->contains(QLatin1String("lineThrough"))) style.textDecoration = TextDecoration::lineThrough;
        else if (decoration->contains(QLatin1String("overline"))) style.textDecoration = TextDecoration::overline;
        else style.textDecoration = TextDecoration::none;
    }
    return style;
}

// ---- ImageData

std::size_t ImageData::hash() const
{
    std::size_t seed = qHash(url);
    hashCombine(seed, hashReal(width));
    hashCombine(seed, hashReal(height));
    hashCombine(seed, static_cast<std::size_t>(fit));
    return seed;
}

Json ImageData::toJson() const
{
    Json j = Json::object();
    j["url"] = textJson(url);
    j["width"] = width;
    j["height"] = height;
    j["fit"] = std::string("BoxFit.") + kFitNames[static_cast<int>(fit)];
    return j;
}

ImageData ImageData::fromJson(const Json &map)
{
    requireMap(map, "image");
    // Width and height fall back to 100 separately, so an image stored with only a width of 240
    // becomes 240 by 100.
    return {text(map, "url").value_or(QString()), real(map, "width").value_or(100), real(map, "height").value_or(100),
            mindMapReadFit(text(map, "fit"))};
}

// ---- TagData

std::size_t TagData::hash() const
{
    // The style and background colour count here although toJson does not write them, so a tag
    // that has them can hash differently after being saved and read back.
    std::size_t seed = qHash(text);
    hashCombine(seed, mindMapOptionalHash(style));
    hashCombine(seed, mindMapOptionalHash(backgroundColor));
    hashCombine(seed, mindMapOptionalHash(className));
    return seed;
}

Json TagData::toJson() const
{
    Json j = Json::object();
    j["text"] = textJson(text);
    if (className) j["className"] = textJson(*className);
    return j;
}

TagData TagData::fromJson(const Json &map)
{
    requireMap(map, "tags");
    TagData tag;
    // The reader has to be qualified: inside this class the plain name `text` means the tag's own
    // member and hides the function brought in by the using directive.
    tag.text = json_read::text(map, "text").value_or(QString());
    tag.className = json_read::text(map, "className");
    return tag;
}

// ---- NodeBindingData

NodeBindingData NodeBindingData::copyWith(std::optional<QString> newLabel, std::optional<bool> stale) const
{
    // Type and target always carry over, so pointing at another target takes a new binding. An
    // argument left out keeps the current value.
    return {type, targetId, newLabel.value_or(label), stale.value_or(isStale)};
}

QString NodeBindingData::displayLabel() const
{
    // The marker is added only to the returned text; the stored label stays as it was, so clearing
    // isStale brings back the plain label.
    return isStale ? label + QStringLiteral("（已失效）") : label;
}

std::size_t NodeBindingData::hash() const
{
    std::size_t seed = qHash(type);
    hashCombine(seed, qHash(targetId));
    hashCombine(seed, qHash(label));
    hashCombine(seed, isStale);
    return seed;
}

Json NodeBindingData::toJson() const
{
    // Staleness is not stored. A binding that is read back starts as not stale, and whoever loads
    // the map has to work it out again.
    Json j = Json::object();
    j["type"] = textJson(type);
    j["targetId"] = textJson(targetId);
    j["label"] = textJson(label);
    return j;
}

std::optional<NodeBindingData> NodeBindingData::fromJson(const Json &value)
{
    // A binding that is not an object is dropped and the node is kept without one, unlike a style
    // or an image, which must be a map. The fields go through mindMapAnyText, so a numeric
    // targetId is taken as its digits.
    if (!value.is_object()) return std::nullopt;
    return NodeBindingData{mindMapAnyText(value, "type"), mindMapAnyText(value, "targetId"),
                           mindMapAnyText(value, "label"), false};
}

// ---- ArrowStyle, ArrowData

std::size_t ArrowStyle::hash() const
{
    std::size_t seed = mindMapOptionalHash(strokeColor);
    hashCombine(seed, mindMapOptionalHash(strokeWidth));
    // The added 1 keeps an empty pattern (1) apart from no pattern at all (0).
    hashCombine(seed, dashPattern ? dashPattern->size() + 1 : 0);
    if (dashPattern)
        for (double v : *dashPattern) hashCombine(seed, hashReal(v));
    hashCombine(seed, mindMapOptionalHash(opacity));
    return seed;
}

Json ArrowStyle::toJson() const
{
    Json j = Json::object();
    if (strokeColor) j["strokeColor"] = *strokeColor;
    if (strokeWidth) j["strokeWidth"] = *strokeWidth;
    // A present but empty pattern is written as an empty list, so it does not come back as an
    // unset one.
    if (dashPattern) {
        Json list = Json::array();
        for (double v : *dashPattern) list.push_back(v);
        j["dashPattern"] = std::move(list);
    }
    if (opacity) j["opacity"] = *opacity;
    return j;
}

ArrowStyle ArrowStyle::fromJson(const Json &map)
{
    requireMap(map, "style");
    ArrowStyle style;
    style.strokeColor = colour(map, "strokeColor");
    style.strokeWidth = real(map, "strokeWidth");
    if (const Json *list = field(map, "dashPattern")) {
        if (!list->is_array()) fail("dashPattern", "a list");
        std::vector<double> pattern;
        pattern.reserve(list->size());
        // Integer lengths are taken as reals (and written back as reals) rather than
        // refusing the whole map over a dash.
        for (const Json &v : *list) {
            if (!v.is_number()) fail("dashPattern", "a list of numbers");
            pattern.push_back(v.get<double>());
        }
        style.dashPattern = std::move(pattern);
    }
    style.opacity = real(map, "opacity");
    return style;
}

ArrowData ArrowData::create(const QString &fromNodeId, const QString &toNodeId, QPointF delta1, QPointF delta2)
{
    // Label, style and bidirectional keep the defaults of ArrowData. The node ids are stored as
    // given, without a check that such nodes exist.
    ArrowData arrow;
    arrow.id = NodeData::generateId();
    arrow.fromNodeId = fromNodeId;
    arrow.toNodeId = toNodeId;
    arrow.delta1 = delta1;
    arrow.delta2 = delta2;
    return arrow;
}

ArrowData ArrowData::copyWith(std::optional<QString> newLabel, std::optional<QPointF> newDelta1,
                              std::optional<QPointF> newDelta2) const
{
    // An argument left out means "keep", so this cannot take a label away; passing an empty text
    // sets an empty label. The id is kept too, so the copy still stands for the same arrow.
    ArrowData copy = *this;
    if (newLabel) copy.label = newLabel;
    if (newDelta1) copy.delta1 = *newDelta1;
    if (newDelta2) copy.delta2 = *newDelta2;
    return copy;
}

std::size_t ArrowData::hash() const
{
    std::size_t seed = qHash(id);
    hashCombine(seed, qHash(fromNodeId));
    hashCombine(seed, qHash(toNodeId));
    hashCombine(seed, mindMapOptionalHash(label));
    hashCombine(seed, mindMapPointHash(delta1));
    hashCombine(seed, mindMapPointHash(delta2));
    hashCombine(seed, bidirectional);
    hashCombine(seed, mindMapOptionalHash(style));
    return seed;
}

Json ArrowData::toJson() const
{
    Json j = Json::object();
    j["id"] = textJson(id);
    j["fromNodeId"] = textJson(fromNodeId);
    j["toNodeId"] = textJson(toNodeId);
    if (label) j["label"] = textJson(*label);
    j["delta1"] = mindMapDeltaJson(delta1);
    j["delta2"] = mindMapDeltaJson(delta2);
    j["bidirectional"] = bidirectional;
    if (style) j["style"] = style->toJson();
    return j;
}

ArrowData ArrowData::fromJson(const Json &map)
{
    requireMap(map, "arrows");
    ArrowData arrow;
    // An arrow stored without an id gets a fresh one on each read, so reading the same JSON twice
    // gives two arrows that are not equal. The argument of value_or is evaluated even when the id
    // is present, and that new id is then thrown away.
    arrow.id = text(map, "id").value_or(NodeData::generateId());
    arrow.fromNodeId = text(map, "fromNodeId").value_or(QString());
    arrow.toNodeId = text(map, "toNodeId").value_or(QString());
    arrow.label = text(map, "label");
    arrow.delta1 = mindMapReadDelta(map, "delta1");
    arrow.delta2 = mindMapReadDelta(map, "delta2");
    arrow.bidirectional = truth(map, "bidirectional").value_or(false);
    if (const Json *style = field(map, "style")) arrow.style = ArrowStyle::fromJson(*style);
    return arrow;
}

// ---- SummaryStyle, SummaryData

std::size_t SummaryStyle::hash() const
{
    std::size_t seed = mindMapOptionalHash(stroke);
    hashCombine(seed, mindMapOptionalHash(labelColor));
    return seed;
}

Json SummaryStyle::toJson() const
{
    Json j = Json::object();
    if (stroke) j["stroke"] = *stroke;
    if (labelColor) j["labelColor"] = *labelColor;
    return j;
}

SummaryStyle SummaryStyle::fromJson(const Json &map)
{
    requireMap(map, "style");
    // Filled by position, so this relies on SummaryStyle declaring stroke before labelColor.
    return {colour(map, "stroke"), colour(map, "labelColor")};
}

SummaryData SummaryData::create(const QString &parentNodeId, long long startIndex, long long endIndex,
                                std::optional<QString> label)
{
    // Also filled by position: the order must match the members of SummaryData, and the last value
    // leaves the style unset. The indices are stored as given, with no check of their order or
    // range.
    return {NodeData::generateId(), parentNodeId, startIndex, endIndex, std::move(label), std::nullopt};
}

SummaryData SummaryData::copyWith(std::optional<QString> newLabel) const
{
    // As with arrows, no label given means the old one stays.
    SummaryData copy = *this;
    if (newLabel) copy.label = newLabel;
    return copy;
}

std::size_t SummaryData::hash() const
{
    std::size_t seed = qHash(id);
    hashCombine(seed, qHash(parentNodeId));
    hashCombine(seed, std::hash<long long>{}(startIndex));
    hashCombine(seed, std::hash<long long>{}(endIndex));
    hashCombine(seed, mindMapOptionalHash(label));
    hashCombine(seed, mindMapOptionalHash(style));
    return seed;
}

Json SummaryData::toJson() const
{
    Json j = Json::object();
    j["id"] = textJson(id);
    j["parentNodeId"] = textJson(parentNodeId);
    j["startIndex"] = startIndex;
    j["endIndex"] = endIndex;
    if (label) j["label"] = textJson(*label);
    if (style) j["style"] = style->toJson();
    return j;
}

SummaryData SummaryData::fromJson(const Json &map)
{
    requireMap(map, "summaries");
    SummaryData summary;
    summary.id = text(map, "id").value_or(NodeData::generateId());
    summary.parentNodeId = text(map, "parentNodeId").value_or(QString());
    // A missing index becomes 0, so a summary without either index starts and ends at 0.
    summary.startIndex = integer(map, "startIndex").value_or(0);
    summary.endIndex = integer(map, "endIndex").value_or(0);
    summary.label = text(map, "label");
    if (const Json *style = field(map, "style")) summary.style = SummaryStyle::fromJson(*style);
    return summary;
}

// ---- NodeData

QString NodeData::generateId()
{
    // A random UUID in its 36-character form without braces. Nothing checks it against the ids in
    // use; uniqueness rests on its randomness.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

NodePtr NodeData::create(const QString &topic, NodeFields fields)
{
    // The node is filled through a pointer nobody else holds yet, and must not change once it has
    // been handed out. A binding is not among the fields taken over here; it is added afterwards
    // with copyWith.
    auto node = std::make_shared<NodeData>();
    node->id = generateId();
    node->topic = topic;
    node->style = std::move(fields.style);
    node->children = std::move(fields.children);
    node->tags = std::move(fields.tags);
    node->icons = std::move(fields.icons);
    node->hyperLink = std::move(fields.hyperLink);
    node->expanded = fields.expanded;
    node->direction = fields.direction;
    node->image = std::move(fields.image);
    node->images = std::move(fields.images);
    node->branchColor = fields.branchColor;
    node->note = std::move(fields.note);
    return node;
}

NodePtr NodeData::copyWith(const NodeChanges &c) const
{
    // Copies the node but only the pointers to its children, so the subtrees are shared. The
    // result is a new object even when no change is asked for, which also makes the layout engine
    // measure it afresh, since its cache is keyed by the node's address.
    auto copy = std::make_shared<NodeData>(*this);
    if (c.topic) copy->topic = *c.topic;
    // Since an unset field means "keep", removing a style needs its own flag, and the flag wins
    // when a new style is passed too. The binding below works the same way.
    if (c.clearStyle) copy->style.reset();
    else if (c.style) copy->style = c.style;
    if (c.children) copy->children = *c.children;
    if (c.tags) copy->tags = *c.tags;
    if (c.icons) copy->icons = *c.icons;
    if (c.hyperLink) copy->hyperLink = c.hyperLink;
    if (c.expanded) copy->expanded = *c.expanded;
    if (c.direction) copy->direction = c.direction;
    if (c.image) copy->image = c.image;
    if (c.branchColor) copy->branchColor = c.branchColor;
    if (c.note) copy->note = c.note;
    if (c.clearBinding) copy->binding.reset();
    else if (c.binding) copy->binding = c.binding;
    return copy;
}

NodePtr NodeData::addChild(NodePtr child) const
{
    // Only this node is copied. To get the change into the map, the caller has to rebuild each
    // ancestor up to the root in the same way.
    auto copy = std::make_shared<NodeData>(*this);
    copy->children.push_back(std::move(child));
    return copy;
}

NodePtr NodeData::removeChild(const QString &childId) const
{
    auto copy = std::make_shared<NodeData>(*this);
    // Looks at direct children only and removes every one with this id. An unknown id still gives
    // a new, equal node. Children must not be null, because each is dereferenced.
    std::erase_if(copy->children, [&](const NodePtr &c) { return c->id == childId; });
    return copy;
}

NodePtr NodeData::updateChild(const QString &childId, NodePtr child) const
{
    auto copy = std::make_shared<NodeData>(*this);
    // Replaces each direct child with this id, keeping its place in the list. The new child may
    // have another id, and an unknown id changes nothing in the copy.
    for (NodePtr &c : copy->children)
        if (c->id == childId) c = child;
    return copy;
}

std::vector<ImageData> NodeData::effectiveImages() const
{
    // The list takes precedence, and the single image counts only when the list is empty; the two
    // are never merged.
    if (!images.empty()) return images;
    if (image) return {*image};
    return {};
}

bool sameNode(const NodePtr &a, const NodePtr &b)
{
    // Comparing pointers first is what makes comparing two versions of a tree cheap, since shared
    // subtrees are not walked. Two null pointers are equal; a null and a node are not.
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

bool NodeData::operator==(const NodeData &o) const
{
    if (this == &o) return true;
    // The node's own fields and the child count are compared before any child, so most differences
    // show up without recursion. Images are compared through effectiveImages: a node with one
    // single image equals a node whose list holds just that image.
    if (id != o.id || topic != o.topic || style != o.style || tags != o.tags || icons != o.icons
        || hyperLink != o.hyperLink || expanded != o.expanded || direction != o.direction
        || branchColor != o.branchColor || note != o.note || binding != o.binding
        || children.size() != o.children.size() || effectiveImages() != o.effectiveImages())
        return false;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (!sameNode(children[i], o.children[i])) return false;
    return true;
}

std::size_t NodeData::hash() const
{
    // Walks the whole subtree on every call and keeps no result, so hashing a large map repeatedly
    // is costly. No child may be null.
    std::size_t seed = qHash(id);
    hashCombine(seed, qHash(topic));
    hashCombine(seed, mindMapOptionalHash(style));
    hashCombine(seed, children.size());
    for (const NodePtr &child : children) hashCombine(seed, child->hash());
    hashCombine(seed, mindMapListHash(tags));
    hashCombine(seed, mindMapListHash(icons));
    hashCombine(seed, mindMapOptionalHash(hyperLink));
    hashCombine(seed, expanded);
    hashCombine(seed, mindMapOptionalHash(direction));
    // Must use effectiveImages as operator== does; hashing the two image fields directly would
    // give equal nodes different hashes.
    hashCombine(seed, mindMapListHash(effectiveImages()));
    hashCombine(seed, mindMapOptionalHash(branchColor));
    hashCombine(seed, mindMapOptionalHash(note));
    hashCombine(seed, mindMapOptionalHash(binding));
    return seed;
}

Json NodeData::toJson() const
{
    Json j = Json::object();
    j["id"] = textJson(id);
    j["topic"] = textJson(topic);
    if (style) j["style"] = style->toJson();
    // Empty lists are left out, and fromJson reads a missing list as empty. The expanded flag is
    // written even at its default of true.
    if (!children.empty()) {
        Json list = Json::array();
        for (const NodePtr &child : children) list.push_back(child->toJson());
        j["children"] = std::move(list);
    }
    if (!tags.empty()) {
        Json list = Json::array();
        for (const TagData &tag : tags) list.push_back(tag.toJson());
        j["tags"] = std::move(list);
    }
    if (!icons.empty()) {
        Json list = Json::array();
        for (const QString &icon : icons) list.push_back(textJson(icon));
        j["icons"] = std::move(list);
    }
    if (hyperLink) j["hyperLink"] = textJson(*hyperLink);
    j["expanded"] = expanded;
    if (direction) j["direction"] = mindMapDirectionName(*direction);
    if (image) j["image"] = image->toJson();
    if (!images.empty()) {
        Json list = Json::array();
        for (const ImageData &img : images) list.push_back(img.toJson());
        j["images"] = std::move(list);
    }
    if (branchColor) j["branchColor"] = *branchColor;
    if (note) j["note"] = textJson(*note);
    if (binding) j["binding"] = binding->toJson();
    return j;
}

// Reads a node and, through recursion, everything below it; each level passes depth + 1.
NodePtr NodeData::fromJson(const Json &map, int depth)
{
    // A stored map deeper than this is refused rather than read on until the stack runs out.
    if (depth > kMaxDepth) throw MindMapFormatError("mind map: nodes nested too deep");
    requireMap(map, "nodeData");
    // Static because mindMapList returns a reference to it, which the loops below go on using. It
    // is only ever read, so all calls can share it.
    static const Json emptyList = Json::array();
    auto node = std::make_shared<NodeData>();
    // A node without an id gets a new one on each read, so nothing stored elsewhere in the map can
    // refer to it.
    node->id = text(map, "id").value_or(generateId());
    node->topic = text(map, "topic").value_or(QStringLiteral("New Node"));
    if (const Json *style = field(map, "style")) node->style = NodeStyle::fromJson(*style);
    const Json &children = mindMapList(map, "children", emptyList);
    node->children.reserve(children.size());
    for (const Json &child : children) node->children.push_back(fromJson(child, depth + 1));
    for (const Json &tag : mindMapList(map, "tags", emptyList)) node->tags.push_back(TagData::fromJson(tag));
    for (const Json &icon : mindMapList(map, "icons", emptyList)) {
        // One icon that is not a text is reported through fail, not skipped.
        if (!icon.is_string()) fail("icons", "a list of texts");
        node->icons.push_back(QString::fromStdString(icon.get_ref<const std::string &>()));
    }
    node->hyperLink = text(map, "hyperLink");
    node->expanded = truth(map, "expanded").value_or(true);
    // No direction leaves the field unset, while an unknown word sets it to side.
    if (const auto direction = text(map, "direction")) node->direction = mindMapReadDirection(*direction);
    if (const Json *image = field(map, "image")) node->image = ImageData::fromJson(*image);
    for (const Json &image : mindMapList(map, "images", emptyList)) node->images.push_back(ImageData::fromJson(image));
    // Gives code that looks only at the single image the first of the list. A node stored with
    // just a list is therefore written back with both fields, and effectiveImages still returns
    // the list.
    if (!node->image && !node->images.empty()) node->image = node->images.front();
    node->branchColor = colour(map, "branchColor");
    node->note = text(map, "note");
    if (const Json *binding = field(map, "binding")) node->binding = NodeBindingData::fromJson(*binding);
    return node;
}

// ---- MindMapData

MindMapData MindMapData::copyWith(std::optional<NodePtr> newRoot, std::optional<std::vector<ArrowData>> newArrows,
                                  std::optional<std::vector<SummaryData>> newSummaries,
                                  std::optional<LayoutDirection> newDirection,
                                  std::optional<MindMapTheme> newTheme) const
{
    // The tree is shared with the original, not copied. Arrows and summaries are not adjusted to a
    // new root, so a caller that removes nodes has to pass matching lists itself.
    MindMapData copy = *this;
    if (newRoot) copy.nodeData = *newRoot;
    if (newArrows) copy.arrows = std::move(*newArrows);
    if (newSummaries) copy.summaries = std::move(*newSummaries);
    if (newDirection) copy.direction = *newDirection;
    if (newTheme) copy.theme = std::move(*newTheme);
    return copy;
}

bool MindMapData::operator==(const MindMapData &o) const
{
    // Equal maps must have equal hashes, so a field added to this comparison may be left out of
    // hash(), but a field hashed there must also be compared here.
    return sameNode(nodeData, o.nodeData) && arrows == o.arrows && summaries == o.summaries
        && direction == o.direction && theme == o.theme;
}

std::size_t MindMapData::hash() const
{
    // A map without a root hashes it as 0, whereas toJson needs a root to be there.
    std::size_t seed = nodeData ? nodeData->hash() : 0;
    hashCombine(seed, mindMapListHash(arrows));
    hashCombine(seed, mindMapListHash(summaries));
    hashCombine(seed, static_cast<std::size_t>(direction));
    hashCombine(seed, theme.hash());
    return seed;
}

Json MindMapData::toJson() const
{
    Json j = Json::object();
    j["nodeData"] = nodeData->toJson();
    if (!arrows.empty()) {
        Json list = Json::array();
        for (const ArrowData &arrow : arrows) list.push_back(arrow.toJson());
        j["arrows"] = std::move(list);
    }
    if (!summaries.empty()) {
        Json list = Json::array();
        for (const SummaryData &summary : summaries) list.push_back(summary.toJson());
        j["summaries"] = std::move(list);
    }
    j["direction"] = mindMapDirectionName(direction);
    j["theme"] = theme.toJson();
    return j;
}

MindMapData MindMapData::fromJson(const Json &map)
{
    requireMap(map, "data");
    static const Json emptyList = Json::array();
    MindMapData data;
    const Json *root = field(map, "nodeData");
    // A map stored without a tree opens with a single new root whose topic is the default title,
    // so nodeData is never null after reading.
    data.nodeData = root ? NodeData::fromJson(*root) : NodeData::create(QStringLiteral("中心主题"));
    // Arrows and summaries are read without looking their node ids up in the tree, so code that
    // uses them has to cope with an id that has no node.
    for (const Json &arrow : mindMapList(map, "arrows", emptyList)) data.arrows.push_back(ArrowData::fromJson(arrow));
    for (const Json &summary : mindMapList(map, "summaries", emptyList))
        data.summaries.push_back(SummaryData::fromJson(summary));
    // Without a stored direction or theme, the defaults of MindMapData stay in place.
    if (const auto direction = text(map, "direction")) data.direction = mindMapReadDirection(*direction);
    if (const Json *theme = field(map, "theme")) data.theme = MindMapTheme::fromJson(*theme);
    return data;
}

} // namespace mind_map
