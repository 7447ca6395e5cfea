// Volume, chapter and conflict-copy tables on a real writer database.

#include "tables_test_support.h"

#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/mapper/tb_volume.h"

#include <QSet>

using namespace tables;

namespace {

// Drives the chapter, conflict-copy and volume mappers through run(), then checks the result
// through the mappers' own reads and, where the stored row matters, through raw SQL with row(),
// scalar() and query(). Rows come from the create methods, which stamp the record they are given,
// or from exec() when a test needs thousands of rows, NULL sorts or values of the wrong type. The
// clock moves by time->advance, so a stamp can be compared with now() exactly. Steps inside a test
// depend on their order: later expectations count rows and stamps left by earlier ones.
class ChapterTable : public TablesTest {
protected:
    // `count` chapters of book "b" with the same sort, inserted in id order in one
    // statement (a generator is far quicker than ten thousand round trips).
    static void seedEqualSortChapters(int count, qint64 sort)
    {
        // The counter starts at 1 and adds rows while i is below the first bound value, so count 3
        // gives c00001, c00002 and c00003; a count of 0 would still give one row. The five-digit
        // padding makes id order equal insertion order. The bound arguments follow the text: count
        // for the limit, then sort.
        exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                 "INSERT INTO book_chapter(id,bookId,volumeId,title,content,wordCount,type,sort,usn,conflict,dirty,"
                 "expunged,createdAt,updatedAt,deletedAt) "
                 "SELECT printf('c%05d',i),'b','',printf('第%d章',i),'正文',2,0,?,0,0,1,0,1,1,0 FROM n"),
             core::sqlArgs(count, sort));
    }
};

TEST_F(ChapterTable, PagesOfEqualSortReturnEveryChapterExactlyOnce)
{
    // 10000 fills exactly one page (so a second, empty page is asked); 10001 spills one
    // row onto the second page. With all sorts equal, only a fixed tie-break keeps
    // the two pages from overlapping.
    for (const int count : {10000, 10001}) {
        // Names the row count in a failure message, since both rounds run the same assertions.
        SCOPED_TRACE(count);
        // Both rounds generate the same ids from c00001 up, so the rows of the previous round must
        // go before seeding again.
        exec(QStringLiteral("DELETE FROM book_chapter"));
        seedEqualSortChapters(count, 5);
        // A few rows of other sorts on either side and of another book.
        TBChapter mapper(dbtest::unscoped());
        // The loop takes copies because createChapter stamps the record it receives and the
        // elements of an initializer list are const.
        for (auto c : {chapter(QStringLiteral("first"), QStringLiteral("b"), {}, 1),
                       chapter(QStringLiteral("last"), QStringLiteral("b"), {}, 9),
                       chapter(QStringLiteral("other"), QStringLiteral("x"), {}, 5)})
            run(mapper.createChapter(c));

        ChapterListFilter filter;
        filter.bookId = QStringLiteral("b");
        const auto list = run(mapper.findChapterList(filter));
        // Stops the test on a wrong size, because the loop below indexes ids up to count. The row
        // of book "x" must not be in the total.
        ASSERT_EQ(list.size(), count + 2);
        const QStringList ids = idsOf(list);
        // Together with the size check above, as many distinct ids as rows means that no chapter
        // came back on both pages.
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), count + 2);
        // The sorts 1 and 9 lie on either side of 5, so "first" takes index 0 and generated row i
        // sits at index i: ids[1] is c00001.
        EXPECT_EQ(ids.front(), QStringLiteral("first"));
        EXPECT_EQ(ids.back(), QStringLiteral("last"));
        // Equal sorts keep the order in which the rows were stored.
        for (int i = 1; i <= count; ++i) ASSERT_EQ(ids[i], QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')));

        EXPECT_EQ(run(mapper._findChapterList(filter, 1)).size(), TBChapter::kPageSize);
        // Page numbers start at 1. With 10000 generated rows the book holds 10002, which leaves 2
        // for the second page; with 10001 it leaves 3.
        EXPECT_EQ(run(mapper._findChapterList(filter, 2)).size(), count + 2 - TBChapter::kPageSize);
    }
}

// Builds the expected id order by hand for each case and compares it with the whole joined
// listing, so a row lost, repeated or moved at the page border shows up as a difference.
TEST_F(ChapterTable, PagesContinueAcrossMissingAndTextSorts)
{
    // A page may end inside the rows without a sort (they come first) or among sorts
    // of another kind (text sorts after numbers); the next page goes on from there.
    struct Case {
        const char *name;
        // How many generated rows get a NULL sort; together with the tail it decides where the
        // first page of 10000 ends.
        int nullSorts;
        QStringList tail; // extra rows after the generated ones: id=sort
    };
    // With 10002 missing sorts, page one is all NULL rows and page two starts with the last two of
    // them, followed by n1, n2, n3 and t. With 10000, page two starts directly at n1. With 9999,
    // n=5 takes the last place of page one and the texts aa, bb and cc follow on page two.
    const Case cases[] = {
        {"all without sort", 10001, {}},
        {"page ends among the missing sorts", 10002, {"n3=3", "n1=1", "t=zz", "n2=2"}},
        {"page ends at the last missing sort", 10000, {"n1=1", "t=zz"}},
        {"page ends among text sorts", 9999, {"a=aa", "c=cc", "b=bb", "n=5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_chapter"));
        seedEqualSortChapters(c.nullSorts, 0);
        // Has no WHERE clause, so it must run before the tail rows are inserted or their sorts
        // would be wiped too.
        exec(QStringLiteral("UPDATE book_chapter SET sort=NULL"));
        QStringList expected;
        for (int i = 1; i <= c.nullSorts; ++i) expected << QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
        QList<QPair<core::SqlValue, QString>> tail;
        for (const QString &entry : c.tail) {
            const QString id = entry.section(QLatin1Char('='), 0, 0);
            const QString sort = entry.section(QLatin1Char('='), 1);
            // A sort that parses as a number is bound as an integer and anything else as text, so
            // "3" and "zz" reach the column as different kinds of value.
            bool numeric = false;
            const qint64 n = sort.toLongLong(&numeric);
            exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,sort) VALUES(?,'b','','t',?)"),
                 core::sqlArgs(id, numeric ? core::SqlValue(n) : core::SqlValue(sort)));
        }
        QStringList sortedTail = c.tail;
        // Repeats the order the query is expected to give: numbers by value, then texts by their
        // characters. The tail n3=3, n1=1, t=zz, n2=2 becomes n1, n2, n3, t. The tails are listed
        // out of order in two cases, so insertion order alone would not pass.
        std::stable_sort(sortedTail.begin(), sortedTail.end(), [](const QString &a, const QString &b) {
            const QString sa = a.section(QLatin1Char('='), 1), sb = b.section(QLatin1Char('='), 1);
            bool na = false, nb = false;
            const qint64 ia = sa.toLongLong(&na), ib = sb.toLongLong(&nb);
            // When just one side is a number, it goes first; past this line both sides are of the
            // same kind and can be compared directly.
            if (na != nb) return na; // numbers before text
            return na ? ia < ib : sa < sb;
        });
        for (const QString &entry : sortedTail) expected << entry.section(QLatin1Char('='), 0, 0);

        ChapterListFilter filter;
        filter.bookId = QStringLiteral("b");
        EXPECT_EQ(idsOf(run(TBChapter(dbtest::unscoped()).findChapterList(filter))), expected);
        // Reading the text column as well must not change the paging, so the listing is run again
        // and has to give the same number of rows.
        filter.containsContent = true;
        EXPECT_EQ(run(TBChapter(dbtest::unscoped()).findChapterList(filter)).size(), expected.size());
    }
}

// Here the book holds nothing but the generated rows, so the first page is full and gives no sign
// that it is the last. The listing has to take the empty second page as the end and still return
// the full first one.
TEST_F(ChapterTable, ExactlyOnePageAsksForAnEmptySecondPage)
{
    seedEqualSortChapters(TBChapter::kPageSize, 1);
    ChapterListFilter filter;
    filter.bookId = QStringLiteral("b");
    EXPECT_EQ(run(TBChapter(dbtest::unscoped())._findChapterList(filter, 2)).size(), 0);
    EXPECT_EQ(run(TBChapter(dbtest::unscoped()).findChapterList(filter)).size(), TBChapter::kPageSize);
}

TEST_F(ChapterTable, ListFiltersAndContent)
{
    TBChapter mapper(dbtest::unscoped());
    auto c1 = chapter(QStringLiteral("c1"), QStringLiteral("b"), {}, 2);
    auto c2 = chapter(QStringLiteral("c2"), QStringLiteral("b"), {}, 1);
    auto inVolume = chapter(QStringLiteral("v1c1"), QStringLiteral("b"), QStringLiteral("v1"), 0);
    auto outline = chapter(QStringLiteral("o1"), QStringLiteral("b"), {}, 0, 1);
    auto otherBook = chapter(QStringLiteral("x1"), QStringLiteral("x"), {}, 0);
    auto trashed = chapter(QStringLiteral("t1"), QStringLiteral("b"), {}, 3);
    for (auto *c : {&c1, &c2, &inVolume, &outline, &otherBook, &trashed}) run(mapper.createChapter(*c));
    // Trashing keeps the row and its sort of 3, which is why t1 still comes last in the listing
    // that does not filter on isDeleted.
    run(mapper.softDeleteChapter(QStringLiteral("t1")));

    struct Case {
        const char *name;
        ChapterListFilter filter;
        QStringList ids;
    };
    // Setting volumeId to QString() asks for rows outside volumes, which leaves out v1c1; a filter
    // that leaves volumeId unset does not look at volumes at all. isOutline works alike: false
    // drops o1, true keeps nothing else.
    ChapterListFilter loose;
    loose.bookId = QStringLiteral("b");
    loose.volumeId = QString();
    loose.isOutline = false;
    ChapterListFilter outlines;
    outlines.bookId = QStringLiteral("b");
    outlines.isOutline = true;
    ChapterListFilter liveLoose = loose;
    liveLoose.isDeleted = false;
    ChapterListFilter trashedOnly = loose;
    trashedOnly.isDeleted = true;
    // The order follows sort, not creation: c2 has sort 1, c1 has 2 and t1 has 3. The row of book
    // "x" must appear in none of the cases.
    const Case cases[] = {
        {"chapters outside volumes", loose, {"c2", "c1", "t1"}},
        {"outlines only", outlines, {"o1"}},
        {"live only", liveLoose, {"c2", "c1"}},
        {"trashed only", trashedOnly, {"t1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(run(mapper.findChapterList(c.filter))), c.ids);
    }

    // Without containsContent the text column is not read: the records keep the default.
    for (const auto &c : run(mapper.findChapterList(loose)))
        EXPECT_TRUE(c->content.isEmpty()) << c->id.value().toStdString();
    ChapterListFilter withContent = loose;
    withContent.containsContent = true;
    // The front record is c2 because it has the lowest sort among the loose chapters.
    EXPECT_EQ(run(mapper.findChapterList(withContent)).front()->content, QStringLiteral("正文 c2"));
    EXPECT_EQ(run(mapper.findChapter(QStringLiteral("c1")))->content, QStringLiteral("正文 c1"));
    EXPECT_FALSE(run(mapper.findChapter(QStringLiteral("missing"))).has_value());
}

TEST_F(ChapterTable, SavingTwiceWritesOnceAndStampsTheRecord)
{
    TBChapter mapper(dbtest::unscoped());
    auto c = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    run(mapper.createChapter(c));
    EXPECT_EQ(c.dirty, 1);
    EXPECT_EQ(c.createdAt, now());

    // Moves the clock off the creation time, so that the update's stamp can be told from the one
    // createChapter set.
    time->advance(1000);
    c.content = QStringLiteral("新的正文");
    c.wordCount = 4;
    EXPECT_TRUE(run(mapper.updateChapter(c, {.containsContent = true})));
    EXPECT_EQ(c.dirty, 1);
    EXPECT_EQ(c.updatedAt, now());
    const qint64 savedAt = now();

    // Without this step a second, needless write would stamp the same time and go unnoticed.
    time->advance(1000);
    // Nothing differs from the stored row, so the save reports false and leaves updatedAt alone
    // both in the record and in the table.
    EXPECT_FALSE(run(mapper.updateChapter(c, {.containsContent = true})));
    EXPECT_EQ(c.updatedAt, savedAt);
    EXPECT_EQ(row(QStringLiteral("book_chapter"), QStringLiteral("c1")).value(QStringLiteral("updatedAt")).toInt64(),
              savedAt);
    EXPECT_EQ(run(mapper.findChapter(QStringLiteral("c1")))->content, QStringLiteral("新的正文"));
}

TEST_F(ChapterTable, SaveWithoutContentKeepsTheStoredText)
{
    TBChapter mapper(dbtest::unscoped());
    auto c = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    run(mapper.createChapter(c));
    c.title = QStringLiteral("改名");
    // The record carries a new text, but the save below does not set containsContent, so just the
    // title may reach the row.
    c.content = QStringLiteral("不该写入的正文");
    EXPECT_TRUE(run(mapper.updateChapter(c)));
    const auto stored = run(mapper.findChapter(QStringLiteral("c1")));
    EXPECT_EQ(stored->title, QStringLiteral("改名"));
    EXPECT_EQ(stored->content, QStringLiteral("正文 c1"));
}

TEST_F(ChapterTable, ASaveTellsWrittenUnchangedAndMissingApart)
{
    using Kind = ChapterUpdateResult::Kind;
    // Must exist before the saves run, since the log message is looked up after the loop.
    dbtest::LogCapture log;
    const TBChapter local(dbtest::unscoped());
    const TBChapterConflict conflicts(dbtest::unscoped());
    auto stored = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    run(local.createChapter(stored));
    stored.content = QStringLiteral("改过的正文");

    struct Case {
        const char *what;
        // A pointer to the base class lets the same call go to either table: book_chapter, or
        // book_chapter_conflict, where c1 has no row.
        const TBChapter *mapper;
        ChapterEntity record;
        Kind result;
        bool stamped;
    };
    auto missing = chapter(QStringLiteral("gone"), QStringLiteral("b"));
    // A fixed old time, far from the test clock, so that any stamp on the record would be seen.
    missing.updatedAt = 7;
    const Case cases[] = {
        {"a changed chapter", &local, stored, Kind::updated, true},
        {"the same record again", &local, stored, Kind::unchanged, false},
        {"an id without a row", &local, missing, Kind::missing, false},
        {"no conflict copy of it", &conflicts, stored, Kind::missing, false},
    };
    ChapterEntity last = stored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Goes on with the record as the last successful save left it, so the second case really
        // is the same record again. The id "gone" differs from c1 and takes its record from the
        // case.
        ChapterEntity record = c.record.id.value() == last.id.value() ? last : c.record;
        const ChapterEntity before = record;
        time->advance(1000);
        const ChapterUpdateResult result = run(c.mapper->updateChapter(record, {.containsContent = true}));
        EXPECT_EQ(result.kind(), c.result);
        // The result converts to true for a written save alone; unchanged and missing both read as
        // false, and kind() is needed to tell them apart.
        EXPECT_EQ(bool(result), c.result == Kind::updated);
        // Only a written save stamps the record: otherwise it claims nothing.
        EXPECT_EQ(record.updatedAt != before.updatedAt, c.stamped);
        if (c.result != Kind::missing) last = record;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("保存章节失败，未找到章节: gone")));
    // No row appeared for the missing ones, and the stored text is the saved one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter")), 1);
    // A save is an update and not an insert: the missing conflict copy must not be created by it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_conflict")), 0);
    EXPECT_EQ(run(local.findChapter(QStringLiteral("c1")))->content, QStringLiteral("改过的正文"));
    EXPECT_EQ(missing.dirty, 0);
}

// The editor's save compares by size first and reads the text only when the sizes
// agree: a text of the same size but other characters is still written, and the same
// text is not, whatever it holds (characters outside the BMP, a NUL, a long chapter). A
// lone surrogate leaves the size unknown: the text is read and compared (SQLite stores
// it as U+FFFD, so it is written every time).
TEST_F(ChapterTable, TheEditorsSaveWritesEveryChangedTextAndOnlyThose)
{
    using Kind = ChapterEditorSaveResult::Kind;
    const TBChapter mapper(dbtest::unscoped());
    auto stored = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    stored.content = QStringLiteral("天色已晚𠀀，灯火");
    run(mapper.createChapter(stored));
    struct Case {
        const char *what;
        QString content;
        Kind kind;
        bool contentChanged;
        // False where the text read back differs from the text given, as with the lone surrogate
        // that is stored as another character.
        bool storedAsIs = true;
    };
    // 6000 characters, one pair and two more characters make 6004 UTF-16 units, or 18010 bytes in
    // UTF-8 (18000 + 4 + 6). The later case that swaps the last character for another three-byte
    // one changes neither number, so the size cannot reveal the change.
    const QString longText = QString(6000, QChar(u'夜')) + QStringLiteral("𠀀灯火");
    // The cases form a chain: each is compared with the text the one before it stored, so adding
    // or moving a case changes what its neighbours must expect.
    const Case cases[] = {
        {"the same text", QStringLiteral("天色已晚𠀀，灯火"), Kind::sameText, false},
        {"one character other, same length", QStringLiteral("天色已晚𠀀，灯光"), Kind::updated, true},
        {"a pair for two units of one length", QStringLiteral("天色已晚𠀁，灯光"), Kind::updated, true},
        {"a NUL inside", QStringLiteral("天色已晚") + QChar(u'\0') + QStringLiteral("灯光"), Kind::updated, true},
        {"the NUL text again", QStringLiteral("天色已晚") + QChar(u'\0') + QStringLiteral("灯光"), Kind::sameText, false},
        {"long", longText, Kind::updated, true},
        {"long again", longText, Kind::sameText, false},
        {"long, one character other of the same size", QString(6000, QChar(u'夜')) + QStringLiteral("𠀀灯光"),
         Kind::updated, true},
        {"a lone surrogate", QStringLiteral("天色已晚灯光") + QChar(0xD83D), Kind::updated, true, false},
        {"the lone surrogate again", QStringLiteral("天色已晚灯光") + QChar(0xD83D), Kind::updated, true, false},
        {"longer", QStringLiteral("天色已晚，灯光渐亮"), Kind::updated, true},
        {"the title only", QStringLiteral("天色已晚，灯光渐亮"), Kind::updated, false},
    };
    // One record goes through all cases; just its content is replaced, and its title in the last
    // case.
    ChapterEntity record = stored;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        record.content = c.content;
        // The view compares the characters of the name, where == on two const char pointers would
        // compare addresses. The content equals that of the case before, so the changed title is
        // the sole reason to write and contentChanged stays false.
        if (QByteArrayView(c.what) == "the title only") record.title = QStringLiteral("改名");
        const ChapterEditorSaveResult saved = run(mapper.saveEditorText(record));
        EXPECT_EQ(saved.kind, c.kind);
        if (saved.kind == Kind::updated) EXPECT_EQ(saved.contentChanged, c.contentChanged);
        // When nothing was written, the result hands back the stored row, whose text must equal
        // the one the editor sent.
        if (saved.kind == Kind::sameText) EXPECT_EQ(saved.stored->content, c.content);
        if (c.storedAsIs) EXPECT_EQ(run(mapper.findChapter(QStringLiteral("c1")))->content, c.content);
    }
}

TEST_F(ChapterTable, SyncDataKeepsItsTimesAndIsClean)
{
    TBChapter mapper(dbtest::unscoped());
    auto c = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    c.createdAt = 111;
    c.updatedAt = 222;
    c.usn = 9;
    // The true argument marks the record as sync data: the given times are kept and the row is not
    // marked as waiting for upload. Without it the record would get now() and dirty 1.
    run(mapper.createChapter(c, true));
    const auto r = row(QStringLiteral("book_chapter"), QStringLiteral("c1"));
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 0);
    EXPECT_EQ(r.value(QStringLiteral("createdAt")).toInt64(), 111);
    EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), 222);

    c.title = QStringLiteral("服务端改名");
    c.usn = 10;
    // The title and usn do change, so the row is written, yet updatedAt stays 222 and dirty stays
    // 0.
    EXPECT_TRUE(run(mapper.updateChapter(c, {.isSyncData = true})));
    EXPECT_EQ(c.updatedAt, 222);
    EXPECT_EQ(row(QStringLiteral("book_chapter"), QStringLiteral("c1")).value(QStringLiteral("dirty")).toInt64(), 0);
}

TEST_F(ChapterTable, MaxSortAndCountsIncludeTrashedAndErasedRows)
{
    TBChapter mapper(dbtest::unscoped());
    // With no rows to look at, the highest sort is 0 and not an error.
    EXPECT_EQ(run(mapper.getChapterMaxSort(QStringLiteral("b"), QStringLiteral("v"), false)), 0);
    auto a = chapter(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("v"), 1);
    auto b = chapter(QStringLiteral("b2"), QStringLiteral("b"), QStringLiteral("v"), 2);
    auto t = chapter(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("v"), 7);
    auto e = chapter(QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("v"), 3);
    auto o = chapter(QStringLiteral("o"), QStringLiteral("b"), QString(), 40, 2);
    for (auto *c : {&a, &b, &t, &e, &o}) run(mapper.createChapter(*c));
    run(mapper.softDeleteChapter(QStringLiteral("t")));
    // With false the erased row stays in the table, so it still counts below: volume v has a, b2,
    // t and e, and all five rows are dirty.
    run(mapper.hardDeleteChapter(QStringLiteral("e"), false));

    EXPECT_EQ(run(mapper.getChapterMaxSort(QStringLiteral("b"), QStringLiteral("v"), false)), 7);
    // The last argument picks outlines or chapters. The one loose row, of type 2 with sort 40, is
    // found as an outline, and the same place has 0 for chapters.
    EXPECT_EQ(run(mapper.getChapterMaxSort(QStringLiteral("b"), QString(), true)), 40);
    EXPECT_EQ(run(mapper.getChapterMaxSort(QStringLiteral("b"), QString(), false)), 0);
    EXPECT_EQ(run(mapper.getTotalRow({.volumeId = QStringLiteral("v")})), 4);
    EXPECT_EQ(run(mapper.getTotalRow({.isDirty = true})), 5);
    EXPECT_EQ(run(mapper.getTotalRow({.isConflict = true})), 0);
}

TEST_F(ChapterTable, TrashRestoreAndErase)
{
    TBChapter mapper(dbtest::unscoped());
    auto c = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    run(mapper.createChapter(c, true)); // clean, as if synced
    // Replay rows of the chapter go with an erasure (the schema's triggers).
    const auto addReplay = [this](const QString &chapterId, const QString &segment) {
        // Adds one replay segment of 10 bytes for the chapter and one step of 2 bytes that points
        // to it, so that both tables and the byte counter have something to lose on erasure.
        exec(QStringLiteral("INSERT INTO book_chapter_replay(id,chapterId,createdAt,updatedAt,baseline,reason,"
                            "wordCount,byteCount) VALUES(?,?,0,0,x'00','edit',0,10)"),
             core::sqlArgs(segment, chapterId));
        exec(QStringLiteral("INSERT INTO book_chapter_replay_step(segmentId,sequence,createdAt,payload,byteCount) "
                            "VALUES(?,1,0,'{}',2)"),
             core::sqlArgs(segment));
    };

    time->advance(500);
    run(mapper.softDeleteChapter(QStringLiteral("c1")));
    auto r = row(QStringLiteral("book_chapter"), QStringLiteral("c1"));
    EXPECT_EQ(r.value(QStringLiteral("deletedAt")).toInt64(), now());
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);

    // Set by raw SQL to see whether restoring touches the flag. It is put back to 0 afterwards, so
    // that the 1 seen after hardDeleteChapter is that method's own work.
    exec(QStringLiteral("UPDATE book_chapter SET expunged=1 WHERE id='c1'"));
    time->advance(500);
    run(mapper.restoreChapter(QStringLiteral("c1")));
    r = row(QStringLiteral("book_chapter"), QStringLiteral("c1"));
    EXPECT_EQ(r.value(QStringLiteral("deletedAt")).toInt64(), 0);
    EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), now());
    EXPECT_EQ(r.value(QStringLiteral("expunged")).toInt64(), 1); // restoring leaves expunged alone
    exec(QStringLiteral("UPDATE book_chapter SET expunged=0 WHERE id='c1'"));

    addReplay(QStringLiteral("c1"), QStringLiteral("s1"));
    // Keeps the row as a marker that is expunged, dirty and dated now, while its replay rows
    // disappear. Restoring had set deletedAt to 0, so the time checked below comes from this call.
    run(mapper.hardDeleteChapter(QStringLiteral("c1"), false));
    r = row(QStringLiteral("book_chapter"), QStringLiteral("c1"));
    EXPECT_EQ(r.value(QStringLiteral("expunged")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("deletedAt")).toInt64(), now());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")), 0);

    auto local = chapter(QStringLiteral("c2"), QStringLiteral("b"));
    run(mapper.createChapter(local));
    addReplay(QStringLiteral("c2"), QStringLiteral("s2"));
    // With true the row itself is removed and the number of removed rows returned; row() then has
    // no columns to show.
    EXPECT_EQ(run(mapper.hardDeleteChapter(QStringLiteral("c2"), true)), 1);
    EXPECT_TRUE(row(QStringLiteral("book_chapter"), QStringLiteral("c2")).columns().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 0);
    // The byte total is kept apart from the replay rows, so it is checked too: it must be back at
    // 0 after both chapters were erased.
    EXPECT_EQ(scalar(QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")), 0);
}

TEST_F(ChapterTable, RowsWaitingForUpload)
{
    TBChapter mapper(dbtest::unscoped());
    struct Seed {
        const char *id;
        std::optional<QString> bookId; // none: a row without a book id
        int dirty, conflict, expunged;
    };
    // Besides the four rows that should be found, three must be skipped: one that is not dirty,
    // one in conflict and one erased. Each would raise a count to 3 if its condition were dropped
    // from the query.
    const Seed seeds[] = {
        {"n1", std::nullopt, 1, 0, 0}, {"e1", QString(), 1, 0, 0},      {"b1", QStringLiteral("b"), 1, 0, 0},
        {"b2", QStringLiteral("b"), 1, 0, 0}, {"clean", QStringLiteral("b"), 0, 0, 0},
        {"conflict", QStringLiteral("b"), 1, 1, 0}, {"erased", QString(), 1, 0, 1},
    };
    for (const auto &s : seeds) {
        exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,dirty,conflict,expunged) "
                            "VALUES(?,?,'','t',?,?,?)"),
             core::sqlArgs(s.id, s.bookId ? core::SqlValue(*s.bookId) : core::SqlValue(), s.dirty,
                           s.conflict, s.expunged));
    }
    // The ids are sorted before comparing, so the test does not depend on the order of the query.
    QStringList loose = run(mapper.pendingSyncChapterIds(QString()));
    loose.sort();
    EXPECT_EQ(loose, (QStringList{"e1", "n1"}));
    QStringList ofBook = run(mapper.pendingSyncChapterIds(QStringLiteral("b")));
    ofBook.sort();
    EXPECT_EQ(ofBook, (QStringList{"b1", "b2"}));
    // Rows without a book, n1 with NULL among them, fall together under the QString() key, so
    // there are two entries of 2 and not three.
    const auto counts = run(mapper.pendingSyncChapterCountsByBook());
    EXPECT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.value(QString()), 2);
    EXPECT_EQ(counts.value(QStringLiteral("b")), 2);
}

TEST_F(ChapterTable, ConflictCopiesLiveInTheirOwnTable)
{
    TBChapter local(dbtest::unscoped());
    TBChapterConflict server(dbtest::unscoped());
    auto mine = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    mine.conflict = 1;
    run(local.createChapter(mine));
    // Uses the same id as the local chapter on purpose: the two rows can exist side by side just
    // because they are in different tables.
    auto theirs = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    theirs.content = QStringLiteral("服务端正文");
    run(server.createChapter(theirs, true));

    EXPECT_EQ(server.tableName(), QStringLiteral("book_chapter_conflict"));
    EXPECT_TRUE(server.createTableSQL().contains(QStringLiteral("book_chapter_conflict")));
    EXPECT_EQ(run(server.findChapter(QStringLiteral("c1")))->content, QStringLiteral("服务端正文"));
    EXPECT_EQ(run(local.findChapter(QStringLiteral("c1")))->content, QStringLiteral("正文 c1"));

    // A copy kept by a plain TBChapter value still addresses the conflict table.
    const TBChapter asBase = server;
    theirs.title = QStringLiteral("服务端标题");
    // Copying into a TBChapter drops the derived class, so no override in it could pick the table
    // here; the choice has to be part of the base object's state.
    EXPECT_TRUE(run(asBase.updateChapter(theirs)));
    EXPECT_EQ(run(server.findChapter(QStringLiteral("c1")))->title, QStringLiteral("服务端标题"));
    EXPECT_EQ(run(local.findChapter(QStringLiteral("c1")))->title, QStringLiteral("章节 c1"));

    // Counting stays on book_chapter.
    EXPECT_EQ(run(server.getTotalRow({.isConflict = true})), 1);
    // Removes the server's copy alone; the local chapter with the same id has to survive.
    EXPECT_EQ(run(server.deleteChapterFromDB(QStringLiteral("c1"))), 1);
    EXPECT_FALSE(run(server.findChapter(QStringLiteral("c1"))).has_value());
    EXPECT_TRUE(run(local.findChapter(QStringLiteral("c1"))).has_value());
}

TEST_F(ChapterTable, WritesInAFailedTransactionLeaveNothing)
{
    auto c = chapter(QStringLiteral("c1"), QStringLiteral("b"));
    run(TBChapter(dbtest::unscoped()).createChapter(c));
    const bool committed = run(TBBase::runTransaction([&c](WriterTransaction txn) -> QCoro::Task<void> {
        // The mapper is bound to the transaction's writer, so its writes stand or fall with it,
        // unlike those of a mapper on the unscoped session.
        const TBChapter bound(txn);
        c.title = QStringLiteral("事务内改名");
        QCoro::Task<ChapterUpdateResult> save = bound.updateChapter(c);
        co_await save;
        auto extra = chapter(QStringLiteral("c2"), QStringLiteral("b"));
        QCoro::Task<qint64> insert = bound.createChapter(extra);
        co_await insert;
        QCoro::Task<qint64> again = bound.createChapter(extra); // the same id again: the transaction fails
        co_await again;
    }, {.session = dbtest::unscoped()}));
    // The failed insert comes back as false from runTransaction and not as an exception to the
    // caller.
    EXPECT_FALSE(committed);
    EXPECT_EQ(run(TBChapter(dbtest::unscoped()).findChapter(QStringLiteral("c1")))->title, QStringLiteral("章节 c1"));
    // The first insert of c2 had gone through before the second one failed, so its absence shows a
    // real rollback, as does the old title of c1.
    EXPECT_FALSE(run(TBChapter(dbtest::unscoped()).findChapter(QStringLiteral("c2"))).has_value());
}

TEST_F(ChapterTable, EveryReadOfARowAgreesWithTheRecordsReader)
{
    TBChapter mapper(dbtest::unscoped());
    for (auto c : {chapter(QStringLiteral("plain"), QStringLiteral("b"), QStringLiteral("v1"), 1, 0, 4),
                   chapter(QStringLiteral("mistyped"), QStringLiteral("b"), {}, 2),
                   chapter(QStringLiteral("noTitle"), QStringLiteral("b"), {}, 3),
                   chapter(QStringLiteral("noText"), QStringLiteral("b"), {}, 4, 2)})
        run(mapper.createChapter(c));
    // Sets columns that the list above leaves at their defaults to distinct values, so that a
    // reader that swaps two of them is caught.
    exec(QStringLiteral("UPDATE book_chapter SET lastInputPosition=3, usn=8, conflict=1 WHERE id='plain'"));
    // Values of another type than their column, as an older release may have left them.
    exec(QStringLiteral("UPDATE book_chapter SET wordCount='12', usn=2.5, sort='2' WHERE id='mistyped'"));
    exec(QStringLiteral("UPDATE book_chapter SET title=NULL, volumeId=NULL WHERE id='noTitle'"));
    exec(QStringLiteral("UPDATE book_chapter SET content=NULL WHERE id='noText'"));

    // The reference value: the whole row by SELECT *, turned into a record through JSON,
    // independent of the mapper's own queries. It needs an existing row, because front() is called
    // on the result. The content is cleared for listings that do not read it.
    const auto expectedOf = [](const QString &id, bool withContent) {
        ChapterEntity e = ChapterEntity::fromJson(
            query(QStringLiteral("SELECT * FROM book_chapter WHERE id=?"), core::sqlArgs(id)).front().toJson());
        if (!withContent) e.content.clear();
        return e;
    };
    const auto expectSame = [](const ChapterEntity &read, const ChapterEntity &expected) {
        EXPECT_TRUE(read.isEqualTo(expected)) << read.id.value().toStdString();
        // Compared as an optional, so a NULL title and an empty one count as different.
        EXPECT_EQ(read.title.optional(), expected.title.optional());
    };
    ChapterListFilter all;
    all.bookId = QStringLiteral("b");
    ChapterListFilter allWithContent = all;
    allWithContent.containsContent = true;
    for (const bool withContent : {false, true}) {
        SCOPED_TRACE(withContent ? "with content" : "without content");
        const ChapterListFilter &filter = withContent ? allWithContent : all;
        const auto listed = run(mapper.findChapterList(filter));
        // The page query is called directly as well, so that a difference between it and the
        // joined listing would show.
        const auto paged = run(mapper._findChapterList(filter, 1));
        ASSERT_EQ(listed.size(), 4);
        ASSERT_EQ(paged.size(), 4);
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // The reference is looked up by the id of the record read, so the position of the row
            // with the text sort does not matter.
            expectSame(*listed[i], expectedOf(listed[i]->id.value(), withContent));
            expectSame(*paged[i], expectedOf(paged[i]->id.value(), withContent));
        }
    }
    for (const char *id : {"plain", "mistyped", "noTitle", "noText"}) {
        SCOPED_TRACE(id);
        const ChapterEntity expected = expectedOf(QString::fromLatin1(id), true);
        const auto found = run(mapper.findChapter(QString::fromLatin1(id)));
        ASSERT_TRUE(found);
        expectSame(*found, expected);
        // The editor's save reads the row the same way; the same text writes nothing.
        const ChapterEditorSaveResult saved = run(mapper.saveEditorText(expected));
        // Holds for the rows with NULL or mistyped values too: saving what was read must not count
        // as a change.
        EXPECT_EQ(saved.kind, ChapterEditorSaveResult::Kind::sameText);
        ASSERT_TRUE(saved.stored);
        expectSame(*saved.stored, expected);
    }
}

class VolumeTable : public TablesTest {};

TEST_F(VolumeTable, UnchangedUpdateIsSkippedAndTextColumnsReadAsIntegers)
{
    TBVolume mapper(dbtest::unscoped());
    auto v = volume(QStringLiteral("v1"), QStringLiteral("b"), 1);
    v.usn = 17;
    run(mapper.createVolume(v));
    // The column keeps 17 as text, so the reader has to convert it; findVolume still gives the
    // integer 17.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(usn)='text' FROM book_volume")), 1);
    auto stored = run(mapper.findVolume(QStringLiteral("v1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->usn, 17);

    time->advance(1000);
    // Returns the number of rows written. The clock has moved on, so a needless write would have
    // replaced kStartMs in updatedAt.
    EXPECT_EQ(run(mapper.updateVolume(*stored)), 0);
    EXPECT_EQ(row(QStringLiteral("book_volume"), QStringLiteral("v1")).value(QStringLiteral("updatedAt")).toInt64(),
              kStartMs);

    stored->sort = 2;
    EXPECT_EQ(run(mapper.updateVolume(*stored)), 1);
    const auto r = row(QStringLiteral("book_volume"), QStringLiteral("v1"));
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("sort")).toInt64(), 2);
    EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), now());
}

TEST_F(VolumeTable, FiltersMaxSortAndErasure)
{
    TBVolume mapper(dbtest::unscoped());
    auto a = volume(QStringLiteral("a"), QStringLiteral("b"), 2);
    auto b = volume(QStringLiteral("b1"), QStringLiteral("b"), 1);
    auto t = volume(QStringLiteral("t"), QStringLiteral("b"), 9);
    auto x = volume(QStringLiteral("x"), QStringLiteral("other"), 50);
    for (auto *v : {&a, &b, &t, &x}) run(mapper.createVolume(*v));
    run(mapper.softDeleteVolume(QStringLiteral("t")));
    // An erased volume counts as deleted too: isExpunged = false drops a and keeps the trashed t,
    // while isDeleted = false drops both and leaves b1.
    run(mapper.hardDeleteVolume(QStringLiteral("a"), false));

    const auto idsOfVolumes = [](const QList<VolumeEntityPtr> &list) {
        QStringList ids;
        for (const auto &v : list) ids << v->id.value();
        return ids;
    };
    EXPECT_EQ(idsOfVolumes(run(mapper.findVolumeList({.bookId = QStringLiteral("b")}))),
              (QStringList{"b1", "a", "t"}));
    EXPECT_EQ(idsOfVolumes(run(mapper.findVolumeList({.bookId = QStringLiteral("b"), .isExpunged = false}))),
              (QStringList{"b1", "t"}));
    EXPECT_EQ(idsOfVolumes(run(mapper.findVolumeList({.bookId = QStringLiteral("b"), .isDeleted = false}))),
              (QStringList{"b1"}));
    // With true as the second argument findVolume looks for a trashed volume: t is found, and the
    // live b1 is not.
    EXPECT_TRUE(run(mapper.findVolume(QStringLiteral("t"), true)).has_value());
    EXPECT_FALSE(run(mapper.findVolume(QStringLiteral("b1"), true)).has_value());
    // The trashed t still supplies the highest sort, 9; the 50 of volume x belongs to another
    // book. A book without volumes gives 0.
    EXPECT_EQ(run(mapper.getVolumeMaxSort(QStringLiteral("b"))), 9);
    EXPECT_EQ(run(mapper.getVolumeMaxSort(QStringLiteral("none"))), 0);
    EXPECT_EQ(run(mapper.getTotalRow()), 4);

    // Removes the rows themselves, whether erased or trashed before, and an id without a row does
    // not disturb the others. The listing without a filter then spans both books: b1 with sort 1,
    // x with 50.
    run(mapper.deleteBatchVolumeFromDB({QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("missing")}));
    EXPECT_EQ(idsOfVolumes(run(mapper.findVolumeList())), (QStringList{"b1", "x"}));
}

} // namespace
