/*
 * Holds the login session (token, user record, generation number) and carries it through login,
 * refresh, guest-data merge and logout. After start-up, token changes, user record saves and
 * merges pass through one queue, mutateSession, so they do not overlap; network requests run
 * outside it. A session change raises m_sessionGeneration, and coroutines compare the generation,
 * token or login attempt they started with after a wait. A login goes from saveToken, which leaves
 * the session not ready, through updateUserInfo, which stores the record and announces readiness,
 * to mergeData. Sockets, databases and pending saves are reached through m_hooks.
 */
#include "data/account/account.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "data/account/token_store.h"
#include "data/http/http.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

// Shared ownership lets a coroutine that holds shared_from_this() finish on this object after the
// slot has been reset.
std::shared_ptr<Account> &accountSlot()
{
    static std::shared_ptr<Account> account;
    return account;
}

const bool kAccountReset = core::registerSingletonReset([] {
    auto &account = accountSlot();
    if (!account) return;
    // Uninstalled only if this account is still the session source; another one installed since
    // then stays.
    if (&AccountSessionSource::current() == account.get()) AccountSessionSource::install(nullptr);
    account.reset();
});

const QString kNotLoggedIn = QStringLiteral("您还未登陆");
const QString kSessionUpdating = QStringLiteral("登录状态正在更新");
const QString kSessionChanged = QStringLiteral("登录状态已变更");
const QString kInvalidUser = QStringLiteral("登录账号信息无效，请重试");
const QString kGuestRestoreFailed = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A settings text read without surprises: a missing key, a closed store or a value of
// another type read as empty text.
QString storedText(const char *name)
{
    if (!HiveUtil::isOpen()) return QString();
    const auto value = HiveUtil().value(key(name));
    if (!value || value->type() != HiveValue::Type::String) return QString();
    return std::get<QString>(value->storage());
}

// Waits for `source`, at most `timeoutMs` of scheduler time: none when the time ran
// out (the source goes on by itself); its failure is rethrown.
QCoro::Task<> relayCompletion(core::Completer<std::optional<QString>> source, core::Completer<bool> finished)
{
    try {
        co_await source;
    } catch (...) {
        // The waiter reads the failure from the source itself.
    }
    finished.complete(true);
}

// The outer optional tells whether the source finished in time, the inner one is the source's own
// value, which may be empty. A timeout therefore reads as an empty outer value, and a finished
// source without a message as an outer value holding an empty inner one.
QCoro::Task<std::optional<std::optional<QString>>> awaitAtMost(core::Completer<std::optional<QString>> source,
                                                               qint64 timeoutMs)
{
    core::Completer<bool> finished;
    core::spawnDetached(relayCompletion(source, finished), QStringLiteral("Account.awaitAtMost"));
    core::TimerHandle timer =
        core::Scheduler::instance().after(timeoutMs, [finished]() mutable { finished.complete(false); });
    const bool done = co_await finished;
    timer.cancel();
    if (!done) co_return std::nullopt;
    // The source has finished here, so this does not wait for it; it hands over the value or
    // rethrows the failure that the relay swallowed.
    std::optional<QString> value = co_await source;
    co_return std::optional<std::optional<QString>>(value);
}

// Lets a detached task report through a completer, so a waiter can walk away while the task runs
// to its end.
QCoro::Task<> settleInto(QCoro::Task<std::optional<QString>> task, core::Completer<std::optional<QString>> into)
{
    try {
        std::optional<QString> value = co_await std::move(task);
        into.complete(value);
    } catch (...) {
        into.fail(std::current_exception());
    }
}

enum class MergeFailure { other, bookBackup, historyConflict };

MergeFailure classify(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GuestBookBackupFailure &) {
        return MergeFailure::bookBackup;
    } catch (const GuestMigrationHistoryConflict &) {
        return MergeFailure::historyConflict;
    } catch (...) {
        return MergeFailure::other;
    }
}

} // namespace

// ---- the singleton ---------------------------------------------------------------

Account &Account::instance()
{
    return *instancePtr();
}

std::shared_ptr<Account> Account::instancePtr()
{
    auto &account = accountSlot();
    if (!account) {
        // Owned by a shared_ptr from the start, as the member coroutines call shared_from_this().
        account = std::shared_ptr<Account>(new Account());
        AccountSessionSource::install(account);
    }
    return account;
}

Account::Account() : m_hooks(AccountHooks::defaults())
{
    LogUtil::d(QStringLiteral("初始化Account"));
}

Account::~Account() = default;

void Account::setTokenStore(std::shared_ptr<TokenStore> store)
{
    m_tokenStore = std::move(store);
}

std::shared_ptr<TokenStore> Account::tokenStorePtr()
{
    if (!m_tokenStore) m_tokenStore = TokenStoreChoice::production();
    return m_tokenStore;
}

TokenStore &Account::tokenStore()
{
    return *tokenStorePtr();
}

// ---- derived tests ---------------------------------------------------------------

bool Account::isLogin() const
{
    // After a login's changeSession the token is set and the user record empty, so this stays
    // false until saveUser has stored a record.
    return isExistsToken() && m_user && m_user->userId.has_value();
}

std::optional<qint64> Account::userId() const
{
    if (!m_user) return std::nullopt;
    return m_user->userId;
}

bool Account::canOpenLocalContent() const
{
    if (!m_sessionReady || !m_accountDataReady) return false;
    return !(m_hooks.localDataProgressBusy && m_hooks.localDataProgressBusy());
}

bool Account::canSyncAccountData() const
{
    return isLogin() && canOpenLocalContent() && !m_guestMergeRunning && m_syncAllowed;
}

std::optional<qint64> Account::parseVipEndAt(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Text without an offset is read as local time. Text that fits none of the three forms gives
    // no end, which isVipActive takes as not active.
    QDateTime end = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!end.isValid()) end = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!end.isValid()) end = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!end.isValid()) return std::nullopt;
    return end.toMSecsSinceEpoch();
}

bool Account::isVipActive() const
{
    if (!m_user || !m_user->vipEndAt) return false;
    const std::optional<qint64> end = parseVipEndAt(*m_user->vipEndAt);
    return end && *end > core::Clock::instance().nowMs();
}

QString Account::_migrationTokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Account::storedIntent() const
{
    return storedText(kMigrationIntentKey);
}

bool Account::_hasGuestMigrationIntent() const
{
    // The stored intent is the hash of the token it was armed for, so one left by another login
    // does not match, and the token itself stays out of the settings.
    return isExistsToken() && storedIntent() == _migrationTokenHash(*m_token);
}

bool Account::_isCurrentSession(qint64 generation, std::optional<qint64> userId) const
{
    // Needs a finished login. isSameSession below asks for the token alone, so it also holds while
    // a new login still waits for its user record.
    return generation == m_sessionGeneration && isLogin() && this->userId() == userId;
}

bool Account::isSameSession(qint64 generation, const QString &token) const
{
    return generation == m_sessionGeneration && !token.isEmpty() && m_token == token;
}

// ---- the queue -------------------------------------------------------------------

template<typename T>
QCoro::Task<T> Account::mutateSession(std::function<QCoro::Task<T>()> operation)
{
    auto self = shared_from_this();
    // The old tail is read and the new one set before the first wait, so callers line up in call
    // order: with A running, B waits for A's completer and C for B's. An operation must not await
    // another mutateSession call, since that call would wait for the operation's own completer.
    const std::optional<core::Completer<void>> previous = m_mutationTail;
    core::Completer<void> mine;
    const quint64 serial = ++m_mutationSerial;
    m_mutationTail = mine;
    // The tail only ever completes: an operation's failure stays with its caller.
    if (previous) co_await *previous;

    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    try {
        QCoro::Task<T> running = operation();
        if constexpr (std::is_void_v<T>) {
            co_await running;
            result.emplace(0);
        } else {
            result.emplace(co_await running);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // If a later caller has raised the serial, the tail is its completer; clearing that would let
    // the next caller start beside it.
    if (self->m_mutationSerial == serial) self->m_mutationTail.reset();
    // Completed before the rethrow, so a failed operation does not hold up the one behind it.
    mine.complete();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

// ---- start-up --------------------------------------------------------------------

QCoro::Task<> Account::loadCache()
{
    auto self = shared_from_this();
    std::shared_ptr<TokenStore> store = tokenStorePtr();
    QString token;
    const QString legacy = storedText(kTokenKey);
    if (!legacy.isEmpty()) {
        // An older version kept the token in the clear in the settings store: it moves
        // to the token store once, and the settings key is removed with the file
        // rewritten, so the old value is not left in its free pages or its log.
        token = legacy;
        // The token store comes first: if its write fails, the erase is skipped and the old key
        // remains for the next start. This start goes on with the token just read in either case.
        try {
            QCoro::Task<> moving = store->write(legacy);
            co_await moving;
            QCoro::Task<> erasing = HiveUtil().eraseSecret(key(kTokenKey));
            co_await erasing;
            LogUtil::i(QStringLiteral("登录凭据已移出设置存储"));
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("登录凭据迁移未完成，下次启动重试: ") + QString::fromUtf8(e.what()));
        }
    } else {
        if (HiveUtil::isOpen() && HiveUtil().containsKey(key(kTokenKey))) {
            // Blanked by an earlier release: its old value may still sit in the file.
            try {
                QCoro::Task<> erasing = HiveUtil().eraseSecret(key(kTokenKey));
                co_await erasing;
            } catch (const std::exception &e) {
                LogUtil::w(QStringLiteral("设置存储中的旧登录凭据未能清除: ") + QString::fromUtf8(e.what()));
            }
        }
        try {
            QCoro::Task<QString> reading = store->read();
            token = co_await reading;
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("登录凭据读取失败，以游客身份启动: ") + QString::fromUtf8(e.what()));
            token.clear();
            // A failed read is not the same as an empty store; the flag records that until the
            // next session change clears it.
            self->m_tokenUnknown = true;
        }
    }

    const QString userText = storedText(kUserKey);
    // A token without its user record is a login that never finished: start as a guest.
    if (token.isEmpty() || userText.isEmpty()) co_return;
    const core::Json json = core::Json::parse(userText.toStdString(), nullptr, false);
    if (!json.is_object()) {
        LogUtil::w(QStringLiteral("缓存的用户信息无法解析，以游客身份启动"));
        co_return;
    }
    UserEntity user = UserEntity::fromJson(json);
    if (!user.userId || *user.userId < 1) {
        LogUtil::w(QStringLiteral("缓存的用户信息缺少账号，以游客身份启动"));
        co_return;
    }
    // Token and user are set together at the very end: an earlier exit leaves both as they were.
    self->m_token = token;
    self->m_user = std::move(user);
}

// ---- changing the token ----------------------------------------------------------

QCoro::Task<std::optional<qint64>> Account::saveToken(QString token, qint64 attempt)
{
    // Tested here for an early exit and again when the queue reaches the operation, because
    // clear() raises m_loginAttempt without waiting for its turn.
    if (token.isEmpty() || attempt != m_loginAttempt) co_return std::nullopt;
    auto self = shared_from_this();
    std::function<QCoro::Task<std::optional<qint64>>()> operation =
        [self, token, attempt]() -> QCoro::Task<std::optional<qint64>> {
        if (attempt != self->m_loginAttempt) co_return std::nullopt;
        QCoro::Task<bool> change = self->changeSession(token, attempt);
        const bool changed = co_await change;
        if (!changed) co_return std::nullopt;
        co_return self->m_sessionGeneration;
    };
    QCoro::Task<std::optional<qint64>> queued = mutateSession<std::optional<qint64>>(std::move(operation));
    co_return co_await queued;
}

namespace {
QMap<QString, QString> settingsOf(const QString &userKey, const QString &intentKey,
                                  const std::optional<QString> &userJson, const QString &intentHash)
{
    QMap<QString, QString> values;
    // Without a user text the key is left out of the map, so the write says nothing about the
    // stored user.
    if (userJson) values.insert(userKey, *userJson);
    values.insert(intentKey, intentHash);
    return values;
}
} // namespace

QCoro::Task<> Account::writeSession(SessionValues next, SessionValues before)
{
    std::shared_ptr<TokenStore> store = tokenStorePtr();
    // The token and the settings are two stores with no common transaction. The token goes first;
    // if its write throws, the settings have not been touched and the error leaves at once.
    const bool tokenChanges = next.token != before.token;
    if (tokenChanges) {
        QCoro::Task<> storing = store->write(next.token);
        co_await storing;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> writing =
            HiveUtil().setStrings(settingsOf(key(kUserKey), key(kMigrationIntentKey), next.userJson, next.intentHash));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // The stores must not disagree, now or at the next start.
    try {
        if (tokenChanges) {
            QCoro::Task<> restoring = store->write(before.token);
            co_await restoring;
        }
        // The user text is put back only if the failed write carried one; keepSameToken passes
        // none.
        const std::optional<QString> userBefore = next.userJson ? before.userJson : std::nullopt;
        QCoro::Task<> writingBack =
            HiveUtil().setStrings(settingsOf(key(kUserKey), key(kMigrationIntentKey), userBefore, before.intentHash));
        co_await writingBack;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("登录状态未能完整恢复，将随下次写入保存: ") + QString::fromUtf8(e.what()));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> Account::keepSameToken(QString token, std::optional<qint64> loginAttempt)
{
    // The service answered a repeated login with the token in use: no new session,
    // only the migration intent is armed again.
    auto self = shared_from_this();
    // Hooks are copied to a local before the call: the copy lives in the coroutine frame, so the
    // callable and its captures outlast the wait even if m_hooks is changed meanwhile.
    auto flush = m_hooks.flushPendingSaves;
    QCoro::Task<> flushing = flush();
    co_await flushing;
    if (!self->stillRequested(loginAttempt)) co_return false;
    const SessionValues before{token, std::nullopt, self->storedIntent()};
    const SessionValues next{token, std::nullopt, _migrationTokenHash(token)};
    QCoro::Task<> writing = self->writeSession(next, before);
    co_await writing;
    // The login may have been superseded during the write; the earlier intent is then written
    // back.
    if (self->stillRequested(loginAttempt)) co_return true;
    QCoro::Task<> restoring = self->writeSession(before, next);
    co_await restoring;
    co_return false;
}

QCoro::Task<bool> Account::changeSession(std::optional<QString> newToken, std::optional<qint64> loginAttempt)
{
    auto self = shared_from_this();
    // A logout passes no token and so takes the full path below, even for a guest.
    if (newToken && newToken == m_token) {
        QCoro::Task<bool> same = keepSameToken(*newToken, loginAttempt);
        co_return co_await same;
    }

    // 1-2. Everything of the ending session, before anything changes.
    auto prepare = m_hooks.preparePetSessionEnd;
    // Called while the token, user and generation are still those of the ending session; the step
    // it returns runs later, after the pending saves.
    SessionEndStep petClosing = prepare();
    const std::optional<qint64> endingUserId = userId();
    const std::optional<QString> endingToken = m_token;
    const bool sessionReadyBefore = m_sessionReady;
    const bool accountDataReadyBefore = m_accountDataReady;
    const SessionValues before{m_token.value_or(QString()), storedText(kUserKey), storedIntent()};

    // 3-4. From here on everything bound to an older generation is stale.
    const qint64 generation = ++m_sessionGeneration;
    m_sessionReady = false;
    m_accountDataReady = false;
    eventBus.fire(AccountSessionChangedEvent(generation));

    // 5. The guarded block.
    const QString tokenText = newToken.value_or(QString());
    bool abandoned = false;
    std::exception_ptr failure;
    try {
        auto clearCorrection = m_hooks.clearCorrectionForAccountChange;
        QCoro::Task<> clearing = clearCorrection();
        co_await clearing;
        auto flush = m_hooks.flushPendingSaves;
        QCoro::Task<> flushing = flush();
        co_await flushing;
        // m_token and m_user keep the ending session's values through this whole block, so the
        // closing step can tell whether it still works for them.
        std::function<bool()> stillEnding = [self, generation, endingUserId, endingToken] {
            return self->m_sessionGeneration == generation && self->userId() == endingUserId
                && self->m_token == endingToken;
        };
        QCoro::Task<> draining = petClosing(stillEnding);
        co_await draining;
        if (!self->stillRequested(loginAttempt)) {
            abandoned = true;
        } else {
            // An intent still stored for this token means that no capturing merge has finished its
            // clean-up, as runMerge removes the key after one succeeds.
            if (endingUserId && self->_hasGuestMigrationIntent()) {
                auto seal = self->m_hooks.sealGuestData;
                QCoro::Task<> sealing = seal(*endingUserId);
                co_await sealing;
            }
            if (!self->stillRequested(loginAttempt)) {
                abandoned = true;
            } else {
                // A logout stores empty texts: the keys stay, the values go.
                const SessionValues next{tokenText, QString(), newToken ? _migrationTokenHash(tokenText) : QString()};
                QCoro::Task<> writing = self->writeSession(next, before);
                co_await writing;
                // Superseded during the write itself: the stores already hold the new values, so
                // the two sets are swapped to write the old ones back.
                if (!self->stillRequested(loginAttempt)) {
                    abandoned = true;
                    QCoro::Task<> restoring = self->writeSession(before, next);
                    co_await restoring;
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || abandoned) {
        self->restoreSession(generation, accountDataReadyBefore, sessionReadyBefore);
        if (failure) std::rethrow_exception(failure);
        co_return false;
    }

    // 6. The new session.
    self->m_token = newToken;
    self->m_tokenUnknown = false;
    self->m_user.reset();
    self->m_guestDataBlocked = false;
    self->m_guestMigrationError.reset();
    self->m_guestMigrationWarning.reset();
    self->m_syncAllowed = true;

    // 7. Close what belonged to the ending session.
    std::exception_ptr closeFailure;
    // The session has changed for good here: a failure while closing is kept and rethrown at the
    // end, and nothing is rolled back.
    try {
        auto closeSocket = self->m_hooks.closeSocket;
        closeSocket();
        auto closeOnline = self->m_hooks.closeOnlineDB;
        QCoro::Task<> closing = closeOnline();
        co_await closing;
        if (!newToken) {
            auto clearLock = self->m_hooks.clearAppLock;
            QCoro::Task<> unlocking = clearLock();
            co_await unlocking;
        }
    } catch (...) {
        closeFailure = std::current_exception();
    }
    // A logout is a guest session now, whatever failed while closing.
    if (!newToken) self->publishSessionReady();
    if (closeFailure) std::rethrow_exception(closeFailure);
    co_return true;
}

void Account::restoreSession(qint64 generation, bool accountDataReadyBefore, bool sessionReadyBefore)
{
    if (generation != m_sessionGeneration) return;
    m_sessionReady = sessionReadyBefore;
    m_accountDataReady = accountDataReadyBefore;
    eventBus.fire(AccountSessionRestoredEvent(generation, isLogin() ? userId().value_or(0) : 0));
    // m_sessionReady is already true, but this generation has not been announced yet; the call
    // fires the event for it.
    if (m_sessionReady) publishSessionReady();
    // Detached, not awaited: this runs inside a queued operation, and mergeData queues itself
    // behind it.
    if (isLogin() && !m_accountDataReady)
        core::spawnDetached(mergeData(), QStringLiteral("Account.mergeData"));
}

void Account::publishSessionReady(bool notifyUserInfo)
{
    m_sessionReady = true;
    if (!isLogin()) m_accountDataReady = true; // a guest owes no merge
    // One announcement per generation: a refresh in a session that is ready comes through here too
    // and stops at this line.
    if (m_lastReadyGeneration == m_sessionGeneration) return;
    m_lastReadyGeneration = m_sessionGeneration;
    eventBus.fire(AccountSessionReadyEvent(m_sessionGeneration));
    if (notifyUserInfo) eventBus.fire(UserInfoUpdatedEvent());
}

// ---- logout ----------------------------------------------------------------------

QCoro::Task<> Account::clear(std::optional<qint64> expectedGeneration)
{
    if (expectedGeneration && *expectedGeneration != m_sessionGeneration) co_return;
    // A logout supersedes any login in progress.
    ++m_loginAttempt;
    // A second logout joins the running one and shares its outcome, including a failure.
    if (m_clearing) {
        const core::Completer<void> running = *m_clearing;
        co_await running;
        co_return;
    }
    auto self = shared_from_this();
    core::Completer<void> clearing;
    m_clearing = clearing;
    const quint64 serial = ++m_clearingSerial;
    std::exception_ptr failure;
    try {
        QCoro::Task<> queued = clearQueued(expectedGeneration);
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->m_clearingSerial == serial) self->m_clearing.reset();
    if (failure) {
        clearing.fail(failure);
        std::rethrow_exception(failure);
    }
    clearing.complete();
}

QCoro::Task<> Account::clearQueued(std::optional<qint64> expectedGeneration)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<bool>()> operation = [self, expectedGeneration]() -> QCoro::Task<bool> {
        // Queued before the generation moved on: meant for a session that has ended.
        if (expectedGeneration && *expectedGeneration != self->m_sessionGeneration) co_return false;
        QCoro::Task<bool> change = self->changeSession(std::nullopt, std::nullopt);
        co_return co_await change;
    };
    QCoro::Task<bool> queued = mutateSession<bool>(std::move(operation));
    co_await queued;
}

// ---- the user record -------------------------------------------------------------

QCoro::Task<std::optional<QString>> Account::updateUserInfo(bool isLogin,
                                                            std::function<QCoro::Task<>()> onLoginConfirmed)
{
    // No value means success here; a text says why the update did not go through. The parameter
    // isLogin hides the method of that name: true means the call is part of a login, whose session
    // may not be ready yet.
    if (!isExistsToken()) co_return kNotLoggedIn;
    if (m_clearing) co_return kSessionUpdating;
    if (!isLogin) {
        if (!this->isLogin()) co_return kNotLoggedIn;
        if (!m_sessionReady) co_return kSessionUpdating;
    }
    auto self = shared_from_this();
    // Requests are tied to generation and token; one left from an older session is not waited for.
    const std::pair<qint64, QString> requestKey{m_sessionGeneration, *m_token};
    std::optional<core::Completer<std::optional<QString>>> previous;
    if (m_userInfoRequest && m_userInfoRequestKey == requestKey) previous = m_userInfoRequest;
    core::Completer<std::optional<QString>> mine;
    // Put in place before the first wait, so a third request waits for this one and
    // refreshUserInfo can join it.
    m_userInfoRequest = mine;
    m_userInfoRequestKey = requestKey;
    const quint64 serial = ++m_userInfoSerial;

    std::exception_ptr failure;
    std::optional<QString> result;
    try {
        // Requests of one session run one after another; the earlier one's outcome
        // does not matter here.
        if (previous) {
            try {
                co_await *previous;
            } catch (...) {
            }
        }
        QCoro::Task<std::optional<QString>> request =
            self->requestUserInfo(requestKey.first, requestKey.second, isLogin, std::move(onLoginConfirmed));
        result = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    // If a newer request has raised the serial, the fields are its own and stay.
    if (self->m_userInfoSerial == serial) {
        self->m_userInfoRequest.reset();
        self->m_userInfoRequestKey.reset();
    }
    if (failure) {
        mine.fail(failure);
        std::rethrow_exception(failure);
    }
    mine.complete(result);
    co_return result;
}

QCoro::Task<std::optional<QString>> Account::requestUserInfo(qint64 generation, QString token, bool isLogin,
                                                             std::function<QCoro::Task<>()> onLoginConfirmed)
{
    auto self = shared_from_this();
    if (!isSameSession(generation, token)) co_return kSessionChanged;
    const qint64 revision = m_userRevision;

    ResponseEntity reply;
    bool replyStale = false;
    try {
        HttpRequest request{WriterSession::capture()};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getUserInfo(), std::move(request));
        reply = co_await sending;
    } catch (const WriterDatabaseSessionChangedException &) {
        replyStale = true;
    }
    const auto logStale = [&] {
        LogUtil::i(QStringLiteral("忽略过期用户信息响应，sessionGeneration=%1, current=%2")
                       .arg(generation)
                       .arg(self->m_sessionGeneration));
    };
    if (replyStale) {
        logStale();
        co_return kSessionChanged;
    }
    if (reply.status != 200) {
        // A half-made login is undone.
        if (isLogin && !self->m_sessionReady && self->isSameSession(generation, token)) {
            // Passing the generation keeps this from ending a session begun in the meantime:
            // clear() tests it at once and again in the queue.
            QCoro::Task<> undoing = self->clear(generation);
            co_await undoing;
        }
        co_return reply.message;
    }
    // The reply belongs to the session that asked; storing it after a switch would give one
    // account's record to another.
    if (!self->isSameSession(generation, token)) {
        logStale();
        co_return kSessionChanged;
    }

    UserEntity record = UserEntity::fromJson(reply.data);
    if (!record.userId || *record.userId < 1) {
        if (isLogin && !self->m_sessionReady) {
            QCoro::Task<> undoing = self->clear(generation);
            co_await undoing;
        }
        // A refresh never replaces the cached user with a record that has no account:
        // that would log the user out without a word.
        if (!isLogin) LogUtil::w(QStringLiteral("用户信息响应缺少有效账号，保留已缓存的用户信息"));
        co_return kInvalidUser;
    }

    // A local points update during the request is newer than the reply's balance.
    if (self->m_userRevision == revision) {
        ++self->m_userRevision;
    } else if (self->m_user && record.userId == self->m_user->userId) {
        record.gold = self->m_user->gold;
    } else {
        ++self->m_userRevision;
    }

    std::exception_ptr saveFailure;
    try {
        QCoro::Task<> saving = self->saveUser(record, generation);
        co_await saving;
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure) {
        // A login whose user record could not be stored would stay half made (never
        // ready, local content closed) until the next start: it is undone instead.
        if (isLogin && !self->m_sessionReady && self->isSameSession(generation, token)) {
            LogUtil::w(QStringLiteral("用户信息保存失败，撤销本次登录: ") + core::describeException(saveFailure));
            QCoro::Task<> undoing = self->clear(generation);
            co_await undoing;
        }
        std::rethrow_exception(saveFailure);
    }
    // saveUser skips its write without an error when the session is gone, so the caller has to
    // ask.
    if (!self->isSameSession(generation, token)) {
        LogUtil::i(QStringLiteral("用户信息写入后会话已变更，跳过建立连接"));
        co_return kSessionChanged;
    }

    // Called with false, because the next line fires the event itself: it is wanted on a refresh
    // too, where publishSessionReady returns early.
    self->publishSessionReady(false);
    eventBus.fire(UserInfoUpdatedEvent());
    auto connectSocket = self->m_hooks.connectSocket;
    connectSocket();

    if (isLogin) {
        // QCoro tasks start at the call, so the merge is already queued while onLoginConfirmed
        // runs. The task is awaited on both paths, so a failing callback is reported after the
        // merge has ended.
        QCoro::Task<bool> merging = self->mergeData(true);
        if (onLoginConfirmed) {
            std::exception_ptr confirmFailure;
            try {
                QCoro::Task<> confirming = onLoginConfirmed();
                co_await confirming;
            } catch (...) {
                confirmFailure = std::current_exception();
            }
            if (confirmFailure) {
                co_await merging;
                std::rethrow_exception(confirmFailure);
            }
        }
        co_await merging;
    }
    if (self->isSameSession(generation, token)) co_return std::nullopt;
    co_return kSessionChanged;
}

QCoro::Task<> Account::saveUser(UserEntity record, qint64 generation)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<>()> operation = [self, record, generation]() -> QCoro::Task<> {
        // The session may have ended while this save stood in the queue; the record is then
        // dropped quietly.
        if (generation != self->m_sessionGeneration || !self->isExistsToken()) co_return;
        const QString text = QString::fromStdString(record.toJson().dump());
        QCoro::Task<> writing = HiveUtil().setString(key(kUserKey), text);
        co_await writing;
        const auto cachedId = self->userId();
        // The token now answers with another account, so the socket opened for the cached one is
        // closed.
        if (cachedId && record.userId && *cachedId != *record.userId) {
            auto closeSocket = self->m_hooks.closeSocket;
            closeSocket();
        }
        // Set after the settings are written, so a failed write does not replace the cached user.
        self->m_user = record;
    };
    QCoro::Task<> queued = mutateSession<void>(std::move(operation));
    co_await queued;
}

QCoro::Task<> Account::refreshUserInfo()
{
    if (!isLogin() || !m_sessionReady || m_clearing) co_return;
    auto self = shared_from_this();
    const std::pair<qint64, QString> current{m_sessionGeneration, *m_token};
    core::Completer<std::optional<QString>> request;
    // A request already running for this session is joined instead of sending a second one.
    if (m_userInfoRequest && m_userInfoRequestKey == current) {
        request = *m_userInfoRequest;
    } else {
        QCoro::Task<std::optional<QString>> starting = updateUserInfo();
        // Detached, so the timeout below ends the waiting and not the request, which still runs to
        // its end.
        core::spawnDetached(settleInto(std::move(starting), request), QStringLiteral("Account.refreshUserInfo"));
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<std::optional<QString>>> waiting = awaitAtMost(request, kRefreshTimeoutMs);
        const std::optional<std::optional<QString>> outcome = co_await waiting;
        if (!outcome) LogUtil::d(QStringLiteral("用户信息更新超时"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures end in the log: the caller of a refresh gets no exception from the request.
    if (failure) LogUtil::e(QStringLiteral("用户信息刷新失败：") + core::describeException(failure), QString(), false);
}

// ---- guest data ------------------------------------------------------------------

QCoro::Task<bool> Account::mergeData(bool captureGuest)
{
    const qint64 generation = m_sessionGeneration;
    const std::optional<qint64> user = userId();
    if (!isLogin() || !user) co_return false;
    auto self = shared_from_this();

    // A merge of this session is running. It will do if the caller needs no capture or the merge
    // captures too; otherwise a capturing one follows it. Example: restorePendingGuestData has
    // started mergeData(false) and a login asks for mergeData(true): the second call goes to
    // mergeAfter.
    if (m_mergeOperation && m_mergeGeneration == generation) {
        const core::Completer<bool> running = *m_mergeOperation;
        if (!captureGuest || m_mergeCapturesGuest) {
            const bool merged = co_await running;
            co_return merged;
        }
        QCoro::Task<bool> following = mergeAfter(running, generation, *user);
        co_return co_await following;
    }

    m_mergeGeneration = generation;
    m_mergeCapturesGuest = captureGuest;
    core::Completer<bool> operation;
    m_mergeOperation = operation;
    // Guards the clean-up below: a merge of an older session that ends late finds a higher serial
    // and leaves the newer merge's fields alone.
    const quint64 serial = ++m_mergeSerial;
    const qint64 userIdValue = *user;
    std::function<QCoro::Task<bool>()> merge = [self, generation, userIdValue, captureGuest]() {
        return self->runMerge(generation, userIdValue, captureGuest);
    };
    bool merged = false;
    std::exception_ptr failure;
    try {
        // Queued like a session change, so no token change runs while guest data is being moved.
        QCoro::Task<bool> queued = mutateSession<bool>(std::move(merge));
        merged = co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->m_mergeSerial == serial) {
        // Cleared before the completer fires; waitForGuestMigration looks again when it wakes and
        // would otherwise find the same finished merge.
        self->m_mergeOperation.reset();
        self->m_mergeGeneration.reset();
        self->m_mergeCapturesGuest = false;
    }
    if (failure) {
        operation.fail(failure);
        std::rethrow_exception(failure);
    }
    operation.complete(merged);
    co_return merged;
}

QCoro::Task<bool> Account::mergeAfter(core::Completer<bool> running, qint64 generation, qint64 userId)
{
    auto self = shared_from_this();
    const quint64 id = ++m_mergeFollowUpSerial;
    core::Completer<bool> mine;
    // Registered before the wait, so waitForGuestMigration also sees a merge that has not started
    // yet.
    m_mergeFollowUps.emplace(id, mine);
    try {
        co_await running;
    } catch (...) {
    }
    bool merged = false;
    std::exception_ptr failure;
    // The outcome of the first merge does not matter, but a session change in between makes the
    // second pointless and gives false.
    if (self->_isCurrentSession(generation, userId)) {
        try {
            QCoro::Task<bool> capturing = self->mergeData(true);
            merged = co_await capturing;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    self->m_mergeFollowUps.erase(id);
    if (failure) {
        mine.fail(failure);
        std::rethrow_exception(failure);
    }
    mine.complete(merged);
    co_return merged;
}

QCoro::Task<bool> Account::runMerge(qint64 generation, qint64 userId, bool captureGuest)
{
    auto self = shared_from_this();
    if (!_isCurrentSession(generation, userId)) co_return false;
    auto setProgress = m_hooks.setLocalDataProgress;
    m_guestMergeRunning = true;
    m_guestDataBlocked = false;
    setProgress(LocalDataProgressValue{QStringLiteral("正在整理本机数据"), QStringLiteral("正在保存并检查游客数据库"), 0, 0});
    // With this down canOpenLocalContent is false, and m_syncAllowed below keeps syncing off until
    // the migration has answered.
    m_accountDataReady = false;
    m_guestMigrationError.reset();
    m_guestMigrationWarning.reset();
    m_syncAllowed = false;

    bool merged = false;
    std::exception_ptr failure;
    QString stackTrace;
    try {
        auto flush = m_hooks.flushPendingSaves;
        QCoro::Task<> flushing = flush();
        co_await flushing;
        auto migrate = self->m_hooks.migrateGuestData;
        QCoro::Task<GuestMigrationResult> migrating = migrate(captureGuest, userId);
        const GuestMigrationResult result = co_await migrating;
        // Taken before the error test: the migration decides about syncing even when it reports an
        // error. If it throws instead, syncing stays off.
        self->m_syncAllowed = result.syncAllowed;
        if (result.error) {
            stackTrace = result.stackTrace;
            // An error returned as a value joins the thrown ones, so both are classified in one
            // place.
            std::rethrow_exception(result.error);
        }
        merged = true;
        if (result.archivePending)
            self->m_guestMigrationWarning = QStringLiteral("本机数据已导入，恢复副本整理未完成");
        // Only a capturing merge settles the intent. Failing to remove the key is a warning, as
        // the data is in; if the key is still stored later, restorePendingGuestData merges with
        // capture again.
        if (captureGuest && self->_hasGuestMigrationIntent()) {
            std::exception_ptr removeFailure;
            try {
                QCoro::Task<> removing = HiveUtil().remove(key(kMigrationIntentKey));
                co_await removing;
            } catch (...) {
                removeFailure = std::current_exception();
            }
            if (removeFailure) {
                self->m_guestMigrationWarning = QStringLiteral("本机数据已导入，恢复记录整理未完成");
                LogUtil::w(QStringLiteral("游客数据已导入，恢复记录清理待重试: ")
                           + core::describeException(removeFailure));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const MergeFailure kind = classify(failure);
        self->m_guestDataBlocked = kind == MergeFailure::bookBackup;
        switch (kind) {
        case MergeFailure::bookBackup:
            self->m_guestMigrationError = QStringLiteral("登录前作品备份未完成，游客原始数据库已保留");
            break;
        case MergeFailure::historyConflict:
            self->m_guestMigrationError =
                QStringLiteral("本机数据可能已导入过，已保留原始副本，请联系客服核对，避免重复导入");
            break;
        case MergeFailure::other:
            self->m_guestMigrationError = kGuestRestoreFailed;
            break;
        }
        LogUtil::e(QStringLiteral("合并游客数据失败，保留恢复副本: ") + core::describeException(failure), stackTrace);
    }
    self->m_guestMergeRunning = false;
    setProgress(std::nullopt);
    // Reached after a failure as well: the account opens with an error text set, and
    // LoginSuccessEvent tells listeners that the merge phase is over, not that it succeeded. The
    // failure is not thrown on; the caller sees false.
    if (self->_isCurrentSession(generation, userId)) {
        self->m_accountDataReady = true;
        eventBus.fire(LoginSuccessEvent());
    }
    co_return merged;
}

QCoro::Task<> Account::restorePendingGuestData()
{
    if (!isLogin()) co_return;
    auto self = shared_from_this();
    const qint64 generation = m_sessionGeneration;
    const std::optional<qint64> user = userId();
    std::exception_ptr failure;
    try {
        // An intent in the settings answers the question without the hook, and it also decides
        // that the merge captures guest data; a migration known just to the hook is resumed
        // without capture.
        const bool intent = _hasGuestMigrationIntent();
        bool pending = intent;
        if (!intent) {
            auto ask = m_hooks.hasPendingGuestMigration;
            QCoro::Task<bool> asking = ask(*user);
            pending = co_await asking;
        }
        if (!pending) {
            if (self->_isCurrentSession(generation, user)) {
                self->m_guestMigrationError.reset();
                self->m_guestMigrationWarning.reset();
                self->m_guestDataBlocked = false;
                self->m_syncAllowed = true;
            }
            co_return;
        }
        if (self->_isCurrentSession(generation, user)) {
            QCoro::Task<bool> merging = self->mergeData(intent);
            co_await merging;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (self->_isCurrentSession(generation, user)) {
        self->m_guestMigrationError = kGuestRestoreFailed;
        self->m_syncAllowed = false;
    }
    LogUtil::e(QStringLiteral("检查游客数据恢复任务失败: ") + core::describeException(failure));
}

QCoro::Task<> Account::waitForGuestMigration()
{
    auto self = shared_from_this();
    // Loops because a follow-up can begin when the merge before it ends; it returns once neither a
    // merge nor a follow-up is left. Failures are ignored, since the wait is for the end and not
    // the outcome.
    for (;;) {
        std::optional<core::Completer<bool>> pending = self->m_mergeOperation;
        if (!pending && !self->m_mergeFollowUps.empty()) pending = self->m_mergeFollowUps.begin()->second;
        if (!pending) co_return;
        try {
            co_await *pending;
        } catch (...) {
        }
    }
}

// ---- local updates of the cached user --------------------------------------------

QCoro::Task<> Account::updateLocalGold(qint64 gold, std::optional<qint64> expectedRevision)
{
    if (!m_user || !isLogin() || !m_sessionReady) co_return;
    // Newer information arrived since the caller read the balance.
    if (expectedRevision && *expectedRevision != m_userRevision) co_return;
    // The higher revision tells a requestUserInfo already on its way to keep this amount instead
    // of the one in its reply. With 5 expected and 6 found above, the caller's balance was out of
    // date and nothing is changed.
    ++m_userRevision;
    m_user->gold = gold;
    QCoro::Task<> saving = saveUser(*m_user, m_sessionGeneration);
    co_await saving;
}

QCoro::Task<> Account::updateLocalEquippedDecoration(QString slotKey, std::optional<core::Json> item,
                                                     std::optional<qint64> expectedGeneration)
{
    if (!m_user || slotKey.isEmpty()) co_return;
    // A decoration chosen in an earlier session is not put on the present user.
    if (expectedGeneration && *expectedGeneration != m_sessionGeneration) co_return;
    const qint64 generation = m_sessionGeneration;
    m_user->setDecoration(slotKey, item);
    // The cached user has changed already; saveUser takes a copy of it and drops the write if the
    // session has moved on by its turn.
    QCoro::Task<> saving = saveUser(*m_user, generation);
    co_await saving;
}

// ---- the device ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> Account::checkDeviceStatus()
{
    // No value means the service accepted the device; otherwise the text says why not.
    if (!isLogin()) co_return kNotLoggedIn;
    const DeviceUtil &device = DeviceUtil::instance();
    HttpRequest request{WriterSession::capture()};
    request.data = core::Json::object();
    request.data["deviceName"] = device.deviceName().toStdString();
    request.data["deviceUuid"] = device.deviceUuid().toStdString();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::checkDevice(), std::move(request));
        reply = co_await sending;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return kSessionChanged;
    }
    if (reply.status == 200) co_return std::nullopt;
    co_return reply.message;
}
