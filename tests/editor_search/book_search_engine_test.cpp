// The search over all books on a real guest database file: the order of the three
// tables, paths and kinds, counting, snippets, paging with its cursor, what is left out,
// the cancellation predicate, and loading a chosen hit.

#include "await.h"

#include "core/sqlite/sql_value.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "data/local/writer_extra_indexes.h"
#include "data/search/book_search.h"
#include "data/search/book_search_loader.h"
#include "data/search/book_text_snapshot.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Base for the updatedAt values in the tests. Cases add or subtract small offsets from it, because
// results come back newest first and the expected order must not depend on the clock.
constexpr qint64 kEngineT0 = 1700000000000;

template<typename T>
T engineRun(QCoro::Task<T> &&task)
{
    // Waits until the task has finished, so a test body reads as plain sequential code. Closures
    // and locals handed to the task by reference stay alive, since the caller's frame is still
    // there. An exception from the task has to come out here, which the StateError case relies on.
    return testenv::await(std::move(task));
}

// Raw SQL goes past the table mappers, so a test can put a row into a state it needs exactly: a
// chosen updatedAt, a deletedAt mark or a NULL column.
void engineExec(const QString &sql, core::SqlArgs args = {})
{
    engineRun(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
}

class BookSearchEngineTest : public ::testing::Test {
protected:
    void SetUp() override { testenv::await(HiveUtil::init()); }

    static WriterSession session() { return WriterSession::unscoped(); }
    void book(const QString &id, const QString &name, qint64 updatedAt, const QString &groupId = {})
    {
        BookEntity b;
        b.id = id;
        b.name = name;
        b.groupId = groupId;
        engineRun(TBBook(session()).createBook(b));
        // Must follow createBook: the UPDATE finds its row by id and would change nothing before
        // the insert. It replaces whatever time the insert stored with the one the test sorts by.
        engineExec(QStringLiteral("UPDATE book SET updatedAt = ? WHERE id = ?"), core::sqlArgs(updatedAt, id));
    }
    void volume(const QString &id, const QString &bookId, const QString &title, qint64 updatedAt)
    {
        VolumeEntity v;
        v.id = id;
        v.bookId = bookId;
        v.title = title;
        engineRun(TBVolume(session()).createVolume(v));
        engineExec(QStringLiteral("UPDATE book_volume SET updatedAt = ? WHERE id = ?"), core::sqlArgs(updatedAt, id));
    }
    // Without a volumeId the chapter sits directly in the book. As with books and volumes, the row
    // is inserted first and then given its fixed time.
    void chapter(const QString &id, const QString &bookId, const QString &title, const QString &content,
                 qint64 updatedAt, const QString &volumeId = {}, int type = 0)
    {
        ChapterEntity c;
        c.id = id;
        c.bookId = bookId;
        c.volumeId = volumeId;
        c.title = title;
        c.content = content;
        c.type = type;
        engineRun(TBChapter(session()).createChapter(c));
        // The type is written again along with the time, so the row holds the test's number, even
        // one like 7 that the search does not return.
        engineExec(QStringLiteral("UPDATE book_chapter SET updatedAt = ?, type = ? WHERE id = ?"),
                   core::sqlArgs(updatedAt, type, id));
    }
    // One search with a predicate that always says the request is still current. No cursor means
    // the first page; passing the cursor of the last result continues after it.
    static BookSearchPage page(const QString &keyword, int limit, std::optional<BookSearchCursor> cursor = {})
    {
        return engineRun(BookSearchRepository(session()).search(cursor, [] { return true; }, keyword, limit));
    }
    // Reduces results to strings of source number, colon and id, such as "2:c1", so order and
    // membership are compared at once. Source 0 is a book, 1 a volume and 2 a chapter.
    static QStringList identities(const QList<BookSearchResult> &results)
    {
        QStringList out;
        for (const BookSearchResult &r : results) out << r.identity();
        return out;
    }
};

} // namespace

TEST_F(BookSearchEngineTest, OrdersTheThreeTablesAndBuildsPathsKindsAndTitles)
{
    engineExec(QStringLiteral("INSERT INTO book_group(id, name, sort, usn, dirty, expunged, createdAt, updatedAt) "
                              "VALUES('g1', '玄幻', 0, 0, 1, 0, 1, 1)"));
    book(QStringLiteral("b1"), QStringLiteral("星河关键"), kEngineT0, QStringLiteral("g1"));
    volume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷关键"), kEngineT0);
    // Created before c1 but with the same time. The expected list still has c1 first, so ties
    // within a table are broken by id and not by insertion order.
    chapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"), QStringLiteral("有关键字"), kEngineT0,
            QStringLiteral("v1"));
    // A title of blanks only must be shown as 无标题, while the hit itself comes from the text.
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("  "), QStringLiteral("关键"), kEngineT0);
    // Type 3 changes the last part of the path to 章节大纲. Being 5 ms older puts it behind both
    // chapters above, yet ahead of b2, which is 10 ms older.
    chapter(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("大纲"), QStringLiteral("关键"), kEngineT0 - 5,
            {}, 3);
    book(QStringLiteral("b2"), QStringLiteral("无组关键"), kEngineT0 - 10);

    const BookSearchPage found = page(QStringLiteral("关键"), 30);
    EXPECT_FALSE(found.hasMore);
    // Sorted by time descending, then source number, then id. Four rows share kEngineT0 and come
    // out as book, volume, c1, c2; o1 and b2 follow because they are older.
    EXPECT_EQ(identities(found.results), (QStringList{"0:b1", "1:v1", "2:c1", "2:c2", "2:o1", "0:b2"}));
    struct Expect {
        QString path;
        QString title;
        QString snippet;
    };
    // Same order as the identities above. A path starts with the group name, or 未分组 without one,
    // and a chapter inside a volume gets the volume title as an extra part. Book and volume hits
    // carry a prompt as their snippet, chapter hits a piece of their text.
    const QList<Expect> expected = {
        {"玄幻 / 书籍", "星河关键", "打开书籍目录"},
        {"玄幻 / 星河关键 / 分卷", "第一卷关键", "打开分卷目录"},
        {"玄幻 / 星河关键 / 章节", "无标题", "关键"},
        {"玄幻 / 星河关键 / 第一卷关键 / 章节", "第二章", "有关键字"},
        {"玄幻 / 星河关键 / 章节大纲", "大纲", "关键"},
        {"未分组 / 书籍", "无组关键", "打开书籍目录"},
    };
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found.results[i].path, expected[i].path);
        EXPECT_EQ(found.results[i].title, expected[i].title);
        EXPECT_EQ(found.results[i].snippet, expected[i].snippet);
    }

    // Nothing to look for reads nothing.
    EXPECT_TRUE(page(QString(), 30).results.isEmpty());
    // A limit of zero is answered with an empty page, although the keyword does have hits.
    EXPECT_TRUE(page(QStringLiteral("关键"), 0).results.isEmpty());
}

TEST(BookSearchText, CountsCaseSensitivelyAndCutsSnippets)
{
    // The first row holds the keyword in title and text. The second would match only if case were
    // ignored, so it must disappear from the results.
    const QList<BookSearchCandidate> candidates = {
        {"a", 2, "aa", "aaaa", "b", "书", "", "", 0, 1, "未分组"},
        {"b", 2, "Aa", "xAax", "b", "书", "", "", 0, 1, "未分组"},
    };
    const QList<BookSearchResult> results = matchBookSearchCandidates(candidates, QStringLiteral("aa"));
    ASSERT_EQ(results.size(), 1);
    // Matches do not overlap: "aaaa" holds "aa" at 0 and 2. Counting the one at 1 as well would
    // give 4 in total.
    EXPECT_EQ(results[0].matchCount, 3); // 1 in the title, 2 in the text
    EXPECT_TRUE(results[0].matchedInTitle);

    const QString ell = QString(QChar(0x2026));
    // 50 + 3 + 247 = 300 characters with the keyword at index 50, far enough from both ends that
    // the snippet is cut on each side.
    const QString text300 = QString(50, QLatin1Char('x')) + QStringLiteral("KEY") + QString(247, QLatin1Char('y'));
    const QString longTitleOnly = QString(130, QLatin1Char('z'));
    // Takes two UTF-16 units in a QString, so a cut made by plain index can fall between them and
    // leave half a character.
    const QString emoji = QStringLiteral("\U0001F600");
    // A pair whose low half would sit at the start (match at 21) or at the end of the cut.
    const QString pairAtStart = emoji + QString(19, QLatin1Char('p')) + QStringLiteral("K") + QString(10, QLatin1Char('q'));
    // K is at 0, the r's fill 1 to 99 and the pair lies at 100 and 101. A plain end of 0 + 1 + 100
    // = 101 would split it, so the cut moves on to 102.
    const QString pairAtEnd = QStringLiteral("K") + QString(99, QLatin1Char('r')) + emoji + QStringLiteral("tail");
    struct SnippetCase {
        const char *name;
        QString content;
        // Empty when the keyword was found in the title alone; the snippet then starts at the
        // beginning of the text.
        std::optional<qsizetype> match;
        qsizetype length;
        QString snippet;
    };
    // The cut keeps 20 units before the match and 100 after it: for a match at 50 it runs from 30
    // to 153. A title-only match shows the first 120 units. Each line break or tab becomes one
    // space, so "\r\n" gives two. With the pair at the start, 21 - 20 = 1 is the low half, so the
    // cut moves back to 0 and needs no leading ellipsis.
    const QList<SnippetCase> cases = {
        {"match at 50 of 300", text300, 50, 3, ell + text300.mid(30, 20 + 3 + 100) + ell},
        {"title-only match", longTitleOnly, std::nullopt, 0, longTitleOnly.left(120) + ell},
        {"line breaks and tabs", QStringLiteral("a\r\nb\tKc"), 5, 1, QStringLiteral("a  b Kc")},
        {"pair at the start", pairAtStart, 21, 1, pairAtStart},
        {"pair at the end", pairAtEnd, 0, 1, pairAtEnd.left(102) + ell},
    };
    for (const SnippetCase &c : cases)
        EXPECT_EQ(bookSearchSnippet(c.content, c.match, c.length), c.snippet) << c.name;
}

TEST_F(BookSearchEngineTest, PagesSixtyFiveHitsThirtyAtATime)
{
    // Newer than every chapter, but its name does not hold the keyword, so it takes no place on a
    // page.
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0 + 1000);
    // Pairs share a time, so the cursor must also step through equal times.
    for (int i = 0; i < 65; ++i)
        chapter(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"), QStringLiteral("章"),
                QStringLiteral("文中关键词"), kEngineT0 - i / 2);
    // Rows without the keyword at the same times as the hits. A page must be filled by counting
    // hits, not rows read, or it would come out short.
    for (int i = 0; i < 40; ++i)
        chapter(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"), QStringLiteral("章"),
                QStringLiteral("无关"), kEngineT0 - i);

    QStringList all;
    std::optional<BookSearchCursor> cursor;
    // Expected size and hasMore of each page: 65 = 30 + 30 + 5. The pages end at c029, c059 and
    // c064.
    const QList<std::pair<int, bool>> pages = {{30, true}, {30, true}, {5, false}};
    for (const auto &[size, more] : pages) {
        const BookSearchPage p = page(QStringLiteral("关键词"), 30, cursor);
        ASSERT_EQ(p.results.size(), size);
        EXPECT_EQ(p.hasMore, more);
        all << identities(p.results);
        // The next page starts after the last hit shown. Calling back() needs a result, which the
        // size assertion above has ensured.
        cursor = p.results.back().cursor();
    }
    QStringList expected;
    // Plain id order is the right expectation: times fall as i grows, and within a pair of equal
    // times the smaller id comes first. Padding to three digits keeps text order equal to number
    // order.
    for (int i = 0; i < 65; ++i) expected << QStringLiteral("2:c%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(all, expected);
}

TEST_F(BookSearchEngineTest, LeavesOutDeletedHiddenAndForeignRows)
{
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    volume(QStringLiteral("vx"), QStringLiteral("b1"), QStringLiteral("卷"), kEngineT0);
    // Only the volume is marked deleted. The chapter below stays live in its own row and must be
    // left out because of the volume it belongs to.
    engineExec(QStringLiteral("UPDATE book_volume SET deletedAt = 5 WHERE id = 'vx'"));
    chapter(QStringLiteral("in-deleted-volume"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("词"), kEngineT0,
            QStringLiteral("vx"));
    chapter(QStringLiteral("type7"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("词"), kEngineT0, {}, 7);
    chapter(QStringLiteral("kept"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("词"), kEngineT0);
    book(QStringLiteral("b2"), QStringLiteral("删"), kEngineT0);
    chapter(QStringLiteral("of-deleted-book"), QStringLiteral("b2"), QStringLiteral("章"), QStringLiteral("词"), kEngineT0);
    // The chapter of b2 is not touched either; it drops out through its book.
    engineExec(QStringLiteral("UPDATE book SET deletedAt = 5 WHERE id = 'b2'"));
    book(QStringLiteral("b3"), QStringLiteral("藏"), kEngineT0);
    chapter(QStringLiteral("of-hidden-book"), QStringLiteral("b3"), QStringLiteral("章"), QStringLiteral("词"), kEngineT0);
    // Hiding is recorded for the book alone, so the chapter of b3 has to inherit it. The search in
    // page() leaves hidden content out.
    engineRun(TBContentVisibility(session()).setHidden(QStringLiteral("book"), QStringLiteral("b3"), true));

    // Five live chapters hold 词 in their text. One is in a deleted volume, one has type 7, one
    // belongs to a deleted book and one to a hidden book, which leaves "kept".
    EXPECT_EQ(identities(page(QStringLiteral("词"), 30).results), QStringList{"2:kept"});

    // Bound, never spliced: a keyword that is SQL finds only its literal text.
    chapter(QStringLiteral("quote"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("x' OR '1'='1"), kEngineT0);
    EXPECT_EQ(identities(page(QStringLiteral("' OR '1'='1"), 30).results), QStringList{"2:quote"});
    const BookSearchQuery query(session(), ContentVisibilityScope(false));
    // Sources run from 0 to 2, so 3 names no table and gives no rows, even for an id that exists.
    // An empty id list gives none for a valid source too.
    EXPECT_TRUE(engineRun(query.readRows(3, {QStringLiteral("kept")})).isEmpty());
    EXPECT_TRUE(engineRun(query.readRows(2, {})).isEmpty());
}

TEST_F(BookSearchEngineTest, StopsWhenNoLongerCurrentAndRefusesACursorThatDoesNotMove)
{
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    // All 70 rows are hits and the limit below is 100, so the search cannot stop early because its
    // page is full.
    for (int i = 0; i < 70; ++i)
        chapter(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"), QStringLiteral("章"),
                QStringLiteral("词"), kEngineT0 - i);

    // The predicate turns false once the first batch was read: nothing comes back.
    int asks = 0;
    // The predicate is true for the first three calls and false from the fourth on. Hits already
    // gathered by then are dropped, not returned as a partial page. The counter is captured by
    // reference, which holds because engineRun waits for the task to end.
    const BookSearchPage stopped = engineRun(BookSearchRepository(session()).search(
        std::nullopt, [&asks] { return ++asks < 4; }, QStringLiteral("词"), 100));
    EXPECT_TRUE(stopped.results.isEmpty());

    const BookSearchCursor fixed{QStringLiteral("c000"), 2, kEngineT0};
    // Answers with no rows and the very cursor the scan started from. Accepting that would ask for
    // the same place again without end, so it must raise StateError. The coroutine reads the
    // captured cursor through its closure, which therefore has to live as long as the task does.
    BookSearchFetch stuck = [fixed](std::optional<BookSearchCursor>) -> QCoro::Task<BookSearchBatch> {
        co_return BookSearchBatch{fixed, false, {}};
    };
    EXPECT_THROW(engineRun(collectBookSearchPage(fixed, [] { return true; }, QStringLiteral("词"), stuck, 30)),
                 StateError);
}

TEST_F(BookSearchEngineTest, LoadsAChosenHitOnlyWhileItStillHoldsTheQuery)
{
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    volume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("卷"), kEngineT0);
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("大纲关键"), QStringLiteral("正文里的关键"), kEngineT0,
            {}, 1);
    const auto always = [] { return true; };
    struct LocationCase {
        bool preferTitle;
        bool inTitle;
        int offset;
    };
    // Both strings hold the keyword, so preferTitle alone decides which is used. In the title 大纲关键
    // it starts at index 2, in the text 正文里的关键 at index 4.
    for (const LocationCase c : {LocationCase{true, true, 2}, LocationCase{false, false, 4}}) {
        const auto location = findBookSearchLocation(QStringLiteral("正文里的关键"), QStringLiteral("关键"), c.preferTitle,
                                                     QStringLiteral("大纲关键"));
        ASSERT_TRUE(location);
        EXPECT_EQ(location->inTitle, c.inTitle);
        EXPECT_EQ(location->offset, c.offset);
    }

    BookSearchTarget target{QStringLiteral("c1"), 2, QStringLiteral("关键"), false};
    auto loaded = engineRun(BookSearchLoader::load(target, always));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->book.id.value(), QStringLiteral("b1"));
    ASSERT_TRUE(loaded->chapter);
    EXPECT_EQ(loaded->chapter->id.value(), QStringLiteral("c1"));
    // The same target that just loaded gives nothing once the request is no longer current.
    EXPECT_FALSE(engineRun(BookSearchLoader::load(target, [] { return false; })));

    // Source 1 is a volume: the result names the volume and leaves the chapter empty.
    BookSearchTarget volumeTarget{QStringLiteral("v1"), 1, QStringLiteral("卷"), true};
    loaded = engineRun(BookSearchLoader::load(volumeTarget, always));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->chapter);
    EXPECT_EQ(loaded->volumeId, QStringLiteral("v1"));

    // Edited so the query is gone from title and text: nothing to open.
    engineExec(QStringLiteral("UPDATE book_chapter SET title = '大纲', content = '改过了' WHERE id = 'c1'"));
    // The target is unchanged and the row still exists. The loader looks for the keyword in the
    // present row, so a hit from an older result list does not open a chapter that lost it.
    EXPECT_FALSE(engineRun(BookSearchLoader::load(target, always)));
}

namespace {

// Writes each entry as title=text in list order, with a NULL title as an empty string, so one
// comparison covers order, titles and texts.
QStringList snapshotTitles(const BookTextSnapshot &snapshot)
{
    QStringList out;
    for (const BookTextEntry &entry : *snapshot.entries())
        out << entry.chapter->title.optional().value_or(QString()) + QLatin1Char('=') + entry.content;
    return out;
}

} // namespace

TEST_F(BookSearchEngineTest, FindsAChapterByItsTitleOrItsTextEitherOfWhichMayBeMissing)
{
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0 + 10);
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("灯塔"), QStringLiteral("无关"), kEngineT0 + 5);
    chapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("一盏灯"), QString(), kEngineT0 + 4);
    chapter(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("远方的灯"), kEngineT0 + 3);
    chapter(QStringLiteral("c4"), QStringLiteral("b1"), QStringLiteral("章"), QString(), kEngineT0 + 2);
    chapter(QStringLiteral("c5"), QStringLiteral("b1"), QString(), QStringLiteral("灯"), kEngineT0 + 1);
    // Sets SQL NULL outright, so the case does not depend on how an empty string was stored. A
    // NULL in one column must not cancel a match in the other: c2 matches by title alone, and c5
    // by text alone.
    engineExec(QStringLiteral("UPDATE book_chapter SET content = NULL WHERE id IN ('c2', 'c4')"));
    engineExec(QStringLiteral("UPDATE book_chapter SET title = NULL WHERE id = 'c5'"));

    const BookSearchPage found = page(QStringLiteral("灯"), 30);
    // c4 is the one left out: its title lacks the keyword and its text is NULL.
    EXPECT_EQ(identities(found.results), (QStringList{"2:c1", "2:c2", "2:c3", "2:c5"}));
    // Stops here on a wrong count, because the checks below index into the list.
    ASSERT_EQ(found.results.size(), 4);
    EXPECT_TRUE(found.results[0].matchedInTitle);
    EXPECT_TRUE(found.results[1].matchedInTitle);
    EXPECT_FALSE(found.results[2].matchedInTitle);
    EXPECT_EQ(found.results[3].title, QStringLiteral("无标题"));

    // Case counts, and a character outside the basic plane is found whole.
    chapter(QStringLiteral("c6"), QStringLiteral("b1"), QStringLiteral("章"), QStringLiteral("Lamp \U0001F600 light"),
            kEngineT0);
    EXPECT_TRUE(page(QStringLiteral("lamp"), 30).results.isEmpty());
    EXPECT_EQ(identities(page(QStringLiteral("Lamp"), 30).results), QStringList{"2:c6"});
    // The keyword starts with the two-unit character and runs on into the text after it, so it is
    // found only if both units are matched together.
    EXPECT_EQ(identities(page(QStringLiteral("\U0001F600 l"), 30).results), QStringList{"2:c6"});
}

TEST_F(BookSearchEngineTest, ScansPastManyWindowsWithoutLosingOrSkippingARow)
{
    // 400 rows that do not hold the keyword between hits at both ends and one in the
    // middle: a batch runs window after window, and paging with a limit of one walks
    // them all in order.
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0 + 10);
    // Dividing by 3 gives neighbouring rows the same time, so a window can end among equal times
    // and the id has to carry the scan on. The 199 misses between two hits are more than one
    // window holds.
    for (int i = 0; i < 401; ++i) {
        const bool hit = i == 0 || i == 200 || i == 400;
        chapter(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"), QStringLiteral("章"),
                hit ? QStringLiteral("远方的灯") : QStringLiteral("无关的话"), kEngineT0 - i / 3);
    }
    QStringList all;
    std::optional<BookSearchCursor> cursor;
    // Three hits need three rounds. The fourth bounds the loop and would show a repeated or extra
    // hit if the last page still claimed more.
    for (int round = 0; round < 4; ++round) {
        const BookSearchPage p = page(QStringLiteral("灯"), 1, cursor);
        all << identities(p.results);
        if (!p.hasMore) break;
        cursor = p.results.back().cursor();
    }
    EXPECT_EQ(all, (QStringList{"2:c000", "2:c200", "2:c400"}));
    // With no hit at all the scan runs through every row and has to end by itself with an empty
    // page.
    EXPECT_TRUE(page(QStringLiteral("不存在"), 30).results.isEmpty());
}

TEST_F(BookSearchEngineTest, SnapshotRereadsOnlyChangedChaptersUntilTheCatalogueMoves)
{
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    volume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("卷"), kEngineT0);
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("甲"), QStringLiteral("一"), kEngineT0);
    chapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("乙"), QStringLiteral("二"), kEngineT0,
            QStringLiteral("v1"));
    chapter(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("丙"), QStringLiteral("三"), kEngineT0,
            QStringLiteral("v1"));
    BookTextSnapshot snapshot;
    // The steps build on each other: both the database and the snapshot keep what earlier steps
    // did. Here reads counts the chapter texts fetched, and catalogue tells whether the list of
    // chapters was read again.
    struct Step {
        const char *name;
        QString sql; // what changes before the refresh
        int reads;
        bool catalogue;
        QStringList entries;
    };
    // updatedAt serves as the version of a text. Raising it by 1 costs one read, while the silent
    // edit of c1 costs none and its old text 一 stays, even when a later move rereads the
    // catalogue. Moving or trashing reuses the texts already held; the added c4 needs one read.
    // Chapters without a volume come before those of v1, so c4 with sort 9 still precedes c3 with
    // sort -5.
    const QList<Step> steps = {
        {"first refresh", QString(), 3, true, {"甲=一", "乙=二", "丙=三"}},
        {"nothing changed", QString(), 0, false, {"甲=一", "乙=二", "丙=三"}},
        {"a text and a title changed",
         QStringLiteral("UPDATE book_chapter SET content='二改', title='乙改', updatedAt=updatedAt+1 WHERE id='c2'"), 1,
         false, {"甲=一", "乙改=二改", "丙=三"}},
        {"a text changed without a new version is not seen",
         QStringLiteral("UPDATE book_chapter SET content='暗改' WHERE id='c1'"), 0, false, {"甲=一", "乙改=二改", "丙=三"}},
        {"a chapter moved", QStringLiteral("UPDATE book_chapter SET sort=-5 WHERE id='c3'"), 0, true,
         {"甲=一", "丙=三", "乙改=二改"}},
        {"a chapter added",
         QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,type,sort,usn,dirty,expunged,"
                        "createdAt,updatedAt,deletedAt) VALUES('c4','b1','','丁','四',0,9,0,1,0,1,1,0)"),
         1, true, {"甲=一", "丁=四", "丙=三", "乙改=二改"}},
        {"a chapter trashed", QStringLiteral("UPDATE book_chapter SET deletedAt=1 WHERE id='c1'"), 0, true,
         {"丁=四", "丙=三", "乙改=二改"}},
    };
    // The new lists are put together on a worker whenever they change, so a long book's
    // ten thousand entries never hold up the window; an unchanged book needs no worker.
    auto builds = std::make_shared<std::atomic<int>>(0);
    // Counts builds by task name, so other worker tasks do not disturb the number. The counter is
    // atomic because the probe may be called off the test's thread, and shared so that it lives as
    // long as the probe holding it.
    core::setWorkerProbe([builds](const char *what) {
        if (QByteArrayView(what) == "BookTextSnapshot.build") ++*builds;
    });
    for (const Step &step : steps) {
        if (!step.sql.isEmpty()) engineExec(step.sql);
        const int buildsBefore = builds->load();
        ASSERT_TRUE(engineRun(snapshot.refresh(session(), QStringLiteral("b1")))) << step.name;
        // Expects exactly one build when a text or the catalogue was read, and none otherwise. The
        // difference to the count before the refresh isolates this step.
        EXPECT_EQ(builds->load() - buildsBefore, step.reads > 0 || step.catalogue ? 1 : 0) << step.name;
        EXPECT_EQ(snapshot.lastTextReads(), step.reads) << step.name;
        EXPECT_EQ(snapshot.lastReadCatalogue(), step.catalogue) << step.name;
        EXPECT_EQ(snapshotTitles(snapshot), step.entries) << step.name;
    }
    // The probe is not tied to the snapshot or this test, so it is removed before anything else
    // runs.
    core::setWorkerProbe(nullptr);
    engineExec(QStringLiteral("UPDATE book SET deletedAt=1 WHERE id='b1'"));
    // A deleted book makes refresh return false and clears the entries. The list itself stays
    // valid to read, only empty.
    EXPECT_FALSE(engineRun(snapshot.refresh(session(), QStringLiteral("b1"))));
    EXPECT_TRUE(snapshot.entries()->isEmpty());
}

TEST_F(BookSearchEngineTest, SnapshotLooksAtChapterPlacesThroughTheCatalogueIndexAlone)
{
    // Each chapter row keeps its text in front of its place and version: a look that read
    // the rows themselves would walk every text of the book on each keystroke of the panel.
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    volume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("卷"), kEngineT0);
    // Long texts, chapters inside and outside a volume, and two types give the query a mixed book
    // to order.
    for (int i = 0; i < 40; ++i)
        chapter(QStringLiteral("c%1").arg(i), QStringLiteral("b1"), QStringLiteral("章"), QString(4000, QChar(u'字')),
                kEngineT0 + i, i % 2 ? QStringLiteral("v1") : QString(), i % 7 == 0 ? 1 : 0);
    QStringList plan;
    // EXPLAIN QUERY PLAN returns SQLite's chosen access path as rows and does not run the query.
    // The detail column holds the readable part.
    for (const core::SqlRow &row : engineRun(TBBase(session()).rawQuery(
             QStringLiteral("EXPLAIN QUERY PLAN ") + BookTextSnapshot::chapterPlacesSql(), core::sqlArgs(QStringLiteral("b1")))))
        plan << row.value(QStringLiteral("detail")).toString();
    const QString detail = plan.join(QLatin1Char('\n'));
    // COVERING means every column the query needs from the table is in the index, so the chapter
    // rows are not opened. Adding a column to the query that the index lacks would break this.
    EXPECT_TRUE(detail.contains(QStringLiteral("USING COVERING INDEX ") + WriterExtraIndexes::kChapterCatalogueIndex))
        << detail.toStdString();
    // A temporary B-tree would mean a separate sorting step; the index has to deliver the rows in
    // the wanted order already.
    EXPECT_FALSE(detail.contains(QStringLiteral("TEMP B-TREE"))) << detail.toStdString();
}

TEST_F(BookSearchEngineTest, ReadsAWindowsRowsByTheirIdsNotByWalkingEveryLiveRow)
{
    // A window names at most 60 rows; a plan that walked the (deletedAt, expunged) index
    // instead read every live chapter, text and all, for each window of the scan.
    book(QStringLiteral("b1"), QStringLiteral("书"), kEngineT0);
    volume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("卷"), kEngineT0);
    for (int i = 0; i < 40; ++i)
        chapter(QStringLiteral("c%1").arg(i), QStringLiteral("b1"), QStringLiteral("章"), QString(4000, QChar(u'字')),
                kEngineT0 + i, i % 2 ? QStringLiteral("v1") : QString());
    const QString tables[3] = {QStringLiteral("book"), QStringLiteral("book_volume"), QStringLiteral("book_chapter")};
    // Twelve plans are checked: both visibility scopes, all three tables, with and without the
    // keyword filter. A change to one variant of the SQL can alter its plan alone.
    for (const bool showHidden : {false, true}) {
        const BookSearchQuery query(session(), ContentVisibilityScope(showHidden));
        for (int source = 0; source < 3; ++source) {
            for (const bool withKeyword : {false, true}) {
                core::SqlArgs args;
                // Arguments follow the placeholders: three ids first, then the keyword twice. The
                // ids need not exist in the table at hand, because the statement is only planned.
                for (int i = 0; i < 3; ++i) args.push_back(core::SqlValue(QStringLiteral("c%1").arg(i)));
                if (withKeyword) {
                    args.push_back(core::SqlValue(QStringLiteral("字")));
                    args.push_back(core::SqlValue(QStringLiteral("字")));
                }
                QStringList plan;
                for (const core::SqlRow &row : engineRun(TBBase(session()).rawQuery(
                         QStringLiteral("EXPLAIN QUERY PLAN ") + query.rowsSql(source, 3, withKeyword), args)))
                    plan << row.value(QStringLiteral("detail")).toString();
                const QString detail = plan.join(QLatin1Char('\n'));
                const QString what = tables[source] + (withKeyword ? " with keyword" : "") + (showHidden ? " shown" : "")
                                     + QLatin1Char('\n') + detail;
                // SQLite makes this index by itself for the table's key. SEARCH with (id=?) means
                // a direct lookup for each id, so the cost follows the size of the window and not
                // the size of the library.
                EXPECT_TRUE(detail.contains(QStringLiteral("SEARCH s USING INDEX sqlite_autoindex_") + tables[source]
                                            + QStringLiteral("_1 (id=?)")))
                    << what.toStdString();
                // Checked over the whole plan text, so that index may not turn up in any other
                // step of the query either.
                EXPECT_FALSE(detail.contains(QStringLiteral("deletedAt_expunged"))) << what.toStdString();
            }
        }
    }
}
