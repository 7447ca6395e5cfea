// The chapter pull's row rules against a real database file.

#include "book_tree_support.h"

#include "data/local/tb_base.h"

using namespace booktreetest;

namespace {

using ChapterPull = BookTreeTest;

// Starts from usn 0, so whatever the test has put into the service is offered to the pull, with no
// need to know the numbers it was given.
QCoro::Task<bool> pullChaptersFromZero(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_pullChapter(0, false, session);
}

// The false selects the pass for live chapters, so a dirty row held back here is held back by its
// own state and not by the choice of pass.
QCoro::Task<bool> pushLiveChaptersAfterPull(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    return engine->_pushChapter(false, session);
}

// Builds a chapter as the service would hold it: clean, without conflict and in book b1. It
// carries no usn; put returns that number. wordCount is the QString length, so 正文 gives 2. For a
// deletion, callers pass expunged 1 and an empty content.
nlohmann::ordered_json pulledChapter(const QString &id, const QString &title, const QString &content, int expunged = 0)
{
    return {{"id", id.toStdString()}, {"bookId", "b1"}, {"volumeId", ""}, {"title", title.toStdString()},
            {"content", content.toStdString()}, {"lastInputPosition", -1}, {"wordCount", content.size()},
            {"type", 0}, {"sort", 0}, {"conflict", 0}, {"dirty", 0}, {"expunged", expunged},
            {"createdAt", 1}, {"updatedAt", 2}, {"deletedAt", 0}};
}

} // namespace

// Runs one pull per case and reads back the chapter and its conflict copy. The outcome turns on
// three things: whether the local row is dirty, whether its usn is behind the cloud's, and whether
// the texts differ. For example, a dirty 本机 at usn 1 against a newer 云 ends as 本机/1/1/1: text
// kept, still dirty, in conflict, cloud usn taken, with 云 stored in book_chapter_conflict.
TEST_F(ChapterPull, EachPulledRowFollowsTheLocalRowsState)
{
    struct Case {
        const char *name;
        // Empty means that this machine has no row for the chapter. Cases that leave out dirty
        // rely on ChapterRow's default, which is a dirty row.
        std::optional<ChapterRow> local;
        QString cloudContent;
        int cloudExpunged;
        // "content/dirty/conflict/usn is cloud" of the row afterwards, or "<none>".
        QString row;
        QString conflictCopy;
    };
    // The usn of 999 makes a local row that is not behind the cloud. It keeps that number after
    // the pull, which is why its last column is 0 while the other surviving rows show 1.
    const QList<Case> cases = {
        {"new here: created clean", std::nullopt, QStringLiteral("云"), 0, QStringLiteral("云/0/0/1"), QStringLiteral("<none>")},
        {"clean and older: overwritten", ChapterRow{.content = QStringLiteral("旧"), .usn = 1, .dirty = 0},
         QStringLiteral("云"), 0, QStringLiteral("云/0/0/1"), QStringLiteral("<none>")},
        {"dirty, older, same text: only the usn", ChapterRow{.content = QStringLiteral("云"), .usn = 1},
         QStringLiteral("云"), 0, QStringLiteral("云/1/0/1"), QStringLiteral("<none>")},
        {"dirty, older, other text: a conflict", ChapterRow{.content = QStringLiteral("本机"), .usn = 1},
         QStringLiteral("云"), 0, QStringLiteral("本机/1/1/1"), QStringLiteral("云")},
        {"dirty and not older: untouched", ChapterRow{.content = QStringLiteral("本机"), .usn = 999},
         QStringLiteral("云"), 0, QStringLiteral("本机/1/0/0"), QStringLiteral("<none>")},
        {"clean, deleted in the cloud: deleted", ChapterRow{.usn = 1, .dirty = 0}, QString(), 1,
         QStringLiteral("<none>"), QStringLiteral("<none>")},
        {"deleted in the cloud, never here: nothing", std::nullopt, QString(), 1, QStringLiteral("<none>"),
         QStringLiteral("<none>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index becomes its id, c0 to c6, so that rows left by earlier cases in the
        // same database do not mix with this one. The subtraction is valid only because c is a
        // reference into the list; with a copy as loop variable the pointer would lie outside it.
        const QString id = QStringLiteral("c%1").arg(&c - cases.data());
        if (c.local) {
            ChapterRow row = *c.local;
            row.id = id;
            addChapter(row);
        }
        const qint64 cloudUsn = records->put(kUser, QStringLiteral("chapter"),
                                             pulledChapter(id, QStringLiteral("第一章"), c.cloudContent, c.cloudExpunged));
        // Pulling from one below the record's own usn brings this record into range and leaves the
        // records of earlier cases behind it.
        EXPECT_TRUE(run<bool>([cloudUsn](std::shared_ptr<SyncUtil> engine, WriterSession session) {
            return engine->_pullChapter(cloudUsn - 1, false, session);
        }));
        const QString row = queryText(
            QStringLiteral("SELECT content||'/'||dirty||'/'||conflict||'/'||(usn=%1) FROM book_chapter WHERE id='%2'")
                .arg(cloudUsn)
                .arg(id));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(queryText(QStringLiteral("SELECT content FROM book_chapter_conflict WHERE id='%1'").arg(id)),
                  c.conflictCopy);
    }
    // The size is compared as text, as the request carried it: 2097152 is 2 * 1024 * 1024.
    // value(0) gives an empty string if no pull was recorded, so that case fails the check and
    // does not read past the list.
    EXPECT_EQ(records->chapterPullMinSizes().value(0), QStringLiteral("2097152"));
}

// The pull puts c1 into conflict, and the push that follows must succeed while passing over it.
// The row is still dirty then, so being dirty is not enough for a chapter to go up.
TEST_F(ChapterPull, AConflictedChapterIsNotPushedUntilResolved)
{
    addChapter({.id = QStringLiteral("c1"), .content = QStringLiteral("本机"), .usn = 1});
    records->put(kUser, QStringLiteral("chapter"), pulledChapter(QStringLiteral("c1"), QStringLiteral("第一章"),
                                                                 QStringLiteral("云")));
    // Storing the same record a second time moves its usn on, past the 1 of the local row. A
    // conflict needs a local row that is behind the cloud.
    records->put(kUser, QStringLiteral("chapter"), pulledChapter(QStringLiteral("c1"), QStringLiteral("第一章"),
                                                                 QStringLiteral("云")));
    EXPECT_TRUE(run<bool>(pullChaptersFromZero));
    EXPECT_TRUE(run<bool>(pushLiveChaptersAfterPull));
    // An empty list means that no chapter request went out at all, not even one with an empty
    // batch.
    EXPECT_TRUE(records->chapterPushSizes().isEmpty());
    EXPECT_EQ((*records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1")))["content"], "云");
}

// Covers text that exists nowhere but in the local row once the cloud has deleted the chapter. The
// pull removes the row under its old id and keeps the text under another id, with a marked title.
// That copy is dirty, so a later push can offer it as a chapter of its own.
TEST_F(ChapterPull, ADirtyChapterDeletedInTheCloudIsKeptAsACopy)
{
    addChapter({.id = QStringLiteral("c1"), .content = QStringLiteral("还没上传"), .usn = 1});
    records->put(kUser, QStringLiteral("chapter"), pulledChapter(QStringLiteral("c1"), QStringLiteral("第一章"),
                                                                 QStringLiteral("旧")));
    records->remove(kUser, QStringLiteral("chapter"), QStringLiteral("c1"));
    EXPECT_EQ((*records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1")))["content"], "")
        << "the service keeps no text of a deleted chapter";
    EXPECT_TRUE(run<bool>(pullChaptersFromZero));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='c1'")), 0);
    // The query names no id because the copy's id is not known beforehand. The check before it has
    // ruled out c1, so the row found here is the copy.
    EXPECT_EQ(queryText(QStringLiteral("SELECT title||'/'||content||'/'||dirty FROM book_chapter")),
              QStringLiteral("第一章（本机保留）/还没上传/1"));
}

// Both cases must end with neither a chapter nor a cloud copy under the id. The second one matters
// because a pull that clears copies only while deleting a local chapter would leave that copy
// behind.
TEST_F(ChapterPull, APulledDeletionTakesTheChaptersCloudCopyWithIt)
{
    // A cloud copy left beside a chapter that is no longer in conflict, or beside no
    // chapter at all, goes with the deletion in the page's own transaction.
    struct Case {
        const char *name;
        std::optional<ChapterRow> local;
    };
    const QList<Case> cases = {
        {"a clean chapter", ChapterRow{.content = QStringLiteral("本机"), .usn = 1, .dirty = 0}},
        {"no chapter here", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("d%1").arg(&c - cases.data());
        if (c.local) {
            ChapterRow row = *c.local;
            row.id = id;
            addChapter(row);
        }
        // The copy is written straight into its table, since addChapter fills book_chapter only
        // and no conflict is staged here. Its id must equal the chapter's, as that is what ties
        // the two rows together.
        testenv::await(TBBase(WriterSession::capture())
                           .rawInsert(QStringLiteral("INSERT INTO book_chapter_conflict(id,bookId,volumeId,title,content,"
                                                     "wordCount,type,sort,usn,conflict,dirty,expunged,createdAt,"
                                                     "updatedAt,deletedAt) VALUES(?,'b1','','第一章','云端旧文',4,0,0,1,"
                                                     "0,0,0,1,1,0)"),
                                      core::sqlArgs(id)));
        const qint64 cloudUsn =
            records->put(kUser, QStringLiteral("chapter"), pulledChapter(id, QStringLiteral("第一章"), QString(), 1));
        EXPECT_TRUE(run<bool>([cloudUsn](std::shared_ptr<SyncUtil> engine, WriterSession session) {
            return engine->_pullChapter(cloudUsn - 1, false, session);
        }));
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='%1'").arg(id)), 0);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter_conflict WHERE id='%1'").arg(id)), 0);
    }
}

// The test sends no chapter scan of its own; the mark has to come from the pull. It is looked up
// under b1 because pulledChapter puts each chapter into that book.
TEST_F(ChapterPull, RegularChaptersMarkTheirBooksMentionsForANewCount)
{
    records->put(kUser, QStringLiteral("chapter"), pulledChapter(QStringLiteral("c1"), QStringLiteral("第一章"),
                                                                 QStringLiteral("正文")));
    EXPECT_TRUE(run<bool>(pullChaptersFromZero));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT scanStatus FROM character_scan_meta WHERE bookId='b1'")), 2);
}

// A page is applied as a whole or not at all. c2 is well formed, yet it must not be stored when c1
// in the same page cannot be read, so the count of 0 covers both. The pull reports this by
// returning false and by a single error event.
TEST_F(ChapterPull, ADamagedRecordLeavesThePageUnapplied)
{
    auto broken = pulledChapter(QStringLiteral("c1"), QStringLiteral("第一章"), QStringLiteral("正文"));
    // The title is removed and not left blank: a missing key makes the record unreadable, while an
    // empty title would still be a string.
    broken.erase("title");
    records->put(kUser, QStringLiteral("chapter"), broken);
    records->put(kUser, QStringLiteral("chapter"), pulledChapter(QStringLiteral("c2"), QStringLiteral("第二章"),
                                                                 QStringLiteral("正文")));
    BookTreeEvents events;
    EXPECT_FALSE(run<bool>(pullChaptersFromZero));
    EXPECT_EQ(events.errors(), QStringList{QStringLiteral("事务操作失败")});
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter")), 0);
}
