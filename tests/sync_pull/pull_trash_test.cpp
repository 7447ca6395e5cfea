// The trash pull against the fake service's trash log and a real account database:
// what each kind of erasure removes and what it leaves, the order of its events,
// pages of 1000 entries, and a failing page.

#include "sync_pull_support.h"

#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_pull_trash.h"
#include "data/sync/sync_run_steps.h"

using namespace pulltest;

namespace {

// Each test plants local rows by raw SQL, logs erasures on the fake service, runs the real trash
// pull once or more and then reads the tables back. Nothing here stubs the deletion itself, so the
// assertions describe what the pull did to the database.
class PullTrash : public SyncPullTest {
protected:
    // The default condition 1 holds for every row, so a call with just a table name counts the
    // whole table. COUNT(*) yields a row even for an empty table, so an empty result reads as 0
    // and not as the -1 queryInt gives for no row.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1"))
    {
        return queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
    }
    // A book with everything that hangs on it, and a chapter and an outline in it.
    void addBookTree(const QString &book)
    {
        const QString b = book;
        // Every id below is the book's id plus a suffix, so several trees can stand side by side:
        // b1 gets b1-v, b1-ch, b1-a and so on. Most rows start with dirty=0 and all times at 1, so
        // a later change of flag or time shows.
        exec(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                            "VALUES('%1','','书',1,1,0,0,1,1,0)").arg(b));
        exec(QStringLiteral("INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                            "VALUES('%1-v','%1','卷',1,1,0,0,1,1,0)").arg(b));
        // Type 0 is body text and type 1, in the next insert, an outline. Both sit in the same
        // volume, so only the type sets the two chapters apart when one is erased.
        exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,type,sort,usn,dirty,expunged,createdAt,"
                            "updatedAt,deletedAt) VALUES('%1-ch','%1','%1-v','章',0,1,1,0,0,1,1,0)").arg(b));
        exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,type,sort,usn,dirty,expunged,createdAt,"
                            "updatedAt,deletedAt) VALUES('%1-outline','%1','%1-v','纲',1,2,1,0,0,1,1,0)").arg(b));
        exec(QStringLiteral("INSERT INTO book_character_group(id,bookId,name,sort,usn,dirty,expunged,createdAt,updatedAt,"
                            "deletedAt) VALUES('%1-cg','%1','组',1,1,0,0,1,1,0)").arg(b));
        // Two characters, because the relation below needs two ends. Both belong to the tree's one
        // group and have the body chapter as their outline chapter, so erasing either the group or
        // that chapter touches them.
        for (const char *c : {"-a", "-b"})
            exec(QStringLiteral("INSERT INTO book_character(id,bookId,groupId,name,outlineChapterId,usn,dirty,expunged,"
                                "createdAt,updatedAt,deletedAt) VALUES('%1%2','%1','%1-cg','人','%1-ch',1,0,0,1,1,0)")
                     .arg(b, QString::fromLatin1(c)));
        exec(QStringLiteral("INSERT INTO book_character_relation(id,bookId,characterAId,characterBId,usn,dirty,expunged,"
                            "createdAt,updatedAt,deletedAt) VALUES('%1-r','%1','%1-a','%1-b',1,0,0,1,1,0)").arg(b));
        exec(QStringLiteral("INSERT INTO book_character_mention(bookId,chapterId,characterId,mentionCount,generation) "
                            "VALUES('%1','%1-ch','%1-a',3,1)").arg(b));
        // The scan starts at status 1; the chapter test expects 2 once body text is gone.
        exec(QStringLiteral("INSERT INTO character_scan_meta(bookId,activeGeneration,targetGeneration,scanStatus) "
                            "VALUES('%1',1,1,1)").arg(b));
        // Planted in the chapter and paid off in it; dirty here.
        exec(QStringLiteral("INSERT INTO book_foreshadow(id,bookId,title,status,plantChapterId,plantText,plantOffsetHint,"
                            "payoffChapterId,payoffText,payoffOffsetHint,completedAt,usn,dirty,expunged,createdAt,"
                            "updatedAt,deletedAt) VALUES('%1-f','%1','伏',2,'%1-ch','埋',5,'%1-ch','收',9,77,1,1,0,1,1,0)")
                 .arg(b));
        // Two bindings, one to the body chapter and one to the outline, so that erasing either
        // must leave the other in place. The text goes into a single-quoted SQL literal below and
        // must therefore hold no single quote.
        const QString document = QStringLiteral(
            R"({"data":{"nodeData":{"id":"root","topic":"根","binding":{"targetId":"%1-ch"},)"
            R"("children":[{"id":"n2","topic":"子","binding":{"targetId":"%1-outline"}}]}}})").arg(b);
        exec(QStringLiteral("INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,"
                            "updatedAt,deletedAt) VALUES('%1-m','%1','图','%2',1,1,1,0,1,1,0)").arg(b, document));
    }
    // By default a partial pull from number 0, which reads the whole log. Tests that run several
    // pulls pass a later number to skip what earlier ones logged.
    bool pullTrash(qint64 afterUsn = 0, bool isFull = false)
    {
        return pull(SyncPullTrash::pullTrash, afterUsn, isFull);
    }
};

} // namespace

TEST_F(PullTrash, AMixedPageAnnouncesEachKindInItsOrderAndHandsOnAllTwelveLists)
{
    const QStringList order = {QStringLiteral("mindMap"), QStringLiteral("foreshadow"), QStringLiteral("characterRelation"),
                               QStringLiteral("characterGroup"), QStringLiteral("character"), QStringLiteral("memoAsset"),
                               QStringLiteral("memoNote"), QStringLiteral("memoGroup"), QStringLiteral("chapter"),
                               QStringLiteral("volume"), QStringLiteral("book"), QStringLiteral("group")};
    // Logged in the reverse order, with codes the app does not know between them.
    for (const QString &kind : order) {
        // No local rows are planted for these ids, yet all of them are expected in the events:
        // what is announced follows the log, not the number of rows deleted.
        records->erase(kUser, kind, kind + QStringLiteral("-1"));
        records->logErasure(kUser, QStringLiteral("4"), QStringLiteral("x"));
    }
    records->logErasure(kUser, QStringLiteral("99"), QStringLiteral("y"));
    records->logErasure(kUser, QString(), QStringLiteral("z"));
    // Logged last, far from chapter-1, to show that ids are gathered by kind across the page and
    // keep their log order within it.
    records->erase(kUser, QStringLiteral("chapter"), QStringLiteral("chapter-2"));

    // The log subscribes when constructed, so it has to exist before the pull starts.
    PullEventLog log;
    ASSERT_TRUE(pullTrash());
    EXPECT_EQ(log.syncing(), (QStringList{
                                 QStringLiteral("group:group-1"), QStringLiteral("book:book-1"),
                                 QStringLiteral("volume:volume-1"), QStringLiteral("chapter:chapter-1,chapter-2"),
                                 QStringLiteral("memoGroup:memoGroup-1"), QStringLiteral("memoNote:memoNote-1"),
                                 QStringLiteral("memoAsset:memoAsset-1"), QStringLiteral("character:character-1"),
                                 QStringLiteral("characterGroup:characterGroup-1"),
                                 QStringLiteral("characterRelation:characterRelation-1"),
                                 QStringLiteral("foreshadow:foreshadow-1"), QStringLiteral("mindMap:mindMap-1"),
                             }));
    // Twelve erasures, twelve entries of code 4, two other unknown codes and the second chapter
    // make 27 entries. That fits in one page, so the steps are handed one map; codes without a
    // known kind add no key to it.
    ASSERT_EQ(steps->deletionMaps.size(), 1);
    EXPECT_EQ(steps->deletionMaps.front().size(), 12);
    EXPECT_EQ(steps->deletionMaps.front().value(QStringLiteral("chapter")),
              (QStringList{QStringLiteral("chapter-1"), QStringLiteral("chapter-2")}));
    EXPECT_TRUE(service->requests().last().queryValue(QStringLiteral("count")) == QStringLiteral("1000"));
    // A partial pull leaves the parameter out altogether instead of sending a false value.
    EXPECT_FALSE(service->requests().last().queryValue(QStringLiteral("isFull")).has_value());
}

TEST_F(PullTrash, ABookTakesWhatHangsOnItButLeavesVolumesAndChaptersToTheirOwnEntries)
{
    // The second tree is the control: a delete that forgot its book condition would empty b2 as
    // well.
    addBookTree(QStringLiteral("b1"));
    addBookTree(QStringLiteral("b2"));
    // Only the book is logged, without entries for its contents, so whatever else disappears was
    // removed by the book's own cleanup.
    records->erase(kUser, QStringLiteral("book"), QStringLiteral("b1"));
    ASSERT_TRUE(pullTrash());

    for (const char *table : {"book", "book_character", "book_character_group", "book_character_relation",
                              "book_character_mention", "character_scan_meta", "book_foreshadow", "book_mind_map"}) {
        SCOPED_TRACE(table);
        // The book table is matched by its own id, the tables hanging on it by bookId.
        const QString key = QString::fromUtf8(table) == QLatin1String("book") ? QStringLiteral("id") : QStringLiteral("bookId");
        EXPECT_EQ(count(QString::fromUtf8(table), key + QStringLiteral("='b1'")), 0);
        EXPECT_GT(count(QString::fromUtf8(table), key + QStringLiteral("='b2'")), 0);
    }
    // One volume and two chapters, body and outline, outlive their book until entries of their own
    // arrive.
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("bookId='b1'")), 1);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("bookId='b1'")), 2);
}

TEST_F(PullTrash, AChapterLeavesNoBindingBehindAndOnlyBodyTextMakesTheScanStale)
{
    struct Case {
        const char *chapter;
        qint64 scanStatus; // afterwards
    };
    // The suffix serves both as part of the book's id and as the chapter's, giving book-ch with
    // chapter book-ch-ch, and book-outline with chapter book-outline-outline. The ids checked
    // after the loop come from this.
    for (const Case &c : {Case{"-ch", 2}, Case{"-outline", 1}}) {
        const QString book = QStringLiteral("book") + QString::fromLatin1(c.chapter);
        SCOPED_TRACE(book.toStdString());
        addBookTree(book);
        const QString chapter = book + QString::fromLatin1(c.chapter);
        records->erase(kUser, QStringLiteral("chapter"), chapter);
        // Starting one below the newest number lets just the erasure logged above through, so the
        // second round does not replay the first.
        ASSERT_TRUE(pullTrash(usn.current(kUser) - 1));

        EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='%1'").arg(chapter)), 0);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT scanStatus FROM character_scan_meta WHERE bookId='%1'").arg(book)),
                  c.scanStatus);
        EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("bookId='%1'").arg(book)), 1);
        // The mind map loses exactly that binding and keeps its dirty flag and time.
        const QString document = queryText(QStringLiteral("SELECT documentJson FROM book_mind_map WHERE id='%1-m'").arg(book));
        // The search includes the quotation marks, so it matches the whole id and not a longer one
        // that contains it.
        EXPECT_FALSE(document.contains(QStringLiteral("\"%1\"").arg(chapter))) << document.toStdString();
        // The document began with two bindings. One left means the other chapter's binding
        // survived; zero would mean the map was cleared wholesale.
        EXPECT_EQ(document.count(QStringLiteral("targetId")), 1);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_mind_map WHERE id='%1-m'").arg(book)), 1);
        // Planted as 1, so stamping the map with the present time would show here.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT updatedAt FROM book_mind_map WHERE id='%1-m'").arg(book)), 1);
    }
    // Body text: the characters outlined there lose it and go up; its mentions go; the
    // foreshadow planted there starts over, keeping its dirty flag.
    EXPECT_EQ(queryText(QStringLiteral("SELECT outlineChapterId FROM book_character WHERE id='book-ch-a'")), QString());
    // Planted as 0: losing the outline chapter is a local change that still has to be uploaded.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_character WHERE id='book-ch-a'")), 1);
    EXPECT_EQ(count(QStringLiteral("book_character_mention"), QStringLiteral("chapterId='book-ch-ch'")), 0);
    // The status falls from 2 to 0 because both planting and payoff lay in the erased chapter. The
    // planted text stays although its chapter link is emptied, while the payoff text is dropped.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT status FROM book_foreshadow WHERE id='book-ch-f'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT plantChapterId FROM book_foreshadow WHERE id='book-ch-f'")), QString());
    EXPECT_EQ(queryText(QStringLiteral("SELECT plantText FROM book_foreshadow WHERE id='book-ch-f'")), QStringLiteral("埋"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT payoffText FROM book_foreshadow WHERE id='book-ch-f'")), QString());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_foreshadow WHERE id='book-ch-f'")), 1);
    // The outline's foreshadow and characters point elsewhere and stay as they were.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT status FROM book_foreshadow WHERE id='book-outline-f'")), 2);
    // This character is outlined in book-outline-ch, not in the erased book-outline-outline, so it
    // must not be marked for upload.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_character WHERE id='book-outline-a'")), 0);
}

TEST_F(PullTrash, GroupsOfEveryKindReleaseTheirMembersBeforeTheyGo)
{
    exec(QStringLiteral("INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) VALUES('g','组',1,1,0,0,1,1)"));
    exec(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('b','g','书',1,1,0,0,1,1,0)"));
    exec(QStringLiteral("INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('mg','组',1,1,0,0,1,1,0)"));
    exec(QStringLiteral("INSERT INTO memo_note(id,groupId,title,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('n','mg','便签',1,0,0,1,1,0)"));
    // Brings the character group cb-cg with its two members; the book and memo groups above have
    // one member each.
    addBookTree(QStringLiteral("cb"));
    records->erase(kUser, QStringLiteral("group"), QStringLiteral("g"));
    records->erase(kUser, QStringLiteral("memoGroup"), QStringLiteral("mg"));
    records->erase(kUser, QStringLiteral("characterGroup"), QStringLiteral("cb-cg"));
    ASSERT_TRUE(pullTrash());
    // Each string is a table with its condition, put straight after FROM, so one loop can check
    // three tables.
    for (const char *member : {"book WHERE id='b'", "memo_note WHERE id='n'", "book_character WHERE id='cb-a'"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM %1").arg(QString::fromUtf8(member))), QString());
        // All three members were planted clean, so 1 shows that emptying groupId also marked the
        // row for upload.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM %1").arg(QString::fromUtf8(member))), 1);
    }
    EXPECT_EQ(count(QStringLiteral("book_group")), 0);
    EXPECT_EQ(count(QStringLiteral("memo_group")), 0);
    EXPECT_EQ(count(QStringLiteral("book_character_group")), 0);
}

TEST_F(PullTrash, PagesHoldAThousandEntriesCountingCodesItIgnores)
{
    struct Case {
        const char *name;
        int entries;
        const char *code;
        int requests;
        int events;
    };
    // A page under 1000 entries ends the pull; a full one forces another request, here answered
    // with an empty page that announces nothing. The third case has no known entry at all and
    // still needs two requests, so fullness is judged by raw entries, not by recognised ones.
    const std::vector<Case> cases = {
        {"999 chapters", 999, "3", 1, 1},
        {"1000 chapters", 1000, "3", 2, 1},
        {"1000 of code 4", 1000, "4", 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one log, so each starts after the numbers its predecessors used up.
        const qint64 from = usn.current(kUser);
        for (int i = 0; i < c.entries; ++i)
            records->logErasure(kUser, QString::fromLatin1(c.code), QStringLiteral("id%1").arg(i));
        // Requests pile up over the whole test; only the difference belongs to this case.
        const int before = requests(QStringLiteral("trash"));
        PullEventLog log;
        ASSERT_TRUE(pullTrash(from));
        EXPECT_EQ(requests(QStringLiteral("trash")) - before, c.requests);
        EXPECT_EQ(log.syncing().size(), c.events);
        // The second request continues from the last entry of the first page: with from at 999, it
        // asks after 1999. In the third case this also shows that ignored entries move the
        // position forward.
        if (c.requests == 2)
            EXPECT_EQ(service->requests().last().queryValue(QStringLiteral("afterUsn")),
                      QString::number(from + 1000));
    }
    // A full pull reads the trash elsewhere: no request here.
    const int before = requests(QStringLiteral("trash"));
    // Success without a request, so a full run is not stopped by this step.
    EXPECT_TRUE(pullTrash(0, true));
    EXPECT_EQ(requests(QStringLiteral("trash")), before);
}

TEST_F(PullTrash, AFailingPageIsRolledBackAndReported)
{
    addBookTree(QStringLiteral("b1"));
    // Makes one delete of the page fail inside SQLite while the character's delete is allowed,
    // which is what lets the test tell a page-wide rollback from a partial one.
    exec(QStringLiteral("CREATE TRIGGER pull_trash_refuse BEFORE DELETE ON book_mind_map "
                        "BEGIN SELECT RAISE(ABORT,'refused'); END"));
    records->erase(kUser, QStringLiteral("character"), QStringLiteral("b1-a"));
    records->erase(kUser, QStringLiteral("mindMap"), QStringLiteral("b1-m"));
    testenv::LogCapture capture;
    PullEventLog log;
    EXPECT_FALSE(pullTrash());
    EXPECT_EQ(log.errors(), QStringList{QStringLiteral("事务操作失败")});
    // Not even the character is announced: events must not tell of deletions that were rolled
    // back.
    EXPECT_TRUE(log.syncing().isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("下载垃圾数据成功，更新本地数据事务操作失败")));
    // The character and the relation that names it as one end are both still there, so the page is
    // applied as a whole or not at all.
    EXPECT_EQ(count(QStringLiteral("book_character"), QStringLiteral("id='b1-a'")), 1);
    EXPECT_EQ(count(QStringLiteral("book_character_relation")), 1);

    // A refused request and a damaged page write nothing either.
    exec(QStringLiteral("DROP TRIGGER pull_trash_refuse"));
    // With the trigger dropped, the failures from here on can come only from the service's faults.
    records->faults.refusePulls = true;
    PullEventLog refused;
    EXPECT_FALSE(pullTrash());
    EXPECT_EQ(refused.errors(), QStringList{QStringLiteral("服务器繁忙")});
    EXPECT_TRUE(capture.contains(QStringLiteral("下载垃圾失败:服务器繁忙")));
    // Cleared first, since a request that is still refused would never reach the damaged page.
    records->faults = {};
    records->faults.fractionalUsnInPage = true;
    PullEventLog damaged;
    EXPECT_FALSE(pullTrash());
    // A page that arrives but cannot be read properly is reported with the same message as a
    // failed transaction, unlike the refused request, which passes on the service's own text.
    EXPECT_EQ(damaged.errors(), QStringList{QStringLiteral("事务操作失败")});
    EXPECT_EQ(count(QStringLiteral("book_character"), QStringLiteral("id='b1-a'")), 1);
}

TEST_F(PullTrash, ARunPullsTheBuiltKindsInOrderAndLeavesOutTheKindsNotBuilt)
{
    records->erase(kUser, QStringLiteral("group"), QStringLiteral("g"));
    records->put(kUser, QStringLiteral("book"), {{"id", "b"}, {"groupId", ""}, {"name", "书"}});
    records->put(kUser, QStringLiteral("volume"), {{"id", "v"}, {"bookId", "b"}, {"title", "卷"}});
    PullEventLog log;
    const bool pulled = testenv::await(steps->doPull(engine(), 0, false, WriterSession::capture()));
    // Queued events have to be delivered before the log is read below.
    deliver();
    EXPECT_TRUE(pulled);
    QStringList paths;
    for (const auto &request : service->requests()) paths << request.path;
    // Every built kind, each asked once (their pages are short); the others left out.
    QStringList expected{QStringLiteral("/app/sync/state")};
    QStringList leftOut;
    for (const SyncPullKindEntry &entry : syncPullKindTable()) {
        // Drops the first five characters of the step's name and lowers the next one, so a
        // remaining Volume becomes volume, the last part of the request path.
        QString kind = QString::fromLatin1(entry.name).mid(5);
        kind[0] = kind[0].toLower();
        // An entry without a pull function is a kind not built: it must cause no request and
        // appear among the run's gaps instead.
        if (entry.pull) expected << QStringLiteral("/app/sync/pull/") + kind;
        else leftOut << QString::fromUtf8(entry.what);
    }
    // Comparing the whole list checks order and number together; a repeated or additional request
    // would fail it.
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v'")), 1);
    EXPECT_TRUE(log.errors().isEmpty());
    QStringList gaps;
    for (const SyncRunGap &gap : engine()->runGaps()) gaps << gap.what;
    // Gaps are expected in table order, as leftOut was filled.
    EXPECT_EQ(gaps, leftOut);
}
