// The pet clock (anchoring, validity, the UTC+8 day key) and the store of calibrations.

#include "data/pet/pet_clock.h"
#include "utils/hive_util.h"

#include "await.h"
#include "scoped_time_zone.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace {

// Virtual time lets the tests move elapsed time with advance() and the wall clock with
// setWallClock() separately, which is what tells the two sources apart.
class PetClockTest : public ::testing::Test {
protected:
    void SetUp() override { vt = testenv::VirtualTime::install(); }
    std::shared_ptr<testenv::VirtualTime> vt;
};

} // namespace

TEST_F(PetClockTest, NewClockIsNeitherAnchoredNorValid)
{
    // Time passes before the clock exists, so the checks below can tell the clock's own start from
    // the start of virtual time.
    vt->advance(1500);
    PetClock clock;
    EXPECT_FALSE(clock.hasAnchor());
    EXPECT_FALSE(clock.valid());
    // Created at the first use of the process clock, so nothing has elapsed yet.
    EXPECT_EQ(clock.now(), 0);
    vt->advance(250);
    // Without an anchor, now() is simply the time elapsed since the start, here 250 ms, and not a
    // date.
    EXPECT_EQ(clock.now(), 250);
    EXPECT_EQ(clock.calibration()["anchorId"], "");
    // The start is the wall time at creation, 1767574801500, and the 250 ms that followed do not
    // move it.
    EXPECT_EQ(clock.processStartedAt(), 1767574800000 + 1500);
    // A hyphenated UUID without braces, the same for every clock of the run.
    EXPECT_EQ(clock.clockId().size(), 36);
    EXPECT_FALSE(clock.clockId().startsWith(QLatin1Char('{')));
    // A second object reports the same id, so calibrations taken by different clocks in one run
    // share an id.
    EXPECT_EQ(PetClock().clockId(), clock.clockId());
}

// A clock is valid while its offset, service time plus elapsed time minus anchor time, lies from 0
// to kValidForMs, both ends included. With anchor 5000 and service time 4000 the offset is -1000
// and the clock is invalid; 1000 ms later it is 0 and the clock is valid.
TEST_F(PetClockTest, ValidityTable)
{
    struct Case {
        const char *name;
        qint64 anchorTime;
        qint64 serverTime;
        qint64 elapsed;
        bool valid;
    };
    const qint64 week = PetClock::kValidForMs;
    const std::vector<Case> cases = {
        {"at the anchor", 1000, 1000, 0, true},
        {"exactly seven days", 1000, 1000 + week, 0, true},
        {"seven days and one ms", 1000, 1000 + week + 1, 0, false},
        {"reaches seven days by elapsed time", 1000, 1000, week, true},
        {"passes seven days by elapsed time", 1000, 1000, week + 1, false},
        {"anchor after the service time", 5000, 4000, 0, false},
        {"service time catches up with the anchor", 5000, 4000, 1000, true},
    };
    // Virtual time is not set back between cases, so this also shows that elapsed time counts from
    // attach() and not from the start of the run.
    for (const Case &c : cases) {
        PetClock clock;
        clock.attach(c.anchorTime, QStringLiteral("a1"), c.serverTime);
        vt->advance(c.elapsed);
        EXPECT_TRUE(clock.hasAnchor()) << c.name;
        EXPECT_EQ(clock.valid(), c.valid) << c.name;
        // The offset is signed: the case with the anchor ahead expects -1000, not a value clamped
        // to 0.
        EXPECT_EQ(clock.offset(), c.serverTime + c.elapsed - c.anchorTime) << c.name;
    }
}

TEST_F(PetClockTest, NowFollowsTheMonotonicClockNotTheWallClock)
{
    PetClock clock;
    // These 2000 ms come before the anchoring and must not count: the offset at the end is 60700,
    // not 62700.
    vt->advance(2000);
    clock.attach(100000, QStringLiteral("anchor"), 160000);
    const qint64 before = clock.now();
    // The LL matters: 86400000 * 30 is 2592000000, which does not fit a 32-bit int, and the
    // product is formed before the 64-bit subtraction.
    vt->setWallClock(1767574800000 - 86400000LL * 30); // a month back
    EXPECT_EQ(clock.now(), before);
    vt->setWallClock(1767574800000 + 86400000LL * 30); // and forward
    EXPECT_EQ(clock.now(), before);
    vt->advance(700);
    EXPECT_EQ(clock.now(), before + 700);
    // 160000 + 700 - 100000. Neither wall clock jump has left a trace.
    EXPECT_EQ(clock.offset(), 60700);

    // The calibration maps the run's local time line onto the service's time.
    const core::Json cal = clock.calibration();
    EXPECT_EQ(cal["clockId"], clock.clockId().toStdString());
    EXPECT_EQ(cal["anchorId"], "anchor");
    EXPECT_EQ(cal["anchorTime"], 100000);
    // Local time is the recorded start plus monotonic time, not a fresh reading of the wall clock,
    // which is a month ahead by now.
    const qint64 local = clock.processStartedAt() + clock.monotonic();
    EXPECT_EQ(local + cal["localToServerOffset"].get<qint64>(), clock.now());

    // A second anchoring replaces the first.
    clock.attach(9, QStringLiteral("b"), 10);
    EXPECT_EQ(clock.anchorId(), QStringLiteral("b"));
    // 10 - 9, so the 700 ms counted under the first anchor are not carried over.
    EXPECT_EQ(clock.offset(), 1);
}

// The key is the calendar date at UTC+8, so the day turns at 16:00 UTC. The second and third cases
// sit on either side of that: 57599999 ms is the last millisecond of 1970-01-01 there, and
// 57600000 ms begins 1970-01-02. The negative case does the same for the midnight that starts
// 1970-01-01.
TEST_F(PetClockTest, DayKeyIsChinaTimeWhateverTheMachineZone)
{
    struct Case {
        qint64 ms;
        const char *day;
    };
    const std::vector<Case> cases = {
        {0, "1970-01-01"},
        {16LL * 3600 * 1000 - 1, "1970-01-01"},
        {16LL * 3600 * 1000, "1970-01-02"},
        {-8LL * 3600 * 1000 - 1, "1969-12-31"},
        {1767574800000, "2026-01-05"},
    };
    // The zones lie on both sides of UTC+8. The last case is 01:00 UTC on 5 January, which is
    // still 4 January in Los Angeles, so a key taken from local time would fail there.
    for (const char *zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo"}) {
        testenv::ScopedTimeZone tz(zone);
        for (const Case &c : cases) EXPECT_EQ(PetClock::day(c.ms), QString::fromLatin1(c.day)) << zone << " " << c.ms;
    }
}

TEST_F(PetClockTest, StoreKeepsTheFirstCalibrationAndReadsOnlyObjects)
{
    // The storage must be ready before the store or hive touches it, hence the wait.
    testenv::await(HiveUtil::init());
    HiveUtil hive;
    PetClock clock;
    // Nothing is stored for an unanchored clock.
    testenv::await(PetClockStore::remember(7, QStringLiteral("dev"), clock));
    EXPECT_TRUE(hive.keysWithPrefix(QStringLiteral("pet.clock.")).isEmpty());

    clock.attach(1000, QStringLiteral("first"), 2000);
    testenv::await(PetClockStore::remember(7, QStringLiteral("dev"), clock));
    // Anchoring again leaves the clock id alone, so the second remember() aims at the same key and
    // must leave the first entry in place.
    clock.attach(5000, QStringLiteral("second"), 6000);
    testenv::await(PetClockStore::remember(7, QStringLiteral("dev"), clock));
    const auto stored = PetClockStore::read(7, QStringLiteral("dev"), clock.clockId());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["anchorId"], "first");
    // The key is made of the number, the text argument and the clock id, joined by dots. prune()
    // below relies on this layout.
    EXPECT_TRUE(hive.containsKey(QStringLiteral("pet.clock.7.dev.") + clock.clockId()));

    EXPECT_FALSE(PetClockStore::read(7, QStringLiteral("dev"), QString()).has_value());
    EXPECT_FALSE(PetClockStore::read(7, QStringLiteral("other"), clock.clockId()).has_value());
    // Covers text holding a JSON list, text that does not parse, text holding a JSON string, and
    // values that are not text. Each must read as absent rather than throw.
    for (const HiveValue &bad : {HiveValue(QStringLiteral("[1,2]")), HiveValue(QStringLiteral("not json")),
                                 HiveValue(QStringLiteral("\"text\"")), HiveValue(qint64(3)), HiveValue(true)}) {
        testenv::await(hive.setBool(QStringLiteral("pet.clock.7.dev.bad"), bad));
        EXPECT_FALSE(PetClockStore::read(7, QStringLiteral("dev"), QStringLiteral("bad")).has_value());
    }
}

TEST_F(PetClockTest, PruneKeepsTheRunningClockAndTheReferences)
{
    testenv::await(HiveUtil::init());
    HiveUtil hive;
    PetClock clock;
    const QString running = clock.clockId();
    // User 70 is there because its keys begin with the same characters as user 7's: a prefix
    // without the closing dot would sweep them up too.
    const QStringList keys = {
        QStringLiteral("pet.clock.7.devA.") + running, QStringLiteral("pet.clock.7.devB.") + running,
        QStringLiteral("pet.clock.7.devA.old1"),       QStringLiteral("pet.clock.7.devB.old2"),
        QStringLiteral("pet.clock.7.devA.old3"),       QStringLiteral("pet.clock.70.devA.old1"),
        QStringLiteral("pet.clock.8.devA.old1"),
    };
    for (const QString &k : keys) testenv::await(hive.setString(k, QStringLiteral("{}")));

    // A reference is the part of the key after the user number, so devB.old2 protects that one
    // entry while old1 and old3 under devA go.
    testenv::await(PetClockStore::prune(7, running, {QStringLiteral("devB.old2")}));
    // List equality also checks order. The expected order is ascending, and a clock id, which
    // begins with a hexadecimal digit, comes before old2.
    EXPECT_EQ(hive.keysWithPrefix(QStringLiteral("pet.clock.7.")),
              QStringList({QStringLiteral("pet.clock.7.devA.") + running, QStringLiteral("pet.clock.7.devB.") + running,
                           QStringLiteral("pet.clock.7.devB.old2")}));

    // With no references only the running process's calibrations stay; other users' stay too.
    testenv::await(PetClockStore::prune(7, running, {}));
    EXPECT_EQ(hive.keysWithPrefix(QStringLiteral("pet.clock.7.")),
              QStringList({QStringLiteral("pet.clock.7.devA.") + running, QStringLiteral("pet.clock.7.devB.") + running}));
    EXPECT_TRUE(hive.containsKey(QStringLiteral("pet.clock.70.devA.old1")));
    EXPECT_TRUE(hive.containsKey(QStringLiteral("pet.clock.8.devA.old1")));
}
