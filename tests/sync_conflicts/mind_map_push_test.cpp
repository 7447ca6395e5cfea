// The mind-map push against the fake service's conflict rules, on a real account
// database under virtual time: batches bounded by count and size, stale markers cleaned
// before the upload, edits made while a batch is on its way, conflicts settled with
// copies, and the rules the push is built from (batching, snapshots, marker cleaning,
// the book's marker configuration).

#include "writing_push_support.h"

#include "running_task.h"

#include "data/local/mapper/tb_book_mind_map.h"
#include "data/sync/sync_push_mind_maps.h"
#include "utils/mind_map/mind_map_document_util.h"
#include "utils/mind_map/mind_map_node_marker_config.h"
#include "utils/mind_map/mind_map_sync_util.h"

#include "core/clock.h"

#include <QDateTime>

using conflicttest::WritingPushTest;
using testenv::Running;

namespace {

using J = nlohmann::ordered_json;

// The text is minified and its keys stand in a fixed order because documents are compared as
// strings in places: hasSameSnapshot tells it from the reordered text below, while a conflict
// between the two settles as equal content.
constexpr const char *kMindMapDoc = R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主角","children":[{"id":"n1","topic":"出场"}]}}})";
// The same document with the keys of every object in another order.
constexpr const char *kMindMapDocReordered = R"({"data":{"nodeData":{"children":[{"topic":"出场","id":"n1"}],"topic":"主角","id":"root"}},"schemaVersion":1})";
// Real other content rather than another spelling: the root has a different topic and no children,
// so a conflict against kMindMapDoc needs a copy.
constexpr const char *kMindMapOtherDoc = R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"反派"}}})";

// In the marker test this id is defined by the book under a newer name, and the id below it is
// listed among the deleted ones. Both have the shape custom: plus a UUID, which the decoder test
// shows is checked.
constexpr const char *kMindMapKeptCustom = "custom:11111111-1111-4111-8111-111111111111";
constexpr const char *kMindMapDroppedCustom = "custom:22222222-2222-4222-8222-222222222222";

// One row of book_mind_map. The defaults describe a live map that was never uploaded: usn 0 and
// dirty. The tests fill it with designated initializers, so the order of the fields is fixed by
// the language: a call that sets .doc and .sort has to name them in the order declared here.
struct MindMapPushRow {
    QString id;
    QString doc = QString::fromUtf8(kMindMapDoc);
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
    qint64 deletedAt = 0;
    QString title = QStringLiteral("人物关系");
    QString bookId = QStringLiteral("b1");
    qint64 sort = 1;
};

// A document of about `bytes` bytes.
QString mindMapDocOfSize(qint64 bytes)
{
    // Head and tail are ASCII, 60 and 4 characters, so one character is one byte in UTF-8. Asking
    // for 200 gives 136 times x and exactly 200 bytes. At least one x is written, so a request
    // below 65 still yields 65 bytes.
    const QString head = QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":")");
    const QString tail = QStringLiteral(R"("}}})");
    return head + QString(qsizetype(std::max<qint64>(1, bytes - head.size() - tail.size())), u'x') + tail;
}

// Gives the tests both sides of a sync: addMap writes the account's own table, putCloud writes the
// fake cloud's records, and pushMaps runs the mind-map step between them. The outcome is read back
// through map() and maps() on the local side, cloud() on the other, and bodies() for what
// travelled.
class MindMapPush : public WritingPushTest {
protected:
    void addMap(const MindMapPushRow &row)
    {
        // Both timestamps start at 1000, far from the virtual clock's time, so a save made by the
        // push itself shows up as a changed updatedAt.
        insert(QStringLiteral("book_mind_map"),
               {{"id", row.id}, {"bookId", row.bookId}, {"title", row.title}, {"documentJson", row.doc},
                {"sort", row.sort}, {"usn", row.usn}, {"dirty", row.dirty}, {"expunged", row.expunged},
                {"createdAt", 1000}, {"updatedAt", 1000}, {"deletedAt", row.deletedAt}});
    }
    // The map as another device left it in the cloud; gives its usn.
    qint64 putCloud(const QString &id, const QString &doc, const QString &title = QStringLiteral("人物关系"))
    {
        // The first put of an id supplies the base usn for a local row. A second put of the same
        // id moves the cloud past that base, and this is how the tests below bring about a
        // conflict.
        return records->put(kUser, QStringLiteral("mindMap"),
                            {{"id", id.toStdString()}, {"bookId", "b1"}, {"title", title.toStdString()},
                             {"documentJson", doc.toStdString()}, {"sort", 1}, {"dirty", 0}, {"expunged", 0},
                             {"createdAt", 900}, {"updatedAt", 900}, {"deletedAt", 0}});
    }
    std::optional<BookMindMapEntity> map(const QString &id)
    {
        // Empty when the row is gone, which the tests use to tell a removed map from a changed
        // one. The writer session is captured anew for each read.
        return testenv::await(TBBookMindMap(WriterSession::capture()).findMindMap(id));
    }
    QList<BookMindMapEntity> maps()
    {
        return testenv::await(TBBookMindMap(WriterSession::capture()).findMindMapList());
    }
    J cloud(const QString &id)
    {
        // A record the cloud does not hold comes back as JSON null. Reading a key of that result
        // gives null again, so a comparison fails with a readable message instead of stopping the
        // test program.
        const auto found = records->record(kUser, QStringLiteral("mindMap"), id);
        return found ? *found : J();
    }
    // Runs this one step of the sync. The result is false when the push ended with an error, and
    // stays true when a conflict merely left a map behind.
    bool pushMaps() { return push(SyncPushStep::pushMindMap); }
    // The bodies of the mind-map uploads, in order.
    QList<J> bodies() const
    {
        // Each body is an array with one object per map of the batch. Requests pile up over a
        // whole test, so tests with several cases take the size beforehand and compare the
        // difference.
        QList<J> out;
        for (const fake::Request &request : service->requests())
            if (request.path == QLatin1String("/app/sync/push/mindMap")) out << request.json();
        return out;
    }
    static QString stamp()
    {
        // The time that goes into the titles of conflict copies: local time to the minute, from
        // the same clock the push runs under. A test that takes it before the push relies on
        // virtual time not passing into the next minute in between.
        return QDateTime::fromMSecsSinceEpoch(core::Clock::instance().nowMs()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    static J node(const J &document, const char *id)
    {
        // Looks at the direct children of the root only, not at deeper levels, and gives null when
        // no child has the id.
        for (const J &child : document["data"]["nodeData"]["children"])
            if (child["id"] == id) return child;
        return J();
    }
};

// A document whose nodes carry markers: n1 a built-in one, n2 one the book no longer
// defines, n3 a custom one under its old name, n4 a tag that is not a marker.
QString mindMapMarkedDoc()
{
    // What makes a tag a marker is the prefix vrek-node-marker: in its className; the text is only
    // the name shown. The style mixes both origins: color, background and fontWeight belong to the
    // marker, while fontSize is the node's own and has to survive the cleaning.
    auto marked = [](const char *id, const QString &markerId, const char *text) {
        return J{{"id", id},
                 {"topic", id},
                 {"tags", J::array({J{{"text", text}, {"className", ("vrek-node-marker:" + markerId).toStdString()}}})},
                 {"style", J{{"fontSize", 16}, {"color", "#53456F"}, {"background", "#EDE8F5"}, {"fontWeight", 500}}}};
    };
    J children = J::array();
    children.push_back(marked("n1", QStringLiteral("builtin:foreshadow"), "伏笔"));
    children.push_back(marked("n2", QString::fromLatin1(kMindMapDroppedCustom), "已删除"));
    children.push_back(marked("n3", QString::fromLatin1(kMindMapKeptCustom), "旧名"));
    children.push_back(J{{"id", "n4"}, {"topic", "n4"}, {"tags", J::array({J{{"text", "普通"}}})}});
    const J doc{{"schemaVersion", 1}, {"data", J{{"nodeData", J{{"id", "root"}, {"topic", "主角"}, {"children", children}}}}}};
    return QString::fromStdString(doc.dump());
}

// Only custom markers are listed. The built-in foreshadow marker of n1 appears nowhere in here and
// must still count as known, while n3 takes its new name from items.
QString mindMapMarkerConfigJson()
{
    return QString::fromStdString(
        J{{"version", 1},
          {"items", J::array({J{{"id", kMindMapKeptCustom}, {"name", "感情线"}, {"color", "#5B7FA3"}, {"sort", 0}}})},
          {"deletedIds", J::array({kMindMapDroppedCustom})}}
            .dump());
}

} // namespace

// ---- the push ---------------------------------------------------------------------------

TEST_F(MindMapPush, DirtyMapsGoUpCompressedInBatchesOfAtMostTenMapsAndFourMebibytes)
{
    // Sizes are document sizes in bytes, one per map; batches are the numbers of maps expected in
    // each upload, in order.
    struct Case {
        const char *name;
        QList<qint64> sizes;
        QList<int> batches;
    };
    // Two maps of 3,000,000 bytes make 6,000,000, above the limit of 4,194,304, so each travels by
    // itself. The map of 5,000,000 bytes is over the limit alone and is sent nevertheless; the
    // small map before it is closed off first and the one after it starts a new batch, hence 1, 1,
    // 1.
    const Case cases[] = {
        {"25 small maps", QList<qint64>(25, 200), {10, 10, 5}},
        {"two of 3,000,000 bytes", {3'000'000, 3'000'000}, {1, 1}},
        {"one of 5,000,000 bytes travels alone", {200, 5'000'000, 200}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        // Ids of this case alone: the cloud keeps the maps of the cases before.
        const QString prefix = QString::fromLatin1(c.name).left(3).trimmed();
        // The prefixes come out as 25, two and one, giving ids such as 250 or two1. Sorting by i
        // keeps the local order equal to the order of sizes.
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            addMap({.id = prefix + QString::number(i), .doc = mindMapDocOfSize(c.sizes[i]), .sort = i});
        // The fake's list of batch sizes runs on over the cases, so only the part after this point
        // belongs to the current one.
        const qsizetype before = records->mindMapPushSizes().size();

        ASSERT_TRUE(pushMaps());
        EXPECT_EQ(records->mindMapPushSizes().mid(before), c.batches);
        EXPECT_EQ(count(QStringLiteral("book_mind_map"), QStringLiteral("dirty=1")), 0);
        // A clean row alone would not show that the acknowledgement was stored; every row must
        // also have received its number.
        EXPECT_EQ(count(QStringLiteral("book_mind_map"), QStringLiteral("usn>0")), c.sizes.size());
        for (qsizetype i = 0; i < c.sizes.size(); ++i) {
            const QString id = prefix + QString::number(i);
            // Comparing a byte count with a character count works here because the generated
            // documents are pure ASCII.
            EXPECT_EQ(cloud(id)["documentJson"].get<std::string>().size(), std::size_t(mindMapDocOfSize(c.sizes[i]).size()));
            EXPECT_EQ(cloud(id)["userId"], kUser) << "the user's id goes up with every map";
        }
    }
    EXPECT_EQ(records->uncompressedMindMapPushes(), 0);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
}

// Three maps share one document with a stale marker and differ in what may be done to it: m1 has a
// book with a configuration, m2 names a missing book, m3 is an erasure. All three go up in one
// batch, m1 alone with changed content.
TEST_F(MindMapPush, MarkersTheBookNoLongerDefinesAreCleanedBeforeTheUpload)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长篇"));
    // The JSON is pasted into a quoted SQL literal, which holds only as long as no marker name
    // contains an apostrophe. The book has to exist before this statement, since an UPDATE of a
    // missing row changes nothing.
    exec(QStringLiteral("UPDATE book SET mindMapMarkerJson='%1' WHERE id='b1'").arg(mindMapMarkerConfigJson()));
    const QString marked = mindMapMarkedDoc();
    addMap({.id = QStringLiteral("m1"), .doc = marked, .sort = 1});
    // A book that is not here: nothing says which of its markers are stale.
    addMap({.id = QStringLiteral("m2"), .doc = marked, .bookId = QStringLiteral("gone"), .sort = 2});
    // An erasure goes up as it is.
    addMap({.id = QStringLiteral("m3"), .doc = marked, .expunged = 1, .sort = 3});

    ASSERT_TRUE(pushMaps());
    const std::optional<BookMindMapEntity> cleaned = map(QStringLiteral("m1"));
    ASSERT_TRUE(cleaned);
    const J doc = J::parse(cleaned->documentJson.toStdString());
    // The name and colours of n1 are checked together: a marker that is known and already carries
    // its current name must leave the node as it was.
    EXPECT_EQ(node(doc, "n1")["tags"][0]["text"], "伏笔");
    EXPECT_EQ(node(doc, "n1")["style"]["color"], "#53456F") << "a known marker keeps its look";
    EXPECT_FALSE(node(doc, "n2").contains("tags")) << "the stale marker is gone";
    // Of the four style entries only fontSize remains, since color, background and fontWeight came
    // with the marker. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(node(doc, "n2")["style"], (J{{"fontSize", 16}})) << "and with it the marker's colours and weight";
    EXPECT_EQ(node(doc, "n3")["tags"][0]["text"], "感情线") << "a renamed marker shows its new name";
    EXPECT_EQ(node(doc, "n4")["tags"], (J::array({J{{"text", "普通"}}})));
    EXPECT_EQ(cleaned->updatedAt, core::Clock::instance().nowMs()) << "saved as a change of its own";
    EXPECT_EQ(cleaned->dirty, 0);
    // The cleaning has to be saved before the batch is built. Uploading the old text and cleaning
    // afterwards would leave the cloud with the stale marker and a local row marked clean.
    EXPECT_EQ(cloud(QStringLiteral("m1"))["documentJson"], cleaned->documentJson.toStdString())
        << "the cleaned document is what went up";
    EXPECT_EQ(cloud(QStringLiteral("m2"))["documentJson"], marked.toStdString());
    EXPECT_EQ(bodies().size(), 1);
    // The third entry of the single upload is m3; its document still contains the stale marker, so
    // the cleaning passed over it.
    EXPECT_EQ(bodies().front()[2]["documentJson"], marked.toStdString());
    EXPECT_EQ(count(QStringLiteral("book_mind_map"), QStringLiteral("id='m3'")), 0) << "the erasure is acknowledged";
}

// The fake holds its reply, which opens a gap between sending the batch and storing the
// acknowledgement. The change is made in that gap, and the test then looks at how the
// acknowledgement treats a row that is no longer the one sent.
TEST_F(MindMapPush, WhatHappensToAMapWhileItsBatchIsOnItsWay)
{
    struct Case {
        const char *name;
        const char *change; // an UPDATE or DELETE of m1 while the batch is held
        bool pushed;
        const char *error;
    };
    const Case cases[] = {
        {"edited: the acknowledged usn, still dirty",
         "UPDATE book_mind_map SET title='改过的标题', updatedAt=5000 WHERE id='m1'", true, nullptr},
        {"deleted while it went up live: nothing of the batch is written",
         "DELETE FROM book_mind_map WHERE id='m1'", false, SyncPushMindMaps::kAckFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        events.clear();
        addMap({.id = QStringLiteral("m1")});
        addMap({.id = QStringLiteral("m2"), .sort = 2});
        // Replies held in earlier cases stay in the list, so the wait below looks for one more
        // than before and the newest is taken with last().
        const qsizetype heldBefore = service->heldReplies().size();
        records->faults.holdPushes = true;
        // Started directly instead of through pushMaps(), because the test has to keep control
        // while the push is waiting for its reply.
        Running<bool> pushing(SyncPushMindMaps::_pushMindMap(enginePtr(), WriterSession::capture()));
        // The change must not come before the request has arrived. Earlier, it would simply become
        // part of the batch and there would be nothing to reconcile.
        ASSERT_TRUE(testenv::waitUntil([&] { return service->heldReplies().size() > heldBefore; }, 20000));
        exec(QString::fromUtf8(c.change));
        const auto held = service->heldReplies().last();
        // The answer is made from the request as it was sent, so the cloud stores the title from
        // before the edit and assigns the usn that the local row is checked against.
        held->release(records->pushReply(held->request(), QStringLiteral("mindMap")));
        ASSERT_TRUE(pushing.waitDone());
        records->faults.holdPushes = false;
        deliver();
        EXPECT_EQ(pushing.value(), c.pushed);
        if (c.pushed) {
            EXPECT_TRUE(errors().isEmpty());
            // The edited row takes the number but not the clean flag. Without the number its next
            // upload would rest on an outdated base and meet a conflict with the device's own
            // earlier upload; without the dirty flag the new title would never go up.
            EXPECT_EQ(map(QStringLiteral("m1"))->usn, cloud(QStringLiteral("m1"))["usn"].get<qint64>());
            EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 1) << "the edit goes up in a later sync";
            EXPECT_EQ(map(QStringLiteral("m1"))->title, QStringLiteral("改过的标题"));
            EXPECT_EQ(map(QStringLiteral("m2"))->dirty, 0);
        } else {
            EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.error)});
            // The untouched m2 was accepted by the cloud as well, yet it keeps usn 0 and stays
            // dirty: acknowledgements of a batch are stored together or not at all.
            EXPECT_EQ(map(QStringLiteral("m2"))->dirty, 1);
            EXPECT_EQ(map(QStringLiteral("m2"))->usn, 0);
        }
    }
}

// The number for m2 is valid in every case and only m1 varies, so a refusal shows that one
// unusable number blocks the whole batch.
TEST_F(MindMapPush, AcknowledgementsNeedANumberForEveryMap)
{
    struct Case {
        const char *name;
        J usn; // the usn answered for m1; null: left out
        const char *error;
        qint64 stored;
    };
    // The text "5" is refused although it consists of a digit, while the real 7.9 is accepted and
    // stored as 7: the JSON type decides, not whether a number could be read from the value.
    const Case cases[] = {
        {"a text", J("5"), SyncPushMindMaps::kMalformedAck, 0},
        {"left out", J(), SyncPushMindMaps::kMalformedAck, 0},
        {"a real is cut toward zero", J(7.9), nullptr, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        events.clear();
        addMap({.id = QStringLiteral("m1")});
        addMap({.id = QStringLiteral("m2"), .sort = 2});
        // The gate answers in place of the fake's own rules. It holds a reference to the current
        // case, so it is replaced in each round and must be cleared before the cases go out of
        // scope.
        records->pushGate = [&c](qint64, const QString &, const J &) -> std::optional<fake::Reply> {
            J usnMap{{"m2", 9}};
            if (!c.usn.is_null()) usnMap["m1"] = c.usn;
            return fake::Reply::envelope(200, QStringLiteral("ok"), J{{"conflict", false}, {"usnMap", usnMap}});
        };
        // The push reports failure exactly in the cases that expect an error.
        EXPECT_EQ(pushMaps(), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.error)});
            EXPECT_EQ(count(QStringLiteral("book_mind_map"), QStringLiteral("dirty=1 AND usn=0")), 2) << "nothing written";
        } else {
            EXPECT_TRUE(errors().isEmpty());
            EXPECT_EQ(map(QStringLiteral("m1"))->usn, c.stored);
            EXPECT_EQ(map(QStringLiteral("m2"))->usn, 9);
        }
    }
    records->pushGate = {};
}

// Both sides reach the same content by different routes, and the local text merely has its keys in
// another order. The conflict is then settled by content alone.
TEST_F(MindMapPush, AConflictWithTheSameContentSettlesWithoutACopy)
{
    // The order of these steps makes the conflict: the local edit rests on base, and the put after
    // it gives the cloud a newer usn for the same map.
    const qint64 base = putCloud(QStringLiteral("m1"), QString::fromUtf8(kMindMapOtherDoc));
    addMap({.id = QStringLiteral("m1"), .doc = QString::fromUtf8(kMindMapDocReordered), .usn = base});
    const qint64 cloudUsn = putCloud(QStringLiteral("m1"), QString::fromUtf8(kMindMapDoc));

    ASSERT_TRUE(pushMaps());
    EXPECT_EQ(records->conflicts(QStringLiteral("mindMap")), 1);
    ASSERT_EQ(maps().size(), 1) << "no copy";
    // The row takes over the cloud's number and becomes clean, as if its upload had been accepted.
    // With the old base it would run into the same conflict at its next edit.
    EXPECT_EQ(map(QStringLiteral("m1"))->usn, cloudUsn);
    EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 0);
    // The local text is left in its own key order; adopting the number does not rewrite the
    // document.
    EXPECT_EQ(map(QStringLiteral("m1"))->documentJson, QString::fromUtf8(kMindMapDocReordered));
    EXPECT_EQ(bodies().size(), 1) << "nothing left to upload";
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(MindMapPush, AConflictWithOtherContentKeepsTheCloudsVersionAsACopyAndUploadsTheLocalOne)
{
    struct Case {
        const char *name;
        QString cloudTitle;
        QString copyTitle;
    };
    // The suffix is 25 characters long: 8 up to and including the space, 16 for the time, 1 for
    // the closing bracket. A title of 100 characters is therefore cut to 75, so that the copy's
    // title has 100 again and the suffix stays whole.
    const QString suffix = QStringLiteral("（云端冲突副本 ") + stamp() + QStringLiteral("）");
    const Case cases[] = {
        {"a short title", QStringLiteral("人物关系"), QStringLiteral("人物关系") + suffix},
        {"100 characters keep 75", QString(100, u'图'), QString(75, u'图') + suffix},
        {"an empty title", QString(), QStringLiteral("未命名脑图") + suffix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        // This put, the local row based on it and the second put below rebuild the conflict for
        // each case, as m1 is already in the cloud from the case before.
        const qint64 base = putCloud(QStringLiteral("m1"), QString::fromUtf8(kMindMapDoc));
        addMap({.id = QStringLiteral("m1"), .doc = QString::fromUtf8(kMindMapOtherDoc), .usn = base,
                .title = QStringLiteral("本机标题")});
        putCloud(QStringLiteral("m1"), QString::fromUtf8(kMindMapDoc), c.cloudTitle);
        const qsizetype uploadsBefore = bodies().size();

        ASSERT_TRUE(pushMaps());
        // The first upload carries m1 and is answered with the conflict. Settling it creates the
        // copy, and the second upload carries both m1 and the copy.
        EXPECT_EQ(bodies().size() - uploadsBefore, 2) << "the conflict, then the upload over it";
        const QList<BookMindMapEntity> all = maps();
        ASSERT_EQ(all.size(), 2) << "one more map";
        // The list may come in either order, so the copy is found as the row that is not m1.
        const BookMindMapEntity &copy = all[0].id == QLatin1String("m1") ? all[1] : all[0];
        EXPECT_EQ(copy.title, c.copyTitle);
        EXPECT_EQ(copy.documentJson, QString::fromUtf8(kMindMapDoc));
        // The local m1 has sort 1 by default, so the next free place is 2; the cloud row's own
        // sort of 1 is not taken over.
        EXPECT_EQ(copy.sort, 2) << "at the end of its book";
        EXPECT_EQ(copy.dirty, 0) << "the copy went up as a new map";
        EXPECT_EQ(cloud(copy.id)["title"], c.copyTitle.toStdString());
        EXPECT_EQ(map(QStringLiteral("m1"))->documentJson, QString::fromUtf8(kMindMapOtherDoc));
        EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 0);
        EXPECT_EQ(cloud(QStringLiteral("m1"))["documentJson"], kMindMapOtherDoc) << "the local content won the upload";
        EXPECT_EQ(cloud(QStringLiteral("m1"))["title"], "本机标题");
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
}

// The row has usn 4, so it was uploaded once, but the cloud has no record of it. A map already in
// the trash or erased can go, since both sides agree on that; a live one still has content worth
// keeping.
TEST_F(MindMapPush, AMapTheCloudNoLongerHoldsIsKeptAsACopyWhileLiveAndDroppedOtherwise)
{
    struct Case {
        const char *name;
        int expunged;
        qint64 deletedAt;
        bool kept;
    };
    // A view that opens later is told the replacements made so far: the live map last.
    const Case cases[] = {{"in the trash", 0, 5000, false}, {"erased", 1, 5000, false}, {"live", 0, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        heard.clear();
        listenAsView();
        toasts.clear();
        addMap({.id = QStringLiteral("m1"), .usn = 4, .expunged = c.expunged, .deletedAt = c.deletedAt, .sort = 3});
        const qsizetype uploadsBefore = bodies().size();

        ASSERT_TRUE(pushMaps());
        // The old id disappears in every case, even when the content is kept, because the copy
        // lives under a new one.
        EXPECT_FALSE(map(QStringLiteral("m1")));
        const QList<BookMindMapEntity> all = maps();
        if (!c.kept) {
            EXPECT_TRUE(all.isEmpty());
            // The one upload that was refused is all: no copy is made, nothing is sent again, and
            // no view is told of a replacement.
            EXPECT_EQ(bodies().size() - uploadsBefore, 1);
            EXPECT_TRUE(heard.isEmpty());
            continue;
        }
        ASSERT_EQ(all.size(), 1);
        const BookMindMapEntity &copy = all.front();
        EXPECT_NE(copy.id, QStringLiteral("m1"));
        EXPECT_EQ(copy.title, QStringLiteral("人物关系（本地保留副本 ") + stamp() + QStringLiteral("）"));
        EXPECT_EQ(copy.documentJson, QString::fromUtf8(kMindMapDoc));
        ASSERT_EQ(bodies().size() - uploadsBefore, 2);
        EXPECT_EQ(bodies().last()[0]["id"], copy.id.toStdString());
        // The old usn 4 is not carried over to the copy. The number belongs to the lost map, while
        // the new id has never been in the cloud.
        EXPECT_EQ(bodies().last()[0]["usn"], 0) << "a new map for the service";
        EXPECT_EQ(copy.dirty, 0);
        ASSERT_EQ(heard.size(), 1);
        EXPECT_EQ(heard.front().replacementsFor(QStringLiteral("mindMap")).value(QStringLiteral("m1")), copy.id)
            << "an open editor follows the map";
        EXPECT_TRUE(toasts.contains(QString::fromUtf8(SyncUtil::kPreservedCopyToast)));
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
}

// A conflict is settled once; one that comes back, names no map, or cannot be settled
// leaves its map (without a map of the batch to name, the batch) behind: dirty, counted
// in the run's ending, and the other maps still go up.
TEST_F(MindMapPush, AConflictIsSettledOnceAndOneThatCannotBeSettledLeavesItsMapBehind)
{
    putCloud(QStringLiteral("m1"), QString::fromUtf8(kMindMapDoc));
    addMap({.id = QStringLiteral("m1"), .doc = QString::fromUtf8(kMindMapOtherDoc), .usn = 1});

    // The fake answers m1 with a conflict each time, so settling the first one cannot make the
    // second upload succeed.
    records->conflictFaults.alwaysConflicting = {QStringLiteral("m1")};
    int skipped = engine().skippedRowCount();
    EXPECT_TRUE(pushMaps());
    // The first conflict is settled with a copy and a retry; the second, on the same map in the
    // same push, ends the attempts. Without this bound every round would make another conflict and
    // another upload.
    EXPECT_EQ(records->conflicts(QStringLiteral("mindMap")), 2);
    EXPECT_TRUE(errors().isEmpty());
    // The counter belongs to the engine and runs on, so only the difference counts.
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1);
    EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 1) << "the local content still waits for upload";
    ASSERT_EQ(maps().size(), 2) << "the first settlement stays";
    for (const auto &kept : maps())
        if (kept.id != QLatin1String("m1")) {
            EXPECT_EQ(kept.dirty, 0) << "the cloud's version kept beside it went up";
            EXPECT_TRUE(records->record(kUser, QStringLiteral("mindMap"), kept.id).has_value());
        }

    struct Case {
        const char *name;
        J reply;
    };
    // None of these replies names a map of the batch that could be settled: two have no id, and
    // ghost matches no local row. The given reason does not turn the first into an error either.
    const Case cases[] = {
        {"without an id, with a reason", J{{"conflict", true}, {"conflictReason", "云端脑图已锁定"}}},
        {"without an id", J{{"conflict", true}}},
        {"on a map that is not here", J{{"conflict", true}, {"conflictId", "ghost"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // At this point m1 is the only dirty row, since the copy from the first part has gone up.
        // Each case therefore sends a batch of one and leaves it dirty for the next.
        records->pushGate = [&c](qint64, const QString &, const J &) -> std::optional<fake::Reply> {
            return fake::Reply::envelope(200, QStringLiteral("ok"), c.reply);
        };
        // The fake counts only conflicts from its own rules, so an unchanged count proves that the
        // gate's reply was the one tested.
        const int conflictsBefore = records->conflicts(QStringLiteral("mindMap"));
        const qsizetype requestsBefore = service->requests().size();
        EXPECT_TRUE(pushMaps());
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_EQ(records->conflicts(QStringLiteral("mindMap")), conflictsBefore) << "answered by the gate";
        EXPECT_EQ(service->requests().size() - requestsBefore, 1) << "the one dirty map is sent once, then waits";
        EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 1);
    }
    records->pushGate = {};
}

TEST_F(MindMapPush, AnIdTheServiceRefusesIsRepairedAndTheMapGoesUpUnderItsNewId)
{
    // With the id retired, the service refuses m1 as an id, not as content. The local row is moved
    // to a new id and sent again within the same push, leaving one row and not a copy beside the
    // old one.
    idRules->retire(QStringLiteral("mindMap"), QStringLiteral("m1"));
    addMap({.id = QStringLiteral("m1")});
    ASSERT_TRUE(pushMaps());
    const QList<BookMindMapEntity> all = maps();
    ASSERT_EQ(all.size(), 1);
    EXPECT_NE(all.front().id, QStringLiteral("m1"));
    EXPECT_EQ(all.front().dirty, 0);
    EXPECT_EQ(cloud(all.front().id)["title"], "人物关系");
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
}

TEST_F(MindMapPush, ARunWithOnlyDirtyMapsPushesThemAndFinishes)
{
    addMap({.id = QStringLiteral("m1")});
    // Unlike the tests above, this goes through the complete run, so it also shows that dirty maps
    // alone are reason enough for their step to be reached.
    sync();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(lastEvent(SyncStatus::finished));
    EXPECT_EQ(lastEvent(SyncStatus::finished)->message, QStringLiteral("同步结束"));
    EXPECT_EQ(pushes(QStringLiteral("mindMap")), 1);
    EXPECT_EQ(map(QStringLiteral("m1"))->dirty, 0);
}

// ---- the rules it is built from -----------------------------------------------------------

TEST(MindMapSyncRules, BatchesAreBoundedByCountAndSize)
{
    struct Case {
        const char *name;
        QList<qint64> sizes;
        QList<qsizetype> counts;
    };
    // The limit is 4 MiB or 4,194,304 bytes, and it is inclusive: 4,194,000 + 304 meets it
    // exactly, 305 is one too many. Three maps of 1,049,088 make 3,147,264 and fit. The 512 in the
    // last cases is the fixed share that pushSize adds for each map.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"eleven small", QList<qint64>(11, 600), {10, 1}},
        {"a sum of exactly the limit fits", {4'194'000, 304}, {2}},
        {"one byte more does not", {4'194'000, 305}, {1, 1}},
        {"a larger map alone, the next starts anew", {600, 5'242'880, 600, 600}, {1, 1, 2}},
        {"three of 1 MiB fit", {1'048'576 + 512, 1'048'576 + 512, 1'048'576 + 512}, {3}},
        {"3 MiB and 2 MiB do not", {3'145'728 + 512, 2'097'152 + 512}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MindMapSyncUtil::batchCounts(c.sizes), c.counts);
    }

    // Ten characters of three bytes each give 30; counted as characters the size would come out as
    // 10 and a batch could grow past the limit.
    BookMindMapEntity map;
    map.title = QStringLiteral("十个中文字组成的标题");
    EXPECT_EQ(MindMapSyncUtil::pushSize(map), 30 + 512) << "UTF-8 bytes, not characters";
    // The emoji is two UTF-16 units in a QString but four bytes in UTF-8. With two bytes for the
    // document and the fixed 512 the size is 518.
    map.title = QString::fromUcs4(U"😀");
    map.documentJson = QStringLiteral("{}");
    EXPECT_EQ(MindMapSyncUtil::pushSize(map), 4 + 2 + 512);

    QList<BookMindMapEntity> rows;
    for (int i = 0; i < 25; ++i) {
        BookMindMapEntity row;
        row.id = QString::number(i);
        rows << row;
    }
    // The batches hold ids 0 to 9, 10 to 19 and 20 to 24, so the second starts with 10.
    const QList<QList<BookMindMapEntity>> batches = MindMapSyncUtil::splitPushBatches(rows);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[2].size(), 5);
    EXPECT_EQ(batches[1].front().id, QStringLiteral("10")) << "in order";
}

TEST(MindMapSyncRules, ASnapshotIgnoresOnlyWhatAnAcknowledgementChanges)
{
    BookMindMapEntity a;
    a.id = QStringLiteral("m1");
    a.documentJson = QString::fromUtf8(kMindMapDoc);
    a.updatedAt = 1000;
    BookMindMapEntity b = a;
    // usn, dirty and userId are left out of the comparison; if they counted, a row could look
    // edited although its content is unchanged.
    b.usn = 9;
    b.dirty = 1;
    b.userId = 7;
    EXPECT_TRUE(MindMapSyncUtil::hasSameSnapshot(a, b));
    b.updatedAt = 1001;
    EXPECT_FALSE(MindMapSyncUtil::hasSameSnapshot(a, b));
    // Starting again from a leaves the document as the only difference, so the result cannot come
    // from the timestamp changed before.
    b = a;
    b.documentJson = QString::fromUtf8(kMindMapDocReordered);
    EXPECT_FALSE(MindMapSyncUtil::hasSameSnapshot(a, b)) << "documents compare as text here";
}

// The names passed in decide what is known: an id without an entry is stale, and an entry whose
// name differs from the tag's text renames it. Of several known markers on a node the last one
// wins.
TEST(MindMapSyncRules, CleaningKeepsTheLastKnownMarkerOfANode)
{
    const QString a = QStringLiteral("builtin:mainline");
    const QString b = QStringLiteral("builtin:subplot");
    auto doc = [](const J &tags) {
        return QString::fromStdString(
            J{{"data", J{{"nodeData", J{{"id", "root"}, {"topic", "t"}, {"tags", tags},
                                        {"style", J{{"color", "#111111"}, {"background", "#222222"}}}}}}}}.dump());
    };
    auto tag = [](const QString &id, const char *text) {
        return J{{"text", text}, {"className", ("vrek-node-marker:" + id).toStdString()}};
    };
    // Its className lacks the marker prefix, so it has to stay whatever the names say.
    const J plain{{"text", "普通"}, {"className", "other"}};
    struct Case {
        const char *name;
        QHash<QString, QString> names;
        J tags;
        std::optional<J> expectedTags; // none: nothing changed; null: the key is gone
        bool styleCleared;
    };
    // The style holds only color and background, both the marker's. It therefore goes as a whole
    // once no marker is left, as when a node keeps just its ordinary tag, and stays when a known
    // marker remains, even if another was dropped beside it.
    const Case cases[] = {
        {"both known: the last stays", {{a, "主线"}, {b, "支线"}}, J::array({tag(a, "主线"), tag(b, "支线")}),
         J::array({tag(b, "支线")}), false},
        {"only the first known: it stays", {{a, "主线"}}, J::array({tag(a, "主线"), tag(b, "支线")}),
         J::array({tag(a, "主线")}), false},
        {"neither known: both go with the style", {}, J::array({tag(a, "主线"), tag(b, "支线")}), J(), true},
        {"other tags stay in place", {}, J::array({plain, tag(a, "主线")}), J::array({plain}), true},
        {"a renamed marker", {{a, "主干"}}, J::array({tag(a, "主线")}), J::array({tag(a, "主干")}), false},
        {"already in line", {{a, "主线"}}, J::array({plain, tag(a, "主线")}), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> out = MindMapDocumentUtil::sanitizeNodeMarkers(doc(c.tags), c.names);
        // An empty result means the document is already in line, so an unchanged map needs no
        // save.
        if (!c.expectedTags) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        const J root = J::parse(out->toStdString())["data"]["nodeData"];
        if (c.expectedTags->is_null()) EXPECT_FALSE(root.contains("tags"));
        else EXPECT_EQ(root["tags"], *c.expectedTags);
        EXPECT_EQ(!root.contains("style"), c.styleCleared);
    }
    // Text that cannot be parsed gives the same empty result as a document without changes, so it
    // is left as it stands.
    EXPECT_FALSE(MindMapDocumentUtil::sanitizeNodeMarkers(QStringLiteral("not json"), {}));
}

TEST(MindMapSyncRules, AMarkerConfigurationDecodesWhatItCanUse)
{
    // Empty, blank, an array instead of an object, another version and broken JSON all decode to
    // an empty configuration instead of failing.
    for (const char *unusable : {"", "  ", "[]", R"({"version":2,"items":[]})", "{"}) {
        SCOPED_TRACE(unusable);
        const MindMapNodeMarkerConfig config = MindMapNodeMarkerConfig::decode(QString::fromUtf8(unusable));
        EXPECT_TRUE(config.items.isEmpty());
        EXPECT_TRUE(config.deletedIds.isEmpty());
    }

    // The number is padded to eight digits, so id(3) is
    // custom:00000003-0000-4000-8000-000000000000.
    auto id = [](int n) { return QStringLiteral("custom:%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')); };
    auto item = [](const QString &itemId, const QString &name, const char *color, const J &sort) {
        return J{{"id", itemId.toStdString()}, {"name", name.toStdString()}, {"color", color}, {"sort", sort}};
    };
    // Most entries break one rule each: a deleted id, a colour with five digits, with a G or
    // without the hash, a name of eleven characters, a malformed id, a repeated one. Entry 3 is
    // accepted after trimming its name and putting its colour in capitals, which makes the name of
    // entry 4 a duplicate.
    J items = J::array();
    items.push_back(item(id(1), QStringLiteral("已删"), "#5B7FA3", 0));
    items.push_back(item(id(2), QStringLiteral("主线"), "#5B7FA3", 0));
    items.push_back(item(id(3), QStringLiteral(" 感情线 "), "#5b7fa3", 5));
    items.push_back(item(id(4), QStringLiteral("感情线"), "#5B7FA3", 0));
    items.push_back(item(id(5), QStringLiteral("五位"), "#5B7FA", 0));
    items.push_back(item(id(6), QStringLiteral("非十六"), "#5B7FAG", 0));
    items.push_back(item(id(7), QStringLiteral("无井号"), "5B7FA3", 0));
    items.push_back(item(id(8), QString(11, u'长'), "#5B7FA3", 0));
    items.push_back(item(QStringLiteral("custom:nope"), QStringLiteral("坏标识"), "#5B7FA3", 0));
    items.push_back(item(id(3), QStringLiteral("重复标识"), "#5B7FA3", 0));
    items.push_back(item(id(9), QStringLiteral("半个"), "#A06E78", 1.5));
    items.push_back(J("not an object"));
    // These twelve have falling sort values, 90 down to 79. Two entries were accepted before them,
    // so there is room for eight. The cut to ten comes before the sorting: 标记21 would sort ahead
    // of 标记17 but is no longer taken in.
    for (int n = 10; n < 22; ++n) items.push_back(item(id(n), QStringLiteral("标记%1").arg(n), "#7D7A4E", 100 - n));
    const J root{{"version", 1}, {"items", items}, {"deletedIds", J::array({id(1).toStdString(), "bad", nullptr})}};

    const MindMapNodeMarkerConfig config = MindMapNodeMarkerConfig::decode(QString::fromStdString(root.dump()));
    EXPECT_EQ(config.deletedIds, QStringList{id(1)});
    ASSERT_EQ(config.items.size(), 10) << "ten at most";
    // Accepted in order: 感情线 (sort 5), 半个 (sort 1, its position), then 标记10 … 标记17.
    EXPECT_EQ(config.items[0].name, QStringLiteral("半个"));
    EXPECT_EQ(config.items[0].sort, 1);
    EXPECT_EQ(config.items[1].name, QStringLiteral("感情线"));
    EXPECT_EQ(config.items[1].color, QStringLiteral("#5B7FA3"));
    EXPECT_EQ(config.items.last().name, QStringLiteral("标记10")) << "sorted by sort, then id";
    EXPECT_EQ(config.markerNames().value(QStringLiteral("builtin:incomplete")), QStringLiteral("待完善"));
    EXPECT_EQ(config.markerNames().value(id(3)), QStringLiteral("感情线"));
    // Ten custom markers and four built-in ones.
    EXPECT_EQ(config.markerNames().size(), 14);

    const J encoded = J::parse(config.encode().toStdString());
    EXPECT_EQ(encoded["version"], 1);
    // Encoding replaces the sort values by positions: 感情线 goes from 5 to 1, and 标记10 at the end
    // from 90 to 9.
    EXPECT_EQ(encoded["items"][1]["sort"], 1);
    EXPECT_EQ(encoded["items"][9]["sort"], 9);
    EXPECT_EQ(encoded["items"][1]["color"], "#5B7FA3");
    EXPECT_EQ(encoded["deletedIds"], J::array({id(1).toStdString()}));
}
