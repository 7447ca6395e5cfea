// The pushes of character groups, characters, relations and foreshadows against the
// fake service's conflict rules, on a real account database.

#include "writing_push_support.h"

#include "data/sync/relation_sync_conflict.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_push_characters.h"
#include "entity/character/book_character_relation_entity.h"

using conflicttest::RelationRow;
using conflicttest::WritingPushTest;

namespace {

// Adds to the fixture what these tests share: the expected name of a preserved copy, a look at the
// cloud's records, and a count of the memo notes in which replaced texts are backed up.
class WritingPush : public WritingPushTest {
protected:
    // Built from the production suffix, so a change of its wording does not break the tests.
    static QString kept(const QString &name) { return name + QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix); }

    // A missing record comes back as JSON null. Indexing that temporary with a key gives null
    // again, so a comparison on a field fails as an ordinary expectation instead of crashing.
    nlohmann::ordered_json cloud(const QString &kind, const QString &id)
    {
        const auto found = records->record(kUser, kind, id);
        return found ? *found : nlohmann::ordered_json();
    }

    // A cloud relation of the pair, as the service would hold it.
    qint64 putCloudRelation(const RelationRow &row)
    {
        // Returns the usn the service gave the record, which a test can put on a local row to make
        // it count as uploaded. The times are 900, earlier than the 1000 of local relations.
        return records->put(kUser, QStringLiteral("characterRelation"),
                            {{"id", row.id.toStdString()}, {"bookId", row.bookId.toStdString()},
                             {"characterAId", row.a.toStdString()}, {"characterBId", row.b.toStdString()},
                             {"aToBLabel", row.aToB.toStdString()}, {"bToALabel", row.bToA.toStdString()},
                             {"description", row.description.toStdString()}, {"color", "#3366ff"}, {"dirty", 0},
                             {"expunged", 0}, {"createdAt", 900}, {"updatedAt", 900}, {"deletedAt", 0}});
    }

    // The condition "1" is true for every row, so this counts the whole table.
    int memoNotes() { return int(count(QStringLiteral("memo_note"), QStringLiteral("1"))); }
};

// One kind of the family, as the table-driven cases see it.
struct WritingKindCase {
    // The service's name for the kind: it keys `records` and ends the push path that pushes()
    // looks for. The table below is the local side of the same kind.
    const char *kind;
    SyncPushStep step;
    const char *table;
    const char *conflictText;
};

// The first test pairs entry i with ids[i], so the order here (group, character, relation,
// foreshadow) must match that list.
const WritingKindCase kWritingKinds[] = {
    {"characterGroup", SyncPushStep::pushCharacterGroup, "book_character_group", SyncPushCharacters::kGroupConflict},
    {"character", SyncPushStep::pushCharacter, "book_character", SyncPushCharacters::kCharacterConflict},
    {"characterRelation", SyncPushStep::pushCharacterRelation, "book_character_relation",
     SyncPushCharacters::kRelationConflict},
    {"foreshadow", SyncPushStep::pushForeshadow, "book_foreshadow", SyncPushCharacters::kForeshadowConflict},
};

} // namespace

// A conflict the push cannot settle (one naming no row, one that comes back) leaves the
// row behind: dirty, counted in the run's ending, no error of its own, and the push of
// the kind (and the run after it) goes on.
TEST_F(WritingPush, NothingDirtyAsksNothingAndAConflictWithoutIdOrSeenTwiceLeavesTheRowBehind)
{
    // Runs before any row is added, since one dirty row of a kind would already cause a request.
    for (const WritingKindCase &k : kWritingKinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_TRUE(push(k.step));
        EXPECT_EQ(pushes(QString::fromLatin1(k.kind)), 0) << "nothing dirty: no request";
    }

    // One synced, edited row of each kind, whose cloud copy is newer.
    addGroup(QStringLiteral("g1"), 1, 1);
    // Like the other three rows, usn 1 with dirty 1: known to the service once, then edited here.
    addCharacter(QStringLiteral("c1"), QString(), 1, 1);
    addRelation({.id = QStringLiteral("r1"), .usn = 1});
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("本机笔记"), 1, 1);
    // Same order as kWritingKinds; the loops below use one index for both.
    const QStringList ids = {QStringLiteral("g1"), QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("f1")};
    // Two puts per id leave the cloud at a later version than the one the local row is based on,
    // so each upload is refused as stale.
    for (int i = 0; i < 4; ++i) {
        // The version this device started from, then another device's.
        for (const char *name : {"本机", "云端"})
            records->put(kUser, QString::fromLatin1(kWritingKinds[i].kind),
                         {{"id", ids[i].toStdString()}, {"bookId", "b1"}, {"name", name}, {"note", name},
                          {"expunged", 0}, {"deletedAt", 0}});
    }

    // The service now reports a conflict without saying which row it is about, so the push has
    // nothing to settle.
    records->conflictFaults.withoutConflictId = true;
    for (int i = 0; i < 4; ++i) {
        const WritingKindCase &k = kWritingKinds[i];
        SCOPED_TRACE(k.kind);
        events.clear();
        // The engine's counter runs on from one kind to the next, so the difference is taken: one
        // skipped row per push.
        const int skipped = engine().skippedRowCount();
        EXPECT_TRUE(push(k.step));
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_EQ(engine().skippedRowCount() - skipped, 1);
        // Reads usn and dirty as one text. "1/1" shows that the row neither took the cloud's usn
        // nor lost its pending edit.
        EXPECT_EQ(text(QStringLiteral("SELECT usn||'/'||dirty FROM %1 WHERE id='%2'").arg(QString::fromLatin1(k.table), ids[i])),
                  QStringLiteral("1/1"))
            << "no row changes";
    }

    // The same id again and again: settled once, then the row is left behind.
    records->conflictFaults.withoutConflictId = false;
    records->conflictFaults.conflictReason = QStringLiteral("云端数据已被锁定");
    for (int i = 0; i < 4; ++i) {
        const WritingKindCase &k = kWritingKinds[i];
        SCOPED_TRACE(k.kind);
        // Names just the current row, so the conflicts counted below belong to this kind's single
        // id.
        records->conflictFaults.alwaysConflicting = {ids[i]};
        events.clear();
        const int before = records->conflicts(QString::fromLatin1(k.kind));
        EXPECT_TRUE(push(k.step));
        // The first conflict is settled and the row sent again; the second, on the same id, ends
        // the attempts. A higher number would mean the push keeps retrying a row the service will
        // not accept.
        EXPECT_EQ(records->conflicts(QString::fromLatin1(k.kind)) - before, 2);
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_EQ(text(QStringLiteral("SELECT dirty FROM %1 WHERE id='%2'").arg(QString::fromLatin1(k.table), ids[i])),
                  QStringLiteral("1"))
            << "the local content is still waiting for upload";
    }
}

// Follows one stale edit through the whole settlement: refused once, sent again on the cloud's
// usn, accepted, and the overwritten cloud text saved in a memo note.
TEST_F(WritingPush, AStaleForeshadowTakesTheCloudUsnAndTheServiceEndsWithTheLocalText)
{
    // The order of these three steps makes the conflict: the base version goes up, the local edit
    // is stored on its usn, and then another device's put moves the cloud past it.
    const qint64 baseUsn = records->put(kUser, QStringLiteral("foreshadow"),
                                        {{"id", "f1"}, {"bookId", "b1"}, {"title", "玉佩"}, {"note", "最初的伏笔"},
                                         {"status", 0}, {"expunged", 0}, {"deletedAt", 0}});
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("本机写的伏笔"), baseUsn, 1);
    const qint64 cloudUsn = records->put(kUser, QStringLiteral("foreshadow"),
                                         {{"id", "f1"}, {"bookId", "b1"}, {"title", "玉佩"}, {"note", "另一台设备"},
                                          {"status", 0}, {"expunged", 0}, {"deletedAt", 0}});

    ASSERT_TRUE(push(SyncPushStep::pushForeshadow));
    // One refusal, so the second upload was accepted.
    EXPECT_EQ(records->conflicts(QStringLiteral("foreshadow")), 1);
    EXPECT_EQ(cloud(QStringLiteral("foreshadow"), QStringLiteral("f1"))["note"], "本机写的伏笔");
    // Greater than cloudUsn and not equal to it: the accepted upload got a usn of its own, and
    // that is what the local row must hold at the end.
    EXPECT_GT(text(QStringLiteral("SELECT usn FROM book_foreshadow WHERE id='f1'")).toLongLong(), cloudUsn);
    EXPECT_EQ(text(QStringLiteral("SELECT dirty FROM book_foreshadow WHERE id='f1'")), QStringLiteral("0"));
    EXPECT_TRUE(errors().isEmpty());
    // The other device's note it replaced is kept, in a memo note waiting for upload.
    ASSERT_EQ(memoNotes(), 1);
    // Title and status are the same on both sides, so the note is the one field listed.
    EXPECT_EQ(text(QStringLiteral("SELECT plainText FROM memo_note")),
              QStringLiteral("伏笔「玉佩」在另一台设备上的修改已被本机的修改替换，云端版本中不同的内容如下：\n备注：另一台设备\n"));
    // Just the start of the title is compared; what follows the opening words for the cloud
    // version is left open.
    EXPECT_TRUE(text(QStringLiteral("SELECT title FROM memo_note")).startsWith(QStringLiteral("伏笔「玉佩」（云端版本 ")));
    EXPECT_EQ(text(QStringLiteral("SELECT dirty FROM memo_note")), QStringLiteral("1"));
}

// The rows are given times 3000, 2000 and 1000 with books b1, b2 and b1, so the test can tell
// upload order and repeated notices apart.
TEST_F(WritingPush, ForeshadowsOfTwoBooksInOneUploadTellEachBookOnce)
{
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("一"), 0, 1, 3000);
    addForeshadow(QStringLiteral("f2"), QStringLiteral("b2"), QStringLiteral("二"), 0, 1, 2000);
    addForeshadow(QStringLiteral("f3"), QStringLiteral("b1"), QStringLiteral("三"), 0, 1, 1000);

    ASSERT_TRUE(push(SyncPushStep::pushForeshadow));
    EXPECT_EQ(pushes(QStringLiteral("foreshadow")), 1);
    // Three rows but two entries: f3 belongs to b1, which f1 has already announced. The list has
    // one entry per event, so a second notice for b1 would show up here.
    EXPECT_EQ(foreshadowBooks, (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    const auto body = service->requests().last().json();
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0]["id"], "f1") << "newest change first";
    // addForeshadow writes no user, so the id in the body has to come from the account during the
    // push.
    EXPECT_EQ(body[0]["userId"], kUser);
    EXPECT_EQ(count(QStringLiteral("book_foreshadow"), QStringLiteral("dirty=1")), 0);
}

// When the cloud has deleted a group that is edited here, the local state decides. An erased or
// trashed group simply goes; a live one is kept as a copy under a new id, because the old id is
// dead in the cloud.
TEST_F(WritingPush, AGroupTheCloudDeletedIsRemovedWhenErasedOrTrashedHereAndKeptWhileLive)
{
    struct Case {
        const char *id;
        int expunged;
        qint64 deletedAt;
        bool keptCopy;
    };
    // Erased means expunged 1, trashed means a deletedAt with expunged 0, and live means both are
    // zero.
    const Case cases[] = {{"erased", 1, 5000, false}, {"trashed", 0, 5000, false}, {"live", 0, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        addGroup(id, 2, 1, c.expunged, c.deletedAt, QStringLiteral("反派"));
        // The member starts clean with dirty 0, so the dirty=1 expected further down can only come
        // from the push that took it out of its group.
        addCharacter(id + QStringLiteral("-member"), id, 2, 0);
        // Put and then erase, so the service knows the id as deleted and not as one it has never
        // seen.
        records->put(kUser, QStringLiteral("characterGroup"), {{"id", c.id}, {"bookId", "b1"}, {"name", "反派"}});
        records->erase(kUser, QStringLiteral("characterGroup"), id);
        // Each case starts with an empty list; otherwise a replacement heard earlier would be
        // mistaken for this one's.
        heard.clear();
        listenAsView();

        ASSERT_TRUE(push(SyncPushStep::pushCharacterGroup));
        // Holds for the live group as well, since its copy is stored under another id.
        EXPECT_EQ(count(QStringLiteral("book_character_group"), QStringLiteral("id='%1'").arg(id)), 0);
        const QString memberGroup =
            text(QStringLiteral("SELECT groupId FROM book_character WHERE id='%1-member'").arg(id));
        if (!c.keptCopy) {
            EXPECT_EQ(memberGroup, QString()) << "the members stay, without a group";
            EXPECT_EQ(text(QStringLiteral("SELECT dirty FROM book_character WHERE id='%1-member'").arg(id)),
                      QStringLiteral("1"));
            // With no copy made there is no new id to tell open views about.
            EXPECT_TRUE(heard.isEmpty());
            continue;
        }
        ASSERT_EQ(heard.size(), 1);
        // The event maps old ids to new ones by kind; this is how a view showing the old group
        // finds the copy.
        const QString newId = heard.front().replacementsFor(QStringLiteral("characterGroup")).value(id);
        ASSERT_FALSE(newId.isEmpty());
        EXPECT_EQ(memberGroup, newId) << "the members follow the kept copy";
        EXPECT_EQ(text(QStringLiteral("SELECT name FROM book_character_group WHERE id='%1'").arg(newId)),
                  kept(QStringLiteral("反派")));
        // Found in the cloud after a single push call, so the copy is made and uploaded within the
        // same step.
        EXPECT_EQ(cloud(QStringLiteral("characterGroup"), newId)["name"], kept(QStringLiteral("反派")).toStdString())
            << "the copy went up as new";
        EXPECT_TRUE(toasts.contains(QString::fromUtf8(SyncUtil::kPreservedCopyToast)));
    }
    EXPECT_TRUE(errors().isEmpty());
}

// The same choice for a character, which also has relations and mentions: they are removed with a
// trashed character and moved to the new id of a live one.
TEST_F(WritingPush, ACharacterTheCloudDeletedTakesItsRelationsAndMentionsOrIsKeptWithThem)
{
    struct Case {
        const char *id;
        qint64 deletedAt;
        bool keptCopy;
    };
    // The order matters: the trashed case counts all mentions in the table and relies on no
    // earlier case having left some behind.
    const Case cases[] = {{"trashed", 5000, false}, {"live", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        // Both cases use book b1, so its scan row is replaced; the scanStatus 2 left by the first
        // case would otherwise still be there in the second.
        exec(QStringLiteral("DELETE FROM character_scan_meta"));
        insert(QStringLiteral("character_scan_meta"),
               {{"bookId", QStringLiteral("b1")}, {"activeGeneration", 1}, {"targetGeneration", 1},
                {"matcherHash", QStringLiteral("m")}, {"scanStatus", 0}, {"totalChapters", 4},
                {"scannedChapters", 4}, {"lastScanAt", 1000}});
        addCharacter(id, QString(), 2, 1, 0, c.deletedAt, QStringLiteral("沈青"));
        addCharacter(id + QStringLiteral("-friend"), QString(), 2, 0);
        // The character is side A of one relation and side B of the other, so code that looks at
        // one column only would leave a relation behind.
        addRelation({.id = id + QStringLiteral("-r1"), .a = id, .b = id + QStringLiteral("-friend"), .usn = 2, .dirty = 0});
        addRelation({.id = id + QStringLiteral("-r2"), .a = id + QStringLiteral("-friend"), .b = id, .usn = 2, .dirty = 0});
        addMention(id, QStringLiteral("ch1"));
        addMention(id + QStringLiteral("-friend"), QStringLiteral("ch1"));
        records->put(kUser, QStringLiteral("character"), {{"id", c.id}, {"bookId", "b1"}, {"name", "沈青"}});
        records->erase(kUser, QStringLiteral("character"), id);
        heard.clear();
        listenAsView();

        ASSERT_TRUE(push(SyncPushStep::pushCharacter));
        EXPECT_EQ(count(QStringLiteral("book_character"), QStringLiteral("id='%1'").arg(id)), 0);
        // QString::arg fills both places of %1, so one call gives the condition for either side.
        const QString relations = QStringLiteral("characterAId='%1' OR characterBId='%1'");
        if (!c.keptCopy) {
            EXPECT_EQ(count(QStringLiteral("book_character_relation"), relations.arg(id)), 0);
            EXPECT_EQ(count(QStringLiteral("book_character_mention"), QStringLiteral("characterId='%1'").arg(id)), 0);
            // Two mentions were added and the one left is the friend's.
            EXPECT_EQ(count(QStringLiteral("book_character_mention"), QStringLiteral("1")), 1)
                << "other characters' mentions stay";
            // The status started at 0, so the 2 was set when the character's mentions were
            // removed.
            EXPECT_EQ(text(QStringLiteral("SELECT scanStatus FROM character_scan_meta WHERE bookId='b1'")),
                      QStringLiteral("2"))
                << "the book's mention scan is stale";
            continue;
        }
        ASSERT_EQ(heard.size(), 1);
        const QString newId = heard.front().replacementsFor(QStringLiteral("character")).value(id);
        ASSERT_FALSE(newId.isEmpty());
        EXPECT_EQ(text(QStringLiteral("SELECT name FROM book_character WHERE id='%1'").arg(newId)),
                  kept(QStringLiteral("沈青")));
        // Both relations, whichever side the character was on.
        EXPECT_EQ(count(QStringLiteral("book_character_relation"), relations.arg(newId)), 2)
            << "its relations follow the kept copy";
        EXPECT_EQ(count(QStringLiteral("book_character_mention"), QStringLiteral("characterId='%1'").arg(newId)), 1);
        EXPECT_FALSE(cloud(QStringLiteral("character"), newId).is_null()) << "the copy went up as new";
    }
    EXPECT_TRUE(errors().isEmpty());
}

// The service holds one relation per pair, so a local one for the same pair gives way to the
// cloud's. A memo note keeps the local texts, but only when they really differ.
TEST_F(WritingPush, ARelationPairTheCloudHoldsIsTakenOverAndDifferingTextsAreBackedUp)
{
    struct Case {
        const char *name;
        bool reversed;
        QString description;
        bool uploadedBefore;
        bool backup;
    };
    const Case cases[] = {
        {"reversed with swapped labels", true, QStringLiteral("师徒"), false, false},
        {"another description, never uploaded", false, QStringLiteral("宿敌"), false, true},
        {"another description, uploaded before", false, QStringLiteral("宿敌"), true, true},
    };
    int notes = 0;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case ids and characters of its own (x-1 and y-1, then x-2 and y-2), so a pair
        // from one case cannot conflict with another's.
        const QString tag = QString::number(++index);
        RelationRow mine{.id = QStringLiteral("local-") + tag, .a = QStringLiteral("x-") + tag,
                         .b = QStringLiteral("y-") + tag};
        RelationRow theirs = mine;
        theirs.id = QStringLiteral("cloud-") + tag;
        theirs.description = c.description;
        // Swapping characters and labels together says the same thing from the other side: x calls
        // y 师父 becomes y is called 师父 by x. It must therefore not count as a difference, and no
        // note is expected.
        if (c.reversed) {
            std::swap(theirs.a, theirs.b);
            std::swap(theirs.aToB, theirs.bToA);
        }
        putCloudRelation(theirs);
        if (c.uploadedBefore) {
            // Uploaded before, and edited since.
            mine.usn = putCloudRelation(mine);
        }
        addRelation(mine);

        ASSERT_TRUE(push(SyncPushStep::pushCharacterRelation));
        EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='%1'").arg(mine.id)), 0);
        EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='%1' AND dirty=0").arg(theirs.id)), 1)
            << "the cloud's relation is the pair's relation here too";
        // Checked for this case alone: in the others the local row has usn 0 and the cloud has no
        // record of its id to delete.
        if (c.uploadedBefore)
            EXPECT_EQ(cloud(QStringLiteral("characterRelation"), mine.id)["expunged"], 1) << "its deletion went up";
        if (c.backup) ++notes;
        // The count runs over all cases: 0 after the first, 1 after the second, 2 after the third.
        EXPECT_EQ(memoNotes(), notes);
        if (!c.backup) continue;
        // Highest rowid first, which picks the note this case has just added.
        const QString newest = QStringLiteral(" FROM memo_note ORDER BY rowid DESC LIMIT 1");
        EXPECT_EQ(text(QStringLiteral("SELECT title") + newest), QString::fromUtf8(RelationSyncConflict::kBackupTitle));
        const QString plain = text(QStringLiteral("SELECT plainText") + newest);
        // The note holds the local version, with the local ids and the description 师徒, because
        // that is the side being replaced.
        EXPECT_EQ(plain, QStringLiteral("角色关系同步冲突，本地版本已保留。\n书籍：b1\n角色 A：%1\n角色 B：%2\n"
                                        "A 对 B 的称谓：师父\nB 对 A 的称谓：徒弟\n说明：师徒\n颜色：#3366ff\n")
                             .arg(mine.a, mine.b));
        const auto delta = nlohmann::ordered_json::parse(text(QStringLiteral("SELECT contentDelta") + newest).toStdString());
        ASSERT_TRUE(delta.is_array());
        ASSERT_EQ(delta.size(), 1u);
        // One operation with one key: plain inserted text without formatting attributes.
        EXPECT_EQ(delta[0].size(), 1u);
        EXPECT_EQ(QString::fromStdString(delta[0]["insert"].get<std::string>()), plain);
        EXPECT_EQ(text(QStringLiteral("SELECT dirty") + newest), QStringLiteral("1")) << "it goes up with the memos";
        EXPECT_EQ(text(QStringLiteral("SELECT groupId") + newest), QString());
    }
    EXPECT_TRUE(errors().isEmpty());
}

// Calls the reconciliation directly, without a push, to reach its refusals and the cases where
// little or nothing is left to do.
TEST_F(WritingPush, ReconcilingARelationChangesNothingForAnotherPairAndNothingIsLeftToDoWithoutTheLocalOne)
{
    const auto cloudRelation = [](const RelationRow &row) {
        BookCharacterRelationEntity e;
        e.id = row.id;
        e.bookId = row.bookId;
        e.characterAId = row.a;
        e.characterBId = row.b;
        e.aToBLabel = row.aToB;
        e.bToALabel = row.bToA;
        e.description = row.description;
        e.color = QStringLiteral("#3366ff");
        e.usn = 9;
        return e;
    };
    addRelation({.id = QStringLiteral("r-local")});
    // Fields not named in a call keep RelationRow's defaults, so each cloud relation below differs
    // from r-local just where the call says so.
    const auto reconcile = [&](const QString &id, const RelationRow &row) {
        return testenv::await(RelationSyncConflict::reconcile(id, cloudRelation(row), WriterSession::capture()));
    };

    testenv::LogCapture log;
    // False for a relation of another book, and on the next line for another second character (z
    // instead of y). Neither is the same pair, so the local row must stay as it is.
    EXPECT_FALSE(reconcile(QStringLiteral("r-local"), {.id = QStringLiteral("r-cloud"), .bookId = QStringLiteral("b2")}));
    EXPECT_FALSE(reconcile(QStringLiteral("r-local"), {.id = QStringLiteral("r-cloud"), .b = QStringLiteral("z")}));
    EXPECT_TRUE(log.contains(QString::fromUtf8(RelationSyncConflict::kMismatch)));
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("1")), 1);
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='r-local' AND expunged=0")), 1);
    EXPECT_EQ(memoNotes(), 0);

    // True although no such local row exists: there is nothing to retire. The count below shows
    // that the cloud relation was not inserted either.
    EXPECT_TRUE(reconcile(QStringLiteral("gone"), {.id = QStringLiteral("r-cloud")}));
    EXPECT_TRUE(reconcile(QStringLiteral("r-local"), {.id = QStringLiteral("r-local")})) << "its own relation";
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("1")), 1);

    // Already stored under its own id: not inserted twice. Already erased here: no note.
    addRelation({.id = QStringLiteral("r-cloud"), .usn = 9, .dirty = 0});
    // A usn of 4 makes r-local a relation the service knows, already erased on this device.
    exec(QStringLiteral("UPDATE book_character_relation SET expunged=1, usn=4 WHERE id='r-local'"));
    // The description differs, which would call for a backup, but the local relation was already
    // erased, so there is no text worth keeping.
    EXPECT_TRUE(reconcile(QStringLiteral("r-local"), {.id = QStringLiteral("r-cloud"), .description = QStringLiteral("宿敌")}));
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='r-cloud'")), 1);
    EXPECT_EQ(memoNotes(), 0);
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='r-local' AND expunged=1 AND dirty=1")),
              1)
        << "a synced relation is retired by an erasure that goes up";
}

TEST_F(WritingPush, AFailedReconciliationLeavesTheRelationBehind)
{
    // Uses the default pair x and y; the reply below speaks of x and q.
    addRelation({.id = QStringLiteral("r-local")});
    // The service answers with a relation of another pair.
    records->pushGate = [](qint64, const QString &kind, const nlohmann::ordered_json &) -> std::optional<fake::Reply> {
        // Replies are forged for relations alone; for other kinds the gate returns nothing.
        if (kind != QLatin1String("characterRelation")) return std::nullopt;
        return fake::Reply::envelope(
            200, QStringLiteral("ok"),
            {{"conflict", true}, {"conflictId", "r-local"}, {"conflictType", "pair"},
             {"cloudRelation", {{"id", "r-cloud"}, {"bookId", "b1"}, {"characterAId", "x"}, {"characterBId", "q"}}}});
    };
    const int skipped = engine().skippedRowCount();
    // The mismatch makes the reconciliation fail, yet the step still succeeds: the row is counted
    // as skipped and stays dirty, so it is not lost.
    EXPECT_TRUE(push(SyncPushStep::pushCharacterRelation)) << "the push goes on without it";
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1);
    EXPECT_EQ(count(QStringLiteral("book_character_relation"), QStringLiteral("id='r-local' AND dirty=1")), 1);
}

TEST_F(WritingPush, RepliesWithoutAUsnMapOrThatCannotBeAppliedReportOnce)
{
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("一"), 0, 1);
    addGroup(QStringLiteral("g1"), 0, 1);
    // Says that there was no conflict but gives no usn for the rows sent, so the push cannot mark
    // them as uploaded.
    records->pushGate = [](qint64, const QString &, const nlohmann::ordered_json &) -> std::optional<fake::Reply> {
        return fake::Reply::envelope(200, QStringLiteral("ok"), {{"conflict", false}});
    };
    EXPECT_FALSE(push(SyncPushStep::pushForeshadow));
    EXPECT_FALSE(push(SyncPushStep::pushCharacterGroup));
    // One text per failed step, in the order of the pushes. Foreshadows have a message of their
    // own, while groups use the engine's general one.
    EXPECT_EQ(errors(), (QStringList{QString::fromUtf8(SyncPushCharacters::kForeshadowMalformed),
                                     QString::fromUtf8(SyncUtil::kMalformedSyncReply)}));

    // The two errors above would otherwise still be in the list compared below.
    events.clear();
    records->pushGate = {};
    // The reply now has the right shape but carries a usn that cannot be stored, so the failure
    // comes while applying it.
    records->faults.negativeUsn = true;
    EXPECT_FALSE(push(SyncPushStep::pushForeshadow));
    EXPECT_EQ(errors(), QStringList{QString::fromUtf8(SyncPushCharacters::kForeshadowAckFailed)});
    // The row keeps its dirty mark, so a failed acknowledgement does not pass for an upload.
    EXPECT_EQ(count(QStringLiteral("book_foreshadow"), QStringLiteral("dirty=1")), 1);
}

TEST_F(WritingPush, ARunWithEveryKindOfThisFamilyDirtyPassesTheirStepsAndFinishes)
{
    addGroup(QStringLiteral("g1"), 0, 1);
    // The rows depend on each other: c1 is in the new group g1, and r1 joins c1 and c2, so groups,
    // characters and relations all go up in one run.
    addCharacter(QStringLiteral("c1"), QStringLiteral("g1"), 0, 1);
    addCharacter(QStringLiteral("c2"), QString(), 0, 1, 0, 0, QStringLiteral("沈青"));
    addRelation({.id = QStringLiteral("r1"), .a = QStringLiteral("c1"), .b = QStringLiteral("c2")});
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("玉佩的来历"), 0, 1);
    addPlan(planRow(QStringLiteral("p1"), QStringLiteral("s1"), 1));
    insert(QStringLiteral("book_mind_map"),
           {{"id", QStringLiteral("m1")}, {"bookId", QStringLiteral("b1")}, {"title", QStringLiteral("人物关系")},
            {"documentJson", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主角"}}})")},
            {"sort", 0}, {"usn", 0}, {"dirty", 1}, {"expunged", 0}, {"createdAt", 1000}, {"updatedAt", 1000},
            {"deletedAt", 0}});

    sync();
    // The joined texts are printed on failure, which shows at once which step complained.
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(lastEvent(SyncStatus::finished));
    EXPECT_EQ(lastEvent(SyncStatus::finished)->message, QStringLiteral("同步结束"));
    for (const char *table : {"book_character_group", "book_character", "book_character_relation", "book_foreshadow",
                              "code_word_plan", "book_mind_map"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(QString::fromLatin1(table), QStringLiteral("dirty=1")), 0);
        // Both counts are taken from the same table, so they are equal when no row is left without
        // a usn from the service.
        EXPECT_EQ(count(QString::fromLatin1(table), QStringLiteral("usn>0")), count(QString::fromLatin1(table), QStringLiteral("1")));
    }
    for (const char *kind : {"characterGroup", "character", "characterRelation", "foreshadow", "codeWordPlan", "mindMap"})
        EXPECT_EQ(pushes(QString::fromLatin1(kind)), 1) << kind;
    // Shows that the run used the steps installed in SetUp and passed through the memo part as
    // well.
    EXPECT_TRUE(steps->stoodIn.contains(QStringLiteral("_pushMemoNote")));
}
