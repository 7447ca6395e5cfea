// The chat of the joined room: the history, additions shown once, the refusals of
// sending, and a send the channel does not take keeping the typed text.

#include "spelling/spelling_fixture.h"

#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "data/socket/room_channel.h"

#include <stdexcept>

namespace spellingtest {
namespace {

// Checks how chat lines enter the joined room's list and how sending is refused or carried out,
// against the fixture's room service and socket channels. Lines come in by three ways: added
// directly, loaded as history, or pushed as packet 1007. Sent text goes out as packet 1006 and is
// listed only when it comes back as 1007. The tests read the list, the count of announced messages
// and the toasts, and wait with until() because replies arrive later. The last test puts its own
// transport under the socket.
RoomMessageEntity message(const char *content, const char *type, const char *time, std::optional<qint64> sender)
{
    RoomMessageEntity m;
    m.content = QString::fromUtf8(content);
    m.type = QString::fromLatin1(type);
    m.time = QString::fromLatin1(time);
    if (sender) {
        UserEntity user;
        user.userId = *sender;
        m.fromUser = user;
    }
    return m;
}

// Two lines are the same only if content, type, time and sender all agree; a missing sender equals
// another missing one but no real id.
TEST_F(SpellingFixture, AMessageDeliveredTwiceShowsOnce)
{
    struct Case {
        const char *name;
        RoomMessageEntity first;
        RoomMessageEntity second;
        int shown;
    };
    const std::vector<Case> cases = {
        {"the same chat line", message("加油", "1", "2026-01-05 09:00:00", 8), message("加油", "1", "2026-01-05 09:00:00", 8), 1},
        {"another sender", message("加油", "1", "2026-01-05 09:00:00", 8), message("加油", "1", "2026-01-05 09:00:00", 9), 2},
        {"another second", message("加油", "1", "2026-01-05 09:00:00", 8), message("加油", "1", "2026-01-05 09:00:01", 8), 2},
        {"senderless lines", message("5", "2", "2026-01-05 09:00:00", std::nullopt), message("5", "2", "2026-01-05 09:00:00", std::nullopt), 1},
        {"a sender and none", message("5", "2", "2026-01-05 09:00:00", std::nullopt), message("5", "2", "2026-01-05 09:00:00", 8), 2},
        {"another type", message("5", "2", "2026-01-05 09:00:00", std::nullopt), message("5", "3", "2026-01-05 09:00:00", std::nullopt), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list, or lines from an earlier row would swallow its own
        // as duplicates.
        logic->replaceRoomMessages({});
        logic->addRoomMessage(c.first);
        logic->addRoomMessage(c.second);
        EXPECT_EQ(logic->roomMessageList().size(), c.shown);
    }
    advance(0);
    // The sum is that of the shown column, 10 for 12 additions: a line dropped as a duplicate is
    // not announced either, and emptying the list announces nothing.
    EXPECT_EQ(messagesReceived, 1 + 2 + 2 + 1 + 2 + 2);
}

TEST_F(SpellingFixture, ChatPacketsArriveOnceAndTheHistoryKeepsItsOrder)
{
    addJoinedRoom(17);
    // The middle entry is a string instead of an object and is skipped without losing its
    // neighbours, so two of the three load.
    rooms->room(17).messages = Json::array({Json{{"content", "第一"}, {"type", "1"}, {"time", "2026-01-05 08:00:00"}},
                                            Json("不是对象"),
                                            Json{{"content", "第二"}, {"type", "1"}, {"time", "2026-01-05 08:01:00"}}});
    connectChannel();
    // The history must be in before anything is pushed, so that its lines hold places 0 and 1 and
    // the pushed ones follow.
    ASSERT_TRUE(until([&] { return logic->roomMessageList().size() == 2; }));
    EXPECT_EQ(logic->roomMessageList()[0].content, QStringLiteral("第一"));
    EXPECT_EQ(logic->roomMessageList()[1].content, QStringLiteral("第二"));

    const Json chat{{"content", "大家好"}, {"fromUser", {{"id", 8}, {"nick", "远山"}}}, {"type", "1"}, {"time", "2026-01-05 09:00:00"}};
    channels->push(kUserId, 1007, chat);
    channels->push(kUserId, 1007, chat);
    // The sender is a bare string and the type a number. The line is still shown, only without a
    // sender.
    channels->push(kUserId, 1007, Json{{"content", "坏"}, {"fromUser", "8"}, {"type", 1}, {"time", "2026-01-05 09:00:00"}});
    // Two from the history, one for the chat pushed twice and one with the unreadable sender make
    // four.
    ASSERT_TRUE(until([&] { return logic->roomMessageList().size() == 4; }));
    advance(0);
    EXPECT_EQ(logic->roomMessageList()[2].fromUser->nick, QStringLiteral("远山"));
    EXPECT_FALSE(logic->roomMessageList()[3].fromUser);
    EXPECT_EQ(messagesReceived, 2); // the history announces no message
    EXPECT_TRUE(events.contains(RoomEventType::updateMessageList));
}

TEST_F(SpellingFixture, AHistoryForARoomLeftMeanwhileIsDropped)
{
    addJoinedRoom(17);
    ASSERT_EQ(finish(logic->getNotOverRoom()), SpellingLogic::ActiveRoomSyncResult::active);
    // Synchronising the room starts a load of its own. It has to be requested before replies are
    // held, so that the single held request below is the one this test starts.
    ASSERT_TRUE(until([&] { return rooms->requestCount(QStringLiteral("/app/room/messages")) == 1; }));
    logic->replaceRoomMessages({});
    rooms->room(17).messages = Json::array({Json{{"content", "旧"}, {"type", "1"}, {"time", "t"}}});
    rooms->options.holdMessages = true;
    auto loading = startVoid(logic->getRoomMessages());
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/messages")).size() == 1; }));
    // The room is left while the reply is still held, which fixes the order that the test is
    // about.
    logic->clearJoinedRoomAll();
    // The reply carries one line, so an empty list afterwards shows that it was dropped and not
    // that there was nothing to load.
    rooms->held(QStringLiteral("/app/room/messages"))[0]->release(
        fake::Reply::envelope(200, "ok", rooms->room(17).messages));
    ASSERT_TRUE(until([&] { return loading.done(); }));
    EXPECT_TRUE(logic->roomMessageList().isEmpty());
}

// Every refusal returns false and adds one toast; the list at the end checks all five in order.
TEST_F(SpellingFixture, SendingRefusesWhatCannotGoAndSendsTheTrimmedText)
{
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("   ")));
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("在吗")));
    // The user is in both rooms, but in 17 from another device. Sending there is refused until the
    // user switches to this one.
    addJoinedRoom(17, QStringLiteral("2"), "other-device");
    addJoinedRoom(18, QStringLiteral("2"));
    RoomEntity elsewhere = RoomEntity::fromResponseData(rooms->replyForm(17));
    logic->updateRoomInfo(elsewhere);
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("在吗")));
    rooms->removeMember(17, kUserId); // the service's active room is the one on this device
    RoomEntity here = RoomEntity::fromResponseData(rooms->replyForm(18));
    logic->updateRoomInfo(here);
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("在吗"))); // not connected yet: it connects
    // The login restores the same room (the synchronisation confirms it).
    ASSERT_TRUE(until([&] { return Socket::instance().isReady() && logic->notOverRoomInfo().has_value(); }));
    ASSERT_EQ(logic->roomInfo()->id, 18);
    // The spaces around the text are gone in the packet checked below, which also carries the id
    // of room 18.
    EXPECT_TRUE(logic->sendQuickRoomMessage(QStringLiteral("  大家好  ")));
    ASSERT_TRUE(until([&] { return !channels->receivedOf(1006).isEmpty(); }));
    EXPECT_EQ(channels->receivedOf(1006)[0].fields, (Json{{"roomId", 18}, {"content", "大家好"}}));
    // The service sends it back as 1007: that is when it shows.
    ASSERT_TRUE(until([&] {
        return !logic->roomMessageList().isEmpty() && logic->roomMessageList().last().content == QStringLiteral("大家好");
    }));

    // A copy of the same room with only its status changed, so the refusal comes from the status.
    // After it no room is left in roomInfo().
    RoomEntity ended = here;
    ended.status = QStringLiteral("3");
    logic->updateRoomInfo(ended);
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("还在吗")));
    EXPECT_FALSE(logic->roomInfo());
    // An exact match, so the one send that succeeded must not have raised a toast.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("请输入要发送的内容"), QStringLiteral("您还未加入拼字房间"),
                                   QStringLiteral("请先切换至当前设备"), QStringLiteral("正在连接房间，请稍后再试"),
                                   QStringLiteral("房间已结束拼字")}));
}

// A transport whose opening, login reply and sends the test controls.
class TakingNoSends final : public RoomChannel {
public:
    // Held jointly by the test and the channel, because the socket receives the channel itself
    // through a unique_ptr and the test would otherwise have no way to reach it.
    struct State {
        Callbacks callbacks;
        bool refuse = false;
        int sent = 0;
    };
    explicit TakingNoSends(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    // Opening reports nothing by itself. The callbacks are kept, and the test decides when the
    // connection opens and what arrives.
    void open(const QUrl &, Callbacks callbacks) override { m_state->callbacks = std::move(callbacks); }
    void send(const QByteArray &) override
    {
        // Throwing before the count means that sent holds only what was accepted.
        if (m_state->refuse) throw std::runtime_error("通道已断开");
        ++m_state->sent;
    }
    void close() override {}
    void abort() override {}

private:
    std::shared_ptr<State> m_state;
};

TEST_F(SpellingFixture, AMessageTheChannelDidNotTakeIsNotReportedAsSent)
{
    auto state = std::make_shared<TakingNoSends::State>();
    // The factory has to be in place before connectSocket(), which needs a channel from it.
    Socket::setChannelFactory([state] { return std::make_unique<TakingNoSends>(state); });
    addJoinedRoom(17);
    logic->updateRoomInfo(RoomEntity::fromResponseData(rooms->replyForm(17)));
    Socket::instance().connectSocket();
    // The socket is ready only after both steps, the opening and then a successful login reply,
    // which is encoded as a real packet so that it takes the normal decoding path.
    state->callbacks.opened();
    state->callbacks.binary(CodeC::encode(Packet::createPacket(Json{{"success", true}}, SocketCommand::loginReply)));
    ASSERT_TRUE(Socket::instance().isReady());
    state->refuse = true; // the connection broke; the channel has not noticed yet
    EXPECT_FALSE(logic->sendRoomMessage(QStringLiteral("别丢了我")));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SpellingLogic::kConnectingToast)});
    // Sends are accepted again, so nothing sent while the fixture winds down runs into the
    // exception.
    state->refuse = false;
}

} // namespace
} // namespace spellingtest
