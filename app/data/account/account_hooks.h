#pragma once

// What the account session calls in other subsystems while a session begins or ends.
// Each hook is a slot with a harmless default: the owner of the real service assigns
// its own function once, at start-up (`Account::hooks().flushPendingSaves = ...`),
// without touching the account session. Tests put recording functions in.
//
// The defaults: nothing to flush, clear, drain, seal, close or connect; guest data
// cannot be merged yet (the merge reports that it is unavailable and keeps the
// guest's data and the login's intent for a later merge); no diagnostic snapshot; no
// local-data progress and no sync running. Closing the account database is real.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

// The two merge failures the account session tells apart.
// The guest's works could not be backed up before the merge.
class GuestBookBackupFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The guest copy seems to have been imported into this account before.
class GuestMigrationHistoryConflict : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The outcome of one guest merge. It never fails; a failure is carried in `error`.
struct GuestMigrationResult {
    // Cloud sync may run: true on success or when nothing was pending; after a failure
    // only when the account database passed its check.
    bool syncAllowed = true;
    // At least one merged copy was left unarchived.
    bool archivePending = false;
    std::exception_ptr error;
    QString stackTrace;
};

// The application-wide "working on local data" overlay.
struct LocalDataProgressValue {
    QString title;
    QString detail;
    qint64 current = 0;
    qint64 total = 0;
};

// The pet's closing step of an ending session: it drains the ending user's pet
// writing outbox while `stillEnding()` holds, and never fails.
using SessionEndStep = std::function<QCoro::Task<>(std::function<bool()> stillEnding)>;

struct AccountHooks {
    // PendingSaveUtil.flushAll: every editor's pending save lands in its database.
    std::function<QCoro::Task<>()> flushPendingSaves;
    // CorrectionSession.clearForAccountChange.
    std::function<QCoro::Task<>()> clearCorrectionForAccountChange;
    // PetWritingCoordinator.prepareSessionEnd: bound to the ending session when called.
    std::function<SessionEndStep()> preparePetSessionEnd;
    // The real-time channel.
    std::function<void()> closeSocket;
    std::function<void()> connectSocket;
    // The guest database, for the account of `userId`.
    std::function<QCoro::Task<>(qint64 userId)> sealGuestData;
    std::function<QCoro::Task<GuestMigrationResult>(bool captureGuest, qint64 userId)> migrateGuestData;
    std::function<QCoro::Task<bool>(qint64 userId)> hasPendingGuestMigration;
    // WriterDB.closeOnlineDB.
    std::function<QCoro::Task<>()> closeOnlineDB;
    // LocalDataProgress: show (a value) or hide (none) the overlay; whether it shows.
    std::function<void(std::optional<LocalDataProgressValue>)> setLocalDataProgress;
    std::function<bool()> localDataProgressBusy;
    // AppLockUtil.clear: both lock passwords emptied, lock type "none".
    std::function<QCoro::Task<>()> clearAppLock;

    static AccountHooks defaults();
};
