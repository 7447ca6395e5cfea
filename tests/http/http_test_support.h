#pragma once

// Shared set-up of the HTTP tests: virtual time, an open settings store whose API base
// URL points at a fake service, a connectivity source the test drives, an account
// state the test sets, and a capture of the log lines.

#include "await.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "fake_service/fake_checks.h"
#include "fake_service/fake_service.h"

#include "data/http/http.h"
#include "data/local/account_session_source.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace httptest {

// Connectivity as the test reports it.
class TestConnectivity final : public ConnectivitySource {
public:
    void start(Listener listener) override { s_listener = std::move(listener); }
    static void report(const QList<ConnectivityResult> &results)
    {
        if (s_listener) s_listener(results);
    }
    static inline Listener s_listener;
};

using LogCapture = testenv::LogCapture;

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends one request and waits for its envelope (rethrows what the request throws).
    ResponseEntity send(const API &api, HttpRequest request = HttpRequest{WriterSession::unscoped()});
    // Starts a request without waiting (the task runs at once).
    QCoro::Task<ResponseEntity> start(const API &api, HttpRequest request = HttpRequest{WriterSession::unscoped()});

    void setSetting(const QString &key, const QString &value);
    // A login of user 1 with `token`: the session generation rises.
    void login(const QString &token) { account->login(1, token); }
    void reportConnectivity(ConnectivityResult result) { TestConnectivity::report({result}); }
    // Delivers queued bus events.
    void deliverEvents() { clock->runPending(); }

    std::shared_ptr<testenv::VirtualTime> clock;
    std::unique_ptr<fake::Service> service;
    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    std::unique_ptr<LogCapture> log;
    QList<qint64> tokenInvalidEvents;
    EventSubscription tokenInvalidSubscription;
};

} // namespace httptest
