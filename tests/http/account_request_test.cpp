// accountRequest against the fake service over loopback: the signed-in account's token and
// what the caller hands over go out, a guest's request goes without a token, and a request
// that outlives its account is abandoned.

#include "http_test_support.h"

#include "data/http/account_request.h"

using httptest::HttpTest;
using testenv::await;
using Json = nlohmann::ordered_json;

TEST_F(HttpTest, AnAccountRequestCarriesTheSignedInTokenTheBodyAndTheQuery)
{
    login(QStringLiteral("author-token"));
    service->route("POST", "/app/circle/post/vote", fake::Reply::envelope(200, QStringLiteral("成功"), Json{{"ok", true}}));
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));

    const ResponseEntity voted = await(accountRequest(
        API::voteCirclePost(), {.data = Json{{"postId", 5}}}));
    EXPECT_EQ(voted, ResponseEntity(200, QStringLiteral("成功"), Json{{"ok", true}}));
    const fake::Request &vote = service->lastRequest();
    EXPECT_EQ(vote.header("Authorization").value_or("<absent>"), QByteArray("Bearer author-token"));
    EXPECT_EQ(vote.json(), (Json{{"postId", 5}}));

    const std::optional<ResponseEntity> read =
        await(accountRequestInSession(API::getUserInfo(), {.query = Json{{"page", 2}}}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, 200);
    EXPECT_EQ(service->lastRequest().queryValue(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_TRUE(service->lastRequest().rawBody.isEmpty());
}

TEST_F(HttpTest, WithNobodySignedInAnAccountRequestGoesOutWithoutAToken)
{
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));

    const ResponseEntity open = await(accountRequest(API::getUserInfo()));
    EXPECT_EQ(open.status, 200);
    ASSERT_EQ(service->requests().size(), 1);
    EXPECT_FALSE(service->lastRequest().hasHeader("Authorization"));

    // Signed in later: the token goes with the next request.
    login(QStringLiteral("later-token"));
    EXPECT_EQ(await(accountRequest(API::getUserInfo())).status, 200);
    EXPECT_EQ(service->lastRequest().header("Authorization").value_or("<absent>"), QByteArray("Bearer later-token"));
}

TEST_F(HttpTest, AnAccountRequestThatOutlivesItsAccountIsAbandoned)
{
    login(QStringLiteral("first"));
    service->route("GET", "/app/user/info", fake::Reply::hold());

    QCoro::Task<std::optional<ResponseEntity>> inSession = accountRequestInSession(API::getUserInfo());
    ASSERT_TRUE(service->waitForRequests(1));
    login(QStringLiteral("second"));
    service->heldReplies().last()->release(fake::Reply::envelope(200));
    EXPECT_FALSE(await(std::move(inSession)).has_value());

    QCoro::Task<ResponseEntity> throwing = accountRequest(API::getUserInfo());
    ASSERT_TRUE(service->waitForRequests(2));
    account->logout();
    service->heldReplies().last()->release(fake::Reply::envelope(200));
    EXPECT_THROW(await(std::move(throwing)), WriterDatabaseSessionChangedException);
}
