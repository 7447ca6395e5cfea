#pragma once

// The version check: asks the service whether a newer desktop version exists and shows
// the upgrade dialog, a toast or nothing. The service decides; the client compares no
// version numbers. Runs 2 s after the main page opens and from "检查更新".

#include "entity/version/version_upgrade_entity.h"

#include <QCoro/QCoroTask>

class UpgradeUtil {
public:
    static constexpr int kDesktopClientType = 3;

    // Starts the check and returns at once.
    static void checkVersionUpgrade(bool isManual = false);
    // The check itself (completes once its dialog is shown or its toast has gone).
    static QCoro::Task<> runVersionCheck(bool isManual);

    // "updateType", 1 when absent.
    static int urgencyOf(const VersionUpgradeEntity &entity);
};
