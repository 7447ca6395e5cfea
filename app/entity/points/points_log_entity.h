#pragma once

// One change of the user's points, as a line of the points log shows it. Every field
// stays absent until a JSON key sets it.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct PointsLogEntity {
    static constexpr const char *jsonTypeName = "PointsLogEntity";

    std::optional<qint64> id;
    std::optional<qint64> userId;
    // Above 0 points gained; otherwise points spent or removed.
    std::optional<qint64> changeValue;
    std::optional<QString> reason;
    std::optional<QString> createdAt;

    static const core::JsonFields<PointsLogEntity> &jsonFields();
    static PointsLogEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const PointsLogEntity &other) const = default;
};
