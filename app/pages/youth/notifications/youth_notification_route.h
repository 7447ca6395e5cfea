#pragma once

// Where a youth notification leads: its route name picks the kind of detail, and the
// route's parameter (read leniently) the item. Anything unknown or unusable leads home.

#include <QtGlobal>

#include <optional>

struct YouthNotificationEntity;

enum class YouthNotificationDestination { right, registration, content, venue, home };

struct YouthNotificationRoute {
    YouthNotificationDestination destination = YouthNotificationDestination::home;
    // Absent for home.
    std::optional<qint64> targetId;

    static YouthNotificationRoute resolve(const YouthNotificationEntity &notification);
    bool operator==(const YouthNotificationRoute &other) const = default;
};
