#pragma once

// Reads and rewrites the parts of a stored mind-map document that other data points
// into: node markers (tag objects whose className is "vrek-node-marker:<id>") and node
// bindings. A document is a JSON object whose root node is data.nodeData; nodes nest
// through their "children" lists. Nothing here throws: an unreadable document counts
// nothing and is never rewritten.

#include <QSet>
#include <QString>

#include "core/json/json.h"

#include <optional>

class MindMapDocumentUtil {
public:
    static constexpr const char *kMarkerPrefix = "vrek-node-marker:";

    // The parsed document when it is an object with an object at data.nodeData.
    static std::optional<nlohmann::ordered_json> parse(const QString &documentJson);
    static QString encode(const nlohmann::ordered_json &document);

    // Nodes carrying at least one marker in the set.
    static int countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);
    // The re-encoded document without those markers; none when nothing was removed.
    static std::optional<QString> clearNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);
    // The re-encoded document without bindings to the target; none when none matched.
    static std::optional<QString> clearBindings(const QString &documentJson, const QString &targetId);
    // The same for every target of the set, in one pass over the document.
    static std::optional<QString> clearBindings(const QString &documentJson, const QSet<QString> &targetIds);
};
