// The retention period requested from the fake service over a real loopback socket.

#include "await.h"
#include "fake_service/fake_service.h"
#include "test_env.h"
#include "virtual_time.h"

#include "data/http/http.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"
#include "data/trash_retention_policy.h"

#include <gtest/gtest.h>

namespace {

// Reports wifi synchronously from inside start, so the connection state never depends on the
// machine running the tests.
class Wifi final : public ConnectivitySource {
public:
    void start(Listener listener) override { listener({ConnectivityResult::wifi}); }
};

class RetentionService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before any request is made, so the request timeout counts on
        // it and moves only through advance.
        clock = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
        // Without the accepted agreement refreshNormalDays sends nothing, and the request checks
        // below would fail.
        testenv::await(HiveUtil().setBool(QStringLiteral("isConfirmAgreement"), true));
        NetworkStateUtil::setSourceFactory([] { return std::make_unique<Wifi>(); });
        NetworkStateUtil::instance();
    }

    // Reads the key the policy writes, so the tests see the persisted value and not a copy held by
    // the policy.
    qint64 storedDays() const { return HiveUtil().getInt(QStringLiteral("trashRetention.normalDays.v1")); }

    std::shared_ptr<testenv::VirtualTime> clock;
    fake::Service service;
    TrashRetentionPolicy policy;
};

} // namespace

TEST_F(RetentionService, AnnouncedPeriodIsStoredAndNeverBelowSeven)
{
    const char *path = "/app/vip/normal-trash-retention";
    struct Case {
        fake::Reply reply;
        qint64 stored;
    };
    // The replies that must store nothing start from a stored 30, neither the minimum
    // nor what they offer.
    const Case cases[] = {
        {fake::Reply::envelope(200, QStringLiteral("ok"), {{"trashPeriod", 3}}), 7},
        {fake::Reply::envelope(200, QStringLiteral("ok"), {{"trashPeriod", 30}}), 30},
        {fake::Reply::envelope(500, QStringLiteral("服务繁忙"), {{"trashPeriod", 90}}), 30},
        {fake::Reply::bytes(200, "{not json"), 30},
        {fake::Reply::envelope(200, QStringLiteral("ok"), {{"trashPeriod", 15}}), 15},
    };
    // The cases share one policy and one store, so each starts from what the previous one left: 3
    // is raised to 7, 30 replaces it, the two failures keep 30, then 15 replaces it. Reordering
    // them changes the expected values.
    for (const Case &c : cases) {
        service.route("GET", path, c.reply);
        testenv::await(policy.refreshNormalDays());
        EXPECT_EQ(storedDays(), c.stored);
    }
    ASSERT_FALSE(service.requests().isEmpty());
    // Asked without the login.
    EXPECT_FALSE(service.requests().last().hasHeader("Authorization"));
}

TEST_F(RetentionService, ASilentServiceIsGivenUpAfterEightSeconds)
{
    // 20 differs from the minimum of 7, so a timeout that reset the value would show.
    testenv::await(HiveUtil().setInt(QStringLiteral("trashRetention.normalDays.v1"), 20));
    service.route("GET", "/app/vip/normal-trash-retention", fake::Reply::hold());
    // Kept without awaiting: the held reply never comes, and the refresh can end only once the
    // clock is advanced.
    auto refreshing = policy.refreshNormalDays();
    // The request must have reached the service before the clock moves, otherwise the count at the
    // end would prove nothing.
    ASSERT_TRUE(service.waitForRequests(1));
    EXPECT_TRUE(policy.isRefreshing());
    // A second refresh meanwhile sends nothing.
    testenv::await(policy.refreshNormalDays());
    // 7999 ms leaves the refresh running and one more ends it, which pins the limit at exactly
    // 8000 ms.
    clock->advance(7999);
    EXPECT_TRUE(policy.isRefreshing());
    clock->advance(1);
    testenv::await(std::move(refreshing));
    EXPECT_FALSE(policy.isRefreshing());
    EXPECT_EQ(storedDays(), 20);
    EXPECT_EQ(service.requests().size(), 1);
}
