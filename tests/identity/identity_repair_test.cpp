// New identities for refused records: every reference in the local database follows,
// in one transaction, and nothing changes when any part of it fails.

#include "identity_test_support.h"

#include "data/local/account_session_source.h"
#include "utils/argument_error.h"
#include "utils/id_util.h"

#include <QRegularExpression>

using identitytest::Columns;
using identitytest::IdentityTest;
using identitytest::kOldUsn;
using identitytest::kRepairTime;

namespace {

// Thirty-two lower-case hex digits without dashes. Scripted ids such as fresh-1 do not match, so
// this check suits only tests that leave the id source random or seeded.
const QRegularExpression &repairTestIdShape()
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    return shape;
}

// A row is "renewed" when it carries the repair's marks: usn 0, dirty 1, the repair time.
void expectRenewed(const core::SqlRow &row)
{
    // A fatal assertion inside a helper leaves the helper only. The calling test runs on after a
    // missing row and may report further failures that follow from it.
    ASSERT_GT(row.size(), 0) << "the row is missing";
    EXPECT_EQ(row.value(QStringLiteral("usn")).toInt64(), 0);
    EXPECT_EQ(row.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(row.value(QStringLiteral("updatedAt")).toInt64(), kRepairTime);
}

// Counterpart of expectRenewed: the row still has the old usn and time and is not dirty. Only
// these three columns are looked at, so a reference that must stay as it was needs a check of its
// own, as the deleted rows below get.
void expectUntouched(const core::SqlRow &row)
{
    ASSERT_GT(row.size(), 0) << "the row is missing";
    EXPECT_EQ(row.value(QStringLiteral("usn")).toInt64(), kOldUsn);
    EXPECT_EQ(row.value(QStringLiteral("dirty")).toInt64(), 0);
    EXPECT_EQ(row.value(QStringLiteral("updatedAt")).toInt64(), identitytest::kOldTime);
}

QString repairTestField(const core::SqlRow &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// The times count up from 10: two versions give rows at 10 and 11 with the contents 第0版 and 第1版.
// No id is supplied, so the tests find these rows through chapterId alone.
void addHistory(const identitytest::RowWriter &db, const QString &chapterId, int versions)
{
    for (int i = 0; i < versions; ++i)
        db.insert(QStringLiteral("book_chapter_history"), {{QStringLiteral("chapterId"), chapterId},
                                                           {QStringLiteral("title"), QStringLiteral("旧稿")},
                                                           {QStringLiteral("content"), QStringLiteral("第%1版").arg(i)},
                                                           {QStringLiteral("wordCount"), 3},
                                                           {QStringLiteral("createdAt"), 10 + i},
                                                           {QStringLiteral("updatedAt"), 10 + i}});
}

// One replay segment of the chapter with two steps.
void addReplay(const identitytest::RowWriter &db, const QString &segmentId, const QString &chapterId)
{
    // The segment names the chapter, while its steps name only the segment. Moving a chapter
    // therefore touches one column here and no step, but deleting a chapter has to clear both
    // tables.
    db.insert(QStringLiteral("book_chapter_replay"), {{QStringLiteral("id"), segmentId},
                                                      {QStringLiteral("chapterId"), chapterId},
                                                      {QStringLiteral("createdAt"), 1},
                                                      {QStringLiteral("updatedAt"), 1},
                                                      {QStringLiteral("baseline"), QByteArray("baseline")},
                                                      {QStringLiteral("reason"), QStringLiteral("typing")},
                                                      {QStringLiteral("stepCount"), 2},
                                                      {QStringLiteral("wordCount"), 2},
                                                      {QStringLiteral("byteCount"), 200}});
    // Writes sequences 1 and 2, in line with the stepCount above. The tests count these two steps
    // to see whether a segment came through whole or went completely.
    for (int sequence = 1; sequence <= 2; ++sequence)
        db.insert(QStringLiteral("book_chapter_replay_step"), {{QStringLiteral("segmentId"), segmentId},
                                                               {QStringLiteral("sequence"), sequence},
                                                               {QStringLiteral("createdAt"), sequence},
                                                               {QStringLiteral("payload"), QStringLiteral("{}")},
                                                               {QStringLiteral("byteCount"), 50}});
}

// A mention points at a book, a chapter and a character at once, so a repair of any of these three
// kinds has to reach it.
void addMention(const identitytest::RowWriter &db, const QString &bookId, const QString &chapterId,
                const QString &characterId)
{
    db.insert(QStringLiteral("book_character_mention"), {{QStringLiteral("bookId"), bookId},
                                                         {QStringLiteral("chapterId"), chapterId},
                                                         {QStringLiteral("characterId"), characterId},
                                                         {QStringLiteral("mentionCount"), 3},
                                                         {QStringLiteral("positionsJson"), QStringLiteral("[]")},
                                                         {QStringLiteral("contentHash"), QStringLiteral("h")},
                                                         {QStringLiteral("generation"), 1},
                                                         {QStringLiteral("updatedAt"), 1}});
}

// A conflict copy is stored under the id of its chapter and has no separate chapter column. It
// therefore has to move together with the chapter, and it keeps that id taken for new chapters
// even where no chapter row holds it, as the collision test shows.
void addConflictCopy(const identitytest::RowWriter &db, const QString &chapterId, const QString &bookId,
                     const QString &volumeId)
{
    db.insert(QStringLiteral("book_chapter_conflict"), {{QStringLiteral("id"), chapterId},
                                                        {QStringLiteral("bookId"), bookId},
                                                        {QStringLiteral("volumeId"), volumeId},
                                                        {QStringLiteral("title"), QStringLiteral("云端版本")},
                                                        {QStringLiteral("content"), QStringLiteral("云端正文")},
                                                        {QStringLiteral("usn"), kOldUsn},
                                                        {QStringLiteral("dirty"), 0},
                                                        {QStringLiteral("expunged"), 0},
                                                        {QStringLiteral("updatedAt"), identitytest::kOldTime}});
}

// The target is named by a type and an id. The types used below are table names such as memo_note,
// not the kind names such as memoNote that repair takes. The row starts with usn 9 and dirty 0, so
// the marks 0 and 1 set by a repair can be told from the initial state.
void addVisibility(const identitytest::RowWriter &db, const QString &targetType, const QString &targetId)
{
    db.insert(QStringLiteral("content_visibility"), {{QStringLiteral("targetType"), targetType},
                                                     {QStringLiteral("targetId"), targetId},
                                                     {QStringLiteral("hidden"), 1},
                                                     {QStringLiteral("usn"), 9},
                                                     {QStringLiteral("dirty"), 0},
                                                     {QStringLiteral("localRevision"), 2}});
}

// With expunged set to 1 the chapter counts as deleted although its row is still stored. Most
// rules tested below turn on that difference.
Columns repairTestChapter(const QString &bookId, const QString &volumeId, int expunged = 0)
{
    return {{QStringLiteral("bookId"), bookId},
            {QStringLiteral("volumeId"), volumeId},
            {QStringLiteral("title"), QStringLiteral("第一章 雨夜")},
            {QStringLiteral("content"), QStringLiteral("雨下了一整夜。")},
            {QStringLiteral("expunged"), expunged}};
}

// One reference column and the deleted flag, for rows whose other columns play no part in the
// test.
Columns repairTestOf(const char *column, const QString &value, int expunged = 0)
{
    return {{QString::fromLatin1(column), value}, {QStringLiteral("expunged"), expunged}};
}

} // namespace

// ---- chapters ---------------------------------------------------------------------

class ChapterRepair : public IdentityTest, public ::testing::WithParamInterface<bool> {};

// Renews c1 while rows in many tables refer to it, then checks three outcomes: local rows follow,
// synced rows follow and become dirty, and expunged rows keep the old id. It runs once with and
// once without the reader progress table, because the repair must succeed on a database that lacks
// it.
TEST_P(ChapterRepair, EveryReferenceFollowsTheNewIdentity)
{
    const bool withReaderProgress = GetParam();
    const auto &d = db();
    d.synced("book", "b1", {{"recentChapterId", "c1"}, {"name", "长夜"}});
    d.synced("book_volume", "v1", {{"bookId", "b1"}});
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    // The control chapter: it shares book and volume with c1, so a rewrite that selected rows by
    // book or volume instead of by chapter id would show up on it.
    d.synced("book_chapter", "c2", repairTestChapter("b1", "v1"));
    addConflictCopy(d, "c1", "b1", "v1");
    addHistory(d, "c1", 2);
    addHistory(d, "c2", 1);
    addReplay(d, "seg1", "c1");
    d.synced("book_character", "ch1", {{"bookId", "b1"}, {"outlineChapterId", "c1"}, {"name", "林舟"}});
    addMention(d, "b1", "c1", "ch1");
    // f1 names c1 in one column and c2 in the other, so each column has to be matched by itself.
    // f2 names c1 as well but is expunged, and must go on naming it.
    d.synced("book_foreshadow", "f1", {{"bookId", "b1"}, {"plantChapterId", "c1"}, {"payoffChapterId", "c2"}});
    d.synced("book_foreshadow", "f2", {{"bookId", "b1"}, {"plantChapterId", "c1"}, {"expunged", 1}});
    // The four maps separate the cases: m1 is bound to c1 and c2, m2 to c2 only, m3 to c1 but
    // expunged, and m4 to c1 with deletedAt set. Expunged and deletedAt are different states: the
    // first stops the rewrite, the second does not.
    d.synced("book_mind_map", "m1", {{"bookId", "b1"}, {"documentJson", identitytest::mindMapBoundTo({"c1", "c2"})}});
    d.synced("book_mind_map", "m2", {{"bookId", "b1"}, {"documentJson", identitytest::mindMapBoundTo({"c2"})}});
    d.synced("book_mind_map", "m3",
             {{"bookId", "b1"}, {"documentJson", identitytest::mindMapBoundTo({"c1"})}, {"expunged", 1}});
    d.synced("book_mind_map", "m4",
             {{"bookId", "b1"}, {"documentJson", identitytest::mindMapBoundTo({"c1"})}, {"deletedAt", 5}});
    // The table has to exist before the row goes in. In the other variant it is never created, and
    // the repair has to pass over it.
    if (withReaderProgress) {
        addReaderProgressTable();
        d.insert(QStringLiteral("book_reader_progress"), {{"bookId", "b1"}, {"chapterId", "c1"}, {"position", 40}});
    }

    const auto result = repair({"c1"}, "chapter");

    // A fatal check, because the lines below dereference the result and an empty one must not get
    // that far.
    ASSERT_TRUE(result);
    // The chapter is the only kind renewed. Rows that refer to it keep their own ids and so do not
    // appear among the replacements.
    EXPECT_EQ(result->byKind().keys(), QStringList{"chapter"});
    const QString renewed = result->chapterReplacements().value("c1");
    EXPECT_TRUE(repairTestIdShape().match(renewed).hasMatch()) << renewed.toStdString();
    // The row is moved, not copied: nothing is left under the old id, and the text is found again
    // under the new one.
    EXPECT_EQ(d.count("book_chapter", "id='c1'"), 0);
    const core::SqlRow chapter = d.row("book_chapter", renewed);
    expectRenewed(chapter);
    EXPECT_EQ(repairTestField(chapter, "content"), QStringLiteral("雨下了一整夜。"));
    expectUntouched(d.row("book_chapter", "c2"));

    // Local rows: every one follows, nothing else changes.
    EXPECT_EQ(d.count("book_chapter_conflict", "id=?", core::sqlArgs(renewed)), 1);
    EXPECT_EQ(d.count("book_chapter_conflict", "id='c1'"), 0);
    EXPECT_EQ(d.count("book_chapter_history", "chapterId=?", core::sqlArgs(renewed)), 2);
    EXPECT_EQ(d.count("book_chapter_history", "chapterId='c2'"), 1);
    // The segment keeps its id seg1 and changes only the chapter it names, which is why its two
    // steps still belong to it.
    EXPECT_EQ(d.text("SELECT chapterId FROM book_chapter_replay WHERE id='seg1'"), renewed);
    EXPECT_EQ(d.count("book_chapter_replay_step", "segmentId='seg1'"), 2);
    EXPECT_EQ(d.count("book_character_mention", "chapterId=?", core::sqlArgs(renewed)), 1);
    if (withReaderProgress) EXPECT_EQ(d.text("SELECT chapterId FROM book_reader_progress"), renewed);

    // Synced rows: live ones follow and are uploaded again; deleted ones stay.
    const core::SqlRow book = d.row("book", "b1");
    // Rows that merely refer to the chapter are not put through expectRenewed, which also demands
    // usn 0. They keep their identity, and the test asks for the new reference and the marks that
    // send them up again.
    EXPECT_EQ(repairTestField(book, "recentChapterId"), renewed);
    EXPECT_EQ(book.value("dirty").toInt64(), 1);
    EXPECT_EQ(book.value("updatedAt").toInt64(), kRepairTime);
    const core::SqlRow character = d.row("book_character", "ch1");
    EXPECT_EQ(repairTestField(character, "outlineChapterId"), renewed);
    EXPECT_EQ(character.value("dirty").toInt64(), 1);
    const core::SqlRow planted = d.row("book_foreshadow", "f1");
    EXPECT_EQ(repairTestField(planted, "plantChapterId"), renewed);
    // The payoff chapter c2 has no replacement, so this column stays as it is although the same
    // row is being rewritten.
    EXPECT_EQ(repairTestField(planted, "payoffChapterId"), QStringLiteral("c2"));
    EXPECT_EQ(planted.value("dirty").toInt64(), 1);
    const core::SqlRow deletedForeshadow = d.row("book_foreshadow", "f2");
    EXPECT_EQ(repairTestField(deletedForeshadow, "plantChapterId"), QStringLiteral("c1"));
    expectUntouched(deletedForeshadow);

    // Mind maps: only live maps bound to the chapter are rewritten.
    const core::SqlRow bound = d.row("book_mind_map", "m1");
    // The whole document text is compared, so the binding to c2 and the rest of the JSON have to
    // survive the rewrite unchanged.
    EXPECT_EQ(repairTestField(bound, "documentJson"), identitytest::mindMapBoundTo({renewed, "c2"}));
    EXPECT_EQ(bound.value("dirty").toInt64(), 1);
    EXPECT_EQ(bound.value("updatedAt").toInt64(), kRepairTime);
    expectUntouched(d.row("book_mind_map", "m2"));
    // A trashed map can still be restored: its bindings follow too.
    const core::SqlRow trashedMap = d.row("book_mind_map", "m4");
    EXPECT_EQ(repairTestField(trashedMap, "documentJson"), identitytest::mindMapBoundTo({renewed}));
    EXPECT_EQ(trashedMap.value("dirty").toInt64(), 1);
    EXPECT_EQ(trashedMap.value("updatedAt").toInt64(), kRepairTime);
    const core::SqlRow deletedMap = d.row("book_mind_map", "m3");
    // The expunged map is checked twice: its marks are the old ones, and its document still names
    // c1, an id that no chapter has any longer.
    expectUntouched(deletedMap);
    EXPECT_EQ(repairTestField(deletedMap, "documentJson"), identitytest::mindMapBoundTo({"c1"}));

    EXPECT_TRUE(log->contains("已安全重建同步实体标识: dataType=chapter, counts={chapter: 1}")) << log->lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReaderProgress, ChapterRepair, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Readable suffixes take the place of the default numbering in the
                             // test names. GoogleTest accepts only letters, digits and underscores
                             // here.
                             return info.param ? std::string("WithReaderProgressTable")
                                               : std::string("WithoutReaderProgressTable");
                         });

// ---- volumes and books ---------------------------------------------------------------

TEST_F(IdentityTest, VolumeRepairMovesLiveChaptersAndEveryConflictCopy)
{
    // Three chapters separate the rules: one is live in v1, one is expunged in v1, and one is live
    // in v2. Only the first may change, while the conflict copies of the first two both have to.
    const auto &d = db();
    d.synced("book_volume", "v1", {{"bookId", "b1"}});
    d.synced("book_chapter", "live", repairTestChapter("b1", "v1"));
    d.synced("book_chapter", "deleted", repairTestChapter("b1", "v1", 1));
    d.synced("book_chapter", "elsewhere", repairTestChapter("b1", "v2"));
    // The copies follow whatever the state of their chapter. That is why two of them are expected
    // under the new volume at the end, although only one chapter moved there.
    addConflictCopy(d, "live", "b1", "v1");
    addConflictCopy(d, "deleted", "b1", "v1");

    const auto result = repair({"v1"}, "volume");

    ASSERT_TRUE(result);
    const QString renewed = result->volumeReplacements().value("v1");
    // A look-up without a match gives an empty string, so this stops the test before an empty id
    // is used to fetch rows.
    ASSERT_FALSE(renewed.isEmpty());
    expectRenewed(d.row("book_volume", renewed));
    const core::SqlRow live = d.row("book_chapter", "live");
    EXPECT_EQ(repairTestField(live, "volumeId"), renewed);
    EXPECT_EQ(live.value("dirty").toInt64(), 1);
    EXPECT_EQ(live.value("updatedAt").toInt64(), kRepairTime);
    const core::SqlRow deleted = d.row("book_chapter", "deleted");
    // The deleted chapter goes on naming the old volume id. Rewriting it would also mark it dirty,
    // which the next check rules out.
    EXPECT_EQ(repairTestField(deleted, "volumeId"), QStringLiteral("v1"));
    expectUntouched(deleted);
    expectUntouched(d.row("book_chapter", "elsewhere"));
    EXPECT_EQ(d.count("book_chapter_conflict", "volumeId=?", core::sqlArgs(renewed)), 2);
    EXPECT_EQ(d.count("book_chapter_conflict", "volumeId='v1'"), 0);
}

// The widest repair: with the book, its live volumes, chapters, character groups, characters,
// relations, foreshadows and mind maps get new ids, and its expunged rows are removed instead of
// moved. The set-up holds one live and one deleted row for each of these seven child kinds, so
// each kind must end up with exactly one replacement.
TEST_F(IdentityTest, BookRepairRenewsTheWholeBookAndDropsItsDeletedRows)
{
    const auto &d = db();
    d.synced("book_group", "g1");
    d.synced("book", "b1", {{"groupId", "g1"}, {"recentChapterId", "c1"}});
    // The control: book b2 and its chapter named other have nothing to do with b1 and must come
    // through with their old marks, their history and their replay.
    d.synced("book", "b2", {{"recentChapterId", "other"}});
    d.synced("book_volume", "v1", {{"bookId", "b1"}});
    d.synced("book_volume", "v2", {{"bookId", "b1"}, {"expunged", 1}});
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    d.synced("book_chapter", "c2", repairTestChapter("b1", "v2", 1));
    d.synced("book_chapter", "other", repairTestChapter("b2", "vx"));
    // Each chapter gets one version and one segment with two steps. Afterwards the rows of c1 must
    // have moved, those of c2 must be gone, and those of the other book must be unchanged.
    for (const char *chapter : {"c1", "c2", "other"}) {
        addHistory(d, chapter, 1);
        addReplay(d, QStringLiteral("seg-") + chapter, chapter);
    }
    // This copy has to take two new ids in one repair, that of the chapter and that of the book.
    // The copy of c2 on the next line has to disappear together with its deleted chapter.
    addConflictCopy(d, "c1", "b1", "v1");
    addConflictCopy(d, "c2", "b1", "v2");
    d.synced("book_character_group", "cg1", {{"bookId", "b1"}});
    d.synced("book_character_group", "cg2", {{"bookId", "b1"}, {"expunged", 1}});
    // The character points at a group and a chapter that are renewed in the same repair. Giving it
    // a new id and book is not enough: its references need the replacements made for the other
    // kinds.
    d.synced("book_character", "ch1", {{"bookId", "b1"}, {"groupId", "cg1"}, {"outlineChapterId", "c1"}});
    d.synced("book_character", "ch2", {{"bookId", "b1"}, {"expunged", 1}});
    // Both ends name the same character, so a rewrite that handled only one of the two columns
    // would leave an old id behind.
    d.synced("book_character_relation", "r1",
             {{"bookId", "b1"}, {"characterAId", "ch1"}, {"characterBId", "ch1"}});
    d.synced("book_character_relation", "r2", {{"bookId", "b1"}, {"expunged", 1}});
    d.synced("book_foreshadow", "f1", {{"bookId", "b1"}, {"plantChapterId", "c1"}});
    d.synced("book_foreshadow", "f2", {{"bookId", "b1"}, {"expunged", 1}});
    d.synced("book_mind_map", "m1", {{"bookId", "b1"}});
    d.synced("book_mind_map", "m2", {{"bookId", "b1"}, {"expunged", 1}});
    addMention(d, "b1", "c1", "ch1");
    // The live character is mentioned in the deleted chapter. This row has to go with the chapter,
    // although its character stays.
    addMention(d, "b1", "c2", "ch1");
    d.insert("character_scan_meta", {{"bookId", "b1"}, {"scanStatus", 1}});
    addVisibility(d, "book", "b1");

    const auto result = repair({"b1"}, "book");

    ASSERT_TRUE(result);
    const QString book = result->bookReplacements().value("b1");
    ASSERT_FALSE(book.isEmpty());
    // Eight kinds: the book itself and the seven child kinds walked through further down.
    EXPECT_EQ(result->byKind().size(), 8);
    EXPECT_TRUE(log->contains("counts={book: 1, volume: 1, chapter: 1, characterGroup: 1, character: 1, "
                              "characterRelation: 1, foreshadow: 1, mindMap: 1}"))
        << log->lines().join('\n').toStdString();

    const core::SqlRow bookRow = d.row("book", book);
    expectRenewed(bookRow);
    // The group is not part of a book repair, so the renewed book still belongs to g1, whereas the
    // recent chapter follows its new id.
    EXPECT_EQ(repairTestField(bookRow, "groupId"), QStringLiteral("g1"));
    EXPECT_EQ(repairTestField(bookRow, "recentChapterId"), result->chapterReplacements().value("c1"));

    // Every live child has a new id, belongs to the new book and is uploaded again.
    const QList<QPair<QString, QString>> children{{"volume", "book_volume"},
                                                 {"chapter", "book_chapter"},
                                                 {"characterGroup", "book_character_group"},
                                                 {"character", "book_character"},
                                                 {"characterRelation", "book_character_relation"},
                                                 {"foreshadow", "book_foreshadow"},
                                                 {"mindMap", "book_mind_map"}};
    // For each child kind the key of the single replacement is the old id and its value the new
    // one. The size check comes first because first and firstKey need a map that is not empty.
    for (const auto &[kind, table] : children) {
        SCOPED_TRACE(table.toStdString());
        const auto replacements = result->replacementsFor(kind);
        ASSERT_EQ(replacements.size(), 1);
        const core::SqlRow child = d.row(table, replacements.first());
        expectRenewed(child);
        EXPECT_EQ(repairTestField(child, "bookId"), book);
        // This count takes in expunged rows as well, so a deleted row left behind under the old
        // book fails here and not only in the list further down.
        EXPECT_EQ(d.count(table, "bookId='b1'"), 0) << "a row kept the old book";
        EXPECT_EQ(d.count(table, "id=?", core::sqlArgs(replacements.firstKey())), 0) << "a row kept its old id";
    }
    const QString c1 = result->chapterReplacements().value("c1");
    const QString ch1 = result->replacementsFor("character").value("ch1");
    const core::SqlRow character = d.row("book_character", ch1);
    EXPECT_EQ(repairTestField(character, "groupId"), result->replacementsFor("characterGroup").value("cg1"));
    EXPECT_EQ(repairTestField(character, "outlineChapterId"), c1);
    const core::SqlRow relation = d.row("book_character_relation", result->replacementsFor("characterRelation").value("r1"));
    EXPECT_EQ(repairTestField(relation, "characterAId"), ch1);
    EXPECT_EQ(repairTestField(relation, "characterBId"), ch1);
    EXPECT_EQ(d.text("SELECT chapterId FROM book_chapter_replay WHERE id='seg-c1'"), c1);
    EXPECT_EQ(d.count("book_chapter_history", "chapterId=?", core::sqlArgs(c1)), 1);
    EXPECT_EQ(d.count("book_chapter_conflict", "id=? AND bookId=?", core::sqlArgs(c1, book)), 1);
    // One row has to match all three new ids together. Separate counts per column could be met by
    // different rows, each only partly rewritten.
    EXPECT_EQ(d.count("book_character_mention", "bookId=? AND chapterId=? AND characterId=?",
                      core::sqlArgs(book, c1, ch1)),
              1);
    EXPECT_EQ(d.text("SELECT bookId FROM character_scan_meta"), book);
    const core::SqlRow visibility = d.query("SELECT * FROM content_visibility WHERE targetType='book'").front();
    EXPECT_EQ(repairTestField(visibility, "targetId"), book);

    // The deleted rows and what hung on the deleted chapter are gone.
    for (const auto &[table, id] : QList<QPair<QString, QString>>{{"book_volume", "v2"},
                                                                 {"book_chapter", "c2"},
                                                                 {"book_character_group", "cg2"},
                                                                 {"book_character", "ch2"},
                                                                 {"book_character_relation", "r2"},
                                                                 {"book_foreshadow", "f2"},
                                                                 {"book_mind_map", "m2"}})
        EXPECT_EQ(d.count(table, "id=?", core::sqlArgs(id)), 0) << table.toStdString();
    EXPECT_EQ(d.count("book_chapter_history", "chapterId='c2'"), 0);
    EXPECT_EQ(d.count("book_chapter_replay", "id='seg-c2'"), 0);
    // Steps carry no chapter id and are reached only through their segment. Once the segment is
    // deleted, leftover steps could not be found from the chapter any more.
    EXPECT_EQ(d.count("book_chapter_replay_step", "segmentId='seg-c2'"), 0);
    EXPECT_EQ(d.count("book_chapter_conflict", "id='c2'"), 0);
    // Counted without a filter: of the two mentions only the one in c1 is left.
    EXPECT_EQ(d.count("book_character_mention"), 1);

    // The other book and its chapter are as they were.
    expectUntouched(d.row("book", "b2"));
    expectUntouched(d.row("book_chapter", "other"));
    EXPECT_EQ(d.count("book_chapter_history", "chapterId='other'"), 1);
    EXPECT_EQ(d.count("book_chapter_replay_step", "segmentId='seg-other'"), 2);
}

// ---- memo notes ----------------------------------------------------------------------

TEST_F(IdentityTest, MemoNoteRepairRekeysItsImagesAndTheReferencesToThem)
{
    const auto &d = db();
    // The text embeds a1, which belongs to this note, and a9, which belongs to the note n9. Only
    // the first reference may change, so the rewrite has to go by image id and not by everything
    // found in the note.
    const QString content = QStringLiteral(R"([{"insert":"雨夜"},{"insert":{"image":"memo-image://a1"}},)"
                                           R"({"insert":{"image":"memo-image://a9"}}])");
    d.synced("memo_note", "n1", {{"contentDelta", content}});
    d.synced("memo_asset", "a1", {{"noteId", "n1"}});
    // An expunged image is neither renewed nor pointed at the new note. It keeps its own id and
    // goes on naming n1.
    d.synced("memo_asset", "a2", {{"noteId", "n1"}, {"expunged", 1}});
    d.synced("memo_asset", "a9", {{"noteId", "n9"}});
    // Another note that embeds the same image. Its id is not part of the repair, yet its reference
    // has to follow, so a search limited to the repaired note would miss it.
    d.synced("memo_note", "n2", {{"contentDelta", R"([{"insert":{"image":"memo-image://a1"}}])"}});
    // The closing bracket of the list is absent, so this is not valid JSON although it contains
    // the reference. Such a note has to stay exactly as it is and must not make the whole repair
    // fail.
    const QString broken = QStringLiteral(R"([{"insert":{"image":"memo-image://a1"}})");
    d.synced("memo_note", "n3", {{"contentDelta", broken}});
    // This content is readable and refers to the image, so it is the expunged flag alone that
    // keeps the note from being rewritten.
    d.synced("memo_note", "n4", {{"contentDelta", R"(["memo-image://a1"])"}, {"expunged", 1}});
    addVisibility(d, "memo_note", "n1");

    const auto result = repair({"n1"}, "memoNote");

    ASSERT_TRUE(result);
    const QString note = result->replacementsFor("memoNote").value("n1");
    const QString image = result->replacementsFor("memoAsset").value("a1");
    ASSERT_FALSE(note.isEmpty());
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(result->replacementsFor("memoAsset").size(), 1) << "only the live image is renewed";
    EXPECT_TRUE(log->contains("counts={memoNote: 1, memoAsset: 1}"));

    const core::SqlRow renewedNote = d.row("memo_note", note);
    expectRenewed(renewedNote);
    // An exact text comparison: reading the JSON and writing it back may not reorder keys, add
    // spaces or escape the Chinese text.
    EXPECT_EQ(repairTestField(renewedNote, "contentDelta"),
              QStringLiteral(R"([{"insert":"雨夜"},{"insert":{"image":"memo-image://%1"}},)"
                             R"({"insert":{"image":"memo-image://a9"}}])")
                  .arg(image));
    const core::SqlRow renewedImage = d.row("memo_asset", image);
    expectRenewed(renewedImage);
    EXPECT_EQ(repairTestField(renewedImage, "noteId"), note);
    const core::SqlRow deletedImage = d.row("memo_asset", "a2");
    EXPECT_EQ(repairTestField(deletedImage, "noteId"), QStringLiteral("n1"));
    expectUntouched(deletedImage);
    expectUntouched(d.row("memo_asset", "a9"));

    // n2 keeps its own id and is only marked for upload, as any row is that merely refers to
    // something renewed.
    const core::SqlRow other = d.row("memo_note", "n2");
    EXPECT_EQ(repairTestField(other, "contentDelta"), QStringLiteral(R"([{"insert":{"image":"memo-image://%1"}}])").arg(image));
    EXPECT_EQ(other.value("dirty").toInt64(), 1);
    EXPECT_EQ(other.value("updatedAt").toInt64(), kRepairTime);
    const core::SqlRow unreadable = d.row("memo_note", "n3");
    EXPECT_EQ(repairTestField(unreadable, "contentDelta"), broken);
    expectUntouched(unreadable);
    expectUntouched(d.row("memo_note", "n4"));

    const core::SqlRow visibility = d.query("SELECT * FROM content_visibility").front();
    EXPECT_EQ(repairTestField(visibility, "targetId"), note);
}

// A note repair covers two kinds, and the second is reported even when it found nothing. The log
// line is what shows this: an empty replacement map alone could not be told from a kind that was
// left out.
TEST_F(IdentityTest, NoteWithoutImagesStillCountsTheImageKind)
{
    db().synced("memo_note", "n1", {{"contentDelta", R"([{"insert":"只有文字"}])"}});

    const auto result = repair({"n1"}, "memoNote");

    ASSERT_TRUE(result);
    EXPECT_EQ(result->replacementsFor("memoNote").size(), 1);
    EXPECT_TRUE(result->replacementsFor("memoAsset").isEmpty());
    EXPECT_TRUE(log->contains("已安全重建同步实体标识: dataType=memoNote, counts={memoNote: 1, memoAsset: 0}"))
        << log->lines().join('\n').toStdString();
}

// Calls the rewriting step directly, without a database. It answers nullopt when nothing changed,
// and also for text that cannot be read, so neither case is an error and the note can be left
// alone.
TEST(SyncIdentityMemoImages, OnlyWholeReferencesToRepairedImagesChange)
{
    SyncIdentityReplacements assets;
    assets.insert("a1", "n1");
    struct Case {
        const char *content;
        std::optional<QString> expected;
    };
    // A string changes only when it starts with the prefix and all that follows is a known id.
    // With a1 as the known id, a10 fails because the rest is longer, xmemo-image because something
    // stands before the prefix, and the bare prefix because the id is empty.
    const Case cases[] = {
        {R"(["memo-image://a1"])", QStringLiteral(R"(["memo-image://n1"])")},
        // Nested lists and objects are walked; object keys stay as they are.
        {R"({"memo-image://a1":[{"x":["memo-image://a1",1,true,null]}]})",
         QStringLiteral(R"({"memo-image://a1":[{"x":["memo-image://n1",1,true,null]}]})")},
        {R"({"insert":"雨夜","attributes":{"image":"memo-image://a1"}})",
         QStringLiteral(R"({"insert":"雨夜","attributes":{"image":"memo-image://n1"}})")},
        {R"(["memo-image://a10", "xmemo-image://a1", "memo-image://"])", std::nullopt},
        {R"(["memo-image://a2"])", std::nullopt},
        {R"([{"insert":"memo-image://a1")", std::nullopt},
        {"", std::nullopt},
        {"not json memo-image://a1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(SyncIdentityRepairUtil::_replaceMemoImageValues(QString::fromUtf8(c.content), assets), c.expected);
    }
    // Without replacements even a well-formed reference gives nullopt.
    EXPECT_EQ(SyncIdentityRepairUtil::_replaceMemoImageValues(R"(["memo-image://a1"])", SyncIdentityReplacements()),
              std::nullopt);
}

// ---- other kinds ---------------------------------------------------------------------

TEST_F(IdentityTest, SingleKindRepairsRewriteTheirOwnReferences)
{
    // All records are laid down first, and the eight repairs then run one after another on the
    // same database. Later repairs therefore meet references that earlier ones have already
    // rewritten, and the checks after the loop look at the combined result.
    const auto &d = db();
    d.synced("book_group", "g1");
    // The two books differ only in the expunged flag: the live one has to follow its group, the
    // deleted one goes on naming g1.
    d.synced("book", "bLive", repairTestOf("groupId", "g1"));
    d.synced("book", "bGone", repairTestOf("groupId", "g1", 1));
    addVisibility(d, "book_group", "g1");
    d.synced("book_character_group", "cg1", {{"bookId", "b1"}});
    d.synced("book_character", "ch1", {{"bookId", "b1"}, {"groupId", "cg1"}});
    d.synced("book_character", "ch2", {{"bookId", "b1"}});
    // The first end names ch2, which is renewed, and the second ch1, which is not. The relation
    // itself is renewed in the last case, so its new row must still carry the character id written
    // to it earlier.
    d.synced("book_character_relation", "r1", {{"bookId", "b1"}, {"characterAId", "ch2"}, {"characterBId", "ch1"}});
    addMention(d, "b1", "c1", "ch2");
    d.synced("memo_group", "mg1");
    d.synced("memo_note", "n1", {{"groupId", "mg1"}, {"contentDelta", R"(["memo-image://a1"])"}});
    d.synced("memo_asset", "a1", {{"noteId", "n1"}});
    d.synced("book_statistic", "s1");
    // The series id is plain data to the repair: the plan gets a new id and keeps S.
    d.synced("code_word_plan", "p1", {{"seriesId", "S"}});

    struct Case {
        const char *kind;
        const char *table;
        const char *id;
    };
    const Case cases[] = {{"group", "book_group", "g1"},       {"characterGroup", "book_character_group", "cg1"},
                          {"character", "book_character", "ch2"}, {"memoGroup", "memo_group", "mg1"},
                          {"memoAsset", "memo_asset", "a1"},     {"statistic", "book_statistic", "s1"},
                          {"codeWordPlan", "code_word_plan", "p1"}, {"characterRelation", "book_character_relation", "r1"}};
    // Keeps the new id of each kind, because the checks after the loop compare rows of one kind
    // with ids made for another.
    QMap<QString, QString> renewed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const auto result = repair({c.id}, c.kind);
        ASSERT_TRUE(result);
        renewed.insert(c.kind, result->replacementsFor(c.kind).value(c.id));
        expectRenewed(d.row(c.table, renewed.value(c.kind)));
    }

    const core::SqlRow live = d.row("book", "bLive");
    EXPECT_EQ(repairTestField(live, "groupId"), renewed.value("group"));
    EXPECT_EQ(live.value("dirty").toInt64(), 1);
    EXPECT_EQ(repairTestField(d.row("book", "bGone"), "groupId"), QStringLiteral("g1"));
    const core::SqlRow groupVisibility = d.query("SELECT * FROM content_visibility").front();
    EXPECT_EQ(repairTestField(groupVisibility, "targetId"), renewed.value("group"));
    // The row goes from usn 9 and dirty 0 to usn 0 and dirty 1. These are the marks of a renewed
    // row and not just those of a row that follows, since the target id is part of what this row
    // stands for.
    EXPECT_EQ(groupVisibility.value("usn").toInt64(), 0);
    EXPECT_EQ(groupVisibility.value("dirty").toInt64(), 1);
    EXPECT_EQ(repairTestField(d.row("book_character", "ch1"), "groupId"), renewed.value("characterGroup"));
    const core::SqlRow relation = d.row("book_character_relation", renewed.value("characterRelation"));
    EXPECT_EQ(repairTestField(relation, "characterAId"), renewed.value("character"));
    EXPECT_EQ(repairTestField(relation, "characterBId"), QStringLiteral("ch1"));
    // Only one mention exists in this test, so the query needs no condition.
    EXPECT_EQ(d.text("SELECT characterId FROM book_character_mention"), renewed.value("character"));
    const core::SqlRow note = d.row("memo_note", "n1");
    EXPECT_EQ(repairTestField(note, "groupId"), renewed.value("memoGroup"));
    EXPECT_EQ(repairTestField(note, "contentDelta"), QStringLiteral(R"(["memo-image://%1"])").arg(renewed.value("memoAsset")));
    EXPECT_EQ(repairTestField(d.row("code_word_plan", renewed.value("codeWordPlan")), "seriesId"), QStringLiteral("S"));
}

// ---- collisions and failures -------------------------------------------------------

TEST_F(IdentityTest, ACandidateAlreadyTakenIsDrawnAgain)
{
    // The id source is scripted so that a candidate that may not be used comes up first. An id
    // counts as taken when a row of the table holds it, expunged or not, when a conflict copy
    // holds it, when it is itself up for repair, or when this repair has already handed it out.
    const auto &d = db();
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    d.synced("book_chapter", "c2", repairTestChapter("b1", "v1"));
    d.synced("book_chapter", "deletedChapter", repairTestChapter("b1", "v1", 1));
    addConflictCopy(d, "onlyAConflictCopy", "b1", "v1");
    d.synced("book_volume", "v1", {{"bookId", "b1"}});

    struct Case {
        const char *why;
        QStringList ids;
        QStringList drawn;
        QString expectedForFirst;
    };
    // In the fourth case c1 draws c2, which is refused, and then gets fresh-4, which leaves
    // fresh-5 for c2. In the fifth c1 gets fresh-6, and c2 draws fresh-6 again, is refused, and
    // ends with fresh-7.
    const Case cases[] = {
        {"a deleted row holds it", {"c1"}, {"deletedChapter", "fresh-1"}, "fresh-1"},
        {"a conflict copy holds it", {"c1"}, {"onlyAConflictCopy", "fresh-2"}, "fresh-2"},
        {"a live row holds it", {"c1"}, {"c2", "fresh-3"}, "fresh-3"},
        {"another id of the same repair is it", {"c1", "c2"}, {"c2", "fresh-4", "fresh-5"}, "fresh-4"},
        {"it was drawn for an earlier id of the repair", {"c1", "c2"}, {"fresh-6", "fresh-6", "fresh-7"}, "fresh-6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Set anew for each case, so that ids left over from one script cannot be drawn in the
        // next.
        IDUtil::setSourceForTesting(IDUtil::scriptedSource(c.drawn));
        SyncIdentityReplacements made;
        const QStringList ids = c.ids;
        inTransaction([&made, ids](WriterTransaction transaction) -> QCoro::Task<void> {
            // The arguments and the task are named locals of the coroutine. They live in its frame
            // until the awaited work has ended, so they stay valid across a suspension even where
            // a parameter is taken by reference.
            const QString table = QStringLiteral("book_chapter");
            const QSet<QString> none;
            QCoro::Task<SyncIdentityReplacements> work =
                SyncIdentityRepairUtil::_createReplacements(transaction, table, ids, none);
            made = co_await work;
        });
        EXPECT_EQ(made.value(c.ids.first()), c.expectedForFirst);
        if (c.ids.size() > 1) EXPECT_NE(made.value(c.ids.at(1)), made.value(c.ids.first()));
    }

    // Ids given as forbidden are never drawn, as the renumbering relies on.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({"accountVolume", "fresh-8"}));
    SyncIdentityReplacements made;
    inTransaction([&made](WriterTransaction transaction) -> QCoro::Task<void> {
        const QString table = QStringLiteral("book_volume");
        const QStringList ids{QStringLiteral("v1")};
        // No row in this test has this id, so only the forbidden set can turn the candidate down.
        const QSet<QString> forbidden{QStringLiteral("accountVolume")};
        QCoro::Task<SyncIdentityReplacements> work =
            SyncIdentityRepairUtil::_createReplacements(transaction, table, ids, forbidden);
        made = co_await work;
    });
    EXPECT_EQ(made.value("v1"), QStringLiteral("fresh-8"));
}

// One id exists and the other does not, and the request fails as a whole. Called without an outer
// transaction, repair does not throw: it gives an empty result and leaves a line in the log.
// Comparing dumps would also reveal a c1 that had been moved before the missing id was noticed.
TEST_F(IdentityTest, AFailedRepairChangesNothing)
{
    const auto &d = db();
    d.synced("book", "b1", {{"recentChapterId", "c1"}});
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    addHistory(d, "c1", 1);
    const QString before = d.dump();

    EXPECT_FALSE(repair({"c1", "missing"}, "chapter"));

    EXPECT_EQ(d.dump(), before);
    EXPECT_TRUE(log->contains("runTransaction 失败: book_chapter 标识修复源记录不存在")) << log->lines().join('\n').toStdString();
    EXPECT_FALSE(log->contains("已安全重建同步实体标识"));
}

// These requests are turned down before a transaction begins. The empty log is the evidence: a
// failure inside one would have left a line, as in the test above.
TEST_F(IdentityTest, RequestsThatCannotBeRepairedDoNotReachTheDatabase)
{
    const auto &d = db();
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    const QString before = d.dump();
    // Starting over with an empty capture also drops whatever set-up logged, so the check for no
    // lines at the end concerns the repairs alone.
    log.reset(); // one capture at a time: each hands lines on to the one before it
    log = std::make_unique<testenv::LogCapture>();
    struct Case {
        const char *why;
        QStringList ids;
        const char *kind;
    };
    // Kinds have to match exactly, so chapters is refused although chapter is known. The ids in
    // the first two cases are valid, which leaves the kind as the only ground for refusal.
    const Case cases[] = {
        {"unknown kind", {"c1"}, "chapters"},
        {"the editor background is repaired elsewhere", {"c1"}, "editorBackground"},
        {"no ids", {}, "chapter"},
        {"an id twice", {"c1", "c1"}, "chapter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(repair(c.ids, c.kind));
    }
    EXPECT_EQ(d.dump(), before);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

// The kinds of request that repair answers with an empty result come out here as a
// SyncIdentityRepairError, whose message names the table or the kind. The caller owns the
// transaction and learns from the exception that it must not go on.
TEST_F(IdentityTest, InsideACallersTransactionEveryFailureIsThrown)
{
    const auto &d = db();
    d.synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    const QString before = d.dump();
    struct Case {
        const char *kind;
        QStringList ids;
        const char *message;
    };
    // In the last case c1 does exist, but as a chapter. The source row is looked for in the table
    // of the requested kind only, so the book repair finds none.
    const Case cases[] = {
        {"editorBackground", {"c1"}, "不支持的同步实体类型: editorBackground"},
        {"chapter", {"c1", "c1"}, "book_chapter 待修复标识重复"},
        {"chapter", {"c1", "gone"}, "book_chapter 标识修复源记录不存在"},
        {"book", {"c1"}, "book 标识修复源记录不存在"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            repairInTransaction(c.kind, c.ids);
            // Reached only when nothing was thrown. Without this line a call that went through
            // would pass the test unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const SyncIdentityRepairError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(d.dump(), before);
}

// Two replacements are passed and only one has a row. v1 may already have been moved when the
// ghost fails, so the unchanged dump rests on the error leaving the transaction and undoing that
// move.
TEST_F(IdentityTest, ARowThatIsNotThereCannotBeMoved)
{
    db().synced("book_volume", "v1", {{"bookId", "b1"}});
    const QString before = db().dump();
    SyncIdentityReplacements replacements;
    replacements.insert("v1", "n1");
    replacements.insert("ghost", "n2");

    try {
        inTransaction([replacements](WriterTransaction transaction) -> QCoro::Task<void> {
            const QString table = QStringLiteral("book_volume");
            QCoro::Task<void> work = SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, table, replacements, 1);
            co_await work;
        });
        ADD_FAILURE() << "no error";
    } catch (const SyncIdentityRepairError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("book_volume 标识修复写入失败"));
    }
    EXPECT_EQ(db().dump(), before);
}

// An ended session is not treated as a failure: the result is empty, the rows are unchanged, and
// the line that a failed transaction leaves in the log does not appear.
TEST_F(IdentityTest, AnEndedSessionRepairsNothingAndLogsNothing)
{
    auto account = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(account);
    db().synced("book_chapter", "c1", repairTestChapter("b1", "v1"));
    const QString before = db().dump();
    // Has to be captured before the generation is raised. Taken afterwards it would be the current
    // session, and the repair would go ahead.
    const WriterSession session = WriterSession::capture();
    account->raiseGeneration();

    EXPECT_FALSE(testenv::await(SyncIdentityRepairUtil::repair({"c1"}, "chapter", session)));

    EXPECT_EQ(db().dump(), before);
    EXPECT_FALSE(log->contains("runTransaction 失败"));
    // Takes the local source out again, so that it does not stay installed for whatever runs next.
    AccountSessionSource::install(nullptr);
}

// ---- the steps on their own ---------------------------------------------------------

TEST_F(IdentityTest, ColumnRewritesTakeOnlyKnownTablesAndSkipWhatIsMissing)
{
    // Two kinds of unusable names are told apart. A known table that does not exist in this
    // database, or a column the table does not have, is skipped quietly, whereas a name that is
    // not allowed at all is refused with an ArgumentError.
    const auto &d = db();
    addHistory(d, "c1", 1);
    SyncIdentityReplacements chapters;
    chapters.insert("c1", "n1");

    // Rewrites c1 to n1 at the time 77. The one flag fills both trailing options, so true asks for
    // the treatment of a synced table and false for that of a local one.
    auto rewrite = [this, chapters](const QString &table, const QString &column, bool markDirty) {
        inTransaction([=](WriterTransaction transaction) -> QCoro::Task<void> {
            QCoro::Task<void> work = SyncIdentityRepairUtil::_replaceColumnReferences(transaction, table, column,
                                                                                    chapters, 77, markDirty, markDirty);
            co_await work;
        });
    };
    // A table without the optional table or column is skipped without error.
    EXPECT_NO_THROW(rewrite("book_reader_progress", "chapterId", true));
    EXPECT_NO_THROW(rewrite("book_chapter_history", "noSuchColumn", true));
    // Marked as synced on a table without dirty or expunged: only what exists is set.
    rewrite("book_chapter_history", "chapterId", true);
    // The history table has no dirty column, so the request to mark the row must not break the
    // statement: the reference and the time are still written.
    const core::SqlRow history = d.query("SELECT * FROM book_chapter_history").front();
    EXPECT_EQ(repairTestField(history, "chapterId"), QStringLiteral("n1"));
    EXPECT_EQ(history.value("updatedAt").toInt64(), 77);

    // Names outside the fixed tables never reach the SQL text.
    const QString before = d.dump();
    // The three names cover a table name with a statement attached, a table that really exists in
    // SQLite but is not on the list, and a column text that carries an assignment. The dump
    // afterwards shows that none of them had an effect.
    EXPECT_THROW(rewrite("book_chapter_history; DROP TABLE book", "chapterId", false), ArgumentError);
    EXPECT_THROW(rewrite("sqlite_master", "name", false), ArgumentError);
    EXPECT_THROW(rewrite("book_chapter_history", "chapterId=chapterId, title", false), ArgumentError);
    EXPECT_EQ(d.dump(), before);
}

TEST_F(IdentityTest, LookupsAnswerLiveRowsAndTakenIds)
{
    // The rows are chosen so that each look-up has something to leave out: v2 is expunged, v4
    // belongs to a book nobody asks for, and one id is held only by a conflict copy.
    const auto &d = db();
    d.synced("book_volume", "v1", {{"bookId", "b1"}});
    d.synced("book_volume", "v2", {{"bookId", "b1"}, {"expunged", 1}});
    d.synced("book_volume", "v3", {{"bookId", "b2"}});
    d.synced("book_volume", "v4", {{"bookId", "b3"}});
    addConflictCopy(d, "conflictOnly", "b1", "v1");

    QStringList live;
    QStringList none;
    bool conflictTaken = false;
    bool volumeTaken = false;
    bool freeTaken = true;
    QSet<QString> columns;
    inTransaction([&](WriterTransaction transaction) -> QCoro::Task<void> {
        const QString volumes = QStringLiteral("book_volume");
        const QString chapters = QStringLiteral("book_chapter");
        const QString column = QStringLiteral("bookId");
        // b1 yields v1 but not its expunged v2, and b2 yields v3. The empty string must neither
        // match a row nor upset the query.
        const QStringList books{QStringLiteral("b1"), QStringLiteral("b2"), QString()};
        // Asking for no values has to give no rows. Treating an empty list as no condition would
        // return the whole table.
        const QStringList noBooks;
        QCoro::Task<QStringList> liveQuery = SyncIdentityRepairUtil::_queryByValues(transaction, volumes, column, books);
        live = co_await liveQuery;
        QCoro::Task<QStringList> emptyQuery =
            SyncIdentityRepairUtil::_queryByValues(transaction, volumes, column, noBooks);
        none = co_await emptyQuery;
        const QString conflictId = QStringLiteral("conflictOnly");
        // The same id is looked up for two tables. For chapters the conflict copies count as
        // holders, for volumes they do not, so the answers differ.
        QCoro::Task<bool> conflictProbe = SyncIdentityRepairUtil::_identityExists(transaction, chapters, conflictId);
        conflictTaken = co_await conflictProbe;
        QCoro::Task<bool> volumeProbe = SyncIdentityRepairUtil::_identityExists(transaction, volumes, conflictId);
        volumeTaken = co_await volumeProbe;
        // The query for live rows leaves v2 out, yet here it has to count as taken: an expunged
        // row still occupies its primary key, and a new row with the same id would clash with it.
        const QString deletedVolume = QStringLiteral("v2");
        QCoro::Task<bool> freeProbe = SyncIdentityRepairUtil::_identityExists(transaction, volumes, deletedVolume);
        freeTaken = co_await freeProbe;
        QCoro::Task<QSet<QString>> columnQuery = SyncIdentityRepairUtil::_tableColumns(transaction, volumes);
        columns = co_await columnQuery;
    });
    EXPECT_EQ(live, (QStringList{"v1", "v3"}));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(conflictTaken) << "a conflict copy holds a chapter id";
    EXPECT_FALSE(volumeTaken);
    EXPECT_TRUE(freeTaken) << "a deleted row still holds its id";
    EXPECT_TRUE(columns.contains("bookId"));
    EXPECT_TRUE(columns.contains("expunged"));
}

// Two sources with seed 7 are drawn in step and must agree fifty times, while the source with seed
// 8 must differ at every draw. The set at the end shows that no id came up twice within one
// source.
TEST(IdentitySources, SeededIdsRepeatAndLookLikeRealOnes)
{
    const IDUtil::Source first = IDUtil::seededSource(7);
    const IDUtil::Source second = IDUtil::seededSource(7);
    const IDUtil::Source other = IDUtil::seededSource(8);
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = first();
        EXPECT_EQ(id, second());
        EXPECT_NE(id, other());
        EXPECT_TRUE(repairTestIdShape().match(id).hasMatch()) << id.toStdString();
        // Without dashes the version digit of a UUID follows the first 8 + 4 digits, at index 12,
        // and the variant digit comes four places later, at index 16.
        EXPECT_EQ(id.at(12), QLatin1Char('4')) << "version 4";
        EXPECT_TRUE(QStringLiteral("89ab").contains(id.at(16))) << "RFC 4122 variant";
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50);

    // Once the two scripted ids are used up, the source carries on with seeded ones: the third id
    // equals the first id of a new source with seed 7.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({"first", "second"}, 7));
    EXPECT_EQ(IDUtil::getId(), QStringLiteral("first"));
    EXPECT_EQ(IDUtil::getId(), QStringLiteral("second"));
    EXPECT_EQ(IDUtil::getId(), IDUtil::seededSource(7)());
    // An empty source brings back the random ids. The source is shared by the whole program, so
    // without this the scripted one would stay in use after the test.
    IDUtil::setSourceForTesting({});
    const QString random = IDUtil::getId();
    EXPECT_TRUE(repairTestIdShape().match(random).hasMatch());
    EXPECT_NE(random, IDUtil::getId());
}
