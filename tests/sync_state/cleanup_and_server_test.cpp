// The cloud-fragment cleanup and the server sequence check against the fake service
// over a real loopback socket.

#include "sync_state_support.h"
#include "test_env.h"

#include "core/async.h"
#include "data/http/cancel_token.h"
#include "data/local/mapper/tb_sync.h"
#include "entity/http/response_entity.h"

#include <stdexcept>

using synctest::SyncStateTest;

namespace {

constexpr const char *kClearPath = "/app/sync/clearFragment";
constexpr const char *kStatePath = "/app/sync/state";

// Runs a task without waiting for it; the result is read once it has finished.
template<typename T>
class Running {
public:
    // The wrapper and the detached coroutine share ownership of the state, so the coroutine can
    // still store its result after the Running object has gone out of scope.
    explicit Running(QCoro::Task<T> &&task) : m_state(std::make_shared<State>())
    {
        // The lambda captures nothing and takes the task and the state as parameters. Parameters
        // are moved into the coroutine frame, while captures would stay in the closure, which dies
        // when the constructor returns and would leave a suspended coroutine with dangling
        // references.
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> state) -> QCoro::Task<> {
            // The value is set only when the task returns normally. A task that throws leaves it
            // empty, so done() stays false.
            state->value = co_await std::move(t);
        };
        core::spawnDetached(runner(std::move(task), m_state), QStringLiteral("test"));
    }
    bool done() const { return m_state->value.has_value(); }
    // Dereferences the optional without a check, so call it only after done() or waitDone() gave
    // true; the tests assert waitDone() first.
    const T &value() const { return *m_state->value; }
    bool waitDone()
    {
        return testenv::waitUntil([this] { return done(); }, 10000);
    }

private:
    struct State {
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state;
};

// The cases follow a cleanup through its stages: the local checks, the editors' save, a look at
// whether the account is still the same, the POST and the reply. Whichever stage ends it, the
// clearing flag has to be down afterwards, or later cleanups would be refused as busy.
class Cleanup : public SyncStateTest {};
class ServerCheck : public SyncStateTest {
protected:
    // The writer session is captured at the moment of the call, so log in first; both callers do.
    void storeLocalUsn(qint64 usn) { testenv::await(TBSync(WriterSession::capture()).updateSyncUsn(usn)); }
};

} // namespace

TEST_F(Cleanup, RefusalsSendNothingAndLeaveNoFlag)
{
    // A success is routed on purpose: a request sent by mistake would come back with status 200
    // and fail the check for -1.
    service->route("POST", kClearPath, fake::Reply::envelope(200, QStringLiteral("ok")));
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *message;
    };
    // The last three cases log in first, so that exactly one condition stands in the way and the
    // refusal can't come from a missing login.
    const Case cases[] = {
        {"logged out", [&] { logout(); }, SyncUtil::kCleanupNotReady},
        {"account data not ready", [&] { login(1); neighbours->accountDataReady = false; }, SyncUtil::kCleanupNotReady},
        {"sync not allowed", [&] { login(1); neighbours->syncAllowed = false; }, SyncUtil::kCleanupNotReady},
        {"a sync runs", [&] { login(1); engine()._setSyncing(true); }, SyncUtil::kCleanupBusy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the switches go back to their permissive values before
        // arrange() changes one. Without this the "sync not allowed" case would still find the
        // account data not ready and pass for the wrong reason.
        neighbours->accountDataReady = true;
        neighbours->syncAllowed = true;
        engine()._setSyncing(false);
        c.arrange();
        const ResponseEntity reply = testenv::await(engine().clearCloudFragments());
        // A local refusal is told by status -1 and its message; failureKind stays none, as no HTTP
        // exchange has failed.
        EXPECT_EQ(reply.status, -1);
        EXPECT_EQ(reply.message, QString::fromUtf8(c.message));
        EXPECT_EQ(reply.failureKind, HttpFailureKind::none);
        EXPECT_FALSE(engine().isClearingFragments());
    }
    // Requests and flushes add up over the loop, so one check at the end covers all the cases.
    // Zero flushes also shows that the refusal comes before the editors are asked to save.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(neighbours->flushes, 0);
}

TEST_F(Cleanup, SavesTheEditorsThenPostsWithoutABodyAndReturnsTheServiceReply)
{
    login(1);
    // The held reply freezes the cleanup in mid-request, which makes the flags observable while it
    // runs.
    service->route("POST", kClearPath, fake::Reply::hold());
    EXPECT_FALSE(SyncUtil::hasActiveOperation());
    // Awaiting here would never get on, because the reply is released further down in this same
    // test.
    Running<ResponseEntity> first(engine().clearCloudFragments());
    ASSERT_TRUE(service->waitForRequests(1));
    // The save comes before the POST, so once the request has arrived the flush must already be
    // counted.
    EXPECT_EQ(neighbours->flushes, 1);
    EXPECT_TRUE(engine().isClearingFragments());
    EXPECT_TRUE(SyncUtil::hasActiveOperation());

    // A second cleanup meanwhile is refused and sends nothing.
    const ResponseEntity second = testenv::await(engine().clearCloudFragments());
    // No sync was marked as running here, so the busy answer comes from the first cleanup alone.
    EXPECT_EQ(second.message, QString::fromUtf8(SyncUtil::kCleanupBusy));

    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("清理成功")));
    ASSERT_TRUE(first.waitDone());
    EXPECT_EQ(first.value().status, 200);
    EXPECT_EQ(first.value().message, QStringLiteral("清理成功"));
    EXPECT_FALSE(engine().isClearingFragments());
    EXPECT_FALSE(SyncUtil::hasActiveOperation());

    // Still one request after two calls: the refused one never reached the service.
    ASSERT_EQ(service->requests().size(), 1);
    const fake::Request &sent = service->requests().first();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_TRUE(sent.hasHeader("Authorization"));

    // A refusal of the service comes back as it is.
    service->route("POST", kClearPath, fake::Reply::envelope(500, QStringLiteral("服务繁忙")));
    // This also proves that the first cleanup gave up its flag: a flag left up would yield -1 and
    // the busy message instead of 500.
    const ResponseEntity refused = testenv::await(engine().clearCloudFragments());
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.message, QStringLiteral("服务繁忙"));
    EXPECT_FALSE(engine().isClearingFragments());
}

TEST_F(Cleanup, AnAccountSwitchWhileTheRequestIsHeldStopsIt)
{
    login(1);
    service->route("POST", kClearPath, fake::Reply::hold());
    Running<ResponseEntity> cleaning(engine().clearCloudFragments());
    ASSERT_TRUE(service->waitForRequests(1));
    login(2);
    // The reply is still held at this point, so it is the account switch itself that ends the
    // call, not an answer from the service.
    ASSERT_TRUE(cleaning.waitDone());
    EXPECT_EQ(cleaning.value().status, -1);
    EXPECT_EQ(cleaning.value().message, QString::fromUtf8(SyncUtil::kCleanupAccountSwitched));
    EXPECT_FALSE(engine().isClearingFragments());
    EXPECT_FALSE(SyncUtil::hasActiveOperation());
    // A late reply to the old request changes nothing.
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok")));
    EXPECT_FALSE(engine().isClearingFragments());
}

TEST_F(Cleanup, AFailedEditorSaveSendsNothingAndSaysSo)
{
    // Created before the cleanup so that the line logged during it is collected.
    synctest::LogLines log;
    login(1);
    service->route("POST", kClearPath, fake::Reply::envelope(200, QStringLiteral("ok")));
    neighbours->onFlush = []() -> QCoro::Task<void> {
        // The co_return below is never reached, but it makes the lambda a coroutine. Without it
        // the exception would leave the plain call instead of travelling through the awaited task.
        throw std::runtime_error("章节保存失败");
        co_return;
    };
    const ResponseEntity reply = testenv::await(engine().clearCloudFragments());
    EXPECT_EQ(reply.status, -1);
    // The caller gets the general failure text, not the text of the exception; the log check below
    // looks for the separate line about the unfinished cleanup.
    EXPECT_EQ(reply.message, QString::fromUtf8(SyncUtil::kCleanupFailed));
    EXPECT_EQ(reply.failureKind, HttpFailureKind::none);
    EXPECT_FALSE(engine().isClearingFragments());
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(log.matching(QStringLiteral("清理云端碎片未完成: ")).size(), 1);

    // An account switch while the editors save stops it before anything is sent.
    neighbours->onFlush = [this]() -> QCoro::Task<void> {
        // The cleanup starts for user 1 and finds user 3 when the save returns, so checking the
        // session only at the start would not be enough.
        neighbours->account->login(3, QStringLiteral("token-3"));
        co_return;
    };
    const ResponseEntity switched = testenv::await(engine().clearCloudFragments());
    EXPECT_EQ(switched.message, QString::fromUtf8(SyncUtil::kCleanupAccountSwitched));
    // The list covers both calls of this test, the failed save and the switch.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(engine().isClearingFragments());
}

TEST_F(ServerCheck, TrueOnlyWhenTheServiceIsAheadWithAnIntegerNumber)
{
    login(1);
    storeLocalUsn(5);
    struct Case {
        const char *name;
        fake::Reply reply;
        bool expected;
    };
    // All replies are measured against the stored 5. The text "7" and 7.5 would count as ahead if
    // they were converted, so the type has to be checked first. 18446744073709551615 is the
    // largest unsigned 64-bit number and doesn't fit a qint64. The refused reply carries 7 as
    // well, so its code must be looked at before its data.
    const Case cases[] = {
        {"ahead", fake::Reply::envelope(200, QStringLiteral("ok"), 7), true},
        {"equal", fake::Reply::envelope(200, QStringLiteral("ok"), 5), false},
        {"behind", fake::Reply::envelope(200, QStringLiteral("ok"), 4), false},
        {"a text", fake::Reply::envelope(200, QStringLiteral("ok"), "7"), false},
        {"a fraction", fake::Reply::envelope(200, QStringLiteral("ok"), 7.5), false},
        {"no data", fake::Reply::envelope(200, QStringLiteral("ok")), false},
        {"beyond 64 bits", fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json(18446744073709551615ULL)), false},
        {"refused", fake::Reply::envelope(500, QStringLiteral("服务繁忙"), 7), false},
        {"not json", fake::Reply::bytes(200, "{oops"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("GET", kStatePath, c.reply);
        EXPECT_EQ(testenv::await(engine().checkServerData()), c.expected);
    }
}

TEST_F(ServerCheck, NothingIsAskedForAUserWhoseDataMayNotSync)
{
    service->route("GET", kStatePath, fake::Reply::envelope(200, QStringLiteral("ok"), 7));
    EXPECT_FALSE(testenv::await(engine().checkServerData())) << "logged out";
    login(1);
    neighbours->syncAllowed = false;
    EXPECT_FALSE(testenv::await(engine().checkServerData()));
    // False alone would prove little, since a failed request gives it too; the empty request list
    // shows that nothing was asked.
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(ServerCheck, AnAccountSwitchDuringTheRequestGivesFalse)
{
    login(1);
    storeLocalUsn(5);
    service->route("GET", kStatePath, fake::Reply::hold());
    Running<bool> checking(engine().checkServerData());
    ASSERT_TRUE(service->waitForRequests(1));
    neighbours->account->login(2, QStringLiteral("token-2"));
    // With 7 against the stored 5 this reply would give true for user 1. It arrives after the
    // switch to user 2, so the false below can only come from the session check.
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), 7));
    ASSERT_TRUE(checking.waitDone());
    EXPECT_FALSE(checking.value());
}
