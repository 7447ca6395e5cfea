// Chapter history versions and the replay store on a real database file.

#include "trash_test_support.h"

#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/writer_db.h"
#include "entity/replay/replay_codec.h"
#include "utils/argument_error.h"
#include "utils/format_error.h"

#include <gtest/gtest.h>

#include <random>

using namespace trashtest;

namespace {

HistoryEntity version(const QString &chapterId, int n)
{
    HistoryEntity e;
    e.chapterId = chapterId;
    e.title = QStringLiteral("第%1版").arg(n);
    e.content = QStringLiteral("内容%1").arg(n);
    e.wordCount = n;
    return e;
}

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
    const bool ok = run(TBBase::runTransaction([fn](WriterTransaction txn) -> QCoro::Task<void> {
        const TBChapterReplay replay(txn);
        QCoro::Task<void> work = fn(replay);
        co_await std::move(work);
    }, {.session = dbtest::unscoped()}));
    ASSERT_TRUE(ok);
}

std::shared_ptr<core::SqliteExecutor> database()
{
    return run(WriterDB::instance().useCurrentDatabase(
        [](WriterDB::Handle db) -> QCoro::Task<std::shared_ptr<core::SqliteExecutor>> { co_return db; }, dbtest::unscoped()));
}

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
    auto time = testenv::VirtualTime::install();
    const TBChapterHistory history(dbtest::unscoped());
    QList<qint64> created;
    for (int i = 0; i < 12; ++i) {
        // Two versions share each millisecond: the higher id is the newer one.
        if (i % 2 == 0) time->advance(1);
        created << run(history.createHistory(version(QStringLiteral("c1"), i)));
    }
    run(history.createHistory(version(QStringLiteral("other"), 0)));

    EXPECT_EQ(run(history.clearExcessHistory(QStringLiteral("c1"), 10)), 2);
    EXPECT_EQ(historyIds(QStringLiteral("c1")), (QList<qint64>{created.rbegin(), created.rend() - 2}));
    EXPECT_EQ(run(history.clearExcessHistory(QStringLiteral("c1"), 10)), 0);
    EXPECT_EQ(run(history.findLatestHistoryByChapterId(QStringLiteral("c1")))->id, created.last());

    EXPECT_THROW(run(history.clearExcessHistory(QStringLiteral("c1"), -1)), ArgumentError);
    EXPECT_THROW(run(history.clearAllExcessHistory(0)), ArgumentError);
    EXPECT_EQ(historyIds(QStringLiteral("c1")).size(), 10);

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
    EXPECT_EQ(run(history.clearExcessHistory(hostile, 0)), 0);
    EXPECT_EQ(historyIds(QStringLiteral("c1")).size(), 3);
}

TEST(TBChapterHistory, PagesLeaveOutTheTextsAndUsageCountsUtf8Bytes)
{
    const TBChapterHistory history(dbtest::unscoped());
    for (int i = 0; i < 45; ++i) run(history.createHistory(version(QStringLiteral("c1"), i)));
    const auto page = run(history.findHistoryPage(QStringLiteral("c1")));
    ASSERT_EQ(page.size(), 40);
    for (const auto &h : page) EXPECT_TRUE(h.content.isEmpty());
    const auto full = run(history.findHistory(QStringLiteral("c1"), page.first().id));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->content, QStringLiteral("内容44"));
    EXPECT_FALSE(run(history.findHistory(QStringLiteral("c2"), page.first().id)));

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
    const qint64 before = run(plain.usage());

    QList<ReplayWrite> writes = {write(QStringLiteral("s1"), QStringLiteral("c1"), 0, QStringLiteral("一")),
                                 write(QStringLiteral("s1"), QStringLiteral("c1"), 1, QStringLiteral("二三")),
                                 write(QStringLiteral("s1"), QStringLiteral("c1"), 2, QStringLiteral("abc")),
                                 write(QStringLiteral("s2"), QStringLiteral("trashed"), 0, QStringLiteral("x"))};
    inReplay([writes](TBChapterReplay replay) { return replay.append(writes); });

    const qint64 baseline = ReplayCodec::encodeFrame(*writes[0].baseline).size();
    qint64 steps = 0;
    for (int i = 0; i < 3; ++i) steps += ReplayCodec::encodeEdit(writes[i].edit).toUtf8().size() + 48;
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT byteCount FROM book_chapter_replay WHERE id='s1'")), baseline + 128 + steps);
    EXPECT_EQ(run(plain.usage()), before + baseline + 128 + steps);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE chapterId='trashed'")), 0);

    // A step stored already stays; the segment is still refreshed.
    ReplayWrite again = write(QStringLiteral("s1"), QStringLiteral("c1"), 2, QStringLiteral("替换"));
    again.edit.time = 9000;
    again.edit.wordsAfter = 77;
    inReplay([again](TBChapterReplay replay) { return replay.append({again}); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT updatedAt FROM book_chapter_replay WHERE id='s1'")), 9000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay WHERE id='s1'")), 77);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 3);

    const auto document = run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->baseline, writes[0].baseline);
    ASSERT_EQ(document->edits.size(), 3);
    EXPECT_EQ(document->edits[2], writes[2].edit);
    EXPECT_FALSE(run(plain.read(QStringLiteral("other"), QStringLiteral("s1"))));
}

// The recorder sends a segment's starting text with its first step only: later steps
// of a segment that is gone (its start was never stored, or it was removed since) are
// dropped, never stored without a start.
TEST(TBChapterReplay, StepsWithoutTheirSegmentsStartAreDropped)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    auto delta = [](const QString &segment, qint64 sequence) {
        ReplayWrite w = write(segment, QStringLiteral("c1"), sequence, QStringLiteral("字"));
        w.baseline.reset();
        return w;
    };
    // One batch: the start and two steps; a later batch: steps alone.
    QList<ReplayWrite> first = {write(QStringLiteral("s1"), QStringLiteral("c1"), 1, QStringLiteral("一")),
                                delta(QStringLiteral("s1"), 2), delta(QStringLiteral("s1"), 3)};
    inReplay([first](TBChapterReplay replay) { return replay.append(first); });
    QList<ReplayWrite> later = {delta(QStringLiteral("s1"), 4), delta(QStringLiteral("gone"), 7),
                                delta(QStringLiteral("gone"), 8), delta(QStringLiteral("s1"), 5)};
    inReplay([later](TBChapterReplay replay) { return replay.append(later); });

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay WHERE id='s1'")), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT updatedAt FROM book_chapter_replay WHERE id='s1'")), 1005);
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay WHERE id='s1'")), 9);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step WHERE segmentId='gone'")), 0);
    const TBChapterReplay plain(database());
    EXPECT_EQ(run(plain.usage()), scalar(QStringLiteral("SELECT SUM(byteCount) FROM book_chapter_replay")));
    EXPECT_EQ(run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")))->edits.size(), 5);
}

TEST(TBChapterReplay, ReadRefusesIncompleteOrBrokenSegments)
{
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    QList<ReplayWrite> writes;
    for (qint64 seq : {5, 6, 7}) writes << write(QStringLiteral("s1"), QStringLiteral("c1"), seq, QStringLiteral("字"));
    inReplay([writes](TBChapterReplay replay) { return replay.append(writes); });
    const TBChapterReplay plain(database());
    EXPECT_EQ(run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")))->edits.size(), 3);

    struct Case {
        const char *damage;
        const char *message;
    };
    const Case cases[] = {
        {"UPDATE book_chapter_replay_step SET sequence=8 WHERE sequence=7", "回放记录不连续"},
        {"DELETE FROM book_chapter_replay_step WHERE sequence=8", "回放记录不完整"},
        {"UPDATE book_chapter_replay SET baseline=X'00', stepCount=2", "不支持的回放数据版本"},
    };
    for (const Case &c : cases) {
        exec(QString::fromUtf8(c.damage));
        try {
            run(plain.read(QStringLiteral("c1"), QStringLiteral("s1")));
            ADD_FAILURE() << c.damage;
        } catch (const FormatError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.damage;
        }
    }
}

TEST(TBChapterReplay, TrimListAndClear)
{
    auto time = testenv::VirtualTime::install();
    chapter(QStringLiteral("c1"), QStringLiteral("b1"));
    chapter(QStringLiteral("c2"), QStringLiteral("b1"));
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
    const auto next = run(plain.list(QStringLiteral("c1"), page[1].sortId, 2));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].id, QStringLiteral("s0"));

    // 100 bytes over the budget: only the oldest segment goes.
    const qint64 total = run(plain.usage());
    inReplay([total](TBChapterReplay replay) { return replay.trim(total - 100); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE id='s0'")), 0);
    const qint64 afterTrim = run(plain.usage());
    inReplay([afterTrim](TBChapterReplay replay) { return replay.trim(afterTrim); });
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 4);

    // Segments of every chapter last changed before the time go, with their steps.
    run(plain.clear(std::nullopt, 3500));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM book_chapter_replay ORDER BY sortId)")),
              QStringLiteral("s3,s4"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")), 2);
    run(plain.clear(QStringLiteral("c2")));
    EXPECT_EQ(run(plain.usage(QStringLiteral("c2"))), 0);
    run(plain.clear());
    EXPECT_EQ(run(plain.usage()), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")), 0);
}

TEST(TBChapterReplay, UsageEqualsTheSumOfSegmentsAfterRandomOperations)
{
    std::mt19937 rng(20260105);
    for (int c = 0; c < 3; ++c) chapter(QStringLiteral("c%1").arg(c), QStringLiteral("b1"));
    const TBChapterReplay plain(database());
    for (int round = 0; round < 60; ++round) {
        const int op = int(rng() % 10);
        if (op < 7) {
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
        ASSERT_EQ(run(plain.usage()),
                  scalar(QStringLiteral("SELECT COALESCE(SUM(byteCount),0) FROM book_chapter_replay")))
            << "round " << round;
    }
}
