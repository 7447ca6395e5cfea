#pragma once

// Sends the daily check-in (or the make-up of a missed date) for the signed-in user and
// tells the program: the points balance goes into the cached user, then
// UserInfoUpdatedEvent and CircleCheckInChangedEvent (carrying the session generation
// of the request) are fired and the service's message is shown. A refusal shows its
// message; an account change while the request ran drops everything silently. A
// check-in whose answer never came, or came without a status, is not known to have
// failed: the status is read again and announced the same way.

#include "entity/circle/circle_social_entities.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class CircleCheckInUtil {
public:
    static constexpr const char *kCheckedIn = "签到成功";
    static constexpr const char *kMadeUp = "补签成功";
    // The answer never came, or came without a status: the status is read again.
    static constexpr const char *kOutcomeUnknown = "签到结果未知，正在刷新签到状态";
    static constexpr const char *kUnreadable = "签到结果读取失败，正在刷新签到状态";

    // Without `makeupDate` today's check-in; with it that date's make-up. The new
    // status, or none.
    static QCoro::Task<std::optional<CircleCheckInStatusEntity>> submit(std::optional<QString> makeupDate = std::nullopt);
};
