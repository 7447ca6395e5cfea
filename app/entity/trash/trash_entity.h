#pragma once

// An erasure received from the service's trash pull. Every field may be missing.

#include "core/json/json_fields.h"

#include <optional>

struct TrashEntity {
    static constexpr const char *jsonTypeName = "TrashEntity";

    std::optional<QString> dataId;
    std::optional<QString> dataType; // a kind code; a number sent by the service becomes its decimal text
    std::optional<qint64> usn;

    static const core::JsonFields<TrashEntity> &jsonFields();
    static TrashEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
