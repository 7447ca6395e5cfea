// The room channel over a scripted transport: callbacks of an older connection or
// attempt change nothing, a text message counts as heard, and a send the transport
// refuses answers false and reconnects.

#include "await.h"
#include "log_capture.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "data/http/http_settings.h"
#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "utils/hive_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Json = core::Json;

// A transport whose events the test fires by hand.
class ScriptedChannel final : public RoomChannel {
public:
    // The test and the transport share this record, so callbacks can still be fired and flags
    // still read after the socket has let go of its transport object.
    struct Record {
        RoomChannel::Callbacks callbacks;
        QList<QByteArray> sent;
        bool closed = false;
        bool aborted = false;
        bool refuseSends = false;
        bool opened = false;
    };
    explicit ScriptedChannel(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    // Opening only stores the callbacks. Nothing is connected until the test fires opened(), which
    // leaves the handshake pending for as long as a case needs.
    void open(const QUrl &, Callbacks callbacks) override { m_record->callbacks = std::move(callbacks); }
    void send(const QByteArray &message) override
    {
        // The throw comes before the message is stored, so a refused message never shows up in
        // sent. The text is matched later as the error part of a log line.
        if (m_record->refuseSends) throw std::runtime_error("通道已断开");
        m_record->sent << message;
    }
    void close() override { m_record->closed = true; }
    void abort() override { m_record->aborted = true; }

private:
    std::shared_ptr<Record> m_record;
};

class SocketDoubleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey),
                                            QStringLiteral("https://api.example.com")));
        account = testenv::restoreAccount(7, QStringLiteral("tok-7"));
        // Each connection attempt adds a record here, so made.size() is the number of attempts and
        // made[0] belongs to the first one.
        Socket::setChannelFactory([this] {
            auto record = std::make_shared<ScriptedChannel::Record>();
            made << record;
            return std::make_unique<ScriptedChannel>(record);
        });
        received = eventBus.on<WebSocketReceivedDataEvent>([this](const WebSocketReceivedDataEvent &e) { commands << e.command; });
        disconnects = eventBus.on<WebSocketDisconnectedEvent>([this](const WebSocketDisconnectedEvent &) { ++dropped; });
    }

    // Timers that fall due run first, then the events they posted are delivered, so the counters
    // are current when a check follows. advance(0) only flushes what is already due.
    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    static QByteArray packet(int command, Json fields = Json::object())
    {
        return CodeC::encode(Packet::createPacket(std::move(fields), command));
    }

    // Opens the newest transport and answers its login.
    void openAndLogIn(const std::shared_ptr<ScriptedChannel::Record> &record)
    {
        record->callbacks.opened();
        // The reply must carry success as the boolean true; the text "true" is taken as a refusal.
        // Version 2 is what switches the word count protocol on.
        record->callbacks.binary(packet(1003, Json{{"success", true}, {"wordCountProtocolVersion", 2}}));
        advance(0);
    }

    int sentOf(const std::shared_ptr<ScriptedChannel::Record> &record, int command) const
    {
        int n = 0;
        for (const QByteArray &bytes : record->sent)
            if (CodeC::decode(bytes).command == command) ++n;
        return n;
    }

    Socket &socket() { return Socket::instance(); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<Account> account;
    QList<std::shared_ptr<ScriptedChannel::Record>> made;
    QList<int> commands;
    int dropped = 0;
    EventSubscription received;
    EventSubscription disconnects;
};

TEST_F(SocketDoubleTest, CallbacksOfAnOlderConnectionChangeNothing)
{
    socket().connectSocket();
    ASSERT_EQ(made.size(), 1);
    const auto first = made[0];
    openAndLogIn(first);
    ASSERT_TRUE(socket().isReady());
    EXPECT_EQ(sentOf(first, 1002), 1);

    // An error on the live connection closes its transport, reports one disconnect and schedules a
    // retry 5 s later. That retry creates the second record.
    first->callbacks.error(QStringLiteral("连接被重置"));
    advance(0);
    EXPECT_TRUE(first->closed);
    EXPECT_EQ(dropped, 1);
    advance(5'000);
    ASSERT_EQ(made.size(), 2);
    const auto second = made[1];
    openAndLogIn(second);
    ASSERT_TRUE(socket().isReady());
    // Taken after the second login, so that a stale callback which starts or ends a connection
    // shows up as a changed number.
    const qint64 generation = socket().generation();

    // The first connection speaks again: a refusal, the service's end, data, done, a
    // late opening and a late failure. None of it reaches the current one.
    commands.clear();
    first->callbacks.binary(packet(1003, Json{{"success", false}}));
    first->callbacks.binary(packet(1005));
    first->callbacks.binary(packet(2006));
    first->callbacks.text(QStringLiteral("x"));
    first->callbacks.error(QStringLiteral("again"));
    first->callbacks.done(1000, QStringLiteral("bye"));
    first->callbacks.opened();
    first->callbacks.failed(QStringLiteral("SocketError.X"), QStringLiteral("late"));
    advance(0);
    // The old connection's packets are not even published as events. Handled as current, the
    // refusal or the 1005 would have set closedByUser().
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_TRUE(socket().isReady());
    EXPECT_FALSE(socket().closedByUser());
    EXPECT_EQ(socket().generation(), generation);
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(socket().hasRetryScheduled());
    EXPECT_EQ(made.size(), 2);
}

TEST_F(SocketDoubleTest, AnAttemptThatOpensAfterTheChannelWasClosedIsClosedAgain)
{
    testenv::LogCapture log;
    socket().connectSocket();
    const auto attempt = made[0];
    // The close comes while the handshake is still pending, so the opened() below reports success
    // for an attempt nobody wants any more.
    socket().closeSocket();
    attempt->callbacks.opened();
    advance(0);
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_TRUE(attempt->sent.isEmpty()); // no login on a stale channel
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(socket().hasRetryScheduled());
    // The handshake timer of the dropped attempt does nothing either.
    advance(10'000);
    EXPECT_FALSE(socket().hasRetryScheduled());
    EXPECT_EQ(made.size(), 1);
}

TEST_F(SocketDoubleTest, ATextMessageCountsAsHeardAndIsThenDropped)
{
    testenv::LogCapture log;
    socket().connectSocket();
    const auto channel = made[0];
    openAndLogIn(channel);
    advance(30'000);
    channel->callbacks.text(QStringLiteral("{}"));
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.onData:数据类型异常, type=String")));
    advance(15'000); // the tick at 45 s: heard 15 s ago
    EXPECT_TRUE(socket().isReady());
    // Heartbeats went out at 15, 30 and 45 s. The tick at 60 s finds only 30 s of silence since
    // the text, so the channel lives until the tick at 75 s.
    EXPECT_EQ(sentOf(channel, 1000), 3);
    advance(30'000); // the tick at 75 s: 45 s after the text
    EXPECT_FALSE(socket().isReady());
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(commands.contains(0));
}

TEST_F(SocketDoubleTest, ASendTheTransportRefusesAnswersFalseAndReconnects)
{
    testenv::LogCapture log;
    socket().connectSocket();
    const auto channel = made[0];
    openAndLogIn(channel);
    // Refusing starts only after the login, so the false below comes from the transport's
    // exception and not from a channel that was not ready.
    channel->refuseSends = true;
    EXPECT_FALSE(socket().sendPacket(Packet::createPacket(Json{{"roomId", 1}, {"content", "hi"}}, 1006)));
    advance(0);
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.发送消息异常，准备重连: type=std::runtime_error, error=通道已断开")));
    EXPECT_EQ(socket().state(), ConnectionState::disconnected);
    EXPECT_TRUE(socket().hasRetryScheduled());
    EXPECT_TRUE(channel->closed);
    EXPECT_EQ(dropped, 1);
    // A packet JSON cannot hold is a failed send too; it never throws.
    advance(5'000);
    openAndLogIn(made[1]);
    // The second transport accepts sends, so this failure comes from the packet itself: NaN has no
    // JSON form. It takes the same path as a refused send and schedules a retry.
    EXPECT_FALSE(socket().sendPacket(Packet::createPacket(Json{{"n", std::nan("")}}, 1006)));
    EXPECT_TRUE(socket().hasRetryScheduled());
}

TEST_F(SocketDoubleTest, ALoginAlreadyInFlightIsNotSentTwice)
{
    testenv::LogCapture log;
    socket().connectSocket();
    const auto channel = made[0];
    channel->callbacks.opened();
    // The login goes out inside the opened() callback, with no timer or posted event in between,
    // so no advance() is needed before counting it.
    EXPECT_EQ(sentOf(channel, 1002), 1);
    // The channel is open but its login is unanswered. A second connect must leave that login
    // alone, so the count of 1002 packets stays at one.
    socket().connectSocket();
    EXPECT_TRUE(log.contains(QStringLiteral("websocket.登录请求处理中，无需重复发送")));
    EXPECT_EQ(sentOf(channel, 1002), 1);
    // After a refusal the channel is closed for good: a connect starts afresh.
    channel->callbacks.binary(packet(1003, Json{{"success", "true"}})); // only exactly true counts
    EXPECT_TRUE(socket().closedByUser());
    EXPECT_FALSE(socket().isLoggedIn());
}

} // namespace
