// The pet's writing outbox on a real database file (the guest's): pending pages in
// capture order, acknowledgement, dating with a compare-and-set, setting aside, the
// references of stored calibrations and the words still waiting.

#include "await.h"
#include "virtual_time.h"

#include "data/local/mapper/tb_pet_outbox.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

// Exercises TBPetOutbox by writing rows straight into pet_writing_outbox with SQL, calling the
// outbox, then checking both the returned events and the stored columns. The helpers block on each
// coroutine, so the statements of a test run strictly in the order written. PetWritingEventEntity
// carries a row's payload as JSON, while ownerId, capturedAt and undated are separate columns that
// the SQL here sets or reads directly. Rows move from waiting to acknowledged (deleted), dated
// (rewritten) or set aside (undated=1, kept), and calibrate depends on a PetClock and a reader for
// stored calibrations.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    // The named parameter is an lvalue here, so the task has to be moved on explicitly.
    return testenv::await(std::move(task));
}

// Builds a dated event by default; an empty anchorId makes it an undated one. The offset is
// derived so that anchorTime plus offsetMillis gives capturedAt back: 5000 is stored as 1000 +
// 4000, and a time below 1000 gets a negative offset.
PetWritingEventEntity event(const QString &id, qint64 capturedAt, qint64 words = 1, qint64 owner = 7,
                            const QString &anchorId = QStringLiteral("a1"), const QString &clockId = QStringLiteral("c1"),
                            const QString &device = QStringLiteral("dev"))
{
    PetWritingEventEntity e;
    e.eventId = id;
    e.ownerId = owner;
    e.anchorId = anchorId;
    e.clockId = clockId;
    e.deviceId = device;
    e.anchorTime = 1000;
    e.offsetMillis = capturedAt - 1000;
    e.words = words;
    return e;
}

class PetOutbox : public ::testing::Test {
protected:
    void SetUp() override { vt = testenv::VirtualTime::install(); }

    static TBPetOutbox outbox() { return TBPetOutbox(WriterSession::unscoped()); }
    static core::SqlRows query(const QString &sql, core::SqlArgs args = {})
    {
        return run(TBBase(WriterSession::unscoped()).rawQuery(sql, std::move(args)));
    }
    static qint64 exec(const QString &sql, core::SqlArgs args = {})
    {
        return run(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
    }
    // Fills the table without going through the outbox's own methods. A row that breaks a
    // uniqueness constraint is skipped silently, and undated is left to the column's default.
    static void append(const QList<PetWritingEventEntity> &events)
    {
        for (const PetWritingEventEntity &e : events)
            exec(QStringLiteral("INSERT OR IGNORE INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES(?,?,?,?)"),
                 core::sqlArgs(e.eventId, e.ownerId, QString::fromStdString(e.toJson().dump()), e.capturedAt()));
    }
    // Keeps the order of the list, so comparing the result checks the sequence as well as the
    // membership.
    static QStringList ids(const QList<PetWritingEventEntity> &events)
    {
        QStringList out;
        for (const auto &e : events) out << e.eventId;
        return out;
    }
    // Returns -1 when the row does not exist, which keeps a deleted row distinct from one whose
    // flag is 0.
    static qint64 undatedFlag(const QString &id)
    {
        const auto rows = query(QStringLiteral("SELECT undated FROM pet_writing_outbox WHERE eventId=?"), core::sqlArgs(id));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
};

} // namespace

TEST_F(PetOutbox, PendingPagesInCaptureOrderSkippingExcludedIds)
{
    QList<PetWritingEventEntity> events;
    QSet<QString> excluded;
    QStringList expected;
    for (int i = 0; i < 250; ++i) {
        // Pairs share a capture time; ids are written so that the pair's order is by id.
        const QString id = QStringLiteral("e%1%2").arg(i % 2 ? "b" : "a").arg(i / 2, 3, 10, QLatin1Char('0'));
        // Integer division gives both members of a pair one time: i = 100 and 101 become ea050 and
        // eb050, both captured at 5500.
        events << event(id, 5000 + (i / 2) * 10);
        if (i < 100) excluded.insert(id);
        else expected << id;
    }
    // Stored out of order, with rows of another owner and set-aside rows in between.
    std::reverse(events.begin(), events.end());
    append(events);
    // Both rows were captured before all the others, so they would head the page if the owner or
    // the undated flag were not filtered.
    append({event(QStringLiteral("other"), 1, 1, 8), event(QStringLiteral("aside"), 2)});
    exec(QStringLiteral("UPDATE pet_writing_outbox SET undated=1 WHERE eventId='aside'"));
    // Compares the number after the two-letter prefix first, then the whole id, so ea050 comes
    // before eb050 and both before ea051.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.mid(2) != b.mid(2) ? a.mid(2) < b.mid(2) : a < b;
    });

    // With 100 of the 250 ids excluded, 150 remain, which fits in one page; the call without
    // exclusions below is cut at 200.
    const auto page = run(outbox().pending(7, excluded));
    EXPECT_EQ(ids(page), expected);
    const auto first = run(outbox().pending(7));
    EXPECT_EQ(first.size(), 200);
    EXPECT_EQ(first.front().eventId, QStringLiteral("ea000"));
    EXPECT_EQ(first[1].eventId, QStringLiteral("eb000"));
    EXPECT_EQ(run(outbox().pending(8)).size(), 1);
}

TEST_F(PetOutbox, AcknowledgeDeletesOnlyTheOwnersRows)
{
    append({event(QStringLiteral("x"), 1), event(QStringLiteral("y"), 2), event(QStringLiteral("x8"), 3, 1, 8)});
    // An empty list must delete nothing. If it removed all of the owner's rows, y would be gone at
    // the check below.
    run(outbox().acknowledge(7, {}));
    // Neither another owner's id nor an unknown one is an error; both are passed over while x is
    // deleted.
    run(outbox().acknowledge(7, {QStringLiteral("x"), QStringLiteral("x8"), QStringLiteral("missing")}));
    EXPECT_EQ(ids(run(outbox().pending(7))), QStringList({"y"}));
    EXPECT_EQ(ids(run(outbox().pending(8))), QStringList({"x8"}));
}

TEST_F(PetOutbox, DatingSettingAsideAndWordsStillWaiting)
{
    PetClock clock; // this run, not anchored yet
    const QString run1 = clock.clockId();
    // The empty anchorId marks the event as undated. Its anchorTime then holds the run's local
    // start and offsetMillis the local time since, replacing what event() derived.
    const auto undated = [&](const QString &id, const QString &clockId, qint64 local, qint64 words) {
        PetWritingEventEntity e = event(id, 0, words, 7, QString(), clockId);
        e.anchorTime = 1'000'000; // the run's start
        e.offsetMillis = local;
        return e;
    };
    append({undated(QStringLiteral("old-known"), QStringLiteral("run0"), 500, 3),
            undated(QStringLiteral("old-lost"), QStringLiteral("runX"), 700, 4),
            undated(QStringLiteral("mine"), run1, 900, 5), event(QStringLiteral("dated"), 2000, 6)});
    // All four rows count, dated or not: 3 + 4 + 5 + 6.
    EXPECT_EQ(run(outbox().pendingWords(7)), 18);
    EXPECT_EQ(run(outbox().calibrationReferences(7)),
              QSet<QString>({QStringLiteral("dev.run0"), QStringLiteral("dev.runX"), QStringLiteral("dev.") + run1}));

    // run0 has a stored calibration; runX none; the running clock is not anchored.
    const TBPetOutbox::CalibrationReader reader = [](const QString &device, const QString &clockId) -> std::optional<core::Json> {
        if (device == QLatin1String("dev") && clockId == QLatin1String("run0"))
            return core::Json{{"clockId", "run0"}, {"anchorId", "A0"}, {"anchorTime", 50'000}, {"localToServerOffset", 100}};
        return std::nullopt;
    };
    const auto events = run(outbox().pending(7));
    // Each undated row takes a different path: old-known is dated from the reader, old-lost is
    // dropped from the result and flagged, and mine stays undated because its own clock may still
    // be anchored.
    const auto result = run(outbox().calibrate(7, events, clock, reader));
    QStringList shown;
    for (const auto &e : result) shown << e.eventId + QLatin1Char(':') + e.anchorId;
    EXPECT_EQ(shown, QStringList({"dated:a1", "old-known:A0", "mine:"}));
    // 1,000,000 + 500 + 100 − 50,000
    const auto stored = query(QStringLiteral("SELECT payload,capturedAt FROM pet_writing_outbox WHERE eventId='old-known'"));
    const auto dated = PetWritingEventEntity::fromJson(core::Json::parse(stored.front().value(0).toString().toStdString()));
    EXPECT_EQ(dated.offsetMillis, 950'600);
    // The capturedAt column has to follow the payload, or paging would sort by the old local time:
    // 50,000 + 950,600.
    EXPECT_EQ(stored.front().value(1).toInt64(), 1'000'600);
    EXPECT_EQ(undatedFlag(QStringLiteral("old-lost")), 1);
    EXPECT_EQ(undatedFlag(QStringLiteral("mine")), 0);

    // The set-aside row is never returned or counted again.
    EXPECT_FALSE(ids(run(outbox().pending(7))).contains(QStringLiteral("old-lost")));
    // The 4 words of old-lost no longer count: 18 - 4.
    EXPECT_EQ(run(outbox().pendingWords(7)), 14);
    // run0 drops out because its row is dated now, runX because its row is set aside; only a row
    // still waiting for a date needs its calibration.
    EXPECT_EQ(run(outbox().calibrationReferences(7)), QSet<QString>({QStringLiteral("dev.") + run1}));

    // A dated event goes through without a statement; one of another owner stops the call.
    EXPECT_EQ(ids(run(outbox().calibrate(7, {event(QStringLiteral("nowhere"), 5)}, clock, reader))),
              QStringList({"nowhere"}));
    EXPECT_THROW(run(outbox().calibrate(7, {event(QStringLiteral("dated"), 2000, 6, 8)}, clock, reader)), StateError);
}

TEST_F(PetOutbox, DatingSkipsARowAcknowledgedMeanwhileAndFollowsTheRunningClock)
{
    PetClock clock;
    // Both events are captured before the clock has an anchor, so they carry only local times.
    PetWritingEventEntity mine = PetWritingCapture::capture(clock, QStringLiteral("dev"), QStringLiteral("m1"), 7);
    PetWritingEventEntity gone = PetWritingCapture::capture(clock, QStringLiteral("dev"), QStringLiteral("m2"), 7);
    append({mine, gone});
    // The list is read before m2 is acknowledged, so calibrate receives an event whose row is
    // already gone.
    const auto events = run(outbox().pending(7));
    run(outbox().acknowledge(7, {QStringLiteral("m2")}));
    vt->advance(3000);
    // The server's time is 50,000 now, 3,000 ms after the capture, which puts m1 at 47,000, or
    // 7,000 past the anchor's 40,000.
    clock.attach(40'000, QStringLiteral("A1"), 50'000);
    // Without a stored record the running clock dates its own run.
    const auto result = run(outbox().calibrate(7, events, clock, {}));
    // A deleted row is left out without an error. The assertion must stop the test on a mismatch,
    // since front() needs a non-empty list.
    ASSERT_EQ(ids(result), QStringList({"m1"}));
    EXPECT_EQ(result.front().anchorId, QStringLiteral("A1"));
    // Captured 3 s before the anchoring, which was 10 s after the anchor's time.
    EXPECT_EQ(result.front().offsetMillis, 7000);
}

TEST_F(PetOutbox, AnUnreadablePayloadIsSetAsideAndNeverSent)
{
    append({event(QStringLiteral("good"), 2)});
    exec(QStringLiteral("INSERT INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES('bad',7,'{not json',1)"));
    exec(QStringLiteral("INSERT INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES('list',7,'[1]',1)"));
    // Asked before pending() has run on these rows, so the sum itself has to cope with text that
    // does not parse and with valid JSON that is not an object.
    EXPECT_EQ(run(outbox().pendingWords(7)), 1);
    EXPECT_EQ(ids(run(outbox().pending(7))), QStringList({"good"}));
    EXPECT_EQ(undatedFlag(QStringLiteral("bad")), 1);
    EXPECT_EQ(undatedFlag(QStringLiteral("list")), 1);
    // Kept for a person to look at.
    EXPECT_EQ(query(QStringLiteral("SELECT payload FROM pet_writing_outbox WHERE eventId='bad'")).front().value(0).toString(),
              QStringLiteral("{not json"));
}

TEST_F(PetOutbox, UnreadableRowsOnAFullPageAreSetAsideAndTheNextPageFillsIt)
{
    QList<PetWritingEventEntity> events;
    QStringList expected;
    for (int i = 0; i < 210; ++i) {
        const QString id = QStringLiteral("g%1").arg(i, 3, 10, QLatin1Char('0'));
        // Captures run from 10 to 2100 in steps of 10, and the bad rows at 15, 415, 815, 1215 and
        // 1615 fall between them.
        events << event(id, 10 + i * 10);
        if (i < 200) expected << id;
    }
    append(events);
    // Five unreadable rows among the first page's captures.
    const QStringList bad = {"b0", "b1", "b2", "b3", "b4"};
    for (int k = 0; k < bad.size(); ++k)
        exec(QStringLiteral("INSERT INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES(?,7,?,?)"),
             core::sqlArgs(bad[k], k % 2 ? QStringLiteral("{not json") : QStringLiteral("[1]"), qint64(15 + k * 400)));

    // The earliest 200 rows hold only 195 readable ones, so g195 to g199 must come from a further
    // read to fill the page.
    const auto page = run(outbox().pending(7));
    EXPECT_EQ(ids(page), expected);
    for (const QString &id : bad) EXPECT_EQ(undatedFlag(id), 1) << id.toStdString();
    // Behind the excluded first page the rest comes, and nothing set aside.
    const auto rest = run(outbox().pending(7, QSet<QString>(expected.begin(), expected.end())));
    EXPECT_EQ(rest.size(), 10);
    EXPECT_EQ(rest.front().eventId, QStringLiteral("g200"));
}

// The trigger's RAISE(IGNORE) skips the row's update without an SQL error, so the statement
// appears to succeed while the payload stays as it was. Unlike an acknowledged row, which is
// skipped, a row that is still there but unchanged must raise a StateError.
TEST_F(PetOutbox, ACompareAndSetThatMissesIsReported)
{
    PetWritingEventEntity e = event(QStringLiteral("u"), 0, 2, 7, QString(), QStringLiteral("run0"));
    append({e});
    // Rewritten by someone else between the read and the write: the read-back says so.
    exec(QStringLiteral("CREATE TRIGGER keep_undated BEFORE UPDATE OF payload ON pet_writing_outbox "
                        "BEGIN SELECT RAISE(IGNORE); END"));
    // Answers for every device and clock, so the event can be dated and only the blocked write can
    // make calibrate fail.
    const TBPetOutbox::CalibrationReader reader = [](const QString &, const QString &) -> std::optional<core::Json> {
        return core::Json{{"clockId", "run0"}, {"anchorId", "A0"}, {"anchorTime", 0}, {"localToServerOffset", 0}};
    };
    PetClock clock;
    try {
        run(outbox().calibrate(7, {e}, clock, reader));
        FAIL() << "the missed rewrite went unnoticed";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("写作记录待校时"));
    }
}
