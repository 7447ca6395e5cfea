#pragma once

// Shared set-up of the account tests: virtual time, the settings store, the fake
// service with its accounts, the account session with a secret-service double in
// front of the real owner-only file, recording hooks, the bus events in order and a
// capture of the log lines.

#include "await.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/token_store.h"
#include "event/event_bus.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace accounttest {

// The permission bits of a file or folder (of a link itself, not its target); -1 when
// it does not exist.
int fileModeOf(const QString &path);

// The desktop secret service as the tests see it: a value in memory, or no answer.
class FakeKeychain final : public TokenStore {
public:
    QString kind() const override { return QStringLiteral("keychain"); }
    QCoro::Task<QString> read() override;
    QCoro::Task<> write(QString token) override;

    bool available = true;
    // Does not answer in time (a locked keyring waiting for a prompt).
    bool timesOut = false;
    QString stored;
    int reads = 0;
    int writes = 0;
};

// Every hook call in order ("flush", "seal:7", "migrate:capture:7", ...). A hook named
// in `failing` throws; one with a gate waits until the gate is opened.
class HookRecorder {
public:
    void install(Account &account);

    // Makes `hook` wait; returns the gate to open.
    core::Completer<void> hold(const QString &hook);

    QStringList calls;
    QStringList failing;
    GuestMigrationResult mergeResult;
    bool pendingGuestMigration = false;
    // What the pet's check said when the closing step ran.
    QList<bool> petChecks;
    QList<std::optional<LocalDataProgressValue>> progress;

private:
    QCoro::Task<> pass(QString call);
    QHash<QString, core::Completer<void>> m_gates;
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A whole login of `userId` (its account must exist): token, change, user record,
    // merge. Returns the token.
    QString login(qint64 userId);
    // Adds the account 7 "青山" (and more by id).
    void addUser(qint64 userId, const QString &nick, qint64 gold = 10);
    // Runs posted work: delivers queued bus events.
    void deliver() { clock->runPending(); }
    // Starts over as after a restart: a new account session on the same files.
    void restart();
    // The stored text of a settings key.
    static QString setting(const char *key);
    // Events of the bus since the last call, as "changed:2", "ready:2", "restored:2:7",
    // "userInfo", "loginSuccess".
    QStringList takeEvents();

    std::shared_ptr<testenv::VirtualTime> clock;
    std::unique_ptr<testenv::LogCapture> log;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::shared_ptr<FakeKeychain> keychain;
    std::shared_ptr<FileTokenStore> tokenFile;
    std::shared_ptr<Account> account;
    HookRecorder hooks;

private:
    void attach();
    QStringList m_events;
    std::vector<EventSubscription> m_subscriptions;
};

} // namespace accounttest
