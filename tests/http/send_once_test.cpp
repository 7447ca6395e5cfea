// Requests that change something reach the service at most once: a connection the
// service drops after applying the request (fresh or kept alive) is never answered by
// a second delivery from below the caller, and the caller learns that the outcome is
// unknown. Reads on a dropped connection and connections that never came about keep
// their kinds and texts.

#include "http_test_support.h"

#include "data/sync/sync_feedback_policy.h"
#include "data/sync/sync_push_kind.h"
#include "event/app_events.h"

#include <QTcpServer>
#include <QUrl>

#include <algorithm>

using httptest::HttpTest;
using testenv::await;
using Json = nlohmann::ordered_json;

namespace {

const QString kConnectionText = QStringLiteral("暂时无法连接服务，请稍后再试");

const ResponseEntity &outcomeUnknownEnvelope()
{
    static const ResponseEntity envelope(-1, QString::fromUtf8(Http::kOutcomeUnknownMessage), nullptr,
                                         HttpFailureKind::outcomeUnknown);
    return envelope;
}

// The online areas whose changing routes are checked, by their path prefix.
const QStringList kOnlineAreaPrefixes = {
    QStringLiteral("/app/circle/"),   QStringLiteral("/app/room/"),       QStringLiteral("/app/pet/"),
    QStringLiteral("/app/learning/"), QStringLiteral("/app/youth-home/"),
};

// A descriptor of a catalogue row with its placeholders filled: the same URL, method,
// signature and compression as the catalogue's own builder gives.
API descriptorFor(const API::Row &row)
{
    QString path = row.path;
    path.replace(QStringLiteral("{id}"), QStringLiteral("7"));
    path.replace(QStringLiteral("{sessionId}"), QStringLiteral("s-7"));
    path.replace(QStringLiteral("{sectionKey}"), QStringLiteral("k-7"));
    return API::forPath(path, row.method, row.marks == QLatin1String("signed"),
                        row.marks == QLatin1String("gzip") ? std::optional<QString>(QString::fromLatin1(API::kGzip))
                                                           : std::nullopt);
}

struct Sent {
    ResponseEntity envelope;
    int failCalls = 0;
};

int countOf(const fake::Service &service, const QByteArray &method, const QString &path)
{
    return int(std::count_if(service.requests().cbegin(), service.requests().cend(), [&](const fake::Request &r) {
        return r.method == method && r.path == path;
    }));
}

} // namespace

class SendOnceTest : public HttpTest {
protected:
    Sent sendCounted(const API &api, Json data = Json{{"requestNo", "r-1"}, {"points", 10}})
    {
        Sent sent;
        HttpRequest request{WriterSession::unscoped()};
        request.data = std::move(data);
        request.fail = [&sent](const ResponseEntity &) { ++sent.failCalls; };
        sent.envelope = send(api, std::move(request));
        return sent;
    }

    // A read the service answers and keeps its connection open for.
    void routeKeptAliveRead() { service->route("GET", "/app/sync/state", fake::Reply::envelope(200)); }
};

TEST_F(SendOnceTest, EveryChangingRouteOfTheOnlineAreasReachesTheServiceOnceWhenItsConnectionDrops)
{
    routeKeptAliveRead();
    int checked = 0;
    for (const API::Row &row : API::catalogue()) {
        const bool online = std::any_of(kOnlineAreaPrefixes.cbegin(), kOnlineAreaPrefixes.cend(),
                                        [&](const QString &prefix) { return row.path.startsWith(prefix); });
        if (!online || !Http::changesState(row.method)) continue;
        SCOPED_TRACE((row.name + QLatin1Char(' ') + row.method + QLatin1Char(' ') + row.path).toStdString());
        const API api = descriptorFor(row);
        const QByteArray method = row.method.toUpper().toLatin1();
        const QString path = QUrl(api.url).path();
        // The service applies the request and drops the connection without answering.
        int applied = 0;
        service->route(method, path, [&applied](const fake::Request &) {
            ++applied;
            return fake::Reply::closeConnection();
        });

        // On a fresh connection.
        const Sent fresh = sendCounted(api);
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(countOf(*service, method, path), 1);
        EXPECT_EQ(fresh.envelope, outcomeUnknownEnvelope());
        EXPECT_EQ(fresh.failCalls, 1);

        // On a connection kept alive after an answered read and idle since: the request
        // goes out on it, and the service drops it once the request is read.
        ASSERT_EQ(send(API::getSyncState()).status, 200);
        const int readConnection = service->lastRequest().connection;
        const Sent idle = sendCounted(api);
        EXPECT_EQ(applied, 2);
        EXPECT_EQ(countOf(*service, method, path), 2);
        EXPECT_EQ(service->lastRequest().connection, readConnection) << "the kept-alive connection was not used";
        EXPECT_EQ(idle.envelope, outcomeUnknownEnvelope());
        EXPECT_EQ(idle.failCalls, 1);
        ++checked;
    }
    // Community, rooms, pet, learning and youth home all have changing routes.
    EXPECT_GE(checked, 60);
    EXPECT_TRUE(log->contains(QStringLiteral("failureKind=HttpFailureKind.outcomeUnknown")));
}

TEST_F(SendOnceTest, AnswersThatNeverCameLeaveTheOutcomeUnknown)
{
    routeKeptAliveRead();
    struct Case {
        const char *name;
        fake::Reply reply;
    };
    const std::vector<Case> cases = {
        {"reset after reading", fake::Reply::resetConnection()},
        {"reply cut short", fake::Reply::envelope(200, QStringLiteral("支持成功")).cutAfter(5)},
        {"gzip reply cut short", fake::Reply::envelope(200, QStringLiteral("支持成功")).gzipped().cutAfter(12)},
    };
    const API support = API::supportCirclePost(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("POST", "/app/circle/post/7/support", c.reply);
        const int before = countOf(*service, "POST", "/app/circle/post/7/support");
        ASSERT_EQ(send(API::getSyncState()).status, 200); // the next request finds a kept-alive connection
        const Sent sent = sendCounted(support);
        EXPECT_EQ(countOf(*service, "POST", "/app/circle/post/7/support"), before + 1);
        EXPECT_EQ(sent.envelope, outcomeUnknownEnvelope());
        EXPECT_EQ(sent.failCalls, 1);
    }
}

TEST_F(SendOnceTest, AChangeWhoseReplyTimesOutIsUnknownAndAReadsIsATimeout)
{
    service->route("POST", "/app/circle/post/vote", fake::Reply::hold());
    service->route("GET", "/app/sync/state", fake::Reply::hold());
    struct Case {
        const char *name;
        const API &api;
        ResponseEntity expected;
    };
    const Case cases[] = {
        {"a vote", API::voteCirclePost(), outcomeUnknownEnvelope()},
        {"a read", API::getSyncState(),
         ResponseEntity(-1, QStringLiteral("请求超时，请稍后再试"), nullptr, HttpFailureKind::timeout)},
    };
    int requests = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request{WriterSession::unscoped()};
        request.data = Json{{"optionId", 2}};
        auto pending = start(c.api, request);
        ASSERT_TRUE(service->waitForRequests(++requests));
        ASSERT_TRUE(testenv::waitUntil([] { return Http::instance().client().awaitingReplyCount() == 1; }));
        clock->advance(Http::kReceiveTimeoutMs);
        EXPECT_EQ(await(std::move(pending)), c.expected);
    }
    EXPECT_EQ(countOf(*service, "POST", "/app/circle/post/vote"), 1);
}

TEST_F(SendOnceTest, ReadsOnADroppedConnectionAndRefusedConnectionsKeepTheirKindsAndTexts)
{
    // A read the service drops, on a fresh and on a kept-alive connection: today's
    // connection failure, whatever Qt does below to get an answer.
    service->route("GET", "/app/sync/summary", fake::Reply::closeConnection());
    routeKeptAliveRead();
    const ResponseEntity dropped(-1, kConnectionText, nullptr, HttpFailureKind::connection);
    EXPECT_EQ(send(API::getSyncSummary()), dropped);
    ASSERT_EQ(send(API::getSyncState()).status, 200);
    EXPECT_EQ(send(API::getSyncSummary()), dropped);

    // Nothing reached the service: a clear connection failure, also for a change.
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const QString deadBase = QStringLiteral("http://127.0.0.1:%1").arg(closedPort.serverPort());
    closedPort.close();
    for (const char *method : {"get", "post", "put", "delete"}) {
        SCOPED_TRACE(method);
        const Sent refused =
            sendCounted(API(deadBase + QStringLiteral("/app/circle/post/7/support"), QString::fromLatin1(method)));
        EXPECT_EQ(refused.envelope, dropped);
        EXPECT_EQ(refused.failCalls, 1);
    }
    EXPECT_TRUE(log->contains(QStringLiteral("type=connectionError, httpStatus=null, "
                                             "failureKind=HttpFailureKind.connection, rawErrorType=ConnectionRefusedError")));
}

TEST_F(SendOnceTest, ChangesStillCarryTheirBodiesAndTheirAnswers)
{
    // Bodies of every shape go out whole, once, and the answer comes back as before.
    service->route("POST", "/app/sync/push/memoNote", fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"1", 5}}));
    service->route("DELETE", "/app/circle/comment/7", fake::Reply::envelope(200));
    service->route("PUT", "/app/youth-home/venues/7/follow", fake::Reply::envelope(200));
    service->route("POST", "/app/circle/post/submit", fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"postId", 9}}));

    const Json note = Json::array({Json{{"id", 1}, {"content", std::string(300 * 1024, 'n')}}});
    const Sent gzipPush = sendCounted(API::pushMemoNote(), note);
    EXPECT_EQ(gzipPush.envelope, ResponseEntity(200, QStringLiteral("ok"), Json{{"1", 5}}));
    EXPECT_TRUE(service->lastRequest().bodyInflated);
    EXPECT_EQ(service->lastRequest().json(), note);

    EXPECT_EQ(sendCounted(API::deleteCircleComment(7), nullptr).envelope.status, 200);
    EXPECT_TRUE(service->lastRequest().rawBody.isEmpty());
    EXPECT_EQ(sendCounted(API::followYouthVenue(7), nullptr).envelope.status, 200);
    EXPECT_TRUE(service->lastRequest().rawBody.isEmpty());

    const Json post{{"title", "第一章"}, {"content", std::string(2 * 1024 * 1024, 'p')}};
    const Sent submitted = sendCounted(API::submitCirclePost(), post);
    EXPECT_EQ(submitted.envelope, ResponseEntity(200, QStringLiteral("ok"), Json{{"postId", 9}}));
    EXPECT_EQ(service->lastRequest().json(), post);
    EXPECT_EQ(service->requests().size(), 4);
}

TEST_F(SendOnceTest, AnAnswerLostWhileTheDeviceWentOfflineIsNoNetworkAndWasSentOnce)
{
    service->route("POST", "/app/circle/check-in", [this](const fake::Request &) {
        reportConnectivity(ConnectivityResult::none);
        return fake::Reply::closeConnection();
    });
    EXPECT_EQ(sendCounted(API::circleCheckIn()).envelope,
              ResponseEntity(600, QStringLiteral("无网络连接"), nullptr, HttpFailureKind::noNetwork));
    EXPECT_EQ(countOf(*service, "POST", "/app/circle/check-in"), 1);
    EXPECT_TRUE(log->contains(QStringLiteral("failureKind=HttpFailureKind.noNetwork")));
}

TEST_F(SendOnceTest, OnlyReadsAreSentAgainByTheStack)
{
    EXPECT_FALSE(Http::changesState(QStringLiteral("get")));
    EXPECT_FALSE(Http::changesState(QStringLiteral("GET")));
    EXPECT_FALSE(Http::changesState(QStringLiteral("head")));
    for (const char *method : {"post", "PUT", "delete", "patch"}) EXPECT_TRUE(Http::changesState(QString::fromLatin1(method)));

    // The catalogue's GET routes only read: none is named as something that changes.
    const QStringList changeVerbs = {"abandon", "accept",   "bind",     "check",  "claim",   "clear",  "confirm",
                                     "create",  "decline",  "delete",   "equip",  "exchange", "exit",  "follow",
                                     "import",  "join",     "make",     "mark",   "mute",    "purchase", "push",
                                     "react",   "read",     "record",   "register", "report", "reset",  "select",
                                     "send",    "set",      "submit",   "support", "toggle", "unbind", "unfollow",
                                     "update",  "urging",   "verify",   "vote",   "circleCheckIn"};
    for (const API::Row &row : API::catalogue()) {
        if (row.method != QLatin1String("get")) continue;
        for (const QString &verb : changeVerbs)
            EXPECT_FALSE(row.name.startsWith(verb)) << row.name.toStdString() << " reads as a change but is a GET";
    }
}

TEST_F(SendOnceTest, ASyncPushWhoseAnswerWasLostEndsTheRunLikeABrokenConnection)
{
    // The run stops with the network text and offers a retry; the push is no row refusal.
    for (const HttpFailureKind kind : {HttpFailureKind::connection, HttpFailureKind::outcomeUnknown}) {
        SCOPED_TRACE(httpFailureKindName(kind).toStdString());
        const QString message = QString::fromUtf8(Http::kOutcomeUnknownMessage);
        EXPECT_EQ(SyncFeedbackPolicy::classify(kind, -1, message), SyncErrorKind::network);
        EXPECT_EQ(SyncFeedbackPolicy::userMessage(SyncErrorKind::network, kind, false, message),
                  QStringLiteral("网络暂时不稳定，云同步未完成，请稍后重试"));
        EXPECT_FALSE(SyncPushKind::isRowRefusal(ResponseEntity(-1, message, nullptr, kind)));
    }
}
