#pragma once

// The membership display of a user as the community's author summary carries it
// under "vip": the level's name, its icon (two addresses) and the level number.
// Every field may be absent; screens take level 0 and `iconUrl`, else `icon`.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct VipLevelEntity {
    static constexpr const char *jsonTypeName = "VipLevelEntity";

    std::optional<QString> name;
    std::optional<QString> icon;
    std::optional<QString> iconUrl;
    std::optional<qint64> level;

    // `iconUrl` when it is not blank, else `icon` when that is not, else empty; trimmed.
    QString iconAddress() const;

    static const core::JsonFields<VipLevelEntity> &jsonFields();
    static VipLevelEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const VipLevelEntity &other) const = default;
};
