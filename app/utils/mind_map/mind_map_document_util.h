#pragma once

// Reads and rewrites the parts of a stored mind-map document that other data points
// into: node markers (tag objects whose className is "vrek-node-marker:<id>") and node
// bindings. A document is a JSON object whose root node is data.nodeData; nodes nest
// through their "children" lists. Nothing here throws: an unreadable document counts
// nothing and is never rewritten.
//
// The check, the count and the rewrites of marker tags and bindings read the text in one
// pass and splice the changed values into it: they answer as the parsed tree would (a
// repeated key, for one, counts by its last value), and a document written by `encode`
// comes back byte for byte as re-encoding it would give. The archive conversions work
// on the parsed tree.

#include <QHash>
#include <QSet>
#include <QString>

#include "core/json/json.h"

#include <functional>
#include <optional>

class MindMapDocumentUtil {
public:
    static constexpr const char *kMarkerPrefix = "vrek-node-marker:";

    static constexpr qsizetype kMaxDocumentBytes = 2'097'152;
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxNodes = 1000;
    // Past this many node levels a document is not read at all, so no rewrite (nor the
    // encoder, which recurses) ever meets a hostile depth.
    static constexpr int kMaxReadableDepth = 1000;

    // Whether a stored document is sound: at most 2 MiB of UTF-8, schemaVersion 1,
    // "template" and "style" texts of at most 50 code points when given, and a root
    // node at data.nodeData whose tree is at most 32 deep and 1000 nodes large, every
    // node with a unique non-blank "id" (at most 64 code points) and a text "topic" (at
    // most 500 visible characters), an optional "binding" object of type "chapter" or
    // "outline" with a non-blank "targetId" (at most 64 code points) and optional
    // "children", an array of objects.
    static bool isValidDocument(const QString &documentJson);

    // The parsed document when it is an object with an object at data.nodeData and
    // nests no deeper than kMaxReadableDepth node levels.
    static std::optional<nlohmann::ordered_json> parse(const QString &documentJson);
    // Whether a JSON text nests deeper than any readable document may (counted on the
    // text, without parsing it).
    static bool isTooDeep(const QString &documentJson);
    static QString encode(const nlohmann::ordered_json &document);
    // Visits every node of a parsed document depth first, each node before its
    // children, descending only into the objects of "children" arrays.
    static void forEachNode(nlohmann::ordered_json &document,
                            const std::function<void(nlohmann::ordered_json &node)> &visit);

    // Every binding object's `fromKey` (its text form; missing or null: the empty text)
    // looked up in `targets`: when found it is replaced by `toKey` holding the value,
    // otherwise the node loses its binding. Bindings that are not objects stay.
    static void rebindTargets(nlohmann::ordered_json &document, const char *fromKey, const char *toKey,
                              const QHash<QString, QString> &targets);

    // The archived form: every binding's "targetId" becomes the archive's "targetRef"
    // (`idToRef`), a binding to an id not in the map is removed; none when the document
    // cannot be read.
    static std::optional<QString> toArchiveJson(const QString &documentJson, const QHash<QString, QString> &idToRef);
    // Back from the archived form with the new book's ids (`refToId`); a binding whose
    // reference is unknown is removed. None when the document cannot be read.
    static std::optional<QString> fromArchiveJson(const QString &documentJson, const QHash<QString, QString> &refToId);
    // Removes "background", "color" and "fontWeight" from the node's "style" (and "style"
    // when left empty); whether any was there. A "style" that is not an object stays.
    static bool clearMarkerStyle(nlohmann::ordered_json &node);

    // Nodes carrying at least one marker in the set.
    static int countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);
    // The re-encoded document without those markers; none when nothing was removed.
    static std::optional<QString> clearNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);
    // Brings the markers in line with those the book knows (`idToName`: every marker id
    // of the book → its current name): a node keeps only its last known marker, whose
    // text becomes the current name; a node left without a marker loses the colours and
    // weight the marker gave it. The re-encoded document; none when nothing changed.
    static std::optional<QString> sanitizeNodeMarkers(const QString &documentJson,
                                                      const QHash<QString, QString> &idToName);
    // The re-encoded document without bindings to the target; none when none matched.
    static std::optional<QString> clearTargetBinding(const QString &documentJson, const QString &targetId);
    // The same for every target of the set, in one pass over the document.
    static std::optional<QString> clearTargetBinding(const QString &documentJson, const QSet<QString> &targetIds);
    // Every binding whose target is a key of `replacements` (old id → new id) points at
    // the new id instead; label and type stay. None when nothing was re-pointed.
    static std::optional<QString> replaceTargetBindings(const QString &documentJson,
                                                        const QHash<QString, QString> &replacements);
};
