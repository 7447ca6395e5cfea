#pragma once

// The start-up promotion: asks the service for the current promotion of the desktop
// family and shows it when it is valid now, its display frequency allows it and its
// picture loads within 5 seconds. The only state is the display record in the
// settings store ("launchPromotionDisplayed_<id>_<stamp>": the last display, ms).

#include "entity/launch_promotion/launch_promotion_entity.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSize>

class LaunchPromotionUtil {
public:
    static constexpr const char *kRecordPrefix = "launchPromotionDisplayed_";
    static constexpr qint64 kPreloadTimeoutMs = 5000;

    // The whole flow; completes when the dialog has been shown or the flow gave up.
    static QCoro::Task<> showCurrentPromotion(QSize windowSize, double devicePixelRatio);

    // The rules, apart for checking.
    static bool isDisplayable(const LaunchPromotionEntity &entity, const QDateTime &now);
    static bool isInDisplayWindow(const LaunchPromotionEntity &entity, const QDateTime &now);
    static bool isVisibleToThisClient(const LaunchPromotionEntity &entity);
    static QString recordKey(const LaunchPromotionEntity &entity);
    // "showFrequency", 2 when absent.
    static int frequencyOf(const LaunchPromotionEntity &entity);
    // Whether the frequency allows a display at `nowMs` after one at `recordedMs` (0:
    // never shown).
    static bool isAllowedByFrequency(const LaunchPromotionEntity &entity, qint64 recordedMs, qint64 nowMs);
};
