// A login from the token to the merged account data, what a restart keeps of it, and
// where the token is kept.

#include "account_test_support.h"

#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace accounttest {
namespace {

// Run once with the secret service answering and once with it silent (the token then
// goes to the owner-only file).
class AccountLoginTest : public AccountTest, public ::testing::WithParamInterface<bool> {};

// The lambda only supplies the suffix of the test names, which gtest limits to letters, digits and
// underscores. The parameter itself becomes FakeKeychain::available in the test body.
INSTANTIATE_TEST_SUITE_P(TokenStores, AccountLoginTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "SecretService" : "OwnerOnlyFile"; });

TEST_P(AccountLoginTest, StoresTheTokenChangesTheSessionThenLoadsTheUserAndMerges)
{
    const bool keychainAnswers = GetParam();
    {
        // Has to be set before the token is saved. With false the double throws
        // TokenStoreUnavailable on every read and write, and that is what sends the token to the
        // owner-only file.
        keychain->available = keychainAnswers;
        addUser(7, QStringLiteral("青山"));

        // Work captured in the guest session goes stale the moment the change starts.
        const WriterSession guestWork = WriterSession::capture();
        bool staleAtFirstHook = false;
        // No session has generation -1, so the value shows whether the hook ran at all. It should
        // become 1: the session starts at 0 and the number has already moved when the hook is
        // called.
        qint64 generationAtFirstHook = -1;
        // Replaces the recorder's own version of this hook, so "correction" does not appear in
        // hooks.calls here. It captures locals of this block by reference, which works because
        // saveToken is awaited to its end inside the block. The later restart() installs the
        // recorder's hook again.
        account->hooks().clearCorrectionForAccountChange = [&]() -> QCoro::Task<> {
            staleAtFirstHook = !guestWork.isCurrent();
            generationAtFirstHook = account->sessionGeneration();
            co_return;
        };

        const QString token = accounts->issueToken(7);
        const auto generation = testenv::await(account->saveToken(token, account->beginLoginAttempt()));
        ASSERT_EQ(generation, 1);
        EXPECT_TRUE(staleAtFirstHook);
        EXPECT_EQ(generationAtFirstHook, 1);
        // takeEvents also empties the list, so the event check after the user fetch sees only what
        // that fetch caused.
        EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("changed:1")});
        EXPECT_TRUE(account->isExistsToken());
        EXPECT_FALSE(account->isLogin()) << "no user record yet";
        EXPECT_FALSE(account->sessionReady());
        EXPECT_EQ(setting(Account::kUserKey), QString());
        // The intent names the login by a hash of its token. The settings can therefore tell which
        // login a pending merge belongs to without holding the token.
        EXPECT_EQ(setting(Account::kMigrationIntentKey), Account::_migrationTokenHash(token));
        EXPECT_EQ(setting(Account::kTokenKey), QString()) << "the token never goes to the settings store";
        if (keychainAnswers) {
            EXPECT_EQ(keychain->stored, token);
            EXPECT_FALSE(QFileInfo::exists(tokenFile->filePath()));
            EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("keychain"));
        } else {
            EXPECT_EQ(testenv::await(tokenFile->read()), token);
            // Read and write for the owner and nothing for group or others. The folder below also
            // needs the execute bit, hence 0700, because a folder without it cannot be entered.
            EXPECT_EQ(fileModeOf(tokenFile->filePath()), 0600);
            EXPECT_EQ(fileModeOf(tokenFile->folderPath()), 0700);
            EXPECT_EQ(setting(TokenStoreChoice::kChoiceKey), QStringLiteral("file"));
        }

        // The argument true marks this as the fetch that completes a login: it is followed by the
        // merge, and a failure would undo the login. The result is a message for the user, so
        // nullopt means success.
        EXPECT_EQ(testenv::await(account->updateUserInfo(true)), std::nullopt);
        EXPECT_TRUE(account->isLogin());
        EXPECT_EQ(account->userId(), 7);
        EXPECT_TRUE(account->accountDataReady());
        EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("ready:1"), QStringLiteral("userInfo"),
                                             QStringLiteral("loginSuccess")}))
            << "one ready event, one user update, then the merge's end";
        EXPECT_TRUE(hooks.calls.contains(QStringLiteral("migrate:capture:7")));
        // The recorder appends calls as they happen, so a smaller index means an earlier call: the
        // socket is connected before the guest data is captured.
        EXPECT_EQ(hooks.calls.indexOf(QStringLiteral("connectSocket")) < hooks.calls.indexOf(QStringLiteral("migrate:capture:7")),
                  true);
        EXPECT_EQ(setting(Account::kMigrationIntentKey), QString()) << "a capturing merge ends the intent";
        EXPECT_EQ(UserEntity::fromJson(core::Json::parse(setting(Account::kUserKey).toStdString())).nick,
                  QStringLiteral("青山"));

        // A restart restores the session from the stores, without asking the service.
        const qsizetype requests = service->requests().size();
        restart();
        testenv::await(account->loadCache());
        EXPECT_TRUE(account->isLogin());
        EXPECT_EQ(account->token(), token);
        // Generations count changes within one account object and are not stored. The new object
        // starts at 0 again, and loading the cache does not count as a change.
        EXPECT_EQ(account->sessionGeneration(), 0);
        EXPECT_TRUE(account->sessionReady());
        EXPECT_TRUE(account->canOpenLocalContent());
        EXPECT_EQ(service->requests().size(), requests);
        // The counter runs over the whole test, because the double is kept across the restart. The
        // single read is the one made by loadCache, as saving the token only writes. With the file
        // recorded as the choice, the keychain is not read at all.
        EXPECT_EQ(keychain->reads, keychainAnswers ? 1 : 0) << "a file choice is not asked about again";
    }
}

TEST_F(AccountTest, ThePublishedReadinessIsOncePerGenerationAndAnsweredForTheCurrentOne)
{
    addUser(7, QStringLiteral("青山"));
    EXPECT_TRUE(account->isReadyForGeneration(0)) << "a guest at start is ready";
    login(7);
    EXPECT_TRUE(account->isReadyForGeneration(1));
    // Readiness is answered for the current generation alone. Generation 0 was ready a moment ago,
    // but a caller still holding that number must now get false.
    EXPECT_FALSE(account->isReadyForGeneration(0));
    // Drops the events of the login itself, otherwise they would show up in the comparison below.
    takeEvents();
    // Further user updates of the same session publish nothing new.
    EXPECT_EQ(testenv::await(account->updateUserInfo()), std::nullopt);
    EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("userInfo")});
    EXPECT_EQ(account->lastReadyGeneration(), 1);
}

TEST_F(AccountTest, StartUpWithoutACompleteSessionIsAGuest)
{
    struct Case {
        const char *name;
        QString token;
        QString user;
    };
    // A session is complete only with both a token and a user record that has an id. Each row
    // breaks one of these conditions, and the last row shows that a valid user alone is not enough
    // either.
    const Case cases[] = {
        {"token without user (quit before the user came)", QStringLiteral("tok-a"), QString()},
        {"user text that is not JSON", QStringLiteral("tok-a"), QStringLiteral("{not json")},
        {"user that is a list", QStringLiteral("tok-a"), QStringLiteral("[1,2]")},
        {"user without an account id", QStringLiteral("tok-a"), QStringLiteral(R"({"nick":"x"})")},
        {"user without a token", QString(), QStringLiteral(R"({"id":7})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the field of the double directly instead of going through saveToken, so the stores
        // can hold combinations that a finished login would not leave behind.
        keychain->stored = c.token;
        testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey), c.user));
        // The restart has to follow both writes: loadCache on the new account object is what reads
        // them.
        restart();
        testenv::await(account->loadCache());
        EXPECT_FALSE(account->isLogin());
        EXPECT_FALSE(account->token().has_value());
        // Falling back to a guest still ends in a ready session. Code waiting for readiness must
        // not hang on a broken cache.
        EXPECT_TRUE(account->sessionReady());
    }
}

TEST_F(AccountTest, ALegacyTokenInTheSettingsMovesToTheStoreOnceAndNoLogHoldsIt)
{
    addUser(7, QStringLiteral("青山"));
    const QString token = accounts->issueToken(7);
    UserEntity user;
    // An id is enough for a restored login. The remaining fields are written as null and read back
    // as absent.
    user.userId = 7;
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kTokenKey), token));
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey),
                                        QString::fromStdString(user.toJson().dump())));
    restart();
    testenv::await(account->loadCache());
    EXPECT_TRUE(account->isLogin());
    EXPECT_EQ(keychain->stored, token);
    // setting() returns the same empty text for a missing key and for a blanked one, so only
    // containsKey can tell the two apart.
    EXPECT_FALSE(HiveUtil().containsKey(QString::fromLatin1(Account::kTokenKey))) << "removed, not blanked";
    // The raw files are read next, so pending settings writes have to be finished first.
    testenv::await(HiveUtil::flush());
    // Nor is it left in the settings file's free pages or its log.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(HiveUtil::filePath() + suffix);
        // The log file need not exist at this moment, and then there is nothing to search. The
        // search works on raw bytes, so it also finds a token that no settings key refers to any
        // more.
        if (!file.open(QIODevice::ReadOnly)) continue;
        EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << "the token is still in settings" << suffix.toStdString();
    }

    // The next start reads it from the store.
    restart();
    testenv::await(account->loadCache());
    EXPECT_EQ(account->token(), token);

    // A whole session's worth of work with the token: refresh, device check, a
    // rejected device, logout.
    EXPECT_EQ(testenv::await(account->updateUserInfo()), std::nullopt);
    EXPECT_EQ(testenv::await(account->checkDeviceStatus()), std::nullopt);
    accounts->options.deviceInvalid = true;
    EXPECT_EQ(testenv::await(account->checkDeviceStatus()), QStringLiteral("设备已失效"));
    testenv::await(account->clear());
    EXPECT_EQ(keychain->stored, QString());
    // Without at least one captured line the loop below would pass without checking anything.
    ASSERT_FALSE(log->rawLines().isEmpty());
    for (const QString &line : log->rawLines()) EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(AccountTest, ALegacyTokenStaysWhereItIsWhenTheStoreCannotTakeIt)
{
    keychain->available = false;
    // Only the parent is created. The path of the credentials folder itself must stay free for the
    // plain file placed there next.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tokenFile->folderPath()).absolutePath()));
    // Something that is not a folder stands where the credentials folder goes.
    QFile blocker(tokenFile->folderPath());
    // With a file at that path the folder cannot be made, so the file store fails too. As the
    // keychain is also silent, neither store can take the token.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserEntity user;
    user.userId = 7;
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kTokenKey), QStringLiteral("legacy-tok")));
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey),
                                        QString::fromStdString(user.toJson().dump())));
    restart();
    keychain->available = false;
    testenv::await(account->loadCache());
    EXPECT_TRUE(account->isLogin()) << "the session is not lost";
    // The old copy is removed only after a store has taken the token. Removing it earlier would
    // log the user out whenever both stores fail.
    EXPECT_EQ(setting(Account::kTokenKey), QStringLiteral("legacy-tok")) << "moved at a later start";
    EXPECT_TRUE(log->contains(QStringLiteral("登录凭据迁移未完成")));
}

} // namespace
} // namespace accounttest
