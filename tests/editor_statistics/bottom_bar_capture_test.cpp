// What the bottom bar counts of each input: typed words, pastes, blanks, the input
// seconds window, pet events, the writing room, eligibility and account switches.

#include "statistics_support.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "scoped_time_zone.h"

using namespace editorstats;

namespace {

// Feeds input to an EditorBottomBarLogic whose collaborators are replaced by recorders, then
// compares its accumulator with what they received. Saved batches land in saved, pet captures are
// counted in petCaptures and writing room words go to roomWords. Clock, account and eligibility
// come from StatisticsTest, and advance() moves the time that drives the input window, the
// eligibility poll and the periodic saves. The persister here never fails, so these tests are
// about what is counted, not about storage.
class BottomBarCaptureTest : public StatisticsTest {
protected:
    // Builds a bar and connects the recorders. Without withPet no pet capture is set.
    std::shared_ptr<EditorBottomBarLogic> bar(bool withPet = true)
    {
        EditorBottomBarLogic::Collaborators c;
        c.batchPersister = [this](WritingStatisticBatch batch, WriterSession) -> QCoro::Task<> {
            saved << batch;
            co_return;
        };
        if (withPet) {
            c.petCapture = [this] {
                // Counts captures before any merging, so two captures that end up in one event
                // still count as two.
                ++petCaptures;
                PetWritingEventEntity e;
                e.eventId = QStringLiteral("pet%1").arg(petCaptures);
                e.anchorTime = kStatisticsStartMs;
                // The offset follows the test clock, which lets advance() decide whether two
                // captures fall into the same window.
                e.offsetMillis = time->monotonicMs();
                return std::optional<PetWritingEventEntity>(e);
            };
        }
        auto logic = putBar(std::move(c));
        logic->setWritingRoomSink([this](qint64 words) { roomWords << words; });
        return logic;
    }
    QList<WritingStatisticBatch> saved;
    QList<qint64> roomWords;
    int petCaptures = 0;
};

} // namespace

TEST_F(BottomBarCaptureTest, FragmentsCountAsTypingPasteOrActivityByTheirLength)
{
    struct Case {
        const char *name;
        QString text;
        bool petEligible;
        qint64 typed;
        qint64 total;
        QList<qint64> room;
        int pet;
        bool ticking;
    };
    const QString space3000 = QString(QChar(0x3000));
    // Lengths are in UTF-16 units, and both limits are tested on each side: 40 is typing and 41 a
    // paste, 15 reaches the room and 16 does not. A paste still adds to the total, but not to
    // typed words, the pet or the ticking window.
    const Case cases[] = {
        {"40 units are typing", QString(40, QChar(u'字')), true, 40, 40, {}, 1, true},
        {"41 units are a paste", QString(41, QChar(u'字')), true, 0, 41, {}, 0, false},
        {"15 units with words reach the room", QString(15, QChar(u'字')), true, 15, 15, {15}, 1, true},
        {"16 units do not", QString(16, QChar(u'字')), true, 16, 16, {}, 1, true},
        {"blanks count nothing but keep the window", QStringLiteral("  \n") + space3000, true, 0, 0, {}, 0, true},
        {"a deletion is activity", QString(), true, 0, 0, {}, 0, true},
        {"quick input gives the pet nothing", QStringLiteral("他说"), false, 2, 2, {2}, 0, true},
    };
    for (const Case &c : cases) {
        // A new bar starts with an empty accumulator, but roomWords and petCaptures belong to the
        // fixture and must be cleared by hand.
        auto logic = bar();
        roomWords.clear();
        petCaptures = 0;
        logic->recordInput(c.text, c.petEligible);
        EXPECT_EQ(logic->accumulator().typedWords(), c.typed) << c.name;
        EXPECT_EQ(logic->accumulator().totalWords(), c.total) << c.name;
        EXPECT_EQ(roomWords, c.room) << c.name;
        EXPECT_EQ(petCaptures, c.pet) << c.name;
        EXPECT_EQ(logic->isCountingInputSeconds(), c.ticking) << c.name;
        // Unregisters this bar and lets its closing work finish before the next case puts another
        // one.
        Get::remove<EditorBottomBarLogic>();
        settle();
    }
}

TEST_F(BottomBarCaptureTest, InputsUnderFiveSecondsApartKeepTheSecondsTicking)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("一"));
    for (int i = 0; i < 3; ++i) {
        advance(4000);
        EXPECT_TRUE(logic->isCountingInputSeconds()) << i;
        logic->recordInput(QStringLiteral("二"));
    }
    // Inputs came at 0, 4, 8 and 12 s, so the window closes at 17 s: 16.9 s is still inside, 17.0
    // s is not.
    advance(4900);
    EXPECT_TRUE(logic->isCountingInputSeconds());
    advance(100);
    EXPECT_FALSE(logic->isCountingInputSeconds()) << "5 s after the last input the ticker stops";
    const qint64 seconds = logic->accumulator().writingSeconds();
    // The expected span is 17 s, and the range accepts either outcome for the tick at its edge.
    EXPECT_GE(seconds, 16);
    EXPECT_LE(seconds, 17);
    advance(10000);
    EXPECT_EQ(logic->accumulator().writingSeconds(), seconds);

    // A paste starts nothing.
    logic->recordInput(QString(60, QChar(u'字')));
    EXPECT_FALSE(logic->isCountingInputSeconds());
}

TEST_F(BottomBarCaptureTest, PetEventsOfOneFiveSecondWindowBecomeOne)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("一二"));
    advance(1000);
    logic->recordInput(QStringLiteral("三"));
    // The captures are 0, 1 and 6 s after the first. The first two merge into 2 + 1 = 3 words, and
    // the third opens a new event with 3 words of its own.
    advance(5000);
    logic->recordInput(QStringLiteral("四五六"));
    testenv::await(logic->saveStatistic());
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(saved[0].petEvents.size(), 2);
    EXPECT_EQ(saved[0].petEvents[0].words, 3);
    EXPECT_EQ(saved[0].petEvents[1].words, 3);
}

TEST_F(BottomBarCaptureTest, LosingEligibilityStopsTimeAndSavesWhatWasBooked)
{
    auto logic = bar();
    advance(1000);
    logic->recordInput(QStringLiteral("开始"));
    advance(200 * 1000);
    // The 200 s after the input split into 180 s of focus and 20 s of idle time. The second before
    // the input is in neither.
    EXPECT_EQ(logic->accumulator().focusMicros(), 180'000'000);
    EXPECT_EQ(logic->accumulator().idleMicros(), 20'000'000);
    // Periodic checks may already have saved during the 200 s, so the test compares with a
    // baseline.
    const int savesBefore = int(saved.size());

    eligible = false; // the poll notices within a second
    advance(1000);
    EXPECT_FALSE(logic->sessionEligible());
    EXPECT_FALSE(logic->isCountingInputSeconds());
    EXPECT_GT(saved.size(), savesBefore) << "losing eligibility saves a checkpoint";
    // Read after the poll has noticed the loss, because idle time may still accrue until then.
    const qint64 idle = logic->accumulator().idleMicros();
    advance(60 * 1000);
    EXPECT_EQ(logic->accumulator().idleMicros(), idle);

    // Back: nothing accrues until the next activity.
    eligible = true;
    advance(5000);
    EXPECT_EQ(logic->accumulator().idleMicros(), idle);
    logic->recordSessionActivity();
    advance(5000);
    // The new activity adds its 5 s to the 180 s booked earlier.
    EXPECT_EQ(logic->accumulator().focusMicros(), 185'000'000);
}

TEST_F(BottomBarCaptureTest, ChecksEveryThirtySecondsAndAtMidnightTellsThePlans)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    // The zone must be in force before localMs() is evaluated, and the clock is set before the bar
    // exists, so midnight lies 60 s ahead: 29 + 1 + 30.
    time->setWallClock(localMs(2026, 1, 5, 23, 59, 0));
    int planUpdates = 0;
    EventSubscription plans = eventBus.on<CodeWordPlanUpdatedEvent>([&](const CodeWordPlanUpdatedEvent &) { ++planUpdates; });
    auto logic = bar();
    logic->recordInput(QStringLiteral("夜深了"));
    advance(29 * 1000);
    EXPECT_TRUE(saved.isEmpty());
    advance(1000);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].inputWordCount, 3);
    EXPECT_EQ(planUpdates, 0);
    advance(30 * 1000);
    EXPECT_EQ(planUpdates, 1);
    advance(24 * 3600 * 1000);
    EXPECT_EQ(planUpdates, 2) << "the next midnight is armed again";
}

TEST_F(BottomBarCaptureTest, InputOfAnotherOwnerOrASuspendedSessionIsDropped)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("一"));

    // A switch is announced: counting stops until the same account is restored.
    account->switchTo(std::nullopt, std::nullopt);
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    settle();
    EXPECT_EQ(logic->suspendedSessionGeneration(), account->sessionGeneration());
    logic->recordInput(QStringLiteral("二"));
    EXPECT_EQ(logic->accumulator().typedWords(), 1);
    EXPECT_FALSE(logic->sessionEligible());
    eventBus.fire(AccountSessionRestoredEvent(account->sessionGeneration() - 1, 0)); // an old generation
    settle();
    EXPECT_TRUE(logic->suspendedSessionGeneration().has_value());
    eventBus.fire(AccountSessionRestoredEvent(account->sessionGeneration(), 0));
    settle();
    EXPECT_FALSE(logic->suspendedSessionGeneration().has_value());
    EXPECT_TRUE(logic->sessionEligible());
    logic->recordInput(QStringLiteral("三"));
    // The total is 2, from the first and third inputs: text dropped during the suspension is not
    // added after the restore.
    EXPECT_EQ(logic->accumulator().typedWords(), 2);

    // Another account's database: dropped, not queued.
    account->switchTo(42, QStringLiteral("token"));
    logic->recordInput(QStringLiteral("四"));
    EXPECT_EQ(logic->accumulator().typedWords(), 2);
    // An explicit request cannot make the session eligible while another account is the owner.
    logic->setSessionEligible(true);
    EXPECT_FALSE(logic->sessionEligible());
    // The bar is then torn down under the owner it was built for.
    account->switchTo(std::nullopt, std::nullopt);
}
