#pragma once

// What the sync engine needs of the parts around it, in one place: the account
// session (who is logged in, the session generation and the readiness flags), the
// flush of every editor's pending saves, and the start of a content-visibility sync.
// The production set reads what exists in this build; tests drive their own.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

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

    // ---- editors -------------------------------------------------------------------
    // Saves everything the open editors hold: every registered pending save, then the
    // editor's writing statistics. Failures pass to the caller.
    virtual QCoro::Task<void> flushPendingSaves() = 0;

    // ---- content visibility --------------------------------------------------------
    // Starts one content-visibility sync (pull only) without waiting for it.
    virtual void startContentVisibilitySync() = 0;

    // The account session (Account), its pending-save flush, and the
    // content-visibility sync.
    static std::shared_ptr<SyncEngineNeighbours> production();
};
