#pragma once

// Client error reports and behaviour analytics against the fake service: virtual time
// for every timer, the real settings store and queue files, the real event loop for the
// service's sockets.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_analytics.h"
#include "fake_service/fake_service.h"

#include "data/analytics/client_error_log_util.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace analyticstest {

inline const QByteArray kBehaviorKey = QByteArrayLiteral("SorvantineSigningSecretDefault01");

class AnalyticsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        testenv::await(HiveUtil().setString(QStringLiteral("behaviorSigningKey"), QString::fromLatin1(kBehaviorKey)));
        analytics = std::make_unique<fake::AnalyticsService>(*service, kBehaviorKey);
    }

    void TearDown() override
    {
        vt->runPending();
        analytics.reset();
        service.reset();
    }

    // Runs the loop (the service's sockets need real turns) and the posted work, without
    // moving virtual time, until `done`; time-outs of requests are virtual and never fire.
    bool settle(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            vt->runPending();
            return done();
        }, 10000);
    }
    // The same for a short while, for what should not happen.
    void settle()
    {
        testenv::waitUntil([&] {
            vt->runPending();
            return false;
        }, 200);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AnalyticsService> analytics;
};

} // namespace analyticstest
