#pragma once

// A book's own mind-map node markers, as stored in the book's mindMapMarkerJson:
//   {"version":1,"items":[{"id","name","color","styleVersion","sort"}…],"deletedIds":[…]}
// Besides them every book knows the four built-in markers. Decoding never fails: an
// unusable text gives the empty configuration and an unusable item is dropped alone,
// so a damaged configuration can at worst make markers disappear, never stop a sync.
// Configurations and definitions are values: every operation returns a new one.

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One marker: its name, its base colour (the swatch, and what the configuration stores)
// and the colours a marked node takes on a light and on a dark canvas.
struct MindMapNodeMarkerDefinition {
    QString id;
    QString name;
    QColor color;
    QColor lightFill;
    QColor lightText;
    QColor darkFill;
    QColor darkText;
    int fontWeight = 500; // 100 … 900
    qint64 sort = 0;

    bool operator==(const MindMapNodeMarkerDefinition &) const = default;

    // A custom marker; every other colour is derived from the opaque base colour.
    static MindMapNodeMarkerDefinition custom(const QColor &color, const QString &id, const QString &name,
                                              qint64 sort);
    // 主线, 支线, 伏笔, 待完善, in this order, with their own fixed colours.
    static const QList<MindMapNodeMarkerDefinition> &builtins();
};

class MindMapNodeMarkerConfig {
public:
    static constexpr int kMaxCustomMarkers = 10;
    static constexpr int kMaxNameLength = 10;

    // The custom markers in display order (by sort, then id).
    QList<MindMapNodeMarkerDefinition> items;
    // Custom ids that were deleted, in the order they were deleted.
    QStringList deletedIds;

    bool operator==(const MindMapNodeMarkerConfig &) const = default;

    static MindMapNodeMarkerConfig decode(const QString &text);
    // Compact JSON; each item's sort is written as its position, colours upper case.
    QString encode() const;

    // Why a custom marker of that name cannot be added ("请输入标记名称", "名称不能超过10个字",
    // "名称不能包含换行或控制字符", "标记名称不能重复", "每本书最多创建10个自定义标记"); none
    // when it can.
    std::optional<QString> validateNewName(const QString &name) const;
    // This configuration with a new custom marker (fresh id, trimmed name, opaque colour)
    // appended. Throws ArgumentError carrying validateNewName's message when refused.
    MindMapNodeMarkerConfig addCustom(const QString &name, const QColor &color) const;
    // This configuration without that custom marker and with its id recorded as deleted
    // (even when no item had it); unchanged for an id that is not a custom id.
    MindMapNodeMarkerConfig deleteCustom(const QString &id) const;

    // The built-in markers, in their fixed order: id → name.
    static const QList<QPair<QString, QString>> &builtinMarkers();
    static bool isCustomId(const QString &id);

    // Every marker id the book knows (built-in ones, then this configuration's) → its
    // current name.
    QHash<QString, QString> markerNames() const;
};
