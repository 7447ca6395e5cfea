/*
 * Builds and dismantles the surroundings of an HTTP test and gives the tests a waiting and a
 * non-waiting way to send through the Http singleton. Order matters in set-up: the settings store
 * opens before the base URL is written to it, and the connectivity source is chosen before
 * NetworkStateUtil is asked for its instance, because a report made without a listener is dropped.
 */
#include "http_test_support.h"

namespace httptest {

void HttpTest::SetUp()
{
    clock = testenv::VirtualTime::install();
    log = std::make_unique<LogCapture>();
    service = std::make_unique<fake::Service>();
    testenv::await(HiveUtil::init());
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl());
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<TestConnectivity>(); });
    NetworkStateUtil::instance();
    reportConnectivity(ConnectivityResult::wifi);
    AccountSessionSource::install(account);
    tokenInvalidSubscription =
        eventBus.on<TokenInvalidEvent>([this](const TokenInvalidEvent &e) { tokenInvalidEvents << e.sessionGeneration; });
}

void HttpTest::TearDown()
{
    tokenInvalidSubscription.cancel();
    service.reset();
    log.reset();
    TestConnectivity::s_listener = nullptr;
    AccountSessionSource::install(nullptr);
}

ResponseEntity HttpTest::send(const API &api, HttpRequest request)
{
    return testenv::await(Http::instance().request(api, std::move(request)));
}

QCoro::Task<ResponseEntity> HttpTest::start(const API &api, HttpRequest request)
{
    return Http::instance().request(api, std::move(request));
}

void HttpTest::setSetting(const QString &key, const QString &value)
{
    testenv::await(HiveUtil().setString(key, value));
}

} // namespace httptest
