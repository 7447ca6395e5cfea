// Chapter history versions and the replay store on a real database file.

#include "trash_test_support.h"

#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/writer_db.h"
#include "entity/replay/replay_codec.h"
#include "utils/argument_error.h"
#include "utils/format_error.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <random>

using namespace trashtest;

namespace {

// The number appears in the title, the text and the word count, so a version can be recognised
// from any of them. No creation time is set here; it comes from the clock when the version is
// stored.
HistoryEntity version(const QString &chapterId, int n)
{
    HistoryEntity e;
    e.chapterId = chapterId;
    e.title = QStringLiteral("第%1版").arg(n);
    e.content = QStringLiteral("内容%1").arg(n);
    e.wordCount = n;
    return e;
}

// Asks for 100 entries, more than these tests keep in one chapter when they call it, so the result
// is the whole history, newest first.
QList<qint64> historyIds(const QString &chapterId)
{
    QList<qint64> ids;
    for (const auto &h : run(TBChapterHistory(dbtest::unscoped()).findHistoryPage(chapterId, 100))) ids << h.id;
    return ids;
}

// Runs `fn(replay)` on a replay mapper bound to one transaction of the current database.
template<typename F>
void inReplay(F fn)
{
    // An exception thrown by the work ends as false here, so a failed append or trim fails the
    // test through the assertion below. That assertion leaves only this helper, and the calling
    // test goes on.
    const bool ok = run(TBBase::runTransaction([fn](WriterTransaction txn) -> QCoro::Task<void> {
        const TBChapterReplay replay(txn);
        QCoro::Task<void> work = fn(replay);
        // The work has to finish before this lambda returns, because both the mapper and its
        // transaction end with it.
        co_await std::move(work);
    }, {.session = dbtest::unscoped()}));
    ASSERT_TRUE(ok);
}

// Hands out the executor itself for use outside a transaction, so tests can read through a plain
// mapper or run their own SQL between the replay transactions.
std::shared_ptr<core::SqliteExecutor> database()
{
    return run(WriterDB::instance().useCurrentDatabase(
        [](WriterDB::Handle db) -> QCoro::Task<std::shared_ptr<core::SqliteExecutor>> { co_return db; }, dbtest::unscoped()));
}

// Each value follows from the sequence: sequence 5 gives time 1005 and 9 words. The edit starts at
// 4, the end of the four-character starting text. The baseline is always filled in, so a test for
// steps without a start has to remove it.
ReplayWrite write(const QString &segment, const QString &chapter, qint64 sequence, const QString &inserted)
{
    ReplayWrite w;
    w.segmentId = segment;
    w.chapterId = chapter;
    w.reason = QStringLiteral("typing");
    w.baseline = ReplayFrame{QStringLiteral("标题"), QStringLiteral("起始正文"), 4, 4, 1000};
    w.edit.sequence = sequence;
    w.edit.time = 1000 + sequence;
    w.edit.start = 4;
    w.edit.inserted = inserted;
    w.edit.wordsAfter = 4 + sequence;
    return w;
}

} // namespace

TEST(TBChapterHistory, TrimKeepsTheNewestVersionsWithIdBreakingTies)
{
    // Needed before the first version is created, since the test decides through the clock which
    // versions share a millisecond.
    auto time = testenv::VirtualTime::install();
    const TBChapterHistory history(dbtest::unscoped());
    QList<qint64> created;
    for (int i = 0; i < 12; ++i) {
        // Two versions share each millisecond: the higher id is the newer one.
        if (i % 2 == 0) time->advance(1);
        created << run(history.createHistory(version(QStringLiteral("c1"), i)));
    }
    run(history.createHistory(version(QStringLiteral("other"), 0)));

    // Twelve versions with ten to keep: the two from the first shared millisecond are removed.
    EXPECT_EQ(run(history.clearExcessHistory(QStringLiteral("c1"), 10)), 2);
    // The reversed list without its last two entries, that is created[11] down to created[2].
    // Pairs share a time, so this exact order holds only if the id decides between them.
    EXPECT_EQ(historyIds(QStringLiteral("c1")), (QList<qint64>{created.rbegin(), created.rend() - 2}));
    EXPECT_EQ(run(history.clearExcessHistory(QStringLiteral("c1"), 10)), 0);
    EXPECT_EQ(run(history.findLatestHistoryByChapterId(QStringLiteral("c1")))->id, created.last());

    // A negative count is refused, while 0 is allowed for a single chapter and empties it, as
    // shown further down. The call that covers all chapters refuses 0 too.
    EXPECT_THROW(run(history.clearExcessHistory(QStringLiteral("c1"), -1)), ArgumentError);
    EXPECT_THROW(run(history.clearAllExcessHistory(0)), ArgumentError);
    // The refused calls must not have deleted anything on the way.
    EXPECT_EQ(historyIds(QStringLiteral("c1")).size(), 10);

    // The limit applies to each chapter separately: c1 drops from 10 to 3, and the chapter with a
    // single version keeps it.
    run(history.clearAllExcessHistory(3));
    EXPECT_EQ(historyIds(QStringLiteral("c1")).size(), 3);
    EXPECT_EQ(historyIds(QStringLiteral("other")).size(), 1);

    EXPECT_EQ(run(history.clearExcessHistory(QStringLiteral("c1"), 0)), 3);
    EXPECT_FALSE(run(history.hasHistory(QStringLiteral("c1"))));
    EXPECT_TRUE(run(history.hasHistory(QStringLiteral("other"))));
}

TEST(TBChapterHistory, KeepCountIsBoundNotPastedIntoTheStatement)
{
    const TBChapterHistory history(dbtest::unscoped());
    for (int i = 0; i < 3; ++i) run(history.createHistory(version(QStringLiteral("c1"), i)));
    // A chapter id that would change the statement if it were pasted in.
    const QString hostile = QStringLiteral("x' OR '1'='1");
    // Keeping 0 would delete every version that matches. If the quote ended the string, the OR
    // part would match all rows and remove the three of c1.
    EXPECT_EQ(run(history.clearExcessHistory(hostile, 0)), 0);
    EXPECT_EQ(historyIds(QStringLiteral("c1")).size(), 3);
}

TEST(TBChapterHistory, PagesLeaveOutTheTextsAndUsageCountsUtf8Bytes)
{
    const TBChapterHistory history(dbtest::unscoped());
    for (int i = 0; i < 45; ++i) run(history.createHistory(version(QStringLiteral("c1"), i)));
    const auto page = run(history.findHistoryPage(QStringLiteral("c1")));
    // 45 versions are stored and no size is given, so the default page of 40 applies.
    ASSERT_EQ(page.size(), 40);
    for (const auto &h : page) EXPECT_TRUE(h.content.isEmpty());
    const auto full = run(history.findHistory(QStringLiteral("c1"), page.first().id));
    ASSERT_TRUE(full);
    // The first entry of a page is the newest version, number 44, and the single lookup brings the
    // text that the page left out.
    EXPECT_EQ(full->content, QStringLiteral("内容44"));
    // The id exists, but under c1. A lookup has to match both chapter and id.
    EXPECT_FALSE(run(history.findHistory(QStringLiteral("c2"), page.first().id)));

    // Each Chinese character takes 3 bytes in UTF-8. Version 0 has a title of 7 bytes and a text
    // of 7, which with the fixed 96 makes 110; a two-digit number makes 112. In all 10 * 110 + 35
    // * 112 = 5020, whereas counting characters would give less.
    qint64 expected = 0;
    for (int i = 0; i < 45; ++i)
        expected += version({}, i).title.toUtf8().size() + version({}, i).content.toUtf8().size() + 96;
    EXPECT_EQ(run(history.usageBytes()), expected);
}

TEST(TBChapterReplay, AppendBuildsOneSegmentAndSkipsChaptersNotLive)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    chapter(QStringLiteral("trashed"), QStringLiteral("b1"), 0, 500);
    const TBChapterReplay plain(database());
    // Later figures are compared with this value, so the test does not depend on the store being
    // empty at the start.
    const qint64 before = run(plain.usage());

    // All three steps of s1 carry the baseline, yet it may be stored only once. The write for the
    // trashed chapter is skipped without failing the batch it came in.
    QList<ReplayWrite> writes = {write(QStringLiteral("s1"), QStringLiteral("c1"), 0, QStringLiteral("一")),
                                 write(QStringLiteral("s1"), QStringLiteral("c1"), 1, QStringLiteral("二三")),
                                 write(QStringLiteral("s1"), QStringLiteral("c1"), 2, QStringLiteral("abc")),
                                 write(QStringLiteral("s2"), QStringLiteral("trashed"), 0, QStringLiteral("x"))};
    inReplay([writes](TBChapterReplay replay) { return replay.append(writes); });

    // The segment: its trailer, 128, a link per piece and its steps; each piece once.
    const ReplayPackedFrame packed = ReplayCodec::packFrame(*writes[0].baseline);
    qint64 pieces = 0;
    // Pieces are kept outside the segment's own size, because segments can share them: each costs
    // its bytes plus 48.
    for (const ReplayPackedPiece &piece : packed.pieces) pieces += piece.bytes.size() + 48;
    qint64 steps = 0;
    for (int i = 0; i < 3; ++i) steps += ReplayCodec::encodeEdit(writes[i].edit).toUtf8().size() + 48;
    // For a starting text of one piece this is 8 + 128 + 48 = 184 bytes before any step is added.
    const qint64 segment = 8 + 128 + 48 * packed.pieces.size() + steps;
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT byteCount FROM book_chapter_replay WHERE id='s1'")), segment);
    // byteCount leaves the pieces out, so the usage has to add them. A mismatch here means that
    // the stored size and the counted size have drifted apart.
    EXPECT_EQ(run(plain.usage()), before + segment + pieces);
    EXPECT_EQ(run(plain.usage(QStringLiteral("c1"))), segment + pieces);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE chapterId='trashed'")), 0);

    // A step stored already stays; the segment is still refreshed.
    ReplayWrite again = write(QStringLiteral("s1"), QStringLiteral("c1"), 2, QStringLiteral("替换"));
    again.edit.time = 9000;
    again.edit.wordsAfter = 77;
    // Sequence 2 is already stored. The text sent now is ignored, while the time and word count of
    // the segment follow the latest write.
    inReplay([again](TBChapterReplay replay) { return replay.append({again}); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT updatedAt FROM book_chapter_replay WHERE id='s1'")), 9000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay WHERE id='s1'")), 77);
    // A repeated step must not be counted again, or a later read would find fewer steps than the
    // segment claims.
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 3);

    const auto document = run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->baseline, writes[0].baseline);
    ASSERT_EQ(document->edits.size(), 3);
    // Still the first "abc", not the replacement.
    EXPECT_EQ(document->edits[2], writes[2].edit);
    // The segment exists, but not in this chapter, so the read finds nothing and does not fail.
    EXPECT_FALSE(run(plain.read(QStringLiteral("other"), QStringLiteral("s1"))));
}

// The recorder sends a segment's starting text with its first step only: later steps
// of a segment that is gone (its start was never stored, or it was removed since) are
// dropped, never stored without a start.
TEST(TBChapterReplay, StepsWithoutTheirSegmentsStartAreDropped)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    // Clearing the baseline turns a write into a step that relies on its segment being stored
    // already.
    auto delta = [](const QString &segment, qint64 sequence) {
        ReplayWrite w = write(segment, QStringLiteral("c1"), sequence, QStringLiteral("字"));
        w.baseline.reset();
        return w;
    };
    // One batch: the start and two steps; a later batch: steps alone.
    QList<ReplayWrite> first = {write(QStringLiteral("s1"), QStringLiteral("c1"), 1, QStringLiteral("一")),
                                delta(QStringLiteral("s1"), 2), delta(QStringLiteral("s1"), 3)};
    inReplay([first](TBChapterReplay replay) { return replay.append(first); });
    // Steps of the missing segment sit between two steps of s1, so dropping them must not stop the
    // rest of the batch.
    QList<ReplayWrite> later = {delta(QStringLiteral("s1"), 4), delta(QStringLiteral("gone"), 7),
                                delta(QStringLiteral("gone"), 8), delta(QStringLiteral("s1"), 5)};
    inReplay([later](TBChapterReplay replay) { return replay.append(later); });

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 1);
    // Three steps from the first batch and two from the second, including the one that follows the
    // dropped steps.
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 5);
    // Comes from the last step, sequence 5: time 1000 + 5, and 4 + 5 = 9 words on the next line.
    EXPECT_EQ(scalar(QStringLiteral("SELECT updatedAt FROM book_chapter_replay WHERE id='s1'")), 1005);
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay WHERE id='s1'")), 9);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step WHERE segmentId='gone'")), 0);
    const TBChapterReplay plain(database());
    // The usage always has to equal what the tables hold: the size of each segment plus each piece
    // once with its 48 bytes.
    EXPECT_EQ(run(plain.usage()),
              scalar(QStringLiteral("SELECT (SELECT SUM(byteCount) FROM book_chapter_replay)+(SELECT "
                                    "SUM(length(bytes)+48) FROM book_chapter_replay_piece)")));
    EXPECT_EQ(run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")))->edits.size(), 5);
}

TEST(TBChapterReplay, ReadRefusesIncompleteOrBrokenSegments)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    QList<ReplayWrite> writes;
    // Starts at 5 on purpose: a read needs the numbers to follow one another, not to begin at 0.
    for (qint64 seq : {5, 6, 7}) writes << write(QStringLiteral("s1"), QStringLiteral("c1"), seq, QStringLiteral("字"));
    inReplay([writes](TBChapterReplay replay) { return replay.append(writes); });
    const TBChapterReplay plain(database());
    EXPECT_EQ(run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")))->edits.size(), 3);

    struct Case {
        const char *damage;
        const char *message;
    };
    // The damage adds up from case to case, so the order matters. First 5, 6, 8 has a gap. Then 5,
    // 6 is unbroken but one short of the recorded three steps. Setting the count to 2 mends that,
    // so the next reads get as far as the baseline.
    const Case cases[] = {
        {"UPDATE book_chapter_replay_step SET sequence=8 WHERE sequence=7", "回放记录不连续"},
        {"DELETE FROM book_chapter_replay_step WHERE sequence=8", "回放记录不完整"},
        {"UPDATE book_chapter_replay SET stepCount=2", nullptr},
        {"UPDATE book_chapter_replay SET baseline=X'0000'", "不支持的回放数据版本"},
        {"UPDATE book_chapter_replay SET baseline=X'0000000000000000'", "不支持的回放数据版本"},
        {"DELETE FROM book_chapter_replay_piece", "回放记录不完整"},
    };
    for (const Case &c : cases) {
        exec(QString::fromUtf8(c.damage));
        // The case without a message only prepares the next one, so nothing is read after it.
        if (!c.message) continue;
        try {
            run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")));
            ADD_FAILURE() << c.damage;
        } catch (const FormatError &e) {
            // The last case still has the broken baseline, yet reports an incomplete record:
            // missing pieces are noticed before the baseline bytes are judged.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.damage;
        }
    }
}

TEST(TBChapterReplay, TrimListAndClear)
{
    auto time = testenv::VirtualTime::install();
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    chapter(QStringLiteral("c2"), QStringLiteral("b1"));
    // s0, s2 and s4 belong to c1, s1 and s3 to c2. Their steps are timed 1000 to 5000, which is
    // what the clearing by time goes by later.
    for (int s = 0; s < 5; ++s) {
        const QString chapterId = s % 2 ? QStringLiteral("c2") : QStringLiteral("c1");
        ReplayWrite w = write(QStringLiteral("s%1").arg(s), chapterId, 0, QStringLiteral("x"));
        w.edit.time = 1000 * (s + 1);
        inReplay([w](TBChapterReplay replay) { return replay.append({w}); });
    }
    const TBChapterReplay plain(database());

    const auto page = run(plain.list(QStringLiteral("c1"), std::nullopt, 2));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].id, QStringLiteral("s4"));
    EXPECT_EQ(page[1].id, QStringLiteral("s2"));
    // The sort id of the last entry seen is the cursor, and that entry is not returned again.
    const auto next = run(plain.list(QStringLiteral("c1"), page[1].sortId, 2));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].id, QStringLiteral("s0"));

    // 100 bytes over the budget: only the oldest segment goes.
    const qint64 total = run(plain.usage());
    // Removing s0 frees more than the 100 bytes needed, as its trailer and fixed overhead alone
    // come to 8 + 128 = 136, so trimming has to stop after one segment.
    inReplay([total](TBChapterReplay replay) { return replay.trim(total - 100); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE id='s0'")), 0);
    const qint64 afterTrim = run(plain.usage());
    // A budget equal to the usage is already met, so nothing may go.
    inReplay([afterTrim](TBChapterReplay replay) { return replay.trim(afterTrim); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 4);

    // Segments of every chapter last changed before the time go, with their steps.
    run(plain.clear(std::nullopt, 3500));
    // With 3500 as the limit s1 (2000) and s2 (3000) are removed. s3 (4000) and s4 (5000) stay,
    // although they belong to different chapters.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM book_chapter_replay ORDER BY sortId)")),
              QStringLiteral("s3,s4"));
    // One step for each remaining segment; the steps of removed segments must not stay behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")), 2);
    run(plain.clear(QStringLiteral("c2")));
    EXPECT_EQ(run(plain.usage(QStringLiteral("c2"))), 0);
    run(plain.clear());
    EXPECT_EQ(run(plain.usage()), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")), 0);
}

// A long chapter's segment: its starting text is written once, and a batch of steps
// afterwards writes a few pages, not the text again; an erased chapter takes it along.
TEST(TBChapterReplay, ABatchOfStepsDoesNotWriteTheSegmentsStartingTextAgain)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    // Text that packs poorly: about 600 KB once compressed.
    std::mt19937 rng(7);
    QString body;
    for (int i = 0; i < 200000; ++i) body += QChar(0x4e00 + int(rng() % 8000));
    // Pages handed to the log since the last look (counted as a transaction commits).
    const auto takeWrittenPages = [] {
        qint64 pages = 0;
        run(database()->withConnection([&pages](core::SqliteConnection &c) {
            int current = 0, highest = 0;
            // The final 1 resets the counter, so each call reports only the pages written since
            // the one before.
            sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
            pages = current;
        }));
        return pages;
    };
    // Throws away the pages written while the chapter was set up.
    takeWrittenPages();
    ReplayWrite first = write(QStringLiteral("s1"), QStringLiteral("c1"), 0, QStringLiteral("字"));
    first.baseline->content = body;
    inReplay([first](TBChapterReplay replay) { return replay.append({first}); });
    const qint64 baselineBytes = scalar(QStringLiteral("SELECT SUM(length(bytes)) FROM book_chapter_replay_piece"));
    // At over 300,000 bytes the text needs more than 73 pages of 4096 bytes. That keeps it well
    // above the limit of 24 below, so writing it again could not go unnoticed.
    ASSERT_GT(baselineBytes, 300000);
    // The counter sees this connection's writes: the starting text's pages were written.
    EXPECT_GT(takeWrittenPages(), baselineBytes / 4096);

    QList<ReplayWrite> batch;
    // These writes carry the short default baseline, not the long text. The stored start has to
    // win, as the read below confirms.
    for (qint64 seq = 1; seq < 40; ++seq) batch << write(QStringLiteral("s1"), QStringLiteral("c1"), seq, QStringLiteral("字"));
    inReplay([batch](TBChapterReplay replay) { return replay.append(batch); });
    inReplay([](TBChapterReplay replay) { return replay.append({write(QStringLiteral("s1"), QStringLiteral("c1"), 40, QStringLiteral("字"))}); });
    // Covers both transactions, the one with 39 steps and the one with a single step.
    EXPECT_LT(takeWrittenPages(), 24) << "the starting text is " << baselineBytes / 4096 << " pages";

    const TBChapterReplay plain(database());
    const auto document = run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->baseline.content, body);
    // 1 step with the start, 39 in the batch and 1 alone.
    EXPECT_EQ(document->edits.size(), 41);
    const qint64 pieces = scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_piece"));
    // One trailer of 8 and one segment overhead, then for each piece its 48 bytes and its link,
    // then the steps. The piece bytes themselves are in baselineBytes.
    EXPECT_EQ(run(plain.usage()), baselineBytes + 8 + TBChapterReplay::kSegmentOverhead
                                      + pieces * (48 + TBChapterReplay::kPieceLinkOverhead)
                                      + scalar(QStringLiteral("SELECT SUM(byteCount) FROM book_chapter_replay_step")));
    EXPECT_EQ(run(plain.usage(QStringLiteral("c1"))), run(plain.usage()));

    // A plain SQL update, with no replay mapper involved, so the cleanup has to happen in the
    // database itself.
    exec(QStringLiteral("UPDATE book_chapter SET expunged=1 WHERE id='c1'"));
    for (const char *table : {"book_chapter_replay", "book_chapter_replay_baseline", "book_chapter_replay_piece"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    EXPECT_EQ(run(plain.usage()), 0);
}

// Segments of one long chapter a few keys apart store the pieces their keys changed,
// and each reads back its own starting text; a piece goes with the last segment that
// starts with it, and the budget counts each piece once.
TEST(TBChapterReplay, SegmentsOfOneChapterShareTheirStartingTextsPieces)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    chapter(QStringLiteral("c2"), QStringLiteral("b1"));
    std::mt19937 rng(11);
    QString body;
    // Every 60th character is a line break, which gives the long text 2500 lines.
    for (int i = 0; i < 150000; ++i) body += (i % 60 == 59) ? QChar(u'\n') : QChar(0x4e00 + int(rng() % 6000));
    struct Start {
        const char *segment;
        const char *chapter;
        QString text;
    };
    QString typedAtEnd = body + QStringLiteral("再写一句。");
    QString editedInside = typedAtEnd;
    // Built on s2's text, so s3 differs from s2 in one place and from s1 in two.
    editedInside.insert(70000, QStringLiteral("插入"));
    const std::vector<Start> starts = {
        {"s1", "c1", body},
        {"s2", "c1", typedAtEnd},
        {"s3", "c1", editedInside},
        {"s4", "c2", QStringLiteral("另一章的开头。")},
    };
    // COALESCE turns the NULL sum of an empty table into 0, which the first measurement and the
    // final state need.
    const auto storedBytes = [] { return scalar(QStringLiteral("SELECT COALESCE(SUM(length(bytes)),0) FROM book_chapter_replay_piece")); };
    std::vector<qint64> added;
    for (const Start &start : starts) {
        const qint64 before = storedBytes();
        ReplayWrite w = write(QString::fromLatin1(start.segment), QString::fromLatin1(start.chapter), 0, QStringLiteral("字"));
        w.baseline->content = start.text;
        inReplay([w](TBChapterReplay replay) { return replay.append({w}); });
        added.push_back(storedBytes() - before);
    }
    // Makes sure the first segment is large, since the next two are judged as a fraction of it.
    ASSERT_GT(added[0], 200000);
    // The next two added one or two pieces each, not the chapter.
    EXPECT_LT(added[1], added[0] / 10);
    EXPECT_LT(added[2], added[0] / 5);

    const TBChapterReplay plain(database());
    // Takes a starting index so that it can be used again after the oldest segments are removed.
    const auto readAll = [&plain, &starts](size_t from) {
        for (size_t i = from; i < starts.size(); ++i) {
            const auto document = run(plain.read(QString::fromLatin1(starts[i].chapter), QString::fromLatin1(starts[i].segment)));
            ASSERT_TRUE(document) << starts[i].segment;
            // Compared inside EXPECT_TRUE so that a failure prints the segment's name and not two
            // texts of 150,000 characters.
            EXPECT_TRUE(document->baseline.content == starts[i].text) << starts[i].segment;
        }
    };
    const auto usageIsExact = [&plain] {
        EXPECT_EQ(run(plain.usage()),
                  scalar(QStringLiteral("SELECT (SELECT COALESCE(SUM(byteCount),0) FROM book_chapter_replay)+(SELECT "
                                        "COALESCE(SUM(length(bytes)+48),0) FROM book_chapter_replay_piece)")));
    };
    readAll(0);
    usageIsExact();
    EXPECT_EQ(run(plain.usage(QStringLiteral("c1"))) + run(plain.usage(QStringLiteral("c2"))), run(plain.usage()));

    // The budget takes the oldest segment; the pieces the later ones share stay, and the
    // removal frees only what no other segment names, so no more segments go than needed.
    const qint64 total = run(plain.usage());
    // A single byte over the budget, so one segment has to go and no more than one.
    inReplay([total](TBChapterReplay replay) { return replay.trim(total - 1); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 3);
    // s1 was the first to store the shared pieces, but s2 and s3 still name them. Its removal
    // therefore frees only a small part of what it once added.
    EXPECT_LT(total - run(plain.usage()), added[0] / 5);
    readAll(1);
    usageIsExact();

    // Removes s2 and s3, the last segments naming the long text's pieces. Only s4 in the other
    // chapter is left to read.
    run(plain.clear(QStringLiteral("c1")));
    readAll(3);
    usageIsExact();
    // With a single segment left, equal counts of links and pieces mean that no piece outlived its
    // segments.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_baseline")),
              scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_piece")));
    run(plain.clear());
    EXPECT_EQ(run(plain.usage()), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_piece")), 0);
}

// A segment stored before pieces were shared holds its whole stream in its row, and
// still reads back, takes steps and counts exactly.
TEST(TBChapterReplay, ASegmentThatHoldsItsWholeStreamStillReads)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    const ReplayFrame start{QStringLiteral("标题"), QStringLiteral("旧文件里的起始正文"), 2, 9, 500};
    const QByteArray stream = ReplayCodec::encodeFrame(start);
    const TBChapterReplay plain(database());
    // Written with SQL because append would split the text into pieces. The size recorded is the
    // whole stream plus the overhead, with no trailer or links.
    run(database()->update(QStringLiteral("INSERT INTO book_chapter_replay(id, chapterId, createdAt, updatedAt, baseline, "
                                          "reason, stepCount, wordCount, byteCount) VALUES('old', 'c1', 1, 1, ?, 'typing', "
                                          "0, 9, ?)"),
                           core::sqlArgs(stream, qint64(stream.size()) + TBChapterReplay::kSegmentOverhead)));
    // This write brings a different starting text along. The old row must keep its own and only
    // gain the step.
    inReplay([](TBChapterReplay replay) { return replay.append({write(QStringLiteral("old"), QStringLiteral("c1"), 1, QStringLiteral("字"))}); });
    const auto document = run(plain.read(QStringLiteral("c1"), QStringLiteral("old")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->baseline.content, start.content);
    EXPECT_EQ(document->edits.size(), 1);
    // No piece terms here: the start is paid for inside the segment's row, and appending a step
    // must not convert it.
    EXPECT_EQ(run(plain.usage()),
              qint64(stream.size()) + TBChapterReplay::kSegmentOverhead
                  + scalar(QStringLiteral("SELECT SUM(byteCount) FROM book_chapter_replay_step")));
}

TEST(TBChapterReplay, UsageEqualsTheSumOfSegmentsAfterRandomOperations)
{
    // A fixed seed, so that a failure reported for a round can be repeated.
    std::mt19937 rng(20260105);
    for (int c = 0; c < 3; ++c) chapter(QStringLiteral("c%1").arg(c), QStringLiteral("b1"));
    const TBChapterReplay plain(database());
    for (int round = 0; round < 60; ++round) {
        // Out of ten, seven values append, two trim and one clears a chapter, so the store usually
        // grows between removals.
        const int op = int(rng() % 10);
        if (op < 7) {
            // Few ids are drawn: 12 segments, 3 chapters and 6 sequences. Repeated steps and a
            // segment id offered under another chapter therefore come up. All writes share one
            // starting text, so their segments share its pieces.
            QList<ReplayWrite> writes;
            const int n = 1 + int(rng() % 4);
            for (int i = 0; i < n; ++i)
                writes << write(QStringLiteral("s%1").arg(rng() % 12), QStringLiteral("c%1").arg(rng() % 3),
                                qint64(rng() % 6), QString(int(1 + rng() % 30), QChar(0x4e00 + int(rng() % 50))));
            inReplay([writes](TBChapterReplay replay) { return replay.append(writes); });
        } else if (op < 9) {
            const qint64 budget = qint64(rng() % 3000);
            inReplay([budget](TBChapterReplay replay) { return replay.trim(budget); });
        } else {
            run(plain.clear(QStringLiteral("c%1").arg(rng() % 3)));
        }
        // Checked after each round, so the first operation that makes the usage drift is the one
        // reported.
        ASSERT_EQ(run(plain.usage()),
                  scalar(QStringLiteral("SELECT (SELECT COALESCE(SUM(byteCount),0) FROM book_chapter_replay)+(SELECT "
                                        "COALESCE(SUM(length(bytes)+48),0) FROM book_chapter_replay_piece)")))
            << "round " << round;
        // Every segment lists its pieces, every listed piece is stored, and nothing is
        // left without its segment.
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay r WHERE NOT EXISTS (SELECT 1 FROM "
                                        "book_chapter_replay_baseline b WHERE b.segmentId=r.id)")),
                  0)
            << "round " << round;
        // A link is wrong if either end is missing: the segment it belongs to or the piece it
        // names.
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_baseline b WHERE NOT EXISTS (SELECT 1 "
                                        "FROM book_chapter_replay r WHERE r.id=b.segmentId) OR NOT EXISTS (SELECT 1 FROM "
                                        "book_chapter_replay_piece p WHERE p.pieceKey=b.pieceKey)")),
                  0)
            << "round " << round;
        // The opposite direction: a piece that no segment names would use up budget without ever
        // being removed along with a segment.
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_piece p WHERE NOT EXISTS (SELECT 1 FROM "
                                        "book_chapter_replay_baseline b WHERE b.pieceKey=p.pieceKey)")),
                  0)
            << "round " << round;
        // And each reads back the text it started from (a piece removed with the last
        // segment naming it is stored again by the next).
        // (Random steps leave gaps that a read refuses, so the starting texts are joined here.)
        for (const auto &row : run(database()->query(QStringLiteral("SELECT id, baseline FROM book_chapter_replay")))) {
            // The pieces have to be joined in the order of their ordinal, and the segment's
            // baseline column supplies the trailer that completes the frame.
            QList<QByteArray> pieces;
            for (const auto &piece : run(database()->query(
                     QStringLiteral("SELECT p.bytes FROM book_chapter_replay_baseline b JOIN book_chapter_replay_piece p "
                                    "ON p.pieceKey=b.pieceKey WHERE b.segmentId=? ORDER BY b.ordinal"),
                     core::sqlArgs(row.value(0)))))
                pieces << piece.value(0).toBlob();
            ASSERT_EQ(ReplayCodec::decodeFrame(ReplayCodec::joinPackedFrame(pieces, row.value(1).toBlob())).content,
                      QStringLiteral("起始正文"))
                << "round " << round;
        }
    }
}
