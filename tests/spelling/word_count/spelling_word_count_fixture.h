#pragma once

// Word counting in a running room against the fake service: the user writes in room 17
// on this device, by protocol 1 or 2, and the test types words, drops the connection,
// restarts the controller (what survives is the settings store) and reads the member's
// count on the service.

#include "spelling/spelling_fixture.h"

#include "pages/spelling/word_count/room_word_count_outbox_repository.h"

namespace spellingtest {

class WordCountFixture : public SpellingFixture {
protected:
    static constexpr qint64 kRoom = 17;

    // A running room of mode `mode` in which the user writes on this device.
    void runningRoom(int protocol, const char *mode = "1", qint64 serverCount = 0)
    {
        rooms->addRoom(kRoom, Json{{"status", "2"}, {"mode", mode}, {"name", "晨写"}});
        rooms->addMember(kRoom, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}, {"wordCount", serverCount}});
        rooms->addMember(kRoom, 8, Json{{"status", "3"}});
        useProtocol(protocol);
    }

    void useProtocol(int protocol)
    {
        channels->options.wordCountProtocolVersion = protocol >= 2 ? std::optional<Json>(Json(protocol)) : std::nullopt;
    }

    // Connects, logs in and waits until the room is restored and reporting allowed.
    void startWriting()
    {
        Socket::instance().connectSocket(true);
        ASSERT_TRUE(until([&] { return Socket::instance().isReady() && logic->canReportWordCount(); }));
    }

    void type(int words)
    {
        for (int i = 0; i < words; ++i) {
            logic->syncChangedLength(1);
            spin();
        }
    }

    // Lets the sockets and the due work run a moment.
    void spin() { testenv::waitUntil([] { return false; }, 15); advance(0); }

    qint64 serviceCount() const { return rooms->wordCount(kRoom, kUserId); }

    // Waits until the service holds `expected` and nothing is left to report.
    bool settlesAt(qint64 expected)
    {
        return until([&] {
            const auto &a = logic->wordCountAccumulator();
            const auto &outbox = logic->wordCountOutbox();
            const bool idle = a.pendingDelta() == 0 && !a.inFlightDelta() && !a.inFlightUncertain()
                              && (!outbox || !outbox->inFlightSequence);
            return serviceCount() == expected && idle;
        }, 8000);
    }

    void dropConnection()
    {
        const auto channel = channels->latest();
        channels->abort(channel);
        ASSERT_TRUE(until([&] { return !Socket::instance().isReady(); }));
    }

    void reconnect()
    {
        advance(Socket::kMaxRetryDelaySeconds * 1000);
        ASSERT_TRUE(until([&] { return Socket::instance().isReady(); }));
    }

    // The application quits and starts again: only the settings store is left.
    void restart()
    {
        testenv::await(logic->flushWordCountOutbox());
        Socket::instance().closeSocket();
        Get::remove<SpellingLogic>();
        logic.reset();
        advance(0);
        logic = SpellingLogic::registerGlobal();
        startWriting();
    }

    // Makes the controller anew (after a hook it reads at construction changed).
    void remakeController()
    {
        Get::remove<SpellingLogic>();
        logic = SpellingLogic::registerGlobal();
    }

    std::optional<RoomWordCountOutbox> stored()
    {
        return RoomWordCountOutboxRepository().load(kUserId);
    }

    QList<fake::WirePacket> reports() const { return channels->receivedOf(1010); }
};

} // namespace spellingtest
