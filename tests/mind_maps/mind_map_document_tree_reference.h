#pragma once

// The check and the rewrites of stored mind-map documents answered through a parsed tree:
// plain and slow, the reference the one-pass reader of the application is held against.

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace mind_map_tree_reference {

bool isValidDocument(const QString &documentJson);
std::optional<QString> sanitizeNodeMarkers(const QString &documentJson, const QHash<QString, QString> &idToName);
std::optional<QString> clearTargetBinding(const QString &documentJson, const QSet<QString> &targetIds);
std::optional<QString> replaceTargetBindings(const QString &documentJson, const QHash<QString, QString> &replacements);
int countNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);
std::optional<QString> clearNodeMarkers(const QString &documentJson, const QSet<QString> &markerIds);

} // namespace mind_map_tree_reference
