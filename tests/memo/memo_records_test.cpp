// The memo records: their JSON forms (keys, order, what is never sent), the visibility
// columns, the rule that a record without an id is neither written to JSON nor stored,
// and the getters the memo screens use.

#include "memo_test_support.h"

#include "core/json/json.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "utils/argument_error.h"

#include <gtest/gtest.h>

using namespace memotest;

namespace {

// Checks the memo records in memory first, through toJson, fromJson and their getters, and then
// through the TBMemo mappers against the test database. memoJsonKeys returns keys in the order the
// JSON object yields them, so comparing its list catches a missing, extra or moved key alike. The
// mapper tests use an unscoped WriterSession and read some columns back with plain SQL, which
// shows what was stored without relying on the mapper's own reading. They count whole tables, so
// they need a database without memo rows at the start.
QStringList memoJsonKeys(const core::Json &json)
{
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

TEST(MemoRecords, JsonFormsCarryTheServiceKeysInOrder)
{
    // The fields that stay out of the JSON (visibility, noteCount, localPath) get non-default
    // values here, so their absence below is not just a default being skipped.
    MemoNoteEntity note;
    note.id = QStringLiteral("n1");
    note.userId = 7;
    note.visibilityHidden = true;
    note.visibilitySyncError = QStringLiteral("失败");
    MemoGroupEntity group;
    group.id = QStringLiteral("g1");
    group.noteCount = 4;
    MemoAssetEntity asset;
    asset.id = QStringLiteral("a1");
    asset.localPath = QStringLiteral("memo/n1/a1.png");

    struct Case {
        const char *name;
        core::Json json;
        QStringList keys;
    };
    const Case cases[] = {
        {"note", note.toJson(),
         {"id", "userId", "groupId", "title", "contentDelta", "plainText", "pinnedAt", "usn", "dirty", "expunged",
          "createdAt", "updatedAt", "deletedAt"}},
        {"group", group.toJson(),
         {"id", "userId", "name", "sort", "usn", "dirty", "expunged", "createdAt", "updatedAt", "deletedAt"}},
        {"asset", asset.toJson(),
         {"id", "userId", "noteId", "qiniuKey", "mimeType", "sizeBytes", "sha256", "width", "height", "status", "usn",
          "dirty", "expunged", "createdAt", "updatedAt", "deletedAt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memoJsonKeys(c.json), c.keys);
    }
    // The id of the user is written as a number, while reading also accepts it as text, as the
    // next record shows.
    EXPECT_EQ(note.toJson().at("userId"), 7);

    // What comes back from the service: "localPath" is read (a database row carries it),
    // but a record read from the service's own JSON has none.
    const MemoAssetEntity fromRow = MemoAssetEntity::fromJson(
        core::Json{{"id", "a2"}, {"localPath", "memo/n1/a2.jpg"}, {"userId", "9"}, {"width", 1.9}});
    // Reading is lenient about types: the text "9" becomes 9, and the fraction in 1.9 is dropped,
    // not rounded, giving 1.
    EXPECT_EQ(fromRow.localPath, QStringLiteral("memo/n1/a2.jpg"));
    EXPECT_EQ(fromRow.userId, 9);
    EXPECT_EQ(fromRow.width, 1);
    // A round trip through toJson loses the local path, since toJson never writes it. The same
    // holds for a group's noteCount of 4, which comes back as 0.
    EXPECT_TRUE(MemoAssetEntity::fromJson(asset.toJson()).localPath.isEmpty());
    EXPECT_EQ(MemoGroupEntity::fromJson(group.toJson()).noteCount, 0);
}

TEST(MemoRecords, OnlyTheNumberOneHidesANote)
{
    struct Case {
        const char *name;
        core::Json row;
        bool hidden;
        const char *error;
    };
    // Neither the text "1" nor a JSON true hides a note, so a writer of this column has to store
    // the integer. A sync error that is not text, such as 5, reads as empty instead of throwing.
    const Case cases[] = {
        {"number 1", {{"id", "n"}, {"visibilityHidden", 1}, {"visibilitySyncError", "同步失败"}}, true, "同步失败"},
        {"text 1", {{"id", "n"}, {"visibilityHidden", "1"}}, false, ""},
        {"number 0", {{"id", "n"}, {"visibilityHidden", 0}, {"visibilitySyncError", 5}}, false, ""},
        {"absent", {{"id", "n"}}, false, ""},
        {"true", {{"id", "n"}, {"visibilityHidden", true}}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MemoNoteEntity note = MemoNoteEntity::fromJson(c.row);
        EXPECT_EQ(note.visibilityHidden, c.hidden);
        EXPECT_EQ(note.visibilitySyncError, QString::fromUtf8(c.error));
        // Every row above has an id because toJson throws without one, which would end this check
        // early.
        EXPECT_FALSE(note.toJson().contains("visibilityHidden"));
    }
}

TEST(MemoRecords, ARecordWithoutAnIdIsNeverWrittenNorStored)
{
    // The missing id surfaces as two different exceptions: JsonRequiredFieldError from toJson and
    // ArgumentError from the mappers. Code that catches one does not thereby handle the other.
    EXPECT_THROW(MemoNoteEntity().toJson(), core::JsonRequiredFieldError);
    EXPECT_THROW(MemoGroupEntity().toJson(), core::JsonRequiredFieldError);
    EXPECT_THROW(MemoAssetEntity().toJson(), core::JsonRequiredFieldError);

    const WriterSession session = WriterSession::unscoped();
    MemoNoteEntity note;
    note.title = QStringLiteral("无标识");
    MemoGroupEntity group;
    MemoAssetEntity asset;
    EXPECT_THROW(run(TBMemoNote(session).createMemoNote(note)), ArgumentError);
    EXPECT_THROW(run(TBMemoNote(session).updateMemoNote(note)), ArgumentError);
    EXPECT_THROW(run(TBMemoGroup(session).createMemoGroup(group)), ArgumentError);
    EXPECT_THROW(run(TBMemoGroup(session).updateMemoGroup(group)), ArgumentError);
    EXPECT_THROW(run(TBMemoAsset(session).createMemoAsset(asset)), ArgumentError);
    EXPECT_THROW(run(TBMemoAsset(session).updateMemoAsset(asset)), ArgumentError);
    // The exception alone would not show that nothing was written first, so each table is counted
    // as well.
    for (const char *table : {"memo_note", "memo_group", "memo_asset"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
}

TEST(MemoRecords, DisplayTitleFallsBackToTheFirstTwentyFourUnitsOfTheText)
{
    // Ten characters three times over give 30 UTF-16 units, six more than the title may take.
    const QString thirty = QStringLiteral("一二三四五六七八九十").repeated(3);
    const QString twentyFour = thirty.left(24);
    // An emoji whose pair would straddle unit 24.
    const QString straddling = QStringLiteral("甲").repeated(23) + QStringLiteral("😀尾");
    struct Case {
        QString title;
        QString plainText;
        QString display;
    };
    // The text is trimmed before it is cut: in the second case the leading space would otherwise
    // use up one of the 24 units. A blank title counts as no title, and blank text as well gives
    // the fixed placeholder.
    const Case cases[] = {
        {QStringLiteral("  我的标题 "), thirty, QStringLiteral("我的标题")},
        {QStringLiteral("   "), QStringLiteral(" ") + thirty + QStringLiteral("\n"), twentyFour},
        {QStringLiteral("   "), twentyFour, twentyFour},
        {QString(), QStringLiteral("  \n"), QStringLiteral("无标题")},
        {QString(), straddling, QStringLiteral("甲").repeated(23)},
    };
    for (const Case &c : cases) {
        MemoNoteEntity note;
        note.title = c.title;
        note.plainText = c.plainText;
        EXPECT_EQ(note.displayTitle(), c.display) << c.plainText.toStdString();
    }

    MemoNoteEntity note;
    EXPECT_FALSE(note.isPinned());
    EXPECT_FALSE(note.isDeleted());
    EXPECT_FALSE(note.isSynced());
    note.pinnedAt = 5;
    // A negative time still means deleted, so the getter cannot be a simple "greater than zero"
    // test.
    note.deletedAt = -1;
    note.usn = 3;
    EXPECT_TRUE(note.isPinned());
    EXPECT_TRUE(note.isDeleted());
    EXPECT_TRUE(note.isSynced());
}

TEST(MemoRecords, MappersKeepTheirRowsAsBefore)
{
    const WriterSession session = WriterSession::unscoped();
    MemoNoteEntity note;
    note.id = QStringLiteral("n1");
    note.title = QStringLiteral("标题");
    note.createdAt = 11;
    note.updatedAt = 12;
    // The second argument marks the row as merged, not edited here. It is passed to the update
    // below too, after which the stored row has dirty 0.
    run(TBMemoNote(session).createMemoNote(note, true));
    EXPECT_EQ(note.dirty, 1);
    EXPECT_EQ(note.createdAt, 11); // a merged row keeps its own times
    // An update writes every column but createdAt.
    note.createdAt = 99;
    note.title = QStringLiteral("新标题");
    run(TBMemoNote(session).updateMemoNote(note, true));
    const auto stored = run(TBMemoNote(session).findMemoNote(QStringLiteral("n1")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, QStringLiteral("新标题"));
    // The 99 set on the record was ignored and the creation time from the insert survived.
    EXPECT_EQ(stored->createdAt, 11);
    EXPECT_EQ(stored->dirty, 0);

    // With false the row is not removed but flagged, so that the deletion can still be synced.
    run(TBMemoNote(session).hardDeleteMemoNote(QStringLiteral("n1"), false));
    // Both flags are read in one number: expunged 1 and dirty 1 give 1 * 10 + 1 = 11, while a row
    // flagged but not dirty would give 10.
    EXPECT_EQ(scalar(QStringLiteral("SELECT expunged * 10 + dirty FROM memo_note WHERE id='n1'")), 11);
    run(TBMemoNote(session).restoreMemoNote(QStringLiteral("n1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT deletedAt FROM memo_note WHERE id='n1'")), 0);

    MemoGroupEntity first;
    first.id = QStringLiteral("g2");
    first.sort = 2;
    MemoGroupEntity second;
    second.id = QStringLiteral("g1");
    second.sort = 1;
    // The group with the higher sort value goes in first, so finding g1 at the front shows that
    // the list does not follow insertion order.
    run(TBMemoGroup(session).createMemoGroup(first));
    run(TBMemoGroup(session).createMemoGroup(second, true));
    const auto groups = run(TBMemoGroup(session).findMemoGroupList());
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].id, QStringLiteral("g1"));
    // With default arguments the count covers one of the two groups, although the list returns
    // both, so the two calls are not interchangeable.
    EXPECT_EQ(run(TBMemoGroup(session).getTotalRow()), 1);
    EXPECT_EQ(run(TBMemoGroup(session).findMemoGroupList(std::nullopt, false)).size(), 2);

    MemoAssetEntity asset;
    asset.id = QStringLiteral("a1");
    asset.noteId = QStringLiteral("n1");
    asset.localPath = QStringLiteral("memo/n1/a1.png");
    run(TBMemoAsset(session).createMemoAsset(asset));
    const auto assets = run(TBMemoAsset(session).findMemoAssetList(QStringLiteral("n1"), std::nullopt, false, true));
    ASSERT_EQ(assets.size(), 1);
    // The local path does reach the database row, although toJson leaves it out.
    EXPECT_EQ(assets[0].localPath, QStringLiteral("memo/n1/a1.png"));
    // The last argument decides what happens to the row: false keeps it and sets status to 2, true
    // removes it for good.
    run(TBMemoAsset(session).hardDeleteMemoAsset(QStringLiteral("a1"), false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM memo_asset WHERE id='a1'")), 2);
    run(TBMemoAsset(session).hardDeleteMemoAsset(QStringLiteral("a1"), true));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM memo_asset")), 0);
}
