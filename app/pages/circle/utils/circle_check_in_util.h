#pragma once

// Sends the daily check-in (or the make-up of a missed date) for the signed-in user and
// tells the program: the points balance goes into the cached user, then
// UserInfoUpdatedEvent and CircleCheckInChangedEvent (carrying the session generation
// of the request) are fired and the service's message is shown. A refusal shows its
// message; an account change while the request ran drops everything silently.

#include "entity/circle/circle_social_entities.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class CircleCheckInUtil {
public:
    static constexpr const char *kCheckedIn = "签到成功";
    static constexpr const char *kMadeUp = "补签成功";

    // Without `makeupDate` today's check-in; with it that date's make-up. The new
    // status, or none.
    static QCoro::Task<std::optional<CircleCheckInStatusEntity>> submit(std::optional<QString> makeupDate = std::nullopt);
};
