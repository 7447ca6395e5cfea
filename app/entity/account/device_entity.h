#pragma once

// One device on which the account has logged in, as the device list sends it.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct DeviceEntity {
    static constexpr const char *jsonTypeName = "DeviceEntity";

    std::optional<qint64> id;
    std::optional<qint64> userId;
    std::optional<QString> name;
    std::optional<QString> uuid; // the device id the device reported at login
    std::optional<QString> status;
    std::optional<QString> platform;
    std::optional<QString> lastLoginAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static const core::JsonFields<DeviceEntity> &jsonFields();
    static DeviceEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const DeviceEntity &other) const = default;
};
