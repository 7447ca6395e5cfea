#pragma once

// The notice that the account's cloud storage is full ("云同步空间不足"). At most one
// is open at a time, only while someone is logged in, and it closes itself when the
// account session changes. The data sync dialog it leads to is not part of this build,
// so the notice only informs.

#include <QString>

class SyncStorageDialog {
public:
    static constexpr const char *kTag = "sync-cloud-storage";

    static void show();
    static bool isShowing();
};
