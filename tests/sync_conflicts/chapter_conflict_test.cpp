// Resolving chapter conflicts against a real account database and the fake service's
// chapter lookup: keeping the local text, taking the cloud's (fetching copies that went
// missing), the per-chapter save holds, shared fetches, time-outs, replies that do not
// belong to the chapter, and saves that land while a repair waits.

#include "push_books_support.h"

#include "data/http/http.h"
#include "data/sync/sync_chapter_conflict.h"
#include "data/sync/sync_enums.h"

#include <QHash>

using conflicttest::PushBooksTest;
using conflicttest::Running;

namespace {

// Each test sets rows and service answers apart: addConflict writes the local side, serveCloud the
// remote side, and either may be left out to make a copy go missing. The lookup handler reads
// cloud, hold and refuse at the moment a request arrives, so a test may change them between two
// requests without registering the route again.
class ChapterConflicts : public PushBooksTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before its records and service are used below.
        PushBooksTest::SetUp();
        // The chapters' book is alive in the cloud too: the recovery run leaves it be.
        records->put(kUser, QStringLiteral("book"), {{"id", "b1"}, {"name", "长夜"}, {"expunged", 0}});
        // The order of the checks matters. A request is counted even when it is held or refused,
        // and hold wins over refuse when both are set. A 200 reply with null data means the
        // service has no such chapter, which the tests expect to end differently from a 500:
        // keeping the local text succeeds after the first and is cloudUnavailable after the
        // second.
        service->route("GET", QStringLiteral("/app/sync/pull/chapterById"), [this](const fake::Request &request) {
            ++lookups;
            if (hold) return fake::Reply::hold();
            if (refuse) return fake::Reply::envelope(500, QStringLiteral("服务器繁忙"));
            QString id;
            for (const auto &[key, value] : request.query)
                if (key == QLatin1String("chapterId")) id = value;
            if (!cloud.contains(id)) return fake::Reply::envelope(200, QStringLiteral("ok"), nullptr);
            return fake::Reply::envelope(200, QStringLiteral("ok"), cloud.value(id));
        });
    }

    // A chapter in conflict (local text "本机<id>") with its cloud copy ("云端<id>")
    // stored or not.
    void addConflict(const QString &id, bool withCopy)
    {
        // The last argument is what puts the chapter in conflict: c3 in a later test is added
        // without it and counts as not in conflict.
        addChapter(id, QStringLiteral("b1"), QString(), 1, 1);
        // One arg() call fills both places marked %1, so c1 gets the text "本机c1" in the row whose
        // id is c1.
        exec(QStringLiteral("UPDATE book_chapter SET content='本机%1', title='本机标题' WHERE id='%1'").arg(id));
        if (withCopy)
            insert(QStringLiteral("book_chapter_conflict"), copyColumns(id));
    }
    conflicttest::Columns copyColumns(const QString &id)
    {
        // The usn of 9 and dirty of 0 are what a chapter must show after the cloud's version is
        // taken. The text ends in the id, so a copy written to the wrong chapter would show up in
        // a comparison.
        return {{"id", id},          {"bookId", QStringLiteral("b1")}, {"volumeId", QString()},
                {"title", QStringLiteral("云端标题")}, {"content", QStringLiteral("云端") + id}, {"wordCount", 3},
                {"type", 0},         {"sort", 1},      {"usn", 9},       {"conflict", 0},
                {"dirty", 0},        {"expunged", 0},  {"createdAt", 1000}, {"updatedAt", 2000},
                {"deletedAt", 0}};
    }
    // The service's copy of the chapter, as the lookup answers it.
    void serveCloud(const QString &id, const QString &bookId = QStringLiteral("b1"), const QString &as = {})
    {
        // The map key is the id asked for, while the id inside the reply may differ: with "c9" as
        // the third argument, a lookup of c1 gets a chapter that calls itself c9. The reply
        // carries conflict 1, so a stored copy showing 0 proves that the flag was not simply
        // carried over.
        cloud.insert(id, nlohmann::ordered_json{{"id", (as.isEmpty() ? id : as).toStdString()},
                                                {"bookId", bookId.toStdString()},
                                                {"volumeId", ""},
                                                {"title", "云端标题"},
                                                {"content", ("云端" + id).toStdString()},
                                                {"wordCount", 3},
                                                {"type", 0},
                                                {"sort", 1},
                                                {"usn", 9},
                                                {"conflict", 1},
                                                {"expunged", 0},
                                                {"createdAt", 1000},
                                                {"updatedAt", 2000},
                                                {"deletedAt", 0}});
    }
    QString chapterText(const QString &id, const QString &column, const QString &table = QStringLiteral("book_chapter"))
    {
        // Values come back as text whatever the column's type, so flags and numbers are compared
        // with strings such as "0" and "9". The table name defaults to the chapters, and naming
        // book_chapter_conflict reads the stored cloud copy instead.
        return text(QStringLiteral("SELECT %1 FROM %2 WHERE id='%3'").arg(column, table, id));
    }
    // Without an id the decision covers every chapter in conflict. deliver() runs before the
    // status is returned, ahead of the checks the callers make on events and reloads.
    ChapterConflictResolutionStatus resolve(bool keepLocal, std::optional<QString> id = std::nullopt)
    {
        const auto result = testenv::await(ChapterConflictResolutionUtil::_resolve(keepLocal, id));
        deliver();
        return result.status;
    }
    // All three conditions are needed to count runs and not events: a run that reports started for
    // several stages is counted only for its "准备同步" stage, and runs triggered by anything but
    // recovery are left out.
    int recoveryRuns() const
    {
        int n = 0;
        for (const auto &event : events)
            if (event->status == SyncStatus::started && event->triggerSource == SyncTriggerSource::recovery &&
                event->syncProgressStage == QStringLiteral("准备同步"))
                ++n;
        return n;
    }
    void registerReloader()
    {
        // Each call appends one set, so the list shows both how often a reload was asked for and
        // for which chapters. The held flag is gathered with |=, so it stays true once any
        // reloaded chapter was found held.
        engine().setConflictChapterReloader([this](QSet<QString> ids) -> QCoro::Task<void> {
            reloaded << ids;
            // The pane reads what is stored while its saves are still held.
            for (const QString &id : ids) heldWhileReloading |= engine().isResolvingConflictChapter(id);
            co_return;
        });
    }

    // Keyed by the id the lookup asks for. An id that is not here is answered as a chapter the
    // service does not have.
    QHash<QString, nlohmann::ordered_json> cloud;
    // While true, lookups get no answer and wait in heldReplies() until the test releases them or
    // the time-out passes.
    bool hold = false;
    // While true, and hold is false, lookups are answered with a 500 envelope.
    bool refuse = false;
    // Counts requests that reached the service, so it also shows when a stored copy or a shared
    // fetch made one unnecessary.
    int lookups = 0;
    QList<QSet<QString>> reloaded;
    bool heldWhileReloading = false;
};

} // namespace

// c1 and c2 start in the same state and only c1 is named in the decision, which makes c2 the
// control for everything checked on c1.
TEST_F(ChapterConflicts, KeepingTheLocalTextDropsTheCopyAndMarksTheChapterForUpload)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), true);
    addConflict(QStringLiteral("c2"), true);
    registerReloader();

    EXPECT_EQ(resolve(true, QStringLiteral("c1")), ChapterConflictResolutionStatus::resolved);
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='c1'")), 0);
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("0"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("dirty")), QStringLiteral("1"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content")), QStringLiteral("本机c1"));
    // One reload, naming c1 alone: a second call, or a set that also held c2, would fail the
    // comparison.
    EXPECT_EQ(reloaded, (QList<QSet<QString>>{{QStringLiteral("c1")}}));
    // Together with the next check this fixes the order: the hold is still on during the reload
    // and is gone once the resolution has returned.
    EXPECT_TRUE(heldWhileReloading);
    EXPECT_FALSE(engine().isResolvingConflictChapter(QStringLiteral("c1")));
    EXPECT_EQ(recoveryRuns(), 1) << "the recovery run uploads the kept text";
    // The other conflict is untouched.
    EXPECT_EQ(chapterText(QStringLiteral("c2"), QStringLiteral("conflict")), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='c2'")), 1);
}

// Mixes both sources in one decision: c1 is settled from its stored copy and c2 from the service.
// The two carry the same title, usn and flags, so the same checks serve both chapters.
TEST_F(ChapterConflicts, TakingTheCloudForAllFetchesAMissingCopyTheServiceHas)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), true);
    addConflict(QStringLiteral("c2"), false);
    serveCloud(QStringLiteral("c2"));

    EXPECT_EQ(resolve(false), ChapterConflictResolutionStatus::resolved);
    // Exactly one lookup, for c2. A second would mean that c1 was fetched although its copy was
    // stored.
    EXPECT_EQ(lookups, 1);
    for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(chapterText(id, QStringLiteral("content")), QStringLiteral("云端") + id);
        EXPECT_EQ(chapterText(id, QStringLiteral("title")), QStringLiteral("云端标题"));
        EXPECT_EQ(chapterText(id, QStringLiteral("conflict")), QStringLiteral("0"));
        // Taking the cloud's text leaves nothing to upload, so dirty is 0 here, where keeping the
        // local text sets it to 1.
        EXPECT_EQ(chapterText(id, QStringLiteral("dirty")), QStringLiteral("0"));
        EXPECT_EQ(chapterText(id, QStringLiteral("usn")), QStringLiteral("9"));
    }
    // The fetched copy is gone as well as the one that was stored from the start.
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 0);
    EXPECT_EQ(recoveryRuns(), 1);
}

// The rows are set up once and shared by all the cases, which works because no case may change
// them. A case that did would also upset the counts of the cases after it.
TEST_F(ChapterConflicts, NothingChangesWhenTheCloudVersionCannotBeHadOrThereIsNoConflict)
{
    struct Case {
        const char *name;
        bool keepLocal;
        std::optional<QString> id;
        // Chooses between the two ways of having no cloud text: true answers 500, false answers
        // 200 with null data, since cloud stays empty in this test.
        bool refuse;
        ChapterConflictResolutionStatus status;
    };
    // In the first three cases c1 could be settled from its stored copy, yet the missing text of
    // c2 stops the whole decision: for all chapters it is all or nothing. The last two cases end
    // as noConflict, whichever side is chosen.
    const Case cases[] = {
        {"the service fails", false, std::nullopt, true, ChapterConflictResolutionStatus::cloudUnavailable},
        {"the service has no such chapter", false, std::nullopt, false,
         ChapterConflictResolutionStatus::cloudUnavailable},
        // Keeping the local text needs the cloud's as well, for the chapter's history.
        {"keeping the local text while the service fails", true, std::nullopt, true,
         ChapterConflictResolutionStatus::cloudUnavailable},
        {"a chapter not in conflict", true, QStringLiteral("c3"), false, ChapterConflictResolutionStatus::noConflict},
        {"a chapter that does not exist", false, QStringLiteral("nope"), false,
         ChapterConflictResolutionStatus::noConflict},
    };
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), true);
    addConflict(QStringLiteral("c2"), false);
    addChapter(QStringLiteral("c3"), QStringLiteral("b1"), QString(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        refuse = c.refuse;
        // Cleared for each case, so the check for no events speaks of this case alone and not of
        // the set-up or an earlier one.
        events.clear();
        EXPECT_EQ(resolve(c.keepLocal, c.id), c.status);
        // c1 and c2 are still in conflict, and below, the one stored copy is still that of c1.
        EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("conflict=1")), 2);
        EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content")), QStringLiteral("本机c1"));
        EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 1);
        EXPECT_EQ(recoveryRuns(), 0);
        EXPECT_TRUE(events.isEmpty());
    }
}

// The first half drives the engine's counters by hand, the second runs the sequence that uses
// them. No chapter rows are needed, as the holds are kept by id only.
TEST_F(ChapterConflicts, SavesOfAChapterWaitWhileItIsResolvedAndTheCountersNest)
{
    const QStringList both{QStringLiteral("c1"), QStringLiteral("c2")};
    // The counters for c1 and c2 go to 1 and 1, then c1 to 2 with the next call. The first end
    // leaves 1 and 0, so c1 is still held and c2 is free. The second end brings c1 to 0, and c2
    // must stay at 0.
    engine().beginResolvingConflictChapters(both);
    engine().beginResolvingConflictChapters({QStringLiteral("c1")});
    EXPECT_TRUE(engine().isResolvingConflictChapter(QStringLiteral("c1")));
    EXPECT_FALSE(engine().isResolvingConflictChapter(QStringLiteral("c9")));
    engine().endResolvingConflictChapters(both);
    EXPECT_TRUE(engine().isResolvingConflictChapter(QStringLiteral("c1"))) << "one resolution still runs";
    EXPECT_FALSE(engine().isResolvingConflictChapter(QStringLiteral("c2")));
    engine().endResolvingConflictChapters(both);
    EXPECT_FALSE(engine().isResolvingConflictChapter(QStringLiteral("c1")));
    engine().endResolvingConflictChapters(both); // nothing left: no counter below zero
    // This shows that the unmatched end left no debt: had c1 gone down to -1, this begin would
    // only bring it back to 0 and the chapter would not count as held.
    engine().beginResolvingConflictChapters({QStringLiteral("c1")});
    EXPECT_TRUE(engine().isResolvingConflictChapter(QStringLiteral("c1")));
    // Brings c1 back to zero, which the cases below need, since each ends by checking that c1 is
    // free.
    engine().endResolvingConflictChapters({QStringLiteral("c1")});

    // The order of a resolution, and the counters released when a step throws.
    struct Case {
        const char *name;
        bool persisted;
        bool reloadThrows;
        bool result;
        QStringList order;
    };
    // "end" stands in every row: the holds are released after a failed write and after a reload
    // that throws. It comes after "reload" and before "afterwards", so the last step runs with the
    // saves let through again, and only when all before it went well.
    const Case cases[] = {
        {"written", true, false, true, {"begin", "persist", "reload", "end", "afterwards"}},
        {"not written", false, false, false, {"begin", "persist", "end"}},
        {"reload fails", true, true, false, {"begin", "persist", "reload", "end"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList order;
        // Besides noting the step, begin and end change the engine's real counters, so the last
        // check of each case tests a real release and not just the noted order.
        auto begin = [&](const QStringList &ids) {
            order << "begin";
            engine().beginResolvingConflictChapters(ids);
        };
        auto end = [&](const QStringList &ids) {
            order << "end";
            engine().endResolvingConflictChapters(ids);
        };
        // The co_return value decides the path: false skips both reload and afterwards.
        auto persist = [&]() -> QCoro::Task<bool> {
            order << "persist";
            co_return c.persisted;
        };
        auto reload = [&](QSet<QString>) -> QCoro::Task<void> {
            order << "reload";
            // The throw stands for a failed reload. It comes out through the awaited sequence, so
            // the call below sits in a try block.
            if (c.reloadThrows) throw std::runtime_error("pane gone");
            co_return;
        };
        auto afterwards = [&]() -> QCoro::Task<void> {
            order << "afterwards";
            co_return;
        };
        // A throw and a plain false both end as false here. The order of steps is what tells "not
        // written" from "reload fails".
        bool result = false;
        try {
            // The steps are named locals and not temporaries in the call, so the captures their
            // coroutines use live until the await has finished.
            result = testenv::await(
                ChapterConflictResolutionSequence::run(begin, {QStringLiteral("c1")}, end, persist, reload, afterwards));
        } catch (const std::runtime_error &) {
            result = false;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(order, c.order);
        EXPECT_FALSE(engine().isResolvingConflictChapter(QStringLiteral("c1")));
    }
}

TEST_F(ChapterConflicts, TwoCallersForOneMissingCopyShareOneRequest)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), false);
    serveCloud(QStringLiteral("c1"));
    // Set before either caller starts, so the first request is still open when the second caller
    // asks. With an immediate answer the second might find the copy stored and prove nothing about
    // sharing.
    hold = true;
    Running<SyncConflictCopyFetch> first(engine().recoverMissingConflictChapter(QStringLiteral("c1")));
    Running<SyncConflictCopyFetch> second(engine().recoverMissingConflictChapter(QStringLiteral("c1")));
    // The request has to reach the service before there is a reply to release. The 20000 is only
    // an upper limit for a slow machine.
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    // Two callers are waiting, yet one fetch is in progress.
    EXPECT_EQ(engine().missingConflictFetchCount(), 1);
    // The reply goes to the one held request. hold stays true, so a second request of its own
    // would be held and leave its caller waiting at the checks below.
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), cloud.value("c1")));
    ASSERT_TRUE(first.waitDone());
    ASSERT_TRUE(second.waitDone());
    EXPECT_EQ(lookups, 1);
    ASSERT_TRUE(first.value().chapter.has_value());
    ASSERT_TRUE(second.value().chapter.has_value());
    EXPECT_EQ(second.value().chapter->content, QStringLiteral("云端c1"));
    // The finished fetch is no longer listed, so it does not count as running for a later caller.
    EXPECT_EQ(engine().missingConflictFetchCount(), 0);
    // The fetch also stores what it got: the conflict table was empty of c1 at the start and now
    // has its cloud text.
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content"), QStringLiteral("book_chapter_conflict")),
              QStringLiteral("云端c1"));
    // The service's reply says conflict 1, but the stored copy must say 0.
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict"), QStringLiteral("book_chapter_conflict")),
              QStringLiteral("0"));
}

// Runs the repair twice on the same chapter, first with no reply and then with an error reply. The
// second run also shows that a timed-out fetch does not stop a later one.
TEST_F(ChapterConflicts, AFetchThatTimesOutOrFailsLeavesTheConflict)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), false);
    hold = true;
    Running<int> repairing(engine().repairMissingConflictData());
    // Wait for the request before moving the clock: time advanced before it was sent would not
    // count towards its time-out.
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    // One second of virtual time past the receive limit, so the test does not wait for it in real
    // time.
    vt->advance(Http::kReceiveTimeoutMs + 1000);
    ASSERT_TRUE(repairing.waitDone());
    // The result counts repaired chapters: 0 here, against 1 in the test where the service says
    // the chapter is gone.
    EXPECT_EQ(repairing.value(), 0);

    // hold has to go off first, because the handler looks at it before refuse and would leave the
    // second lookup waiting too.
    hold = false;
    refuse = true;
    EXPECT_EQ(testenv::await(engine().repairMissingConflictData()), 0);

    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("1"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content")), QStringLiteral("本机c1"));
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 0);
}

// The service answers in good form each time, but the chapter in the reply is not the one asked
// for. Such a reply must neither be stored nor be taken as a sign that the chapter is gone.
TEST_F(ChapterConflicts, ACopyThatIsNotThisChaptersIsRefused)
{
    struct Case {
        const char *name;
        QString bookId;
        QString as;
    };
    // Each case has one thing wrong: the first reply has the right book and the id c9, the second
    // the right id and book b2. An empty third field keeps the id asked for.
    const Case cases[] = {
        {"another chapter's id", QStringLiteral("b1"), QStringLiteral("c9")},
        {"another book", QStringLiteral("b2"), QString()},
    };
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the log message has to come from this case and cannot be
        // left over from the one before.
        testenv::LogCapture log;
        // Replaces the entry of the case before, as the map holds one reply for each id.
        serveCloud(QStringLiteral("c1"), c.bookId, c.as);
        const SyncConflictCopyFetch fetched =
            testenv::await(engine().recoverMissingConflictChapter(QStringLiteral("c1")));
        EXPECT_FALSE(fetched.chapter.has_value());
        // Absent and failed must stay apart: a chapter reported absent has its conflict ended with
        // the local text, while here the conflict has to stay open.
        EXPECT_FALSE(fetched.absentInCloud);
        EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("恢复冲突章节云端版本失败: c1")));
        // The same bad reply reached through a decision: no copy was stored above, so taking the
        // cloud has to look it up again and is refused again.
        EXPECT_EQ(resolve(false, QStringLiteral("c1")), ChapterConflictResolutionStatus::cloudUnavailable);
        EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("1"));
    }
}

// When the service has no such chapter there is nothing left to decide between, so the repair
// itself ends the conflict in favour of the local text.
TEST_F(ChapterConflicts, AChapterTheServiceNoLongerHasKeepsItsLocalTextAndASaveMadeMeanwhile)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), false);
    registerReloader();
    hold = true;
    testenv::LogCapture log;
    Running<int> repairing(engine().repairMissingConflictData());
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    // The author saves while the lookup waits.
    exec(QStringLiteral("UPDATE book_chapter SET title='新标题', content='新的正文', wordCount=4 WHERE id='c1'"));
    // The null data is the service's way of saying that it has no such chapter. It is released
    // only after the save above, so the repair finishes on a row that changed since it began.
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), nullptr));
    ASSERT_TRUE(repairing.waitDone());
    deliver();

    // Unlike a failed fetch, this counts as one repaired chapter.
    EXPECT_EQ(repairing.value(), 1);
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("0"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("dirty")), QStringLiteral("1"));
    // Title, text and word count are checked together because the save changed all three. A repair
    // that wrote back the row as it was before the lookup would bring "本机c1" back and fail here.
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("title")), QStringLiteral("新标题"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content")), QStringLiteral("新的正文"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("wordCount")), QStringLiteral("4"));
    // The kept text has yet to be uploaded, and the engine as a whole must know it.
    EXPECT_TRUE(engine().isExistsDirty());
    EXPECT_EQ(reloaded, (QList<QSet<QString>>{{QStringLiteral("c1")}}));
    EXPECT_EQ(recoveryRuns(), 0) << "no sync follows a repair";
    EXPECT_TRUE(log.contains(QStringLiteral("冲突章节缺失云端版本且恢复失败，已保留本地章节: c1")));
}

TEST_F(ChapterConflicts, KeepingLocalWritesTheTextStoredAtTheMomentOfTheWrite)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addConflict(QStringLiteral("c1"), false);
    serveCloud(QStringLiteral("c1"));
    hold = true;
    // Taking the cloud waits for the missing copy; a save lands meanwhile and a second
    // decision keeps the local text. Both wait for the one fetch (keeping the local text
    // needs the cloud's for the history too); whichever writes first settles the chapter
    // with the text stored at that moment, and the other finds it settled.
    Running<ChapterConflictResolutionResult> taking(ChapterConflictResolutionUtil::_resolve(false));
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    exec(QStringLiteral("UPDATE book_chapter SET content='后来的正文' WHERE id='c1'"));
    // Started while the first decision still waits, so it joins that fetch. The single lookup
    // counted below depends on this.
    Running<ChapterConflictResolutionResult> keeping(ChapterConflictResolutionUtil::_resolve(true, QStringLiteral("c1")));
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), cloud.value("c1")));
    ASSERT_TRUE(taking.waitDone());
    ASSERT_TRUE(keeping.waitDone());
    deliver();
    EXPECT_EQ(lookups, 1);
    // Both callers are told resolved, although only the first to write can have changed the
    // chapter.
    EXPECT_EQ(taking.value().status, ChapterConflictResolutionStatus::resolved);
    EXPECT_EQ(keeping.value().status, ChapterConflictResolutionStatus::resolved);
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("0"));
    // A pair: the text the chapter ended with, then the text that went to its history.
    const QStringList kept{chapterText(QStringLiteral("c1"), QStringLiteral("content")),
                           text(QStringLiteral("SELECT content FROM book_chapter_history WHERE chapterId='c1'"))};
    // Either order of writing is accepted. If keeping writes first, the chapter has "后来的正文" and
    // the history "云端c1"; if taking writes first, it is the other way round. In both, the later
    // save is one of the two texts and the older "本机c1" is in neither.
    EXPECT_TRUE(kept == QStringList({QStringLiteral("后来的正文"), QStringLiteral("云端c1")}) ||
                kept == QStringList({QStringLiteral("云端c1"), QStringLiteral("后来的正文")}))
        << kept.join(QLatin1Char('|')).toStdString();
    // One version only: the decision that came second found the conflict settled and added
    // nothing.
    EXPECT_EQ(count(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId='c1'")), 1);
}

// Whichever way the author decides, for one chapter or for all of them (the list's two
// buttons), the text decided against becomes a version in the chapter's history, written
// with the decision: 章节历史 can bring it back.
TEST_F(ChapterConflicts, TheTextDecidedAgainstBecomesAHistoryVersion)
{
    struct Case {
        const char *name;
        bool keepLocal;
        bool oneChapter;
        bool copyStored; // else fetched from the service first
    };
    // Covers both choices for one chapter and for all, with the copies stored, and then three
    // cases where a copy has to be fetched first. A fetched text must reach the history just as a
    // stored one does.
    const Case cases[] = {
        {"one chapter, keeping the local text", true, true, true},
        {"one chapter, taking the cloud's", false, true, true},
        {"every chapter, keeping the local text", true, false, true},
        {"every chapter, taking the cloud's (one copy fetched)", false, false, false},
        {"one chapter, keeping the local text (its copy fetched)", true, true, false},
        {"every chapter, keeping the local text (one copy fetched)", true, false, false},
    };
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    // Gives each case two new ids: v1 and v2, then v3 and v4, up to v12. A one-chapter case leaves
    // its second chapter in conflict, and the next case for all settles it too: the third also
    // decides v2 and v4. Only the ids of the case itself are checked.
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_chapter_history"));
        const QString first = QStringLiteral("v%1").arg(++serial);
        const QString second = QStringLiteral("v%1").arg(++serial);
        // The chapter decided alone, or the second of all, may have no stored copy.
        addConflict(first, c.copyStored || !c.oneChapter);
        addConflict(second, c.copyStored);
        // The service gets just the chapter whose copy must be fetched. In the fourth case v7 has
        // a stored copy and v8 comes from here; in the fifth v9 is served, while v10 has no copy
        // and is not part of the decision.
        if (!c.copyStored) serveCloud(c.oneChapter ? first : second);
        EXPECT_EQ(resolve(c.keepLocal, c.oneChapter ? std::optional<QString>(first) : std::nullopt),
                  ChapterConflictResolutionStatus::resolved);
        QStringList decided{first};
        if (!c.oneChapter) decided << second;
        for (const QString &id : decided) {
            SCOPED_TRACE(id.toStdString());
            // For v1, keeping the local text, the chapter must have "本机v1" and its history
            // "云端标题/云端v1". Taking the cloud's for v3 gives "云端v3" and "本机标题/本机v3".
            const QString kept = c.keepLocal ? QStringLiteral("本机") + id : QStringLiteral("云端") + id;
            const QString given = c.keepLocal ? QStringLiteral("云端") + id : QStringLiteral("本机") + id;
            const QString givenTitle = c.keepLocal ? QStringLiteral("云端标题") : QStringLiteral("本机标题");
            EXPECT_EQ(chapterText(id, QStringLiteral("content")), kept);
            EXPECT_EQ(text(QStringLiteral("SELECT title||'/'||content FROM book_chapter_history WHERE chapterId='%1'").arg(id)),
                      givenTitle + QLatin1Char('/') + given);
        }
        if (c.oneChapter)
            EXPECT_EQ(count(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId='%1'").arg(second)), 0);
    }

    // Kept where the service says it has no such chapter any more: nothing to keep.
    exec(QStringLiteral("DELETE FROM book_chapter_history"));
    // h8 is never given to the service and refuse is false, so the lookup is answered with null
    // data and keeping the local text goes through without a cloud version.
    addConflict(QStringLiteral("h8"), false);
    EXPECT_EQ(resolve(true, QStringLiteral("h8")), ChapterConflictResolutionStatus::resolved);
    EXPECT_EQ(chapterText(QStringLiteral("h8"), QStringLiteral("content")), QStringLiteral("本机h8"));
    EXPECT_EQ(chapterText(QStringLiteral("h8"), QStringLiteral("conflict")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("book_chapter_history"), QStringLiteral("1=1")), 0);

    // A decision whose transaction fails writes no version either.
    exec(QStringLiteral("DELETE FROM book_chapter_history"));
    addConflict(QStringLiteral("h9"), true);
    exec(QStringLiteral("CREATE TRIGGER refuse_decision BEFORE DELETE ON book_chapter_conflict BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger aborts the removal of the stored copy, so the decision fails part way. No
    // history row and a conflict still at 1 show that its writes are undone together. The trigger
    // stays in the database, which is why nothing that has to succeed may follow it in this test.
    EXPECT_EQ(resolve(false, QStringLiteral("h9")), ChapterConflictResolutionStatus::failed);
    EXPECT_EQ(count(QStringLiteral("book_chapter_history"), QStringLiteral("1=1")), 0);
    EXPECT_EQ(chapterText(QStringLiteral("h9"), QStringLiteral("conflict")), QStringLiteral("1"));
}
