// The pulls of the record kinds against the fake service and a real account database:
// each kind's row rule in every local state, the page loop, and the faults a page can
// bring (a refused request, a damaged page, a cursor that does not move, a failing
// transaction, an account switch while a page is on its way).

#include "sync_pull_support.h"

#include "data/sync/sync_cloud_version_keeper.h"
#include "data/sync/sync_pull_kinds.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_util.h"
#include "utils/file_util.h"

using namespace pulltest;

namespace {

// Local rows are created and updated at T0, while the cloud rows of putCloud are updated at T1,
// five seconds later. A stored updatedAt therefore tells which side's row was kept: T0 for the
// local one, T1 for the cloud's.
constexpr qint64 kPullKindsT0 = 1700000000000;
constexpr qint64 kPullKindsT1 = 1700000005000;

using PullOperation = QCoro::Task<bool> (*)(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession);

// One kind: where its rows live, the column the test changes, how a local row is
// written and which fields the cloud's row needs besides that column.
struct PullKindCase {
    // The record kind as the service names it. It also prefixes the row ids of the tests and
    // labels their traces.
    const char *kind;
    PullOperation pull;
    const char *table;
    const char *column;
    const char *localValue;
    const char *cloudValue;
    // %1 id, %2 value of the column, %3 usn, %4 dirty, %5 created/updated time.
    const char *insert;
    // Fields merged into every cloud row of the kind, such as bookId for a volume. The tested
    // column, the id and the times must not be put here, since putCloud sets them itself.
    nlohmann::ordered_json cloudExtras;
    // What each state keeps: "L" the local content, "C" the cloud's.
    // olderDirty / newerDirty / newerClean; a clean older row always takes the cloud's.
    const char *olderDirty;
    // Unlike the older dirty row, a newer dirty one keeps its own usn too when its content is "L":
    // local usn 5 against the cloud's 3 stays 5.
    const char *newerDirty;
    const char *newerClean;
    // The usn an older dirty row ends with (3: the cloud's) and a newer dirty one (5).
    // Whether an older dirty row is stored again as a fresh edit (new updatedAt).
    bool restampsDirty;
    // False for the statistic alone, whose table has no expunged column in its insert. The
    // deletion half of the merge test is skipped for it.
    bool hasDeletion = true;
};

// Built once on the first call and shared by the tests as a constant. The entries are filled by
// position, so a new field in PullKindCase has to go where the existing initialisers still line
// up. The order of the entries doesn't matter, but their number does: one test counts how many of
// them the keeper handles.
const std::vector<PullKindCase> &pullKindCases()
{
    static const std::vector<PullKindCase> cases = {
        {"group", SyncPullKinds::pullGroup, "book_group", "name", "本机分组", "云端分组",
         "INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) VALUES('%1','%2',1,%3,%4,0,%5,%5)",
         nlohmann::ordered_json::object(), "L", "L", "C", false},
        {"book", SyncPullKinds::pullBook, "book", "name", "本机书名", "云端书名",
         "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','','%2',1,%3,%4,0,%5,%5,0)",
         {{"groupId", ""}}, "L", "L", "C", false},
        {"volume", SyncPullKinds::pullVolume, "book_volume", "title", "本机分卷", "云端分卷",
         "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','b1','%2',1,%3,%4,0,%5,%5,0)",
         {{"bookId", "b1"}}, "L", "L", "L", false},
        {"statistic", SyncPullKinds::pullStatistic, "book_statistic", "inputWordCount", "100", "300",
         "INSERT INTO book_statistic(id,inputSeconds,inputWordCount,usn,dirty,createdAt,updatedAt) "
         "VALUES('%1',60,%2,%3,%4,%5,%5)",
         {{"inputSeconds", 60}}, "C", "C", "C", false, false},
        {"memoGroup", SyncPullKinds::pullMemoGroup, "memo_group", "name", "本机便签组", "云端便签组",
         "INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','%2',1,%3,%4,0,%5,%5,0)",
         nlohmann::ordered_json::object(), "L", "L", "L", false},
        {"memoAsset", SyncPullKinds::pullMemoAsset, "memo_asset", "mimeType", "image/png", "image/jpeg",
         "INSERT INTO memo_asset(id,noteId,qiniuKey,localPath,mimeType,sizeBytes,sha256,width,height,status,usn,dirty,"
         "expunged,createdAt,updatedAt,deletedAt) VALUES('%1','n1','k1','/本机/图片.png','%2',10,'s',1,1,1,%3,%4,0,%5,%5,0)",
         {{"noteId", "n1"}, {"qiniuKey", "k1"}}, "L", "L", "L", false},
        {"characterGroup", SyncPullKinds::pullCharacterGroup, "book_character_group", "name", "本机角色组", "云端角色组",
         "INSERT INTO book_character_group(id,bookId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','b1','%2',1,%3,%4,0,%5,%5,0)",
         {{"bookId", "b1"}}, "L", "L", "L", true},
        {"character", SyncPullKinds::pullCharacter, "book_character", "name", "本机角色", "云端角色",
         "INSERT INTO book_character(id,bookId,groupId,name,aliasesJson,summary,tagsJson,attributesJson,outlineChapterId,"
         "highlightColor,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','b1','','%2','[]','','[]','{}','','',1,%3,%4,0,%5,%5,0)",
         {{"bookId", "b1"}}, "L", "L", "L", true},
        {"characterRelation", SyncPullKinds::pullCharacterRelation, "book_character_relation", "description", "本机关系",
         "云端关系",
         "INSERT INTO book_character_relation(id,bookId,characterAId,characterBId,aToBLabel,bToALabel,description,color,"
         "usn,dirty,expunged,createdAt,updatedAt,deletedAt) VALUES('%1','b1','c1','c2','','','%2','',%3,%4,0,%5,%5,0)",
         {{"bookId", "b1"}, {"characterAId", "c1"}, {"characterBId", "c2"}}, "L", "L", "L", true},
        {"foreshadow", SyncPullKinds::pullForeshadow, "book_foreshadow", "title", "本机伏笔", "云端伏笔",
         "INSERT INTO book_foreshadow(id,bookId,title,note,status,plantChapterId,plantText,plantOffsetHint,plantPrefix,"
         "plantSuffix,payoffChapterId,payoffText,payoffOffsetHint,payoffPrefix,payoffSuffix,completedAt,usn,dirty,"
         "expunged,createdAt,updatedAt,deletedAt) VALUES('%1','b1','%2','',0,'','',-1,'','','','',-1,'','',0,%3,%4,0,%5,%5,0)",
         {{"bookId", "b1"}}, "L", "L", "L", true},
    };
    return cases;
}

// Adds the writers for both sides of a merge to the common pull fixture. Each TEST_F gets a
// fixture object of its own, but a loop over the kinds inside one test runs on the same database
// and the same usn counter, which is why ids carry the kind and some loops empty their tables
// first.
class PullKinds : public SyncPullTest {
protected:
    // Writes a local row straight into the kind's table, past the sync code, so that any mix of
    // usn and dirty can be set up.
    void addLocal(const PullKindCase &c, const QString &id, const QString &value, qint64 rowUsn, qint64 dirty)
    {
        // The order of the arg calls does the mapping: the first fills %1 and %2 together, and
        // each later one fills the lowest number left, so rowUsn becomes %3, dirty %4 and T0 both
        // places of %5.
        exec(QString::fromUtf8(c.insert).arg(id, value).arg(rowUsn).arg(dirty).arg(kPullKindsT0));
    }
    // The cloud's row, stored under usn `rowUsn`.
    void putCloud(const PullKindCase &c, const QString &id, qint64 rowUsn, const QString &value)
    {
        // A copy, as the case table is shared and constant.
        nlohmann::ordered_json row = c.cloudExtras;
        row["id"] = id.toStdString();
        // The word count is an integer column, so the cloud has to send the number 300 and not the
        // text "300". The other kinds' tested columns are text.
        if (QString::fromUtf8(c.table) == QLatin1String("book_statistic")) row[c.column] = value.toLongLong();
        else row[c.column] = value.toStdString();
        row["expunged"] = 0;
        row["createdAt"] = kPullKindsT0;
        row["updatedAt"] = kPullKindsT1;
        // The service gives a stored row the next usn, so the counter is set one below the wanted
        // one: for rowUsn 3 it is set to 2 and the put takes 3. Called again with the same rowUsn,
        // it winds the counter back, which lets several rows share one usn.
        usn.set(kUser, rowUsn - 1);
        records->put(kUser, QString::fromUtf8(c.kind), row);
    }
    QString column(const PullKindCase &c, const QString &name, const QString &id)
    {
        return queryText(QStringLiteral("SELECT %1 FROM %2 WHERE id='%3'").arg(name, QString::fromUtf8(c.table), id));
    }
};

} // namespace

// For each kind, five rows go through a single pull: one unknown here, and one for each pairing of
// older or newer with dirty or clean. Local usn 1 counts as older than the cloud's 3, and 5 as
// newer. A second pull then covers deletions.
TEST_F(PullKinds, EachKindMergesEveryLocalStateByItsRowRule)
{
    for (const PullKindCase &c : pullKindCases()) {
        SCOPED_TRACE(c.kind);
        const QString local = QString::fromUtf8(c.localValue);
        const QString cloud = QString::fromUtf8(c.cloudValue);
        const auto valueOf = [&](const char *keep) { return QLatin1String(keep) == QLatin1String("L") ? local : cloud; };
        // One local starting state followed by what the row must look like after the pull. The id
        // doubles as the trace label and the end of the row's id.
        struct State {
            const char *id;
            qint64 localUsn; // -1: no local row
            qint64 dirty;
            QString content;
            qint64 usn;
            qint64 dirtyAfter;
            bool restamped; // updatedAt moved to now
        };
        // The statistic has no local-wins state: whatever was here, it ends with the cloud's
        // count, usn 3 and dirty 0.
        const bool statistic = QString::fromUtf8(c.kind) == QLatin1String("statistic");
        // For these two kinds a clean row takes the cloud's content and usn even when its own usn
        // is higher, so 5 goes down to 3. The remaining kinds but the statistic leave such a row
        // at 5.
        const bool maxUsn = QString::fromUtf8(c.kind) == QLatin1String("group") || QString::fromUtf8(c.kind) == QLatin1String("book");
        const QString olderDirty = valueOf(c.olderDirty);
        // An older dirty row that keeps its content still takes the cloud's usn: it goes from usn
        // 1 to 3 and stays dirty, so the edit remains due for upload on top of the version just
        // seen.
        const std::vector<State> states = {
            {"none", -1, 0, cloud, 3, 0, false},
            {"olderDirty", 1, 1, olderDirty, 3, statistic ? 0 : 1, c.restampsDirty},
            {"olderClean", 1, 0, cloud, 3, 0, false},
            {"newerDirty", 5, 1, valueOf(c.newerDirty), statistic ? 3 : 5, statistic ? 0 : 1, false},
            {"newerClean", 5, 0, valueOf(c.newerClean), (statistic || maxUsn) ? 3 : 5, 0, false},
        };
        // Every cloud row carries usn 3: one page brings them all.
        for (const State &s : states) {
            // For example "volume-olderDirty". The same id is built again after the pull to find
            // the row.
            const QString id = QString::fromUtf8(c.kind) + QLatin1Char('-') + QString::fromUtf8(s.id);
            if (s.localUsn >= 0) addLocal(c, id, local, s.localUsn, s.dirty);
            putCloud(c, id, 3, cloud);
        }
        // Has to exist before the pull starts, or the errors reported during it would be missed.
        PullEventLog log;
        ASSERT_TRUE(pull(c.pull));
        EXPECT_EQ(log.errors(), QStringList());
        for (const State &s : states) {
            SCOPED_TRACE(s.id);
            const QString id = QString::fromUtf8(c.kind) + QLatin1Char('-') + QString::fromUtf8(s.id);
            EXPECT_EQ(column(c, QString::fromUtf8(c.column), id), s.content);
            EXPECT_EQ(column(c, QStringLiteral("usn"), id).toLongLong(), s.usn);
            EXPECT_EQ(column(c, QStringLiteral("dirty"), id).toLongLong(), s.dirtyAfter);
            // Three outcomes: a restamped row has left T0, a row with the cloud's content carries
            // T1, and a local row kept as it was still has T0. So a dirty volume keeps T0, while a
            // dirty character, whose kind has restampsDirty set, doesn't.
            const qint64 updatedAt = column(c, QStringLiteral("updatedAt"), id).toLongLong();
            if (s.restamped) EXPECT_NE(updatedAt, kPullKindsT0);
            else if (s.content == cloud) EXPECT_EQ(updatedAt, kPullKindsT1);
            else EXPECT_EQ(updatedAt, kPullKindsT0);
        }
        // The cloud row of this case sends no localPath. The clean row takes the cloud's mimeType,
        // yet must keep the path where this machine has the image.
        if (QString::fromUtf8(c.kind) == QLatin1String("memoAsset"))
            EXPECT_EQ(column(c, QStringLiteral("localPath"), QStringLiteral("memoAsset-olderClean")),
                      QStringLiteral("/本机/图片.png"));

        if (!c.hasDeletion) continue;
        // A cloud deletion removes the local row, dirty or not (the keeper moved
        // pending work away first), and a deletion of a row never seen here is harmless.
        const QString gone = QString::fromUtf8(c.kind) + QStringLiteral("-gone");
        // A clean row with an old usn, put in after the first pull so that only the deletion below
        // concerns it.
        addLocal(c, gone, local, 1, 0);
        records->remove(kUser, QString::fromUtf8(c.kind), gone);
        records->remove(kUser, QString::fromUtf8(c.kind), QString::fromUtf8(c.kind) + QStringLiteral("-cloudOnly"));
        // Each removal takes a usn of its own. With the counter at 3 after the merge rows, the two
        // deletions get 4 and 5, and 5 - 2 gives a start of 3, so the pull sees the deletions and
        // none of the rows before them.
        const qint64 before = usn.current(kUser) - 2;
        ASSERT_TRUE(pull(c.pull, before));
        EXPECT_EQ(column(c, QStringLiteral("id"), gone), QStringLiteral("<none>"));
        EXPECT_EQ(column(c, QStringLiteral("id"), QString::fromUtf8(c.kind) + QStringLiteral("-cloudOnly")),
                  QStringLiteral("<none>"));
    }
}

// A dirty row here wins over a newer cloud version, but what the cloud version said
// otherwise is not lost: it is kept in a memo note of its own, uploaded like any note.
// The same text on both sides, or a clean row taking the cloud's, keeps nothing.
TEST_F(PullKinds, AReplacedCloudVersionIsKeptInAMemoNote)
{
    // Counts the kinds that were really tried. Without the check after the loop, a keeper that
    // accepted no kind would skip every case and the test would still pass.
    int kinds = 0;
    for (const PullKindCase &c : pullKindCases()) {
        const QString kind = QString::fromUtf8(c.kind);
        if (!SyncCloudVersionKeeper::keepsKind(kind)) continue;
        ++kinds;
        SCOPED_TRACE(c.kind);
        // The queries below read memo_note without a filter, so notes left by the previous kind
        // would spoil both the count and the text.
        exec(QStringLiteral("DELETE FROM memo_note"));
        const QString local = QString::fromUtf8(c.localValue);
        const QString cloud = QString::fromUtf8(c.cloudValue);
        // Replaced: an older dirty row saying something else.
        addLocal(c, kind + QStringLiteral("-replaced"), local, 1, 1);
        // Local usn 1 and dirty against the cloud's 3: the local text stays and the cloud's
        // different text is what the note has to hold.
        putCloud(c, kind + QStringLiteral("-replaced"), 3, cloud);
        // Nothing to keep: the same text, or a clean row that takes the cloud's.
        addLocal(c, kind + QStringLiteral("-same"), cloud, 1, 1);
        // Also dirty and older, but the local row already says what the cloud says.
        putCloud(c, kind + QStringLiteral("-same"), 3, cloud);
        addLocal(c, kind + QStringLiteral("-clean"), local, 1, 0);
        putCloud(c, kind + QStringLiteral("-clean"), 3, cloud);
        // Declared before the subscription because its callback counts through a reference to this
        // variable.
        int memoEvents = 0;
        const EventSubscription memoViews = eventBus.on<MemoDataChangedEvent>([&](const MemoDataChangedEvent &) { ++memoEvents; });
        ASSERT_TRUE(pull(c.pull));
        EXPECT_EQ(column(c, QString::fromUtf8(c.column), kind + QStringLiteral("-replaced")), local) << "the local text wins";
        // Three rows were pulled and exactly one note may result, the one for "-replaced". An
        // assertion that stops the test, since the checks below read that single note.
        ASSERT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note")), 1);
        const QString text = queryText(QStringLiteral("SELECT plainText FROM memo_note"));
        // The cloud's value follows a full-width colon, so it is looked for together with the
        // colon that ends its label.
        EXPECT_TRUE(text.contains(QStringLiteral("：") + cloud)) << text.toStdString();
        EXPECT_FALSE(text.contains(local)) << "only what the cloud said otherwise";
        EXPECT_TRUE(queryText(QStringLiteral("SELECT title FROM memo_note")).contains(QStringLiteral("（云端版本 ")));
        // The text starts with a slash because groupId is empty. It must be empty and not NULL, as
        // joining a NULL with || makes the whole result NULL in SQLite. Dirty 1 with usn 0 marks a
        // note the service hasn't numbered yet.
        EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty||'/'||usn||'/'||expunged FROM memo_note")),
                  QStringLiteral("/1/0/0"))
            << "an ungrouped note waiting for upload";
        EXPECT_GE(memoEvents, 1) << "the memo views hear of it";
    }
    // Of the ten kinds in the table, eight keep a replaced version. A change in keepsKind or in
    // the table has to be matched here.
    EXPECT_EQ(kinds, 8);
}

TEST_F(PullKinds, PulledMemoGroupsAndAssetsStoreEveryColumnOfTheirRow)
{
    // The service's rows carry the owner, which no table keeps, and an asset's path as
    // the uploading machine had it, which a new asset row keeps as it came.
    records->put(kUser, QStringLiteral("memoGroup"),
                 {{"id", "mg1"}, {"userId", kUser}, {"name", "素材"}, {"sort", 4}, {"expunged", 0},
                  {"createdAt", kPullKindsT0}, {"updatedAt", kPullKindsT1}, {"deletedAt", 0}});
    // Most fields have a value of their own, so that a column bound to the wrong field shows up:
    // width 3, height 4, status 1, size 12.
    records->put(kUser, QStringLiteral("memoAsset"),
                 {{"id", "ma1"}, {"userId", kUser}, {"noteId", "n1"}, {"qiniuKey", "memo/k1"},
                  {"localPath", "memo/n1/ma1.png"}, {"mimeType", "image/png"}, {"sizeBytes", 12}, {"sha256", "ab"},
                  {"width", 3}, {"height", 4}, {"status", 1}, {"expunged", 0}, {"createdAt", kPullKindsT0},
                  {"updatedAt", kPullKindsT1}, {"deletedAt", 0}});
    ASSERT_TRUE(pull(SyncPullKinds::pullMemoGroup));
    ASSERT_TRUE(pull(SyncPullKinds::pullMemoAsset));

    // The usn is given by the service and not sent in the row, so it is checked apart from the
    // joined columns, and only for having been stored at all.
    const qint64 groupUsn = queryInt(QStringLiteral("SELECT usn FROM memo_group WHERE id='mg1'"));
    const qint64 assetUsn = queryInt(QStringLiteral("SELECT usn FROM memo_asset WHERE id='ma1'"));
    EXPECT_GT(groupUsn, 0);
    EXPECT_GT(assetUsn, 0);
    // Joining the columns compares the whole row at once and shows it whole on a failure. A column
    // stored as NULL would turn the entire text into NULL, so this also proves that each one was
    // filled.
    EXPECT_EQ(queryText(QStringLiteral("SELECT id||'|'||name||'|'||sort||'|'||dirty||'|'||expunged||'|'||createdAt||'|'||"
                                       "updatedAt||'|'||deletedAt FROM memo_group")),
              QStringLiteral("mg1|素材|4|0|0|%1|%2|0").arg(kPullKindsT0).arg(kPullKindsT1));
    EXPECT_EQ(queryText(QStringLiteral("SELECT id||'|'||noteId||'|'||qiniuKey||'|'||localPath||'|'||mimeType||'|'||"
                                       "sizeBytes||'|'||sha256||'|'||width||'|'||height||'|'||status||'|'||dirty||'|'||"
                                       "expunged||'|'||createdAt||'|'||updatedAt||'|'||deletedAt FROM memo_asset")),
              QStringLiteral("ma1|n1|memo/k1|memo/n1/ma1.png|image/png|12|ab|3|4|1|0|0|%1|%2|0")
                  .arg(kPullKindsT0)
                  .arg(kPullKindsT1));
}

// Deleting a group in the cloud must not take its members along. They lose their groupId and
// become dirty, so that the change made here is uploaded in turn.
TEST_F(PullKinds, DeletedGroupsLeaveTheirMembersUngroupedAndDirty)
{
    struct Case {
        const char *kind;
        PullOperation pull;
        const char *member;     // the rows that point at the group
        const char *insertMember;
    };
    const std::vector<Case> cases = {
        {"memoGroup", SyncPullKinds::pullMemoGroup, "memo_note",
         "INSERT INTO memo_note(id,groupId,title,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','g1','便签',2,0,%2,1,1,0)"},
        {"characterGroup", SyncPullKinds::pullCharacterGroup, "book_character",
         "INSERT INTO book_character(id,bookId,groupId,name,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
         "VALUES('%1','b1','g1','角色',2,0,%2,1,1,0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString table = QString::fromUtf8(c.kind) == QLatin1String("memoGroup") ? QStringLiteral("memo_group")
                                                                                     : QStringLiteral("book_character_group");
        // Both tables are emptied because each case reuses the ids g1, live and erased.
        exec(QStringLiteral("DELETE FROM %1").arg(table));
        exec(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(c.member)));
        // Uses only columns that both group tables have, so one statement serves both cases.
        exec(QStringLiteral("INSERT INTO %1(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                            "VALUES('g1','组',1,1,0,0,1,1,0)")
                 .arg(table));
        // The two members differ only in id and expunged. Both start with dirty 0 and updatedAt 1,
        // so any write to them can be seen.
        exec(QString::fromUtf8(c.insertMember).arg(QStringLiteral("live")).arg(0));
        exec(QString::fromUtf8(c.insertMember).arg(QStringLiteral("erased")).arg(1));
        // Read before the removal, so that the deletion is the one change after the starting usn.
        const qint64 from = usn.current(kUser);
        records->remove(kUser, QString::fromUtf8(c.kind), QStringLiteral("g1"));
        ASSERT_TRUE(pull(c.pull, from));

        const QString member = QString::fromUtf8(c.member);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id='g1'").arg(table)), 0);
        EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM %1 WHERE id='live'").arg(member)), QString());
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM %1 WHERE id='live'").arg(member)), 1);
        // The start value of 1 has to be replaced by a new edit time. The exact time depends on
        // the clock and is left open.
        EXPECT_NE(queryInt(QStringLiteral("SELECT updatedAt FROM %1 WHERE id='live'").arg(member)), 1);
        if (member == QLatin1String("memo_note")) {
            // Notes already erased here stay as they were.
            EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM memo_note WHERE id='erased'")), QStringLiteral("g1"));
            EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM memo_note WHERE id='erased'")), 0);
        }
    }
}

TEST_F(PullKinds, CharacterPagesMarkTheMentionScanStaleAndForeshadowPagesTellEachBookOnce)
{
    // The scan of b1 starts with scanStatus 1 and all 3 of 3 chapters done. Storing the character
    // page has to turn the status into 2, which is checked after the pull.
    exec(QStringLiteral("INSERT INTO character_scan_meta(bookId,activeGeneration,targetGeneration,matcherHash,scanStatus,"
                        "totalChapters,scannedChapters) VALUES('b1',1,1,'h',1,3,3)"));
    // A deletion of a character this device never had still makes the book's counts stale.
    records->put(kUser, QStringLiteral("character"),
                 {{"id", "cOnlyCloud"}, {"bookId", "b1"}, {"name", "甲"}, {"expunged", 1}});
    ASSERT_TRUE(pull(SyncPullKinds::pullCharacter));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT scanStatus FROM character_scan_meta WHERE bookId='b1'")), 2);

    // The ids come from the usn counter, which moves with each put, so the three rows differ. bA
    // comes twice, with bB in between, so merging only neighbouring rows of a book would not be
    // enough.
    for (const char *book : {"bA", "bB", "bA"})
        records->put(kUser, QStringLiteral("foreshadow"),
                     {{"id", QStringLiteral("f%1").arg(usn.current(kUser)).toStdString()}, {"bookId", book}, {"title", "伏笔"}});
    PullEventLog log;
    // Three puts were made, so going back 3 starts right before the first foreshadow.
    ASSERT_TRUE(pull(SyncPullKinds::pullForeshadow, usn.current(kUser) - 3));
    // Three rows but two books: bA is told once although two of its rows changed.
    EXPECT_EQ(log.foreshadowBooks, (QStringList{QStringLiteral("bA"), QStringLiteral("bB")}));
    ASSERT_EQ(log.syncing().size(), 1);
}

TEST_F(PullKinds, PagesOfAHundredAskOnceMoreFromTheLastRowAndAnEmptyPageWritesNothing)
{
    // Exactly one full page. The rows get the usns 1 to 100.
    for (int i = 0; i < 100; ++i)
        records->put(kUser, QStringLiteral("volume"),
                     {{"id", QStringLiteral("v%1").arg(i).toStdString()}, {"bookId", "b1"}, {"title", "卷"}});
    PullEventLog log;
    ASSERT_TRUE(pull(SyncPullKinds::pullVolume));
    // A full page can't tell whether more rows follow, so the pull has to ask again. With 99 rows
    // the first page would already be short.
    EXPECT_EQ(requests(QStringLiteral("volume")), 2);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume")), 100);
    // Only the page with rows is announced, and it lists all 100 ids. The empty second page adds
    // no event.
    ASSERT_EQ(log.syncing().size(), 1);
    EXPECT_EQ(log.events.front()->syncDataIdList->size(), 100);
    // The second request goes on from the usn of the last row received, which is 100 here.
    EXPECT_EQ(service->requests().last().queryValue(QStringLiteral("afterUsn")), QStringLiteral("100"));

    // Nothing new: no event and not even the editors' save a transaction costs.
    const int flushes = neighbours->flushes;
    // A new log, so the event of the first pull isn't counted. Starting at the current usn leaves
    // nothing to fetch.
    PullEventLog quiet;
    ASSERT_TRUE(pull(SyncPullKinds::pullVolume, usn.current(kUser)));
    EXPECT_TRUE(quiet.events.isEmpty());
    EXPECT_EQ(neighbours->flushes, flushes);

    // Books end with the orphan repair even after an empty page.
    exec(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('orphan','gone','书',1,1,0,0,1,1,0)"));
    // The book's groupId names a group that doesn't exist here. No book row comes from the cloud,
    // so the changes checked below can only come from the repair, which clears the groupId and
    // marks the book dirty.
    ASSERT_TRUE(pull(SyncPullKinds::pullBook, usn.current(kUser)));
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId FROM book WHERE id='orphan'")), QString());
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book WHERE id='orphan'")), 1);
}

TEST_F(PullKinds, AFaultyReplyOrTransactionWritesNothingAndReportsOnce)
{
    // arrange gets the fixture and sets up the fault just before the pull. error is the one
    // message the user must be told; log is a part of the expected log text, and when it is empty
    // the log isn't checked.
    struct Case {
        const char *name;
        std::function<void(PullKinds &)> arrange;
        PullOperation pull;
        QString error;
        QString log;
    };
    const QString rejected = QStringLiteral("事务操作失败");
    const std::vector<Case> cases = {
        {"refused request", [](PullKinds &t) { t.records->faults.refusePulls = true; }, SyncPullKinds::pullVolume,
         QStringLiteral("服务器繁忙"), QStringLiteral("下载分卷失败:服务器繁忙")},
        {"row without id", [](PullKinds &t) { t.records->faults.emptyIdInPage = true; }, SyncPullKinds::pullVolume,
         rejected, QStringLiteral("云端数据格式异常")},
        {"fractional usn", [](PullKinds &t) { t.records->faults.fractionalUsnInPage = true; },
         SyncPullKinds::pullCharacter, rejected, QStringLiteral("usn无效")},
        {"failing transaction",
         [](PullKinds &t) {
             // The trigger refuses v1, the second row, so v0 is already inserted when the failure
             // comes. ABORT undoes only the failing statement and leaves the transaction open, so
             // v0 disappears only if the pull rolls the whole page back.
             t.exec(QStringLiteral("CREATE TRIGGER pull_kinds_refuse BEFORE INSERT ON book_volume "
                                   "WHEN NEW.id='v1' BEGIN SELECT RAISE(ABORT,'refused'); END"));
         },
         SyncPullKinds::pullVolume, rejected, QStringLiteral("下载分卷数据成功，更新本地数据事务操作失败")},
        {"failing character transaction",
         [](PullKinds &t) {
             t.exec(QStringLiteral("CREATE TRIGGER pull_kinds_refuse_character BEFORE INSERT ON book_character "
                                   "WHEN NEW.id='c1' BEGIN SELECT RAISE(ABORT,'refused'); END"));
         },
         SyncPullKinds::pullCharacter, rejected, QString()},
        {"failing foreshadow transaction",
         [](PullKinds &t) {
             // Same set-up as above, but this kind reports a message of its own instead of the
             // shared one.
             t.exec(QStringLiteral("CREATE TRIGGER pull_kinds_refuse_foreshadow BEFORE INSERT ON book_foreshadow "
                                   "WHEN NEW.id='f1' BEGIN SELECT RAISE(ABORT,'refused'); END"));
         },
         SyncPullKinds::pullForeshadow, QStringLiteral("保存云端伏笔失败，请重新同步"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"book_volume", "book_character", "book_foreshadow"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(table)));
        // Triggers live in the database and would outlast their case, making a later one fail for
        // the wrong reason. IF EXISTS is needed because most cases create none.
        for (const char *trigger : {"pull_kinds_refuse", "pull_kinds_refuse_character", "pull_kinds_refuse_foreshadow"})
            exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QString::fromUtf8(trigger)));
        // Faults stay set on the service until they are cleared, so they are reset before arrange
        // sets this case's own.
        records->faults = {};
        // Taken before the puts, so the pull starts just ahead of this case's rows and doesn't
        // depend on those of earlier cases, which use the same ids.
        const qint64 from = usn.current(kUser);
        // Two rows: the page goes as a whole or not at all.
        records->put(kUser, QStringLiteral("volume"), {{"id", "v0"}, {"bookId", "b1"}, {"title", "卷"}});
        records->put(kUser, QStringLiteral("volume"), {{"id", "v1"}, {"bookId", "b1"}, {"title", "卷"}});
        records->put(kUser, QStringLiteral("character"), {{"id", "c0"}, {"bookId", "b1"}, {"name", "甲"}});
        records->put(kUser, QStringLiteral("character"), {{"id", "c1"}, {"bookId", "b1"}, {"name", "乙"}});
        records->put(kUser, QStringLiteral("foreshadow"), {{"id", "f0"}, {"bookId", "b1"}, {"title", "伏"}});
        records->put(kUser, QStringLiteral("foreshadow"), {{"id", "f1"}, {"bookId", "b1"}, {"title", "笔"}});
        c.arrange(*this);
        testenv::LogCapture capture;
        PullEventLog log;
        EXPECT_FALSE(pull(c.pull, from));
        // The whole list is compared: a second report of the same failure would fail the test as
        // well as a missing one.
        EXPECT_EQ(log.errors(), QStringList{c.error});
        EXPECT_TRUE(log.syncing().isEmpty());
        EXPECT_TRUE(log.foreshadowBooks.isEmpty());
        if (!c.log.isEmpty()) EXPECT_TRUE(capture.contains(c.log)) << capture.lines().join(u'\n').toStdString();
        // All three tables must be empty, including the first row of the pulled kind, which had no
        // fault of its own in the trigger cases.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume")), 0);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_character")), 0);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_foreshadow")), 0);
    }
}

TEST_F(PullKinds, ACursorThatDoesNotMoveEndsThePullWithAnError)
{
    // A full page of 100 is needed: after a shorter one the pull would not ask again and the
    // cursor would never be compared.
    for (int i = 0; i < 100; ++i)
        records->put(kUser, QStringLiteral("group"), {{"id", QStringLiteral("g%1").arg(i).toStdString()}, {"name", "组"}});
    records->faults.stalePages = true;
    PullEventLog log;
    // The first page moves the cursor to 100; the same page again does not.
    EXPECT_FALSE(pull(SyncPullKinds::pullGroup));
    // Two requests are the proof that the loop stops at the first repeat. If an unmoved cursor
    // were accepted, the same full page would be fetched over and over.
    EXPECT_EQ(requests(QStringLiteral("group")), 2);
    EXPECT_EQ(log.errors(), QStringList{QString::fromUtf8(SyncUtil::kMalformedSyncReply)});
    // The event of the first page stands, since that page was good; only the repeated one ends in
    // the error.
    EXPECT_EQ(log.syncing().size(), 1);
}

TEST_F(PullKinds, AnAccountSwitchWhileAPageIsOnItsWayWritesAndTellsNothing)
{
    records->put(kUser, QStringLiteral("volume"), {{"id", "v1"}, {"bookId", "b1"}, {"title", "卷"}});
    PullEventLog log;
    // The pull returns true: an account switch means the result is no longer wanted, which is not
    // a failure to report.
    EXPECT_TRUE(pullAcrossAccountSwitch(SyncPullKinds::pullVolume, 0, false, QStringLiteral("volume")));
    EXPECT_TRUE(log.events.isEmpty());
    // Signs in to kUser again, because the count has to be read from the database the page was
    // meant for.
    logout();
    login(kUser);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume")), 0);
}

TEST_F(PullKinds, ACharacterEditedHereAndDeletedInTheCloudSurvivesAsAKeptCopy)
{
    // Makes the test's sync step keep a copy of dirty characters that are about to be deleted.
    steps->keepDirtyCharacters = true;
    exec(QStringLiteral("INSERT INTO book_character(id,bookId,groupId,name,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('c1','b1','','林远',2,1,0,1,1,0)"));
    records->remove(kUser, QStringLiteral("character"), QStringLiteral("c1"));
    ASSERT_TRUE(pull(SyncPullKinds::pullCharacter));
    // Stops the test if the step was not called exactly once, as front() below needs an entry.
    ASSERT_EQ(steps->deletionMaps.size(), 1);
    // The step is handed the ids to be deleted, grouped by kind. It has to run before the deletion
    // is applied, or there would be no edited row left to copy.
    EXPECT_EQ(steps->deletionMaps.front().value(QStringLiteral("character")), QStringList{QStringLiteral("c1")});
    // The copy has an id and a name of its own, so the deletion of c1 can go ahead without
    // touching it.
    EXPECT_EQ(queryText(QStringLiteral("SELECT name FROM book_character WHERE id='c1-kept'")), QStringLiteral("林远（本机保留）"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_character WHERE id='c1'")), 0);
}

TEST_F(PullKinds, AMemoImagePathFromTheCloudIsKeptOnlyInsideTheMemoImageFolder)
{
    // The image upload reads the file a stored path names: a path that leads out of the
    // memo image folder is dropped on arrival, the image then known only from the cloud.
    const QString inside = FileUtil::directoryPath() + QStringLiteral("/memo/n1/a.png");
    struct Case {
        const char *name;
        QString sent;
        QString stored;
    };
    // The start of a path is not enough to judge it: "memo/../hive/settings.db" begins with the
    // folder's name but leads to hive/settings.db, so it is stored as an empty path. Accepted
    // paths are stored exactly as sent, relative or absolute.
    const QList<Case> cases = {
        {"in the folder", QStringLiteral("memo/n1/a1.png"), QStringLiteral("memo/n1/a1.png")},
        {"absolute, in the folder", inside, inside},
        {"none", QString(), QString()},
        {"the database", QStringLiteral("vrek_db/writer_database_7.db"), QString()},
        {"climbing out", QStringLiteral("memo/../hive/settings.db"), QString()},
        {"above the data folder", QStringLiteral("../../.ssh/id_rsa"), QString()},
        {"absolute elsewhere", QStringLiteral("/etc/passwd"), QString()},
        {"absolute, climbing out", FileUtil::directoryPath() + QStringLiteral("/memo/../vrek_db/a.db"), QString()},
        {"the folder itself", QStringLiteral("memo"), QString()},
        {"a backslash", QStringLiteral("memo\\..\\hive"), QString()},
        {"an empty part", QStringLiteral("memo//a.png"), QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case, so each path arrives with a new row and no earlier localPath can
        // stand in for it.
        const QString id = QStringLiteral("img%1").arg(++n);
        records->put(kUser, QStringLiteral("memoAsset"),
                     {{"id", id.toStdString()}, {"noteId", "n1"}, {"qiniuKey", "k1"}, {"localPath", c.sent.toStdString()},
                      {"mimeType", "image/png"}, {"status", 1}, {"expunged", 0}});
        // Starts one below the current usn, so just the row put above is fetched. The pull
        // succeeds even when the path is refused: the row is stored, only without its path.
        ASSERT_TRUE(pull(SyncPullKinds::pullMemoAsset, usn.current(kUser) - 1));
        EXPECT_EQ(queryText(QStringLiteral("SELECT localPath FROM memo_asset WHERE id='%1'").arg(id)), c.stored);
        // The same rule asked directly, so the path check and what the pull stores can't drift
        // apart.
        EXPECT_EQ(SyncPullKinds::acceptedMemoImagePath(c.sent), c.stored);
    }
}
