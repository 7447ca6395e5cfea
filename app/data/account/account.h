#pragma once

// The process-wide account session: the bearer token, the cached user record, the
// session generation that numbers every login, logout and account switch, and the
// order in which such a change takes effect. It is the AccountSessionSource that the
// HTTP client and the writer databases read, so everything that captured an older
// generation sees itself as stale from the first moment of a change.
//
// A change of token runs in a fixed order: raise the generation and announce it, clear
// the correction state, flush the editors' pending saves into the ending user's
// database, drain the ending user's pet outbox, seal guest data the ending login
// still owes, store the new token, then close the real-time channel and the account
// database (and clear the app lock on a logout). A change that is cancelled, overtaken
// or fails on the way puts the previous session back; the generation never goes down.
//
// The token is a secret: it lives in a TokenStore (the desktop secret service, or an
// owner-only file), never in the settings store, a log line, an event or an exception
// text. The settings store keeps the user record ("user") and the guest-migration
// intent ("guestMigration.loginTokenHash.v1", a SHA-256 of the token).
//
// UI thread only. Every operation that changes the session runs through one queue,
// strictly one after another; a failure never stops the queue.

#include "core/async.h"
#include "data/account/account_hooks.h"
#include "data/local/account_session_source.h"
#include "entity/account/user_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TokenStore;

class Account final : public AccountSessionSource, public std::enable_shared_from_this<Account> {
public:
    // Settings keys.
    static constexpr const char *kTokenKey = "token"; // legacy: the token in the clear, moved out once
    static constexpr const char *kUserKey = "user";
    static constexpr const char *kMigrationIntentKey = "guestMigration.loginTokenHash.v1";

    static constexpr qint64 kRefreshTimeoutMs = 8000;

    // The process-wide session, created on first use; it installs itself as the
    // account session source.
    static Account &instance();
    static Account &_getInstance() { return instance(); }
    static std::shared_ptr<Account> instancePtr();

    // Where the token is kept (tests put in their own; the default tries the secret
    // service and falls back to the owner-only file). Set before loadCache.
    void setTokenStore(std::shared_ptr<TokenStore> store);
    TokenStore &tokenStore();
    // The neighbours' hooks; owners assign theirs at start-up.
    AccountHooks &hooks() { return m_hooks; }

    // ---- AccountSessionSource ----
    bool isLogin() const override;
    std::optional<qint64> userId() const override;
    std::optional<QString> token() const override { return m_token; }
    qint64 sessionGeneration() const override { return m_sessionGeneration; }

    // ---- state ----
    const std::optional<UserEntity> &user() const { return m_user; }
    qint64 userRevision() const { return m_userRevision; }
    bool sessionReady() const { return m_sessionReady; }
    bool accountDataReady() const { return m_accountDataReady; }
    std::optional<qint64> lastReadyGeneration() const { return m_lastReadyGeneration; }
    qint64 loginAttempt() const { return m_loginAttempt; }
    std::optional<QString> guestMigrationError() const { return m_guestMigrationError; }
    std::optional<QString> guestMigrationWarning() const { return m_guestMigrationWarning; }
    bool syncAllowed() const { return m_syncAllowed; }
    bool guestDataBlocked() const { return m_guestDataBlocked; }
    bool guestMergeRunning() const { return m_guestMergeRunning; }
    bool isClearing() const { return m_clearing.has_value(); }

    // ---- derived tests ----
    bool isExistsToken() const { return m_token && !m_token->isEmpty(); }
    bool canOpenLocalContent() const;
    bool canSyncAccountData() const;
    // The session of `generation` is the current one and is established (logged out,
    // or logged in with its user record loaded). What account-bound controllers ask
    // before they trust data loaded for a generation.
    bool isReadyForGeneration(qint64 generation) const
    {
        return generation == m_sessionGeneration && m_sessionReady;
    }
    // The same for the current generation.
    bool isSessionReadyNow() const { return m_sessionReady; }
    bool isVipActive() const;
    // A member end time as the service writes it (ISO 8601, or "yyyy-MM-dd HH:mm[:ss]"
    // in local time), in milliseconds since the epoch; none when it does not read as one.
    static std::optional<qint64> parseVipEndAt(const QString &text);
    bool _hasGuestMigrationIntent() const;
    bool _isCurrentSession(qint64 generation, std::optional<qint64> userId) const;
    // Lowercase hex SHA-256 of the token's UTF-8 bytes.
    static QString _migrationTokenHash(const QString &token);

    // ---- operations ----
    // Start-up: the stored token and user record; a session needs both.
    QCoro::Task<> loadCache();
    // The token store did not answer at start-up (an error, or no reply in time), so this
    // guest run does not know whether a login is stored: what belongs to a login (the
    // app lock) is kept, not cleared. False once the run logs in or out.
    bool isTokenUnknown() const { return m_tokenUnknown; }
    // The generation of the session `token` now has, or none (empty token, an attempt
    // that is no longer the newest, an abandoned change). Errors of the change reach
    // the caller after the previous session was restored.
    QCoro::Task<std::optional<qint64>> saveToken(QString token, qint64 attempt);
    // Logs out; with `expectedGeneration`, only while that session is current.
    QCoro::Task<> clear(std::optional<qint64> expectedGeneration = std::nullopt);
    // Fetches and stores the user record: none on success, else why not.
    QCoro::Task<std::optional<QString>> updateUserInfo(bool isLogin = false,
                                                       std::function<QCoro::Task<>()> onLoginConfirmed = {});
    // A bounded (8 s), error-free refresh of the user record.
    QCoro::Task<> refreshUserInfo();
    // The guest merge for the current session: true when data was merged.
    QCoro::Task<bool> mergeData(bool captureGuest = true);
    QCoro::Task<> restorePendingGuestData();
    QCoro::Task<> waitForGuestMigration();
    QCoro::Task<> updateLocalGold(qint64 gold, std::optional<qint64> expectedRevision = std::nullopt);
    // `item` none removes the slot. With `generation`, only while that session is the
    // current one: an equip of an account that has been left is never written onto the
    // next account's user.
    QCoro::Task<> updateLocalEquippedDecoration(QString slotKey, std::optional<core::Json> item,
                                                std::optional<qint64> generation = std::nullopt);
    // Reports this device to the service: none when it is in order, else the message.
    QCoro::Task<std::optional<QString>> checkDeviceStatus();

    qint64 beginLoginAttempt() { return ++m_loginAttempt; }
    void cancelLoginAttempt(qint64 attempt)
    {
        if (attempt == m_loginAttempt) ++m_loginAttempt;
    }

    ~Account() override;

private:
    Account();

    template<typename T>
    QCoro::Task<T> mutateSession(std::function<QCoro::Task<T>()> operation);

    QCoro::Task<bool> changeSession(std::optional<QString> newToken, std::optional<qint64> loginAttempt);
    QCoro::Task<bool> keepSameToken(QString token, std::optional<qint64> loginAttempt);
    bool stillRequested(std::optional<qint64> loginAttempt) const
    {
        return !loginAttempt || *loginAttempt == m_loginAttempt;
    }
    void restoreSession(qint64 generation, bool accountDataReadyBefore, bool sessionReadyBefore);
    void publishSessionReady(bool notifyUserInfo = true);
    QCoro::Task<> clearQueued(std::optional<qint64> expectedGeneration);
    QCoro::Task<std::optional<QString>> requestUserInfo(qint64 generation, QString token, bool isLogin,
                                                        std::function<QCoro::Task<>()> onLoginConfirmed);
    bool isSameSession(qint64 generation, const QString &token) const;
    QCoro::Task<> saveUser(UserEntity record, qint64 generation);
    QCoro::Task<bool> runMerge(qint64 generation, qint64 userId, bool captureGuest);
    QCoro::Task<bool> mergeAfter(core::Completer<bool> running, qint64 generation, qint64 userId);

    // Persisted values.
    // The persisted session: the token (its store) and the settings keys "user" (none:
    // left as it is) and the migration intent.
    struct SessionValues {
        QString token;
        std::optional<QString> userJson;
        QString intentHash;
    };
    // Writes `next`: the token first, then the settings in one call. When the settings
    // call fails, `before` is written back to both (a failed settings write stays in
    // the store's memory and would otherwise reach the disk later).
    QCoro::Task<> writeSession(SessionValues next, SessionValues before);
    std::shared_ptr<TokenStore> tokenStorePtr();
    QString storedIntent() const;

    std::shared_ptr<TokenStore> m_tokenStore;
    AccountHooks m_hooks;

    std::optional<QString> m_token;
    std::optional<UserEntity> m_user;
    qint64 m_sessionGeneration = 0;
    qint64 m_userRevision = 0;
    bool m_sessionReady = true;
    bool m_accountDataReady = true;
    std::optional<qint64> m_lastReadyGeneration;
    std::optional<core::Completer<void>> m_clearing;
    quint64 m_clearingSerial = 0;
    std::optional<core::Completer<void>> m_mutationTail;
    quint64 m_mutationSerial = 0;
    std::optional<core::Completer<bool>> m_mergeOperation;
    std::optional<qint64> m_mergeGeneration;
    bool m_mergeCapturesGuest = false;
    quint64 m_mergeSerial = 0;
    // Capturing merges queued behind a running non-capturing one (waitForGuestMigration
    // waits for them too).
    std::map<quint64, core::Completer<bool>> m_mergeFollowUps;
    quint64 m_mergeFollowUpSerial = 0;
    qint64 m_loginAttempt = 0;
    std::optional<QString> m_guestMigrationError;
    std::optional<QString> m_guestMigrationWarning;
    bool m_syncAllowed = true;
    bool m_tokenUnknown = false;
    bool m_guestDataBlocked = false;
    bool m_guestMergeRunning = false;
    std::optional<core::Completer<std::optional<QString>>> m_userInfoRequest;
    std::optional<std::pair<qint64, QString>> m_userInfoRequestKey;
    quint64 m_userInfoSerial = 0;
};
