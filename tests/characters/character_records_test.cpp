/*
 * Checks the character, group, relation and foreshadow records as plain values, with no database,
 * window or event loop. Lists inside a character are stored as JSON text and read through
 * accessors, so many cases feed malformed or oddly typed text and expect an empty or converted
 * result. Others pin the JSON form of the records, key order included, and the way a foreshadow's
 * status change clears or keeps its anchors. The last one covers the wording of the appearance
 * summary. The tests share only two small JSON helpers and can run in any order.
 */
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "utils/character/character_copy.h"

#include <gtest/gtest.h>

namespace {

core::Json recordsParse(const char *text)
{
    return core::Json::parse(text);
}

// Keeps the order in which the object is iterated, so comparing with a list checks the order of
// the fields as well as their names.
QStringList recordsKeys(const core::Json &map)
{
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

TEST(CharacterRecords, EnabledMentionNamesTrimDropRepeatsBlanksAndDisabledAliases)
{
    BookCharacterEntity c;
    c.name = QStringLiteral(" 林远 ");
    // Of the six aliases three survive. The second equals the trimmed name, the third is switched
    // off and the fourth is blank. The fifth has no enableMatch and counts as on, with its byte
    // order mark and ideographic space trimmed. The sixth holds the number 0, which is not the
    // boolean false, so it stays on too. The character's own name comes first.
    c.aliasesJson = QStringLiteral(R"([{"id":"a1","name":"阿远","enableMatch":true},)"
                                   R"({"id":"a2","name":"林远","enableMatch":true},)"
                                   R"({"id":"a3","name":"远哥","enableMatch":false},)"
                                   R"({"id":"a4","name":" ","enableMatch":true},)"
                                   R"({"id":"a5","name":"\ufeff小远\u3000"},)"
                                   R"({"id":"a6","name":"远儿","enableMatch":0}])");
    EXPECT_EQ(c.enabledMentionNames(),
              (QStringList{QStringLiteral("林远"), QStringLiteral("阿远"), QStringLiteral("小远"), QStringLiteral("远儿")}));

    c.name = QStringLiteral("  ");
    // Alias text that cannot be parsed counts as no aliases, so with a blank name nothing is left
    // to match.
    c.aliasesJson = QStringLiteral("not json");
    EXPECT_TRUE(c.enabledMentionNames().isEmpty());
}

TEST(CharacterRecords, ListFieldsReadMalformedTextAsEmptyAndWriteCompactJson)
{
    struct Case {
        QString tagsJson;
        QStringList tags;
    };
    // Text that is broken, empty or not an array gives no tags. Inside an array, numbers and
    // booleans become text, while null and blank entries are dropped. A tag that is kept is not
    // trimmed, so the one with outer spaces keeps them.
    const QList<Case> cases = {
        {QStringLiteral(R"(["主角"," ",3])"), {QStringLiteral("主角"), QStringLiteral("3")}},
        {QStringLiteral("[不是JSON"), {}},
        {QStringLiteral(R"({"a":1})"), {}},
        {QStringLiteral(""), {}},
        {QStringLiteral(R"([" 配角 ",null,true])"), {QStringLiteral(" 配角 "), QStringLiteral("true")}},
    };
    for (const Case &c : cases) {
        BookCharacterEntity e;
        e.tagsJson = c.tagsJson;
        EXPECT_EQ(e.tags(), c.tags) << c.tagsJson.toStdString();
    }

    BookCharacterEntity e;
    // A new record starts with empty arrays and not empty strings, so its list columns hold valid
    // JSON from the start.
    EXPECT_EQ(e.aliasesJson, QStringLiteral("[]"));
    EXPECT_EQ(e.tagsJson, QStringLiteral("[]"));
    EXPECT_EQ(e.attributesJson, QStringLiteral("[]"));
    // Attributes must be objects, so the number and the string are dropped and one entry remains.
    e.attributesJson = QStringLiteral(R"([{"id":"x"},5,"t"])");
    ASSERT_EQ(e.attributes().size(), 1);
    EXPECT_EQ(e.attributes().front(), recordsParse(R"({"id":"x"})"));
    e.attributesJson = QStringLiteral("{oops");
    EXPECT_TRUE(e.attributes().isEmpty());

    e.setAliases({recordsParse(R"({"id":"a","name":"阿远","enableMatch":true})")});
    // The text is compared exactly: no spaces, and the keys in the order they were given.
    EXPECT_EQ(e.aliasesJson, QStringLiteral(R"([{"id":"a","name":"阿远","enableMatch":true}])"));
    e.setTags({QStringLiteral("主角"), QStringLiteral("\"引号\"")});
    EXPECT_EQ(e.tagsJson, QStringLiteral(R"(["主角","\"引号\""])"));
    EXPECT_EQ(e.tags(), (QStringList{QStringLiteral("主角"), QStringLiteral("\"引号\"")}));
}

TEST(CharacterRecords, JsonFormKeysOrderAndLooseReading)
{
    // Loose reading, field by field: the string "7" becomes 7, 3.9 is cut to 3, the number 12
    // becomes text and null becomes an empty string. The unknown key is ignored, and the absent
    // aliasesJson keeps its default.
    const BookCharacterEntity c = BookCharacterEntity::fromJson(
        recordsParse(R"({"id":"c1","sort":"7","usn":3.9,"name":12,"unknown":"x","groupId":null})"));
    EXPECT_EQ(c.id, QStringLiteral("c1"));
    EXPECT_EQ(c.sort, 7);
    EXPECT_EQ(c.usn, 3);
    EXPECT_EQ(c.name, QStringLiteral("12"));
    EXPECT_TRUE(c.groupId.isEmpty());
    EXPECT_EQ(c.aliasesJson, QStringLiteral("[]"));
    const core::Json json = c.toJson();
    // Pins every key and its place, so a field that is added, renamed or moved has to be changed
    // here too.
    EXPECT_EQ(recordsKeys(json),
              QStringList({"id", "userId", "bookId", "groupId", "name", "aliasesJson", "summary", "tagsJson",
                           "attributesJson", "outlineChapterId", "highlightColor", "sort", "usn", "dirty", "expunged",
                           "createdAt", "updatedAt", "deletedAt"}));
    // The user id is written even when it was never set, as 0.
    EXPECT_EQ(json["userId"], 0);
    EXPECT_EQ(json["aliasesJson"], "[]");

    BookCharacterEntity withUser = c;
    withUser.userId = 42;
    EXPECT_EQ(BookCharacterEntity::fromJson(withUser.toJson()).userId, 42);

    EXPECT_EQ(recordsKeys(BookCharacterGroupEntity().toJson()).mid(0, 3), QStringList({"id", "userId", "bookId"}));
    // For the relation and the foreshadow only the number of keys and the place of userId are
    // pinned, so a new field changes the count here.
    EXPECT_EQ(recordsKeys(BookCharacterRelationEntity().toJson()).size(), 15);
    EXPECT_EQ(recordsKeys(BookCharacterRelationEntity().toJson())[1], QStringLiteral("userId"));
    const QStringList foreshadowKeys = recordsKeys(BookForeshadowEntity().toJson());
    EXPECT_EQ(foreshadowKeys.size(), 23);
    EXPECT_EQ(foreshadowKeys[1], QStringLiteral("userId"));
}

TEST(CharacterRecords, ForeshadowChangeStatusTable)
{
    // Builds a finished record with every anchor field filled, so a field left after a status
    // change was kept and one that is gone was cleared. Each case takes a fresh one, because
    // changeStatus alters the record in place.
    auto paidOff = [] {
        BookForeshadowEntity f;
        f.status = 2;
        f.completedAt = 100;
        f.plantChapterId = QStringLiteral("p");
        f.plantText = QStringLiteral("玉佩");
        f.plantOffsetHint = 5;
        f.payoffChapterId = QStringLiteral("q");
        f.payoffText = QStringLiteral("归还");
        f.payoffOffsetHint = 9;
        return f;
    };
    struct Case {
        qint64 newStatus;
        bool plantKept;
        bool payoffKept;
        qint64 completedAt;
    };
    // Going back to 1 keeps the plant and clears the payoff and completion time; 0 clears both
    // sides. Setting 2 again keeps the old time of 100 and does not take the 500 passed in. The
    // unknown status 7 is stored as given and clears the same fields as 1.
    const QList<Case> cases = {{1, true, false, 0}, {0, false, false, 0}, {2, true, true, 100}, {7, true, false, 0}};
    for (const Case &c : cases) {
        BookForeshadowEntity f = paidOff();
        f.changeStatus(c.newStatus, 500);
        EXPECT_EQ(f.status, c.newStatus);
        EXPECT_EQ(f.hasPlantAnchor(), c.plantKept) << c.newStatus;
        EXPECT_EQ(f.hasPayoffData(), c.payoffKept) << c.newStatus;
        EXPECT_EQ(f.completedAt, c.completedAt) << c.newStatus;
        // A cleared offset is -1 and not 0, since 0 is a real position at the start of the text.
        if (!c.payoffKept) EXPECT_EQ(f.payoffOffsetHint, -1);
    }
    BookForeshadowEntity planted = paidOff();
    planted.status = 1;
    planted.completedAt = 0;
    // With no completion time yet, moving to 2 takes the time passed in, 777.
    planted.changeStatus(2, 777);
    EXPECT_EQ(planted.completedAt, 777);
    EXPECT_TRUE(planted.hasPayoffAnchor());
    // changeStatus does not mark the record as dirty, so a caller that needs the mark has to set
    // it.
    EXPECT_EQ(planted.dirty, 0);
}

TEST(CharacterRecords, ForeshadowDerivedReadings)
{
    BookForeshadowEntity f;
    EXPECT_FALSE(f.hasPlantData());
    // An offset of 0 already counts as plant data, but an anchor needs both the chapter and the
    // text, which are added one at a time below.
    f.plantOffsetHint = 0;
    EXPECT_TRUE(f.hasPlantData());
    EXPECT_FALSE(f.hasPlantAnchor());
    f.plantChapterId = QStringLiteral("c");
    EXPECT_FALSE(f.hasPlantAnchor());
    f.plantText = QStringLiteral("t");
    EXPECT_TRUE(f.hasPlantAnchor());

    // A title of spaces only counts as missing, so the trimmed note is shown in its place.
    f.title = QStringLiteral("   ");
    f.note = QStringLiteral("  笔记  ");
    EXPECT_EQ(f.displayTitle(), QStringLiteral("笔记"));
    f.title = QStringLiteral(" 标题 ");
    EXPECT_EQ(f.displayTitle(), QStringLiteral("标题"));

    // Statuses outside 0 to 2, negative ones included, read with the label of 0.
    const QList<QPair<qint64, QString>> labels = {{0, QStringLiteral("待埋下")},
                                                   {1, QStringLiteral("待回收")},
                                                   {2, QStringLiteral("已回收")},
                                                   {9, QStringLiteral("待埋下")},
                                                   {-1, QStringLiteral("待埋下")}};
    for (const auto &[status, label] : labels) {
        f.status = status;
        EXPECT_EQ(f.statusLabel(), label);
    }

    BookCharacterRelationEntity r;
    EXPECT_FALSE(r.isDeleted());
    EXPECT_FALSE(r.isExpunged());
    // Zero means not deleted and not expunged; for the deletion time any set value, even 1, is
    // enough to turn the reading.
    r.deletedAt = 1;
    r.expunged = 1;
    EXPECT_TRUE(r.isDeleted());
    EXPECT_TRUE(r.isExpunged());
}

TEST(CharacterRecords, AppearanceSummary)
{
    EXPECT_EQ(CharacterCopy::appearanceSummary(12, 3, false), QStringLiteral("出场12次 · 涉及3章"));
    EXPECT_EQ(CharacterCopy::appearanceSummary(0, 0, false), QStringLiteral("出场0次 · 涉及0章"));
    // With the last argument true the counts are left out altogether, so figures that still wait
    // for a scan are not shown as if they were current.
    EXPECT_EQ(CharacterCopy::appearanceSummary(12, 3, true), QStringLiteral("出场统计待扫描"));
}
