// The fixed order of a change of token, and how a change that fails, is cancelled or
// is overtaken puts the previous session back.

#include "account_test_support.h"

#include "utils/hive_util.h"

#include <QFile>

#include <sqlite3.h>

namespace accounttest {
namespace {

// Holds the settings file's write lock from another connection while it lives, so
// every settings write fails.
class SettingsWriteBlocker {
public:
    SettingsWriteBlocker()
    {
        sqlite3_open(QFile::encodeName(HiveUtil::filePath()).constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~SettingsWriteBlocker()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3 *m_db = nullptr;
};

TEST_F(AccountTest, ALogoutRunsEveryStepInItsOrderWhileTheEndingIdentityIsInPlace)
{
    addUser(7, QStringLiteral("青山"));
    // The merge of this login fails, so the login still owes it: the logout seals the
    // guest data for user 7.
    hooks.mergeResult.error = std::make_exception_ptr(std::runtime_error("磁盘已满"));
    login(7);
    hooks.calls.clear();
    hooks.petChecks.clear();
    takeEvents();

    testenv::await(account->clear());
    EXPECT_EQ(hooks.calls, (QStringList{QStringLiteral("petPrepare"), QStringLiteral("correction"),
                                        QStringLiteral("flush"), QStringLiteral("pet"), QStringLiteral("seal:7"),
                                        QStringLiteral("closeSocket"), QStringLiteral("closeDb"),
                                        QStringLiteral("appLock")}));
    EXPECT_EQ(hooks.petChecks, QList<bool>{true}) << "the pet drains while user 7 is still the one ending";
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:2"), QStringLiteral("ready:2"),
                                         QStringLiteral("userInfo")}));
    EXPECT_FALSE(account->isLogin());
    EXPECT_EQ(keychain->stored, QString());
    EXPECT_EQ(setting(Account::kUserKey), QString());
    EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
    EXPECT_TRUE(account->canOpenLocalContent());
}

TEST_F(AccountTest, TwoLogoutsRaiseTheGenerationTwiceAndClearTheAppLockEachTime)
{
    testenv::await(account->clear());
    testenv::await(account->clear());
    EXPECT_EQ(account->sessionGeneration(), 2);
    EXPECT_EQ(hooks.calls.count(QStringLiteral("appLock")), 2);
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:1"), QStringLiteral("ready:1"),
                                         QStringLiteral("userInfo"), QStringLiteral("changed:2"),
                                         QStringLiteral("ready:2"), QStringLiteral("userInfo")}));
    EXPECT_TRUE(HiveUtil().containsKey(QString::fromLatin1(Account::kUserKey))) << "the keys stay, empty";
}

TEST_F(AccountTest, AFailingStepOfALoginPutsThePreviousSessionBack)
{
    struct Case {
        const char *name;
        QString failingHook; // empty: the settings write fails
    };
    const Case cases[] = {
        {"the editors' saves cannot be flushed", QStringLiteral("flush")},
        {"the guest data cannot be sealed", QStringLiteral("seal")},
        {"the settings cannot be written", QString()},
    };
    addUser(7, QStringLiteral("青山"));
    addUser(8, QStringLiteral("远山"));
    hooks.mergeResult.error = std::make_exception_ptr(std::runtime_error("磁盘已满")); // 7 owes its merge
    const QString tokenOf7 = login(7);
    const QString userOf7 = setting(Account::kUserKey);
    const QString intentOf7 = setting(Account::kMigrationIntentKey);
    hooks.mergeResult = GuestMigrationResult{};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        takeEvents();
        hooks.calls.clear();
        hooks.failing = QStringList{c.failingHook};
        const qint64 generationBefore = account->sessionGeneration();
        const QString tokenOf8 = accounts->issueToken(8);
        std::optional<SettingsWriteBlocker> blocker;
        if (c.failingHook.isEmpty()) blocker.emplace();
        EXPECT_ANY_THROW(testenv::await(account->saveToken(tokenOf8, account->beginLoginAttempt())));
        blocker.reset();
        hooks.failing.clear();

        const qint64 g = generationBefore + 1;
        EXPECT_EQ(account->sessionGeneration(), g) << "never lowered";
        EXPECT_EQ(account->token(), tokenOf7);
        EXPECT_EQ(account->userId(), 7);
        EXPECT_TRUE(account->sessionReady());
        EXPECT_EQ(keychain->stored, tokenOf7) << "the old token is kept";
        EXPECT_EQ(setting(Account::kUserKey), userOf7);
        EXPECT_EQ(setting(Account::kMigrationIntentKey), intentOf7);
        EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:%1").arg(g), QStringLiteral("restored:%1:7").arg(g),
                                             QStringLiteral("ready:%1").arg(g), QStringLiteral("userInfo")}));
        EXPECT_FALSE(hooks.calls.contains(QStringLiteral("closeDb"))) << "nothing of user 7 was closed";
    }
    // What the settings store kept in memory also reaches its file.
    testenv::await(HiveUtil().setBool(QStringLiteral("probe"), true));
    restart();
    testenv::await(account->loadCache());
    EXPECT_EQ(account->userId(), 7);
    EXPECT_EQ(setting(Account::kMigrationIntentKey), intentOf7);
}

TEST_F(AccountTest, ALogoutQueuedBehindALoginMakesTheLoginStoreNothing)
{
    addUser(7, QStringLiteral("青山"));
    core::Completer<void> flushing = hooks.hold(QStringLiteral("flush"));
    const QString token = accounts->issueToken(7);
    QCoro::Task<std::optional<qint64>> saving = account->saveToken(token, account->beginLoginAttempt());
    ASSERT_TRUE(hooks.calls.contains(QStringLiteral("flush"))) << "the login waits for the editors";
    QCoro::Task<> logout = account->clear();
    flushing.complete();

    EXPECT_EQ(testenv::await(std::move(saving)), std::nullopt);
    testenv::await(std::move(logout));
    EXPECT_EQ(keychain->stored, QString());
    EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
    EXPECT_FALSE(account->isExistsToken());
    EXPECT_EQ(account->sessionGeneration(), 2);
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:1"), QStringLiteral("restored:1:0"),
                                         QStringLiteral("ready:1"), QStringLiteral("userInfo"),
                                         QStringLiteral("changed:2"), QStringLiteral("ready:2"),
                                         QStringLiteral("userInfo")}));
}

TEST_F(AccountTest, ALoginCancelledWhileItsTokenIsStoredIsRolledBack)
{
    addUser(7, QStringLiteral("青山"));
    addUser(8, QStringLiteral("远山"));
    const QString tokenOf7 = login(7);
    takeEvents();

    // The form closes while the new token is being written.
    struct CancellingKeychain final : TokenStore {
        std::shared_ptr<FakeKeychain> inner;
        std::function<void()> onWrite;
        QString kind() const override { return inner->kind(); }
        QCoro::Task<QString> read() override { return inner->read(); }
        QCoro::Task<> write(QString token) override
        {
            if (onWrite) std::exchange(onWrite, nullptr)();
            return inner->write(token);
        }
    };
    auto cancelling = std::make_shared<CancellingKeychain>();
    cancelling->inner = keychain;
    account->setTokenStore(std::make_shared<TokenStoreChoice>(cancelling, tokenFile));
    const qint64 attempt = account->beginLoginAttempt();
    cancelling->onWrite = [this, attempt] { account->cancelLoginAttempt(attempt); };

    EXPECT_EQ(testenv::await(account->saveToken(accounts->issueToken(8), attempt)), std::nullopt);
    EXPECT_EQ(keychain->stored, tokenOf7) << "the snapshot was written back";
    EXPECT_EQ(account->userId(), 7);
    EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
    EXPECT_EQ(UserEntity::fromJson(core::Json::parse(setting(Account::kUserKey).toStdString())).userId, 7);
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:2"), QStringLiteral("restored:2:7"),
                                         QStringLiteral("ready:2"), QStringLiteral("userInfo")}));
}

TEST_F(AccountTest, StaleLoginsAndLogoutsChangeNothing)
{
    addUser(7, QStringLiteral("青山"));
    const qint64 old = account->beginLoginAttempt();
    account->beginLoginAttempt();
    EXPECT_EQ(testenv::await(account->saveToken(accounts->issueToken(7), old)), std::nullopt);
    EXPECT_EQ(testenv::await(account->saveToken(QString(), account->loginAttempt())), std::nullopt);
    testenv::await(account->clear(5)); // for a session that never was
    EXPECT_EQ(account->sessionGeneration(), 0);
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(keychain->writes, 0);
}

TEST_F(AccountTest, ALogoutForAGenerationThatEndedWhileItWaitedDoesNothing)
{
    addUser(7, QStringLiteral("青山"));
    login(7);
    core::Completer<void> flushing = hooks.hold(QStringLiteral("flush"));
    QCoro::Task<> first = account->clear(1);
    QCoro::Task<> second = account->clear(1); // joins the running one
    EXPECT_TRUE(account->isClearing());
    flushing.complete();
    testenv::await(std::move(first));
    testenv::await(std::move(second));
    EXPECT_EQ(account->sessionGeneration(), 2);
    testenv::await(account->clear(1));
    EXPECT_EQ(account->sessionGeneration(), 2);
    EXPECT_EQ(hooks.calls.count(QStringLiteral("appLock")), 1);
}

TEST_F(AccountTest, TheSameTokenAgainRaisesNoGenerationAndOnlyArmsTheIntent)
{
    addUser(7, QStringLiteral("青山"));
    const QString token = login(7);
    ASSERT_EQ(setting(Account::kMigrationIntentKey), QString());
    takeEvents();
    accounts->options.sameTokenAgain = true;
    EXPECT_EQ(testenv::await(account->saveToken(token, account->beginLoginAttempt())), 1);
    EXPECT_EQ(account->sessionGeneration(), 1);
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(setting(Account::kMigrationIntentKey), Account::_migrationTokenHash(token));
    EXPECT_TRUE(account->isLogin());
}

} // namespace
} // namespace accounttest
