// The room channel against the fake service: login, heartbeat, the retry schedule,
// the time-outs and the silence limit under virtual time, refusals that stop it, bad
// input it drops, and the account hooks that close it.

#include "room_socket_fixture.h"

#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "data/socket/packet.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QWebSocket>

namespace roomtest {
namespace {

using Json = nlohmann::ordered_json;

// Virtual time drives the timers while real sockets carry the bytes, so each step moves the clock
// first and then spins the event loop with until() to let the packets arrive.
TEST_F(SocketFixture, LogsInWithTheAccountAndKeepsTheChannelAliveWithHeartbeats)
{
    const auto channel = connectAndLogIn();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->userId, kUserId);
    const auto logins = channel->packetsOf(1002);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].fields["token"], token.toStdString());
    EXPECT_EQ(logins[0].fields["userId"], kUserId);
    EXPECT_TRUE(logins[0].fields.contains("deviceUuid"));
    EXPECT_EQ(service->requests().last().path, QStringLiteral("/chat")); // the upgrade is journalled
    EXPECT_TRUE(socket().supportsWordCountV2());
    EXPECT_EQ(socket().state(), ConnectionState::connected);

    // The first heartbeat goes 15 s after the login, and every 15 s after.
    advance(14'999);
    // The predicate is expected to stay false. It gets 200 ms of real time because a heartbeat
    // sent too early would still need the event loop to reach the service.
    EXPECT_FALSE(until([&] { return channel->countOf(1000) > 0; }, 200));
    advance(1);
    // A 1001 reaching the client shows that the heartbeat made the whole round trip, not just that
    // it was sent.
    ASSERT_TRUE(until([&] { return commands.contains(1001); }));
    advance(15'000);
    ASSERT_TRUE(until([&] { return channel->countOf(1000) == 2; }));
    EXPECT_TRUE(commands.contains(1003));
    EXPECT_TRUE(socket().isReady());
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(channels->formatFaults().isEmpty()) << channels->formatFaults().join('\n').toStdString();
}

TEST_F(SocketFixture, TheLoginReplyNamesTheWordCountProtocolLeniently)
{
    struct Case {
        const char *name;
        // An empty optional stands for a reply without the version; the expected result is then 0.
        std::optional<Json> value;
        int version;
    };
    // Text holding a whole number is read as that number and a fraction is cut, so 2.7 gives 2. A
    // boolean does not count as 1, and text that is not a number gives 0 without spoiling the
    // login.
    const std::vector<Case> cases = {
        {"text 2", Json("2"), 2}, {"number 2", Json(2), 2},    {"decimal", Json(2.7), 2}, {"missing", std::nullopt, 0},
        {"text", Json("v2"), 0},  {"boolean", Json(true), 0}, {"one", Json(1), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channels->options.wordCountProtocolVersion = c.value;
        socket().connectSocket(true);
        ASSERT_TRUE(until([&] { return socket().isReady(); }));
        EXPECT_EQ(socket().wordCountProtocolVersion(), c.version);
        EXPECT_EQ(socket().supportsWordCountV2(), c.version >= 2);
        // The version is read at login, so each case needs a login of its own. With the channel
        // left open, isReady() could still hold from the case before and end the next wait too
        // early.
        socket().closeSocket();
    }
}

TEST_F(SocketFixture, ProtocolTwoIsOffUntilTheLoginAndAfterItIsDisabledUntilTheNextLogin)
{
    // Withholding the reply keeps the socket in the gap between an open channel and a login, where
    // state() is already connected but isReady() is still false.
    channels->options.answerLogin = false;
    socket().connectSocket();
    // The two ends notice the finished handshake at different moments, so the wait covers both the
    // client's state and the service's channel.
    ASSERT_TRUE(until([&] { return socket().state() == ConnectionState::connected && channels->latest(); }));
    EXPECT_FALSE(socket().supportsWordCountV2()); // connected, not logged in
    EXPECT_FALSE(socket().isReady());

    channels->options.answerLogin = true;
    socket().closeSocket();
    connectAndLogIn();
    EXPECT_TRUE(socket().supportsWordCountV2());
    // Only the protocol is switched off. The channel stays logged in, and the setting lasts no
    // longer than this connection.
    socket().disableWordCountV2ForCurrentConnection();
    EXPECT_FALSE(socket().supportsWordCountV2());
    EXPECT_TRUE(socket().isReady());
    // The next login reply restores it.
    channels->abort(channels->latest());
    // A connection cut by the service is a loss, not a close by the user, so a retry is scheduled
    // and its login brings the protocol back.
    ASSERT_TRUE(until([&] { return socket().hasRetryScheduled(); }));
    advance(5'000);
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    EXPECT_TRUE(socket().supportsWordCountV2());
}

TEST_F(SocketFixture, AMissingLoginReplyClosesTheChannelAfterFifteenSeconds)
{
    testenv::LogCapture log;
    channels->options.answerLogin = false;
    socket().connectSocket();
    // Waiting for the 1002 packet makes sure the login wait has begun. until() moves no virtual
    // time, so the full 15 s still lie ahead.
    ASSERT_TRUE(until([&] { return channels->latest() && channels->latest()->countOf(1002) == 1; }));
    const auto first = channels->latest();
    advance(14'999);
    EXPECT_EQ(socket().state(), ConnectionState::connected);
    advance(1);
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.业务登录响应超时，关闭连接后重试")));
    EXPECT_TRUE(until([&] { return !first->open; }));
    EXPECT_TRUE(socket().hasRetryScheduled());
    // An open channel counts as dropped even though its login was never answered. A handshake that
    // times out counts no drop.
    EXPECT_EQ(dropped, 1);
    // The retry connects again after 5 s, and the answered login succeeds.
    channels->options.answerLogin = true;
    advance(5'000);
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    EXPECT_EQ(channels->channels().size(), 2);
    EXPECT_EQ(socket().retryCount(), 0); // a login starts the schedule again
}

TEST_F(SocketFixture, ARefusedLoginAndTheServiceEndingTheLoginStopReconnecting)
{
    channels->options.refuseLogin = true;
    socket().connectSocket();
    ASSERT_TRUE(until([&] { return commands.contains(1003); }));
    EXPECT_TRUE(socket().closedByUser());
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_FALSE(socket().hasRetryScheduled());
    // 600 s is twice the longest retry wait of 300 s, so a retry left behind by the refusal would
    // have come due by now.
    advance(600'000);
    EXPECT_EQ(channels->handshakeCount(), 1);

    // A caller may connect again; then the service ends the login with 1005.
    channels->options.refuseLogin = false;
    // Resuming connects even though closedByUser() is set: the refusal stops automatic retries,
    // not a fresh request from a caller.
    socket().reconnectWhenAppResumed();
    const auto channel = channels->latest();
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    channels->send(channels->latest(), 1005, Json::object());
    // The 1005 is still published to listeners, although handling it also ends the login and
    // closes the channel.
    ASSERT_TRUE(until([&] { return commands.contains(1005); }));
    EXPECT_TRUE(socket().closedByUser());
    EXPECT_FALSE(socket().isLoggedIn());
    advance(600'000);
    EXPECT_EQ(channels->handshakeCount(), 2);
    EXPECT_TRUE(until([&] { return channels->openChannels().isEmpty(); }));
}

TEST_F(SocketFixture, FailedConnectionsRetryOnTheFixedScheduleAndToastOnce)
{
    testenv::LogCapture log;
    channels->options.refuseHandshake = true;
    socket().connectSocket();
    // Waits in seconds, one for each failed attempt. The first ten are the quick retries: 5, 10,
    // 20 and 40, then the cap of 60 six times. From the eleventh failure on, the wait stays at
    // 300.
    const QList<int> waits = {5, 10, 20, 40, 60, 60, 60, 60, 60, 60, 300, 300, 300};
    for (int i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        // Attempt i + 1 has failed here: the first connect plus i retries. At i = 10 the tenth
        // quick retry has failed, which is when the one toast appears.
        ASSERT_TRUE(until([&] { return channels->handshakeCount() == i + 1 && socket().hasRetryScheduled(); }));
        EXPECT_EQ(toasts.size(), i >= 10 ? 1 : 0);
        // Stopping 1 ms short and then stepping over the limit pins the exact length of the wait;
        // a retry that fires early or late fails one of the two checks.
        advance(qint64(waits[i]) * 1000 - 1);
        EXPECT_TRUE(socket().hasRetryScheduled());
        EXPECT_EQ(channels->handshakeCount(), i + 1);
        advance(1);
        EXPECT_FALSE(socket().hasRetryScheduled());
    }
    EXPECT_EQ(toasts, QStringList{QStringLiteral("ws连接失败")});
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.达到快速重连次数上限，转为每300秒低频重试")));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.第10次重新连接")));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.开始低频重新连接")));

    // The service comes back: the next slow retry logs in, and the schedule starts over.
    ASSERT_TRUE(until([&] { return channels->handshakeCount() == waits.size() + 1 && socket().hasRetryScheduled(); }));
    // The service recovers only after the fourteenth attempt (one connect and thirteen retries)
    // has failed and scheduled its own retry, so it is that slow retry which logs in.
    channels->options.refuseHandshake = false;
    advance(300'000);
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    EXPECT_EQ(socket().retryCount(), 0);
    EXPECT_EQ(socket().retryDelaySeconds(), 5);
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(SocketFixture, ConnectWithARetryPendingWaitsAndImmediatelyStartsOverAtFiveSeconds)
{
    channels->options.refuseHandshake = true;
    socket().connectSocket();
    ASSERT_TRUE(until([&] { return socket().hasRetryScheduled(); }));
    advance(5'000);
    ASSERT_TRUE(until([&] { return channels->handshakeCount() == 2 && socket().hasRetryScheduled(); }));
    EXPECT_EQ(socket().retryDelaySeconds(), 20); // the next wait is 10, then 20

    // With a retry pending, a plain connect does nothing. The waiting retry keeps its place, so
    // repeated calls cannot get round the growing waits.
    socket().connectSocket();
    QCoreApplication::processEvents();
    EXPECT_EQ(channels->handshakeCount(), 2); // nothing new
    EXPECT_TRUE(socket().hasRetryScheduled());

    // Passing true drops the pending wait and connects at once. That attempt fails as well, but
    // its retry comes after 5 s instead of 20 because the schedule was reset.
    socket().connectSocket(true);
    ASSERT_TRUE(until([&] { return channels->handshakeCount() == 3 && socket().hasRetryScheduled(); }));
    // The count is still 0 although a retry is waiting: scheduling the first retry does not raise
    // it.
    EXPECT_EQ(socket().retryCount(), 0);
    advance(4'999);
    EXPECT_EQ(channels->handshakeCount(), 3);
    advance(1);
    EXPECT_TRUE(until([&] { return channels->handshakeCount() == 4; }));
}

TEST_F(SocketFixture, AHeldHandshakeTimesOutAfterTenSecondsAndIsRetried)
{
    testenv::LogCapture log;
    channels->options.holdHandshake = true;
    socket().connectSocket();
    // The service has the upgrade request but does not answer it, so the client stays in
    // connecting and only its own 10 s limit can end the attempt.
    ASSERT_TRUE(until([&] { return channels->heldHandshakes() == 1; }));
    advance(9'999);
    EXPECT_EQ(socket().state(), ConnectionState::connecting);
    advance(1);
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_TRUE(socket().hasRetryScheduled());
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.连接握手超时，取消本次连接")));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.连接失败，准备重试: type=TimeoutException, error=WebSocket连接握手超时")));
    // Released before the clock moves, because the retry due in 5 s would otherwise be held as
    // well.
    channels->options.holdHandshake = false;
    advance(5'000);
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    EXPECT_EQ(dropped, 0); // no live channel was dropped
}

TEST_F(SocketFixture, ServiceSilenceIsFoundAtTheFirstTickFortyFiveSecondsAfterTheLastMessage)
{
    testenv::LogCapture log;
    const auto channel = connectAndLogIn();
    // A silenced service still receives, as the two heartbeats counted below show, but sends
    // nothing back. Sending therefore does not count as hearing.
    channels->silence(channel);
    advance(30'000);
    ASSERT_TRUE(until([&] { return channel->countOf(1000) == 2; }));
    EXPECT_TRUE(socket().isReady());
    // Silence is checked on the 15 s heartbeat tick. The ticks at 15 and 30 s pass, and the one at
    // 45 s finds exactly 45 s, which already counts as too long.
    advance(15'000); // 45 s after the login reply
    EXPECT_FALSE(socket().isReady());
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.45秒内未收到服务端数据，主动重连")));
    EXPECT_TRUE(socket().hasRetryScheduled());
    EXPECT_TRUE(until([&] { return !channel->open; }));
}

TEST_F(SocketFixture, OnResumeASilentServiceIsDroppedAtOnceAndALiveOneIsKept)
{
    testenv::LogCapture log;
    const auto channel = connectAndLogIn();
    channels->silence(channel);
    channels->sendText(channel, QStringLiteral("ping")); // 1 s after the login: still counts as heard
    advance(1'000);
    // The socket is read only while until() spins the event loop, and the clock already stands at
    // 1 s. The text is therefore heard at 1 s, not at 0.
    ASSERT_TRUE(until([&] { return log.contains(QStringLiteral("websocket.onData:数据类型异常")); }));
    advance(44'000); // the tick at 45 s finds 44 s of silence
    EXPECT_TRUE(socket().isReady());
    socket().reconnectWhenAppResumed();
    EXPECT_EQ(channels->channels().size(), 1); // heard 44 s ago: kept
    // The clock now stands at 46 s, which makes 45 s of silence, but the next tick is not due
    // until 60 s. Only the resume call can find the timeout here.
    advance(1'000);
    socket().reconnectWhenAppResumed();
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.应用恢复活跃时发现服务端响应已超时，立即重连")));
    // No virtual time passes before the second login, so the resume reconnects directly instead of
    // waiting out a retry delay.
    ASSERT_TRUE(until([&] { return socket().isReady() && channels->channels().size() == 2; }));
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(channel->open);
}

TEST_F(SocketFixture, BadMessagesAreDroppedAndTheChannelStaysUp)
{
    testenv::LogCapture log;
    const auto channel = connectAndLogIn();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    fake::PacketDamage noVersion;
    noVersion.dropBodyVersion = true;
    fake::PacketDamage textCommand;
    // The command is given as text. It is not converted to a number, so the packet fails to parse
    // instead of arriving as 2006.
    textCommand.body = QByteArray(R"({"version":1,"command":"2006"})");
    fake::PacketDamage damagedHeader; // a wrong magic, flag and length still decode
    damagedHeader.magic = 0;
    damagedHeader.flag = 7;
    damagedHeader.declaredLength = 3;
    // In the empty body case, the bytes 07D6 are command 2006 and the last four bytes declare a
    // length of 0. The header reads well, but there is no JSON to parse.
    const std::vector<Case> cases = {
        {"short", QByteArray::fromHex("1234")},
        {"empty body", QByteArray::fromHex("12345678010107D600000000")},
        {"not UTF-8", fake::writeWirePacket(2006, Json::object(), {.body = QByteArray("{\"a\":\"\xFF\"}")})},
        {"not JSON", fake::writeWirePacket(2006, Json::object(), {.body = QByteArray("{\"token\":\"abc")})},
        {"not an object", fake::writeWirePacket(2006, Json::object(), {.body = QByteArray("[2006]")})},
        {"no version", fake::writeWirePacket(2006, Json::object(), noVersion)},
        {"command as text", fake::writeWirePacket(2006, Json::object(), textCommand)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all the cases, so each one compares with the count taken before it.
        // Exactly one new line is expected for each bad message.
        const qsizetype before = log.matching(QStringLiteral("websocket.onData:解析接收数据失败")).size();
        channels->sendRaw(channel, c.bytes);
        ASSERT_TRUE(until([&] {
            return log.matching(QStringLiteral("websocket.onData:解析接收数据失败")).size() == before + 1;
        }));
    }
    channels->send(channel, 2006, Json::object(), damagedHeader);
    fake::PacketDamage headerSaysChat;
    // The header names 1007 while the body says 1009. Listeners must get 1009, as the body's
    // command is the one that counts.
    headerSaysChat.headerCommand = 1007;
    channels->send(channel, 1009, Json{{"success", true}}, headerSaysChat);
    // The 1009 was sent last and the connection keeps order, so once it arrives the earlier 2006
    // has been handled too and the check that no 1007 came means something.
    ASSERT_TRUE(until([&] { return commands.contains(1009); }));
    EXPECT_TRUE(commands.contains(2006));
    EXPECT_FALSE(commands.contains(1007));
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(socket().isReady());
    EXPECT_EQ(channels->channels().size(), 1);
}

TEST_F(SocketFixture, TheServiceAsksForADeviceCheck)
{
    const auto channel = connectAndLogIn();
    channels->send(channel, 2005, Json::object());
    ASSERT_TRUE(until([&] {
        // The 2005 arrives over the channel, but the client answers with an HTTP request, so the
        // proof is looked for in the service's request journal.
        for (const auto &r : service->requests())
            if (r.path == QStringLiteral("/app/device/check")) return true;
        return false;
    }));
    EXPECT_TRUE(commands.contains(2005));
}

TEST_F(SocketFixture, AnUntrustedCertificateFailsTheSecureChannel)
{
    testenv::LogCapture log;
    // Starting again replaces the plain service set up by the fixture, stores the new https base
    // address and restores the account with a token from the new service.
    startService(fake::Service::Transport::tls);
    ASSERT_EQ(Socket::channelUrl(service->baseUrl())->scheme(), QStringLiteral("wss"));
    socket().connectSocket();
    ASSERT_TRUE(until([&] { return socket().hasRetryScheduled(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.连接失败，准备重试: type=SocketError.SslHandshakeFailedError")));
    EXPECT_TRUE(channels->channels().isEmpty());
    // TLS fails before any HTTP is exchanged, so the upgrade request never reaches the service and
    // it counts no handshake.
    EXPECT_EQ(channels->handshakeCount(), 0);
}

TEST_F(SocketFixture, TheFakeUpgradesOverTlsForAClientThatTrustsItsCertificate)
{
    startService(fake::Service::Transport::tls);
    QFile certificate(QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/tls/localhost.crt"));
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The certificate is trusted only in this copy of the default configuration. The application's
    // own socket keeps refusing it, as the test before this one relies on.
    config.setCaCertificates({QSslCertificate(&certificate, QSsl::Pem)});
    QWebSocket client;
    client.setSslConfiguration(config);
    bool connected = false;
    QObject::connect(&client, &QWebSocket::connected, [&] { connected = true; });
    QObject::connect(&client, &QWebSocket::sslErrors, [&](const QList<QSslError> &errors) {
        for (const auto &e : errors) ADD_FAILURE() << e.errorString().toStdString();
    });
    // QWebSocket::error names both a getter and a signal, so the overload has to be chosen by its
    // argument type.
    QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&](QAbstractSocket::SocketError) { ADD_FAILURE() << client.errorString().toStdString(); });
    client.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/chat").arg(service->port())));
    ASSERT_TRUE(until([&] { return connected && channels->latest(); }));
    EXPECT_EQ(channels->handshakeCount(), 1);
    Json login{{"userId", kUserId}, {"token", token.toStdString()}, {"deviceUuid", "d"}};
    // This client does not go through Socket, so it frames the login packet by itself. The service
    // setting userId shows that it read the login over TLS.
    client.sendBinaryMessage(fake::writeWirePacket(1002, login));
    ASSERT_TRUE(until([&] { return channels->latest()->userId == kUserId; }));
}

TEST_F(SocketFixture, AnAccountChangeClosesTheChannelThroughItsHook)
{
    // The hooks tie the account to the socket here: clear() reaches closeSocket() through them,
    // and the test makes no call of its own to close the channel.
    account->hooks().closeSocket = [] { Socket::instance().closeSocket(); };
    account->hooks().connectSocket = [] { Socket::instance().connectSocket(); };
    const auto channel = connectAndLogIn();
    testenv::await(account->clear());
    EXPECT_TRUE(socket().closedByUser());
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_TRUE(until([&] { return !channel->open; }));
    EXPECT_EQ(dropped, 1);
    // Logged out, nothing reconnects.
    socket().connectSocket(true);
    advance(600'000);
    // Even a connect with true opens nothing without an account, and the 600 s show that no retry
    // was left waiting either.
    EXPECT_EQ(channels->handshakeCount(), 1);
}

TEST_F(SocketFixture, SendingWhileDisconnectedAnswersFalseAndConnects)
{
    // The send fails at once but starts a connection. The packet is not kept for later, so the
    // caller has to send it again after the login.
    EXPECT_FALSE(socket().sendPacket(Packet::createPacket(Json{{"roomId", 1}, {"content", "在吗"}}, 1006)));
    ASSERT_TRUE(until([&] { return socket().isReady(); }));
    EXPECT_TRUE(socket().sendPacket(Packet::createPacket(Json{{"roomId", 1}, {"content", "在吗"}}, 1006)));
    ASSERT_TRUE(until([&] { return channels->latest()->countOf(1006) == 1; }));
    EXPECT_EQ(channels->latest()->packetsOf(1006)[0].fields["content"], "在吗");
    EXPECT_TRUE(channels->formatFaults().isEmpty());
}

TEST_F(SocketFixture, TheChannelAddressFollowsTheApiBaseUrl)
{
    struct Case {
        const char *base;
        const char *expected; // empty: no channel
    };
    const std::vector<Case> cases = {
        {"https://api.example.com", "wss://api.example.com/chat"},
        {"https://api.example.com:8443/v1/", "wss://api.example.com:8443/chat"},
        {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/chat"},
        {"http://localhost:9", "ws://localhost:9/chat"},
        {"http://api.example.com", ""},
        {"ftp://api.example.com", ""},
        {"not a url", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        const auto url = Socket::channelUrl(QString::fromLatin1(c.base));
        // A missing address becomes a null QString, which compares equal to the empty text in the
        // table.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.expected));
    }
}

TEST_F(SocketFixture, LogLinesNeverCarryTheTokenAPasswordOrFieldValues)
{
    testenv::LogCapture log;
    const auto channel = connectAndLogIn();
    // A malformed packet that holds the token.
    channels->sendRaw(channel, fake::writeWirePacket(1007, Json::object(),
                                                      {.body = ("{\"token\":\"" + token + "\"").toUtf8()}));
    // Content and type make two fields, hence fieldCount=2 in the line expected below. The log may
    // tell how many fields a message has, but not what they hold.
    channels->send(channel, 1007, Json{{"content", "秘密内容-XYZ"}, {"type", "1"}});
    socket().sendPacket(Packet::createPacket(Json{{"roomId", 3}, {"content", "另一段秘密-QRS"}}, 1006));
    // A join body with a room password, through the HTTP client.
    service->route("POST", QStringLiteral("/app/room/join"), fake::Reply::envelope(200));
    HttpRequest request{WriterSession::capture()};
    request.data = Json{{"roomId", 3}, {"password", "房间密码-PW9"}, {"deviceUuid", "d"}, {"midJoinConfirmed", false}};
    testenv::await(Http::instance().request(API::joinRoom(), std::move(request)));
    // Both directions must be finished before the log is searched; otherwise the check for secrets
    // could pass simply because the lines were not written yet.
    ASSERT_TRUE(until([&] { return commands.contains(1007) && channel->countOf(1006) == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.收到消息 command=1007, fieldCount=2")));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.发送消息 command=1006, fieldCount=2")));
    for (const QString &secret : {token, QStringLiteral("房间密码-PW9"), QStringLiteral("秘密内容-XYZ"),
                                  QStringLiteral("另一段秘密-QRS")}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_TRUE(log.matching(secret).isEmpty()) << log.matching(secret).join('\n').toStdString();
        // The raw lines are searched as well as the matches above, so a secret must be absent from
        // both views of the log.
        for (const QString &raw : log.rawLines()) EXPECT_FALSE(raw.contains(secret));
    }
}

} // namespace
} // namespace roomtest
