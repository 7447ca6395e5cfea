#pragma once

// The service's answer to the version check: whether a newer desktop version exists,
// how urgent it is and where to download it. The client compares no version numbers.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct VersionUpgradeEntity {
    static constexpr const char *jsonTypeName = "VersionUpgradeEntity";

    std::optional<qint64> id;
    std::optional<qint64> clientType;
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    std::optional<qint64> upgradeType;
    std::optional<QString> upgradePoint;
    std::optional<bool> hasUpdate;
    std::optional<QString> targetVersion;
    std::optional<qint64> updateType;
    std::optional<QString> updateMessage;
    std::optional<qint64> currentVersionStatus;
    std::optional<qint64> gateStatus;
    std::optional<QString> gateMessage;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static const core::JsonFields<VersionUpgradeEntity> &jsonFields();
    static VersionUpgradeEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const VersionUpgradeEntity &other) const = default;
};
