/*
 * Scans chapter text for character names against the test database and reads back what was stored.
 * Characters and chapters go in through their mappers, the service matches names and writes
 * mention rows, and the tests compare those rows with the book's scan record, the totals of the
 * character list and the number of events fired. The matcher is wrapped, so a test can count its
 * runs and slip a change in between the match and the write. The fixture's characters and chapters
 * belong to book b1, which the SQL helpers take for granted.
 */
#include "data/character/character_mention_service.h"

#include "database_tables/tables_test_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "event/event_bus.h"
#include "utils/pending_save_util.h"

#include <gtest/gtest.h>

using namespace tables;

namespace {

class MentionService : public TablesTest {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        account = dbtest::installAccount();
        events = eventBus.on<CharacterMentionStatisticsUpdatedEvent>(
            [this](const CharacterMentionStatisticsUpdatedEvent &e) { eventBooks.append(e.bookId); });
        // The real matcher still does the work. Counting its calls lets a test see that an
        // up-to-date chapter was skipped: the count does not grow.
        service = std::make_unique<CharacterMentionService>([this](CharacterMentionPayload payload) {
            ++matcherRuns;
            return matchThenHook(std::move(payload));
        });
    }
    void TearDown() override { AccountSessionSource::install(nullptr); }

    // Takes the payload by value because the coroutine can suspend, and a reference could outlive
    // the caller's object. The result is passed on unchanged after the hook, so whatever the hook
    // does happens after the text was matched and before the service can store the result.
    QCoro::Task<CharacterChapterScanResult> matchThenHook(CharacterMentionPayload payload)
    {
        QCoro::Task<CharacterChapterScanResult> matching = CharacterMentionService::matchInWorker(std::move(payload));
        CharacterChapterScanResult result = co_await matching;
        if (afterMatch) afterMatch();
        co_return result;
    }

    static void addCharacter(const QString &id, const QString &name, const QString &aliasesJson = QStringLiteral("[]"))
    {
        BookCharacterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b1");
        c.name = name;
        c.aliasesJson = aliasesJson;
        run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
    }
    static void addChapter(const QString &id, const QString &content, qint64 sort)
    {
        ChapterEntity c = chapter(id, QStringLiteral("b1"), {}, sort);
        c.content = content;
        run(TBChapter(dbtest::unscoped()).createChapter(c));
    }
    static void setContent(const QString &id, const QString &content)
    {
        // Goes straight to the table instead of through the service, so a scan has to notice the
        // edit by itself.
        exec(QStringLiteral("UPDATE book_chapter SET content=? WHERE id=?"), core::sqlArgs(content, id));
    }
    // "chapter/character=count" of one generation, sorted.
    static QStringList counts(qint64 generation)
    {
        QStringList out;
        for (const auto &r : query(QStringLiteral("SELECT chapterId, characterId, mentionCount FROM book_character_mention "
                                                  "WHERE generation=? ORDER BY chapterId, characterId"),
                                   core::sqlArgs(generation)))
            out.append(QStringLiteral("%1/%2=%3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()));
        return out;
    }
    static qint64 metaValue(const char *column)
    {
        // A column name cannot be a bound parameter in SQL, so it is pasted into the statement.
        return scalar(QStringLiteral("SELECT %1 FROM character_scan_meta WHERE bookId='b1'").arg(QLatin1String(column)));
    }
    // The totals the character list shows.
    static QStringList listed()
    {
        QStringList out;
        const auto list = run(TBBookCharacter(dbtest::unscoped()).findCharacterList(QStringLiteral("b1"), false, {}, false));
        // One character reads as id:mentions/chapters, so "b:2/1" means two mentions, all in one
        // chapter.
        for (const auto &c : list) out.append(QStringLiteral("%1:%2/%3").arg(c.id).arg(c.mentionCount).arg(c.chapterCount));
        return out;
    }
    int deliveredEvents()
    {
        // The second runPending() covers timers started while the events were drained. Clearing
        // the list makes each call count only what arrived since the previous call, so a test can
        // also call this just to discard the events of its preparation.
        time->runPending();
        dbtest::drainEvents();
        time->runPending();
        const int n = int(eventBooks.size());
        eventBooks.clear();
        return n;
    }
    void failInsertsOf(const QString &chapterId)
    {
        // A trigger body cannot hold bound parameters, so the chapter id is pasted in. The trigger
        // stays until it is dropped: a test that wants a later scan to succeed must drop it first.
        exec(QStringLiteral("CREATE TRIGGER fail_mention BEFORE INSERT ON book_character_mention WHEN NEW.chapterId='%1' "
                            "BEGIN SELECT RAISE(ABORT,'disk full'); END")
                 .arg(chapterId));
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    EventSubscription events;
    QStringList eventBooks;
    std::unique_ptr<CharacterMentionService> service;
    int matcherRuns = 0;
    // Runs after every match for as long as it is set, later scans in the same test included;
    // empty means no hook.
    std::function<void()> afterMatch;
};

} // namespace

TEST_F(MentionService, RowsForEveryLiveCharacterAndAliasRemovalGivesZero)
{
    addCharacter("a", "林远", R"([{"id":"x","name":"阿远","enableMatch":true}])");
    addCharacter("b", "苏晴");
    addCharacter("c", "无名");
    addChapter("c1", "阿远说：苏晴，苏晴！", 1);
    addChapter("c2", "没有人。", 2);

    EXPECT_TRUE(run(service->scanBook("b1")));
    // Each live character gets a row per chapter, zeros included. In c1 the alias 阿远 gives a its 1
    // although 林远 never appears, and 苏晴 stands there twice.
    EXPECT_EQ(counts(1), QStringList({"c1/a=1", "c1/b=2", "c1/c=0", "c2/a=0", "c2/b=0", "c2/c=0"}));
    EXPECT_EQ(metaValue("scanStatus"), 0);
    EXPECT_EQ(metaValue("totalChapters"), 2);
    EXPECT_EQ(listed(), QStringList({"a:1/1", "b:2/1", "c:0/0"}));
    EXPECT_EQ(deliveredEvents(), 1);
    // Offsets count from zero in "阿远说：苏晴，苏晴！": the first 苏晴 starts at 4, after 阿远, 说 and the
    // colon, and the second at 7, after the comma at 6.
    EXPECT_EQ(query("SELECT positionsJson FROM book_character_mention WHERE chapterId='c1' AND characterId='b'")
                  .front()
                  .value(0)
                  .toString(),
              QStringLiteral(R"([{"offset":4,"length":2,"text":"苏晴"},{"offset":7,"length":2,"text":"苏晴"}])"));

    // The alias is switched off and c goes to the trash: the next chapter scan gives a
    // zero and drops c's row.
    exec("UPDATE book_character SET aliasesJson=? WHERE id='a'",
         core::sqlArgs(QStringLiteral(R"([{"id":"x","name":"阿远","enableMatch":false}])")));
    exec("UPDATE book_character SET deletedAt=1 WHERE id='c'");
    // Only c1 is scanned, so the row c2/c=0 of the trashed character stays until c2 gets its own
    // scan.
    run(service->scanChapter("b1", "c1"));
    EXPECT_EQ(counts(1), QStringList({"c1/a=0", "c1/b=2", "c2/a=0", "c2/b=0", "c2/c=0"}));
    EXPECT_EQ(deliveredEvents(), 1);

    // Unchanged rows are left alone and fire nothing.
    run(service->scanChapter("b1", "c1"));
    EXPECT_EQ(deliveredEvents(), 0);

    // A chapter moved to the trash loses its rows.
    exec("UPDATE book_chapter SET deletedAt=5 WHERE id='c2'");
    run(service->scanChapter("b1", "c2"));
    EXPECT_EQ(counts(1), QStringList({"c1/a=0", "c1/b=2"}));
    EXPECT_EQ(deliveredEvents(), 1);
}

TEST_F(MentionService, RepeatedBookScanSkipsEveryChapterAndEndsUpToDate)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远", 1);
    addChapter("c2", "林远林远", 2);
    ASSERT_TRUE(run(service->scanBook("b1")));
    EXPECT_EQ(matcherRuns, 2);
    deliveredEvents();

    QList<qint64> progress;
    // Packs each report into one number: chapter 1 of 2 becomes 12 and 2 of 2 becomes 22. Skipped
    // chapters must still move the progress on.
    EXPECT_TRUE(run(service->scanBook("b1", false, [&](CharacterScanProgress p) { progress.append(p.scanned * 10 + p.total); })));
    EXPECT_EQ(matcherRuns, 2); // nothing matched again
    EXPECT_EQ(progress, QList<qint64>({12, 22}));
    EXPECT_EQ(metaValue("scanStatus"), 0);
    EXPECT_EQ(metaValue("scannedChapters"), 2);
    EXPECT_EQ(deliveredEvents(), 1);

    // A book without chapters completes too.
    exec("DELETE FROM book_chapter");
    EXPECT_TRUE(run(service->scanBook("b1")));
    EXPECT_EQ(metaValue("totalChapters"), 0);
    EXPECT_EQ(metaValue("scanStatus"), 0);
}

TEST_F(MentionService, ForcedRebuildKeepsOldNumbersUntilDoneAndFailureLeavesThem)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远", 1);
    addChapter("c2", "林远", 2);
    addChapter("c3", "林远", 3);
    ASSERT_TRUE(run(service->scanBook("b1")));
    ASSERT_EQ(listed(), QStringList({"a:3/3"}));
    for (const char *id : {"c1", "c2", "c3"}) setContent(id, "林远，林远");

    // Fails at the second chapter: the list keeps the first generation, status 2.
    failInsertsOf("c2");
    // Discards the event of the first scan, so the one counted below belongs to the failed
    // rebuild.
    deliveredEvents();
    EXPECT_FALSE(run(service->scanBook("b1", true)));
    EXPECT_EQ(metaValue("activeGeneration"), 1);
    EXPECT_EQ(metaValue("scanStatus"), 2);
    EXPECT_EQ(listed(), QStringList({"a:3/3"}));
    EXPECT_EQ(deliveredEvents(), 1);
    exec("DROP TRIGGER fail_mention");

    // A rebuild shows the old numbers while it runs and the new ones once done.
    QStringList whileRunning;
    // Reads the list from inside the callback at 2 of 3 chapters, before the new generation has
    // become the active one.
    EXPECT_TRUE(run(service->scanBook("b1", true, [&](CharacterScanProgress p) {
        if (p.scanned == 2) whileRunning = listed();
    })));
    EXPECT_EQ(whileRunning, QStringList({"a:3/3"}));
    // This is the second rebuild, yet the generation is 2: the failed attempt did not use up a
    // number.
    EXPECT_EQ(metaValue("activeGeneration"), 2);
    // Three chapters with two mentions each give 6/3.
    EXPECT_EQ(listed(), QStringList({"a:6/3"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM book_character_mention WHERE generation<>2"), 0);
}

TEST_F(MentionService, RerunAfterRenameAndInterruptionCorrectsEveryChapter)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远见苏晴", 1);
    addChapter("c2", "林远见苏晴", 2);
    addChapter("c3", "林远见苏晴", 3);
    ASSERT_TRUE(run(service->scanBook("b1")));
    EXPECT_EQ(listed(), QStringList({"a:3/3"}));

    // Each chapter holds 苏晴 once, so the doubled name matches nowhere and every stored 1 has to
    // fall to 0.
    exec("UPDATE book_character SET name='苏晴苏晴' WHERE id='a'");
    failInsertsOf("c2");
    EXPECT_FALSE(run(service->scanBook("b1")));
    exec("DROP TRIGGER fail_mention");

    // Without the force flag the rows are corrected in place, which is why the counts are still
    // read from generation 1.
    EXPECT_TRUE(run(service->scanBook("b1")));
    EXPECT_EQ(metaValue("scanStatus"), 0);
    EXPECT_EQ(counts(1), QStringList({"c1/a=0", "c2/a=0", "c3/a=0"}));
    exec("UPDATE book_character SET name='苏晴' WHERE id='a'");
    EXPECT_TRUE(run(service->scanBook("b1")));
    EXPECT_EQ(counts(1), QStringList({"c1/a=1", "c2/a=1", "c3/a=1"}));
}

TEST_F(MentionService, SessionChangeBetweenWorkerAndTransactionWritesAndFiresNothing)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远", 1);
    // Raises the session generation once the text is matched, so the result comes back to a
    // session other than the one that started the scan.
    afterMatch = [this] { account->raiseGeneration(); };
    run(service->scanChapter("b1", "c1"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM book_character_mention"), 0);
    EXPECT_EQ(deliveredEvents(), 0);

    // The hook is still set, so the book scan loses its session as well, after its first match.
    EXPECT_FALSE(run(service->scanBook("b1")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM book_character_mention"), 0);
    EXPECT_EQ(metaValue("scanStatus"), 1); // started, never finished nor marked by the old session
    EXPECT_EQ(deliveredEvents(), 0);
}

TEST_F(MentionService, ScheduledScanRunsAfterThePauseAndIsDroppedAfterASessionChange)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远", 1);
    service->scheduleChapterScan("b1", "c1");
    // One short of the 1200 used further down, so the timer has not fired and the matcher must not
    // have run.
    time->advance(1199);
    EXPECT_EQ(matcherRuns, 0);
    // The pending-save flush before a sync or an account switch runs it at once.
    run(PendingSaveUtil::flushAll());
    EXPECT_EQ(counts(1), QStringList({"c1/a=1"}));

    // Scheduled before a logout, its timer fires in the next session: nothing is scanned.
    setContent("c1", "林远林远");
    service->scheduleChapterScan("b1", "c1");
    account->raiseGeneration();
    time->advance(1200);
    dbtest::drainEvents();
    // The entry is used up, not left waiting. The count stays 1 although the text now holds the
    // name twice, which shows that no scan took place.
    EXPECT_EQ(service->chapterScans().pendingCount(), 0);
    EXPECT_EQ(counts(1), QStringList({"c1/a=1"}));
}

TEST_F(MentionService, ChapterEditedDuringTheScanIsScheduledAgain)
{
    addCharacter("a", "林远");
    addChapter("c1", "林远", 1);
    // Changes the text after it was matched, so the count of 1 in hand no longer fits what is
    // stored.
    afterMatch = [] {
        setContent("c1", "林远林远");
    };
    run(service->scanChapter("b1", "c1"));
    afterMatch = nullptr;
    // The outdated count is not written at all; the chapter is queued instead, and the flush below
    // scans the new text and finds 2.
    EXPECT_TRUE(counts(1).isEmpty());
    EXPECT_EQ(service->chapterScans().pendingCount(), 1);
    run(service->flushChapterScans("b1"));
    EXPECT_EQ(counts(1), QStringList({"c1/a=2"}));
}

TEST_F(MentionService, RecordWithoutIdIsRefusedAndNothingIsStored)
{
    BookCharacterEntity character;
    // Book and name are filled in and the id is left empty, which singles out the missing id as
    // the reason for the refusal.
    character.bookId = QStringLiteral("b1");
    character.name = QStringLiteral("林远");
    EXPECT_THROW(run(TBBookCharacter(dbtest::unscoped()).createCharacter(character)), std::invalid_argument);
    BookCharacterGroupEntity group;
    EXPECT_THROW(run(TBBookCharacterGroup(dbtest::unscoped()).createGroup(group)), std::invalid_argument);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM book_character"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM book_character_group"), 0);
}
