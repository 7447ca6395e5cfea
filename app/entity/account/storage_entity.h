#pragma once

// The account's cloud storage usage in SP. A key missing from the reply leaves its
// value unset; readers show an unset value as unknown rather than as 0.

#include "core/json/json_fields.h"

#include <optional>

struct StorageEntity {
    static constexpr const char *jsonTypeName = "StorageEntity";

    std::optional<qint64> usedSP;     // storage in use
    std::optional<qint64> totalSP;    // the quota
    std::optional<qint64> expungedSP; // still held by deleted records

    static const core::JsonFields<StorageEntity> &jsonFields();
    static StorageEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const StorageEntity &other) const = default;
};
