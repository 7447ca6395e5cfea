/*
 * Looks the notification's route name up in a fixed table and reads the id parameter named there;
 * an unlisted name, or an id that is missing or unusable, gives the default route, which is home
 * without a target.
 */
#include "pages/youth/notifications/youth_notification_route.h"

#include "entity/youth_home/youth_notification_entity.h"
#include "utils/lenient_int.h"

YouthNotificationRoute YouthNotificationRoute::resolve(const YouthNotificationEntity &notification)
{
    struct Row {
        const char *routeName;
        const char *parameter;
        YouthNotificationDestination destination;
    };
    static constexpr Row table[] = {
        {"youth_home_right_detail", "rightId", YouthNotificationDestination::right},
        {"youth_home_registration_detail", "registrationId", YouthNotificationDestination::registration},
        {"youth_home_content_detail", "contentId", YouthNotificationDestination::content},
        {"youth_home_venue_detail", "venueId", YouthNotificationDestination::venue},
    };
    for (const Row &row : table) {
        if (notification.routeName != QLatin1String(row.routeName)) continue;
        const core::Json &params = notification.routeParams;
        if (!params.is_object()) return {};
        const auto it = params.find(row.parameter);
        if (it == params.end()) return {};
        const std::optional<qint64> id = lenientInt(*it);
        // Ids count from 1: a parameter of 0 or -3 leads home even though the route name matched,
        // as does one that lenientInt cannot read.
        if (!id || *id <= 0) return {};
        return {row.destination, *id};
    }
    return {};
}
