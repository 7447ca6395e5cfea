#pragma once

// The room channel against the fake service: user 7 restored as a start-up finds it,
// the service's WebSocket endpoint on the same port, virtual time for every timer of
// the channel and the real event loop for the sockets.

#include "await.h"
#include "log_capture.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace roomtest {

constexpr qint64 kUserId = 7;

class SocketFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        startService(fake::Service::Transport::plain);
        Socket::setToastPresenter([this](const QString &message) { toasts << message; });
        received = eventBus.on<WebSocketReceivedDataEvent>(
            [this](const WebSocketReceivedDataEvent &e) { commands << e.command; });
        disconnects = eventBus.on<WebSocketDisconnectedEvent>([this](const WebSocketDisconnectedEvent &) { ++dropped; });
    }

    void TearDown() override
    {
        Socket::instance().closeSocket();
        vt->runPending();
        QCoreApplication::sendPostedEvents();
        received.cancel();
        disconnects.cancel();
        account.reset();
        channels.reset();
        accounts.reset();
        service.reset();
    }

    void startService(fake::Service::Transport transport)
    {
        channels.reset();
        accounts.reset();
        service = std::make_unique<fake::Service>(transport);
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        channels = std::make_unique<fake::RoomChannels>(*service, *accounts);
        nlohmann::ordered_json user{{"id", kUserId}, {"nick", "青山"}};
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), user);
        token = accounts->issueToken(kUserId);
        account = testenv::restoreAccount(kUserId, token);
    }

    Socket &socket() { return Socket::instance(); }

    // Runs due virtual work and Qt's posted events without moving time much.
    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // Spins the real event loop (the sockets) without moving virtual time.
    bool until(const std::function<bool()> &predicate, int timeoutMs = 5000)
    {
        return testenv::waitUntil(
            [&] {
                advance(0);
                return predicate();
            },
            timeoutMs);
    }

    // Connects and waits for the service's login reply.
    fake::RoomChannels::ChannelPtr connectAndLogIn()
    {
        socket().connectSocket();
        EXPECT_TRUE(until([&] { return socket().isReady(); })) << "no login";
        return channels->latest();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::RoomChannels> channels;
    std::shared_ptr<Account> account;
    QString token;
    QStringList toasts;
    QList<int> commands;
    int dropped = 0;
    EventSubscription received;
    EventSubscription disconnects;
};

} // namespace roomtest
