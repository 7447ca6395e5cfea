// The memo page's list read on a real database file: every group's count in one query,
// and the rows read straight into records with the visibility columns.

#include "memo_test_support.h"

#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_note.h"

#include <gtest/gtest.h>

using namespace memotest;

TEST(MemoNoteListRead, CountsEveryGroupInOneQueryAndReadsRowsWhole)
{
    note(QStringLiteral("a1"), QStringLiteral("甲一"), textDelta(QStringLiteral("正文甲")), QStringLiteral("正文甲"), 10,
         QStringLiteral("ga"));
    note(QStringLiteral("a2"), QStringLiteral("甲二"), textDelta(QStringLiteral("x")), QStringLiteral("x"), 20,
         QStringLiteral("ga"));
    note(QStringLiteral("b1"), QStringLiteral("乙一"), textDelta(QStringLiteral("y")), QStringLiteral("y"), 30,
         QStringLiteral("gb"));
    note(QStringLiteral("u1"), QStringLiteral("未分"), textDelta(QStringLiteral("z")), QStringLiteral("z"), 40);
    // Counted nowhere: a trashed and an erased note. A note whose group id is NULL counts
    // in "all" only; a hidden one is left out while hidden memos are not shown.
    note(QStringLiteral("t1"), QStringLiteral("废"), textDelta(QStringLiteral("w")), QStringLiteral("w"), 50,
         QStringLiteral("ga"));
    exec(QStringLiteral("UPDATE memo_note SET deletedAt = 5 WHERE id = 't1'"));
    note(QStringLiteral("e1"), QStringLiteral("删"), textDelta(QStringLiteral("w")), QStringLiteral("w"), 60,
         QStringLiteral("gb"));
    exec(QStringLiteral("UPDATE memo_note SET expunged = 1 WHERE id = 'e1'"));
    note(QStringLiteral("n1"), QStringLiteral("空组"), textDelta(QStringLiteral("v")), QStringLiteral("v"), 70);
    exec(QStringLiteral("UPDATE memo_note SET groupId = NULL, pinnedAt = 9 WHERE id = 'n1'"));
    note(QStringLiteral("h1"), QStringLiteral("藏"), textDelta(QStringLiteral("s")), QStringLiteral("s"), 80,
         QStringLiteral("gb"));
    exec(QStringLiteral("INSERT INTO content_visibility(targetType, targetId, hidden, syncError) "
                        "VALUES('memo_note', 'h1', 1, '同步失败')"));

    MemoNoteFilter live;
    live.visibility = ContentVisibilityPreferences::memos();
    live.isDeleted = false;
    live.isExpunged = false;
    const MemoNoteCounts counts = run(TBMemoNote(WriterSession::unscoped()).countByGroup(live));
    EXPECT_EQ(counts.all, 5);
    EXPECT_EQ(counts.byGroup, (QHash<QString, qint64>{{QStringLiteral("ga"), 2}, {QStringLiteral("gb"), 1},
                                                       {QString(), 1}}));
    // The one-group count agrees with the grouped one.
    MemoNoteFilter inA = live;
    inA.groupId = QStringLiteral("ga");
    EXPECT_EQ(run(TBMemoNote(WriterSession::unscoped()).getTotalRow(inA)), 2);

    // Every column read as stored, newest first; without a visibility scope the hidden
    // note is listed with its visibility columns unread.
    MemoNoteFilter all;
    all.isDeleted = false;
    all.isExpunged = false;
    const QList<MemoNoteEntity> plain = run(TBMemoNote(WriterSession::unscoped()).findMemoNoteList(all));
    QStringList ids;
    for (const MemoNoteEntity &n : plain) ids << n.id;
    EXPECT_EQ(ids, (QStringList{"h1", "n1", "u1", "b1", "a2", "a1"}));
    EXPECT_FALSE(plain.front().visibilityHidden);
    const MemoNoteEntity &n1 = plain[1];
    EXPECT_EQ(n1.title, QStringLiteral("空组"));
    EXPECT_TRUE(n1.groupId.isEmpty());
    EXPECT_EQ(n1.pinnedAt, 9);
    EXPECT_EQ(n1.contentDelta, textDelta(QStringLiteral("v")));
    EXPECT_EQ(n1.plainText, QStringLiteral("v"));
    EXPECT_EQ(n1.dirty, 1);
    EXPECT_EQ(n1.createdAt, 1);
    EXPECT_EQ(n1.updatedAt, 70);

    // With hidden memos shown, the hidden note carries its state and its sync error.
    MemoNoteFilter shown = all;
    shown.visibility = ContentVisibilityScope(true);
    const QList<MemoNoteEntity> withHidden = run(TBMemoNote(WriterSession::unscoped()).findMemoNoteList(shown));
    ASSERT_EQ(withHidden.size(), 6);
    EXPECT_TRUE(withHidden.front().visibilityHidden);
    EXPECT_EQ(withHidden.front().visibilitySyncError, QStringLiteral("同步失败"));
    EXPECT_FALSE(withHidden[1].visibilityHidden);
}
