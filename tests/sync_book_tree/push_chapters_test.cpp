// The chapter push: its batches, its compressed bodies, the deleted pass and the
// content-version retries, against the fake service and a real database file.

#include "book_tree_support.h"

#include "data/sync/sync_push_book_tree.h"
#include "data/sync/sync_push_kind.h"
#include "fake_service/fake_sync_identity.h"

#include <QByteArray>

using namespace booktreetest;

namespace {

using ChapterPush = BookTreeTest;

// The false selects the live pass, which leaves expunged rows alone.
QCoro::Task<bool> pushLiveChapters(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_pushChapter(false, session);
}

// The true selects the deleted pass, which takes expunged rows and leaves live ones dirty for the
// other pass.
QCoro::Task<bool> pushDeletedChapters(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_pushChapter(true, session);
}

QString chapterPushText(qsizetype bytes)
{
    // Latin text: one byte of JSON per character.
    return QString(bytes, QLatin1Char('x'));
}

} // namespace

// Each case fills the table, pushes, and compares the number of chapters in each request. The
// first 100 chapters of a batch are taken without regard to size; after that the 2 MiB limit
// decides. In the second case 100 * 30 KiB is 3072000 bytes, already over 2097152, so those go
// together and the 101st opens a new batch, giving 100 and 3.
TEST_F(ChapterPush, LiveChaptersGoUpInSizeBoundedCompressedBatches)
{
    struct Case {
        const char *name;
        // The content length of each chapter, in sort order.
        QList<qsizetype> sizes;
        QList<int> batches;
    };
    QList<qsizetype> small250(250, 20);
    QList<qsizetype> big100(100, 30 * 1024);
    big100 << 20 << 20 << 20;
    // The chapter at index 100 has 2200 * 1024 = 2252800 characters, more than the limit by
    // itself. It therefore opens the second batch, and the two small chapters after it still join
    // it, being among that batch's first 100.
    QList<qsizetype> hugeAfter100(100, 20);
    hugeAfter100 << 2200 * 1024 << 20 << 20;
    const QList<Case> cases = {
        {"250 small chapters fit one batch", small250, {250}},
        {"the first 100 go together whatever their size; 101 starts the next", big100, {100, 3}},
        {"a chapter over 2 MiB after the first 100 starts its own batch", hugeAfter100, {100, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_chapter"));
        // The service's list of sizes grows over all cases, so each case remembers where its own
        // requests begin.
        const qsizetype requestsBefore = records->chapterPushSizes().size();
        // The id joins the first three characters of the case name to the index, as in 250-c007.
        // The prefix keeps the cases apart in the service, which is not emptied between them, and
        // the zero padding lets a check below read the index from the last three characters.
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            addChapter({.id = QStringLiteral("%1-c%2").arg(QString::fromLatin1(c.name).left(3)).arg(i, 3, 10, QLatin1Char('0')),
                        .content = chapterPushText(c.sizes[i]),
                        .sort = i});
        BookTreeEvents events;
        EXPECT_TRUE(run<bool>(pushLiveChapters));
        EXPECT_EQ(records->chapterPushSizes().mid(requestsBefore), c.batches);
        EXPECT_EQ(records->uncompressedChapterPushes(), 0);
        // A chapter counts as uploaded when its dirty flag is cleared and it has been given a usn,
        // so a row lacking either one is caught.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE dirty=1 OR usn=0")), 0);
        EXPECT_TRUE(events.syncingMessages().contains(
            QStringLiteral("准备分批上传 %1 条章节").arg(c.sizes.size())));
        // The second batch begins where the first ended, in sort order.
        if (c.batches.size() > 1) {
            // The first batch took indexes 0 to 99, so the first chapter of the last request must
            // end in 100. An overlap would give a lower number, a gap a higher one.
            const fake::Request &last = service->requests().back();
            EXPECT_TRUE(last.bodyInflated);
            EXPECT_EQ(QString::fromStdString(last.json()[0]["id"].get<std::string>()).right(3), QStringLiteral("100"));
        }
    }
    // What went up is what was written.
    const auto stored = records->record(kUser, QStringLiteral("chapter"), QStringLiteral("a c-c100"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["content"].get<std::string>().size(), size_t(2200 * 1024));
}

// Sets one deleted and one live chapter side by side and runs the deleted pass alone. The local
// text of the deleted one is not empty on purpose: the request must carry an empty text and a word
// count of 0 all the same. Once the service has taken the deletion, the local row is removed for
// good and not just marked clean.
TEST_F(ChapterPush, TheDeletedPassSendsNoTextAndRemovesAcknowledgedTombstones)
{
    addChapter({.id = QStringLiteral("gone"), .content = QStringLiteral("不应上传的正文"), .usn = 4, .expunged = 1});
    addChapter({.id = QStringLiteral("live"), .usn = 0});
    EXPECT_TRUE(run<bool>(pushDeletedChapters));
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(service->requests().size(), 1);
    const fake::Request &sent = service->requests().front();
    EXPECT_EQ(sent.path, QStringLiteral("/app/sync/push/reduceChapter"));
    EXPECT_EQ(sent.json().size(), 1u);
    EXPECT_EQ(sent.json()[0]["content"], "");
    EXPECT_EQ(sent.json()[0]["wordCount"], 0);
    EXPECT_EQ(sent.json()[0]["userId"], kUser);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='gone'")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_chapter WHERE id='live'")), 1) << "left to the live pass";
}

// Each refusal over the content version leads to a pull and another try, at most twice. With three
// refusals set up, the first two cause the two pulls and the third ends the push with the message
// shown to the user. The chapter stays dirty, so a later run can send it.
TEST_F(ChapterPush, ContentVersionRefusalsPullTwiceThenFail)
{
    addChapter({.id = QStringLiteral("c1")});
    records->faults.contentVersionKind = QStringLiteral("chapter");
    records->faults.contentVersionConflicts = 3;
    BookTreeEvents events;
    EXPECT_FALSE(run<bool>(pushLiveChapters));
    EXPECT_EQ(records->pullCount(QStringLiteral("chapter")), 2);
    EXPECT_EQ(records->chapterPullMinSizes(), (QStringList{QStringLiteral("2097152"), QStringLiteral("2097152")}));
    EXPECT_EQ(events.errors(), QStringList{QStringLiteral("内容版本已更新，请先同步")});
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_chapter WHERE id='c1'")), 1) << "nothing lost";
}

// One push goes through the whole path: it pulls once on the way, that pull turns c1 into a
// conflict, and the push then carries on without c1. c2 still reaches the service, so one conflict
// does not hold up the other chapters.
TEST_F(ChapterPush, AnOlderTextThanTheCloudsBecomesAConflictAndStaysUntilResolved)
{
    // Another device changed the chapter after this one last synced it.
    records->put(kUser, QStringLiteral("chapter"),
                 {{"id", "c1"}, {"bookId", "b1"}, {"volumeId", ""}, {"title", "第一章"}, {"content", "云端的新正文"},
                  {"lastInputPosition", -1}, {"wordCount", 6}, {"type", 0}, {"sort", 0}, {"conflict", 0},
                  {"dirty", 0}, {"expunged", 0}, {"createdAt", 1}, {"updatedAt", 2}, {"deletedAt", 0}});
    // Storing the record again gives it a newer usn than the 1 that the local row holds, which
    // makes the local text the older one.
    records->put(kUser, QStringLiteral("chapter"), *records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1")));
    addChapter({.id = QStringLiteral("c1"), .content = QStringLiteral("本机的正文"), .usn = 1});
    addChapter({.id = QStringLiteral("c2"), .content = QStringLiteral("另一章"), .usn = 0, .sort = 1});

    EXPECT_TRUE(run<bool>(pushLiveChapters));
    EXPECT_EQ(records->pullCount(QStringLiteral("chapter")), 1);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT conflict FROM book_chapter WHERE id='c1'")), 1);
    EXPECT_EQ(queryText(QStringLiteral("SELECT content FROM book_chapter WHERE id='c1'")), QStringLiteral("本机的正文"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT content FROM book_chapter_conflict WHERE id='c1'")),
              QStringLiteral("云端的新正文"));
    EXPECT_EQ((*records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1")))["content"], "云端的新正文")
        << "the local text is not sent over the cloud's until the author decides";
    EXPECT_TRUE(records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c2")).has_value());
}

// The 101 chapters make batches of 100 and 1. A refused batch is split in halves until the refused
// row stands alone; for 100 rows that takes at most seven splits, since 2^7 is 128, and so up to
// 14 more requests. r100 is already alone in its batch. The other 99 rows go up, and the two
// refused ones stay dirty, are counted and are logged.
TEST_F(ChapterPush, ARefusedChapterIsNarrowedDownAndLeftBehindWhileTheRestGoesUp)
{
    // Two batches (the first holds 100 chapters of 30 kB); the service refuses one row of
    // each, and each batch as a whole while it holds that row.
    for (int i = 0; i < 101; ++i)
        addChapter({.id = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), .content = chapterPushText(30 * 1024),
                    .sort = i});
    records->faults.refusedIds = {QStringLiteral("r050"), QStringLiteral("r100")};
    BookTreeEvents events;
    testenv::LogCapture log;
    EXPECT_TRUE(run<bool>(pushLiveChapters)) << "the push goes on past the refused rows";
    EXPECT_TRUE(events.errors().isEmpty()) << "the run counts them in its closing text";
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE dirty=0")), 99);
    EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(id) FROM book_chapter WHERE dirty=1")),
              QStringLiteral("r050,r100"));
    // The refused rows must not receive a usn either, or they would look as if the service had
    // stored them.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE usn=0")), 2);
    EXPECT_EQ(engine()->skippedRowCount(), 2);
    for (const char *id : {"r050", "r100"})
        EXPECT_TRUE(log.contains(QStringLiteral("云端拒绝上传的数据已跳过 kind=chapter, id=") + QString::fromLatin1(id)));
    EXPECT_EQ(records->records(kUser, QStringLiteral("chapter")).size(), 99);
    // Each narrowing step sends two halves, within the push's budget.
    EXPECT_LE(records->chapterPushSizes().size(), 2 + SyncPushKind::kRefusalIsolationBudget);

    // The next run offers them again, and they go up once the service takes them.
    records->faults.refusedIds.clear();
    // Nothing is reset by hand in between: the rows are picked up again simply because they stayed
    // dirty.
    EXPECT_TRUE(run<bool>(pushLiveChapters));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE dirty=1")), 0);
}

// With all 40 rows refused, no half is ever accepted. Singling out each row would take 39 splits
// and 78 requests, and the budget ends the search before that. The push then fails with the
// service's own message instead of skipping rows, and all 40 stay dirty.
TEST_F(ChapterPush, ARefusalPastTheBudgetStillStopsWithTheServicesMessage)
{
    for (int i = 0; i < 40; ++i) addChapter({.id = QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')), .sort = i});
    QSet<QString> refused;
    for (int i = 0; i < 40; ++i) refused << QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0'));
    records->faults.refusedIds = refused;
    BookTreeEvents events;
    EXPECT_FALSE(run<bool>(pushLiveChapters));
    EXPECT_EQ(events.errors(), QStringList{QString::fromUtf8(fake::SyncRecords::kRefused)});
    // The 1 stands for the batch as first sent; the requests made while narrowing down are what
    // the budget limits.
    EXPECT_LE(records->chapterPushSizes().size(), 1 + SyncPushKind::kRefusalIsolationBudget);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE dirty=1")), 40);
}

// Calls the batch builder directly, without a service or a database. The chapters at 0 to 149 are
// small and stay together, although they are more than 100. The one at 150 has 3 * 1024 * 1024
// characters and does not fit, so it opens the second batch and the 79 after it follow, which
// gives 150 and 80.
TEST(ChapterBatches, SplittingKeepsEveryPayloadOnceInOrder)
{
    QList<ChapterEntityPtr> chapters;
    for (int i = 0; i < 230; ++i) {
        auto chapter = std::make_shared<ChapterEntity>();
        chapter->id = QStringLiteral("s%1").arg(i);
        chapter->bookId = QStringLiteral("b");
        chapter->title = QStringLiteral("章");
        chapter->content = QString(i == 150 ? 3 * 1024 * 1024 : 10, QLatin1Char('y'));
        chapter->expunged = i == 3 ? 1 : 0;
        chapters << chapter;
    }
    const QList<QList<core::Json>> batches = testenv::await(SyncPushBookTree::prepareChapterBatches(chapters, 9));
    QStringList ids;
    QList<int> sizes;
    for (const auto &batch : batches) {
        sizes << int(batch.size());
        for (const core::Json &payload : batch) ids << QString::fromStdString(payload["id"].get<std::string>());
    }
    EXPECT_EQ(sizes, (QList<int>{150, 80}));
    // The loop below reads ids by index up to 229, so a wrong count has to stop the test here.
    ASSERT_EQ(ids.size(), 230);
    for (int i = 0; i < 230; ++i) EXPECT_EQ(ids[i], QStringLiteral("s%1").arg(i));
    EXPECT_EQ(batches[0][3]["content"], "") << "a deletion goes without its text";
    EXPECT_EQ(batches[0][0]["userId"], 9);
}

// The same refusal is handled differently by the two passes. The deleted pass fails and leaves its
// row as it was, still expunged and dirty. The live pass gives the chapter a new id, uploads it
// under that id and reports no error, so the text survives while the old id disappears from the
// local table.
TEST_F(ChapterPush, ARetiredIdIsRepairedOnTheLivePassOnly)
{
    fake::SyncIdentityRules ids(*records);
    ids.retire(QStringLiteral("chapter"), QStringLiteral("old-live"));
    ids.retire(QStringLiteral("chapter"), QStringLiteral("old-gone"));
    addChapter({.id = QStringLiteral("old-live"), .content = QStringLiteral("留下的正文"), .usn = 0});
    addChapter({.id = QStringLiteral("old-gone"), .usn = 3, .expunged = 1});

    BookTreeEvents deletedEvents;
    EXPECT_FALSE(run<bool>(pushDeletedChapters)) << "a refused deletion is not given a new id";
    EXPECT_EQ(deletedEvents.errors(), QStringList{QString::fromUtf8(fake::SyncIdentityRules::kRefusedMessage)});
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_chapter WHERE id='old-gone'")),
              QStringLiteral("1/1"));

    exec(QStringLiteral("DELETE FROM book_chapter WHERE id='old-gone'"));
    // A second collector is used for the live pass, so that the error expected from the deleted
    // pass does not count against it.
    BookTreeEvents liveEvents;
    EXPECT_TRUE(run<bool>(pushLiveChapters));
    EXPECT_TRUE(liveEvents.errors().isEmpty());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='old-live'")), 0);
    // The new id is chosen during the push and cannot be known here, so the chapter is found by
    // its text.
    const QString newId = queryText(QStringLiteral("SELECT id FROM book_chapter WHERE content='留下的正文'"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_chapter WHERE content='留下的正文'")), 0);
    EXPECT_TRUE(records->record(kUser, QStringLiteral("chapter"), newId).has_value());
}
