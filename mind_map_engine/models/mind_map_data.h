/*
 * Holds a document as one tree of nodes plus flat lists of arrows and summaries, which name their
 * nodes by id string instead of by pointer, so replacing a node in the tree leaves them untouched.
 * NodeFields feeds NodeData::create and NodeChanges feeds NodeData::copyWith; the results are
 * handed out as NodePtr, and the new root goes into a new MindMapData through its own copyWith.
 * The stored records pair equality with a hash and toJson with fromJson, so a field added to one
 * of them concerns all four.
 */
#pragma once

// The records of a mind map document and their stored JSON form. Every record is an
// immutable value: nodes hold their children as shared pointers to const, so an edit
// copies the path from the root to the changed node and shares everything else, and
// "same node" is a pointer compare.

#include "mind_map_engine/models/mind_map_theme.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

namespace mind_map {

enum class LayoutDirection { left, right, side };
QString toString(LayoutDirection direction);

enum class TextDecoration { none, underline, overline, lineThrough };
enum class BoxFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// An unset field means the node states no value of its own, and equality tells that apart from a
// field set to some default.
struct NodeStyle {
    std::optional<double> fontSize;
    std::optional<QString> fontFamily;
    std::optional<Argb> color;
    std::optional<Argb> background;
    std::optional<int> fontWeight; // 100, 200, ... 900
    std::optional<double> width;
    std::optional<TextDecoration> textDecoration;

    bool operator==(const NodeStyle &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static NodeStyle fromJson(const Json &map);
};

struct ImageData {
    QString url;
    double width = 100;
    double height = 100;
    BoxFit fit = BoxFit::contain;

    bool operator==(const ImageData &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static ImageData fromJson(const Json &map);
};

struct TagData {
    QString text;
    std::optional<NodeStyle> style;     // memory only
    std::optional<Argb> backgroundColor; // memory only
    std::optional<QString> className;

    // Compares the memory-only fields too, so two tags with the same text and class name but
    // different backgrounds are unequal.
    bool operator==(const TagData &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static TagData fromJson(const Json &map);
};

struct NodeBindingData {
    QString type;
    QString targetId;
    QString label;
    // Takes part in the defaulted equality, so a change of this flag alone makes two bindings
    // differ.
    bool isStale = false; // memory only

    NodeBindingData copyWith(std::optional<QString> label, std::optional<bool> isStale) const;
    QString displayLabel() const;
    bool operator==(const NodeBindingData &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    // None for anything but a map.
    static std::optional<NodeBindingData> fromJson(const Json &value);
};

struct ArrowStyle {
    std::optional<Argb> strokeColor;
    // Drawing uses 2 when this is unset or not finite, and raises a negative width to 0.
    std::optional<double> strokeWidth;
    // Lengths in turn drawn and skipped. Unset and empty differ when drawn: unset gives the
    // default of 6 drawn and 4 skipped, an empty list gives an unbroken line.
    std::optional<std::vector<double>> dashPattern;
    std::optional<double> opacity;

    bool operator==(const ArrowStyle &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static ArrowStyle fromJson(const Json &map);
};

struct ArrowData {
    QString id;
    QString fromNodeId;
    QString toNodeId;
    std::optional<QString> label;
    // Offset from the centre of the source node to the first control point of the curve; delta2 is
    // the same for the target node and the second control point. When both are (0, 0) the renderer
    // works out a pair from the node positions, so an exact zero pair cannot stand for a hand-made
    // shape.
    QPointF delta1;
    QPointF delta2;
    // Adds a second head at the source end; the target end has one either way.
    bool bidirectional = false;
    std::optional<ArrowStyle> style;

    static ArrowData create(const QString &fromNodeId, const QString &toNodeId, QPointF delta1 = {},
                            QPointF delta2 = {});
    ArrowData copyWith(std::optional<QString> label, std::optional<QPointF> delta1 = {},
                       std::optional<QPointF> delta2 = {}) const;
    bool operator==(const ArrowData &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static ArrowData fromJson(const Json &map);
};

struct SummaryStyle {
    std::optional<Argb> stroke;
    std::optional<Argb> labelColor;

    bool operator==(const SummaryStyle &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static SummaryStyle fromJson(const Json &map);
};

struct SummaryData {
    QString id;
    QString parentNodeId;
    long long startIndex = 0;
    long long endIndex = 0;
    std::optional<QString> label;
    std::optional<SummaryStyle> style;

    static SummaryData create(const QString &parentNodeId, long long startIndex, long long endIndex,
                              std::optional<QString> label = {});
    SummaryData copyWith(std::optional<QString> label) const;
    bool operator==(const SummaryData &) const = default;
    std::size_t hash() const;
    Json toJson() const;
    static SummaryData fromJson(const Json &map);
};

// Declared ahead because NodeFields and NodeChanges hold child pointers before the class is
// complete, which a shared_ptr allows.
class NodeData;
using NodePtr = std::shared_ptr<const NodeData>;

// The fields of a new node; what is not given takes its default.
struct NodeFields {
    std::optional<NodeStyle> style;
    std::vector<NodePtr> children;
    std::vector<TagData> tags;
    std::vector<QString> icons;
    std::optional<QString> hyperLink;
    bool expanded = true;
    std::optional<LayoutDirection> direction;
    std::optional<ImageData> image;
    std::vector<ImageData> images;
    std::optional<Argb> branchColor;
    std::optional<QString> note;
};

// The changes of a copy; a field left empty keeps the node's own value.
struct NodeChanges {
    std::optional<QString> topic;
    std::optional<NodeStyle> style;
    // An empty optional already means "keep", so removing the style needs a flag of its own;
    // clearBinding serves the binding in the same way.
    bool clearStyle = false;
    // A list that is set but has no entries is a change to no children, unlike an unset one.
    std::optional<std::vector<NodePtr>> children;
    std::optional<std::vector<TagData>> tags;
    std::optional<std::vector<QString>> icons;
    std::optional<QString> hyperLink;
    std::optional<bool> expanded;
    std::optional<LayoutDirection> direction;
    std::optional<ImageData> image;
    std::optional<Argb> branchColor;
    std::optional<QString> note;
    std::optional<NodeBindingData> binding;
    bool clearBinding = false;
};

class NodeData {
public:
    QString id;
    QString topic;
    std::optional<NodeStyle> style;
    std::vector<NodePtr> children;
    std::vector<TagData> tags;
    std::vector<QString> icons;
    std::optional<QString> hyperLink;
    bool expanded = true;
    std::optional<LayoutDirection> direction;
    std::optional<ImageData> image;
    std::vector<ImageData> images;
    std::optional<Argb> branchColor;
    std::optional<QString> note;
    std::optional<NodeBindingData> binding;

    static NodePtr create(const QString &topic, NodeFields fields = {});
    // A random version-4 UUID in its 36-character form.
    static QString generateId();

    NodePtr copyWith(const NodeChanges &changes) const;
    // Like removeChild and updateChild, this is const and hands back a node, so the receiver stays
    // as it was. The caller has to keep the result and put it into copies of the ancestors, or the
    // edit is lost.
    NodePtr addChild(NodePtr child) const;
    NodePtr removeChild(const QString &childId) const;
    NodePtr updateChild(const QString &childId, NodePtr child) const;

    // `images` when not empty, else `image` alone, else nothing.
    std::vector<ImageData> effectiveImages() const;

    // Not defaulted, because the default would compare the children as shared pointers, by
    // address, and two equal trees built separately would differ.
    bool operator==(const NodeData &other) const;
    std::size_t hash() const;

    Json toJson() const;
    // Throws MindMapFormatError on a wrongly typed value or nesting deeper than kMaxDepth.
    static NodePtr fromJson(const Json &map, int depth = 0);

    static constexpr int kMaxDepth = 256;
};

// Node equality through pointers: the same pointer, or equal values.
bool sameNode(const NodePtr &a, const NodePtr &b);

class MindMapData {
public:
    // Null in a default-constructed document until a root is assigned.
    NodePtr nodeData;
    std::vector<ArrowData> arrows;
    std::vector<SummaryData> summaries;
    LayoutDirection direction = LayoutDirection::side;
    // The initializer is required: MindMapTheme has no default constructor, and without it
    // MindMapData could not be default-constructed.
    MindMapTheme theme = MindMapTheme::light();

    // The outer optional separates "not given" from a pointer that is itself null. The root has no
    // default argument, so a caller changing only later fields still has to pass an empty optional
    // first.
    MindMapData copyWith(std::optional<NodePtr> nodeData, std::optional<std::vector<ArrowData>> arrows = {},
                         std::optional<std::vector<SummaryData>> summaries = {},
                         std::optional<LayoutDirection> direction = {},
                         std::optional<MindMapTheme> theme = {}) const;

    bool operator==(const MindMapData &other) const;
    std::size_t hash() const;

    Json toJson() const;
    static MindMapData fromJson(const Json &map);
};

} // namespace mind_map
