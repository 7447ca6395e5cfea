// The memo note pull against the fake service and a real database: its apply table,
// its pages, the cloud copy of a conflicting note (with its images) and the first pull
// of the memo feature.

#include "memo_repair_support.h"

#include "scoped_time_zone.h"

#include "data/local/mapper/tb_feature_sync_state.h"
#include "data/local/mapper/tb_sync.h"
#include "data/sync/memo_sync_conflict.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_pull_memo_notes.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

using namespace memosynctest;

namespace {

// Each test seeds local rows and cloud records, runs one pull and reads the tables back with plain
// SQL. Cloud records take their usn from a rising counter, so the order of the put calls, and any
// usn.set() between them, decides whether a record is newer than its local row.
class MemoPull : public MemoSyncTest {
protected:
    // afterUsn is the point the pull starts from: tests that put records in several rounds pass
    // the counter's earlier value, so a round meets its own records only. deliver() has to run
    // before the caller looks at the collected events.
    bool pull(qint64 afterUsn = 0, bool isFull = false)
    {
        const bool pulled =
            testenv::await(SyncPullMemoNotes::pullMemoNote(engine(), afterUsn, isFull, WriterSession::capture()));
        deliver();
        return pulled;
    }
    // The fixed updatedAt is what the title suffix of a conflict copy is made from. plainText is
    // set apart from the document, so a test that passes its own document still gets this text.
    static MemoNoteEntity cloudNote(const QString &id, const QString &title, const QString &document = QStringLiteral("[]"))
    {
        MemoNoteEntity note;
        note.id = id;
        note.title = title;
        note.contentDelta = document;
        note.plainText = QStringLiteral("云端正文");
        note.createdAt = 1;
        note.updatedAt = kCloudTime;
        return note;
    }
    // localPath is filled with a path of another device on purpose: a copied row must come out
    // with an empty one.
    static MemoAssetEntity cloudImage(const QString &id, const QString &noteId, const QString &key)
    {
        MemoAssetEntity image;
        image.id = id;
        image.noteId = noteId;
        image.qiniuKey = key;
        image.mimeType = QStringLiteral("image/png");
        image.sizeBytes = 10;
        image.sha256 = QStringLiteral("abc");
        image.width = 4;
        image.height = 3;
        image.status = 1;
        image.localPath = QStringLiteral("memo/other/device.png");
        image.createdAt = 2;
        image.updatedAt = 3;
        return image;
    }
    // Every note but the conflict copies as "id=title/usn/dirty", by id.
    QString notes()
    {
        // The inner query sorts before group_concat joins, which gives one string to compare.
        // Filtering on usn!=0 leaves the copies out, since their generated ids could not be
        // written into an expected value.
        return queryText(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT id||'='||title||'/'||usn||'/'||dirty "
                                        "AS r FROM memo_note WHERE usn!=0 ORDER BY id)"));
    }
    // The conflict copies (new ids), by title.
    core::SqlRows copies()
    {
        // A copy is recognised by usn 0 alone, so local rows seeded in these tests need a nonzero
        // usn, or they would be counted as copies.
        return testenv::await(TBBase(WriterSession::capture())
                                  .rawQuery(QStringLiteral("SELECT * FROM memo_note WHERE usn=0 ORDER BY title")));
    }

    // 2025-03-04 05:06 in Shanghai.
    static constexpr qint64 kCloudTime = 1741035960000;
};

// Holds the cloud time as Shanghai shows it. The same instant is 03-03 21:06 in UTC, so a test
// comparing with this text must pin the time zone first.
QString suffix()
{
    return QStringLiteral("（云端版本 03-04 05:06）");
}

// Counts what a reader sees as one character, not UTF-16 units: a family emoji of three faces and
// two joiners is 8 units but counts as 1. The finder starts at 0 and returns -1 past the end, so
// empty text gives 0.
qsizetype clusters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() >= 0) ++n;
    return n;
}

QString doc(const QStringList &values)
{
    nlohmann::ordered_json ops = nlohmann::ordered_json::array();
    for (const QString &value : values) ops.push_back({{"insert", {{"image", value.toStdString()}}}});
    return QString::fromStdString(ops.dump());
}

} // namespace

TEST_F(MemoPull, EachPulledNoteMeetsTheLocalOneByTheTable)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    // Local rows: usn 5 unless said otherwise.
    addNote({.id = QStringLiteral("c-deleted"), .title = QStringLiteral("本地"), .usn = 5, .dirty = 0});
    // The local usn 50 is above the 4 the cloud's record gets, so the local row stays exactly as
    // it is, without a copy.
    addNote({.id = QStringLiteral("d-older"), .title = QStringLiteral("本地较新"), .usn = 50, .dirty = 1});
    addNote({.id = QStringLiteral("e-clean"), .title = QStringLiteral("本地旧"), .usn = 5, .dirty = 0});
    addNote({.id = QStringLiteral("f-same"), .title = QStringLiteral("同样"), .usn = 5, .dirty = 1,
             .contentDelta = QStringLiteral("[1]")});
    addNote({.id = QStringLiteral("g-conflict"), .title = QStringLiteral("本地改过"), .usn = 5, .dirty = 1});
    // The cloud's versions (usn 1, 2, … in this order).
    MemoNoteEntity gone = cloudNote(QStringLiteral("a-gone"), QStringLiteral("云端删除"));
    gone.expunged = 1;
    putCloudNoteRecord(gone);
    putCloudNoteRecord(cloudNote(QStringLiteral("b-new"), QStringLiteral("云端新建")));
    // This deletion gets usn 3, below the local row's 5, and the clean local row is still removed.
    MemoNoteEntity deleted = cloudNote(QStringLiteral("c-deleted"), QStringLiteral("云端删除"));
    deleted.expunged = 1;
    putCloudNoteRecord(deleted);
    putCloudNoteRecord(cloudNote(QStringLiteral("d-older"), QStringLiteral("云端较旧")));
    // Lifts the counter so the last three records get 21, 22 and 23, all above the local usn 5.
    // Without the jump e-clean would arrive at 5, no newer than its local row.
    usn.set(kUser, 20);
    putCloudNoteRecord(cloudNote(QStringLiteral("e-clean"), QStringLiteral("云端新")));
    MemoNoteEntity same = cloudNote(QStringLiteral("f-same"), QStringLiteral("同样"), QStringLiteral("[1]"));
    same.pinnedAt = 99; // not part of the comparison
    putCloudNoteRecord(same);
    putCloudNoteRecord(cloudNote(QStringLiteral("g-conflict"), QStringLiteral("云端改过")));
    MemoSyncEvents events;

    EXPECT_TRUE(pull());
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='a-gone'")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='c-deleted'")), 0);
    const core::SqlRows kept = copies();
    // Only g-conflict makes a copy: it is dirty here, older than the cloud's record and different
    // in content. The cloud's version goes into the copy, while the local text keeps the id, takes
    // usn 23 and stays dirty so that it is still to be sent.
    ASSERT_EQ(kept.size(), 1u);
    const QString copyTitle = kept.front().value(QStringLiteral("title")).toString();
    EXPECT_EQ(copyTitle, QStringLiteral("云端改过") + suffix());
    EXPECT_EQ(kept.front().value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(notes(), QStringLiteral("b-new=云端新建/2/0 d-older=本地较新/50/1 e-clean=云端新/21/0 f-same=同样/22/1 "
                                      "g-conflict=本地改过/23/1"));
    // The same content only moves the usn: the local pin still goes up.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT pinnedAt FROM memo_note WHERE id='f-same'")), 0);
}

TEST_F(MemoPull, AFullPageAsksForTheNextAndAShortOneEnds)
{
    // A page holds 100 records. Exactly 100 looks like there may be more, so a second, empty
    // request follows; 99 proves the end at once. The counts before and the starting usn are taken
    // anew because both rounds share one service.
    for (const int total : {100, 99}) {
        SCOPED_TRACE(total);
        const int before = records->pullCount(QStringLiteral("memoNote"));
        const qint64 start = usn.current(kUser);
        for (int i = 0; i < total; ++i)
            putCloudNoteRecord(cloudNote(QStringLiteral("n%1-%2").arg(total).arg(i), QStringLiteral("条目")));
        EXPECT_TRUE(pull(start));
        EXPECT_EQ(records->pullCount(QStringLiteral("memoNote")) - before, total == 100 ? 2 : 1);
        // The final % is not followed by a digit, so arg() leaves it in place as the LIKE
        // wildcard, and the total in the id keeps the two rounds apart.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id LIKE ?"),
                           {QStringLiteral("n%1-%").arg(total)}),
                  total);
    }
}

TEST_F(MemoPull, ADatabaseThatSyncedBeforePullsTheMemoFeatureOnceAndMarksIt)
{
    // A nonzero sync usn makes this a database that has synced before; marking the four other
    // features leaves their first pull out of the matter.
    testenv::await(TBSync(WriterSession::capture()).updateSyncUsn(5));
    const TBFeatureSyncState features(WriterSession::capture());
    for (const char *name : {"codeWordPlan", "character", "foreshadow", "mindMap"})
        testenv::await(features.markInitialized(QString::fromLatin1(name)));
    putCloudGroup(QStringLiteral("g1"));
    putCloudNote(QStringLiteral("n1"), QStringLiteral("g1"));
    putCloudAsset(cloudImage(QStringLiteral("a1"), QStringLiteral("n1"), QStringLiteral("k1")));
    testenv::LogCapture log;

    EXPECT_TRUE(testenv::await(SyncPullDriver::bootstrapNewSyncFeatures(engine(), WriterSession::capture())));
    deliver();
    // One request for each kind shows that groups, notes and images all belong to the feature's
    // first pull, and that a short page ends each of them.
    for (const char *kind : {"memoGroup", "memoNote", "memoAsset"})
        EXPECT_EQ(records->pullCount(QString::fromLatin1(kind)), 1) << kind;
    EXPECT_TRUE(testenv::await(features.isInitialized(QStringLiteral("memo"))));
    EXPECT_FALSE(log.contains(QString::fromUtf8(SyncRunSteps::kStepLeftOutLog)));
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM memo_note WHERE id='n1'")), QStringLiteral("g1"));
    EXPECT_EQ(queryText(QStringLiteral("SELECT qiniuKey FROM memo_asset WHERE id='a1'")), QStringLiteral("k1"));
    EXPECT_TRUE(engine()->runGaps().isEmpty());
}

// ---- the cloud copy of a conflicting note ----------------------------------------------

TEST_F(MemoPull, TheCopysTitleKeepsItsSuffixWholeWithinFortyCharacters)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    // expectedHead is the title without its suffix. The suffix takes 18 of the 40 characters,
    // which leaves 22 for the head, and the head is what gets cut.
    struct Case {
        const char *name;
        QString title;
        QString plainText;
        QString expectedHead;
    };
    const QString thirty = QString(30, QChar(0x5b57)); // 30 × "字"
    QString emoji;
    for (int i = 0; i < 30; ++i) emoji += QString::fromUtf8("😀");
    QString family;
    for (int i = 0; i < 30; ++i) family += QString::fromUtf8("👨‍👩‍👧");
    // The title is trimmed and wins over the text; an empty title falls back to the text, and with
    // both empty a fixed word stands in. The cuts are given in UTF-16 units: 22 plain emoji are 44
    // units, 22 families are 22 * 8 = 176. Cutting by units would split a pair or a joined family.
    const Case cases[] = {
        {"thirty characters of text, no title", QString(), thirty, QString(22, QChar(0x5b57))},
        {"nothing at all", QString(), QString(), QStringLiteral("无标题")},
        {"a short title", QStringLiteral("  短标题 "), thirty, QStringLiteral("短标题")},
        {"emoji titles", emoji, QString(), emoji.left(44)},
        {"joined emoji count as one", family, QString(), family.left(22 * 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoNoteEntity cloud = cloudNote(QStringLiteral("x"), c.title);
        cloud.plainText = c.plainText;
        const QString title = MemoSyncConflict::copyTitle(cloud);
        EXPECT_EQ(title, c.expectedHead + suffix());
        EXPECT_LE(clusters(title), 40);
    }
    EXPECT_EQ(clusters(suffix()), 18);
    // A title that is too long fills the limit exactly: 22 + 18 = 40.
    EXPECT_EQ(clusters(MemoSyncConflict::copyTitle(cloudNote(QStringLiteral("x"), QString(50, QChar(0x5b57))))), 40);
}

TEST_F(MemoPull, ImageIdsAreTheDistinctReferencesDepthFirstAmongValues)
{
    // Walked in order this gives b, then a, then b again, which is dropped, then c. The reference
    // used as an object key does not count, nor does the ordinary web address, nor the bare prefix
    // with no id behind it.
    const QString document = QStringLiteral(
        R"([{"insert":{"image":"memo-image://b"}},{"memo-image://key":"x"},)"
        R"({"nested":[["memo-image://a",{"deep":"memo-image://b"}]]},"memo-image://c","https://plain/image.png",)"
        R"("memo-image://"])");
    EXPECT_EQ(MemoSyncConflict::imageIds(document), (QStringList{"b", "a", "c"}));
    // Blank text and broken JSON both give an empty list rather than an error.
    EXPECT_TRUE(MemoSyncConflict::imageIds(QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(MemoSyncConflict::imageIds(QStringLiteral("[not json")).isEmpty());
    // Rewriting follows the same rule as collecting: the key stays, the value a becomes n, and z,
    // which the map lacks, is left alone.
    EXPECT_EQ(MemoSyncConflict::rewriteImageIds(QStringLiteral(R"({"memo-image://a":["memo-image://a","memo-image://z"]})"),
                                                {{QStringLiteral("a"), QStringLiteral("n")}}),
              QStringLiteral(R"({"memo-image://a":["memo-image://n","memo-image://z"]})"));
}

TEST_F(MemoPull, AConflictCopiesEachCloudImageOnceUnderTheSameKey)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    addNote({.id = QStringLiteral("n1"), .title = QStringLiteral("本地"), .usn = 1, .dirty = 1});
    putCloudAsset(cloudImage(QStringLiteral("img"), QStringLiteral("n1"), QStringLiteral("memo/k-img")));
    // Puts the cloud's note at usn 11, well above the local 1, so the dirty local note is in
    // conflict and ends up holding 11.
    usn.set(kUser, 10);
    putCloudNoteRecord(cloudNote(QStringLiteral("n1"), QStringLiteral("云端"),
                                 doc({QStringLiteral("memo-image://img"), QStringLiteral("memo-image://img")})));

    EXPECT_TRUE(pull());
    const core::SqlRows kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    const QString copyId = kept.front().value(QStringLiteral("id")).toString();
    const core::SqlRows images = testenv::await(
        TBBase(WriterSession::capture())
            .rawQuery(QStringLiteral("SELECT * FROM memo_asset WHERE noteId=?"), core::sqlArgs(copyId)));
    ASSERT_EQ(images.size(), 1u) << "one row for the image referenced twice";
    const core::SqlRow &image = images.front();
    const QString imageId = image.value(QStringLiteral("id")).toString();
    // The copy's image is a row of its own with a new id, so it belongs to the copied note and not
    // to n1. It shares the stored key, and usn 0 with dirty 1 marks it as still to be sent.
    EXPECT_NE(imageId, QStringLiteral("img"));
    EXPECT_EQ(image.value(QStringLiteral("qiniuKey")).toString(), QStringLiteral("memo/k-img"));
    EXPECT_EQ(image.value(QStringLiteral("localPath")).toString(), QString());
    EXPECT_EQ(image.value(QStringLiteral("usn")).toInt64(), 0);
    EXPECT_EQ(image.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(image.value(QStringLiteral("status")).toInt64(), 1);
    // Both references must point at the one new id; a leftover img would name an image that
    // belongs to the other note.
    EXPECT_EQ(kept.front().value(QStringLiteral("contentDelta")).toString(),
              doc({QStringLiteral("memo-image://") + imageId, QStringLiteral("memo-image://") + imageId}));
    // The local note keeps its content, takes the cloud's usn and stays dirty.
    EXPECT_EQ(queryText(QStringLiteral("SELECT title||'/'||usn||'/'||dirty||'/'||contentDelta FROM memo_note "
                                       "WHERE id='n1'")),
              QStringLiteral("本地/11/1/[]"));
}

TEST_F(MemoPull, AConflictWithoutImagesAsksForNoImages)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    addNote({.id = QStringLiteral("n1"), .title = QStringLiteral("本地"), .usn = 1, .dirty = 1});
    usn.set(kUser, 10);
    // In the raw string \n stays two characters, a JSON escape, so the document is valid. It has
    // no image to rewrite and must reach the copy unchanged.
    const QString document = QStringLiteral(R"([{"insert":"云端的正文\n"}])");
    putCloudNoteRecord(cloudNote(QStringLiteral("n1"), QString(), document));
    EXPECT_TRUE(pull());
    EXPECT_EQ(records->pullCount(QStringLiteral("memoAsset")), 0);
    const core::SqlRows kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().value(QStringLiteral("contentDelta")).toString(), document);
    // The head comes from the note's plainText field, not from the document, whose wording differs
    // slightly.
    EXPECT_EQ(kept.front().value(QStringLiteral("title")).toString(), QStringLiteral("云端正文") + suffix());
}

TEST_F(MemoPull, ACloudImageThatCannotBeCopiedLeavesTheWholeBatchUnapplied)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    // seed takes the fixture as an argument because the cases are built without capturing the
    // test; it puts the cloud's image row that makes the copy fail.
    struct Case {
        const char *name;
        std::function<void(MemoPull &)> seed;
        QString error;
    };
    const QList<Case> cases = {
        {"the cloud list lacks it",
         [](MemoPull &t) { t.putCloudAsset(cloudImage(QStringLiteral("other"), QStringLiteral("n9"), QStringLiteral("k"))); },
         QString::fromUtf8(MemoSyncConflict::kAssetsIncomplete)},
        {"it has no key yet",
         [](MemoPull &t) { t.putCloudAsset(cloudImage(QStringLiteral("img"), QStringLiteral("n1"), QString())); },
         QStringLiteral("事务操作失败")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the local rows of the case before are cleared first.
        // The cloud's records stay, which is why the pull below starts from a later usn.
        exec(QStringLiteral("DELETE FROM memo_note"));
        exec(QStringLiteral("DELETE FROM memo_asset"));
        addNote({.id = QStringLiteral("n1"), .title = QStringLiteral("本地"), .usn = 1, .dirty = 1});
        c.seed(*this);
        // A harmless new note goes ahead of the failing one in the same page. If the page were
        // applied note by note, n2 would remain in the table.
        putCloudNoteRecord(cloudNote(QStringLiteral("n2"), QStringLiteral("另一条")));
        putCloudNoteRecord(cloudNote(QStringLiteral("n1"), QStringLiteral("云端"), doc({QStringLiteral("memo-image://img")})));
        // Two notes were just put, so going back by 2 makes the pull begin right before n2.
        const qint64 start = usn.current(kUser) - 2;
        testenv::LogCapture log;
        MemoSyncEvents events;

        EXPECT_FALSE(pull(start));
        EXPECT_EQ(events.errors(), QStringList{c.error});
        EXPECT_EQ(notes(), QStringLiteral("n1=本地/1/1")) << "nothing of the page applied";
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset")), 0);
        // A missing key is reported to the user only as a general transaction failure; the actual
        // reason is found in the log.
        if (c.error == QStringLiteral("事务操作失败")) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(MemoSyncConflict::kImageMissing)));
        }
    }
}

// Title and document are equal, so the dirty note takes usn 11 and makes no copy. The cloud's pin
// and group are not taken over: the local 0 and empty group stay, and the row is still dirty.
TEST_F(MemoPull, ADifferenceOnlyInPinOrGroupIsNoConflict)
{
    addNote({.id = QStringLiteral("n1"), .title = QStringLiteral("同样"), .usn = 1, .dirty = 1});
    usn.set(kUser, 10);
    MemoNoteEntity cloud = cloudNote(QStringLiteral("n1"), QStringLiteral("同样"));
    cloud.pinnedAt = 12345;
    cloud.groupId = QStringLiteral("g-cloud");
    putCloudNoteRecord(cloud);
    EXPECT_TRUE(pull());
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(queryText(QStringLiteral("SELECT usn||'/'||dirty||'/'||pinnedAt||'/'||groupId FROM memo_note WHERE id='n1'")),
              QStringLiteral("11/1/0/"));
}
