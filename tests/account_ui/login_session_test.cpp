// LoginSession on the real account session and the fake service: which attempt may
// commit, what the user is told, and that a dead attempt leaves nothing behind.

#include "account_ui_support.h"

#include "data/account/login_session.h"
#include "data/local/local_data_progress.h"

using accountui::AccountUiTest;

namespace {

// The two callbacks a session gets and the form's confirmation only write to said, dismissals and
// confirmed, so a test reads the outcome from these fields once the task has ended. GoogleTest
// builds a new fixture for each test, which starts the counters at zero; a loop inside one test
// has to reset them itself.
class LoginSessionTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        addUser(7, QStringLiteral("青山"));
    }

    std::shared_ptr<LoginSession> makeSession()
    {
        // A coroutine lambda reads its captures through the closure object, not from its own
        // frame, so the stored callbacks must outlive the tasks they return.
        return LoginSession::create({.showToast = [this](QString message) -> QCoro::Task<> {
                                         said << message;
                                         co_return;
                                     },
                                     .dismissLoading = [this]() -> QCoro::Task<> {
                                         ++dismissals;
                                         co_return;
                                     }});
    }

    // The form's confirmation: records it (and fails when told to).
    std::function<QCoro::Task<>()> confirmation()
    {
        return [this]() -> QCoro::Task<> {
            // Counted before the throw, so a confirmation that fails still shows as called. The
            // co_return below makes the lambda a coroutine, so the error lands in the returned
            // task and surfaces where that is awaited, not at the call.
            ++confirmed;
            if (confirmFails) throw std::runtime_error("关闭登录框失败");
            co_return;
        };
    }

    core::Json tokenFor(qint64 userId) { return accounts->issueToken(userId).toStdString(); }

    QStringList said;
    int dismissals = 0;
    int confirmed = 0;
    bool confirmFails = false;
};

} // namespace

TEST_F(LoginSessionTest, AGoodLoginIsCommittedAndConfirmedOnce)
{
    auto session = makeSession();
    const auto attempt = session->begin();
    ASSERT_TRUE(attempt.has_value());
    EXPECT_EQ(LoginSession::active(), session);
    EXPECT_TRUE(session->isCurrent(*attempt));

    drive(session->complete(tokenFor(7), *attempt, confirmation()));
    EXPECT_TRUE(account->isLogin());
    EXPECT_EQ(account->userId(), 7);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(dismissals, 1); // by the confirmation, not again at the end
    EXPECT_TRUE(said.isEmpty());
    // The active claim and the attempt end at different times: the claim when complete() is
    // through, the attempt on dispose().
    EXPECT_EQ(LoginSession::active(), nullptr);
    // The attempt lives on until the form closes; closing does not touch the session.
    EXPECT_TRUE(session->isCurrent(*attempt));
    session->dispose();
    EXPECT_FALSE(session->isCurrent(*attempt));
    EXPECT_TRUE(account->isLogin());
}

TEST_F(LoginSessionTest, ADoubleClickAndASecondFormAreRefused)
{
    auto first = makeSession();
    auto second = makeSession();
    const auto attempt = first->begin();
    ASSERT_TRUE(attempt.has_value());
    EXPECT_EQ(first->begin(), std::nullopt);  // a second click of the same form
    EXPECT_EQ(second->begin(), std::nullopt); // another form
    EXPECT_EQ(LoginSession::active(), first);
    // A refused begin() must not start a new attempt on the account: the number is still the one
    // the first call got.
    EXPECT_EQ(account->loginAttempt(), *attempt);

    // A failed request gives the login up: the other form may start at once.
    first->releaseActive(*attempt);
    EXPECT_EQ(LoginSession::active(), nullptr);
    const auto secondAttempt = second->begin();
    ASSERT_TRUE(secondAttempt.has_value());
    EXPECT_FALSE(first->isCurrent(*attempt)); // the older attempt died with it
    EXPECT_EQ(LoginSession::active(), second);
}

TEST_F(LoginSessionTest, LocalDataWorkAndARunningMergeRefuseToBegin)
{
    auto session = makeSession();
    // The progress is set on the class, so it has to be cleared before the next step, or it would
    // go on refusing begin() and hide what the merge does.
    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QString()));
    EXPECT_EQ(session->begin(), std::nullopt);
    LocalDataProgress::clear();

    // Another login's guest merge is still running.
    const core::Completer<void> gate = hooks.hold(QStringLiteral("migrate"));
    const QString token = accounts->issueToken(7);
    // The token is saved on the account directly, without a LoginSession. No session is active
    // then, so the refusal below can come only from the running merge.
    ASSERT_TRUE(testenv::await(account->saveToken(token, account->beginLoginAttempt())).has_value());
    uitest::Tracked userInfo(account->updateUserInfo(true));
    ASSERT_TRUE(pumpUntil([&] { return account->guestMergeRunning(); }));
    EXPECT_EQ(session->begin(), std::nullopt);
    EXPECT_EQ(LoginSession::active(), nullptr);
    // The gate is const, so a copy is completed; copies share one state, and this one releases the
    // held hook.
    core::Completer<void>(gate).complete();
    ASSERT_TRUE(pumpUntil([&] { return userInfo.done(); }));
    EXPECT_TRUE(session->begin().has_value());
}

TEST_F(LoginSessionTest, ClosingTheFormWhileTheTokenIsStoredRollsBackSilently)
{
    auto session = makeSession();
    const auto attempt = session->begin();
    const core::Completer<void> gate = hooks.hold(QStringLiteral("flush"));
    uitest::Tracked commit(session->complete(tokenFor(7), *attempt, confirmation()));
    // Waiting for the flush call puts the close in the middle of the store. Disposing earlier
    // would test only a login that had not yet reached it.
    ASSERT_TRUE(pumpUntil([&] { return hooks.calls.contains(QStringLiteral("flush")); }));
    session->dispose(); // the user closed the dialog
    core::Completer<void>(gate).complete();
    ASSERT_TRUE(pumpUntil([&] { return commit.done(); }));

    EXPECT_FALSE(account->isLogin());
    EXPECT_FALSE(account->isExistsToken());
    EXPECT_TRUE(keychain->stored.isEmpty());
    EXPECT_EQ(confirmed, 0);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(dismissals, 0); // the form no longer owns the login
    EXPECT_EQ(LoginSession::active(), nullptr);
}

TEST_F(LoginSessionTest, ALogoutDuringTheLoginLeavesNothingStored)
{
    auto session = makeSession();
    const auto attempt = session->begin();
    const core::Completer<void> gate = hooks.hold(QStringLiteral("flush"));
    uitest::Tracked commit(session->complete(tokenFor(7), *attempt, confirmation()));
    ASSERT_TRUE(pumpUntil([&] { return hooks.calls.contains(QStringLiteral("flush")); }));
    // The same moment as in the test before, but here the account ends the attempt, not the form.
    // isCurrent() is checked while the gate is still shut: clear() has to end the attempt at once,
    // not after the stores have finished.
    uitest::Tracked logout(account->clear()); // an expired login elsewhere logs out
    EXPECT_FALSE(session->isCurrent(*attempt));
    core::Completer<void>(gate).complete();
    ASSERT_TRUE(pumpUntil([&] { return commit.done() && logout.done(); }));

    EXPECT_FALSE(account->isLogin());
    EXPECT_FALSE(account->isExistsToken());
    EXPECT_TRUE(keychain->stored.isEmpty());
    EXPECT_TRUE(setting(Account::kUserKey).isEmpty());
    EXPECT_EQ(confirmed, 0);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(LoginSession::active(), nullptr);
}

TEST_F(LoginSessionTest, AReplyWithoutATokenTextIsToldEvenAfterClosing)
{
    nlohmann::ordered_json map;
    // This reply does carry a token, but inside a map. Only non-empty plain text counts, so it is
    // refused like the others.
    map["token"] = "sv1_7_1_tok";
    const QList<std::pair<const char *, core::Json>> replies = {{"a map", map}, {"empty text", ""}, {"a number", 42},
                                                               {"nothing", nullptr}};
    for (const auto &[name, data] : replies) {
        for (const bool closedFirst : {false, true}) {
            SCOPED_TRACE(std::string(name) + (closedFirst ? ", form closed" : ", form open"));
            said.clear();
            dismissals = 0;
            auto session = makeSession();
            const auto attempt = session->begin();
            ASSERT_TRUE(attempt.has_value());
            if (closedFirst) session->dispose();
            drive(session->complete(data, *attempt, confirmation()));
            EXPECT_EQ(said, QStringList{QStringLiteral("登录响应异常，请重试")});
            // Closing the form gives up the loading display but not the message: an open form gets
            // one message and one dismissal, a closed one the message alone.
            EXPECT_EQ(dismissals, closedFirst ? 0 : 1);
            EXPECT_FALSE(account->isExistsToken());
            EXPECT_EQ(LoginSession::active(), nullptr);
            session->dispose();
        }
    }
}

TEST_F(LoginSessionTest, EachFailureHasItsMessage)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
        bool loggedIn;
        int dismissals;
    };
    // The rows follow the course of a login. The first two fail before the account is in, so the
    // user stays a guest. The last two fail after it, so the login is kept and only a message
    // reports the error.
    const QList<Case> cases = {
        {"storing the token fails", [this] { hooks.failing << QStringLiteral("flush"); },
         QStringLiteral("本地保存未完成，请重试登录"), false, 1},
        {"the user record has no account", [this] { accounts->options.userIdZero = true; },
         QStringLiteral("登录账号信息无效，请重试"), false, 1},
        {"an unexpected failure before the form got the login",
         [this] { account->hooks().connectSocket = [] { throw std::runtime_error("实时通道异常"); }; },
         QStringLiteral("登录未完成，请重试"), true, 1},
        {"the form's confirmation fails after the hand-over", [this] { confirmFails = true; },
         QStringLiteral("登录已成功，请返回查看账号状态"), true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        dismissals = 0;
        c.arrange();
        auto session = makeSession();
        const auto attempt = session->begin();
        drive(session->complete(tokenFor(7), *attempt, confirmation()));
        EXPECT_EQ(said, QStringList{c.message});
        EXPECT_EQ(account->isLogin(), c.loggedIn);
        EXPECT_EQ(dismissals, c.dismissals); // closed once, never twice
        EXPECT_EQ(LoginSession::active(), nullptr);
        if (c.message == QStringLiteral("登录未完成，请重试") || c.message.startsWith(QStringLiteral("登录已成功"))) {
            EXPECT_TRUE(log->contains(QStringLiteral("完成登录流程失败：")));
        }
        // Start again from a guest.
        session->dispose();
        hooks.failing.clear();
        // install() sets the account's hooks again, since the third row replaced connectSocket on
        // the account itself and clearing hooks.failing does not reach that.
        hooks.install(*account);
        accounts->options = {};
        confirmFails = false;
        drive(account->clear());
        ASSERT_FALSE(account->isExistsToken());
    }
}

TEST_F(LoginSessionTest, TheGuestMergeOutcomeIsShownAfterAGoodLogin)
{
    // The merge's failure, as the account session words it (until its own dialog exists).
    hooks.mergeResult.error = std::make_exception_ptr(std::runtime_error("合并失败"));
    auto session = makeSession();
    const auto attempt = session->begin();
    // The merge error does not undo the login: the account stays in, and one message says the
    // guest data is kept.
    drive(session->complete(tokenFor(7), *attempt, confirmation()));
    EXPECT_TRUE(account->isLogin());
    EXPECT_EQ(said, QStringList{QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试")});

    // With the owner's feedback installed, that is what runs.
    int shown = 0;
    // Set on the class and not on a session, so the session made below uses it. It takes the place
    // of the built-in message, which is why said stays empty.
    LoginSession::setGuestMigrationFeedback([&shown]() -> QCoro::Task<> {
        ++shown;
        co_return;
    });
    session->dispose();
    drive(account->clear());
    said.clear();
    auto again = makeSession();
    const auto next = again->begin();
    drive(again->complete(tokenFor(7), *next, confirmation()));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(said.isEmpty());
}
