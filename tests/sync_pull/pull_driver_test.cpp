// The pull phase against the fake service and a real account database: when it pulls
// at all, the full pull with its trash start, marker and feature rows, resuming an
// interrupted full pull, the commit that never lowers the number, the first pull of
// features that joined later, and the progress estimate.

#include "sync_pull_support.h"

#include "data/local/mapper/tb_sync.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_util.h"

#include <algorithm>

using namespace pulltest;

namespace {

// Each test sets up the service's records, the stored number and the feature marks, runs one
// production entry point, and compares what is left. The steps object notes every kind asked for,
// in order, as text such as "_pullGroup(0,full)", and it can make one kind fail or be left out.
// Number, feature rows and this list together show how far a run came.
class PullDriver : public SyncPullTest {
protected:
    // afterUsn comes from the test and is not read from the database, so it may differ from the
    // stored number; the commit test uses that with 50 stored and a pull after 2.
    bool doPull(qint64 afterUsn, bool isFull) { return pull(SyncPullDriver::doPull, afterUsn, isFull); }
    bool bootstrap()
    {
        const bool result = testenv::await(SyncPullDriver::bootstrapNewSyncFeatures(engine(), WriterSession::capture()));
        // Events of the run are delivered before the result goes back, so a test can look at its
        // event log straight away.
        deliver();
        return result;
    }
    // The session is captured on each call, so this reads the database of whichever account is
    // logged in at that moment. The account switch test depends on it.
    qint64 storedUsn() { return testenv::await(TBSync(WriterSession::capture()).findLastSyncUsn()); }
    void storeUsn(qint64 value) { testenv::await(TBSync(WriterSession::capture()).updateSyncUsn(value)); }
    // "name=initialized" of every row of feature_sync_state, by name.
    QStringList features()
    {
        const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture())
                                                      .rawQuery(QStringLiteral("SELECT feature,initialized,lastUsn FROM "
                                                                               "feature_sync_state ORDER BY feature")));
        QStringList out;
        for (const core::SqlRow &row : rows) {
            QString text = row.value(0).toString() + QLatin1Char('=') + QString::number(row.value(1).toInt64());
            // Only the marker row of an unfinished full pull shows its lastUsn, which holds the
            // trash start: "initialFullPull=0@2" means not finished, trash to be read from 2. For
            // the features the column is left out of the comparison.
            if (row.value(0).toString() == QLatin1String(TBSync::kInitialFullPull))
                text += QLatin1Char('@') + QString::number(row.value(2).toInt64());
            out << text;
        }
        return out;
    }
    void markFeatures(const QStringList &names)
    {
        // The time 111 is a value a real run would not write, so a test can tell a mark it set
        // itself from one the driver wrote again.
        for (const QString &name : names)
            exec(QStringLiteral("INSERT OR REPLACE INTO feature_sync_state(feature,initialized,initializedAt) "
                                "VALUES('%1',1,111)")
                     .arg(name));
    }
    QStringList paths() const
    {
        QStringList out;
        for (const auto &request : service->requests()) out << request.path;
        return out;
    }
    // Every kind of the table, pulled from `afterUsn`.
    static QStringList everyKind(qint64 afterUsn, bool isFull)
    {
        QStringList out;
        // Names and order come from the production table, so a kind added there is expected here
        // without a change, while a driver that skips or reorders kinds fails the comparison.
        for (const SyncPullKindEntry &entry : syncPullKindTable())
            out << QStringLiteral("%1(%2,%3)")
                       .arg(QString::fromLatin1(entry.name))
                       .arg(afterUsn)
                       .arg(isFull ? QStringLiteral("full") : QStringLiteral("part"));
        return out;
    }
    // The three records take three consecutive numbers, so on a new service the volume ends at 3.
    // Several tests calculate with that, and a fourth record here would shift their expected
    // values.
    void seedShelf()
    {
        records->put(kUser, QStringLiteral("group"), {{"id", "g1"}, {"name", "云端分组"}});
        records->put(kUser, QStringLiteral("book"), {{"id", "b1"}, {"groupId", "g1"}, {"name", "云端书"}});
        records->put(kUser, QStringLiteral("volume"), {{"id", "v1"}, {"bookId", "b1"}, {"title", "第一卷"}});
    }
};

// The names are in alphabetical order because features() sorts by name and the lists are compared
// item by item. A new feature has to go in at its sorted place.
const QStringList kPullDriverFeatures = {QStringLiteral("character"), QStringLiteral("codeWordPlan"),
                                         QStringLiteral("foreshadow"), QStringLiteral("memo"),
                                         QStringLiteral("mindMap")};

QStringList pullDriverMarked(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) out << name + QStringLiteral("=1");
    return out;
}

} // namespace

// The local number may equal the service's or lie above it; in both cases there is nothing newer
// to fetch. The pull succeeds, and the higher 8 is not pulled down to 3.
TEST_F(PullDriver, AnIncrementalPullThatIsUpToDateAsksOnlyForTheServiceNumber)
{
    seedShelf(); // the service is at 3
    struct Case {
        qint64 local;
    };
    for (const Case c : {Case{3}, Case{8}}) {
        SCOPED_TRACE(c.local);
        // The service keeps its requests across the cases, so only those after this point belong
        // to the run.
        const qsizetype before = service->requests().size();
        steps->pulls.clear();
        storeUsn(c.local);
        EXPECT_TRUE(doPull(c.local, false));
        EXPECT_EQ(paths().mid(before), QStringList{QStringLiteral("/app/sync/state")});
        EXPECT_TRUE(steps->pulls.isEmpty());
        EXPECT_EQ(storedUsn(), c.local);
        // The cloud does hold a book, so an empty table shows that no kind was pulled, not that
        // there was nothing to get.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book")), 0);
    }
}

// An empty database has nothing the trash could remove, so the run needs no trash read beforehand
// and takes the service's number as the start.
TEST_F(PullDriver, TheFirstFullPullOfAnEmptyDatabaseReadsNoTrashAndMarksEveryFeature)
{
    seedShelf();
    records->erase(kUser, QStringLiteral("volume"), QStringLiteral("v1")); // 4: in the trash log
    PullEventLog log;
    EXPECT_TRUE(doPull(0, true));

    // The trash start is the service's own number: no trash is read before the kinds.
    EXPECT_EQ(steps->pulls, everyKind(0, true));
    // The number is asked for before any kind. Changes made during the pull then lie above the
    // stored number and come down next time instead of being skipped.
    EXPECT_EQ(service->requests().front().path, QStringLiteral("/app/sync/state"));
    // The trash step is in the list as "_pullTrash(0,full)", so it was called. The count shows
    // that it sends no request when it runs in full.
    EXPECT_EQ(records->pullCount(QStringLiteral("trash")), 0) << "a full pull reads no trash in its chain";
    // Three records and one erasure make 4, so the number includes the deletion although no trash
    // was read.
    EXPECT_EQ(storedUsn(), 4);
    EXPECT_EQ(features(), pullDriverMarked(kPullDriverFeatures)) << "marker row gone";
    EXPECT_EQ(queryText(QStringLiteral("SELECT name FROM book WHERE id='b1'")), QStringLiteral("云端书"));
    EXPECT_TRUE(log.errors().isEmpty());
}

// Rows already on the device may have been erased in the cloud since, and the pulled lists alone
// do not take them away. The trash is therefore read first, from the lowest number among the
// synced rows, here 3.
TEST_F(PullDriver, AFullPullOfADatabaseWithSyncedRowsReadsTheTrashFromItsOldestNumber)
{
    // Rows of an earlier life of this database at usn 3 and 6; the service has moved on.
    exec(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('old',' ','旧书',1,6,0,0,1,1,0)"));
    exec(QStringLiteral("INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
                        "VALUES('og','旧分组',1,3,0,0,1,1)"));
    // This row has usn 0 and was not synced. Counted as the oldest, it would move the trash start
    // from 3 down to 0.
    exec(QStringLiteral("INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('zero','old','未同步',1,0,1,0,1,1,0)"));
    // The counter is moved past the local rows, so the erasure gets 10 and lies above the start of
    // 3, inside the range the trash read covers.
    usn.set(kUser, 9);
    records->erase(kUser, QStringLiteral("book"), QStringLiteral("old")); // 10
    seedShelf();                                                          // 11 to 13

    EXPECT_TRUE(doPull(0, true));
    // The extra trash read is a partial one and comes before the whole chain, whose own full trash
    // step follows as usual.
    QStringList expected{QStringLiteral("_pullTrash(3,part)")};
    expected << everyKind(0, true);
    EXPECT_EQ(steps->pulls, expected);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book WHERE id='old'")), 0) << "erased after usn 3";
    // The counter stood at 9; one erasure and three shelf records bring it to 13.
    EXPECT_EQ(storedUsn(), 13);
}

// A full pull writes its marker with the trash start before the kinds and takes it away only when
// it is complete. What was applied before the failure stays, so the second run must update those
// rows rather than insert them again.
TEST_F(PullDriver, AnInterruptedFullPullKeepsItsMarkerAndResumesWithoutDuplicates)
{
    // The local group has the same id as the cloud's, which tests the merge, and its usn of 2
    // fixes the trash start for both runs.
    exec(QStringLiteral("INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
                        "VALUES('g1','云端分组',1,2,0,0,1,1)"));
    seedShelf(); // 1 to 3
    steps->failing = SyncPullKind::volume;
    PullEventLog failed;
    EXPECT_FALSE(doPull(0, true));
    // The failing kind is listed too, because it was asked for; no kind after it is. Groups and
    // books came before it and are already stored.
    EXPECT_EQ(steps->pulls, (QStringList{QStringLiteral("_pullTrash(2,part)"), QStringLiteral("_pullTrash(0,full)"),
                                         QStringLiteral("_pullGroup(0,full)"), QStringLiteral("_pullBook(0,full)"),
                                         QStringLiteral("_pullVolume(0,full)")}));
    EXPECT_EQ(failed.errors(), QStringList{QStringLiteral("Volume失败")});
    // The number must stay at 0. If it moved to 3 now, a later incremental pull would pass over
    // the volumes that did not arrive.
    EXPECT_EQ(storedUsn(), 0);
    EXPECT_EQ(features(), QStringList{QStringLiteral("initialFullPull=0@2")});

    // The service moves on meanwhile; the next run starts from the stored trash start.
    records->put(kUser, QStringLiteral("book"), {{"id", "b2"}, {"groupId", ""}, {"name", "第二本"}}); // 4
    steps->failing.reset();
    steps->pulls.clear();
    EXPECT_TRUE(doPull(0, true));
    EXPECT_EQ(steps->pulls.front(), QStringLiteral("_pullTrash(2,part)"));
    // b1 came down in both runs and b2 only in the second, so a total of 2 means that b1 was not
    // doubled.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book")), 2);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_group")), 1);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume")), 1);
    EXPECT_EQ(storedUsn(), 4);
    EXPECT_EQ(features(), pullDriverMarked(kPullDriverFeatures));
}

// In both cases afterUsn lies below the service's 3, so the pull really runs and reaches its
// commit, unlike the up-to-date case.
TEST_F(PullDriver, TheCommitStoresTheLargestNumberAndNeverLowersIt)
{
    seedShelf(); // the service is at 3
    struct Case {
        const char *name;
        qint64 stored;
        qint64 afterUsn;
        qint64 expected;
    };
    // The first case moves from 1 to 3. In the second the service's 3 is above afterUsn but below
    // the stored 50, so 50 stays; lowering it would make later pulls fetch old changes again.
    const Case cases[] = {
        {"the service's number", 1, 1, 3},
        {"a stored number above both", 50, 2, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeUsn(c.stored);
        EXPECT_TRUE(doPull(c.afterUsn, false));
        EXPECT_EQ(storedUsn(), c.expected);
        EXPECT_EQ(features(), QStringList()) << "an incremental pull marks nothing";
    }
}

// Without a valid number there is no upper end for the pull, so it stops before the marker and
// before the first kind. A refusal shows the service's own message, a malformed answer the general
// format message.
TEST_F(PullDriver, AServiceNumberThatCannotBeReadEndsThePullWithItsMessage)
{
    struct Case {
        const char *name;
        fake::Reply reply;
        QString error;
    };
    // The number must arrive as a JSON whole number. Even the text "12" is refused here, while the
    // progress estimate further down accepts digits in a text, since it only feeds a display.
    const Case cases[] = {
        {"text data", fake::Reply::envelope(200, QStringLiteral("ok"), "12"), QStringLiteral("服务器响应格式异常")},
        {"fractional data", fake::Reply::envelope(200, QStringLiteral("ok"), 12.5), QStringLiteral("服务器响应格式异常")},
        {"refused", fake::Reply::envelope(500, QStringLiteral("同步服务维护中"), nullptr), QStringLiteral("同步服务维护中")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("GET", QStringLiteral("/app/sync/state"), c.reply);
        PullEventLog log;
        EXPECT_FALSE(doPull(0, true));
        EXPECT_EQ(log.errors(), QStringList{c.error});
        EXPECT_TRUE(steps->pulls.isEmpty());
        EXPECT_EQ(features(), QStringList()) << "no marker before the number is known";
    }
}

// The pages of the kinds are stored as they arrive, while the number and the feature marks are
// settled at the end. When that end fails, the rows may stay, because the next run goes over them
// again.
TEST_F(PullDriver, AFailingCommitKeepsTheAppliedRowsAndAsksForAnotherSync)
{
    seedShelf();
    // The trigger sits on the table of the stored number only, so all kinds are applied normally
    // and the failure comes at the last step.
    exec(QStringLiteral("CREATE TRIGGER pull_driver_refuse BEFORE UPDATE ON book_sync BEGIN "
                        "SELECT RAISE(ABORT, 'disk full'); END"));
    PullEventLog log;
    EXPECT_FALSE(doPull(0, true));
    EXPECT_EQ(log.errors(), QStringList{QString::fromUtf8(SyncPullDriver::kCommitFailed)});
    EXPECT_EQ(storedUsn(), 0);
    // No feature is marked and the marker is still there, so the failed commit left neither half
    // done. The 3 is the service's number, used as the trash start because the database was empty.
    EXPECT_EQ(features(), QStringList{QStringLiteral("initialFullPull=0@3")}) << "the full pull stays unfinished";
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book")), 1) << "the kinds' pages stay applied";
}

TEST_F(PullDriver, AKindLeftOutIsPulledInFullLaterWithoutHoldingBackTheOthers)
{
    // A kind a run could not apply in full is left out and the phase goes
    // on; the number moves past it only where a later run still pulls it in full: its
    // feature stays unmarked (its mark taken back), and a kind outside every feature
    // keeps the number where it was.
    struct Case {
        const char *name;
        // The steps object reports this kind as not fully applied. Unlike a failing kind, it does
        // not end the run.
        SyncPullKind leftOut;
        bool full;
        QStringList markedBefore;
        qint64 expectedUsn;
        QStringList expectedFeatures;
    };
    QStringList allButForeshadow = kPullDriverFeatures;
    allButForeshadow.removeAll(QStringLiteral("foreshadow"));
    QStringList allButMemo = kPullDriverFeatures;
    allButMemo.removeAll(QStringLiteral("memo"));
    // Foreshadow stays unmarked, so the number may go to 3. Leaving out memoNote takes back the
    // mark of the whole memo feature. A volume has no feature to remember it, so the number stays
    // at 0 with the marker, or at 1 in the incremental run, and the next pull covers it again.
    const Case cases[] = {
        {"a feature's kind in the first full pull", SyncPullKind::foreshadow, true, {}, 3,
         pullDriverMarked(allButForeshadow)},
        {"a feature's kind of a marked feature", SyncPullKind::memoNote, false, kPullDriverFeatures, 3,
         pullDriverMarked(allButMemo)},
        {"a kind outside every feature in a full pull", SyncPullKind::volume, true, {}, 0,
         QStringList{QStringLiteral("initialFullPull=0@3")}},
        {"a kind outside every feature", SyncPullKind::volume, false, kPullDriverFeatures, 1,
         pullDriverMarked(kPullDriverFeatures)},
    };
    seedShelf(); // the service is at 3
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Synced rows from the case before would give the next full pull an older trash start and
        // an extra trash read, which everyKind() does not expect.
        for (const char *table : {"feature_sync_state", "book_sync", "book_volume", "book", "book_group"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        markFeatures(c.markedBefore);
        // An incremental case needs a starting number below the service's 3, or the pull would end
        // as up to date.
        if (!c.full) storeUsn(1);
        steps->pulls.clear();
        steps->leftOut = c.leftOut;
        // Gaps pile up in the engine over the cases, so only the growth by one is compared.
        const qsizetype gapsBefore = engine()->runGaps().size();
        PullEventLog log;
        EXPECT_TRUE(doPull(c.full ? 0 : 1, c.full));
        // A kind left out is no error to the user at this point; it is handed on as a gap of the
        // run instead.
        EXPECT_TRUE(log.errors().isEmpty());
        EXPECT_EQ(steps->pulls, everyKind(c.full ? 0 : 1, c.full)) << "every other kind still comes down";
        EXPECT_EQ(storedUsn(), c.expectedUsn);
        EXPECT_EQ(features(), c.expectedFeatures);
        // An assertion that ends the test is needed here, because the next lines take the last gap
        // of a list that must not be empty.
        ASSERT_EQ(engine()->runGaps().size(), gapsBefore + 1);
        EXPECT_EQ(engine()->runGaps().last().pulledKind, std::optional<SyncPullKind>(c.leftOut));
        EXPECT_EQ(engine()->runGaps().last().what,
                  QString::fromUtf8(syncPullKindEntry(c.leftOut).what));
    }
}

// ---- first pull of newer features ------------------------------------------------------

TEST_F(PullDriver, ADatabaseThatNeverSyncedLeavesTheFeaturesToItsFullPull)
{
    // No number has been stored, which is the difference from the next test. The full pull still
    // to come brings every feature, so pulling them here would fetch them twice.
    EXPECT_TRUE(bootstrap());
    EXPECT_TRUE(steps->pulls.isEmpty());
    EXPECT_EQ(features(), QStringList());
}

TEST_F(PullDriver, AMissingFeaturePullsInFullAndIsMarkedAloneTheOthersUntouched)
{
    // A stored number of 20 stands for a database that has finished its full pull and now pulls
    // only changes.
    storeUsn(20);
    markFeatures({QStringLiteral("memo"), QStringLiteral("codeWordPlan"), QStringLiteral("character"),
                  QStringLiteral("foreshadow")});
    // This record gets the number 1 on the new service, far below the stored 20. An incremental
    // pull would not bring it, so the feature has to be pulled from 0.
    records->put(kUser, QStringLiteral("mindMap"),
                 {{"id", "m1"}, {"bookId", "b1"}, {"title", "大纲图"}, {"documentJson", "{}"}});
    EXPECT_TRUE(bootstrap());
    EXPECT_EQ(steps->pulls, QStringList{QStringLiteral("_pullMindMap(0,full)")});
    EXPECT_EQ(features(), pullDriverMarked(kPullDriverFeatures));
    // Four of the five marks keep the test's time of 111; only mindMap was written by the run.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM feature_sync_state WHERE initializedAt=111")), 4)
        << "features marked before are not written again";
    EXPECT_EQ(queryText(QStringLiteral("SELECT title FROM book_mind_map WHERE id='m1'")), QStringLiteral("大纲图"));
}

// Features are pulled one after another, and each is marked as soon as all its kinds are in. A
// failure therefore costs only the feature it happens in, not those finished before it.
TEST_F(PullDriver, AFailingFeaturePullStopsWithTheFeaturesBeforeItMarked)
{
    storeUsn(20);
    // This is the last of the three character kinds, so the feature is nearly complete when it
    // fails.
    steps->failing = SyncPullKind::characterRelation;
    PullEventLog log;
    EXPECT_FALSE(bootstrap());
    EXPECT_EQ(steps->pulls, (QStringList{QStringLiteral("_pullMemoGroup(0,full)"), QStringLiteral("_pullMemoNote(0,full)"),
                                         QStringLiteral("_pullMemoAsset(0,full)"),
                                         QStringLiteral("_pullCodeWordPlan(0,full)"),
                                         QStringLiteral("_pullCharacterGroup(0,full)"),
                                         QStringLiteral("_pullCharacter(0,full)"),
                                         QStringLiteral("_pullCharacterRelation(0,full)")}));
    // Two of three character kinds came down, yet the feature has no mark. With a mark now, its
    // relations would not be pulled in full again.
    EXPECT_EQ(features(), (QStringList{QStringLiteral("codeWordPlan=1"), QStringLiteral("memo=1")}));
    EXPECT_EQ(log.errors(), QStringList{QStringLiteral("CharacterRelation失败")});

    // Next time only what is missing comes down, the character feature in full again.
    steps->failing.reset();
    steps->pulls.clear();
    EXPECT_TRUE(bootstrap());
    // Memo and codeWordPlan are skipped because of their marks. The character feature starts over
    // with its groups, since no record is kept of single kinds.
    EXPECT_EQ(steps->pulls, (QStringList{QStringLiteral("_pullCharacterGroup(0,full)"),
                                         QStringLiteral("_pullCharacter(0,full)"),
                                         QStringLiteral("_pullCharacterRelation(0,full)"),
                                         QStringLiteral("_pullForeshadow(0,full)"), QStringLiteral("_pullMindMap(0,full)")}));
    EXPECT_EQ(features(), pullDriverMarked(kPullDriverFeatures));
}

// ---- progress estimate -----------------------------------------------------------------

TEST_F(PullDriver, TheEstimateAddsTheServicesPullTotalToTheLocalRowsWaitingForUpload)
{
    // Two rows wait for upload; a chapter in conflict does not count.
    exec(QStringLiteral("INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
                        "VALUES('lg','本机分组',1,0,1,0,1,1)"));
    exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,type,sort,usn,conflict,dirty,expunged,"
                        "createdAt,updatedAt,deletedAt) VALUES('c1','b','','一','',0,1,0,0,1,0,1,1,0)"));
    // This chapter is dirty as well, but conflict is 1, so it is not among the rows to upload. The
    // local part stays at 2: the group and chapter c1.
    exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,type,sort,usn,conflict,dirty,expunged,"
                        "createdAt,updatedAt,deletedAt) VALUES('c2','b','','二','',0,2,3,1,1,0,1,1,0)"));
    struct Case {
        const char *name;
        fake::Reply reply;
        qint64 local;
        qint64 expected;
        bool logged;
    };
    // Each expected value is the service's total plus the 2 local rows: 250 + 2 = 252, and 12.9 is
    // cut to 12, which gives 14. Without a usable total only the 2 remain, and only the refusal is
    // logged. In the last case local equals the service's 10, so its 99 is not even asked for.
    const Case cases[] = {
        {"a text of digits", fake::Reply::envelope(200, QStringLiteral("ok"), {{"pullTotal", "250"}}), 0, 252, false},
        {"a fraction", fake::Reply::envelope(200, QStringLiteral("ok"), {{"pullTotal", 12.9}}), 0, 14, false},
        {"missing", fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::object()), 0, 2, false},
        {"refused", fake::Reply::envelope(500, QStringLiteral("服务器繁忙"), nullptr), 0, 2, true},
        {"nothing to pull", fake::Reply::envelope(200, QStringLiteral("ok"), {{"pullTotal", 99}}), 10, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = service->requests().size();
        service->route("GET", QStringLiteral("/app/sync/summary"), c.reply);
        testenv::LogCapture capture;
        const qint64 total =
            testenv::await(engine()->_estimateSyncProgressTotal(c.local, 10, c.local == 0, WriterSession::capture()));
        EXPECT_EQ(total, c.expected);
        EXPECT_EQ(capture.contains(QStringLiteral("获取同步概览失败: ")), c.logged);
        // The summary is requested only when the local number is below the service's 10; otherwise
        // there is nothing to pull and the request is saved.
        EXPECT_EQ(service->requests().size() - before, c.local < 10 ? 1 : 0);
    }
}

// The run belongs to the account it began with. After the switch it must not write into the new
// account's database or send events, since the new user would see the outcome of someone else's
// sync.
TEST_F(PullDriver, AnAccountSwitchDuringThePullStoresNoNumberAndTellsNothing)
{
    seedShelf();
    PullEventLog log;
    EXPECT_TRUE(pullAcrossAccountSwitch(SyncPullDriver::doPull, 0, true, QStringLiteral("group")));
    EXPECT_TRUE(log.events.isEmpty());
    // The list ends with the groups, the kind during which the switch took place. The run checks
    // the account before it goes on, so books are not asked for.
    EXPECT_EQ(steps->pulls, (QStringList{QStringLiteral("_pullTrash(0,full)"), QStringLiteral("_pullGroup(0,full)")}));
    EXPECT_EQ(storedUsn(), 0) << "the other account's database";
    logout();
    // Logging back in makes the helpers read the first account's database again, to see what the
    // broken-off run left there.
    login(kUser);
    EXPECT_EQ(storedUsn(), 0);
    // The group was requested but not stored, so a page that arrives after the switch is dropped
    // even for the account it was meant for.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_group")), 0);
    EXPECT_EQ(features(), QStringList{QStringLiteral("initialFullPull=0@3")}) << "the next run resumes";
}
