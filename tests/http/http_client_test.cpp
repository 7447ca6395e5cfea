// The client library on its own: clients made by the factory, their options, and a
// client that goes away while its requests run.

#include "http_test_support.h"

#include "data/http/network_client_factory.h"
#include "test_env.h"

using httptest::HttpTest;
using testenv::await;

TEST_F(HttpTest, AClientThatGoesAwayEndsItsRequestsAsCancelled)
{
    service->route("GET", "/slow", fake::Reply::hold());
    auto client = NetworkClientFactory::createClient();
    HttpClientRequest request;
    request.method = QStringLiteral("get");
    request.url = service->baseUrl() + QStringLiteral("/slow");
    auto pending = client->fetch(request);
    ASSERT_TRUE(service->waitForRequests(1));
    client.reset();
    try {
        await(std::move(pending));
        FAIL() << "the request should have failed";
    } catch (const HttpClientException &e) {
        EXPECT_EQ(e.type(), HttpClientErrorType::cancel);
    }
}

TEST_F(HttpTest, EachClientKeepsItsOwnTimeOuts)
{
    service->route("GET", "/slow", fake::Reply::hold());
    auto quick = NetworkClientFactory::createClient(HttpClientOptions{std::nullopt, std::nullopt, 200});
    auto patient = NetworkClientFactory::createApiClient(HttpClientOptions{std::nullopt, std::nullopt, std::nullopt});
    HttpClientRequest request;
    request.method = QStringLiteral("GET");
    request.url = service->baseUrl() + QStringLiteral("/slow");
    auto fast = quick->fetch(request);
    auto slow = patient->fetch(request);
    ASSERT_TRUE(service->waitForRequests(2));
    ASSERT_TRUE(testenv::waitUntil([&] { return quick->awaitingReplyCount() == 1 && patient->awaitingReplyCount() == 1; }));
    clock->advance(200);
    try {
        await(std::move(fast));
        FAIL() << "the quick client should have timed out";
    } catch (const HttpClientException &e) {
        EXPECT_EQ(e.type(), HttpClientErrorType::receiveTimeout);
    }
    clock->advance(24 * 3600 * 1000);
    EXPECT_EQ(patient->awaitingReplyCount(), 1) << "no time-out without one";
    // The two requests may have arrived in either order; the quick one's connection is gone.
    for (const auto &held : service->heldReplies()) held->release(fake::Reply::text(200, QStringLiteral("done")));
    const HttpClientResponse response = await(std::move(slow));
    EXPECT_FALSE(response.isJson);
    EXPECT_EQ(response.text, QStringLiteral("done"));
    EXPECT_EQ(response.bodyTypeName(), QStringLiteral("String"));
}
