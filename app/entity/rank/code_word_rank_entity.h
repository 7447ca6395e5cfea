#pragma once

// One entry of the service's writing rank: who, with how many words in the period, and
// the decorations they wear. Every field is absent unless the service sent it.

#include "entity/decoration/decoration_item_entity.h"

#include "core/json/json_fields.h"

#include <QMap>
#include <QString>

#include <optional>

struct CodeWordRankEntity {
    static constexpr const char *jsonTypeName = "CodeWordRankEntity";

    std::optional<qint64> userId;
    std::optional<QString> avatar;
    std::optional<bool> avatarAvailable;
    std::optional<QString> gender;
    std::optional<QString> nick;
    std::optional<bool> vipActive;
    std::optional<QString> vipIcon;
    std::optional<qint64> wordCount;
    std::optional<QMap<QString, DecorationItemEntity>> decorationMap;

    // The item in the "avatar_frame" slot, or none.
    std::optional<DecorationItemEntity> avatarFrame() const;

    static const core::JsonFields<CodeWordRankEntity> &jsonFields();
    static CodeWordRankEntity fromJson(const core::Json &map);
    // The eight plain keys in table order, then "decorationMap"; absent fields are left out.
    core::Json toJson() const;
};
