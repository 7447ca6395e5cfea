// Word counts under random faults: seeded runs of keystrokes, dropped connections,
// restarts and misbehaving replies (held, dropped, duplicated, reordered, applied and
// then cut off) always end with the service counting exactly the words typed.

#include "spelling_word_count_fixture.h"

#include <QRandomGenerator>

namespace spellingtest {
namespace {

using Mode = fake::RoomService::ReplyMode;

class WordCountProperty : public WordCountFixture, public ::testing::WithParamInterface<quint32> {
protected:
    // A restart that does not insist on the connection coming up (replies may be cut off).
    void relaunch()
    {
        testenv::await(logic->flushWordCountOutbox());
        Socket::instance().closeSocket();
        Get::remove<SpellingLogic>();
        logic.reset();
        advance(0);
        logic = SpellingLogic::registerGlobal();
        Socket::instance().connectSocket(true);
        spin();
    }
};

TEST_P(WordCountProperty, RandomKeystrokesDropsAndRestartsEndWithTheWordsTyped)
{
    QRandomGenerator random(GetParam());
    const int protocol = GetParam() % 2 == 0 ? 2 : 1;
    runningRoom(protocol);
    startWriting();
    const Mode modes[] = {Mode::answer, Mode::answer, Mode::hold, Mode::drop, Mode::duplicate, Mode::applyThenDropConnection};
    qint64 typed = 0;
    QStringList steps;
    for (int step = 0; step < 80; ++step) {
        const int roll = int(random.bounded(100));
        if (roll < 55) {
            // Words count while the user writes in the room here; a restart or a switch
            // of device leaves a moment in which the room is not restored yet.
            const int words = 1 + int(random.bounded(3));
            for (int w = 0; w < words; ++w) {
                if (logic->canReportWordCount()) ++typed;
                logic->syncChangedLength(1);
                spin();
            }
            steps << QStringLiteral("type %1").arg(words);
        } else if (roll < 63) {
            if (Socket::instance().isReady()) channels->abort(channels->latest());
            spin();
            steps << QStringLiteral("drop");
        } else if (roll < 71) {
            advance(Socket::kMaxRetryDelaySeconds * 1000);
            spin();
            steps << QStringLiteral("retry");
        } else if (roll < 76) {
            relaunch();
            steps << QStringLiteral("restart");
        } else if (roll < 86) {
            Mode mode = modes[random.bounded(int(std::size(modes)))];
            // A difference report carries no number: a duplicated reply cannot be told
            // from the next one's, so only the numbered protocol meets duplicates.
            if (protocol == 1 && mode == Mode::duplicate) mode = Mode::answer;
            rooms->wordCounts.replyMode = mode;
            steps << QStringLiteral("mode %1").arg(int(mode));
        } else if (roll < 93) {
            rooms->releaseWordCountReplies(random.bounded(2) == 1);
            spin();
            steps << QStringLiteral("release");
        } else {
            advance(SpellingLogic::kAckRetryMs);
            spin();
            steps << QStringLiteral("wait");
        }
    }
    // The faults end: replies come, the connection is up, the timers run.
    rooms->wordCounts.replyMode = Mode::answer;
    rooms->releaseWordCountReplies();
    for (int i = 0; i < 6 && !settlesAt(typed); ++i) {
        // A difference whose reply went missing on a live connection waits for the next
        // login: the connection comes and goes again, as it does.
        if (Socket::instance().isReady()) channels->abort(channels->latest());
        spin();
        Socket::instance().connectSocket(true);
        advance(SpellingLogic::kAckRetryMs);
    }
    const auto &a = logic->wordCountAccumulator();
    const auto &outbox = logic->wordCountOutbox();
    EXPECT_EQ(serviceCount(), typed) << "seed " << GetParam() << ": " << steps.join(", ").toStdString() << "\n total "
                                     << a.cumulativeWordCount() << " pending " << a.pendingDelta() << " inFlight "
                                     << a.inFlightDelta().value_or(-1) << " uncertain " << a.inFlightUncertain() << " outbox "
                                     << (outbox ? outbox->toJson().dump() : std::string("none")) << " socket "
                                     << connectionStateName(Socket::instance().state()).toStdString() << " ready "
                                     << Socket::instance().isReady() << " canReport " << logic->canReportWordCount();
    EXPECT_TRUE(channels->formatFaults().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, WordCountProperty, ::testing::Values(11u, 12u, 2026u, 4051u, 77u, 90210u));

} // namespace
} // namespace spellingtest
