// Statistic and writing-plan tables on a real writer database.

#include "tables_test_support.h"

#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/mapper/tb_statistic.h"
#include "scoped_time_zone.h"

#include <QTimeZone>

using namespace tables;

namespace {

using testenv::ScopedTimeZone;

// The date and time are read in whatever zone is local at the moment of the call, so a test that
// sets a ScopedTimeZone must do so before calling this.
QDateTime local(int y, int m, int d, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// Everything except the id and the two word counts is fixed, so two calls with the same arguments
// give equal batches. That is what lets a test offer the same batch twice. A negative total means
// "same as words": batch("s1", 120) has a total of 120, while batch("s1", 121, 120) keeps the two
// apart.
StatisticEntity batch(const QString &id, qint64 words, qint64 total = -1)
{
    StatisticEntity s;
    s.id = id;
    s.inputWordCount = words;
    s.totalInputWordCount = total < 0 ? words : total;
    s.inputSeconds = 30;
    s.timingVersion = 1;
    s.sessionSeconds = 60;
    s.idleSeconds = 10;
    return s;
}

// The two time parts are chosen so that their sum, 1000 + 234 = 1234, can be told apart from
// either part when capturedAt is checked.
PetWritingEventEntity petEvent(const QString &id, qint64 words)
{
    PetWritingEventEntity e;
    e.eventId = id;
    e.ownerId = 0;
    e.anchorTime = 1000;
    e.offsetMillis = 234;
    e.words = words;
    return e;
}

class StatisticTable : public TablesTest {
protected:
    // Sorted by id, not by insertion, so expected lists must be written in text order: "bad" comes
    // before "e1".
    static QStringList petEventIds()
    {
        QStringList ids;
        for (const auto &r : query(QStringLiteral("SELECT eventId FROM pet_writing_outbox ORDER BY eventId")))
            ids << r.value(0).toString();
        return ids;
    }
    // A row as it would have been stored at `ms`, bypassing the save path.
    static void storeAt(const QString &id, qint64 ms, qint64 words, std::optional<qint64> total = std::nullopt)
    {
        StatisticEntity s = batch(id, words);
        // batch() has already filled the total from the words, so it is overwritten even with
        // nullopt. A call without a total therefore stores a row whose total is absent, not one
        // equal to its words.
        s.totalInputWordCount = total;
        StatisticCreateOptions options;
        options.recordedAt = QDateTime::fromMSecsSinceEpoch(ms);
        run(TBStatistic(dbtest::unscoped()).createStatistic(s, options));
    }
    // Keeps the order of the list, so comparing the result checks the query's sorting as well as
    // which rows it found.
    static QStringList idsOf(const QList<StatisticEntity> &list)
    {
        QStringList ids;
        for (const auto &s : list) ids << s.id.value();
        return ids;
    }
};

TEST_F(StatisticTable, BatchSavedOnceWithItsPetEvents)
{
    // An hour before the starting clock, so createdAt (taken from this argument) and updatedAt
    // (taken from the clock) cannot be mistaken for each other.
    const QDateTime recordedAt = QDateTime::fromMSecsSinceEpoch(kStartMs - 3600 * 1000);
    time->advance(2000);
    run(TBStatistic(dbtest::unscoped()).saveWritingStatistic(batch(QStringLiteral("s1"), 120),
                                           {petEvent(QStringLiteral("e1"), 5), petEvent(QStringLiteral("e2"), 7)},
                                           recordedAt));
    const auto stored = run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("s1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dirty, 1);
    EXPECT_EQ(stored->createdAt, recordedAt.toMSecsSinceEpoch());
    // The clock stands at kStartMs + 2000 here. The repeated save further down happens at kStartMs
    // + 4000 and must leave this value alone.
    EXPECT_EQ(stored->updatedAt, now());
    EXPECT_EQ(stored->inputWordCount, 120);
    EXPECT_EQ(petEventIds(), (QStringList{"e1", "e2"}));
    const auto outbox = query(QStringLiteral("SELECT * FROM pet_writing_outbox WHERE eventId='e1'")).front();
    // capturedAt is the event's anchor time plus its offset: 1000 + 234.
    EXPECT_EQ(outbox.value(QStringLiteral("capturedAt")).toInt64(), 1234);
    // The payload column holds the event as JSON, and parsing it back must give the words that
    // went in.
    EXPECT_EQ(PetWritingEventEntity::fromJson(core::Json::parse(
                  outbox.value(QStringLiteral("payload")).toString().toStdString()))
                  .words,
              5);

    // Offered again after a failure that did commit: nothing changes, not even the pet
    // events, and the save succeeds.
    time->advance(2000);
    // The batch equals the stored one, which makes this a repeat and not a conflict. The event id
    // e3 is new, so it would show up in the outbox if a repeat still wrote its events.
    run(TBStatistic(dbtest::unscoped()).saveWritingStatistic(batch(QStringLiteral("s1"), 120), {petEvent(QStringLiteral("e3"), 1)},
                                           recordedAt));
    EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("s1")))->updatedAt, kStartMs + 2000);
    EXPECT_EQ(petEventIds(), (QStringList{"e1", "e2"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_statistic")), 1);
}

TEST_F(StatisticTable, ReusedBatchIdWithOtherValuesFailsAndWritesNothing)
{
    const QDateTime recordedAt = QDateTime::fromMSecsSinceEpoch(kStartMs);
    run(TBStatistic(dbtest::unscoped()).saveWritingStatistic(batch(QStringLiteral("s1"), 120), {petEvent(QStringLiteral("e1"), 5)},
                                           recordedAt));
    // The whole row is kept as JSON text, so a change to any field it carries shows up, not just a
    // change to the fields a case alters.
    const auto before = run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("s1")))->toJson().dump();

    struct Case {
        const char *name;
        StatisticEntity batch;
        QDateTime recordedAt;
    };
    // The total is passed as 120 explicitly. Without it batch() would raise the total to 121 too,
    // and the case would no longer test the word count alone.
    StatisticEntity oneMoreWord = batch(QStringLiteral("s1"), 121, 120);
    StatisticEntity otherTotal = batch(QStringLiteral("s1"), 120, 150);
    StatisticEntity noTotal = batch(QStringLiteral("s1"), 120);
    // An absent value has to count as different from a stored 120. It must not be taken as
    // "nothing to compare".
    noTotal.totalInputWordCount.reset();
    StatisticEntity otherIdle = batch(QStringLiteral("s1"), 120);
    otherIdle.idleSeconds = 11;
    StatisticEntity noTiming = batch(QStringLiteral("s1"), 120);
    noTiming.timingVersion.reset();
    const Case cases[] = {
        {"one more word", oneMoreWord, recordedAt},
        {"another total", otherTotal, recordedAt},
        {"total missing", noTotal, recordedAt},
        {"other idle time", otherIdle, recordedAt},
        {"timing missing", noTiming, recordedAt},
        {"booked to another moment", batch(QStringLiteral("s1"), 120), recordedAt.addMSecs(1)},
    };
    // Each case differs from the stored batch in one value only, so a comparison that forgot that
    // value would accept the save and fail under the case's name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            run(TBStatistic(dbtest::unscoped()).saveWritingStatistic(c.batch, {petEvent(QStringLiteral("late"), 1)}, c.recordedAt));
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "the save succeeded";
        } catch (const std::logic_error &e) {
            EXPECT_STREQ(e.what(), "写作统计批次与已有记录不一致");
        }
        EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("s1")))->toJson().dump(), before);
        // The rejected save carried an event named "late". Its absence shows that the conflict
        // stops the pet events as well as the batch.
        EXPECT_EQ(petEventIds(), (QStringList{"e1"}));
    }

    // Inside a caller's transaction the failure rolls back the caller's other writes too.
    const bool committed = run(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        // Binding the mapper to the transaction makes both saves part of it, so neither is
        // committed on its own.
        const TBStatistic bound(txn);
        const StatisticEntity other = batch(QStringLiteral("s2"), 1);
        const QList<PetWritingEventEntity> none;
        QCoro::Task<void> first = bound.saveWritingStatistic(other, none, recordedAt);
        co_await first;
        // s1 is already stored with 120 words, so offering 121 throws out of this lambda.
        // runTransaction reports that as false; the exception does not reach the test.
        QCoro::Task<void> second = bound.saveWritingStatistic(oneMoreWord, none, recordedAt);
        co_await second;
    }, {.session = dbtest::unscoped()}));
    EXPECT_FALSE(committed);
    // s2 was valid and its save had finished, so only the rollback of the shared transaction can
    // explain why it is gone.
    EXPECT_FALSE(run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("s2"))).has_value());
}

TEST_F(StatisticTable, AFailedSaveLeavesNeitherTheBatchNorAnyPetEvent)
{
    const QDateTime recordedAt = QDateTime::fromMSecsSinceEpoch(kStartMs);
    // The order matters: e1 is accepted first and "bad" is refused after it, so there is already
    // something to undo when the error comes.
    const QList<PetWritingEventEntity> events = {petEvent(QStringLiteral("e1"), 5), petEvent(QStringLiteral("bad"), 7)};
    // Held for the whole test because the last case raises this account's generation.
    auto account = dbtest::installAccount();
    // The second pet row fails after the batch and the first pet row went in.
    exec(QStringLiteral("CREATE TRIGGER refuse_bad_pet BEFORE INSERT ON pet_writing_outbox "
                        "WHEN NEW.eventId='bad' BEGIN SELECT RAISE(ABORT,'pet row refused'); END"));

    struct Case {
        const char *name;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"in a transaction of its own",
         [&] {
             // RAISE(ABORT) undoes only the statement that failed and leaves an open transaction
             // open. The batch and e1 disappear only if the save rolls back its own transaction,
             // and the database error still has to reach the caller.
             EXPECT_THROW(run(TBStatistic(dbtest::unscoped()).saveWritingStatistic(batch(QStringLiteral("s1"), 120),
                                                                                   events, recordedAt)),
                          core::SqliteException);
         }},
        {"inside the caller's transaction",
         [&] {
             // The same failure inside a caller's transaction comes back as an uncommitted result,
             // because runTransaction turns the exception into false.
             const bool committed = run(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
                 const TBStatistic bound(txn);
                 QCoro::Task<void> save = bound.saveWritingStatistic(batch(QStringLiteral("s1"), 120), events, recordedAt);
                 co_await save;
             }, {.session = dbtest::unscoped()}));
             EXPECT_FALSE(committed);
         }},
        {"in a session that ended before the save",
         [&] {
             // The session has to be captured before the generation is raised; captured afterwards
             // it would be current and the save would go through.
             const WriterSession session = WriterSession::capture();
             account->raiseGeneration();
             // Without the "bad" event the trigger has no part in this case, so the ended session
             // is the only reason left for the failure.
             const QList<PetWritingEventEntity> fine = {petEvent(QStringLiteral("e1"), 5)};
             EXPECT_THROW(run(TBStatistic(session).saveWritingStatistic(batch(QStringLiteral("s1"), 120), fine,
                                                                        recordedAt)),
                          WriterDatabaseSessionChangedException);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.save();
        // Checked after each case, which also guarantees that the next one can use the ids s1 and
        // e1 again without meeting leftovers.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_statistic")), 0);
        EXPECT_EQ(petEventIds(), QStringList());
    }

    // Nothing is left open on the connection: the next save commits as usual.
    exec(QStringLiteral("DROP TRIGGER refuse_bad_pet"));
    // A new session is captured because the last case ended the earlier one. The batch and events
    // are the ones refused before, now accepted with the trigger gone.
    run(TBStatistic(WriterSession::capture()).saveWritingStatistic(batch(QStringLiteral("s1"), 120), events,
                                                                   recordedAt));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_statistic")), 1);
    EXPECT_EQ(petEventIds(), (QStringList{"bad", "e1"}));
}

TEST_F(StatisticTable, PulledRowsAndLocalCreation)
{
    StatisticEntity pulled = batch(QStringLiteral("p"), 10);
    pulled.usn = 3;
    pulled.createdAt = 1000;
    pulled.updatedAt = 2000;
    // Synced data brings its own createdAt, so no recorded-at time is given, and the row is stored
    // with dirty 0 because it has no local change to send.
    run(TBStatistic(dbtest::unscoped()).createStatistic(pulled, {.isSyncData = true}));
    auto stored = *run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("p")));
    EXPECT_EQ(stored.dirty, 0);
    EXPECT_EQ(stored.createdAt, 1000);

    // Writing back exactly what is stored counts as no change, and the returned number of changed
    // rows is 0.
    EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).updateStatistic(stored)), 0);
    stored.inputWordCount = 11;
    stored.createdAt = 5; // never written by an update
    stored.dirty = 1;
    EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).updateStatistic(stored)), 1);
    stored = *run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("p")));
    EXPECT_EQ(stored.inputWordCount, 11);
    // The entity was passed with dirty 1, yet the row keeps 0: an update does not carry the flag
    // over, just as it leaves createdAt alone.
    EXPECT_EQ(stored.dirty, 0);
    EXPECT_EQ(stored.createdAt, 1000);
    // The total counts rows waiting with dirty 1, and the one row here has 0.
    EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).getTotalRow()), 0);

    // A local row needs its recorded-at time.
    StatisticEntity local = batch(QStringLiteral("l"), 1);
    EXPECT_THROW(run(TBStatistic(dbtest::unscoped()).createStatistic(local)), std::invalid_argument);
    // The refusal has to come before the insert, so no half-made row is left behind.
    EXPECT_FALSE(run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("l"))).has_value());

    // Rows written before the later columns existed read as absent values, and the
    // JSON form writes them out as null.
    exec(QStringLiteral("INSERT INTO book_statistic(id,inputSeconds,inputWordCount,usn,dirty,createdAt,updatedAt) "
                        "VALUES('old',5,6,0,0,1,1)"));
    const auto old = *run(TBStatistic(dbtest::unscoped()).findStatistic(QStringLiteral("old")));
    EXPECT_FALSE(old.totalInputWordCount.has_value());
    // Focus time depends on the timing columns. With those NULL it is absent, which is different
    // from a focus time of zero.
    EXPECT_FALSE(old.focusSeconds().has_value());
    EXPECT_TRUE(old.toJson()["timingVersion"].is_null());
}

TEST_F(StatisticTable, DaysAreSummedPerLocalDate)
{
    // Shanghai is at UTC+8, so rows b and c, one millisecond apart around local midnight, both
    // fall on 5 January in UTC. Grouping by UTC date would merge them; grouping by local date must
    // not.
    ScopedTimeZone zone("Asia/Shanghai");
    storeAt(QStringLiteral("a"), local(2026, 1, 5, 9, 0).toMSecsSinceEpoch(), 100, 150);
    storeAt(QStringLiteral("b"), local(2026, 1, 5, 23, 59, 59, 999).toMSecsSinceEpoch(), 20, 20);
    // Stored without a total, which is what makes 6 January a partial-total day below.
    storeAt(QStringLiteral("c"), local(2026, 1, 6, 0, 0).toMSecsSinceEpoch(), 7);
    storeAt(QStringLiteral("d"), local(2026, 1, 4, 12, 0).toMSecsSinceEpoch(), 1, 1);
    exec(QStringLiteral("UPDATE book_statistic SET timingVersion=NULL WHERE id='b'"));
    // A value stored as text (an odd synced row) reads as the record converter reads it.
    exec(QStringLiteral("UPDATE book_statistic SET inputWordCount='1' WHERE id='d'"));
    // Starts at -1 so that a missing row d cannot pass for a real count. The expected number is
    // read through the normal row conversion, so the test demands that the daily sum and a single
    // read agree.
    qint64 convertedD = -1;
    for (const StatisticEntity &row : run(TBStatistic(dbtest::unscoped()).findStatisticList()))
        if (row.id.value() == QLatin1String("d")) convertedD = row.inputWordCount;

    const auto days = run(TBStatistic(dbtest::unscoped()).findStatisticListByDayGroup());
    // An assertion that stops the test, since the lines below index three entries.
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].inputWordCount, convertedD);
    EXPECT_EQ(days[0].day, QDate(2026, 1, 4));
    EXPECT_EQ(days[1].day, QDate(2026, 1, 5));
    EXPECT_EQ(days[2].day, QDate(2026, 1, 6));
    // Rows a and b: 100 + 20 words here, and 150 + 20 for the total on the next line.
    EXPECT_EQ(days[1].inputWordCount, 120);
    EXPECT_EQ(days[1].totalInputWordCount, 170);
    EXPECT_EQ(days[1].inputSeconds, 60);
    // Both rows store 60 session seconds, but b lost its timingVersion. Its time is left out of
    // the sum, and the day is marked partial in exchange. Counting it would give 120.
    EXPECT_EQ(days[1].sessionSeconds, 60); // only the row with valid timing
    EXPECT_FALSE(days[1].isPartialTotal);
    EXPECT_TRUE(days[1].isPartialTime);
    // With no total on any row of the day the sum is absent, not 0, so "unknown" stays distinct
    // from "nothing written".
    EXPECT_FALSE(days[2].totalInputWordCount.has_value());
    EXPECT_TRUE(days[2].isPartialTotal);
    EXPECT_FALSE(days[0].isPartialTime);
}

TEST_F(StatisticTable, LocalDaysAcrossClockChanges)
{
    // A 23-hour and a 25-hour day in New York, and a day in Santiago whose midnight
    // does not exist (the clock jumps from 00:00 to 01:00).
    struct Case {
        const char *zone;
        QDate day;
        qint64 hours;
        // The earliest clock time that exists on that day, which need not be midnight.
        QTime firstMoment;
    };
    const Case cases[] = {
        {"America/New_York", QDate(2026, 3, 8), 23, QTime(0, 0)},
        {"America/New_York", QDate(2026, 11, 1), 25, QTime(0, 0)},
        {"America/Santiago", QDate(2025, 9, 7), 23, QTime(1, 0)},
        {"Asia/Shanghai", QDate(2026, 1, 5), 24, QTime(0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        // Set anew for each case and before the day bounds are computed, because those bounds
        // depend on the local zone.
        ScopedTimeZone zone(c.zone);
        // Rows from the previous zone would add days of their own and break the count of three
        // below.
        exec(QStringLiteral("DELETE FROM book_statistic"));
        const QDateTime start = TBStatistic::localDayStart(c.day);
        const QDateTime end = TBStatistic::localDayEnd(c.day);
        ASSERT_TRUE(start.isValid());
        EXPECT_EQ(start.date(), c.day);
        EXPECT_EQ(start.time(), c.firstMoment);
        // One millisecond earlier already belongs to the day before, so the start is neither too
        // early nor too late. The end is checked in the same way.
        EXPECT_EQ(start.addMSecs(-1).date(), c.day.addDays(-1));
        EXPECT_EQ(end.date(), c.day.addDays(1));
        EXPECT_EQ(end.addMSecs(-1).date(), c.day);
        // For New York in March this is 23 * 3,600,000 = 82,800,000 ms. Adding a flat 24 hours to
        // the start would overshoot by an hour.
        EXPECT_EQ(start.msecsTo(end), c.hours * 3600 * 1000);

        // One row on each side of both bounds. The day includes its start and excludes its end, so
        // it holds 2 + 3 = 5 words; letting in "before" would give 6, and "next" would give 9.
        storeAt(QStringLiteral("before"), start.toMSecsSinceEpoch() - 1, 1);
        storeAt(QStringLiteral("first"), start.toMSecsSinceEpoch(), 2);
        storeAt(QStringLiteral("last"), end.toMSecsSinceEpoch() - 1, 3);
        storeAt(QStringLiteral("next"), end.toMSecsSinceEpoch(), 4);

        // Asked at 23:59 local time of that day.
        const QDateTime lateEvening = end.addSecs(-60);
        ASSERT_EQ(lateEvening.date(), c.day);
        // Any moment of the day selects the whole local day, so a question asked at its last
        // minute still finds the row at its first millisecond.
        EXPECT_EQ(idsOf(run(TBStatistic(dbtest::unscoped()).findStatisticByDate(lateEvening))), (QStringList{"first", "last"}));
        const auto days = run(TBStatistic(dbtest::unscoped()).findStatisticListByDayGroup());
        ASSERT_EQ(days.size(), 3);
        EXPECT_EQ(days[1].day, c.day);
        EXPECT_EQ(days[1].inputWordCount, 5);
    }
}

TEST_F(StatisticTable, RangeAndLists)
{
    // Stored neither in time order nor with ids that follow the time, so the expected b, c, a can
    // only come from sorting by createdAt.
    storeAt(QStringLiteral("a"), 3000, 1);
    storeAt(QStringLiteral("b"), 1000, 1);
    storeAt(QStringLiteral("c"), 2000, 1);
    exec(QStringLiteral("UPDATE book_statistic SET dirty=0 WHERE id='c'"));
    EXPECT_EQ(idsOf(run(TBStatistic(dbtest::unscoped()).findStatisticList())), (QStringList{"b", "c", "a"}));
    // Passing false narrows the list to rows with dirty 0, which is c alone.
    EXPECT_EQ(idsOf(run(TBStatistic(dbtest::unscoped()).findStatisticList(false))), (QStringList{"c"}));
    // The end (exclusive) comes first.
    EXPECT_EQ(idsOf(run(TBStatistic(dbtest::unscoped()).findStatisticListByDateRange(QDateTime::fromMSecsSinceEpoch(3000),
                                                                    QDateTime::fromMSecsSinceEpoch(1000)))),
              (QStringList{"b", "c"}));
    // Only a and b still have dirty 1; c was set to 0 above.
    EXPECT_EQ(run(TBStatistic(dbtest::unscoped()).getTotalRow()), 2);
}

class PlanTable : public TablesTest {
protected:
    // Plans differ only in the values given here. The shared default date leaves revision as the
    // deciding value unless a test passes a date of its own.
    static CodeWordPlanEntity plan(const QString &id, const QString &series, qint64 revision,
                                   const QString &effectiveDate = QStringLiteral("2026-01-01"))
    {
        CodeWordPlanEntity p;
        p.id = id;
        p.seriesId = series;
        p.revision = revision;
        p.effectiveDate = effectiveDate;
        return p;
    }
};

TEST_F(PlanTable, NextRevision)
{
    TBCodeWordPlan mapper(dbtest::unscoped());
    EXPECT_EQ(run(mapper.nextRevision(QStringLiteral("s"))), 1);
    for (auto [id, revision] : {std::pair{"a", 1}, {"b", 2}, {"c", 5}}) {
        auto p = plan(QString::fromUtf8(id), QStringLiteral("s"), revision);
        run(mapper.createPlan(p));
    }
    // The next number is the highest one plus one, 5 + 1. The unused 3 and 4 are not filled in.
    EXPECT_EQ(run(mapper.nextRevision(QStringLiteral("s"))), 6);
    // Numbers are counted per series, so a series without plans starts at 1 whatever the others
    // hold.
    EXPECT_EQ(run(mapper.nextRevision(QStringLiteral("other"))), 1);

    // At the limit there is no number left to give. The largest qint64 is tried too, because
    // adding one to it would overflow, so the check has to come before the addition.
    for (const qint64 top : {TBCodeWordPlan::kMaxRevision, std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(top);
        exec(QStringLiteral("UPDATE code_word_plan SET revision=? WHERE id='c'"), core::sqlArgs(top));
        try {
            run(mapper.nextRevision(QStringLiteral("s")));
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error &e) {
            EXPECT_STREQ(e.what(), "计划版本过多，请新建计划");
        }
    }
    // One below the limit still yields a number: the limit itself may be used, and only going past
    // it is refused.
    exec(QStringLiteral("UPDATE code_word_plan SET revision=? WHERE id='c'"),
         core::sqlArgs(TBCodeWordPlan::kMaxRevision - 1));
    EXPECT_EQ(run(mapper.nextRevision(QStringLiteral("s"))), TBCodeWordPlan::kMaxRevision);
}

TEST_F(PlanTable, PendingRevisionsGetFreeNumbers)
{
    TBCodeWordPlan mapper(dbtest::unscoped());
    auto synced = plan(QStringLiteral("synced"), QStringLiteral("s"), 3);
    synced.usn = 10;
    run(mapper.createPlan(synced, {.isSyncData = true}));
    // Has the same series and number as the synced plan, and is the one of the two that can still
    // change, being unsent.
    auto local = plan(QStringLiteral("local"), QStringLiteral("s"), 3);
    run(mapper.createPlan(local));
    auto alone = plan(QStringLiteral("alone"), QStringLiteral("t"), 1);
    run(mapper.createPlan(alone));
    // Moves the clock so that a plan touched by the repair can be recognised by its updatedAt.
    time->advance(100);

    run(mapper.repairPendingRevisions());
    const auto repaired = *run(mapper.findById(QStringLiteral("local")));
    // The highest number in the series is 3, so the local plan moves to 4. It stays dirty, because
    // the new number still has to be sent.
    EXPECT_EQ(repaired.revision, 4);
    EXPECT_EQ(repaired.dirty, 1);
    EXPECT_EQ(repaired.updatedAt, now());
    EXPECT_EQ(run(mapper.findById(QStringLiteral("synced")))->revision, 3);
    EXPECT_EQ(run(mapper.findById(QStringLiteral("synced")))->dirty, 0);
    EXPECT_EQ(run(mapper.findById(QStringLiteral("alone")))->revision, 1);
    // A plan without a clash must not be rewritten: its updatedAt is still the time before the
    // clock moved.
    EXPECT_EQ(run(mapper.findById(QStringLiteral("alone")))->updatedAt, kStartMs);
}

TEST_F(PlanTable, CreateUpdateAndActivePlan)
{
    TBCodeWordPlan mapper(dbtest::unscoped());
    auto merged = plan(QStringLiteral("m"), QStringLiteral("s"), 1, QStringLiteral("2026-01-01"));
    merged.createdAt = 11;
    merged.updatedAt = 22;
    // Merged data keeps the times it came with, as synced data does, but is stored with dirty 1 so
    // that it is still sent.
    run(mapper.createPlan(merged, {.isMergeData = true}));
    auto m = *run(mapper.findById(QStringLiteral("m")));
    EXPECT_EQ(m.dirty, 1);
    EXPECT_EQ(m.createdAt, 11);
    EXPECT_EQ(m.updatedAt, 22);

    auto r2 = plan(QStringLiteral("r2"), QStringLiteral("s"), 2, QStringLiteral("2026-02-01"));
    auto r3 = plan(QStringLiteral("r3"), QStringLiteral("s"), 3, QStringLiteral("2026-02-01"));
    auto ended = plan(QStringLiteral("ended"), QStringLiteral("s"), 9, QStringLiteral("2026-03-01"));
    ended.status = 2;
    // Inserted as r3, r2, ended, so neither the active plan nor the list order below can come from
    // insertion order.
    for (auto *p : {&r3, &r2, &ended}) run(mapper.createPlan(*p));
    EXPECT_EQ(r2.createdAt, now());
    // "ended" has the latest date and the highest revision, but its status 2 rules it out. r2 and
    // r3 share a date, and the higher revision wins.
    EXPECT_EQ(run(mapper.findActivePlan())->id.value(), QStringLiteral("r3"));

    QStringList order;
    for (const auto &p : run(mapper.findPlanList())) order << p.id.value();
    EXPECT_EQ(order, (QStringList{"m", "r2", "r3", "ended"}));

    time->advance(5);
    r3.status = 2;
    r3.endDate = QStringLiteral("2026-02-28");
    r3.dailyTarget = 3000;
    EXPECT_EQ(run(mapper.updatePlan(r3)), 1);
    const auto stored = *run(mapper.findById(QStringLiteral("r3")));
    // Comparing the full JSON shows that the update wrote every changed field, the end date and
    // daily target among them.
    EXPECT_EQ(stored.toJson().dump(), r3.toJson().dump());
    EXPECT_EQ(stored.updatedAt, now());
    // With r3 at status 2 as well, the choice falls back to r2, the next revision for the same
    // date.
    EXPECT_EQ(run(mapper.findActivePlan())->id.value(), QStringLiteral("r2"));
    EXPECT_EQ(run(mapper.getTotalRow()), 4);
    // Must be changed together with _values whenever a stored value is added or removed.
    EXPECT_EQ(TBCodeWordPlan::_values(r3).size(), 15u);
}

} // namespace
