// The parent-book checks before volumes and chapters go up, and the removal of a local
// book the cloud deleted.

#include "book_tree_support.h"

using namespace booktreetest;

namespace {

using OrphanRepair = BookTreeTest;

// A plain function that hands on the engine's task, so that tests can pass the check to run<bool>
// by name.
QCoro::Task<bool> repairOrphanVolumes(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_repairOrphanVolumesBeforePush(session);
}

QCoro::Task<bool> repairOrphanChapters(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_repairOrphanChaptersBeforePush(session);
}

} // namespace

// Puts five orphan rows through the volume check and then the chapter check. Their usn decides
// what happens: 0 marks a row the cloud never had, while any other value marks one whose deletion
// still has to be sent there.
TEST_F(OrphanRepair, RowsWhoseBookIsNowhereAreKeptOrBecomeDeletions)
{
    // Book "lost" exists neither here nor in the cloud; book "gone" was erased here.
    addBook(QStringLiteral("gone"), 4, 0, 1, QStringLiteral("旧书"));
    // With usn 0 there is no cloud copy to delete, so this row is expected to vanish altogether.
    addVolume(QStringLiteral("v-new"), QStringLiteral("lost"), QStringLiteral("0"), 1);
    // With usn 7 the row has to stay as a dirty deletion (1/1), or the next push would have
    // nothing to tell the cloud.
    addVolume(QStringLiteral("v-synced"), QStringLiteral("lost"), QStringLiteral("7"), 1);
    // This chapter sits in v-new, which the volume check removes first, so its kept copy must not
    // point at that volume any more.
    addChapter({.id = QStringLiteral("c-new"), .bookId = QStringLiteral("lost"), .content = QStringLiteral("还没上传的正文"),
                .usn = 0, .volumeId = QStringLiteral("v-new")});
    addChapter({.id = QStringLiteral("c-synced"), .bookId = QStringLiteral("lost"), .content = QStringLiteral("写过的"),
                .usn = 5});
    // The parent's row is still here, though expunged, so its name 旧书 can be used for the kept
    // book.
    addChapter({.id = QStringLiteral("c-gone"), .bookId = QStringLiteral("gone"), .title = QStringLiteral("后记"),
                .content = QStringLiteral("旧书里新写的"), .usn = 0});
    BookTreeEvents events;
    EXPECT_TRUE(run<bool>(repairOrphanVolumes));
    EXPECT_TRUE(run<bool>(repairOrphanChapters));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume WHERE id='v-new'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_volume WHERE id='v-synced'")),
              QStringLiteral("1/1"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_chapter WHERE id='c-synced'")),
              QStringLiteral("1/1"));
    // The helper inserts deletedAt as 0, so a value above 0 shows that the check itself stamped
    // the deletion.
    EXPECT_GT(queryInt(QStringLiteral("SELECT deletedAt FROM book_chapter WHERE id='c-synced'")), 0);

    // A never-uploaded chapter is never deleted: it is kept under a new id, marked, in a
    // new book named after the lost one, outside any volume.
    struct Kept {
        const char *oldId;
        QString book;
        QString title;
        QString text;
    };
    // Book "lost" has no local row to take a name from, so its kept book gets the fallback 未命名书籍;
    // "gone" still supplies 旧书. Book and chapter titles both carry the suffix.
    const Kept kept[] = {
        {"c-new", QStringLiteral("未命名书籍（本机保留）"), QStringLiteral("第一章（本机保留）"), QStringLiteral("还没上传的正文")},
        {"c-gone", QStringLiteral("旧书（本机保留）"), QStringLiteral("后记（本机保留）"), QStringLiteral("旧书里新写的")},
    };
    for (const Kept &k : kept) {
        SCOPED_TRACE(k.oldId);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='%1'").arg(QString::fromLatin1(k.oldId))),
                  0);
        // The copies have new ids, so they are found by book name and chapter title. The parts
        // after the text are volumeId, then the chapter's dirty, usn and expunged, then the book's
        // dirty and usn. An empty volumeId leaves two slashes in a row, and 1/0/0/1/0 says that
        // both rows are new, live on the chapter's side and waiting to go up.
        EXPECT_EQ(queryText(QStringLiteral("SELECT c.content||'/'||c.volumeId||'/'||c.dirty||'/'||c.usn||'/'||c.expunged||'/'||"
                                           "b.dirty||'/'||b.usn FROM book_chapter c JOIN book b ON b.id=c.bookId "
                                           "WHERE b.name=? AND c.title=? AND b.expunged=0"),
                            k.book, k.title),
                  k.text + QStringLiteral("//1/0/0/1/0"));
    }
    // Two chapters were preserved in this run, yet one notice is expected.
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SyncUtil::kPreservedCopyToast)}) << "once per run";
    // The 2 books are the distinct parents "lost" and "gone", and the 3 chapters are c-new,
    // c-synced and c-gone; volumes are not part of this count.
    EXPECT_TRUE(events.syncingMessages().contains(QStringLiteral("正在检查第 1 / 2 本书，共 3 条章节")));
}

// The local book is expunged while the cloud still has it live, so the check must restore the
// parent instead of treating its volume and chapter as orphans.
TEST_F(OrphanRepair, AParentDeletedHereButLiveInTheCloudIsBroughtBack)
{
    // put returns the record's usn, kept here because the restored local row must end up with the
    // same one.
    const qint64 cloudUsn = putCloudBook(QStringLiteral("b1"), QStringLiteral("云端的书"));
    addBook(QStringLiteral("b1"), 3, 0, 1);
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("4"), 1);
    addChapter({.id = QStringLiteral("c1"), .usn = 5});
    EXPECT_TRUE(run<bool>(repairOrphanVolumes));
    // The restored book takes the cloud's name and usn and is clean (dirty 0), so it does not go
    // up again as a local change. The chapter check that follows then meets a live parent.
    EXPECT_EQ(queryText(QStringLiteral("SELECT name||'/'||expunged||'/'||dirty||'/'||usn FROM book WHERE id='b1'")),
              QStringLiteral("云端的书/0/0/%1").arg(cloudUsn));
    EXPECT_TRUE(run<bool>(repairOrphanChapters));
    // 0/1 means still live and still waiting to be pushed: the check repaired the parent and left
    // the child's own change alone.
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_chapter WHERE id='c1'")),
              QStringLiteral("0/1"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_volume WHERE id='v1'")),
              QStringLiteral("0/1"));
}

TEST_F(OrphanRepair, ABookTheCloudDeletedIsRemovedAndLocalWorkUnderItKept)
{
    // The cloud deleted b1; this machine still holds an unsent chapter under it.
    putCloudBook(QStringLiteral("b1"));
    // Putting the record first and then removing it makes the cloud know b1 as deleted, which
    // differs from a book it has never heard of.
    records->remove(kUser, QStringLiteral("book"), QStringLiteral("b1"));
    addBook(QStringLiteral("b1"), 3, 0, 0, QStringLiteral("旧书"));
    // Like c-synced in the first test this chapter has usn 5 and unsent text, but here its parent
    // is known to be deleted in the cloud, and the text is moved to a kept book.
    addChapter({.id = QStringLiteral("c1"), .content = QStringLiteral("未上传的正文"), .usn = 5});
    BookTreeEvents events;
    EXPECT_TRUE(run<bool>(repairOrphanChapters));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE id='b1'")), 0);
    // The query has no WHERE clause: the previous line shows b1 is gone, so the kept book is the
    // row expected here, and the subquery below relies on the same.
    EXPECT_EQ(queryText(QStringLiteral("SELECT name FROM book")), QStringLiteral("旧书（本机保留）"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT content FROM book_chapter WHERE bookId=(SELECT id FROM book)")),
              QStringLiteral("未上传的正文"));
}

// Calls the deletion step directly and varies the book's usn, its dirty flag and whether only a
// clean book may be deleted.
TEST_F(OrphanRepair, DeletingACloudDeletedBookFollowsItsState)
{
    struct Case {
        const char *name;
        qint64 usn;
        int dirty;
        bool requireClean;
        // True when b1 no longer exists under its id, whether it was deleted or moved to a new
        // one; false when it was left in place.
        bool result;
        // What is left of book "b1" and its clean chapter afterwards.
        qint64 booksNamedB1;
        qint64 chapters;
        QString keptName;
    };
    // The second and third cases hold the same dirty book with usn 3 and differ in requireClean
    // alone: without it the book moves to a new id together with its clean chapter, with it
    // nothing changes. In the last case usn 0 blocks the deletion even though the book is clean.
    const QList<Case> cases = {
        {"a clean synced book goes with its rows", 3, 0, true, true, 0, 0, QStringLiteral("<none>")},
        {"a dirty book is kept under a new id", 3, 1, false, true, 0, 1, QStringLiteral("书（本机保留）")},
        {"a dirty book is left alone when only a clean one may go", 3, 1, true, false, 1, 1, QStringLiteral("<none>")},
        {"a book that never synced is not the cloud's to delete", 0, 0, false, false, 1, 1, QStringLiteral("<none>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the one database of this test, so rows left by the case before would
        // spoil the counts below.
        for (const char *table : {"book", "book_volume", "book_chapter", "book_chapter_conflict"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        addBook(QStringLiteral("b1"), c.usn, c.dirty);
        addVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("2"), 0);
        addChapter({.id = QStringLiteral("c1"), .usn = 2, .dirty = 0});
        const bool requireClean = c.requireClean;
        const bool result = run<bool>([requireClean](std::shared_ptr<SyncUtil> engine, WriterSession session) {
            return engine->_deleteCloudDeletedLocalBook(QStringLiteral("b1"), requireClean, session);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE id='b1'")), c.booksNamedB1);
        // Counts chapters under whatever id or book, so one that moved with a kept book is still
        // found.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter")), c.chapters);
        EXPECT_EQ(queryText(QStringLiteral("SELECT name FROM book WHERE id<>'b1'")), c.keptName);
    }
}

// b1 is not among the cloud's books, so a check that trusted the unfinished list would take it for
// missing and touch c1. The step has to report failure instead.
TEST_F(OrphanRepair, ACloudBookListThatDoesNotMoveOnStopsThePush)
{
    for (int i = 0; i < 100; ++i) putCloudBook(QStringLiteral("other-%1").arg(i));
    records->faults.stalePages = true;
    addBook(QStringLiteral("b1"), 3, 0);
    addChapter({.id = QStringLiteral("c1"), .usn = 5});
    testenv::LogCapture log;
    BookTreeEvents events;
    EXPECT_FALSE(run<bool>(repairOrphanChapters));
    EXPECT_EQ(events.errors(), QStringList{QStringLiteral("书籍状态检查未完成，请重试同步")});
    EXPECT_TRUE(log.contains(QStringLiteral("查询云端父书籍时分页游标未推进，保留本机修改")));
    // Live and still dirty, so the chapter's change is there for the next sync to push.
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_chapter WHERE id='c1'")),
              QStringLiteral("0/1"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE id='b1'")), 1);
}

// The same row as v-new in the first test, which is deleted there once the cloud has answered. Its
// survival here shows that a refused request is not read as "the book does not exist".
TEST_F(OrphanRepair, AnUnreachableCloudLeavesTheRowsAsTheyWere)
{
    records->faults.refusePulls = true;
    addVolume(QStringLiteral("v-new"), QStringLiteral("lost"), QStringLiteral("0"), 1);
    BookTreeEvents events;
    EXPECT_FALSE(run<bool>(repairOrphanVolumes));
    EXPECT_EQ(events.errors(), QStringList{QStringLiteral("书籍状态检查未完成，请重试同步")});
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume WHERE id='v-new'")), 1);
}

TEST_F(OrphanRepair, TheCloudBookLookupFindsOnlyLiveBooks)
{
    // 150 other books: the wanted one may sit on the second page.
    for (int i = 0; i < 150; ++i) putCloudBook(QStringLiteral("other-%1").arg(i, 3, 10, QLatin1Char('0')));
    putCloudBook(QStringLiteral("live"));
    putCloudBook(QStringLiteral("deleted"));
    records->remove(kUser, QStringLiteral("book"), QStringLiteral("deleted"));
    // Copies an existing record and stores it under a new id, which leaves other-000 itself as it
    // was. An expunged value of 2 has to count as not live, just like the removed record.
    auto erased = *records->record(kUser, QStringLiteral("book"), QStringLiteral("other-000"));
    erased["id"] = "erased";
    erased["expunged"] = 2;
    records->put(kUser, QStringLiteral("book"), erased);
    struct Case {
        const char *id;
        // Compared as an optional, so an empty answer fails every case: the lookup must give a
        // definite false even for an absent id or one made of spaces.
        std::optional<bool> active;
    };
    const QList<Case> cases = {
        {"live", true}, {"other-120", true}, {"deleted", false}, {"erased", false}, {"absent", false}, {"  ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        const std::optional<bool> active =
            run<std::optional<bool>>([id](std::shared_ptr<SyncUtil> engine, WriterSession session) {
                return engine->_hasActiveCloudBook(id, session);
            });
        EXPECT_EQ(active, c.active);
    }
}

// The book itself is clean with usn 3, but the volume under it was never uploaded. The check
// before the book push therefore has to remove b1 and carry the volume over to a kept book.
TEST_F(OrphanRepair, TheBookPushsCheckRemovesABookTheCloudDeletedAndKeepsItsWork)
{
    putCloudBook(QStringLiteral("b1"));
    records->remove(kUser, QStringLiteral("book"), QStringLiteral("b1"));
    addBook(QStringLiteral("b1"), 3, 0, 0, QStringLiteral("旧书"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("0"), 1);
    BookTreeEvents events;
    EXPECT_TRUE(run<bool>([](std::shared_ptr<SyncUtil> engine, WriterSession session) {
        return engine->_repairCloudDeletedLocalBooksBeforePush(session);
    }));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE id='b1'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT name FROM book")), QStringLiteral("旧书（本机保留）"));
    // The volume is counted through the id of the one book left, which shows that it now belongs
    // to the kept copy.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume WHERE bookId=(SELECT id FROM book)")), 1);
}

namespace {

// The push with only its steps up to the parent check of chapters doing work (groups,
// books and volumes with their checks); every later step succeeds at once.
class BookTreePushSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override
    {
        // Compares by the order of the enum, so a step placed before repairOrphanChapters there
        // also runs for real in these tests.
        if (step > SyncPushStep::repairOrphanChapters) co_return true;
        QCoro::Task<bool> running = SyncRunSteps::runPushStep(engine, step, session);
        co_return co_await running;
    }
};

// Runs real pushes against the shortened step list and measures how often they read the cloud's
// full book list.
class CloudBookListing : public BookTreeTest {
protected:
    void SetUp() override
    {
        // The base SetUp installs the production steps, so it has to run before they are replaced
        // below; the other way round the replacement would be lost.
        BookTreeTest::SetUp();
        ASSERT_FALSE(SyncUtil::exists()) << "the steps must be installed before the engine is made";
        SyncUtil::installRunSteps(std::make_shared<BookTreePushSteps>());
    }
    // The reads of the cloud's whole book list (the pull of changed books asks for less).
    int listings() const
    {
        // Counts from the start of the test, so callers compare two readings.
        int n = 0;
        for (const fake::Request &request : service->requests())
            if (request.path == QStringLiteral("/app/sync/pull/book")
                && request.queryValue(QStringLiteral("isFull")) == QStringLiteral("true"))
                ++n;
        return n;
    }
};

} // namespace

TEST_F(CloudBookListing, APushReadsTheCloudsBooksOnceUnlessBooksWentUp)
{
    struct Case {
        const char *name;
        bool newBook; // b3, written here only, goes up in this push
        int listings;
    };
    const Case cases[] = {
        // The check before the book push and the parent check of both books' chapters
        // share one read.
        {"no book goes up", false, 1},
        // Once b3 went up, the list read before is out of date: the chapters' check reads
        // it again and finds b3 there, so the book just sent is not taken for one the
        // cloud deleted.
        {"a new book goes up", true, 2},
    };
    // The local tables are emptied for each case but the cloud's records stay; b1 and b2 are
    // simply put there again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"book", "book_volume", "book_chapter"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        QStringList books = {QStringLiteral("b1"), QStringLiteral("b2")};
        for (const QString &id : books) {
            // The usn returned by the cloud is stored in the local row with dirty 0, so these two
            // books are in step with the cloud and have nothing to send.
            addBook(id, putCloudBook(id), 0);
            addChapter({.id = QStringLiteral("c-") + id, .bookId = id, .usn = 5});
        }
        if (c.newBook) {
            books << QStringLiteral("b3");
            // Usn 0 and dirty 1 make this a book the cloud does not know yet, so the push has to
            // send it.
            addBook(QStringLiteral("b3"), 0, 1, 0, QStringLiteral("新书"));
            addChapter({.id = QStringLiteral("c-b3"), .bookId = QStringLiteral("b3")});
        }
        // Taken after the set-up and right before the push, so that requests of the earlier case
        // are left out of the difference.
        const int listingsBefore = listings();
        BookTreeEvents events;
        EXPECT_TRUE(run<bool>([](std::shared_ptr<SyncUtil> engine, WriterSession session) {
            return engine->_doPush(session);
        }));
        EXPECT_TRUE(events.errors().isEmpty());
        EXPECT_EQ(listings() - listingsBefore, c.listings);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE expunged=0")), books.size());
        // The chapters are still dirty because the steps after the parent check do no work here.
        // The inner query sorts the ids, so the result reads b1,b2 or b1,b2,b3, and a chapter
        // moved to a kept book would show up as a foreign id.
        EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(bookId) FROM (SELECT bookId FROM book_chapter "
                                           "WHERE expunged=0 AND dirty=1 ORDER BY bookId)")),
                  books.join(QLatin1Char(',')));
    }
}
