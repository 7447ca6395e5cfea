// Foreshadow, mind-map, memo and character tables.

#include "trash_test_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_memo_note.h"

#include <gtest/gtest.h>

using namespace trashtest;

namespace {

// Fills both anchors, the payoff time and both offsets whatever the status, so a field that reads
// back blank or as -1 was cleared by the table and not left out here.
BookForeshadowEntity foreshadow(const QString &id, qint64 status, const QString &plant, const QString &payoff)
{
    BookForeshadowEntity f;
    f.id = id;
    f.bookId = QStringLiteral("b1");
    f.status = status;
    f.plantChapterId = plant;
    f.plantText = QStringLiteral("埋");
    f.plantPrefix = QStringLiteral("前");
    f.plantOffsetHint = 3;
    f.payoffChapterId = payoff;
    f.payoffText = QStringLiteral("收");
    f.payoffSuffix = QStringLiteral("后");
    f.payoffOffsetHint = 8;
    f.completedAt = 77;
    return f;
}

// The argument is spliced in as the contents of the root's children array, so several nodes are
// passed as comma-separated objects. The theme sits outside nodeData and is non-ASCII, which lets
// a test see whether a rewrite preserves the rest of the document.
QString document(const QString &nodes)
{
    return QStringLiteral(R"({"data":{"nodeData":{"id":"root","children":[%1]}},"theme":"默认"})").arg(nodes);
}

BookMindMapEntity mindMap(const QString &id, const QString &documentJson, qint64 sort = 0)
{
    BookMindMapEntity m;
    m.id = id;
    m.bookId = QStringLiteral("b1");
    m.title = id;
    m.documentJson = documentJson;
    m.sort = sort;
    return m;
}

} // namespace

// Status 0 stores no chapter, status 1 stores the plant side, and status 2 stores plant and
// payoff.
TEST(TBBookForeshadow, StatusDecidesWhichAnchorsAreStored)
{
    const TBBookForeshadow table(dbtest::unscoped());
    struct Case {
        qint64 status;
        const char *plant;
        bool keepsPlantChapter, keepsPlantText, keepsPayoff;
    };
    // The two status 0 rows differ in the plant chapter passed in. With "c1" the chapter and its
    // text are both dropped, while with no chapter the text is kept as a loose note.
    const Case cases[] = {{0, "c1", false, false, false}, {0, "", false, true, false}, {1, "c1", true, true, false},
                          {2, "c1", true, true, true}};
    int n = 0;
    for (const Case &c : cases) {
        // The counter gives the rows ids f0 to f3. It has already moved on when the checks print
        // it, so a failure on f0 is reported as 1.
        auto f = foreshadow(QStringLiteral("f%1").arg(n++), c.status, QString::fromUtf8(c.plant), QStringLiteral("c2"));
        run(table.createForeshadow(f));
        const auto stored = *run(table.findForeshadow(f.id));
        EXPECT_EQ(!stored.plantChapterId.isEmpty(), c.keepsPlantChapter) << n;
        EXPECT_EQ(stored.plantText == QStringLiteral("埋"), c.keepsPlantText) << n;
        EXPECT_EQ(stored.payoffChapterId == QStringLiteral("c2") && stored.completedAt == 77, c.keepsPayoff) << n;
        // An offset of 0 would be a real position, so a cleared hint is stored as -1.
        if (!c.keepsPayoff) EXPECT_EQ(stored.payoffOffsetHint, -1);
    }
}

TEST(TBBookForeshadow, ErasedChapterLosesItsAnchors)
{
    // With a virtual clock the updatedAt check can demand exact equality. Advancing it after the
    // inserts separates the time of the clearing from the time of creation.
    auto time = testenv::VirtualTime::install();
    const TBBookForeshadow table(dbtest::unscoped());
    // Both rows start at status 2, the status that stores both anchors. They mention the erased
    // chapter on opposite sides, so the expected count of 2 needs a match on either column.
    auto planted = foreshadow(QStringLiteral("planted"), 2, QStringLiteral("gone"), QStringLiteral("other"));
    auto paidOff = foreshadow(QStringLiteral("paid"), 2, QStringLiteral("other"), QStringLiteral("gone"));
    run(table.createForeshadow(planted, true));
    run(table.createForeshadow(paidOff));
    time->advance(1000);
    EXPECT_EQ(run(table.clearChapterBindings(QStringLiteral("gone"), true)), 2);

    const auto a = *run(table.findForeshadow(QStringLiteral("planted")));
    // Losing the plant chapter undoes the whole row: status returns to 0 and the payoff is wiped,
    // although its own chapter "other" was not erased. The plant text and prefix stay, the same
    // shape as a status 0 row created without a chapter.
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.completedAt, 0);
    EXPECT_TRUE(a.plantChapterId.isEmpty() && a.payoffChapterId.isEmpty());
    EXPECT_EQ(a.plantOffsetHint, -1);
    EXPECT_EQ(a.payoffOffsetHint, -1);
    EXPECT_TRUE(a.payoffText.isEmpty() && a.payoffSuffix.isEmpty());
    EXPECT_EQ(a.plantText, QStringLiteral("埋"));
    EXPECT_EQ(a.plantPrefix, QStringLiteral("前"));
    EXPECT_EQ(a.dirty, 0); // sync data: dirty untouched
    EXPECT_EQ(a.updatedAt, time->nowMs());

    const auto b = *run(table.findForeshadow(QStringLiteral("paid")));
    // Losing the payoff chapter is milder. The chapter id and offset go, but the row remains
    // complete with its text, its completion time and its plant chapter.
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.completedAt, 77);
    EXPECT_TRUE(b.payoffChapterId.isEmpty());
    EXPECT_EQ(b.payoffOffsetHint, -1);
    EXPECT_EQ(b.payoffText, QStringLiteral("收"));
    EXPECT_EQ(b.plantChapterId, QStringLiteral("other"));
}

TEST(TBBookMindMap, BindingRewriteSkipsUnreadableDocumentsAndKeepsSyncStamps)
{
    const TBBookMindMap table(dbtest::unscoped());
    // The binding to remove lies three levels below the root, so the rewrite has to recurse. The
    // sibling bound to "kept" shows that it compares target ids.
    const QString nested = document(QStringLiteral(
        R"({"id":"a","children":[{"id":"b","children":[{"id":"c","binding":{"targetId":"gone"}}]}]},)"
        R"({"id":"d","binding":{"targetId":"kept"}})"));
    auto bound = mindMap(QStringLiteral("bound"), nested, 0);
    // Sort 4 is the highest in this book, which the nextSort check at the end depends on.
    auto untouched = mindMap(QStringLiteral("untouched"), document(QStringLiteral(R"({"id":"x"})")), 4);
    run(table.createMindMap(bound, false, true));
    run(table.createMindMap(untouched, false, true));
    // These fail at different stages: empty text, text that is not JSON, JSON whose top level is
    // an array, and an object whose nodeData is an array. The hash merely gives them distinct ids
    // that share the "bad" prefix used by the queries.
    for (const char *bad : {"", "不是JSON", "[1,2]", R"({"data":{"nodeData":[]}})"}) {
        auto m = mindMap(QStringLiteral("bad%1").arg(qHash(QString::fromUtf8(bad))), QString::fromUtf8(bad));
        run(table.createMindMap(m, false, true));
    }
    // Taken before the rewrite, so comparing the joined text afterwards reveals a change in any of
    // the bad rows.
    const QString badBefore = text(QStringLiteral("SELECT group_concat(documentJson, '|') FROM book_mind_map WHERE id LIKE 'bad%'"));

    run(table.clearTargetBindings(QStringLiteral("gone"), true));
    const auto stored = *run(table.findMindMap(QStringLiteral("bound")));
    // The quotes are part of the search, so it matches a whole JSON string and not a fragment of a
    // longer one.
    EXPECT_FALSE(stored.documentJson.contains(QStringLiteral("\"gone\"")));
    EXPECT_TRUE(stored.documentJson.contains(QStringLiteral("\"kept\"")));
    EXPECT_TRUE(stored.documentJson.contains(QStringLiteral("默认")));
    EXPECT_EQ(stored.dirty, 0);
    EXPECT_EQ(stored.updatedAt, bound.updatedAt);
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(documentJson, '|') FROM book_mind_map WHERE id LIKE 'bad%'")),
              badBefore);

    // Unreadable documents count no markers and are never rewritten.
    const QString marked = document(QStringLiteral(
        R"({"id":"m","tags":[{"className":"vrek-node-marker:star"}],"style":{"color":"red","fontSize":3}})"));
    auto withMarker = mindMap(QStringLiteral("marked"), marked, 2);
    run(table.createMindMap(withMarker));
    // The key "star" is the part of the class name after the colon. The bad rows belong to the
    // same book, so the count must pass over them without failing.
    EXPECT_EQ(run(table.countMarkerReferences(QStringLiteral("b1"), {QStringLiteral("star")})), 1);
    // An empty key list means nothing to clear, not clear everything. The next call still finds
    // the marker and returns 1.
    EXPECT_EQ(run(table.clearMarkersByBookId(QStringLiteral("b1"), {})), 0);
    EXPECT_EQ(run(table.clearMarkersByBookId(QStringLiteral("b1"), {QStringLiteral("star")})), 1);
    const auto cleared = *run(table.findMindMap(QStringLiteral("marked")));
    // Removing the last tag drops the tags key itself. The colour goes with the marker, while the
    // unrelated fontSize in the same style object survives.
    EXPECT_FALSE(cleared.documentJson.contains(QStringLiteral("tags")));
    EXPECT_FALSE(cleared.documentJson.contains(QStringLiteral("red")));
    EXPECT_TRUE(cleared.documentJson.contains(QStringLiteral("fontSize")));
    EXPECT_EQ(run(table.countMarkerReferences(QStringLiteral("b1"), {QStringLiteral("star")})), 0);

    // The next sort is the highest existing one plus one, here 4 + 1 = 5, and a book without maps
    // starts at 0.
    EXPECT_EQ(run(table.nextSort(QStringLiteral("b1"))), 5);
    EXPECT_EQ(run(table.nextSort(QStringLiteral("empty"))), 0);
}

// Both tasks are created before either is waited for. Running the rewrite to its end first would
// leave no overlap to test.
TEST(TBBookMindMap, ConcurrentSaveIsNotOverwrittenByTheBindingRewrite)
{
    const TBBookMindMap table(dbtest::unscoped());
    auto m = mindMap(QStringLiteral("m1"), document(QStringLiteral(R"({"id":"a","binding":{"targetId":"gone"}})")));
    run(table.createMindMap(m));

    // The rewrite starts first; the editor saves while it is between its read and write.
    auto rewrite = table.clearTargetBindings(QStringLiteral("gone"));
    auto saved = m;
    // The save still carries the "gone" binding, like an editor holding an older copy. The check
    // asks just that the new topic survives, whichever write lands last.
    saved.documentJson = document(QStringLiteral(R"({"id":"a","topic":"作者刚写的","binding":{"targetId":"gone"}})"));
    auto save = table.updateMindMap(saved);
    run(std::move(rewrite));
    run(std::move(save));
    EXPECT_TRUE(run(table.findMindMap(QStringLiteral("m1")))->documentJson.contains(QStringLiteral("作者刚写的")));
}

TEST(TBMemoNote, SortFieldsMapToFixedColumns)
{
    const TBMemoNote table(dbtest::unscoped());
    const char *titles[] = {"乙", "甲", "丙"};
    // Creation times fall (10, 9, 8) while update times rise (100, 101, 102), so the expected
    // orders hold only if the given times are stored unchanged. The first note alone has no group.
    for (int i = 0; i < 3; ++i) {
        MemoNoteEntity n;
        n.id = QStringLiteral("n%1").arg(i);
        n.title = QString::fromUtf8(titles[i]);
        n.groupId = i == 0 ? QString() : QStringLiteral("g");
        n.createdAt = 10 - i;
        n.updatedAt = 100 + i;
        run(table.createMemoNote(n, true));
    }
    auto ids = [](const QList<MemoNoteEntity> &notes) {
        QStringList out;
        for (const auto &n : notes) out << n.id;
        return out.join(QLatin1Char(','));
    };
    // The default is updatedAt descending. The last argument means descending, so createdAt with
    // false gives the same list by way of 8, 9, 10.
    EXPECT_EQ(ids(run(table.findMemoNoteList())), QStringLiteral("n2,n1,n0"));
    EXPECT_EQ(ids(run(table.findMemoNoteList({}, MemoNoteSortField::createdAt, false))), QStringLiteral("n2,n1,n0"));
    // Titles sort by code point, not by the customary 甲乙丙 sequence: 丙 is U+4E19, 乙 U+4E59 and 甲
    // U+7532, giving n2, n0, n1.
    EXPECT_EQ(ids(run(table.findMemoNoteList({}, MemoNoteSortField::title, false))), QStringLiteral("n2,n0,n1"));
    EXPECT_EQ(ids(run(table.findMemoNoteList({}, MemoNoteSortField::title, true))), QStringLiteral("n1,n0,n2"));
    // An out-of-range choice still orders by a known column, never by caller text.
    EXPECT_EQ(TBMemoNote::sortColumn(static_cast<MemoNoteSortField>(42)), QStringLiteral("updatedAt"));
    // Assigning an empty group id asks for notes without a group. A default filter, as used above,
    // does not restrict the group and returns all three notes.
    MemoNoteFilter ungrouped;
    ungrouped.groupId = QString();
    EXPECT_EQ(ids(run(table.findMemoNoteList(ungrouped))), QStringLiteral("n0"));
    EXPECT_EQ(run(table.getTotalRow()), 3);
}

TEST(TBBookCharacter, TotalsComeFromTheActiveGeneration)
{
    const TBBookCharacter characters(dbtest::unscoped());
    const TBBookCharacterMention mentions(dbtest::unscoped());
    BookCharacterEntity c;
    c.id = QStringLiteral("hero");
    c.bookId = QStringLiteral("b1");
    c.name = QStringLiteral("主角");
    run(characters.createCharacter(c));
    // The last argument is the scan generation. Two mentions belong to generation 1 and one to
    // generation 2, so the totals reveal which generation was summed.
    run(mentions.saveMention(QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("hero"), 3, QStringLiteral("[]"), QStringLiteral("h"), 1));
    run(mentions.saveMention(QStringLiteral("b1"), QStringLiteral("c2"), QStringLiteral("hero"), 0, QStringLiteral("[]"), QStringLiteral("h"), 1));
    run(mentions.saveMention(QStringLiteral("b1"), QStringLiteral("c3"), QStringLiteral("hero"), 9, QStringLiteral("[]"), QStringLiteral("h"), 2));

    auto read = *run(characters.findCharacter(QStringLiteral("hero")));
    // With no scan record saved yet, generation 1 is read: 3 + 0 = 3 mentions. Chapter c2 has zero
    // mentions and is not counted as a chapter, and the status reads 2.
    EXPECT_EQ(read.mentionCount, 3);
    EXPECT_EQ(read.chapterCount, 1);
    EXPECT_EQ(read.characterScanStatus, 2);

    const TBCharacterScanMeta meta(dbtest::unscoped());
    // Saving the record makes generation 2 active, so the total becomes 9 without touching the
    // mention rows.
    run(meta.saveMeta(QStringLiteral("b1"), 2, 2, QStringLiteral("m"), 0, 5, 5, 123));
    read = run(characters.findCharacterList(QStringLiteral("b1"))).front();
    EXPECT_EQ(read.mentionCount, 9);
    EXPECT_EQ(read.characterScanStatus, 0);
    // Marking stale changes the status back to 2 but keeps the scan time and active generation, so
    // the existing totals remain readable.
    run(meta.markStale(QStringLiteral("b1")));
    const auto row = *run(meta.findMeta(QStringLiteral("b1")));
    EXPECT_EQ(row.value(QStringLiteral("scanStatus")).toInt64(), 2);
    EXPECT_EQ(row.value(QStringLiteral("lastScanAt")).toInt64(), 123);
    EXPECT_EQ(row.value(QStringLiteral("activeGeneration")).toInt64(), 2);
}

TEST(TBBookCharacterRelation, ErasingACharactersRelationsFollowsEachUsn)
{
    const TBBookCharacterRelation relations(dbtest::unscoped());
    struct Seed {
        const char *id;
        qint64 usn;
        qint64 expunged;
    };
    // The seeds cover a row with usn 0, one with a nonzero usn, and one already expunged. The
    // character is on the B side, so the deletion cannot match on characterAId alone.
    for (const Seed &s : {Seed{"local", 0, 0}, Seed{"synced", 8, 0}, Seed{"erased", 8, 1}}) {
        BookCharacterRelationEntity r;
        r.id = QString::fromUtf8(s.id);
        r.bookId = QStringLiteral("b1");
        r.characterAId = QStringLiteral("other");
        r.characterBId = QStringLiteral("hero");
        r.usn = s.usn;
        r.expunged = s.expunged;
        run(relations.createRelation(r, false, true));
    }
    run(relations.hardDeleteByCharacter(QStringLiteral("hero")));
    // A row with usn 0 is physically removed. One with usn 8 stays as a tombstone, expunged and
    // dirty, so that the deletion can still be synced.
    EXPECT_FALSE(run(relations.findRelation(QStringLiteral("local"))));
    const auto synced = *run(relations.findRelation(QStringLiteral("synced")));
    EXPECT_EQ(synced.expunged, 1);
    EXPECT_EQ(synced.dirty, 1);
    // An existing tombstone is left alone. Marking it dirty again would queue a deletion that is
    // already recorded.
    EXPECT_EQ(run(relations.findRelation(QStringLiteral("erased")))->dirty, 0);
}
