#pragma once

// A book's own mind-map node markers, as stored in the book's mindMapMarkerJson:
//   {"version":1,"items":[{"id","name","color","styleVersion","sort"}…],"deletedIds":[…]}
// Besides them every book knows the four built-in markers. Decoding never fails: an
// unusable text gives the empty configuration and an unusable item is dropped alone,
// so a damaged configuration can at worst make markers disappear, never stop a sync.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct MindMapNodeMarkerItem {
    QString id;    // "custom:" + a hyphenated UUID
    QString name;  // trimmed, 1 to 10 visible characters
    QString color; // "#RRGGBB", upper case
    qint64 sort = 0;
};

class MindMapNodeMarkerConfig {
public:
    static constexpr int kMaxCustomMarkers = 10;
    static constexpr int kMaxNameLength = 10;

    // The custom markers in display order (by sort, then id).
    QList<MindMapNodeMarkerItem> items;
    // Custom ids that were deleted, in the order they were deleted.
    QStringList deletedIds;

    static MindMapNodeMarkerConfig decode(const QString &text);
    // Compact JSON; each item's sort is written as its position.
    QString encode() const;

    // The built-in markers, in their fixed order: id → name.
    static const QList<QPair<QString, QString>> &builtinMarkers();
    static bool isCustomId(const QString &id);

    // Every marker id the book knows (built-in ones, then this configuration's) → its
    // current name.
    QHash<QString, QString> markerNames() const;
};
