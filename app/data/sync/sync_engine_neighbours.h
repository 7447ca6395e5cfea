#pragma once

// What the sync engine needs of the parts around it, in one place: the account
// session (who is logged in, the session generation, the readiness flags and what a
// guest-data merge left behind), the flush of every editor's pending saves, and the
// content-visibility sync. The production set reads what exists in this build; tests
// drive their own.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// How one content-visibility sync ended: `error` is its text for the user when it
// did not succeed.
struct ContentVisibilityRunOutcome {
    bool ok = false;
    QString error;
};

class SyncEngineNeighbours {
public:
    virtual ~SyncEngineNeighbours() = default;

    // ---- the account session -------------------------------------------------------
    virtual bool isLogin() const = 0;
    // The cached user's id; none when no user is cached.
    virtual std::optional<qint64> userId() const = 0;
    // Raised by every login, logout and account switch.
    virtual qint64 sessionGeneration() const = 0;
    // The session is established: logged out, or logged in with the user loaded.
    virtual bool isSessionReady() const = 0;
    // The session's local data may be opened: no guest-data merge is owed or running.
    virtual bool isAccountDataReady() const = 0;
    // Both flags, and no local-data progress showing.
    virtual bool canOpenLocalContent() const;
    // Logged in, local content may be opened, no guest merge runs, and the account's
    // data is allowed to sync.
    virtual bool canSyncAccountData() const = 0;

    // A guest-data merge into the account is under way.
    virtual bool isGuestMergeRunning() const { return false; }
    // The two notices a guest-data merge may leave: its failure, and tidying it could
    // not finish. None when nothing is pending.
    virtual std::optional<QString> guestMigrationError() const { return std::nullopt; }
    virtual std::optional<QString> guestMigrationWarning() const { return std::nullopt; }
    // Resumes a guest-data merge the login still owes; failures stay in the notices.
    virtual QCoro::Task<void> restorePendingGuestData() { co_return; }
    // The account wants its guest-data dialog shown (once per run after a login), and
    // showing it.
    virtual bool wantsGuestMigrationFeedback() const { return false; }
    virtual void showGuestMigrationFeedback() {}

    // ---- editors -------------------------------------------------------------------
    // Saves everything the open editors hold: every registered pending save, then the
    // editor's writing statistics. Failures pass to the caller.
    virtual QCoro::Task<void> flushPendingSaves() = 0;

    // ---- content visibility --------------------------------------------------------
    // Starts one content-visibility sync (pull only) without waiting for it.
    virtual void startContentVisibilitySync() = 0;
    // One content-visibility sync, uploading pending changes when `push`, awaited by
    // the content sync after its own pull, push and second pull.
    virtual QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool push) = 0;

    // The account session (Account), its pending-save flush, and the
    // content-visibility sync.
    static std::shared_ptr<SyncEngineNeighbours> production();
};
