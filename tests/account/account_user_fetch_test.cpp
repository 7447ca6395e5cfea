// Fetching the user record: a login that gets no valid user is undone, requests of one
// session run one after another, local balance updates survive, old replies are
// dropped and a refresh waits at most 8 seconds.

#include "account_test_support.h"

#include "utils/hive_util.h"

namespace accounttest {
namespace {

// Runs the event loop until the service has received `count` requests in all.
void awaitRequests(fake::Service &service, int count)
{
    // The count covers all requests since the service started, so callers add to the number they
    // noted before.
    ASSERT_TRUE(service.waitForRequests(count)) << "the request did not arrive";
}

// User 7 logged in; the service holds the user requests from here on.
class HeldUserInfoTest : public AccountTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as it creates the account and the service used below.
        AccountTest::SetUp();
        addUser(7, QStringLiteral("青山"), 10);
        login(7);
        sentBefore = service->requests().size();
        // Switched on only after the login. That login fetches a user record too, and with the
        // reply held it would never finish.
        accounts->options.holdUserInfo = true;
    }
    // Releases the newest held request with what the service would answer now.
    void releaseHeld()
    {
        auto held = service->heldReplies().last();
        // The reply is made at the moment of release, so fields changed while the request was held
        // are part of it.
        held->release(accounts->userInfoReply(held->request()));
    }
    qsizetype sentBefore = 0;
};

TEST_F(AccountTest, ALoginWhoseUserCannotBeFetchedIsUndone)
{
    struct Case {
        const char *name;
        bool knownToken;
        bool userIdZero;
        QString message;
    };
    // One row fails at the service and the other with a reply that arrives but carries an unusable
    // id. Both must end in the same clean guest state.
    const Case cases[] = {
        {"the service does not know the token", false, false, QStringLiteral("登录过期，请重新登录")},
        {"the record has user id 0", true, true, QStringLiteral("登录账号信息无效，请重试")},
    };
    addUser(7, QStringLiteral("青山"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        accounts->options.userIdZero = c.userIdZero;
        takeEvents();
        // Both cases run on the same account, so the numbers go on: the first goes from 0 through
        // 1 to 2, the second from 2 through 3 to 4.
        const qint64 before = account->sessionGeneration();
        const QString token = c.knownToken ? accounts->issueToken(7) : QStringLiteral("unknown-token-123");
        ASSERT_EQ(testenv::await(account->saveToken(token, account->beginLoginAttempt())), before + 1);
        EXPECT_EQ(testenv::await(account->updateUserInfo(true)), c.message);
        EXPECT_FALSE(account->isExistsToken());
        EXPECT_FALSE(account->isLogin());
        EXPECT_EQ(account->sessionGeneration(), before + 2) << "the login's change, then the undoing logout";
        EXPECT_EQ(keychain->stored, QString());
        EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
        EXPECT_TRUE(account->canOpenLocalContent()) << "back to a ready guest";
        // The recorded calls are not cleared between the cases, so this covers both: guest data
        // must not be captured for a login that did not complete.
        EXPECT_FALSE(hooks.calls.contains(QStringLiteral("migrate:capture:7")));
    }
}

TEST_F(AccountTest, AFetchWithoutAValidIdNeverReplacesTheCachedUser)
{
    addUser(7, QStringLiteral("青山"));
    login(7);
    const QString stored = setting(Account::kUserKey);
    // Set after the login, so only the refresh below gets the bad record. Without the argument
    // true a failed fetch reports its message and leaves the session alone.
    accounts->options.userIdZero = true;
    EXPECT_EQ(testenv::await(account->updateUserInfo()), QStringLiteral("登录账号信息无效，请重试"));
    EXPECT_TRUE(account->isLogin());
    EXPECT_EQ(account->userId(), 7);
    EXPECT_EQ(setting(Account::kUserKey), stored);
}

TEST_F(AccountTest, UpdatesOutsideALoggedInReadySessionAreRefused)
{
    EXPECT_EQ(testenv::await(account->updateUserInfo()), QStringLiteral("您还未登陆"));
    EXPECT_EQ(testenv::await(account->checkDeviceStatus()), QStringLiteral("您还未登陆"));
    addUser(7, QStringLiteral("青山"));
    // Stops halfway through a login: the token is saved, but the user has not been fetched.
    ASSERT_TRUE(testenv::await(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt())));
    EXPECT_EQ(testenv::await(account->updateUserInfo()), QStringLiteral("您还未登陆")) << "token, but no user yet";
    // The refusals are decided locally, before anything is sent. Saving the token sends nothing
    // either.
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(HeldUserInfoTest, ALocalBalanceUpdateDuringTheRequestSurvivesItsReply)
{
    const qsizetype sent = sentBefore;
    // The service's record changes while the cached user still has 10 gold. The held reply will
    // therefore carry both the new nick and a balance of 5.
    accounts->setUserField(7, "gold", 5);
    accounts->setUserField(7, "nick", "新名字");
    // A QCoro task starts running when it is created, so the request is on its way before the task
    // is awaited.
    QCoro::Task<std::optional<QString>> updating = account->updateUserInfo();
    awaitRequests(*service, int(sent) + 1);

    // A local balance update must name the revision it was based on. The first call matches and
    // moves the revision on, so the second, still with the old number, is ignored and 1 does not
    // replace 999.
    const qint64 revision = account->userRevision();
    testenv::await(account->updateLocalGold(999, revision));
    testenv::await(account->updateLocalGold(1, revision)); // read before the last update: ignored
    releaseHeld();
    EXPECT_EQ(testenv::await(std::move(updating)), std::nullopt);

    EXPECT_EQ(account->user()->gold, 999);
    EXPECT_EQ(account->user()->nick, QStringLiteral("新名字")) << "everything else is the reply's";
    // The settings are checked as well as memory; otherwise a restart could bring the reply's 5
    // back.
    const UserEntity stored = UserEntity::fromJson(core::Json::parse(setting(Account::kUserKey).toStdString()));
    EXPECT_EQ(stored.gold, 999);
}

TEST_F(HeldUserInfoTest, RequestsOfOneSessionRunOneAfterAnother)
{
    const qsizetype sent = sentBefore;
    QCoro::Task<std::optional<QString>> first = account->updateUserInfo();
    QCoro::Task<std::optional<QString>> second = account->updateUserInfo();
    awaitRequests(*service, int(sent) + 1);
    EXPECT_EQ(service->requests().size(), sent + 1) << "the second waits for the first";
    // Turned off before the release, because the second request goes out as soon as the first is
    // done and has to be answered at once.
    accounts->options.holdUserInfo = false;
    releaseHeld();
    EXPECT_EQ(testenv::await(std::move(first)), std::nullopt);
    EXPECT_EQ(testenv::await(std::move(second)), std::nullopt);
    EXPECT_EQ(service->requests().size(), sent + 2);
}

TEST_F(HeldUserInfoTest, AReplyForAnEndedSessionIsDropped)
{
    const qsizetype sent = sentBefore;
    QCoro::Task<std::optional<QString>> updating = account->updateUserInfo();
    awaitRequests(*service, int(sent) + 1);
    // Logging out moves the generation from 1 to 2 while the request still belongs to 1. The reply
    // is recognised as outdated by that difference.
    testenv::await(account->clear());
    releaseHeld();

    EXPECT_EQ(testenv::await(std::move(updating)), QStringLiteral("登录状态已变更"));
    EXPECT_FALSE(account->user().has_value());
    EXPECT_EQ(setting(Account::kUserKey), QString()) << "nothing of the old session is stored";
    EXPECT_TRUE(log->contains(QStringLiteral("忽略过期用户信息响应，sessionGeneration=1, current=2")));
    // Looks only at the calls from the last "appLock" on, a step of the logout. The login
    // connected the socket earlier, and that call must not count.
    EXPECT_FALSE(hooks.calls.mid(hooks.calls.lastIndexOf(QStringLiteral("appLock"))).contains(QStringLiteral("connectSocket")));
}

TEST_F(HeldUserInfoTest, ARefreshGivesUpAfterEightSecondsAndChangesNothing)
{
    const qsizetype sent = sentBefore;
    bool refreshed = false;
    // Account and flag are passed as parameters and not captured: the lambda object is gone after
    // this statement, while parameters are kept in the coroutine frame.
    QCoro::Task<> refreshing = [](Account &a, bool *done) -> QCoro::Task<> {
        QCoro::Task<> inner = a.refreshUserInfo();
        co_await inner;
        *done = true;
    }(*account, &refreshed);
    awaitRequests(*service, int(sent) + 1);
    // One millisecond short of the limit, so the next step of 1 ms lands on 8000 exactly. The
    // virtual clock makes this exact without real waiting.
    clock->advance(7999);
    EXPECT_FALSE(refreshed);
    clock->advance(1);
    EXPECT_TRUE(refreshed) << "the refresh stops waiting at 8 s";
    testenv::await(std::move(refreshing));
    EXPECT_TRUE(service->heldReplies().last()->isPending()) << "the request itself goes on";
    // Running out of time is not treated as a failed refresh, so nothing is logged for it.
    EXPECT_FALSE(log->contains(QStringLiteral("用户信息刷新失败")));

    // A refresh while that request runs joins it instead of sending another.
    QCoro::Task<> joining = account->refreshUserInfo();
    accounts->setUserField(7, "nick", "晚到的名字");
    releaseHeld();
    testenv::await(std::move(joining));
    // Still one request in all: the late reply served the second refresh, although the first had
    // stopped waiting for it.
    EXPECT_EQ(service->requests().size(), sent + 1);
    EXPECT_EQ(account->user()->nick, QStringLiteral("晚到的名字"));
}

TEST_F(AccountTest, DecorationUpdatesChangeOneSlotOfTheCachedUser)
{
    addUser(7, QStringLiteral("青山"));
    login(7);
    testenv::await(account->updateLocalEquippedDecoration(QStringLiteral("avatar_frame"),
                                                          core::Json::parse(R"({"id": 3, "itemCode": "f"})")));
    EXPECT_EQ((*account->user()->avatarFrame())["id"], 3);
    UserEntity stored = UserEntity::fromJson(core::Json::parse(setting(Account::kUserKey).toStdString()));
    EXPECT_TRUE(stored.avatarFrame().has_value());
    // nullopt takes the decoration off. It was the only slot, so the stored user keeps an empty
    // map, which is not the same as having none.
    testenv::await(account->updateLocalEquippedDecoration(QStringLiteral("avatar_frame"), std::nullopt));
    // The earlier `stored` was parsed from the old text, so the settings have to be read again to
    // see the change.
    stored = UserEntity::fromJson(core::Json::parse(setting(Account::kUserKey).toStdString()));
    EXPECT_FALSE(stored.avatarFrame().has_value());
    EXPECT_TRUE(stored.decorationMap.has_value());
}

TEST_F(AccountTest, TheDeviceCheckReportsThisDevice)
{
    addUser(7, QStringLiteral("青山"));
    login(7);
    EXPECT_EQ(testenv::await(account->checkDeviceStatus()), std::nullopt);
    // The check has been awaited, so the last request the service saw is this one and not part of
    // the login.
    const nlohmann::ordered_json body = service->lastRequest().json();
    EXPECT_EQ(service->lastRequest().path, QStringLiteral("/app/device/check"));
    EXPECT_TRUE(body.contains("deviceName"));
    EXPECT_TRUE(body.contains("deviceUuid"));
    accounts->options.deviceInvalid = true;
    EXPECT_EQ(testenv::await(account->checkDeviceStatus()), QStringLiteral("设备已失效"));
    // A rejected device only gives a message; checkDeviceStatus neither clears the token nor
    // changes the session.
    EXPECT_TRUE(account->isLogin()) << "the callers decide what to do";
}

} // namespace
} // namespace accounttest
