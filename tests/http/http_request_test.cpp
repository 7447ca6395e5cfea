// Http against the fake service over real loopback sockets: headers, bodies, the
// reply envelope, failures of every kind, time-outs, cancellation, the 401 rule and
// the session scope.

#include "http_test_support.h"

#include "core/host_channel.h"
#include "utils/platform_util.h"
#include "test_env.h"
#include "utils/device_util.h"
#include "data/http/http_settings.h"
#include "data/http/network_client_factory.h"

#include <QTcpServer>
#include <QUrl>

using httptest::HttpTest;
using testenv::await;
using Json = nlohmann::ordered_json;

namespace {

// A host whose device-id channel answers with `id`.
class FakeHost {
public:
    // The handler is a lambda that owns its own copy of `id`, so the argument may go away after
    // construction. Any method other than `getDeviceId` gets `notImplemented`. The registry is a
    // member and is already built when this body runs, so its address can be handed out here. That
    // address also ties the installed registry to this one object: it has to stay in scope for as
    // long as code may ask the host for the device id.
    explicit FakeHost(QString id)
    {
        registry.setHandler(QStringLiteral("platform_device_id"),
                            [id](const channel::MethodCall &call, const channel::Reply &reply) {
                                if (call.method == QLatin1String("getDeviceId")) reply.success(id);
                                else reply.notImplemented();
                            });
        core::setHostRegistry(&registry);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while
    // `registry` still exists. Without this, later tests in the same process would reach a dead
    // registry.
    ~FakeHost() { core::setHostRegistry(nullptr); }
    channel::ChannelRegistry registry;
};

// A missing header comes back as a visible marker instead of an empty string. Comparing with
// `QString()` therefore proves that the header was sent with an empty value, because a header left
// out would read `<absent>` and fail.
QString header(const fake::Request &r, const char *name)
{
    const auto v = r.header(name);
    return v ? QString::fromUtf8(*v) : QStringLiteral("<absent>");
}

// The session is unscoped, so a login change does not abandon the request. Tests that care about
// the scope set `session` themselves.
HttpRequest withData(Json data)
{
    HttpRequest r{WriterSession::unscoped()};
    r.data = std::move(data);
    return r;
}

// The callbacks are counted, not flagged, so a callback that runs twice for one request shows up
// as 2 and fails the comparison.
struct Outcome {
    ResponseEntity envelope;
    int successCalls = 0;
    int failCalls = 0;
};

} // namespace

// The returned envelope and the one given to `success` are compared as whole values, so status,
// message and data have to agree on both roads. The two counters show that `success` ran once and
// `fail` did not run.
TEST_F(HttpTest, ASuccessfulEnvelopeReachesTheSuccessCallbackAndTheCaller)
{
    service->route("GET", "/app/user/info", fake::Reply::envelope(200, QStringLiteral("成功"), Json{{"id", 7}}));
    int successes = 0, failures = 0;
    ResponseEntity seen;
    HttpRequest request{WriterSession::unscoped()};
    request.success = [&](const ResponseEntity &e) {
        ++successes;
        seen = e;
    };
    request.fail = [&](const ResponseEntity &) { ++failures; };
    const ResponseEntity reply = send(API::getUserInfo(), request);
    EXPECT_EQ(reply, ResponseEntity(200, QStringLiteral("成功"), Json{{"id", 7}}));
    EXPECT_EQ(seen, reply);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    // This is an assertion because `lastRequest()` below needs a recorded request. The exact count
    // also rules out a silent second attempt.
    ASSERT_EQ(service->requests().size(), 1);
    EXPECT_EQ(service->lastRequest().method, QByteArray("GET"));
    EXPECT_TRUE(service->lastRequest().rawBody.isEmpty());
}

// The set-up has to come before the send, because the headers are built from the state at that
// moment: package version, host channel, device reader, device record, then the login. The device
// values and the token carry outer spaces on purpose, so the expected headers also show the
// trimming: " 14.1 " becomes "14.1" and "tok-1 " becomes "Bearer tok-1".
TEST_F(HttpTest, EveryStandardHeaderIsSentInItsOrderWithTheDeviceRecord)
{
    await(PackageUtil::instance().init());
    // The host has to be installed before `DeviceUtil` initialises, so that the id channel can be
    // answered then. That is what the quality "stable" and the empty fallback reason further down
    // depend on.
    FakeHost host(QStringLiteral("5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2B"));
    DeviceUtil::setDeviceInfoReader(
        [] { return DeviceInfo{QStringLiteral(" 张三 的 Mac "), QStringLiteral("Mac14,2 (M2)"), QStringLiteral(" 14.1 ")}; });
    await(DeviceUtil::instance().init());
    login(QStringLiteral("tok-1 "));
    service->route("POST", "/app/device/check", fake::Reply::envelope(200));

    send(API::checkDevice(), withData(Json{{"deviceUuid", "x"}}));

    const fake::Request &r = service->lastRequest();
    EXPECT_TRUE(fake::standardHeaderProblems(r).isEmpty()) << fake::standardHeaderProblems(r).join("; ").toStdString();
    // Names are collected in the order they arrived, so the comparison checks both the set and the
    // sequence. Headers outside the filter, such as Content-Type, are skipped. The match is
    // case-sensitive, so a header sent in another spelling would be missing from the list. A new
    // X- header has to be added to the expected list at its right place.
    QList<QByteArray> standard;
    for (const auto &name : r.headerNames())
        if (name.startsWith("X-") || name == "Authorization" || name == "Accept-Encoding") standard << name;
    EXPECT_EQ(standard, (QList<QByteArray>{"Accept-Encoding", "Authorization", "X-PLATFORM", "X-APP-VERSION",
                                           "X-CLIENT-CAPABILITIES", "X-DEVICE-ID", "X-DEVICE-VERSION", "X-DEVICE-NAME",
                                           "X-DEVICE-MODEL", "X-DEVICE-ID-SOURCE", "X-DEVICE-ID-QUALITY",
                                           "X-DEVICE-ID-FALLBACK-REASON", "X-RAW-DEVICE-ID-HASH", "X-DEVICE-NET",
                                           "X-SIGNATURE"}));
    EXPECT_EQ(header(r, "Accept-Encoding"), QStringLiteral("gzip"));
    EXPECT_EQ(header(r, "Authorization"), QStringLiteral("Bearer tok-1"));
    EXPECT_EQ(header(r, "X-PLATFORM"), QString::number(PlatformUtil::getPlatform()));
    EXPECT_EQ(header(r, "X-APP-VERSION"), PackageUtil::instance().version());
    EXPECT_EQ(header(r, "X-CLIENT-CAPABILITIES"),
              QStringLiteral("circle_rich_comment_v1,circle_paid_post_v1,spelling_running_kick_v1,"
                             "content_visibility_v1,sync_safety_v1"));
    EXPECT_EQ(header(r, "X-DEVICE-ID"), DeviceUtil::instance().deviceUuid());
    EXPECT_EQ(header(r, "X-DEVICE-VERSION"), QStringLiteral("14.1"));
    // Only the outer spaces are trimmed. The inner ones stay and are escaped as %20, and each
    // Chinese character becomes three escaped UTF-8 bytes, as 张 becomes %E5%BC%A0. The next check
    // decodes the value again to show that nothing was lost.
    EXPECT_EQ(header(r, "X-DEVICE-NAME"), QStringLiteral("%E5%BC%A0%E4%B8%89%20%E7%9A%84%20Mac"));
    EXPECT_EQ(fake::decodeComponent(r.header("X-DEVICE-NAME").value()), QStringLiteral("张三 的 Mac"));
    // The comma becomes %2C and the space %20, while the parentheses stay as they are. An encoder
    // that also escaped parentheses would fail here.
    EXPECT_EQ(header(r, "X-DEVICE-MODEL"), QStringLiteral("Mac14%2C2%20(M2)"));
    EXPECT_EQ(header(r, "X-DEVICE-ID-SOURCE"), DeviceUtil::instance().deviceIdSource());
    EXPECT_EQ(header(r, "X-DEVICE-ID-QUALITY"), QStringLiteral("stable"));
    // The header has to be present with an empty value; `header()` would return `<absent>` if it
    // had been dropped.
    EXPECT_EQ(header(r, "X-DEVICE-ID-FALLBACK-REASON"), QString());
    EXPECT_EQ(header(r, "X-RAW-DEVICE-ID-HASH"), DeviceUtil::instance().rawDeviceIdHash());
    EXPECT_EQ(header(r, "X-DEVICE-NET"), QStringLiteral("WiFi"));
    EXPECT_EQ(header(r, "Content-Type"), QStringLiteral("application/json;charset=UTF-8"));
    EXPECT_FALSE(r.hasHeader("Content-Encoding"));
}

// Neither `PackageUtil` nor `DeviceUtil` is initialised by this test, so it sees what a request
// carries before the device record exists. Six headers fall back to the word "unknown", while the
// fallback reason and the raw id hash are sent empty.
TEST_F(HttpTest, BeforeStartUpTheDeviceHeadersSayUnknownAndTheNetworkTextIsEncoded)
{
    reportConnectivity(ConnectivityResult::mobile);
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));
    send(API::getUserInfo());
    const fake::Request &r = service->lastRequest();
    for (const char *name : {"X-DEVICE-ID", "X-DEVICE-VERSION", "X-DEVICE-NAME", "X-DEVICE-MODEL",
                             "X-DEVICE-ID-SOURCE", "X-DEVICE-ID-QUALITY"})
        EXPECT_EQ(header(r, name), QStringLiteral("unknown")) << name;
    EXPECT_EQ(header(r, "X-DEVICE-ID-FALLBACK-REASON"), QString());
    EXPECT_EQ(header(r, "X-RAW-DEVICE-ID-HASH"), QString());
    // The network text is Chinese here, which a plain header value cannot carry reliably, so it
    // travels percent-encoded and is decoded before comparing. "WiFi" in the test above needs no
    // escaping and is compared as it stands.
    EXPECT_EQ(fake::decodeComponent(r.header("X-DEVICE-NET").value()), QStringLiteral("蜂窝移动网络"));
    EXPECT_FALSE(r.hasHeader("Authorization")); // nobody logged in
}

TEST_F(HttpTest, CallerHeadersMayAddButNeverReplaceTheTokenOrTheStandardHeaders)
{
    login(QStringLiteral("real-token"));
    service->route("GET", "/app/circle/post/tops", fake::Reply::envelope(200));
    HttpRequestOptions options;
    // The clashing names are written in a different case from the standard ones. Header names are
    // case-insensitive in HTTP, so a replacement rule that compared them exactly would let these
    // two through.
    options.headers.set(QStringLiteral("AUTHORIZATION"), QStringLiteral("Bearer forged"));
    options.headers.set(QStringLiteral("x-platform"), QStringLiteral("99"));
    options.headers.set(QStringLiteral("X-Circle-List-Session"), QStringLiteral("s-42"));

    HttpRequest request{WriterSession::unscoped()};
    request.options = options;
    send(API::getCircleTopList(), request);
    const fake::Request &r = service->lastRequest();
    EXPECT_EQ(header(r, "Authorization"), QStringLiteral("Bearer real-token"));
    EXPECT_EQ(header(r, "X-PLATFORM"), QString::number(PlatformUtil::getPlatform()));
    EXPECT_EQ(header(r, "X-Circle-List-Session"), QStringLiteral("s-42"));
    // Counting without regard to case catches a forged header that was sent next to the real one.
    // `header()` yields a single value and could not show such a duplicate.
    int authorizations = 0;
    for (const auto &name : r.headerNames()) authorizations += name.compare("authorization", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(authorizations, 1);

    // The same request is sent again, still with the forged `AUTHORIZATION` in its options. With
    // the token switched off the caller's value must not take its place, so no Authorization
    // header goes out at all.
    request.includeAuthorization = false;
    send(API::getCircleTopList(), request);
    EXPECT_FALSE(service->lastRequest().hasHeader("Authorization"));
}

TEST_F(HttpTest, TheCallerMayOverrideTheMethodAndTheContentType)
{
    // Only PUT is routed by this test, although the endpoint is a GET by default. Status 200
    // therefore already depends on the override, and the lower-case "put" has to arrive as "PUT".
    service->route("PUT", "/app/user/info", fake::Reply::envelope(200));
    HttpRequest request{WriterSession::unscoped()};
    request.data = Json{{"a", 1}};
    request.options = HttpRequestOptions{};
    request.options->method = QStringLiteral("put");
    request.options->contentType = QStringLiteral("application/x-custom");
    EXPECT_EQ(send(API::getUserInfo(), request).status, 200);
    EXPECT_EQ(service->lastRequest().method, QByteArray("PUT"));
    EXPECT_EQ(header(service->lastRequest(), "Content-Type"), QStringLiteral("application/x-custom"));
    // The body is still compact JSON, even though the content type was replaced: the option
    // changes the label, not how `data` is written out.
    EXPECT_EQ(service->lastRequest().body, QByteArray(R"({"a":1})"));
}

TEST_F(HttpTest, GzipPushBodiesInflateToTheCompactJsonTheCallerPassed)
{
    service->route("POST", "/app/sync/push/updateChapter", fake::Reply::envelope(200));
    // The keys are inserted one by one into an ordered object, so `dump()` writes them in this
    // order. The comparison below is byte for byte, and a sorted or indented body would fail it.
    Json chapter = Json::object();
    chapter["id"] = "c1";
    chapter["content"] = std::string(20000, 'x') + "　　第一章 夜色\n";
    chapter["wordCount"] = 20007;
    const Json body = Json{{"chapters", Json::array({chapter})}, {"lastSyncUsn", 12}};
    EXPECT_EQ(send(API::pushUpdateChapter(), withData(body)).status, 200);

    const fake::Request &r = service->lastRequest();
    EXPECT_EQ(header(r, "Content-Encoding"), QStringLiteral("gzip"));
    EXPECT_EQ(header(r, "Content-Type"), QStringLiteral("application/json;charset=UTF-8"));
    // A gzip push goes out without a signature, unlike the plain JSON post in the header test,
    // whose list ends with X-SIGNATURE.
    EXPECT_FALSE(r.hasHeader("X-SIGNATURE"));
    // `body` is meaningful for the next check only if the service could inflate what it received;
    // `rawBody` keeps the compressed bytes as they came over the socket.
    ASSERT_TRUE(r.bodyInflated);
    EXPECT_EQ(r.body, QByteArray::fromStdString(body.dump()));
    // The JSON is a little over 20,000 bytes, nearly all of it one repeated letter, so the
    // compressed form has to stay below about 2,000 bytes. A body sent uncompressed under a gzip
    // label could not pass.
    EXPECT_LT(r.rawBody.size(), r.body.size() / 10);
    // In the gzip format byte 8 of the header is the extra-flags field, after two magic bytes, the
    // method, the flags and a four-byte time.
    EXPECT_EQ(uchar(r.rawBody[8]), 2) << "XFL: the slowest, best compression";

    // Without a body nothing is sent, but the encoding is still announced.
    send(API::pushMemoNote());
    // This test registers no route for that push and ignores its reply; the recorded request is
    // what counts.
    EXPECT_EQ(header(service->lastRequest(), "Content-Encoding"), QStringLiteral("gzip"));
    EXPECT_TRUE(service->lastRequest().rawBody.isEmpty());
}

TEST_F(HttpTest, QueryParametersAreSentAndOnlyTwelveKeysAreLogged)
{
    service->route("GET", "/app/sync/pull/book", fake::Reply::envelope(200));
    Json query = Json::object();
    // The index is padded to two digits, so the keys run from k00 to k19. The ordered object keeps
    // them in that order, and the log line below relies on it.
    for (int i = 0; i < 20; ++i) query[QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()] = i;
    query["text"] = "a b&c=d/中";
    query["ids"] = Json::array({1, 2});
    HttpRequest request{WriterSession::unscoped()};
    request.queryParameters = query;
    send(API::pullBook(), request);

    const fake::Request &r = service->lastRequest();
    // A list is sent as one pair per element: 20 numbered keys, one `text` and two `ids` make 23.
    // The log limit does not shorten the query itself, which arrives complete.
    EXPECT_EQ(r.queryKeys().size(), 23);
    // The number 7 arrives as the text "7". The `text` value holds a space, `&`, `=`, `/` and a
    // Chinese character, which would split or change the query if they were not escaped.
    EXPECT_EQ(r.queryValue(QStringLiteral("k07")), QStringLiteral("7"));
    EXPECT_EQ(r.queryValue(QStringLiteral("text")), QStringLiteral("a b&c=d/中"));
    EXPECT_EQ(r.queryKeys().count(QStringLiteral("ids")), 2);

    // The line passes the log's redaction, which may hide the body summary.
    const QStringList start = log->matching(QStringLiteral("HTTP请求 "));
    // One request has to write exactly one start line, and `first()` below needs it to exist. The
    // beginning and the end are checked apart because the body summary between them may vary.
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start.first().startsWith(QStringLiteral("HTTP请求 method=get, route=/app/sync/pull/book, body=")))
        << start.first().toStdString();
    EXPECT_TRUE(start.first().endsWith(
        QStringLiteral(", queryKeys=[k00, k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11]")))
        << start.first().toStdString();
}

// Each case answers the same endpoint with a different 200 reply, or with an envelope whose own
// status is not 200. The rule shown is that a JSON map counts as an envelope even if its fields
// are odd, while other content is an `invalidResponse` with null data.
TEST_F(HttpTest, RepliesThatAreNotAUsableEnvelope)
{
    // The damaged cases below are cut from these bytes. Removing the last 6 bytes leaves 2 of the
    // 8-byte trailer with checksum and length, so the compressed data is complete but its check is
    // not. That must be refused as well. The other damage overwrites 4 bytes from offset 12,
    // behind the fixed 10-byte header.
    const QByteArray gzippedEnvelope = fake::gzip(R"({"status":200,"message":"ok","data":[1]})");
    struct Case {
        const char *name;
        fake::Reply reply;
        // This is the status in the returned envelope, not the HTTP status. It is 500 when the
        // content could be read but is not a map, such as a list or plain text, and -1 when
        // decoding itself failed, such as broken JSON or bad gzip. A readable map without a status
        // also gives -1, but with kind `none`.
        int status;
        QString message;
        HttpFailureKind kind;
        // This says which callback must run. Of these cases only an envelope status of 200 counts
        // as success, whether it came as a number or as text.
        bool success;
    };
    const QString formatError = QStringLiteral("服务器响应格式异常");
    // Fields are converted leniently: the text "200" is read as 200, and "401.9" is cut to 401,
    // which then brings the login-expired text in place of the server's "x". A numeric message 12
    // becomes the text "12". The type label matters too: a valid envelope sent as text/html is not
    // parsed.
    const std::vector<Case> cases = {
        {"status as text", fake::Reply::json(200, {{"status", "200"}, {"message", "ok"}}), 200, "ok",
         HttpFailureKind::none, true},
        {"status as a real number text", fake::Reply::json(200, {{"status", "401.9"}, {"message", "x"}}), 401,
         QStringLiteral("登录过期，请重新登录"), HttpFailureKind::none, false},
        {"no status", fake::Reply::json(200, {{"message", "m"}}), -1, "m", HttpFailureKind::none, false},
        {"message as a number", fake::Reply::json(200, {{"status", 7}, {"message", 12}}), 7, "12",
         HttpFailureKind::none, false},
        {"a server 500 is a parsed reply", fake::Reply::envelope(500, QStringLiteral("内部错误")), 500,
         QStringLiteral("内部错误"), HttpFailureKind::none, false},
        {"a JSON list", fake::Reply::json(200, Json::array({1, 2})), 500, formatError,
         HttpFailureKind::invalidResponse, false},
        {"plain text", fake::Reply::text(200, QStringLiteral("ok")), 500, formatError, HttpFailureKind::invalidResponse,
         false},
        {"text that looks like JSON", fake::Reply::bytes(200, R"({"status":200})", "text/html"), 500, formatError,
         HttpFailureKind::invalidResponse, false},
        {"an empty JSON body", fake::Reply::bytes(200, ""), 500, formatError, HttpFailureKind::invalidResponse, false},
        {"malformed JSON", fake::Reply::bytes(200, R"({"status":20)"), -1, formatError,
         HttpFailureKind::invalidResponse, false},
        // Copying or writing out a value this deep would run out of stack.
        {"nested 100,000 deep", fake::Reply::bytes(200, QByteArray(R"({"status":200,"data":)") + QByteArray(100000, '[')
                                                          + QByteArray(100000, ']') + "}"),
         -1, formatError, HttpFailureKind::invalidResponse, false},
        {"gzip", fake::Reply::bytes(200, gzippedEnvelope).withHeader("Content-Encoding", "gzip"), 200, "ok",
         HttpFailureKind::none, true},
        {"not gzip at all", fake::Reply::bytes(200, "not gzip").withHeader("Content-Encoding", "gzip"), -1,
         formatError, HttpFailureKind::invalidResponse, false},
        {"truncated gzip", fake::Reply::bytes(200, gzippedEnvelope.left(gzippedEnvelope.size() - 6)).withHeader(
                               "Content-Encoding", "gzip"),
         -1, formatError, HttpFailureKind::invalidResponse, false},
        {"damaged gzip", fake::Reply::bytes(200, QByteArray(gzippedEnvelope).replace(12, 4, "\xff\xff\xff\xff"))
                             .withHeader("Content-Encoding", "gzip"),
         -1, formatError, HttpFailureKind::invalidResponse, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Routing the same method and path again replaces the earlier reply, so each round sees
        // its own case.
        service->route("GET", "/app/sync/state", c.reply);
        Outcome outcome;
        HttpRequest request{WriterSession::unscoped()};
        request.success = [&](const ResponseEntity &) { ++outcome.successCalls; };
        request.fail = [&](const ResponseEntity &) { ++outcome.failCalls; };
        outcome.envelope = send(API::getSyncState(), request);
        EXPECT_EQ(outcome.envelope.status, c.status);
        EXPECT_EQ(outcome.envelope.message, c.message);
        EXPECT_EQ(outcome.envelope.failureKind, c.kind);
        // Exactly one of the two callbacks runs per request, and it runs once. A rejected format
        // therefore ends in `fail` just like a business error.
        EXPECT_EQ(outcome.successCalls, c.success ? 1 : 0);
        EXPECT_EQ(outcome.failCalls, c.success ? 0 : 1);
        if (c.kind == HttpFailureKind::invalidResponse) EXPECT_TRUE(outcome.envelope.data.is_null());
    }
    // Across the whole table only the JSON list may log the type `List`, so the count is 1.
    EXPECT_EQ(log->matching(QStringLiteral("HTTP响应格式错误 route=/app/sync/state, httpStatus=200, responseType=List")).size(), 1);
}

TEST_F(HttpTest, TransportFailuresGetTheirKindTextAndStatus)
{
    // Listening on port 0 lets the system pick a free port. Once the server is closed again
    // nothing answers there, which gives the refused connection used at the end of the test.
    QTcpServer closedPort;
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closedPort.serverPort();
    closedPort.close();

    const QString connectionText = QStringLiteral("暂时无法连接服务，请稍后再试");
    const QString unavailable = QStringLiteral("服务暂时不可用，请稍后再试");
    // There is no success column here, because each of these cases has to end in `fail` with null
    // data.
    struct Case {
        const char *name;
        fake::Reply reply;
        int status;
        QString message;
        HttpFailureKind kind;
    };
    // An HTTP error keeps its HTTP status, and the message comes from the body when that can be
    // read as a map: "  令牌无效 " is trimmed to "令牌无效". Without a usable message a general text is
    // used. 502, 503 and 504 ignore the body, so "维护中" is not shown. A connection that breaks
    // before the reply is complete has no usable status and gives -1, even if part of a 200 reply
    // had arrived.
    const std::vector<Case> cases = {
        {"HTTP 401 is no login expiry", fake::Reply::json(401, {{"message", "  令牌无效 "}}), 401,
         QStringLiteral("令牌无效"), HttpFailureKind::unknown},
        {"HTTP 404 with a JSON map as text", fake::Reply::text(404, QStringLiteral(R"(  {"message":" 不存在 "} )")), 404,
         QStringLiteral("不存在"), HttpFailureKind::unknown},
        {"HTTP 404 with an empty body", fake::Reply::bytes(404, "", ""), 404, QStringLiteral("服务器响应异常"),
         HttpFailureKind::unknown},
        {"HTTP 500 without a message", fake::Reply::json(500, {{"status", 500}}), 500, QStringLiteral("服务器响应异常"),
         HttpFailureKind::unknown},
        {"HTTP 400 with broken JSON", fake::Reply::bytes(400, "{\"message\":"), 400, QStringLiteral("服务器响应异常"),
         HttpFailureKind::unknown},
        {"HTTP 502", fake::Reply::text(502, QStringLiteral("bad gateway")), 502, unavailable,
         HttpFailureKind::serverUnavailable},
        {"HTTP 503 with a message", fake::Reply::json(503, {{"message", "维护中"}}), 503, unavailable,
         HttpFailureKind::serverUnavailable},
        {"HTTP 504", fake::Reply::bytes(504, ""), 504, unavailable, HttpFailureKind::serverUnavailable},
        {"closed without a reply", fake::Reply::closeConnection(), -1, connectionText, HttpFailureKind::connection},
        {"reset", fake::Reply::resetConnection(), -1, connectionText, HttpFailureKind::connection},
        {"reply cut short", fake::Reply::envelope(200).cutAfter(5), -1, connectionText, HttpFailureKind::connection},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("GET", "/app/sync/state", c.reply);
        int failCalls = 0;
        HttpRequest request{WriterSession::unscoped()};
        request.fail = [&](const ResponseEntity &) { ++failCalls; };
        const ResponseEntity e = send(API::getSyncState(), request);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.failureKind, c.kind);
        EXPECT_TRUE(e.data.is_null());
        EXPECT_EQ(failCalls, 1);
    }
    // Pending events are delivered before looking, because an event still on its way would make
    // the empty list prove nothing. A 401 as the HTTP status must not report the token as invalid;
    // that rule belongs to a 401 inside the envelope.
    deliverEvents();
    EXPECT_TRUE(tokenInvalidEvents.isEmpty());

    // The full address is given here, so the request goes to the dead port and not to the
    // configured base address of the fake service.
    const ResponseEntity refused =
        send(API(QStringLiteral("http://127.0.0.1:%1/app/sync/state").arg(deadPort), QStringLiteral("get")));
    EXPECT_EQ(refused, ResponseEntity(-1, connectionText, nullptr, HttpFailureKind::connection));
    EXPECT_TRUE(log->contains(QStringLiteral("HTTP网络异常 route=/app/sync/state, type=connectionError, httpStatus=null, "
                                             "failureKind=HttpFailureKind.connection, rawErrorType=ConnectionRefusedError")));
}

// The fake service stays reachable over loopback throughout. The result depends on the
// connectivity that was reported, not on whether a socket works, and it replaces the status, text
// and kind the failure would otherwise have had.
TEST_F(HttpTest, WithoutNetworkEveryTransportFailureIsStatus600)
{
    service->route("GET", "/app/sync/state", fake::Reply::text(503, QStringLiteral("x")));
    service->route("GET", "/app/sync/summary", fake::Reply::hold());
    service->route("GET", "/app/sync/storage", fake::Reply::envelope(401, QStringLiteral("expired")));
    reportConnectivity(ConnectivityResult::none);
    // Two very different failures, an HTTP 503 and a cancelled request, are compared with this one
    // value.
    const ResponseEntity offline(600, QStringLiteral("无网络连接"), nullptr, HttpFailureKind::noNetwork);

    EXPECT_EQ(send(API::getSyncState()), offline);

    auto token = CancelToken::create();
    HttpRequest request{WriterSession::unscoped()};
    request.cancelToken = token;
    auto pending = start(API::getSyncSummary(), request);
    // The count includes the 503 request above, so 2 means that the held one has arrived.
    // Cancelling earlier could stop it before it was sent, which is a different path.
    ASSERT_TRUE(service->waitForRequests(2));
    token->cancel();
    // With a network the same cancellation gives -1 and the kind `canceled`, as the cancellation
    // test shows. Being offline takes precedence.
    EXPECT_EQ(await(std::move(pending)), offline);

    // A parsed reply is not a transport failure.
    EXPECT_EQ(send(API::getStorage()).status, 401);
}

// The time is the test's own clock, so a minute passes at once and the limit can be checked to the
// millisecond.
TEST_F(HttpTest, AHeldReplyTimesOutAfterSixtySecondsOfSilence)
{
    service->route("GET", "/app/sync/state", fake::Reply::hold());
    int failCalls = 0;
    HttpRequest request{WriterSession::unscoped()};
    request.fail = [&](const ResponseEntity &) { ++failCalls; };
    auto pending = start(API::getSyncState(), request);
    ASSERT_TRUE(service->waitForRequests(1));
    // Qt tells the client on its own thread that the request went out; from then on
    // the receive time-out runs.
    ASSERT_TRUE(testenv::waitUntil([] { return Http::instance().client().awaitingReplyCount() == 1; }));

    // The clock stops one millisecond short of the limit, where nothing may have failed, and the
    // next step of 1 reaches it exactly. Moving the clock before the wait above had ended would
    // start the time-out later than assumed, and the last step would not reach it.
    clock->advance(Http::kReceiveTimeoutMs - 1);
    EXPECT_EQ(failCalls, 0);
    clock->advance(1);
    const ResponseEntity e = await(std::move(pending));
    EXPECT_EQ(e, ResponseEntity(-1, QStringLiteral("请求超时，请稍后再试"), nullptr, HttpFailureKind::timeout));
    EXPECT_EQ(failCalls, 1);
    EXPECT_TRUE(log->contains(QStringLiteral("type=receiveTimeout, httpStatus=null, failureKind=HttpFailureKind.timeout")));

    // The client must forget the request once it has timed out; an entry left behind would also
    // upset later waits for a count of 1.
    EXPECT_EQ(Http::instance().client().awaitingReplyCount(), 0);

    // Releasing the reply afterwards changes nothing.
    service->heldReplies().first()->release(fake::Reply::envelope(200));
    EXPECT_EQ(failCalls, 1);
}

TEST_F(HttpTest, ATransferThatStopsMakingProgressFailsAfterSixtySeconds)
{
    // An upload the service stops reading, and a reply that stops halfway: once nothing
    // moves for a minute the request fails as a time-out, never before.
    struct Case {
        const char *name;
        bool upload;
    };
    const Case cases[] = {{"an upload", true}, {"a reply", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own service, so a reading pause from the upload cannot affect the
        // reply case. The new service has a new address, so the base URL setting has to be written
        // again before anything is sent.
        service = std::make_unique<fake::Service>();
        setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl());
        int failCalls = 0;
        HttpRequest request{WriterSession::unscoped()};
        request.fail = [&](const ResponseEntity &) { ++failCalls; };
        // The two branches start different requests, so the task is put in place later. It is
        // moved out when awaited at the end.
        std::optional<QCoro::Task<ResponseEntity>> pending;
        if (c.upload) {
            service->pauseReadingAfter(512 * 1024);
            // Large enough to fill the sockets' buffers on the way.
            request.data = Json::array({std::string(48 * 1024 * 1024, 'x')});
            pending.emplace(start(API::pushVolume(), request));
            // `pausedAtBytes()` is negative until the service has really stopped reading. This
            // wait runs in real time, up to 20 seconds, since the data crosses real sockets.
            ASSERT_TRUE(testenv::waitUntil([&] { return service->pausedAtBytes() >= 0; }, 20000));
        } else {
            // The value is 256 KiB long and the service stops after 64 KiB, so the client has
            // received a good part of a valid reply and still lacks the rest.
            QByteArray body = "{\"status\":200,\"message\":\"ok\",\"data\":\"";
            body += QByteArray(256 * 1024, 'y') + "\"}";
            service->route("GET", "/app/sync/state", fake::Reply::bytes(200, body).stallAfter(64 * 1024));
            pending.emplace(start(API::getSyncState(), request));
            ASSERT_TRUE(service->waitForRequests(1));
            ASSERT_TRUE(testenv::waitUntil([] { return Http::instance().client().awaitingReplyCount() == 1; }));
        }
        // Whatever was still on its way when the transfer stopped moved the deadline on:
        // a minute without progress is the least it waits.
        clock->advance(Http::kReceiveTimeoutMs - 1);
        // The result is ignored on purpose. The wait gives a failure that came too early 100 ms of
        // real time to surface, so that the next check means something.
        testenv::waitUntil([&] { return failCalls > 0; }, 100);
        EXPECT_EQ(failCalls, 0);
        // Late progress may have moved the deadline, so the clock is advanced by a little over one
        // stall limit at a time, at most five times. The short real wait lets the failure reach
        // the callback, and the loop ends as soon as it does.
        for (int minute = 0; minute < 5 && failCalls == 0; ++minute) {
            clock->advance(Http::kSendStallTimeoutMs + 1000);
            testenv::waitUntil([&] { return failCalls > 0; }, 300);
        }
        // This has to stop the test, because awaiting a request that never ended would hang below.
        ASSERT_EQ(failCalls, 1) << "the stalled transfer never ended";
        const ResponseEntity e = await(std::move(*pending));
        EXPECT_EQ(e, ResponseEntity(-1, QStringLiteral("请求超时，请稍后再试"), nullptr, HttpFailureKind::timeout));
        // The caller sees the same envelope in both directions; only the log tells a stalled
        // upload from a stalled reply.
        EXPECT_TRUE(log->contains(c.upload ? QStringLiteral("type=sendTimeout") : QStringLiteral("type=receiveTimeout")))
            << log->matching(QStringLiteral("HTTP网络异常")).join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(HttpTest, RepliesAndWhatTheirGzipInflatesToAreCappedAt64MiB)
{
    // A valid envelope, one byte past the cap: as it arrives, and only once inflated.
    QByteArray envelope = "{\"status\":200,\"message\":\"ok\",\"data\":\"";
    const QByteArray tail = "\"}";
    // The filler makes up exactly what is missing: the opening is 37 bytes and the tail 2, so it
    // is the cap plus 1, minus 39. The size is read before anything is appended. The result is
    // valid JSON, so its size is the one reason to refuse it.
    envelope += QByteArray(Http::kMaxReplyBytes + 1 - envelope.size() - tail.size(), 'z') + tail;
    ASSERT_EQ(envelope.size(), Http::kMaxReplyBytes + 1);
    struct Case {
        const char *name;
        fake::Reply reply;
    };
    const Case cases[] = {
        {"a reply past the cap", fake::Reply::bytes(200, envelope)},
        {"a small gzip that inflates past it", fake::Reply::bytes(200, envelope).gzipped()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("GET", "/app/sync/state", c.reply);
        // The log keeps its lines from the first case, so the count is taken before and after to
        // show that this request added exactly one.
        const qsizetype before = log->matching(QStringLiteral("rawErrorType=ResponseTooLargeException")).size();
        const ResponseEntity e = send(API::getSyncState());
        // The kind is the same as for a malformed reply, but the text is the client's own message
        // about the size.
        EXPECT_EQ(e, ResponseEntity(-1, QString::fromUtf8(Http::kReplyTooLargeMessage), nullptr,
                                    HttpFailureKind::invalidResponse));
        EXPECT_EQ(log->matching(QStringLiteral("rawErrorType=ResponseTooLargeException")).size(), before + 1);
    }
}

TEST_F(HttpTest, ASlowUploadThatKeepsMovingIsNeverCutOff)
{
    // The API client's own road: its body goes out in steps minutes apart, never a
    // minute without one, and the reply still comes.
    service->route("POST", "/upload", fake::Reply::envelope(200, QStringLiteral("收到了")));
    service->pauseReadingAfter(512 * 1024);
    // The progress callback writes here. The test uses it to tell that bytes left the client,
    // while `pausedAtBytes()` tells what the service has read.
    qint64 lastSent = 0;
    HttpClientRequest request;
    request.method = QStringLiteral("POST");
    request.url = service->baseUrl() + QStringLiteral("/upload");
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.body = QByteArray("[\"") + QByteArray(48 * 1024 * 1024, 'x') + QByteArray("\"]");
    request.sendProgress = [&](qint64 sent, qint64) { lastSent = sent; };
    std::optional<HttpClientResponse> response;
    std::optional<HttpClientErrorType> failure;
    // A client with the API client's own options.
    const auto client = NetworkClientFactory::createApiClient(Http::instance().client().options());
    // The coroutine works on the captures stored in this lambda object, so the lambda is kept in a
    // named variable that outlives the running task. Calling a temporary lambda would leave the
    // coroutine with dangling captures after its first suspension.
    auto sending = [&]() -> QCoro::Task<void> {
        try {
            QCoro::Task<HttpClientResponse> fetching = client->fetch(request);
            response = co_await fetching;
        } catch (const HttpClientException &e) {
            // The failure is stored, not thrown on, so the loop below can see it between two steps
            // instead of only when the task is awaited.
            failure = e.type();
        }
    };
    auto running = sending();
    ASSERT_TRUE(testenv::waitUntil([&] { return service->pausedAtBytes() >= 0 && lastSent > 0; }, 20000));
    // Each step moves the clock 45 seconds, which is less than the stall limit, but three of them
    // add up to 135 seconds. A limit on the whole upload, or one that progress does not renew,
    // would end the request here.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        clock->advance(45'000);
        const qint64 before = lastSent;
        // The service may read another 2 MiB and then pauses again. With three steps that is a
        // small part of the 48 MiB body, so the upload is still unfinished when the loop ends.
        service->resumeReading(service->pausedAtBytes() + 2 * 1024 * 1024);
        // The wait also ends on a failure, so a cut-off upload is reported at once by the next
        // line and not after 20 seconds.
        ASSERT_TRUE(testenv::waitUntil([&] { return lastSent > before || failure.has_value(); }, 20000));
        ASSERT_FALSE(failure.has_value()) << "cut off after " << step * 45 << " s of a moving upload";
    }
    // Without an argument there is no new pause, and the rest of the body can go through.
    service->resumeReading();
    testenv::await(std::move(running));
    ASSERT_FALSE(failure.has_value());
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->statusCode, 200);
    // The full length must have arrived, so a 200 for a shortened upload would not pass.
    EXPECT_EQ(service->lastRequest().rawBody.size(), request.body->size());
}

TEST_F(HttpTest, CancellingEndsRunningRequestsAndStopsNewOnes)
{
    service->route("GET", "/app/sync/state", fake::Reply::hold());
    service->route("GET", "/app/sync/summary", fake::Reply::hold());
    auto token = CancelToken::create();
    HttpRequest request{WriterSession::unscoped()};
    request.cancelToken = token;
    auto first = start(API::getSyncState(), request);
    auto second = start(API::getSyncSummary(), request);
    // Both requests have to be with the service before the cancel, so that it ends running
    // requests and not ones that have yet to start.
    ASSERT_TRUE(service->waitForRequests(2));
    // One token ends both requests. The reason given here does not reach the caller: the envelope
    // carries the fixed text "请求取消".
    token->cancel(QStringLiteral("账号已切换"));
    const ResponseEntity canceled(-1, QStringLiteral("请求取消"), nullptr, HttpFailureKind::canceled);
    EXPECT_EQ(await(std::move(first)), canceled);
    EXPECT_EQ(await(std::move(second)), canceled);

    // The same request, with the token already cancelled, gets the same envelope, but the service
    // still counts 2 requests.
    EXPECT_EQ(send(API::getSyncState(), request), canceled);
    EXPECT_EQ(service->requests().size(), 2) << "a cancelled token sends nothing";
    EXPECT_TRUE(log->contains(QStringLiteral("type=cancel, httpStatus=null, failureKind=HttpFailureKind.canceled")));
}

// The generation decides whether a 401 concerns the present login. The first login gives 1, the
// second 2 and `raiseGeneration` 3, so the final list {1, 3} shows which requests were allowed to
// fire. The caller gets the 401 envelope in each case, whether or not an event follows.
TEST_F(HttpTest, ABusiness401FiresTokenInvalidOnlyForTheCurrentLogin)
{
    login(QStringLiteral("token-a"));
    service->route("GET", "/app/user/info", fake::Reply::envelope(401, QStringLiteral("token expired")));
    const QString expired = QStringLiteral("登录过期，请重新登录");

    // Current request: the event carries the generation captured at the start.
    int failCalls = 0;
    HttpRequest request{WriterSession::unscoped()};
    request.fail = [&](const ResponseEntity &e) {
        ++failCalls;
        EXPECT_EQ(e.message, expired);
    };
    // The server's "token expired" is replaced by the fixed text, and the failure kind stays at
    // its default because the reply itself was readable.
    EXPECT_EQ(send(API::getUserInfo(), request), ResponseEntity(401, expired));
    deliverEvents();
    EXPECT_EQ(tokenInvalidEvents, QList<qint64>{1});
    EXPECT_EQ(failCalls, 1);
    EXPECT_TRUE(log->contains(QStringLiteral("HTTP认证异常 route=/app/user/info, status=401, currentRequest=true")));

    // A request that started before the user logged in again.
    service->route("GET", "/app/user/info", fake::Reply::hold());
    auto stale = start(API::getUserInfo(), request);
    // Waiting for the second request makes sure it went out under "token-a" before the login below
    // changes the account.
    ASSERT_TRUE(service->waitForRequests(2));
    login(QStringLiteral("token-b"));
    // The 401 arrives only after the new login. If it fired an event, the fresh session would be
    // reported invalid because of an old token.
    service->heldReplies().last()->release(fake::Reply::envelope(401, QStringLiteral("token expired")));
    EXPECT_EQ(await(std::move(stale)), ResponseEntity(401, expired));
    deliverEvents();
    EXPECT_EQ(tokenInvalidEvents, QList<qint64>{1});
    // A stale reply holds back the event, not the callback: `fail` has now run twice.
    EXPECT_EQ(failCalls, 2);
    EXPECT_TRUE(log->contains(QStringLiteral("HTTP认证异常 route=/app/user/info, status=401, currentRequest=false")));

    // Same token, newer generation: stale too.
    auto sameToken = start(API::getUserInfo());
    ASSERT_TRUE(service->waitForRequests(3));
    // The token stays "token-b" and only the generation moves from 2 to 3. Comparing tokens alone
    // would take this reply for a current one.
    account->raiseGeneration();
    service->heldReplies().last()->release(fake::Reply::envelope(401));
    EXPECT_EQ(await(std::move(sameToken)).message, expired);

    // Switched off, or sent without the token: no event either.
    service->route("GET", "/app/user/info", fake::Reply::envelope(401));
    HttpRequest quiet{WriterSession::unscoped()};
    quiet.notifyTokenInvalid = false;
    EXPECT_EQ(send(API::getUserInfo(), quiet).message, expired);
    HttpRequest anonymous{WriterSession::unscoped()};
    anonymous.includeAuthorization = false;
    EXPECT_EQ(send(API::getUserInfo(), anonymous).message, expired);
    // One delivery covers the two sends above. The list must still hold just the first event.
    deliverEvents();
    EXPECT_EQ(tokenInvalidEvents, QList<qint64>{1});

    // The current one again, now at generation 3.
    send(API::getUserInfo());
    deliverEvents();
    // The event carries 3, the generation at the time of this request, which also shows that the
    // silent cases before it did not switch the reporting off.
    EXPECT_EQ(tokenInvalidEvents, (QList<qint64>{1, 3}));
}

// An exception from `success` does not escape. It is turned into an envelope that goes to `fail`
// and is also returned, so `fail` can run after `success` has already started. Callbacks therefore
// have to cope with both being called for one request.
TEST_F(HttpTest, ACallbackThatThrowsBecomesAProcessingError)
{
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));
    QList<ResponseEntity> failures;
    HttpRequest request{WriterSession::unscoped()};
    request.success = [](const ResponseEntity &) { throw std::runtime_error("界面已关闭"); };
    request.fail = [&](const ResponseEntity &e) { failures << e; };
    const ResponseEntity e = send(API::getUserInfo(), request);
    // The text names the type of the exception, not its message, so "界面已关闭" does not appear in the
    // envelope.
    EXPECT_EQ(e, ResponseEntity(-1, QStringLiteral("请求处理异常：std::runtime_error"), nullptr, HttpFailureKind::unknown));
    // The list holds one entry equal to the returned envelope, so `fail` ran once and saw the same
    // result as the caller.
    EXPECT_EQ(failures, QList<ResponseEntity>{e});
    EXPECT_TRUE(log->contains(QStringLiteral("HTTP处理异常 route=/app/user/info, exceptionType=std::runtime_error")));

    // During transport-failure handling a throwing `fail` reaches the caller.
    service->route("GET", "/app/user/info", fake::Reply::bytes(503, ""));
    HttpRequest throwing{WriterSession::unscoped()};
    throwing.fail = [](const ResponseEntity &) { throw std::logic_error("boom"); };
    // The 503 is already being handled when `fail` throws, and here the exception is passed on
    // rather than wrapped. A caller that gives a throwing `fail` has to be ready for it.
    EXPECT_THROW(send(API::getUserInfo(), throwing), std::logic_error);
}

// A request bound to a session ends with an exception, not an envelope, once that session has
// changed. Neither callback runs, so no result of the old login can be applied to the new one.
TEST_F(HttpTest, AStaleSessionScopeAbandonsTheRequestWithoutCallbacks)
{
    login(QStringLiteral("first"));
    int callbacks = 0;
    HttpRequest request{WriterSession::unscoped()};
    // Both callbacks share one counter, so a single number shows whether either of them ran.
    request.success = request.fail = [&](const ResponseEntity &) { ++callbacks; };

    // Stale before sending: nothing goes out.
    request.session = WriterSession::capture();
    login(QStringLiteral("second"));
    EXPECT_THROW(send(API::getUserInfo(), request), WriterDatabaseSessionChangedException);
    EXPECT_TRUE(service->requests().isEmpty());

    // Stale after the wait, for a reply and for a failure.
    for (const fake::Reply &late : {fake::Reply::envelope(200), fake::Reply::bytes(503, "")}) {
        // A new scope is captured in each round, because the logout made the last one stale. In
        // the second round nobody is logged in at the capture, and the repeated logout must still
        // end that scope.
        request.session = WriterSession::capture();
        service->route("GET", "/app/user/info", fake::Reply::hold());
        auto pending = start(API::getUserInfo(), request);
        // Requests add up over the rounds, so the wait asks for one more than are recorded at this
        // point. The request has to be out before the logout, or the check before sending would
        // stop it.
        ASSERT_TRUE(service->waitForRequests(int(service->requests().size()) + 1));
        // The account changes while the reply is held and the reply is released afterwards, so the
        // change is certain to come first.
        account->logout();
        service->heldReplies().last()->release(late);
        EXPECT_THROW(await(std::move(pending)), WriterDatabaseSessionChangedException);
    }
    EXPECT_EQ(callbacks, 0);
    // The late 200 was received but must not be logged as a success either.
    EXPECT_FALSE(log->contains(QStringLiteral("HTTP响应成功")));

    // A scope that still holds changes nothing.
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));
    // The account is still logged out here. A scope captured in that state holds as long as
    // nothing changes, and the counter then rises to 1.
    request.session = WriterSession::capture();
    EXPECT_EQ(send(API::getUserInfo(), request).status, 200);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(HttpTest, RequestsThatMustNotBeSent)
{
    // Each case has its own endpoint and options, since the reason to refuse may lie in either.
    struct Case {
        const char *name;
        API api;
        HttpRequestOptions options;
        QString message;
    };
    // Sent as it stands, this value would end its own line and add a second header, Authorization,
    // to the request.
    HttpRequestOptions injected;
    injected.headers.set(QStringLiteral("X-Circle-List-Session"), QStringLiteral("s\r\nAuthorization: Bearer x"));
    // The full address of the fake service is used, so the header value is the one thing wrong
    // with that request.
    const auto onService = [&](const char *path) { return API(service->baseUrl() + QLatin1String(path), QStringLiteral("get")); };
    // The expected texts show that the refusal comes before any connection: the first two name the
    // exception for insecure addresses, not a failed connection. The ftp case points at loopback,
    // so the exception made for loopback does not extend to other schemes. The path case would
    // leave its segment through "../".
    const std::vector<Case> cases = {
        {"plain http to another host", API(QStringLiteral("http://example.invalid/app/user/info"), QStringLiteral("get")),
         {}, QStringLiteral("请求处理异常：InsecureRequestException")},
        {"another scheme", API(QStringLiteral("ftp://127.0.0.1/app/user/info"), QStringLiteral("get")), {},
         QStringLiteral("请求处理异常：InsecureRequestException")},
        {"an identifier that leaves its segment", API::getCirclePostDetail(QStringLiteral("../admin")), {},
         QStringLiteral("请求处理异常：InvalidEndpointException")},
        {"a header value with a line break", onService("/app/circle/post/tops"), injected,
         QStringLiteral("网络请求失败，请稍后重试")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request{WriterSession::unscoped()};
        request.options = c.options;
        int failCalls = 0;
        request.fail = [&](const ResponseEntity &) { ++failCalls; };
        EXPECT_EQ(send(c.api, request), ResponseEntity(-1, c.message, nullptr, HttpFailureKind::unknown));
        EXPECT_EQ(failCalls, 1);
    }
    // None of the requests may reach the service, including the last two, which would otherwise be
    // sent there.
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(HttpTest, LoopbackMayBeReachedByNameOverPlainHttp)
{
    // Only the host name differs from the usual base address, so the rule for plain HTTP has to
    // accept "localhost" as well as 127.0.0.1.
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), QStringLiteral("http://localhost:%1").arg(service->port()));
    service->route("GET", "/app/version", fake::Reply::envelope(200));
    EXPECT_EQ(send(API::getVersionUpgrade()).status, 200);
}

TEST_F(HttpTest, TokensAndBodiesNeverReachTheLog)
{
    login(QStringLiteral("tok-SECRET-77"));
    service->route("POST", "/app/auth/pwdLogin",
                   fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"token", "server-issued-token"}}));
    send(API::authPwdLogin(), withData(Json{{"mobile", "13800001111"}, {"password", "p@ss-word"}}));
    // The whole log is searched, not just the request lines, for the token, both request fields
    // and the token in the reply. A single line from any component that shows one of them fails
    // the test.
    for (const QString &line : log->lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("tok-SECRET-77"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("p@ss-word"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("13800001111"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("server-issued-token"))) << line.toStdString();
    }
    const QStringList start = log->matching(QStringLiteral("HTTP请求 method=post, route=/app/auth/pwdLogin, body="));
    ASSERT_EQ(start.size(), 1) << log->lines().join(QLatin1Char('\n')).toStdString();
    // A request without query parameters still writes the key list, as an empty one.
    EXPECT_TRUE(start.first().endsWith(QStringLiteral(", queryKeys=[]"))) << start.first().toStdString();
    const QStringList done = log->matching(QStringLiteral("HTTP响应成功 route=/app/auth/pwdLogin, httpStatus=200, "
                                                          "businessStatus=200, responseContentLength="));
    ASSERT_EQ(done.size(), 1);
    // The duration is 0 because the test's clock is not advanced during this request. Real time
    // would make the line differ from run to run.
    EXPECT_TRUE(done.first().endsWith(QStringLiteral(", durationMs=0"))) << done.first().toStdString();
}

TEST_F(HttpTest, ManyRequestsRunAtOnceAndEndInTheirOwnOrder)
{
    service->route("GET", "/app/sync/state", fake::Reply::hold());
    service->route("GET", "/app/sync/summary", fake::Reply::envelope(200, QStringLiteral("summary")));
    auto slow = start(API::getSyncState());
    // The first request is held by the service before the second one starts, so both are open at
    // the same time. If requests were queued one after another, the next line would wait for a
    // reply that is released only after it.
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_EQ(send(API::getSyncSummary()).message, QStringLiteral("summary"));
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("state")));
    // The distinct messages show that each reply went to its own request, although they ended in
    // reverse order.
    EXPECT_EQ(await(std::move(slow)).message, QStringLiteral("state"));
}

TEST_F(HttpTest, ARedirectToAnotherOriginIsNotFollowed)
{
    // The second service listens on another port, which makes it another origin although the host
    // is the same.
    fake::Service elsewhere;
    elsewhere.route("GET", "/app/user/info", fake::Reply::envelope(200));
    // With a login present, following the redirect would carry the token to the other origin, so
    // the request has to end there and not just lose its reply.
    login(QStringLiteral("must-stay-home"));
    service->route("GET", "/app/user/info",
                   fake::Reply::bytes(302, "", "").withHeader("Location", (elsewhere.baseUrl() + "/app/user/info").toUtf8()));
    EXPECT_EQ(send(API::getUserInfo()),
              ResponseEntity(-1, QStringLiteral("网络请求失败，请稍后重试"), nullptr, HttpFailureKind::unknown));
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // Within the same origin a redirect is followed.
    service->route("GET", "/app/user/info",
                   fake::Reply::bytes(302, "", "").withHeader("Location", "/app/user/info2"));
    // The target is a path on the same service. The last recorded request is this second one, so
    // the check after it shows that the token goes along within the origin.
    service->route("GET", "/app/user/info2", fake::Reply::envelope(200, QStringLiteral("moved")));
    EXPECT_EQ(send(API::getUserInfo()).message, QStringLiteral("moved"));
    EXPECT_EQ(header(service->lastRequest(), "Authorization"), QStringLiteral("Bearer must-stay-home"));
}

TEST_F(HttpTest, AnUntrustedCertificateIsRefused)
{
    // This service speaks TLS with a certificate that the client does not accept, so the failure
    // comes from the handshake and gets its own kind and text instead of the general connection
    // message.
    fake::Service tls(fake::Service::Transport::tls);
    tls.route("GET", "/app/user/info", fake::Reply::envelope(200));
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), tls.baseUrl());
    const ResponseEntity e = send(API::forPath(QStringLiteral("/app/user/info"), QStringLiteral("get")));
    EXPECT_EQ(e, ResponseEntity(-1, QStringLiteral("安全证书异常，请检查系统时间或网络证书"), nullptr,
                                HttpFailureKind::certificate));
    // The handshake comes before the HTTP request in TLS, so the service must not have seen a
    // request line or any header.
    EXPECT_TRUE(tls.requests().isEmpty());
}
