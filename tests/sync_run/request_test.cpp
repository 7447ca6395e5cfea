// The request wrapper of a sync run: which failures are tried again, when, and what
// an account switch does to a request or a pause between attempts. Time-outs and
// pauses run on virtual time.

#include "sync_run_support.h"

#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/sync/sync_request.h"
#include "entity/http/response_entity.h"

#include <QCoreApplication>

using runtest::Running;
using runtest::SyncRunTest;

namespace {

// Drives _requestSync against the fake service, or a port that refuses at once, and checks what is
// sent again, after which pause, and which status and failure kind the engine keeps. A test starts
// a request, waits until it has arrived or its retry warning is in the log, and then moves virtual
// time. That order is needed, because moving the clock before a timer runs would not make it fire.
// Later tests change the account at different moments of a request and stall transfers in both
// directions.
constexpr qint64 kSyncRequestReceiveTimeoutMs = 60'000;
// Written once for each pause, so the number of matching lines tells how many pauses have begun.
// The helpers below wait for it instead of guessing when a timer is running.
const QString kSyncRequestRetryLine = QStringLiteral("云同步请求准备重试");

class SyncRequests : public SyncRunTest {
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        login();
    }

    // Nobody listens on port 1: every attempt is refused at once (a connection failure).
    static API refused(const char *method)
    {
        return API(QStringLiteral("http://127.0.0.1:1/app/sync/x"), QString::fromLatin1(method));
    }

    // Starts a request under the session of the moment. The fixture owns it, so the returned
    // pointer is valid until the next start replaces it; a test must be done with one request
    // before it starts another.
    Running<ResponseEntity> *start(API api, SyncRequest request = {})
    {
        m_running = std::make_unique<Running<ResponseEntity>>(
            enginePtr()->_requestSync(std::move(api), std::move(request), WriterSession::capture()));
        return m_running.get();
    }

    // Lets the request run to its end, passing every pause between attempts as soon as
    // its warning is written; gives the number of attempts.
    int finish(Running<ResponseEntity> &running, testenv::LogCapture &log)
    {
        // Counts the pauses already passed. For a refused read the first warning leads to 350 ms
        // and the second to 1000 ms, then the request is done: 2 pauses, 3 attempts. The log must
        // be new for each request, or old warnings would be taken for pauses.
        int pauses = 0;
        while (!running.done()) {
            const bool moved = testenv::waitUntil(
                [&] { return running.done() || log.matching(kSyncRequestRetryLine).size() > pauses; }, 20000);
            if (!moved) {
                ADD_FAILURE() << "the request neither ended nor paused";
                // No expected number of attempts can equal -1, so the caller's comparison fails
                // too and the loop cannot hang.
                return -1;
            }
            if (running.done()) break;
            vt->advance(pauses == 0 ? 350 : 1000);
            ++pauses;
        }
        return pauses + 1;
    }

    // Handles what the event loop holds now, without waiting for anything more.
    static void settle()
    {
        // One handled event may post another, hence several rounds. Used before checking that
        // nothing was sent, where there is no event to wait for.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<Running<ResponseEntity>> m_running;
};

} // namespace

// The pauses are tested from both sides: after 349 ms there is still one request, one more
// millisecond brings the second; 999 and 1 do the same for the third.
TEST_F(SyncRequests, AReadThatTimesOutTwiceIsTriedAThirdTimeAfter350And1000Ms)
{
    service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::hold());
    testenv::LogCapture log;
    Running<ResponseEntity> &running = *start(API::getSyncState());

    ASSERT_TRUE(service->waitForRequests(1));
    // The reply is held, so it is the clock alone that ends this attempt. The request must have
    // reached the service first, which the wait above ensures.
    vt->advance(kSyncRequestReceiveTimeoutMs);
    ASSERT_TRUE(testenv::waitUntil([&] { return log.contains(kSyncRequestRetryLine); }));
    vt->advance(349);
    settle();
    EXPECT_EQ(service->requests().size(), 1) << "not before 350 ms";
    vt->advance(1);
    ASSERT_TRUE(service->waitForRequests(2));

    vt->advance(kSyncRequestReceiveTimeoutMs);
    ASSERT_TRUE(testenv::waitUntil([&] { return log.matching(kSyncRequestRetryLine).size() == 2; }));
    // Changed while the second pause still runs, so the third attempt is the first to find an
    // answer.
    service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(200, QStringLiteral("ok"), 42));
    vt->advance(999);
    settle();
    EXPECT_EQ(service->requests().size(), 2) << "not before 1000 ms";
    vt->advance(1);
    ASSERT_TRUE(running.waitDone());
    ASSERT_FALSE(running.failed());

    EXPECT_EQ(running.value().status, 200);
    EXPECT_EQ(running.value().data, 42);
    EXPECT_EQ(service->requests().size(), 3);
    const QStringList lines = log.matching(kSyncRequestRetryLine);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("trigger=manual, url=")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("method=get, nextAttempt=2/3, delayMs=350, failureKind=timeout")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("nextAttempt=3/3, delayMs=1000, failureKind=timeout")));
    // The engine keeps the outcome of the last attempt; the two time-outs before it leave no trace
    // here.
    EXPECT_EQ(engine().lastHttpStatus(), 200);
    EXPECT_EQ(engine().lastHttpFailureKind(), HttpFailureKind::none);
}

// Two conditions must both hold for another attempt: the failure is a passing one, and the request
// is a read or carries retryTransientNetwork. An unflagged post is sent once, since the service
// may already have acted on it.
TEST_F(SyncRequests, OnlyTransientFailuresOfReadsOrFlaggedRequestsAreTriedAgain)
{
    struct Case {
        const char *name;
        // A factory, because the request consumes its API value while the rows of the table are
        // const.
        std::function<API()> api;
        bool flagged;
        int attempts;
        HttpFailureKind kind;
        int status;
    };
    // Both routes fail, but differently. The 503 is seen as serverUnavailable and gets three
    // attempts; the 500 inside the service's own envelope is an answer with failure kind none, so
    // one attempt is final.
    service->route("GET", QStringLiteral("/app/sync/summary"), fake::Reply::json(503, {{"status", 503}}));
    service->route("GET", QStringLiteral("/app/sync/storage"), fake::Reply::envelope(500, QStringLiteral("服务繁忙")));
    const Case cases[] = {
        {"a read refused", [] { return refused("get"); }, false, 3, HttpFailureKind::connection, -1},
        {"a push refused", [] { return refused("post"); }, false, 1, HttpFailureKind::connection, -1},
        {"a flagged post refused", [] { return refused("post"); }, true, 3, HttpFailureKind::connection, -1},
        {"a read of an unavailable server", [] { return API::getSyncSummary(); }, false, 3,
         HttpFailureKind::serverUnavailable, 503},
        {"a read refused by the service", [] { return API::getStorage(); }, false, 1, HttpFailureKind::none, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, since finish starts counting pauses at zero.
        testenv::LogCapture log;
        SyncRequest request;
        request.retryTransientNetwork = c.flagged;
        Running<ResponseEntity> &running = *start(c.api(), request);
        EXPECT_EQ(finish(running, log), c.attempts);
        ASSERT_FALSE(running.failed());
        EXPECT_EQ(running.value().failureKind, c.kind);
        EXPECT_EQ(running.value().status, c.status);
        EXPECT_EQ(engine().lastHttpFailureKind(), c.kind);
        EXPECT_EQ(engine().lastHttpStatus(), c.status);
    }
}

// Being offline does not keep the request from being sent: it reaches the service and runs into
// its time-out. The failure is then reported as noNetwork with status 600 instead of timeout, and
// that kind is not tried again.
TEST_F(SyncRequests, NoNetworkIsNotTriedAgain)
{
    setOnline(false);
    service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::hold());
    testenv::LogCapture log;
    Running<ResponseEntity> &running = *start(API::getSyncState());
    ASSERT_TRUE(service->waitForRequests(1));
    vt->advance(kSyncRequestReceiveTimeoutMs);
    ASSERT_TRUE(running.waitDone());
    ASSERT_FALSE(running.failed());
    EXPECT_EQ(running.value().failureKind, HttpFailureKind::noNetwork);
    EXPECT_EQ(running.value().status, 600);
    EXPECT_FALSE(log.contains(kSyncRequestRetryLine));
    EXPECT_EQ(service->requests().size(), 1);
}

TEST_F(SyncRequests, AnAccountSwitchEndsTheRequestBeforeOrAfterAnyAttempt)
{
    // During the pause between attempts: the next attempt is never sent.
    {
        testenv::LogCapture log;
        Running<ResponseEntity> &running = *start(refused("get"));
        ASSERT_TRUE(testenv::waitUntil([&] { return log.contains(kSyncRequestRetryLine); }));
        // The switch falls inside the pause. The clock then passes the 350 ms, so the next attempt
        // would be due, and the session check has to stop it.
        login(kUser + 1);
        vt->advance(350);
        ASSERT_TRUE(running.waitDone());
        EXPECT_TRUE(running.failed());
        EXPECT_THROW(std::rethrow_exception(running.error()), WriterDatabaseSessionChangedException);
        // A second attempt would be refused as well and write a second warning; a single line
        // shows that there was none.
        EXPECT_EQ(log.matching(kSyncRequestRetryLine).size(), 1);
    }
    // While a reply is awaited: the reply is not used, and nothing is tried again.
    {
        service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::hold());
        // The service keeps its requests across these blocks, so the checks compare with the count
        // taken here.
        const qsizetype before = service->requests().size();
        Running<ResponseEntity> &running = *start(API::getSyncState());
        ASSERT_TRUE(service->waitForRequests(int(before) + 1));
        login(kUser + 2);
        // The reply is a good one with status 200, so it can only be the changed session that
        // makes the request fail.
        service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), 9));
        ASSERT_TRUE(running.waitDone());
        EXPECT_TRUE(running.failed());
        EXPECT_EQ(service->requests().size(), before + 1);
    }
    // Once the session has ended, nothing is sent at all.
    {
        const WriterSession ended = WriterSession::capture();
        login(kUser + 3);
        const qsizetype before = service->requests().size();
        // Called directly, because start would capture the new, live session instead of the ended
        // one.
        Running<ResponseEntity> running(enginePtr()->_requestSync(API::getSyncState(), SyncRequest{}, ended));
        ASSERT_TRUE(running.waitDone());
        EXPECT_TRUE(running.failed());
        EXPECT_EQ(service->requests().size(), before);
    }
}

// A whole run this time. The first request it sends is held and never answered, so the run can end
// here only through the cancelling of its token.
TEST_F(SyncRequests, ARunCancelsItsRequestsWhenTheAccountChanges)
{
    service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::hold());
    testenv::LogCapture log;
    Running<void> run(engine().doSync(SyncTriggerSource::manual));
    ASSERT_TRUE(service->waitForRequests(1));
    // Taken while the run is active. The shared pointer keeps the token readable after the run has
    // ended.
    const std::shared_ptr<CancelToken> token = engine().syncCancelToken();
    ASSERT_NE(token, nullptr);
    login(kUser + 1);
    // Already true when login returns, with no event loop turn or clock step between them.
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(token->reason(), QString::fromUtf8(SyncUtil::kSessionChangedReason));
    ASSERT_TRUE(run.waitDone());
    EXPECT_FALSE(log.contains(kSyncRequestRetryLine)) << "a cancelled request is never tried again";
    EXPECT_TRUE(log.contains(QStringLiteral("账号会话已变更，已停止旧会话云同步")));
}

TEST_F(SyncRequests, ATransferThatStopsMovingIsTriedAgainOnlyWhenItIsARead)
{
    // A read whose reply stops halfway, and an upload the service stops reading: each
    // attempt ends as a time-out a minute after the last progress; only the read is
    // tried again.
    struct Case {
        const char *name;
        bool upload;
        int attempts;
    };
    const Case cases[] = {{"a read", false, 3}, {"a push", true, 1}};
    // Spaces between the brackets are valid JSON, so the full page would be read as an empty list.
    // It is the stall after 32 of some 200 KiB that makes the read fail.
    QByteArray page = "{\"status\":200,\"message\":\"ok\",\"data\":[";
    page += QByteArray(200 * 1024, ' ') + "]}";
    service->route("GET", QStringLiteral("/app/sync/pull/volume"), fake::Reply::bytes(200, page).stallAfter(32 * 1024));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testenv::LogCapture log;
        const qsizetype before = service->requests().size();
        SyncRequest request;
        if (c.upload) {
            // The body of 48 MiB is far larger than what the service reads before it stops, so the
            // rest cannot vanish into socket buffers and the upload really stands still.
            service->pauseReadingAfter(512 * 1024);
            request.data = core::Json::array({std::string(48 * 1024 * 1024, 'x')});
        }
        Running<ResponseEntity> &running = *start(c.upload ? API::pushVolume() : API::pullVolume(), request);
        int pauses = 0;
        // The limit on the steps turns a request that never ends into a failed assertion below
        // instead of a hang.
        for (int step = 0; step < 40 && !running.done(); ++step) {
            // The result is not used: if neither an end nor a warning comes within this short
            // wait, the transfer is taken to have stopped and the clock is moved on.
            testenv::waitUntil([&] { return running.done() || log.matching(kSyncRequestRetryLine).size() > pauses; },
                               300);
            if (running.done()) break;
            if (log.matching(kSyncRequestRetryLine).size() > pauses) {
                vt->advance(pauses == 0 ? 350 : 1000);
                ++pauses;
                continue;
            }
            // One second more than the receive time-out. Should bytes still have moved and
            // restarted the timer, the next step of the loop advances again.
            vt->advance(kSyncRequestReceiveTimeoutMs + 1000);
        }
        ASSERT_TRUE(running.done());
        ASSERT_FALSE(running.failed());
        EXPECT_EQ(running.value().failureKind, HttpFailureKind::timeout);
        EXPECT_EQ(running.value().message, QStringLiteral("请求超时，请稍后再试"));
        EXPECT_EQ(pauses + 1, c.attempts);
        if (!c.upload) EXPECT_EQ(service->requests().size() - before, c.attempts);
        // Undoes the paused reading, so that it does not carry over to what the service handles
        // next.
        service->resumeReading();
    }
}
