// The content-visibility sync against the fake service on real database files: the
// upload in pages with its acknowledgement, the download with its cursor checks, the
// failure texts, the scheduler's sharing of runs, account switches, and the callers
// that start download-only runs.

#include "visibility_test_support.h"

#include "test_env.h"

#include "data/local/local_data_progress.h"
#include "data/sync/content_visibility_sync.h"
#include "data/sync/content_visibility_sync_scheduler.h"
#include "data/sync/sync_util.h"
#include "main/startup.h"
#include "widget/life_cycle_widget.h"

#include "core/json/json.h"

#include <stdexcept>

using testenv::await;
using visibilitytest::DrivenConnectivity;
using visibilitytest::VisibilityTest;
using Faults = fake::SyncStore;

namespace {

const QString kSyncTestBook = QStringLiteral("book");

// Adds to the shared fixture what these tests need to stop a run halfway: with holdPush or
// holdPull set, a request stays unanswered until releaseHeld, so a test can change data or switch
// accounts while it is out. The other helpers seed rows in bulk and turn requests and log lines
// into strings that compare exactly.
class VisibilitySync : public VisibilityTest {
protected:
    // `count` live books "<prefix>000"… each with a pending hidden flag.
    void addPendingBooks(int count, const QString &prefix = QStringLiteral("b"))
    {
        // The recursion starts at 0 and adds rows while i < count-1, so a count of 250 gives b000
        // to b249. The three-digit padding keeps text order equal to number order up to 999, which
        // the page checks and conditions such as targetId<'b100' rely on.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                            "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                            "SELECT printf('%2%03d',i),'','书',i,1,0,0,1,1,0 FROM n")
                 .arg(count - 1)
                 .arg(prefix));
        // Takes its ids from the book table by prefix, so a book added earlier under the same
        // prefix would get a flag too. The rows start at dirty=1 and localRevision=1, that is, as
        // a change not yet uploaded.
        exec(QStringLiteral("INSERT INTO content_visibility(targetType,targetId,hidden,dirty,localRevision,updatedAt) "
                            "SELECT 'book',id,1,1,1,1 FROM book WHERE id LIKE '%1%'")
                 .arg(prefix));
    }
    // The condition is pasted into the WHERE clause as it stands; "1=1" counts the whole table.
    qint64 rowsWhere(const QString &condition)
    {
        return queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility WHERE ") + condition);
    }
    // Answers the held request `index` with what the store says now.
    void releaseHeld(int index)
    {
        // A failed ASSERT here leaves this helper alone, not the test that called it, which then
        // goes on with the request still held.
        ASSERT_LT(index, service->heldReplies().size());
        // Pushes and pulls share one list in the order they were held, and released entries keep
        // their place: the next held request after index 0 is index 1, whatever its kind.
        const auto held = service->heldReplies().at(index);
        const bool push = held->request().path.contains(QStringLiteral("/push/"));
        // The reply is worked out at release, not when the request arrived. A push that is never
        // released therefore leaves the store unchanged, and a value put in between can show up in
        // a held pull.
        held->release(push ? store->pushVisibilityReply(held->request()) : store->pullVisibilityReply(held->request()));
    }
    QStringList failureLines() const { return log->matching(QString::fromUtf8(ContentVisibilitySync::kFailureLogPrefix)); }
    // Joins the pairs in the order the request holds them, so the comparisons also fix the order
    // of the parameters and show when untilUsn is absent.
    static QString queryOf(const fake::Request &r)
    {
        QStringList pairs;
        for (const auto &[key, value] : r.query) pairs << key + QLatin1Char('=') + value;
        return pairs.join(QLatin1Char('&'));
    }
};

// A pending change is set up first, so a run that did start would have something to send. The two
// reasons for not syncing are tried one after the other: local data being worked on, then no
// account.
TEST_F(VisibilitySync, WithoutASessionThatMaySyncNothingIsAskedAndTheAnswerIsTrue)
{
    setHidden(kSyncTestBook, QStringLiteral("b1"), true);
    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QString()));
    EXPECT_TRUE(sync(true));
    // Cleared before the second attempt, so that the missing account is the one reason left for
    // doing nothing.
    LocalDataProgress::clear();
    await(account->clear());
    deliver();
    EXPECT_TRUE(sync(true));
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_TRUE(visibilityEvents.isEmpty());
    EXPECT_EQ(ContentVisibilitySync::error(), QString());
}

TEST_F(VisibilitySync, AHiddenBookGoesUpComesBackCleanAndMovesTheCursors)
{
    addBook(QStringLiteral("b1"));
    setHidden(kSyncTestBook, QStringLiteral("b1"), true);
    // Taking a usn here uses up 1 and puts the content cursor there. The upload then gets 2,
    // directly after it, and this adjacency is what lets the content cursor move on to 2 without
    // skipping a content change.
    exec(QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES(%1)").arg(store->nextUsn(kUser)));

    EXPECT_TRUE(sync(true));
    const auto pushes = requestsTo(QStringLiteral("push"));
    ASSERT_EQ(pushes.size(), 1);
    // The comparison is on the exact text: hidden is the number 1, not true, and baseUsn is 0
    // because the service has not yet given this row a usn.
    EXPECT_EQ(pushes[0].json().dump(), R"([{"targetType":"book","targetId":"b1","hidden":1,"baseUsn":0}])");
    const auto pulls = requestsTo(QStringLiteral("pull"));
    ASSERT_EQ(pulls.size(), 1);
    EXPECT_EQ(queryOf(pulls[0]), QStringLiteral("afterUsn=0&count=100"));

    const ContentVisibilityEntity e = rowOf(kSyncTestBook, QStringLiteral("b1"));
    EXPECT_EQ(e.dirty, 0);
    EXPECT_EQ(e.hidden, 1);
    // 1 went to the content cursor above, so the uploaded flag is the second usn of this user.
    EXPECT_EQ(e.usn, 2);
    EXPECT_EQ(store->visibility(kUser, kSyncTestBook, QStringLiteral("b1"))->hidden, 1);
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT initialized FROM feature_sync_state WHERE feature='contentVisibility'")), 1);
    EXPECT_EQ(contentSyncUsn(), 2) << "the content cursor steps over the visibility usn right after it";
    // One event for the whole run. It carries true because the download applied a row, here the
    // run's own upload coming back.
    EXPECT_EQ(visibilityEvents, (QList<bool>{true}));
    EXPECT_EQ(ContentVisibilitySync::error(), QString());
    EXPECT_FALSE(ContentVisibilitySync::hasBlockedChanges());
    EXPECT_TRUE(failureLines().isEmpty());
}

// The receipt answers revision 1 while the row is already at revision 2. Marking the row clean on
// that receipt would lose the second change, yet its usn must be kept as the base of the next
// upload.
TEST_F(VisibilitySync, AChangeMadeWhileItsUploadIsOutStaysPendingWithTheHigherUsn)
{
    addBook(QStringLiteral("b1"));
    setHidden(kSyncTestBook, QStringLiteral("b1"), true);
    store->options.holdPush = true;
    QCoro::Task<bool> running = ContentVisibilitySync::run(true);
    waitForRequests(1);
    setHidden(kSyncTestBook, QStringLiteral("b1"), false);
    // Holding ends before the reply is released, because the run goes on to further requests that
    // nobody would release.
    store->options.holdPush = false;
    releaseHeld(0);
    EXPECT_TRUE(await(std::move(running)));

    ContentVisibilityEntity e = rowOf(kSyncTestBook, QStringLiteral("b1"));
    EXPECT_EQ(e.dirty, 1);
    // The service still has hidden=1 at this point, so the rest of the run must not write that
    // older value over the pending one.
    EXPECT_EQ(e.hidden, 0);
    EXPECT_EQ(e.usn, 1);
    EXPECT_EQ(e.localRevision, 2);

    // The next run sends the newer value on top of the usn it learnt.
    EXPECT_TRUE(sync(true));
    EXPECT_EQ(requestsTo(QStringLiteral("push")).last().json().dump(),
              R"([{"targetType":"book","targetId":"b1","hidden":0,"baseUsn":1}])");
    e = rowOf(kSyncTestBook, QStringLiteral("b1"));
    // The second upload names baseUsn 1, which matches the service's row, so it is accepted and
    // gets usn 2.
    EXPECT_EQ(e.dirty, 0);
    EXPECT_EQ(e.usn, 2);
    EXPECT_EQ(store->visibility(kUser, kSyncTestBook, QStringLiteral("b1"))->hidden, 0);
}

// 250 rows make pages of 100, 100 and 50. The second receipt lacks an entry, so the third page is
// not sent and no download starts; 100 rows are clean and 150 still pending.
TEST_F(VisibilitySync, PagesOf100AndAShortReceiptStopTheUploadAfterTheAcknowledgedPage)
{
    addPendingBooks(250);
    store->options.pushFault = Faults::PushFault::fewerEntries;
    store->options.pushFaultCall = 2;
    EXPECT_FALSE(sync(true));

    const QList<QStringList> pages = pushedIds();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].size(), 100);
    EXPECT_EQ(pages[0].first(), QStringLiteral("b000"));
    EXPECT_EQ(pages[1].size(), 100);
    EXPECT_EQ(pages[1].first(), QStringLiteral("b100"));
    EXPECT_TRUE(requestsTo(QStringLiteral("pull")).isEmpty());
    EXPECT_EQ(rowsWhere(QStringLiteral("dirty=0 AND targetId<'b100'")), 100);
    EXPECT_EQ(rowsWhere(QStringLiteral("dirty=1 AND targetId>='b100'")), 150);
    EXPECT_EQ(ContentVisibilitySync::error(), QStringLiteral("显隐设置未同步，请稍后重试"));
    EXPECT_EQ(failureLines(), (QStringList{QStringLiteral("内容显隐同步失败：显隐同步回执不完整")}));
    // Even a failed run sends its event; false, since no downloaded row was applied.
    EXPECT_EQ(visibilityEvents, (QList<bool>{false}));

    // The next run sends the rest again (the service already took the second page and
    // answers those as conflicts); the download then finds the same values and
    // everything ends clean.
    store->options.pushFault = Faults::PushFault::none;
    EXPECT_TRUE(sync(true));
    // Drops the two pages of the first run; pushedIds covers the whole test.
    const QList<QStringList> again = pushedIds().mid(2);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].size(), 100);
    EXPECT_EQ(again[1].size(), 50);
    EXPECT_EQ(rowsWhere(QStringLiteral("dirty=0 AND hidden=1 AND expunged=0")), 250);
    EXPECT_EQ(requestsTo(QStringLiteral("pull")).size(), 3);
    // The first run used usns 1 to 200 on the service, though 100 of them were never acknowledged
    // here. b100 to b199 now meet a conflict and get no new usn, and b200 to b249 take 201 to 250.
    EXPECT_EQ(cursor(), 250);
    EXPECT_EQ(ContentVisibilitySync::error(), QString());
}

// Two ways of having no live book: "erased" has a book row marked as deleted, "neverHere" has no
// book row at all. Both settings end as expunged and no longer pending, so later runs have nothing
// to send for them.
TEST_F(VisibilitySync, ASettingOfABookDeletedHereIsVoidedAndNeverSent)
{
    addBook(QStringLiteral("kept"));
    addBook(QStringLiteral("erased"), QString(), true);
    setHidden(kSyncTestBook, QStringLiteral("kept"), true);
    setHidden(kSyncTestBook, QStringLiteral("erased"), true);
    setHidden(kSyncTestBook, QStringLiteral("neverHere"), true);
    EXPECT_TRUE(sync(true));
    EXPECT_EQ(pushedIds(), (QList<QStringList>{{QStringLiteral("kept")}}));
    for (const char *id : {"erased", "neverHere"}) {
        const ContentVisibilityEntity e = rowOf(kSyncTestBook, QString::fromUtf8(id));
        EXPECT_EQ(e.expunged, 1) << id;
        EXPECT_EQ(e.dirty, 0) << id;
    }
}

// Each book meets a different answer in one and the same page, so the test also shows that a
// refusal does not keep "ok" from being acknowledged. dirty=2 marks a blocked row, with the reason
// in syncError; a target deleted on the service is expunged instead of blocked.
TEST_F(VisibilitySync, RefusedChangesStayBlockedAndAreReportedForThisSessionOnly)
{
    for (const char *id : {"forbidden", "missing", "deleted", "conflict", "ok"}) {
        addBook(QString::fromUtf8(id));
        setHidden(kSyncTestBook, QString::fromUtf8(id), true);
    }
    store->setTarget(kUser, kSyncTestBook, QStringLiteral("forbidden"), Faults::Target::forbidden);
    store->setTarget(kUser, kSyncTestBook, QStringLiteral("missing"), Faults::Target::missing);
    store->setTarget(kUser, kSyncTestBook, QStringLiteral("deleted"), Faults::Target::deleted);
    // This gives the service's row a usn above the base 0 that the local row will send, and the
    // opposite value, which makes the upload a conflict.
    store->putVisibility(kUser, kSyncTestBook, QStringLiteral("conflict"), false);

    // The run answers false although nothing is logged as a failure: blocked rows count as
    // unfinished work with an error text of their own.
    EXPECT_FALSE(sync(true));
    const struct {
        const char *id;
        qint64 dirty;
        qint64 expunged;
        const char *syncError;
    } expected[] = {
        {"forbidden", 2, 0, "forbidden"}, {"missing", 2, 0, "missing"}, {"deleted", 0, 1, ""},
        {"conflict", 2, 0, "conflict"},   {"ok", 0, 0, ""},
    };
    for (const auto &c : expected) {
        SCOPED_TRACE(c.id);
        const ContentVisibilityEntity e = rowOf(kSyncTestBook, QString::fromUtf8(c.id));
        EXPECT_EQ(e.dirty, c.dirty);
        EXPECT_EQ(e.expunged, c.expunged);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility WHERE targetId='%1' AND syncError='%2'")
                               .arg(QString::fromUtf8(c.id), QString::fromUtf8(c.syncError))),
                  1);
    }
    // The local value of the conflict stays until the author decides.
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("conflict")).hidden, 1);
    EXPECT_EQ(ContentVisibilitySync::error(), QStringLiteral("部分显隐设置待处理，可在更多操作中重试"));
    EXPECT_TRUE(ContentVisibilitySync::hasBlockedChanges());
    EXPECT_TRUE(failureLines().isEmpty()) << "blocked rows are no failure";

    // Another session does not inherit them.
    switchTo(8);
    EXPECT_EQ(ContentVisibilitySync::error(), QString());
    EXPECT_FALSE(ContentVisibilitySync::hasBlockedChanges());
}

// The first reply fixes the end of the download at usn 230, and the later requests repeat it as
// untilUsn. Without that bound, writes from other devices could keep extending a run.
TEST_F(VisibilitySync, ADownloadPagesUpToTheUsnItsFirstPageNamed)
{
    for (int i = 0; i < 230; ++i) store->putVisibility(kUser, kSyncTestBook, QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), true);
    store->options.holdPull = true;
    QCoro::Task<bool> running = ContentVisibilitySync::run(false);
    waitForRequests(1);
    releaseHeld(0);
    // Written on another device while the download runs: left for the next one.
    store->putVisibility(kUser, kSyncTestBook, QStringLiteral("late"), true);
    waitForRequests(2);
    releaseHeld(1);
    waitForRequests(3);
    releaseHeld(2);
    EXPECT_TRUE(await(std::move(running)));
    deliver();

    const auto pulls = requestsTo(QStringLiteral("pull"));
    ASSERT_EQ(pulls.size(), 3);
    EXPECT_EQ(queryOf(pulls[0]), QStringLiteral("afterUsn=0&count=100"));
    EXPECT_EQ(queryOf(pulls[1]), QStringLiteral("afterUsn=100&count=100&untilUsn=230"));
    EXPECT_EQ(queryOf(pulls[2]), QStringLiteral("afterUsn=200&count=100&untilUsn=230"));
    // Pages of 100, 100 and 30 rows end exactly at the bound, not at the newest usn of the
    // service.
    EXPECT_EQ(cursor(), 230);
    EXPECT_EQ(rowsWhere(QStringLiteral("hidden=1 AND dirty=0")), 230);
    EXPECT_FALSE(row(kSyncTestBook, QStringLiteral("late")).has_value());
    EXPECT_EQ(visibilityEvents, (QList<bool>{true}));

    store->options.holdPull = false;
    EXPECT_TRUE(sync());
    // The bound of the finished run is not carried over: the new run asks from 230 without
    // untilUsn and so finds 231.
    EXPECT_EQ(queryOf(requestsTo(QStringLiteral("pull")).last()), QStringLiteral("afterUsn=230&count=100"));
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("late")).usn, 231);
}

// Each page is applied as a unit. With 150 rows and the fault on the second page, the cursor must
// stay at 100, so that the next run asks for the failed page again and not for the first.
TEST_F(VisibilitySync, InconsistentCursorsAndInvalidItemsFailThePageAndKeepWhatCameBefore)
{
    const struct {
        Faults::PullFault fault;
        const char *logged;
    } cases[] = {
        {Faults::PullFault::nextUsnAtCursor, "显隐同步游标不正确"},
        {Faults::PullFault::nextUsnBelowCursor, "显隐同步游标不正确"},
        {Faults::PullFault::nextUsnAboveUntil, "显隐同步游标不正确"},
        {Faults::PullFault::itemUsnOutOfRange, "显隐同步数据不正确"},
        {Faults::PullFault::badType, "显隐同步数据不正确"},
        {Faults::PullFault::badHidden, "显隐同步数据不正确"},
    };
    for (int i = 0; i < 150; ++i) store->putVisibility(kUser, kSyncTestBook, QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        exec(QStringLiteral("DELETE FROM content_visibility"));
        // Removing the stored cursor makes each case start from usn 0; otherwise there would be no
        // second page to damage after the first case.
        exec(QStringLiteral("DELETE FROM feature_sync_state"));
        visibilityEvents.clear();
        // The log keeps growing over the cases, so only lines added from here on belong to this
        // one.
        const int lines = int(failureLines().size());
        store->options.pullFault = c.fault;
        store->options.pullFaultCall = store->pullCalls() + 2; // the second page of this run
        EXPECT_FALSE(sync());
        EXPECT_EQ(cursor(), 100) << "the first page stays applied";
        EXPECT_EQ(rowsWhere(QStringLiteral("1=1")), 100) << "the failed page is rolled back";
        EXPECT_EQ(ContentVisibilitySync::error(), QStringLiteral("显隐设置未同步，请稍后重试"));
        EXPECT_EQ(failureLines().mid(lines),
                  QStringList{QStringLiteral("内容显隐同步失败：") + QString::fromUtf8(c.logged)});
        // The run failed, but its first page changed local rows, so the event still carries true.
        EXPECT_EQ(visibilityEvents, (QList<bool>{true}));
    }
}

TEST_F(VisibilitySync, DownloadedValuesThatWouldReadAsShownByDefaultAreRefused)
{
    // A hidden flag the record reader cannot convert would read as 0 and show what the
    // author hid on another device.
    const char *items[] = {
        R"({"targetType":"book","targetId":"b1","hidden":"yes","usn":1,"updatedAt":1,"expunged":0})",
        R"({"targetType":"book","targetId":"b1","hidden":true,"usn":1,"updatedAt":1,"expunged":0})",
        R"({"targetType":"book","targetId":"b1","usn":1,"updatedAt":1,"expunged":0})",
        R"({"targetType":"book","targetId":"b1","hidden":1,"updatedAt":1,"expunged":0})",
        R"({"targetType":"book","targetId":"b1","hidden":1,"usn":1,"updatedAt":1,"expunged":"no"})",
        R"({"targetType":"book","targetId":"","hidden":1,"usn":1,"updatedAt":1,"expunged":0})",
        R"(["book","b1",1,1,1,0])",
    };
    // The row starts hidden, clean and at usn 0, so neither a pending change nor a higher usn
    // would keep a downloaded value out. If a bad flag were read as 0, hidden would turn to 0
    // here.
    setHidden(kSyncTestBook, QStringLiteral("b1"), true);
    exec(QStringLiteral("UPDATE content_visibility SET dirty=0,usn=0"));
    for (const char *item : items) {
        SCOPED_TRACE(item);
        nlohmann::ordered_json data;
        data["items"] = nlohmann::ordered_json::array({nlohmann::ordered_json::parse(item)});
        // The cursor fields agree with each other, so a refusal can come only from the item.
        data["nextUsn"] = 1;
        data["untilUsn"] = 1;
        data["hasMore"] = false;
        // Takes the place of the store's own route for this path, so the store's rows play no part
        // in this test.
        service->route("GET", QStringLiteral("/app/sync/pull/contentVisibility"),
                       fake::Reply::envelope(200, QStringLiteral("ok"), data));
        EXPECT_FALSE(sync());
        EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).hidden, 1);
        // Several of the items have a valid hidden=1, which leaves the row looking the same if
        // applied; for those the false answer and the unmoved cursor are the real check.
        EXPECT_EQ(cursor(), 0);
    }
    // Numbers sent as text are still numbers.
    nlohmann::ordered_json data;
    // The value is "0" against a local 1, so the change of the row proves that the text was
    // converted and applied.
    data["items"] = nlohmann::ordered_json::array({nlohmann::ordered_json::parse(
        R"({"targetType":"book","targetId":"b1","hidden":"0","usn":"1","updatedAt":1,"expunged":0})")});
    data["nextUsn"] = 1;
    data["untilUsn"] = 1;
    data["hasMore"] = false;
    service->route("GET", QStringLiteral("/app/sync/pull/contentVisibility"), fake::Reply::envelope(200, QStringLiteral("ok"), data));
    EXPECT_TRUE(sync());
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).hidden, 0);
}

// A reply that cannot be used at all counts as a failed upload or download, even with status 200,
// while a list with wrong entries is reported as an incomplete or mismatched receipt.
TEST_F(VisibilitySync, RefusedRequestsAndDamagedReceiptsHaveTheirOwnLogText)
{
    const struct {
        const char *name;
        std::function<void(fake::Service &, fake::SyncStore &)> arrange;
        const char *logged;
    } cases[] = {
        {"upload refused",
         [](fake::Service &service, fake::SyncStore &) {
             service.route("POST", QStringLiteral("/app/sync/push/contentVisibility"),
                              fake::Reply::envelope(500, QStringLiteral("服务繁忙")));
         },
         "显隐设置上传失败"},
        {"upload answered with an object",
         [](fake::Service &service, fake::SyncStore &) {
             service.route("POST", QStringLiteral("/app/sync/push/contentVisibility"),
                              fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::object()));
         },
         "显隐设置上传失败"},
        {"one entry too many", [](fake::Service &, fake::SyncStore &store) { store.options.pushFault = Faults::PushFault::moreEntries; },
         "显隐同步回执不完整"},
        {"another target", [](fake::Service &, fake::SyncStore &store) { store.options.pushFault = Faults::PushFault::wrongTarget; },
         "显隐同步回执不匹配"},
        {"unknown status", [](fake::Service &, fake::SyncStore &store) { store.options.pushFault = Faults::PushFault::unknownStatus; },
         "显隐同步回执不匹配"},
        {"download refused",
         [](fake::Service &service, fake::SyncStore &) {
             service.route("GET", QStringLiteral("/app/sync/pull/contentVisibility"),
                              fake::Reply::envelope(403, QStringLiteral("无权限")));
         },
         "显隐设置下载失败"},
        {"download not a JSON reply",
         [](fake::Service &service, fake::SyncStore &) {
             service.route("GET", QStringLiteral("/app/sync/pull/contentVisibility"),
                              fake::Reply::text(200, QStringLiteral("<html>")));
         },
         "显隐设置下载失败"},
    };
    addBook(QStringLiteral("b1"));
    addBook(QStringLiteral("b2"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store puts its own routes back in place of any replaced one.
        store = std::make_unique<fake::SyncStore>(*service, *accounts);
        exec(QStringLiteral("DELETE FROM content_visibility"));
        exec(QStringLiteral("DELETE FROM feature_sync_state"));
        setHidden(kSyncTestBook, QStringLiteral("b1"), true);
        setHidden(kSyncTestBook, QStringLiteral("b2"), true);
        // Has to come after the new store is made, which would otherwise put its own route and
        // options back over the arranged fault.
        c.arrange(*service, *store);
        const int lines = int(failureLines().size());
        EXPECT_FALSE(sync(true));
        EXPECT_EQ(failureLines().mid(lines), QStringList{QStringLiteral("内容显隐同步失败：") + QString::fromUtf8(c.logged)});
        EXPECT_EQ(ContentVisibilitySync::error(), QStringLiteral("显隐设置未同步，请稍后重试"));
        // A refused or damaged receipt acknowledges nothing of its page.
        if (QString::fromUtf8(c.logged) != QStringLiteral("显隐设置下载失败"))
            EXPECT_EQ(rowsWhere(QStringLiteral("dirty=1")), 2);
    }
}

TEST_F(VisibilitySync, EditorSavesLandBeforeCloudValuesAndAFailedSaveStopsThePage)
{
    int flushes = 0;
    bool failFlush = false;
    // The lambda is a coroutine because of co_return, so the exception is kept in the returned
    // task and reaches whoever awaits it. It captures the two locals by reference, which lets the
    // test switch the failure on and off between runs.
    account->hooks().flushPendingSaves = [&flushes, &failFlush]() -> QCoro::Task<> {
        ++flushes;
        if (failFlush) throw std::runtime_error("磁盘已满");
        co_return;
    };
    EXPECT_TRUE(sync());
    EXPECT_EQ(flushes, 0) << "nothing came down";
    EXPECT_EQ(visibilityEvents, (QList<bool>{false}));

    store->putVisibility(kUser, kSyncTestBook, QStringLiteral("b1"), true);
    failFlush = true;
    // The save is flushed before the page is written. When it throws, the page is not applied and
    // the cursor does not pass it, so the run after the next change of failFlush receives b1
    // again. The exception's text becomes the end of the log line.
    EXPECT_FALSE(sync());
    EXPECT_EQ(flushes, 1);
    EXPECT_FALSE(row(kSyncTestBook, QStringLiteral("b1")).has_value());
    EXPECT_EQ(failureLines(), (QStringList{QStringLiteral("内容显隐同步失败：磁盘已满")}));

    failFlush = false;
    EXPECT_TRUE(sync());
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).hidden, 1);
    EXPECT_EQ(visibilityEvents, (QList<bool>{false, false, true}));
}

// A call may join a running sync only if that run does at least what the call asks for. A
// download-only call fits into either kind; an upload does not fit into a download-only run and
// waits for one of its own.
TEST_F(VisibilitySync, CallsOfOneSessionShareARunAndAnUploadIsNeverSwallowed)
{
    addBook(QStringLiteral("b1"));
    const auto scheduler = ContentVisibilitySyncScheduler::instance();

    // Two download-only calls: one run.
    store->options.holdPull = true;
    QCoro::Task<bool> first = ContentVisibilitySync::run(false);
    waitForRequests(1);
    QCoro::Task<bool> second = ContentVisibilitySync::run(false);
    EXPECT_EQ(scheduler->runningKey(), std::optional<qint64>(0));
    EXPECT_FALSE(scheduler->runningIncludesPush());

    // An upload asked for meanwhile runs after it, with the upload.
    setHidden(kSyncTestBook, QStringLiteral("b1"), true);
    QCoro::Task<bool> upload = ContentVisibilitySync::run(true);
    QCoro::Task<bool> uploadToo = ContentVisibilitySync::run(true);
    // The follow-up run is to be answered directly, so holding stops before the first pull is
    // released.
    store->options.holdPull = false;
    releaseHeld(0);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_TRUE(await(std::move(upload)));
    EXPECT_TRUE(await(std::move(uploadToo)));
    QStringList order;
    // Section 3 of /app/sync/pull/contentVisibility is "pull": the leading slash makes section 0
    // empty.
    for (const auto &r : service->requests()) order << r.path.section(QLatin1Char('/'), 3, 3);
    // Four calls, three requests: the first pull serves both download-only calls, and one push
    // with its pull serves both uploads.
    EXPECT_EQ(order, (QStringList{"pull", "push", "pull"}));
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).dirty, 0);
    EXPECT_FALSE(scheduler->isRunning());

    // A download-only call during an upload run joins it.
    setHidden(kSyncTestBook, QStringLiteral("b1"), false);
    store->options.holdPush = true;
    QCoro::Task<bool> pushing = ContentVisibilitySync::run(true);
    // The count runs over the whole test: three requests came before, so the fourth is this push.
    waitForRequests(4);
    EXPECT_TRUE(scheduler->runningIncludesPush());
    QCoro::Task<bool> joining = ContentVisibilitySync::run(false);
    store->options.holdPush = false;
    // Index 1, since the pull released above remains at index 0 of the held list.
    releaseHeld(1);
    EXPECT_TRUE(await(std::move(pushing)));
    EXPECT_TRUE(await(std::move(joining)));
    // The push and its pull bring the three earlier requests to five; a separate run for the
    // joining call would make six.
    EXPECT_EQ(service->requests().size(), 5);
}

// The held request is never released. The switch itself has to end the run, which answers false
// but leaves no error, log line or event, since these would appear in the session of the next
// user.
TEST_F(VisibilitySync, AnAccountSwitchEndsARunWithARequestOutSilently)
{
    // A download of user 7 is out when user 8 logs in; then an upload of user 8 is out
    // when user 9 logs in.
    for (const qint64 next : {8, 9}) {
        SCOPED_TRACE(next);
        const bool push = next == 9;
        if (push) {
            // By the second round user 8 is logged in, so the book and its flag belong to that
            // account's data.
            addBook(QStringLiteral("b1"));
            setHidden(kSyncTestBook, QStringLiteral("b1"), true);
        }
        store->options.holdPull = !push;
        store->options.holdPush = push;
        const auto syncRequests = [this] {
            return requestsTo(QStringLiteral("pull")).size() + requestsTo(QStringLiteral("push")).size();
        };
        const qsizetype before = syncRequests();
        QCoro::Task<bool> running = ContentVisibilitySync::run(push);
        // waitForRequests takes a total for the test, so the target is what has arrived so far
        // plus the one this run sends.
        waitForRequests(int(service->requests().size()) + 1);
        switchTo(next);
        EXPECT_FALSE(await(std::move(running)));
        deliver();
        EXPECT_EQ(ContentVisibilitySync::error(), QString());
        EXPECT_TRUE(failureLines().isEmpty());
        EXPECT_TRUE(visibilityEvents.isEmpty());
        EXPECT_EQ(syncRequests(), before + 1) << "nothing further was asked";
    }
    // Back as user 8, whose change never got its answer: it goes up with the next run.
    store->options.holdPush = false;
    store->options.holdPull = false;
    switchTo(8);
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).dirty, 1);
    EXPECT_TRUE(sync(true));
    EXPECT_EQ(rowOf(kSyncTestBook, QStringLiteral("b1")).dirty, 0);
    // The held push never reached the store, so this value comes from the second upload.
    EXPECT_EQ(store->visibility(8, kSyncTestBook, QStringLiteral("b1"))->hidden, 1);
}

TEST_F(VisibilitySync, TheEngineTheNetworkAndTheForegroundStartDownloadOnlyRuns)
{
    // Each caller's run goes to its end (over the loopback socket) before the next.
    const auto settled = [this](qsizetype pulls) {
        const auto scheduler = ContentVisibilitySyncScheduler::instance();
        EXPECT_TRUE(testenv::waitUntil([&] {
            return requestsTo(QStringLiteral("pull")).size() >= pulls && !scheduler->isRunning();
        }));
        deliver();
        EXPECT_EQ(requestsTo(QStringLiteral("pull")).size(), pulls);
    };

    // The sync engine, made with the production neighbours, starts one at once.
    SyncUtil::instance();
    deliver();
    settled(1);

    // The start-up wires the network's return and the foreground to it.
    QWidget window;
    appmain::Startup startup(&window);
    // Runs just the one step needed here; the other start-up steps stay out of the test.
    for (auto &step : startup.steps())
        if (step.name == QStringLiteral("networkState")) await(step.run());
    // The loss must be reported first: a run starts on the change from no network to some network.
    // The later move from ethernet to wifi is no such return and adds no pull.
    DrivenConnectivity::report({ConnectivityResult::none});
    DrivenConnectivity::report({ConnectivityResult::ethernet});
    settled(2);
    DrivenConnectivity::report({ConnectivityResult::wifi});
    settled(2);

    for (auto &step : startup.steps())
        if (step.name == QStringLiteral("screenTree")) await(step.run());
    LifeCycleWidget lifeCycle(new QWidget);
    lifeCycle.didChangeAppLifecycleState(Qt::ApplicationActive);
    settled(3);
    // Leaving the foreground starts nothing, so the count stays at three.
    lifeCycle.didChangeAppLifecycleState(Qt::ApplicationInactive);
    settled(3);
    EXPECT_TRUE(requestsTo(QStringLiteral("push")).isEmpty());
}

} // namespace
