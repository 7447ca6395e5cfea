#pragma once

// What the sync engine adds to its enumerations (declared with the app-wide events):
// the text form of every value, the two flags a failure takes from its error kind, and
// the outcomes of two steps of the engine's push.
//
// The text form is the enumeration's name, a dot and the value's name
// ("SyncStatus.error"); log lines write the value's name alone (enumName).

#include <QString>

enum class SyncStatus;
enum class SyncDataDirection;
enum class SyncDataCategory;
enum class SyncTriggerSource;
enum class SyncErrorKind;

// Outcome of one batch of the mind-map push.
enum class _MindMapPushBatchStatus { success, restart, error };
// Outcome of the repair of identities the service refused after a push.
enum class _IdentityRepairStatus { repaired, failed, notConflict };

class SyncEnums {
public:
    static QString text(SyncStatus value);
    static QString text(SyncDataDirection value);
    static QString text(SyncDataCategory value);
    static QString text(SyncTriggerSource value);
    static QString text(SyncErrorKind value);
    static QString text(_MindMapPushBatchStatus value);
    static QString text(_IdentityRepairStatus value);

    static QString name(_MindMapPushBatchStatus value);
    static QString name(_IdentityRepairStatus value);

    // A failure of this kind may simply be tried again.
    static bool canRetry(SyncErrorKind kind);
    // A failure of this kind needs the user to do something before a retry helps.
    static bool requiresInteraction(SyncErrorKind kind);
};
