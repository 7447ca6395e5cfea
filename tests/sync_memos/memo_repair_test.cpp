// The memo repairs before the memo push, against the fake service and a real database.

#include "memo_repair_support.h"

#include "data/local/tb_base.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_repair_memos.h"

using namespace memosynctest;

namespace {

using MemoRepair = MemoSyncTest;
using S = SyncPushStep;

// The suffix comes from the preserver's own constant, so the check on kept copies further down
// follows the production wording when it changes.
const QString kPreserved = QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix);

} // namespace

// The seeded rows are absent from the cloud just like deleted ones would be, so absence alone must
// not count as a deletion. What tells them apart is the local usn: 0 means the row was not synced,
// and such a row has to wait for its first upload.
TEST_F(MemoRepair, RowsThatNeverReachedTheCloudAreNotItsToDelete)
{
    // Nothing here was ever synced, and the cloud holds nothing: no row is a candidate.
    addGroup(QStringLiteral("g-new"), 0, 1);
    addNote({.id = QStringLiteral("n-new"), .groupId = QStringLiteral("g-new"), .usn = 0});
    addAsset({.id = QStringLiteral("a-new"), .noteId = QStringLiteral("n-new"), .qiniuKey = {},
              .localPath = QStringLiteral("memo/n-new/a-new.png")});
    // The snapshot takes in the memo rows of all tables, so it also shows a side effect on a table
    // the step is not about, such as a note changed by the group step.
    const QString before = memoTables();
    EXPECT_EQ(repair(S::repairCloudDeletedLocalMemoGroups), 0);
    EXPECT_EQ(repair(S::repairCloudDeletedLocalMemoNotes), 0);
    EXPECT_EQ(memoTables(), before);
    // With no candidate there is no question to ask, so the steps must not read the cloud lists at
    // all. A new account with only local memos pays no request here.
    EXPECT_EQ(records->pullCount(QStringLiteral("memoGroup")), 0);
    EXPECT_EQ(records->pullCount(QStringLiteral("memoNote")), 0);
}

// The group is unchanged since its last sync, so nothing in it needs keeping and the row is
// deleted outright. Its notes are separate work: they must outlive the group, and they must become
// dirty, or the cloud would not learn that they are ungrouped now.
TEST_F(MemoRepair, AGroupTheCloudDeletedGoesAndItsLiveNotesBecomeUngroupedChanges)
{
    putCloudGroup(QStringLiteral("g1"));
    // Putting and then removing g1 leaves it deleted in the cloud, while g2 stays live as the
    // control: it has the same local shape, and only the cloud's answer differs.
    records->remove(kUser, QStringLiteral("memoGroup"), QStringLiteral("g1"));
    putCloudGroup(QStringLiteral("g2"));
    // Both conditions matter: usn 3 makes the group a candidate, and dirty 0 allows the plain
    // deletion. With dirty 1 the group would be kept as a copy, as the next test shows.
    addGroup(QStringLiteral("g1"), 3, 0);
    addGroup(QStringLiteral("g2"), 4, 0);
    addNote({.id = QStringLiteral("n-dirty"), .groupId = QStringLiteral("g1"), .usn = 0});
    addNote({.id = QStringLiteral("n-clean"), .groupId = QStringLiteral("g1"), .usn = 5, .dirty = 0});
    // An expunged note is already a pushed deletion. If the repair ungrouped it like the live
    // ones, it would turn dirty and be sent again for no reason, so it has to come out as g1/0.
    addNote({.id = QStringLiteral("n-deleted"), .groupId = QStringLiteral("g1"), .usn = 6, .dirty = 0, .expunged = 1});
    addNote({.id = QStringLiteral("n-kept"), .groupId = QStringLiteral("g2"), .usn = 0});
    testenv::LogCapture log;
    MemoSyncEvents events;

    // The count is of groups deleted. The two notes that were ungrouped on the way are not part of
    // it.
    EXPECT_EQ(repair(S::repairCloudDeletedLocalMemoGroups), 1);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_group WHERE id='g1'")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_group WHERE id='g2'")), 1);
    // The live notes go up without a group; the deleted one keeps what it had.
    EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(id||'='||groupId||'/'||dirty, ' ') FROM "
                                       "(SELECT * FROM memo_note ORDER BY id)")),
              QStringLiteral("n-clean=/1 n-deleted=g1/0 n-dirty=/1 n-kept=g2/1"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("检测到云端已删除本地旧备忘录分组，上传前已清理本地分组和子数据: groupId=g1")));
    EXPECT_TRUE(log.contains(QStringLiteral("已清理1个云端已删除的本地旧备忘录分组，避免旧设备重新上传已删除数据")));
    EXPECT_TRUE(events.errors().isEmpty());
}

// Each case puts a row with id x on the device, with work the cloud has not seen, while x is
// deleted in the cloud. The repair must neither lose that work nor push it under the deleted id,
// so the row lives on under another id with the preserved suffix.
TEST_F(MemoRepair, UnpushedWorkUnderACloudDeletionSurvivesAsAKeptCopy)
{
    struct Case {
        const char *name;
        SyncPushStep step;
        // The seed takes the fixture as an argument so that the table can be built first and each
        // case can fill the database later, after the loop has emptied it.
        std::function<void(MemoSyncTest &)> seed;
        // This holds the query that reads the text, not the text itself, because the copy exists
        // only after the repair has run.
        QString copy; // the name or title of the kept copy
    };
    const QList<Case> cases = {
        {"a changed group", S::repairCloudDeletedLocalMemoGroups,
         [](MemoSyncTest &t) {
             // usn 3 with dirty 1 means synced once and changed since, which is the state that
             // needs a copy. The note below is clean, yet it must follow its group to the new id.
             t.addGroup(QStringLiteral("x"), 3, 1, 0, QStringLiteral("旧分组"));
             t.addNote({.id = QStringLiteral("n1"), .groupId = QStringLiteral("x"), .usn = 4, .dirty = 0});
         },
         QStringLiteral("SELECT name FROM memo_group")},
        {"a changed note", S::repairCloudDeletedLocalMemoNotes,
         [](MemoSyncTest &t) { t.addNote({.id = QStringLiteral("x"), .title = QStringLiteral("旧条目"), .usn = 3}); },
         QStringLiteral("SELECT title FROM memo_note")},
        {"a note with a changed image", S::repairCloudDeletedLocalMemoNotes,
         [](MemoSyncTest &t) {
             // The note itself is clean and would be deleted if it were judged alone. The image
             // under it is dirty by default, so the step has to look at the children before it
             // decides.
             t.addNote({.id = QStringLiteral("x"), .title = QStringLiteral("旧条目"), .usn = 3, .dirty = 0});
             t.addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("x"), .usn = 4});
         },
         QStringLiteral("SELECT title FROM memo_note")},
        {"the same note met by its image", S::repairOrphanMemoAssets,
         [](MemoSyncTest &t) {
             // The rows are the same as in the case before, but the orphan image step meets them
             // first. The image has a local parent, so this step must also ask whether that parent
             // is still alive in the cloud, and then reach the same result.
             t.addNote({.id = QStringLiteral("x"), .title = QStringLiteral("旧条目"), .usn = 3, .dirty = 0});
             t.addAsset({.id = QStringLiteral("a1"), .noteId = QStringLiteral("x"), .usn = 4});
         },
         QStringLiteral("SELECT title FROM memo_note")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one database and the id x. A copy left by the case before would be found
        // by the next query and could make it pass wrongly.
        for (const char *table : {"memo_group", "memo_note", "memo_asset"})
            testenv::await(TBBase(WriterSession::capture())
                               .rawDelete(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table))));
        // The group step asks about groups. The other two steps, the image step included, ask
        // about notes, since a note is the parent of an image.
        const QString kind = c.step == S::repairCloudDeletedLocalMemoGroups ? QStringLiteral("memoGroup")
                                                                             : QStringLiteral("memoNote");
        records->remove(kUser, kind, QStringLiteral("x"));
        c.seed(*this);
        MemoSyncEvents events;
        EXPECT_EQ(repair(c.step), 0) << "the copy is not a row the repair deleted";
        EXPECT_TRUE(queryText(c.copy).endsWith(kPreserved)) << queryText(c.copy).toStdString();
        // x is a group in one case and a note in the others, so the two counts are added:
        // whichever it was, nothing may be left under the old id.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_group WHERE id='x'")) +
                      queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='x'")),
                  0);
        // What hung under the old id moved with the copy.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE groupId='x'")), 0);
        // An image still pointing at x would be an orphan as soon as the copy took another id.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset WHERE noteId='x'")), 0);
        EXPECT_TRUE(events.errors().isEmpty());
    }
}

// One run meets every kind of parent: gone everywhere, live only in the cloud, blank, and deleted
// here but live there. Only the note that loses its group counts as repaired, so the result is 1
// although two groups are restored as well.
TEST_F(MemoRepair, AnOrphanNoteGetsItsGroupFromTheCloudOrGoesToNoGroup)
{
    // The usn is kept because the restored row must carry the service's number and dirty 0.
    // Otherwise it would look like a local change and be pushed back.
    const qint64 cloudUsn = putCloudGroup(QStringLiteral("g-cloud"), QStringLiteral("云端分组"));
    addNote({.id = QStringLiteral("n-lost"), .groupId = QStringLiteral("g-lost"), .usn = 8});
    addNote({.id = QStringLiteral("n-cloud"), .groupId = QStringLiteral("g-cloud"), .usn = 0});
    addNote({.id = QStringLiteral("n-cloud2"), .groupId = QStringLiteral("g-cloud"), .usn = 0});
    // Two spaces count as no group. The note is no orphan, so the step leaves the text as it is
    // and does not tidy it to an empty string.
    addNote({.id = QStringLiteral("n-blank"), .groupId = QStringLiteral("  "), .usn = 0});
    // A group deleted here but live in the cloud is overwritten with the cloud's row.
    const qint64 backUsn = putCloudGroup(QStringLiteral("g-back"), QStringLiteral("回来的分组"));
    // The local row is an unpushed deletion with an older usn. A live note still needs the group,
    // so the cloud's name, number and flags replace all of it, and the deletion is dropped.
    addGroup(QStringLiteral("g-back"), 2, 1, 1, QStringLiteral("已删除的分组"));
    addNote({.id = QStringLiteral("n-back"), .groupId = QStringLiteral("g-back"), .usn = 0});
    testenv::LogCapture log;

    EXPECT_EQ(repair(S::repairOrphanMemoNotes), 1);
    EXPECT_EQ(queryText(QStringLiteral("SELECT name||'/'||usn||'/'||dirty||'/'||expunged FROM memo_group "
                                       "WHERE id='g-back'")),
              QStringLiteral("回来的分组/%1/0/0").arg(backUsn));
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM memo_note WHERE id='n-back'")), QStringLiteral("g-back"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty FROM memo_note WHERE id='n-lost'")),
              QStringLiteral("/1"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT name||'/'||usn||'/'||dirty||'/'||expunged FROM memo_group "
                                       "WHERE id='g-cloud'")),
              QStringLiteral("云端分组/%1/0/0").arg(cloudUsn));
    // Both notes keep their groupId: bringing the parent back repairs them without a write to
    // their own rows.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE groupId='g-cloud'")), 2);
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM memo_note WHERE id='n-blank'")), QStringLiteral("  "));
    // The line names g-lost, which the row no longer holds after the repair, so the old groupId
    // has to be at hand when the line is written.
    EXPECT_TRUE(log.contains(QStringLiteral("检测到孤儿备忘录条目，已改为未分组并继续同步: noteId=n-lost, groupId=g-lost, usn=8")));
    // This text is also the beginning of what a line for n-cloud2 would say. One match for both
    // notes shows that the second one finds the group already restored.
    EXPECT_EQ(log.matching(QStringLiteral("已恢复孤儿备忘录条目的父分组，继续上传条目: noteId=n-cloud")).size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("已修复1条孤儿备忘录条目，避免上传条目时因父分组不存在失败")));
}

// Three images cover the three outcomes: the parent is restored, the row vanishes, or the row
// becomes a deletion to push. The count of 2 is for the erased ones; a-back only got its parent
// back.
TEST_F(MemoRepair, AnOrphanImageGetsItsNoteBackOrIsErased)
{
    // A note that lives only in the cloud comes back with its group first.
    putCloudGroup(QStringLiteral("g-cloud"));
    const qint64 noteUsn = putCloudNote(QStringLiteral("n-cloud"), QStringLiteral("g-cloud"), QStringLiteral("云端条目"));
    addAsset({.id = QStringLiteral("a-back"), .noteId = QStringLiteral("n-cloud"), .usn = 0});
    addAsset({.id = QStringLiteral("a-new"), .noteId = QStringLiteral("n-gone"), .usn = 0, .qiniuKey = {},
              .localPath = QStringLiteral("memo/n-gone/a-new.png")});
    addAsset({.id = QStringLiteral("a-synced"), .noteId = QStringLiteral("n-gone"), .usn = 9});
    testenv::LogCapture log;

    EXPECT_EQ(repair(S::repairOrphanMemoAssets), 2);
    EXPECT_EQ(queryText(QStringLiteral("SELECT title||'/'||groupId||'/'||usn||'/'||dirty FROM memo_note "
                                       "WHERE id='n-cloud'")),
              QStringLiteral("云端条目/g-cloud/%1/0").arg(noteUsn));
    // The note's group was not on the device either. Had it not come along, the restored note
    // would itself be an orphan.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_group WHERE id='g-cloud'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM memo_asset WHERE id='a-back'")),
              QStringLiteral("0/1"));
    // Never synced: the row goes and nothing is left to push. Synced: a deletion to push.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset WHERE id='a-new'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT status||'/'||expunged||'/'||dirty FROM memo_asset WHERE id='a-synced'")),
              QStringLiteral("2/1/1"));
    // The time of deletion has to be set together with the flags, since this row stays behind to
    // be pushed as a deletion.
    EXPECT_GT(queryInt(QStringLiteral("SELECT deletedAt FROM memo_asset WHERE id='a-synced'")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("已恢复孤儿备忘录资源的父条目，继续上传资源: assetId=a-back, noteId=n-cloud")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("检测到孤儿备忘录资源，已转为彻底删除并交给云同步清理: assetId=a-synced, noteId=n-gone, usn=9")));
    EXPECT_TRUE(log.contains(QStringLiteral("已修复2条孤儿备忘录资源，避免上传资源时因父条目不存在失败")));
    // The repair only reads from the service. Restored rows are clean, and the deletion of
    // a-synced waits for the later push of images.
    for (const fake::Request &request : service->requests()) EXPECT_FALSE(request.path.contains(QStringLiteral("push")));
}

// A blank parent means something else for an image than for a note: a note may live without a
// group, but an image has no place without a note. An empty id and a single space are treated
// alike.
TEST_F(MemoRepair, AnImageWithoutANoteIdIsErasedWithoutAsking)
{
    addAsset({.id = QStringLiteral("a-new"), .noteId = {}, .usn = 0});
    addAsset({.id = QStringLiteral("a-synced"), .noteId = QStringLiteral(" "), .usn = 4});
    EXPECT_EQ(repair(S::repairOrphanMemoAssets), 2);
    // a-new carries a storage key by default, yet its row goes completely. The usn of 0 decides
    // this, not the key.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset WHERE id='a-new'")), 0);
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM memo_asset WHERE id='a-synced'")),
              QStringLiteral("1/1"));
    // A blank id cannot name a record, so there is nothing to look up, and the outcome does not
    // depend on the network.
    EXPECT_TRUE(service->requests().isEmpty());
}

// An unreadable list is not the same as an empty one. If a failed read were taken for "not there",
// every candidate below would be deleted, ungrouped or erased because of a passing fault.
TEST_F(MemoRepair, WhenTheCloudCannotBeReadNothingChangesAndThePushGoesOn)
{
    struct Case {
        const char *name;
        std::function<void(fake::SyncRecords::Faults &)> fault;
        QString reason;
        // The stalled page ends with 200: the service answered normally, and it is the reader that
        // notices the cursor standing still.
        int lastStatus;
    };
    const QList<Case> cases = {
        {"the service is unavailable",
         [](fake::SyncRecords::Faults &f) {
             f.unavailablePullKinds = {QStringLiteral("memoGroup"), QStringLiteral("memoNote")};
         },
         QString(), 503},
        {"a full page does not move on",
         [](fake::SyncRecords::Faults &f) {
             f.stalePageKinds = {QStringLiteral("memoGroup"), QStringLiteral("memoNote")};
         },
         QString::fromUtf8(SyncRepairMemos::kStalledPage), 200},
    };
    // Full pages, so that a page that ignores the cursor is met again.
    for (int i = 0; i < 100; ++i) {
        // A page holds 100 rows. With 99 the first page would be short and would end the read, so
        // the stalled cursor would not show.
        putCloudGroup(QStringLiteral("other-group-%1").arg(i));
        putCloudNote(QStringLiteral("other-note-%1").arg(i));
    }
    // Each of the four steps gets a parent to ask about that the cloud does not hold. With a
    // readable list each of these rows would be changed, so an unchanged snapshot means something.
    addGroup(QStringLiteral("g-synced"), 3, 0);
    addNote({.id = QStringLiteral("n-orphan"), .groupId = QStringLiteral("g-lost"), .usn = 4});
    addNote({.id = QStringLiteral("n-synced"), .groupId = QStringLiteral("g-synced"), .usn = 5});
    addAsset({.id = QStringLiteral("a-orphan"), .noteId = QStringLiteral("n-gone"), .usn = 6});
    // One snapshot serves both cases, since the first must leave the tables as it found them.
    const QString before = memoTables();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        records->faults = {};
        c.fault(records->faults);
        testenv::LogCapture log;
        MemoSyncEvents events;
        // The steps go through the push dispatch here rather than through repair(), because the
        // point is whether the push continues, and because the tries after a 503 wait on the
        // virtual clock.
        for (const S step : {S::repairCloudDeletedLocalMemoGroups, S::repairCloudDeletedLocalMemoNotes,
                             S::repairOrphanMemoNotes, S::repairOrphanMemoAssets})
            EXPECT_TRUE(runPushStep(step, log)) << syncPushStepName(step).toStdString();
        EXPECT_EQ(memoTables(), before);
        EXPECT_TRUE(events.errors().isEmpty());
        EXPECT_EQ(engine()->lastHttpStatus(), c.lastStatus);
        // These four lines belong to the four steps in turn: a deleted group, an orphan note's
        // group, a deleted note, and an orphan image's note. Each names the parent that stayed
        // undecided.
        EXPECT_TRUE(log.contains(QStringLiteral("查询云端备忘录父分组失败: groupId=g-synced, message=") + c.reason));
        EXPECT_TRUE(log.contains(QStringLiteral("查询云端备忘录父分组失败: groupId=g-lost, message=") + c.reason));
        EXPECT_TRUE(log.contains(QStringLiteral("查询云端备忘录父条目失败: noteId=n-synced, message=") + c.reason));
        EXPECT_TRUE(log.contains(QStringLiteral("查询云端备忘录父条目失败: noteId=n-gone, message=") + c.reason));
    }
}

// Asking for each parent separately would cost three pages for each of three parents, nine
// requests in a step. The pull count of 3 shows that one read of the list answers them all.
TEST_F(MemoRepair, EachStepReadsACloudListOnceForAllItsParents)
{
    for (int i = 0; i < 250; ++i) {
        putCloudGroup(QStringLiteral("cloud-group-%1").arg(i));
        putCloudNote(QStringLiteral("cloud-note-%1").arg(i));
    }
    for (int i = 0; i < 3; ++i) {
        addGroup(QStringLiteral("g-deleted-%1").arg(i), 10 + i, 0);
        // The first step ungroups these notes, and the second keeps them as copies because they
        // are dirty. By the third step they have no group to look for.
        addNote({.id = QStringLiteral("n-in-deleted-%1").arg(i), .groupId = QStringLiteral("g-deleted-%1").arg(i),
                 .usn = 20 + i, .dirty = 1});
        // With usn 0 these notes are no candidates of the second step, so they reach the third
        // unchanged and make up its count of 3.
        addNote({.id = QStringLiteral("n-orphan-%1").arg(i), .groupId = QStringLiteral("g-lost-%1").arg(i), .usn = 0});
        addAsset({.id = QStringLiteral("a-orphan-%1").arg(i), .noteId = QStringLiteral("n-gone-%1").arg(i), .usn = 0});
    }
    // 250 rows: pages of 100, 100 and 50.
    const struct {
        S step;
        const char *kind;
        int repaired;
    } steps[] = {
        {S::repairCloudDeletedLocalMemoGroups, "memoGroup", 3},
        // Their notes are dirty: kept as copies, none deleted.
        {S::repairCloudDeletedLocalMemoNotes, "memoNote", 0},
        {S::repairOrphanMemoNotes, "memoGroup", 3},
        {S::repairOrphanMemoAssets, "memoNote", 3},
    };
    // The steps run in this order on one database, and later counts rest on what earlier steps
    // did. Moving an entry changes the expected numbers.
    for (const auto &s : steps) {
        SCOPED_TRACE(syncPushStepName(s.step).toStdString());
        const QString kind = QString::fromLatin1(s.kind);
        const int before = records->pullCount(kind);
        EXPECT_EQ(repair(s.step), s.repaired);
        // Each kind is read by two steps, so only the growth is compared. Three new pages every
        // time show that a step reads the list afresh and does not reuse an earlier step's answer.
        EXPECT_EQ(records->pullCount(kind) - before, 3);
    }
}

// Only a successful read may be remembered within a step. If the failure were kept too, one bad
// answer would leave every later note of the step undecided.
TEST_F(MemoRepair, AFailedReadIsTriedAgainForTheNextParent)
{
    putCloudGroup(QStringLiteral("g-a"));
    putCloudGroup(QStringLiteral("g-b"));
    addNote({.id = QStringLiteral("n-a"), .groupId = QStringLiteral("g-a"), .usn = 0});
    // A second note under g-a is needed to see whether the same question is asked again after its
    // first answer failed.
    addNote({.id = QStringLiteral("n-a2"), .groupId = QStringLiteral("g-a"), .usn = 0});
    addNote({.id = QStringLiteral("n-b"), .groupId = QStringLiteral("g-b"), .usn = 0});
    // The notes come newest first: n-a, n-a2, n-b.
    for (const auto &[id, at] : {std::pair{"n-a", 3}, std::pair{"n-a2", 2}, std::pair{"n-b", 1}})
        testenv::await(TBBase(WriterSession::capture())
                           .rawUpdate(QStringLiteral("UPDATE memo_note SET updatedAt=? WHERE id=?"),
                                      core::sqlArgs(at, QString::fromLatin1(id))));
    // Only the first read of the group list fails.
    int reads = 0;
    // The handler counts through a reference to the local variable, so the counter must outlive
    // the requests; after the first call it hands over to the normal records.
    service->route("GET", QStringLiteral("/app/sync/pull/memoGroup"), [this, &reads](const fake::Request &r) {
        if (++reads == 1) return fake::Reply::envelope(500, QStringLiteral("服务器繁忙"));
        return records->pullReply(r, QStringLiteral("memoGroup"));
    });
    testenv::LogCapture log;
    // Zero means that no note was ungrouped. Restored groups are not counted, and neither is the
    // undecided n-a.
    EXPECT_EQ(repair(S::repairOrphanMemoNotes), 0);
    // n-a stayed undecided and was not remembered: n-a2 asked again and brought g-a back;
    // g-b came from the same read.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(id, ' ') FROM (SELECT id FROM memo_group ORDER BY id)")),
              QStringLiteral("g-a g-b"));
    // n-a was skipped and kept its groupId, and it is whole again in the end because n-a2 restored
    // the group they share.
    EXPECT_EQ(queryText(QStringLiteral("SELECT group_concat(id||'='||groupId, ' ') FROM (SELECT * FROM memo_note "
                                       "ORDER BY id)")),
              QStringLiteral("n-a=g-a n-a2=g-a n-b=g-b"));
    EXPECT_TRUE(log.contains(QStringLiteral("查询云端备忘录父分组失败: groupId=g-a, message=服务器繁忙")));
}

// All changes of a step go into the database as one unit. Half a repair could leave notes
// ungrouped beside parents that were not restored, so one refused row must undo the restored
// groups and the other notes too.
TEST_F(MemoRepair, ManyOrphansAreWrittenTogetherAndAFailedWriteChangesNoneOfThem)
{
    // Thirty orphan notes (a third under groups the cloud still holds) and thirty orphan
    // images (a third under notes the cloud still holds, each with its group).
    for (int i = 0; i < 10; ++i) {
        putCloudGroup(QStringLiteral("g-cloud-%1").arg(i), QStringLiteral("云端分组%1").arg(i));
        putCloudNote(QStringLiteral("n-cloud-%1").arg(i), QStringLiteral("g-cloud-%1").arg(i),
                     QStringLiteral("云端条目%1").arg(i));
    }
    for (int i = 0; i < 30; ++i) {
        // Every third row has a live parent in the cloud: i = 6 gives g-cloud-2, while i = 7 gives
        // g-lost-7. That makes 10 rows to restore and 20 to change.
        const QString group = i % 3 == 0 ? QStringLiteral("g-cloud-%1").arg(i / 3) : QStringLiteral("g-lost-%1").arg(i);
        addNote({.id = QStringLiteral("n-%1").arg(i), .groupId = group, .usn = i});
        const QString note = i % 3 == 0 ? QStringLiteral("n-cloud-%1").arg(i / 3) : QStringLiteral("n-lost-%1").arg(i);
        // The numbers start at 40, so no image has usn 0. Erased images therefore stay as
        // deletions to push and can still be read in the loop at the end.
        addAsset({.id = QStringLiteral("a-%1").arg(i), .noteId = note, .usn = 40 + i});
    }
    const QString before = memoTables();

    // A write that fails half-way through: every row stays as it was, nothing is
    // counted or logged as repaired, and the rows go up unchanged.
    exec(QStringLiteral("CREATE TRIGGER fail_note BEFORE UPDATE ON memo_note WHEN NEW.id='n-17' "
                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    // 17 is not divisible by 3, so a-17 is a row the step must update; a row with a restored
    // parent would not fire the trigger. ABORT undoes just the failing statement in SQLite, so the
    // other rows stay unchanged only if a transaction holds them all.
    exec(QStringLiteral("CREATE TRIGGER fail_asset BEFORE UPDATE ON memo_asset WHEN NEW.id='a-17' "
                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    {
        testenv::LogCapture log;
        EXPECT_EQ(repair(S::repairOrphanMemoNotes), 0);
        EXPECT_EQ(repair(S::repairOrphanMemoAssets), 0);
        EXPECT_EQ(memoTables(), before);
        // The repair lines may be written only once the changes are stored. Logged row by row,
        // they would report repairs that were then rolled back.
        EXPECT_TRUE(log.matching(QStringLiteral("检测到孤儿备忘录")).isEmpty());
        EXPECT_TRUE(log.matching(QStringLiteral("已恢复孤儿备忘录")).isEmpty());
    }

    // Once the disk is well, one pass repairs them all, as one row at a time would.
    exec(QStringLiteral("DROP TRIGGER fail_note"));
    exec(QStringLiteral("DROP TRIGGER fail_asset"));
    testenv::LogCapture log;
    // Ten of the thirty notes got their groups back and are not counted, which leaves 20.
    EXPECT_EQ(repair(S::repairOrphanMemoNotes), 20);
    EXPECT_EQ(repair(S::repairOrphanMemoAssets), 20);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const QString note = QStringLiteral("n-%1").arg(i), image = QStringLiteral("a-%1").arg(i);
        if (i % 3 == 0) {
            // The note keeps its group, and dirty is still 1 as seeded, so it goes up as the
            // change it already was.
            EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty FROM memo_note WHERE id=?"), core::sqlArgs(note)),
                      QStringLiteral("g-cloud-%1/1").arg(i / 3));
            EXPECT_EQ(queryText(QStringLiteral("SELECT dirty||'/'||expunged FROM memo_group WHERE id=?"),
                                core::sqlArgs(QStringLiteral("g-cloud-%1").arg(i / 3))),
                      QStringLiteral("0/0"));
            EXPECT_EQ(queryText(QStringLiteral("SELECT title||'/'||dirty FROM memo_note WHERE id=?"),
                                core::sqlArgs(QStringLiteral("n-cloud-%1").arg(i / 3))),
                      QStringLiteral("云端条目%1/0").arg(i / 3));
            EXPECT_EQ(queryText(QStringLiteral("SELECT expunged FROM memo_asset WHERE id=?"), core::sqlArgs(image)),
                      QStringLiteral("0"));
        } else {
            EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty FROM memo_note WHERE id=?"), core::sqlArgs(note)),
                      QStringLiteral("/1"));
            EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM memo_asset WHERE id=?"), core::sqlArgs(image)),
                      QStringLiteral("1/1"));
        }
    }
    EXPECT_EQ(log.matching(QStringLiteral("检测到孤儿备忘录条目，已改为未分组并继续同步")).size(), 20);
    // Each of the ten restored images has a note of its own, so there is one line for each. With a
    // shared note there could be fewer.
    EXPECT_EQ(log.matching(QStringLiteral("已恢复孤儿备忘录资源的父条目")).size(), 10);
    EXPECT_TRUE(log.contains(QStringLiteral("已修复20条孤儿备忘录资源，避免上传资源时因父条目不存在失败")));
}
