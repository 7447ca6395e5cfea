// The mind-map pull against the fake service and a real account database: the row rule
// in every local state (a conflict kept as a copy, the same change settled, a deletion of
// pending work kept as a copy), the copies' titles, pages of three and their notices.

#include "sync_pull_support.h"

#include "data/sync/sync_pull_mind_maps.h"

#include "core/clock.h"

#include <QDateTime>

using namespace pulltest;

namespace {

// Runs the mind-map pull from end to end: a map is seeded in book_mind_map by SQL and in the fake
// cloud through records, pullMaps performs the pull, and the table, the notices and the recorded
// deletions are then compared with what is expected. The outcome turns on three things: which side
// has the higher usn, whether the local row is dirty, and whether the two documents mean the same.
// The title and comparison rules behind the copies are also called directly, without a pull. Cases
// in a loop share one database and one cloud, so each has to clear or overwrite what the last one
// left.
constexpr const char *kPullMindMapsDoc = R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主角","children":[{"id":"n1","topic":"出场"}]}}})";
// The same document with the keys of every object in another order.
constexpr const char *kPullMindMapsDocReordered = R"({"data":{"nodeData":{"children":[{"topic":"出场","id":"n1"}],"topic":"主角","id":"root"}},"schemaVersion":1.0})";
// A real difference in content, unlike the reordered text. maps() tells the three documents apart
// by their exact text, so the label shows which side's text ended up in the row.
constexpr const char *kPullMindMapsOtherDoc = R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"反派"}}})";

class PullMindMaps : public SyncPullTest {
public:
    // With afterUsn 0 the pull starts from the beginning; a higher value leaves out the cloud rows
    // at or below it.
    bool pullMaps(qint64 afterUsn = 0) { return pull(SyncPullMindMaps::pullMindMap, afterUsn, false); }

    // The texts go into the statement unescaped, so id, title and doc must hold no single quote. A
    // deletedAt other than 0 puts the map in the trash.
    void addLocal(const QString &id, const QString &doc, qint64 rowUsn, qint64 dirty, qint64 deletedAt = 0,
                  qint64 sort = 1, const QString &title = QStringLiteral("人物关系"))
    {
        exec(QStringLiteral("INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,"
                            "updatedAt,deletedAt) VALUES('%1','b1','%2','%3',%4,%5,%6,0,1,1,%7)")
                 .arg(id, title, doc)
                 .arg(sort)
                 .arg(rowUsn)
                 .arg(dirty)
                 .arg(deletedAt));
    }
    void putCloud(const QString &id, const QString &doc, qint64 rowUsn, const QString &bookId = QStringLiteral("b1"))
    {
        // The record takes the next number of the user's counter, so the counter is set one below:
        // for rowUsn 5 it is set to 4 and the put stamps 5. This also lets a loop use the same usn
        // again for every case.
        usn.set(kUser, rowUsn - 1);
        records->put(kUser, QStringLiteral("mindMap"),
                     {{"id", id.toStdString()}, {"bookId", bookId.toStdString()}, {"title", "人物关系"},
                      {"documentJson", doc.toStdString()}, {"sort", 1}, {"expunged", 0}, {"createdAt", 5},
                      {"updatedAt", 6}, {"deletedAt", 0}});
    }
    // "title|doc|sort|usn|dirty" of every map of the book, by sort then title.
    QStringList maps()
    {
        // Ordering by sort puts a conflict copy (sort 2) after its original (sort 1), which keeps
        // the expected lists stable.
        const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture())
                                                      .rawQuery(QStringLiteral("SELECT id,title,documentJson,sort,usn,"
                                                                               "dirty FROM book_mind_map ORDER BY sort,"
                                                                               "title")));
        QStringList out;
        for (const core::SqlRow &row : rows) {
            const QString doc = row.value(2).toString();
            // Compares raw text, not JSON values, so a row holding the same content with other key
            // order stays distinguishable. Any text that is neither of the first two constants is
            // labelled "reordered".
            const QString which = doc == QString::fromUtf8(kPullMindMapsOtherDoc) ? QStringLiteral("other")
                                  : doc == QString::fromUtf8(kPullMindMapsDoc) ? QStringLiteral("doc")
                                                                           : QStringLiteral("reordered");
            // A copy gets an id the test can't predict, so every id but m1 is shown as "new".
            const QString id = row.value(0).toString() == QLatin1String("m1") ? QStringLiteral("m1") : QStringLiteral("new");
            out << QStringLiteral("%1 %2|%3|%4|usn%5|dirty%6")
                       .arg(id, row.value(1).toString(), which)
                       .arg(row.value(3).toInt64())
                       .arg(row.value(4).toInt64())
                       .arg(row.value(5).toInt64());
        }
        return out;
    }
    // Local time to the minute, in the form the copies' titles carry.
    static QString stamp()
    {
        return QDateTime::fromMSecsSinceEpoch(core::Clock::instance().nowMs()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
};

} // namespace

// Each case clears the table, sets up the local state, puts m1 in the cloud at usn 5, pulls, and
// compares the whole table, so an unexpected extra copy fails as surely as a wrong row.
TEST_F(PullMindMaps, EachLocalStateMeetsThePulledMapByTheRowRule)
{
    const QString cloudCopy = QStringLiteral("人物关系（云端冲突副本 ") + stamp() + QStringLiteral("）");
    const QString keptCopy = QStringLiteral("人物关系（本地保留副本 ") + stamp() + QStringLiteral("）");
    struct Case {
        const char *name;
        // Gets the fixture as an argument so that the table of cases can be built without
        // capturing the test.
        std::function<void(PullMindMaps &)> local;
        const char *cloudDoc; // null: the cloud deleted the map
        QStringList expected;
    };
    // In the conflict case the local m1 (usn 2, dirty) keeps its text but moves up to usn 5 and
    // stays dirty, while the cloud's text goes into a new row at sort 1 + 1 = 2 with usn 0 and
    // dirty 1. In the settled case the local text stays as well, but dirty drops to 0. When the
    // cloud deleted a dirty map, m1 itself disappears and its text lives on under a new id at sort
    // 0, though it stood at sort 4.
    const std::vector<Case> cases = {
        {"none here: stored clean", [](PullMindMaps &) {}, kPullMindMapsDoc, {QStringLiteral("m1 人物关系|doc|1|usn5|dirty0")}},
        {"clean and older: overwritten",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 2, 0); },
         kPullMindMapsDoc, {QStringLiteral("m1 人物关系|doc|1|usn5|dirty0")}},
        {"dirty, the same change in another key order: settled, no copy",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsDocReordered), 2, 1); },
         kPullMindMapsDoc, {QStringLiteral("m1 人物关系|reordered|1|usn5|dirty0")}},
        {"dirty and different: the cloud's version beside it",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 2, 1); },
         kPullMindMapsDoc,
         {QStringLiteral("m1 人物关系|other|1|usn5|dirty1"), QStringLiteral("new ") + cloudCopy + QStringLiteral("|doc|2|usn0|dirty1")}},
        {"dirty and not older: left",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 5, 1); },
         kPullMindMapsDoc, {QStringLiteral("m1 人物关系|other|1|usn5|dirty1")}},
        {"deleted in the cloud while dirty here: kept as a copy",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 2, 1, 0, 4); },
         nullptr, {QStringLiteral("new ") + keptCopy + QStringLiteral("|other|0|usn0|dirty1")}},
        {"deleted in the cloud while in the trash here: deleted, even dirty",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 2, 1, 99); },
         nullptr, {}},
        {"deleted in the cloud, clean here: deleted",
         [](PullMindMaps &t) { t.addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), 2, 0); },
         nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        c.local(*this);
        // Put in the deletion cases too, since the map must exist in the cloud before it can be
        // removed there.
        putCloud(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsDoc), 5);
        if (!c.cloudDoc) records->remove(kUser, QStringLiteral("mindMap"), QStringLiteral("m1"));
        PullEventLog log;
        EXPECT_TRUE(pullMaps());
        EXPECT_EQ(maps(), c.expected);
        EXPECT_TRUE(log.errors().isEmpty());
        // Each pull adds an entry, so the last one belongs to this case. It names m1 whenever the
        // cloud deleted the map, whether the local row was dirty, clean or in the trash.
        EXPECT_EQ(steps->deletionMaps.last().value(QStringLiteral("mindMap")),
                  c.cloudDoc ? QStringList() : QStringList{QStringLiteral("m1")});
    }
}

TEST_F(PullMindMaps, CopyTitlesHoldAtMostAHundredCodePoints)
{
    const qint64 now = core::Clock::instance().nowMs();
    const QString suffix = QStringLiteral("（云端冲突副本 ") + stamp() + QStringLiteral("）");
    // The limit of 100 leaves 100 - 25 = 75 code points for the title. The suffix is 1 bracket, 6
    // characters, 1 space, 16 for the time and 1 bracket; if its wording or time format changes,
    // the 75 below changes with it.
    ASSERT_EQ(suffix.toUcs4().size(), 25);
    const QString emoji = QString::fromUcs4(U"😀");
    struct Case {
        const char *name;
        QString title;
        QString expected;
    };
    // Titles are trimmed first, and one that is blank after that gets a default name. The emoji
    // takes two UTF-16 units, so 80 of them have a QString size of 160; cutting by size would keep
    // too few and could split a pair.
    const Case cases[] = {
        {"short", QStringLiteral("  人物关系 "), QStringLiteral("人物关系")},
        {"empty", QStringLiteral("   "), QStringLiteral("未命名脑图")},
        {"75 stay whole", QString(75, u'图'), QString(75, u'图')},
        {"100 keep 75", QString(100, u'图'), QString(75, u'图')},
        {"pairs count once", emoji.repeated(80), emoji.repeated(75)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncPullMindMaps::cloudConflictCopyTitle(c.title, now), c.expected + suffix);
    }
    // The other suffix is also 25 code points long, so the same 75 remain.
    EXPECT_EQ(SyncPullMindMaps::localKeptCopyTitle(QString(100, u'图'), now),
              QString(75, u'图') + QStringLiteral("（本地保留副本 ") + stamp() + QStringLiteral("）"));
}

// A dirty row whose content equals the cloud's is settled without a copy, so a false "different"
// here would mean a needless copy and a false "same" would lose a change.
TEST_F(PullMindMaps, DocumentsCompareAsJsonValues)
{
    using J = nlohmann::ordered_json;
    struct Case {
        const char *name;
        const char *a;
        const char *b;
        bool same;
    };
    // ordered_json keeps keys in the order of the text and its own == respects that order, so the
    // key-order case needs a comparison of its own. The last case guards against casting: -1
    // turned into an unsigned 64-bit number is exactly 18446744073709551615.
    const Case cases[] = {
        {"key order", R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
        {"integer and real", R"({"a":1})", R"({"a":1.0})", true},
        {"array order counts", R"([1,2])", R"([2,1])", false},
        {"an extra key", R"({"a":1})", R"({"a":1,"b":null})", false},
        {"text and number", R"({"a":"1"})", R"({"a":1})", false},
        {"negative and unsigned", R"(-1)", R"(18446744073709551615)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncPullMindMaps::sameJsonValue(J::parse(c.a), J::parse(c.b)), c.same);
    }
    BookMindMapEntity a;
    a.documentJson = QStringLiteral("not json");
    BookMindMapEntity b = a;
    EXPECT_TRUE(SyncPullMindMaps::sameContent(a, b)) << "two unreadable documents are both none";
    b.documentJson = QString::fromUtf8(kPullMindMapsDoc);
    EXPECT_FALSE(SyncPullMindMaps::sameContent(a, b));
    b = a;
    // The document is the same here; a different sort alone already makes the content differ.
    b.sort = 2;
    EXPECT_FALSE(SyncPullMindMaps::sameContent(a, b));
}

TEST_F(PullMindMaps, PagesOfThreeAreFollowedAndEachBookIsToldOncePerPage)
{
    putCloud(QStringLiteral("a"), QString::fromUtf8(kPullMindMapsDoc), 1);
    putCloud(QStringLiteral("b"), QString::fromUtf8(kPullMindMapsDoc), 2, QStringLiteral("b2"));
    putCloud(QStringLiteral("c"), QString::fromUtf8(kPullMindMapsDoc), 3);
    // A map without a book is stored like the others and counts among the 5 rows, but there is no
    // book to notify.
    putCloud(QStringLiteral("d"), QString::fromUtf8(kPullMindMapsDoc), 4, QString());
    putCloud(QStringLiteral("e"), QString::fromUtf8(kPullMindMapsDoc), 5);
    PullEventLog log;
    EXPECT_TRUE(pullMaps());
    EXPECT_EQ(requests(QStringLiteral("mindMap")), 2) << "a page of 3, then a page of 2 ends it";
    EXPECT_EQ(log.syncing(), (QStringList{QStringLiteral("mindMap:a,b,c"), QStringLiteral("mindMap:d,e")}));
    // The first page holds a and c of b1 and b of b2, so b1 is named once there. It is named again
    // for the second page because of e; d adds nothing.
    EXPECT_EQ(log.mindMapBooks, (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b1")}));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_mind_map WHERE dirty=0")), 5);
    EXPECT_EQ(neighbours->flushes, 2) << "the editors are saved before each page";
}

TEST_F(PullMindMaps, AFailingPageIsStoredWholeOrNotAtAll)
{
    putCloud(QStringLiteral("a"), QString::fromUtf8(kPullMindMapsDoc), 1);
    putCloud(QStringLiteral("b"), QString::fromUtf8(kPullMindMapsOtherDoc), 2);
    // Only b is refused, after a could already have gone in. ABORT undoes just the failing
    // statement in SQLite, so the empty table below shows that the page's transaction was rolled
    // back and took a with it.
    exec(QStringLiteral("CREATE TRIGGER pull_mind_maps_refuse BEFORE INSERT ON book_mind_map WHEN NEW.id='b' BEGIN "
                        "SELECT RAISE(ABORT, 'disk full'); END"));
    PullEventLog log;
    EXPECT_FALSE(pullMaps());
    EXPECT_EQ(log.errors(), QStringList{QString::fromUtf8(SyncPullMindMaps::kSaveFailed)});
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_mind_map")), 0);
    EXPECT_TRUE(log.mindMapBooks.isEmpty());

    exec(QStringLiteral("DROP TRIGGER pull_mind_maps_refuse"));
    // Now the request itself fails, and the error shown is the server's own message instead of
    // kSaveFailed.
    records->faults.refusePulls = true;
    PullEventLog refused;
    EXPECT_FALSE(pullMaps());
    EXPECT_EQ(refused.errors(), QStringList{QStringLiteral("服务器繁忙")});
}

TEST_F(PullMindMaps, BooksPushedInARunBringTheirMindMapsDownAgain)
{
    records->put(kUser, QStringLiteral("book"), {{"id", "b1"}, {"groupId", ""}, {"name", "书"}});
    putCloud(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsDoc), 5);
    PullEventLog log;
    // Runs the step that follows a push instead of calling the mind-map pull, to show that the
    // pull of books leads on to the maps. The book has to come first in the notices.
    EXPECT_TRUE(testenv::await(steps->runPushStep(engine(), SyncPushStep::pullBooksAfterPush, WriterSession::capture())));
    deliver();
    EXPECT_EQ(log.syncing(), (QStringList{QStringLiteral("book:b1"), QStringLiteral("mindMap:m1")}));
    EXPECT_EQ(maps(), QStringList{QStringLiteral("m1 人物关系|doc|1|usn5|dirty0")});
}

TEST_F(PullMindMaps, APageOfExactlyThreeAsksAgainAndAnOlderCloudRowChangesNothing)
{
    // Three rows fill the page exactly, so the pull can't know that nothing follows until it asks
    // once more.
    for (int i = 1; i <= 3; ++i) putCloud(QStringLiteral("p%1").arg(i), QString::fromUtf8(kPullMindMapsDoc), i);
    EXPECT_TRUE(pullMaps());
    EXPECT_EQ(requests(QStringLiteral("mindMap")), 2) << "a full page, then an empty one ends it";

    // Local rows as new as the cloud's or newer, clean or not: the cloud row is older.
    struct Case {
        const char *name;
        qint64 localUsn;
        qint64 dirty;
    };
    // The cloud row has usn 5 and a different document. An equal usn is enough to leave the local
    // map alone even when it is clean; plans differ here, since a clean plan of equal usn is
    // overwritten.
    const Case cases[] = {{"equal, clean", 5, 0}, {"newer, clean", 6, 0}, {"equal, dirty", 5, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        addLocal(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsOtherDoc), c.localUsn, c.dirty);
        putCloud(QStringLiteral("m1"), QString::fromUtf8(kPullMindMapsDoc), 5);
        // Starting after usn 4 keeps p1 to p3, still in the cloud at usn 1 to 3, out of the
        // result, so m1 is the only row expected.
        EXPECT_TRUE(pullMaps(4));
        EXPECT_EQ(maps(), QStringList{QStringLiteral("m1 人物关系|other|1|usn%1|dirty%2").arg(c.localUsn).arg(c.dirty)});
    }
}
