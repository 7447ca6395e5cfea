// Http against the fake service over real loopback sockets.

#include "http_test_support.h"

#include "utils/gzip_util.h"

using httptest::HttpTest;
using testenv::await;
using Json = nlohmann::ordered_json;

TEST_F(HttpTest, ASuccessfulEnvelopeReachesTheSuccessCallbackAndTheCaller)
{
    service->route("GET", "/app/user/info", fake::Reply::envelope(200, QStringLiteral("成功"), Json{{"id", 7}}));
    int successes = 0, failures = 0;
    HttpRequest request;
    request.success = [&](const ResponseEntity &e) {
        ++successes;
        EXPECT_EQ(e.data["id"], 7);
    };
    request.fail = [&](const ResponseEntity &) { ++failures; };
    const ResponseEntity reply = send(API::getUserInfo(), request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.message, QStringLiteral("成功"));
    EXPECT_EQ(reply.failureKind, HttpFailureKind::none);
    EXPECT_EQ(reply.data, (Json{{"id", 7}}));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(service->requests().size(), 1);
    EXPECT_EQ(service->lastRequest().method, QByteArray("GET"));
    EXPECT_TRUE(fake::standardHeaderProblems(service->lastRequest()).isEmpty())
        << fake::standardHeaderProblems(service->lastRequest()).join(QStringLiteral("; ")).toStdString();
}
