#pragma once

// One decoration as the service sends it: an avatar frame, a badge beside the name or
// the bubble of the user's bullet comments in writing rooms. The equipped ones of a
// user travel under "decorationMap" (type key → item) in every user record.

#include "core/json/json_fields.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

struct DecorationItemEntity {
    static constexpr const char *jsonTypeName = "DecorationItemEntity";

    std::optional<qint64> id;
    std::optional<QString> itemCode;
    std::optional<QString> itemName;
    std::optional<QString> itemType;
    std::optional<QString> assetFormat;
    std::optional<QString> renderMode;
    std::optional<QString> iconUrl;
    std::optional<QString> previewUrl;
    std::optional<QString> resourceUrl;
    std::optional<QString> configJson;
    std::optional<QString> description;
    bool owned = false;
    bool equipped = false;
    bool expired = false;
    std::optional<QString> expireAt;

    // The first of the resource, preview and icon addresses that is not blank, trimmed.
    QString displayUrl() const;
    // `configJson` when it holds a JSON object; empty otherwise.
    QVariantMap configMap() const;

    // Type key → item for every entry of an object whose value is an object; none for
    // anything that is not an object.
    static std::optional<QMap<QString, DecorationItemEntity>> parseMap(const core::Json &raw);

    static const core::JsonFields<DecorationItemEntity> &jsonFields();
    static DecorationItemEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const DecorationItemEntity &other) const = default;
};

// The decoration types in their display order.
struct DecorationType {
    static constexpr const char *kAvatarFrame = "avatar_frame";
    static constexpr const char *kBadge = "badge";
    static constexpr const char *kDanmakuBubble = "danmaku_bubble";

    QString key;
    QString name;

    static const QList<DecorationType> &all();
    static bool isKnown(const QString &key);
    // The display name ("头像框", "徽章", "弹幕气泡"); empty for an unknown key.
    static QString nameOf(const QString &key);
};
