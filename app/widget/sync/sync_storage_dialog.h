#pragma once

// The notice that the account's cloud storage is full ("云同步空间不足"). It leads to
// the data sync dialog. At most one is open: while it is, further calls share its
// future. Nobody logged in gets none, and it closes itself when the account session
// changes.

#include <QCoro/QCoroTask>
#include <QString>

class SyncStorageDialog {
public:
    static constexpr const char *kTag = "sync-cloud-storage";

    // Completes when the notice has closed (at once while logged out).
    static QCoro::Task<void> show();
    static bool isShowing();
    // A notice is open or closing and its future not yet complete.
    static bool isPending();
};
