#pragma once

// The promotion the service wants shown at start-up: a portrait picture with an
// optional jump, a display window, a client family and a display frequency.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct LaunchPromotionEntity {
    static constexpr const char *jsonTypeName = "LaunchPromotionEntity";

    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> promotionType;
    std::optional<QString> imageUrl;
    std::optional<QString> jumpType;
    std::optional<QString> linkUrl;
    std::optional<QString> jumpTarget;
    std::optional<QString> jumpParams;
    std::optional<qint64> autoCloseSeconds;
    std::optional<qint64> showFrequency;
    std::optional<qint64> showIntervalHours;
    std::optional<QString> visibleClients;
    std::optional<QString> startAt;
    std::optional<QString> endAt;
    std::optional<QString> status;
    std::optional<qint64> priority;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static const core::JsonFields<LaunchPromotionEntity> &jsonFields();
    static LaunchPromotionEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const LaunchPromotionEntity &other) const = default;
};
