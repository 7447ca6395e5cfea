// The stored mind map record's JSON form, the archived form of its document, and the
// small rules the sync relies on.

#include "entity/mind_map/book_mind_map_entity.h"
#include "utils/mind_map/mind_map_document_util.h"
#include "utils/mind_map/mind_map_sync_util.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// The ordered JSON type keeps keys as inserted, so this list shows the order in which they are
// written.
std::vector<std::string> recordKeys(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items()) keys.push_back(item.key());
    return keys;
}

// Sets only what the choice of parent books looks at. The other fields keep their defaults, and
// the shared id does not matter to these cases.
BookMindMapEntity recordMap(const QString &bookId, qint64 dirty, qint64 expunged)
{
    BookMindMapEntity map;
    map.id = QStringLiteral("m");
    map.bookId = bookId;
    map.dirty = dirty;
    map.expunged = expunged;
    return map;
}

} // namespace

TEST(MindMapRecord, JsonHasTwelveKeysWithUserIdSecond)
{
    BookMindMapEntity map;
    map.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    map.userId = 42;
    map.bookId = QStringLiteral("b");
    map.title = QStringLiteral("人物关系");
    map.sort = 3;
    const Json json = map.toJson();
    // The whole list is compared, so a key that is added, dropped or moved fails here. Fields the
    // test never set, such as documentJson, are written all the same.
    EXPECT_EQ(recordKeys(json), (std::vector<std::string>{"id", "userId", "bookId", "title", "documentJson", "sort",
                                                          "usn", "dirty", "expunged", "createdAt", "updatedAt",
                                                          "deletedAt"}));
    EXPECT_EQ(json["userId"], 42);
    const BookMindMapEntity back = BookMindMapEntity::fromJson(json);
    EXPECT_EQ(back.userId, 42);
    EXPECT_EQ(back.title, map.title);
    EXPECT_TRUE(MindMapSyncUtil::hasSameSnapshot(back, map));
}

TEST(MindMapRecord, FromJsonConvertsWhatItCanAndDefaultsTheRest)
{
    // One field for each kind of input: the text "7" is converted to 7, text that is no number
    // gives 0, and so does null. Keys that are absent, such as title, keep their defaults.
    const BookMindMapEntity map =
        BookMindMapEntity::fromJson(Json{{"id", "m1"}, {"sort", "7"}, {"dirty", "not a number"}, {"usn", nullptr}});
    EXPECT_EQ(map.id, QStringLiteral("m1"));
    EXPECT_EQ(map.sort, 7);
    EXPECT_EQ(map.dirty, 0);
    EXPECT_EQ(map.usn, 0);
    EXPECT_TRUE(map.title.isEmpty());
    // With no usable usn and no deletion time, the record reads as neither synced nor deleted.
    EXPECT_FALSE(map.isSynced());
    EXPECT_FALSE(map.isDeleted());
}

TEST(MindMapRecord, ParentBooksOfPendingMaps)
{
    // The first entry is trimmed to "b2" and the third repeats it. "b3" is expunged, "b4" is not
    // dirty and the last has a blank book id, so all three are passed over. What is left keeps the
    // order of first appearance: b2, then b1.
    const QList<BookMindMapEntity> maps = {
        recordMap(QStringLiteral(" b2 "), 1, 0), recordMap(QStringLiteral("b1"), 1, 0),
        recordMap(QStringLiteral("b2"), 1, 0),   recordMap(QStringLiteral("b3"), 1, 1),
        recordMap(QStringLiteral("b4"), 0, 0),   recordMap(QStringLiteral("   "), 1, 0),
    };
    EXPECT_EQ(MindMapSyncUtil::dirtyActiveParentBookIds(maps), (QStringList{"b2", "b1"}));
    EXPECT_TRUE(MindMapSyncUtil::dirtyActiveParentBookIds({}).isEmpty());
}

TEST(MindMapRecord, ArchiveRoundTripKeepsKnownBindingsOnly)
{
    // The root and the first child have targets that the map below knows. The second child points
    // at an id that is not in the map, and the third has no target at all.
    const Json root = {
        {"id", "r"},
        {"topic", "根"},
        {"binding", {{"type", "chapter"}, {"targetId", "c1"}, {"label", "章节 · 一"}}},
        {"children",
         {{{"id", "a"}, {"topic", "甲"}, {"binding", {{"type", "outline"}, {"targetId", "o1"}}}},
          {{"id", "b"}, {"topic", "乙"}, {"binding", {{"type", "chapter"}, {"targetId", "gone"}, {"label", "x"}}}},
          {{"id", "c"}, {"topic", "丙"}, {"binding", {{"type", "chapter"}, {"label", "无目标"}}}}}},
    };
    Json document = {{"schemaVersion", 1}, {"template", "storyLine"}, {"style", "ink"}};
    document["data"] = {{"nodeData", root}, {"direction", "left"}};
    const QString text = MindMapDocumentUtil::encode(document);

    // The map leads from a target's id to its reference in the archive. Restoring takes a map in
    // the other direction, from reference to new id.
    const auto archived = MindMapDocumentUtil::toArchiveJson(
        text, {{QStringLiteral("c1"), QStringLiteral("ref-1")}, {QStringLiteral("o1"), QStringLiteral("ref-2")}});
    ASSERT_TRUE(archived);
    const Json a = Json::parse(archived->toStdString());
    EXPECT_EQ(a["template"], "storyLine");
    EXPECT_EQ(a["style"], "ink");
    EXPECT_EQ(a["data"]["direction"], "left");
    const Json &archivedRoot = a["data"]["nodeData"];
    // The id is taken out and the reference added at the end. Ordered JSON objects also compare by
    // key order, so the position of targetRef counts.
    EXPECT_EQ(archivedRoot["binding"], (Json{{"type", "chapter"}, {"label", "章节 · 一"}, {"targetRef", "ref-1"}}));
    EXPECT_EQ(archivedRoot["children"][0]["binding"]["targetRef"], "ref-2");
    // Only the binding is removed when its target cannot be resolved. The node stays, as its topic
    // shows two lines down.
    EXPECT_FALSE(archivedRoot["children"][1].contains("binding"));
    EXPECT_FALSE(archivedRoot["children"][2].contains("binding"));
    EXPECT_EQ(archivedRoot["children"][1]["topic"], "乙");

    // Only the first reference is given a new id. The binding that used "ref-2" therefore has no
    // target any more and is dropped on the way back.
    const auto restored = MindMapDocumentUtil::fromArchiveJson(
        *archived, {{QStringLiteral("ref-1"), QStringLiteral("new-c1")}});
    ASSERT_TRUE(restored);
    const Json r = Json::parse(restored->toStdString());
    EXPECT_EQ(r["data"]["nodeData"]["binding"],
              (Json{{"type", "chapter"}, {"label", "章节 · 一"}, {"targetId", "new-c1"}}));
    EXPECT_FALSE(r["data"]["nodeData"]["children"][0].contains("binding"));

    // Both directions answer unusable text with an empty result. An object whose data lacks
    // nodeData counts as unusable, just like an array or broken JSON.
    for (const QString &bad : {QString(), QStringLiteral("[]"), QStringLiteral(R"({"data":{}})"), QStringLiteral("{")}) {
        EXPECT_FALSE(MindMapDocumentUtil::toArchiveJson(bad, {}));
        EXPECT_FALSE(MindMapDocumentUtil::fromArchiveJson(bad, {}));
    }
}

TEST(MindMapRecord, ClearingTheMarkerStyleKeepsTheAuthorsPart)
{
    struct Row {
        Json node;
        bool cleared;
        Json after;
    };
    // In the first row nothing remains after the marker's keys are gone, so the empty style object
    // goes as well. In the second, fontSize survives. The last three have nothing to clear: only
    // fontSize, a style that is not an object, and no style. They return false and leave the node
    // as it was.
    const Row rows[] = {
        {{{"id", "a"}, {"style", {{"color", 1}, {"background", 2}, {"fontWeight", 5}}}}, true, {{"id", "a"}}},
        {{{"id", "a"}, {"style", {{"color", 1}, {"fontSize", 20}}}}, true, {{"id", "a"}, {"style", {{"fontSize", 20}}}}},
        {{{"id", "a"}, {"style", {{"fontSize", 20}}}}, false, {{"id", "a"}, {"style", {{"fontSize", 20}}}}},
        {{{"id", "a"}, {"style", "red"}}, false, {{"id", "a"}, {"style", "red"}}},
        {{{"id", "a"}}, false, {{"id", "a"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.node.dump());
        // clearMarkerStyle edits the node in place, so it works on a copy and the row remains
        // unchanged.
        Json node = row.node;
        EXPECT_EQ(MindMapDocumentUtil::clearMarkerStyle(node), row.cleared);
        EXPECT_EQ(node, row.after);
    }
}
