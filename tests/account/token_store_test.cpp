// Where the token is kept: the owner-only file, the secret service through QtKeychain
// (here without a session bus, so it cannot answer), and the choice between them.

#include "account_test_support.h"
#include "test_env.h"

#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace accounttest {
namespace {

TEST_F(AccountTest, TheTokenFileIsOwnerOnlyReplacedWholeAndRemovedWhenEmpty)
{
    FileTokenStore store;
    EXPECT_EQ(testenv::await(store.read()), QString()) << "nothing stored yet";
    testenv::await(store.write(QStringLiteral("first-token")));
    testenv::await(store.write(QStringLiteral("second-token")));
    EXPECT_EQ(testenv::await(store.read()), QStringLiteral("second-token"));
    EXPECT_EQ(fileModeOf(store.filePath()), 0600);
    EXPECT_EQ(fileModeOf(store.folderPath()), 0700);
    EXPECT_EQ(QDir(store.folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("token")})
        << "no temporary file is left";

    // Modes loosened by hand are closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(store.filePath()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store.folderPath()).constData(), 0755), 0);
    EXPECT_EQ(testenv::await(store.read()), QStringLiteral("second-token"));
    EXPECT_EQ(fileModeOf(store.filePath()), 0600);
    testenv::await(store.write(QStringLiteral("third-token")));
    EXPECT_EQ(fileModeOf(store.folderPath()), 0700);

    testenv::await(store.write(QString()));
    EXPECT_FALSE(QFileInfo::exists(store.filePath()));
    EXPECT_EQ(testenv::await(store.read()), QString());
    testenv::await(store.write(QString())); // removing nothing is fine
}

TEST_F(AccountTest, TheTokenFileRefusesALinkInItsPlace)
{
    FileTokenStore store;
    testenv::await(store.write(QStringLiteral("mine")));
    const QString elsewhere = QDir(testenv::testRoot()).filePath(QStringLiteral("elsewhere"));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("planted");
    other.close();
    ASSERT_TRUE(QFile::remove(store.filePath()));
    ASSERT_TRUE(QFile::link(elsewhere, store.filePath()));
    EXPECT_ANY_THROW(testenv::await(store.read()));
    // A write replaces the link with a file of its own and leaves the target alone.
    testenv::await(store.write(QStringLiteral("mine-again")));
    EXPECT_EQ(testenv::await(store.read()), QStringLiteral("mine-again"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("planted"));
}

TEST_F(AccountTest, TheSecretServiceWithoutASessionBusDoesNotAnswer)
{
    // The tests' session bus address leads nowhere.
    KeychainTokenStore keychainStore(QStringLiteral("SorvantineTest"), QStringLiteral("token"));
    EXPECT_THROW(testenv::await(keychainStore.read()), TokenStoreUnavailable);
    EXPECT_THROW(testenv::await(keychainStore.write(QStringLiteral("t"))), TokenStoreUnavailable);

    // So the choice falls back to the file, and remembers it.
    TokenStoreChoice choice(std::make_shared<KeychainTokenStore>(QStringLiteral("SorvantineTest")),
                            std::make_shared<FileTokenStore>());
    testenv::await(choice.write(QStringLiteral("through-the-file")));
    EXPECT_EQ(choice.kind(), QStringLiteral("file"));
    EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("file"));
    EXPECT_EQ(testenv::await(FileTokenStore().read()), QStringLiteral("through-the-file"));
}

TEST_F(AccountTest, TheChoiceOfStoreIsKeptForTheNextStart)
{
    struct Case {
        const char *name;
        QString storedChoice;
        bool keychainAnswers;
        QString readFrom;     // "keychain" or "file"
        QString choiceAfter;
    };
    const Case cases[] = {
        {"first start, secret service answers", QString(), true, QStringLiteral("keychain"), QStringLiteral("keychain")},
        {"first start, secret service silent", QString(), false, QStringLiteral("file"), QStringLiteral("file")},
        {"file chosen before: the secret service is not asked", QStringLiteral("file"), true, QStringLiteral("file"),
         QStringLiteral("file")},
        {"secret service chosen before but gone", QStringLiteral("keychain"), false, QStringLiteral("file"),
         QStringLiteral("file")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testenv::await(HiveUtil().setString(QString::fromLatin1(TokenStoreChoice::kChoiceKey), c.storedChoice));
        auto fake = std::make_shared<FakeKeychain>();
        fake->available = c.keychainAnswers;
        fake->stored = QStringLiteral("from-keychain");
        testenv::await(tokenFile->write(QStringLiteral("from-file")));
        TokenStoreChoice choice(fake, tokenFile);
        EXPECT_EQ(testenv::await(choice.read()), QStringLiteral("from-") + c.readFrom);
        EXPECT_EQ(choice.kind(), c.readFrom);
        EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), c.choiceAfter);
        if (c.storedChoice == QStringLiteral("file")) {
            EXPECT_EQ(fake->reads, 0);
        }
    }
}

TEST_F(AccountTest, ASecretServiceThatDoesNotAnswerInTimeIsGivenUpForThatRunOnly)
{
    // A login while the service keeps quiet: the token goes to the file for now.
    keychain->timesOut = true;
    {
        TokenStoreChoice choice(keychain, tokenFile);
        testenv::await(choice.write(QStringLiteral("newest-token")));
        EXPECT_EQ(choice.kind(), QStringLiteral("file"));
        EXPECT_EQ(testenv::await(choice.read()), QStringLiteral("newest-token"));
    }
    EXPECT_NE(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("file")) << "not given up for good";
    EXPECT_EQ(testenv::await(tokenFile->read()), QStringLiteral("newest-token"));

    // The next start: the service answers (holding an older token); the newest one
    // moves to it and leaves the file.
    keychain->timesOut = false;
    keychain->stored = QStringLiteral("older-token");
    {
        TokenStoreChoice choice(keychain, tokenFile);
        EXPECT_EQ(testenv::await(choice.read()), QStringLiteral("newest-token"));
        EXPECT_EQ(choice.kind(), QStringLiteral("keychain"));
    }
    EXPECT_EQ(keychain->stored, QStringLiteral("newest-token"));
    EXPECT_EQ(testenv::await(tokenFile->read()), QString());
    EXPECT_FALSE(QFileInfo::exists(tokenFile->filePath()));

    // A start at which the service does not answer reads the file: empty now, it says
    // nothing of the token the service holds, so the read fails (the run starts as a
    // guest that keeps what belongs to the login, such as the app lock). The service is
    // asked again at the start after.
    keychain->timesOut = true;
    {
        TokenStoreChoice choice(keychain, tokenFile);
        EXPECT_THROW(testenv::await(choice.read()), TokenStoreUnavailable);
    }
    keychain->timesOut = false;
    TokenStoreChoice choice(keychain, tokenFile);
    EXPECT_EQ(testenv::await(choice.read()), QStringLiteral("newest-token"));
    EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("keychain"));
}

TEST_F(AccountTest, ALogoutRemovesTheTokenWhereverItIsKept)
{
    struct Case {
        const char *name;
        QString storedChoice;
        bool keychainTimesOut; // during the logout
        QString inKeychain;
        QString inFile;
    };
    const Case cases[] = {
        {"secret service in use, an older copy in the file", QStringLiteral("keychain"), false,
         QStringLiteral("tok-k"), QStringLiteral("tok-f")},
        {"file in use, an older copy in the secret service", QStringLiteral("file"), false, QStringLiteral("tok-k"),
         QStringLiteral("tok-f")},
        {"the secret service does not answer at the logout", QStringLiteral("keychain"), true,
         QStringLiteral("tok-k"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testenv::await(HiveUtil().setString(QString::fromLatin1(TokenStoreChoice::kChoiceKey), c.storedChoice));
        testenv::await(HiveUtil().remove(QString::fromLatin1(TokenStoreChoice::kPendingKey)));
        keychain->timesOut = false;
        keychain->stored = c.inKeychain;
        testenv::await(tokenFile->write(c.inFile));
        {
            TokenStoreChoice choice(keychain, tokenFile);
            keychain->timesOut = c.keychainTimesOut;
            testenv::await(choice.write(QString()));
            clock->runPending();
            EXPECT_EQ(testenv::await(tokenFile->read()), QString());
        }
        // Whatever the next start finds, it is no token.
        keychain->timesOut = false;
        TokenStoreChoice next(keychain, tokenFile);
        EXPECT_EQ(testenv::await(next.read()), QString());
        EXPECT_EQ(keychain->stored, QString());
    }
}

TEST_F(AccountTest, ATokenThatCannotBeStoredAnywhereFailsTheLoginAndKeepsTheGuest)
{
    addUser(7, QStringLiteral("青山"));
    keychain->available = false;
    QFile blocker(tokenFile->folderPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tokenFile->folderPath()).absolutePath()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        testenv::await(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
        ADD_FAILURE() << "the login reported success";
    } catch (const std::exception &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("sv1_"))) << "no token in the error";
    }
    EXPECT_FALSE(account->isExistsToken());
    EXPECT_TRUE(account->sessionReady());
    EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("changed:1"), QStringLiteral("restored:1:0"),
                                         QStringLiteral("ready:1"), QStringLiteral("userInfo")}));
}

} // namespace
} // namespace accounttest
