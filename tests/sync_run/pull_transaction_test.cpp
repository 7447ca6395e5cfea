// Applying a pull page: the editors are saved first, the page is one transaction, the
// ids the preserver replaced reach the open views, and the "本机保留" toast shows once
// per run. Also the content-version conflict test and the publishing of events.

#include "sync_run_support.h"

#include "data/local/tb_base.h"
#include "entity/http/response_entity.h"

#include <QObject>

#include <stdexcept>

using runtest::EventLog;
using runtest::SyncRunTest;

namespace {

// Puts pull pages through _runPullTransaction and checks what reaches the database, the open views
// and the event log. A page travels in a fixed order: the editors are flushed, the should-apply
// check may refuse it, the preserver gets the deletion map, and then the page writes inside the
// same transaction. A failure on that way leaves no row behind, and a changed session ends the
// work with an exception instead of a result. The later tests use the same logged-in fixture for
// the conflict check, the firing of events and the progress estimate.
class PullTransaction : public SyncRunTest {
protected:
    // The base set-up comes first because login needs what it builds. The login has to precede
    // each test body, since the tests capture the current session and write to that account's
    // database.
    void SetUp() override
    {
        SyncRunTest::SetUp();
        login();
    }

    // A page that writes one volume row.
    static SyncUtil::PullApply writeVolume(const QString &id, bool thenFail = false)
    {
        // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so
        // the PullApply must stay alive until its task has finished.
        return [id, thenFail](WriterTransaction transaction) -> QCoro::Task<void> {
            const TBBase mapper(transaction);
            QCoro::Task<qint64> writing = mapper.rawInsert(
                QStringLiteral("INSERT OR REPLACE INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,"
                               "deletedAt) VALUES(?,'book1','云端卷',1,'3',0,'0',1,1,0)"),
                core::sqlArgs(id));
            co_await writing;
            // Thrown after the insert has been awaited, so the row already exists inside the
            // transaction. Finding no row afterwards then proves a rollback and not merely a write
            // that was never made.
            if (thenFail) throw std::runtime_error("page broke");
        };
    }

    // Runs one page to its end and delivers the events it queued. False stands for a failed page
    // as well as for one that was not wanted; a session change comes out as an exception, and
    // deliver is then not reached.
    bool apply(SyncUtil::PullApply page, SyncDeletedIds deleted = {}, SyncUtil::PullShouldApply shouldApply = {})
    {
        // The session is captured before the transaction begins, so a login made from the flush
        // callback makes it stale while the page is under way.
        const bool ok = testenv::await(enginePtr()->_runPullTransaction(std::move(page), std::move(deleted),
                                                                        std::move(shouldApply), WriterSession::capture()));
        deliver();
        return ok;
    }

    qint64 volumes(const QString &id)
    {
        return queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume WHERE id='%1'").arg(id));
    }
};

} // namespace

// Three pages in a row: p1 applies, p2 throws after its insert, p3 is refused by its check. The
// counters for flushes and preserver calls add up over all of them.
TEST_F(PullTransaction, APageIsAppliedInOneTransactionAfterTheEditorsAreSaved)
{
    const SyncDeletedIds deleted{{QStringLiteral("chapter"), {QStringLiteral("c1")}}};
    EXPECT_TRUE(apply(writeVolume(QStringLiteral("p1")), deleted));
    EXPECT_EQ(volumes(QStringLiteral("p1")), 1);
    EXPECT_EQ(neighbours->flushes, 1);
    ASSERT_EQ(steps->preserverCalls.size(), 1);
    // The deletion map must arrive unchanged, because the preserver decides from it which local
    // rows to keep.
    EXPECT_EQ(steps->preserverCalls.first(), deleted);

    // A page that fails half way leaves nothing behind.
    EXPECT_FALSE(apply(writeVolume(QStringLiteral("p2"), true)));
    EXPECT_EQ(volumes(QStringLiteral("p2")), 0);

    // A page that is not wanted commits nothing and does not count as applied.
    int asked = 0;
    // Capturing the counter by reference is sound because apply waits for the transaction to end
    // before it returns.
    auto notWanted = [&asked](WriterTransaction) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    EXPECT_FALSE(apply(writeVolume(QStringLiteral("p3")), {}, notWanted));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(volumes(QStringLiteral("p3")), 0);
    // One call for p1 and one for p2: the preserver had already run when p2's page threw, while p3
    // was refused before it. So the order is check, preserver, page.
    EXPECT_EQ(steps->preserverCalls.size(), 2) << "the preserver runs only for pages that apply";
}

// Applying a page over unsaved editor text could lose that text, so a failed flush stops the page
// before the preserver or the page itself runs. The outcome is false and one error event, not an
// exception.
TEST_F(PullTransaction, EditorWorkThatCannotBeSavedKeepsThePageOut)
{
    // The co_return that is never reached makes this lambda a coroutine. Without it the exception
    // would leave the call itself instead of being carried by the task to the place that awaits
    // it.
    neighbours->onFlush = []() -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
    };
    EventLog events;
    testenv::LogCapture log;
    EXPECT_FALSE(apply(writeVolume(QStringLiteral("p1"))));
    EXPECT_EQ(volumes(QStringLiteral("p1")), 0);
    EXPECT_TRUE(steps->preserverCalls.isEmpty());
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    EXPECT_EQ(events.last(SyncStatus::error)->message, QString::fromUtf8(SyncUtil::kPullFlushFailed));
    EXPECT_EQ(events.last(SyncStatus::error)->errorKind, SyncErrorKind::localData);
    // The engine remembers that the local content is not saved, so it must not claim otherwise
    // afterwards.
    EXPECT_FALSE(engine().localDataSaved());
    EXPECT_TRUE(log.contains(QStringLiteral("应用云端变更前保存本机内容失败: disk full")));
}

// A switch is not a failure of the page: the caller gets the session-changed exception and no
// error event is fired, since the new account has nothing to do with the old one's work.
TEST_F(PullTransaction, AnAccountSwitchWhileSavingTheEditorsEndsTheWorkSilently)
{
    neighbours->onFlush = [this]() -> QCoro::Task<void> {
        neighbours->account->login(kUser + 1, QStringLiteral("token-8"));
        co_return;
    };
    EventLog events;
    EXPECT_THROW(apply(writeVolume(QStringLiteral("p1"))), WriterDatabaseSessionChangedException);
    EXPECT_TRUE(events.events().isEmpty());
    // The callback is cleared before the first account logs in again, so a later flush cannot
    // switch the account once more. The count must look into the database the page was meant for.
    neighbours->onFlush = {};
    login(kUser);
    EXPECT_EQ(volumes(QStringLiteral("p1")), 0);
}

TEST_F(PullTransaction, KeptCopiesReachTheOpenViewsAndTheToastShowsOncePerRun)
{
    QObject view;
    QList<SyncIdentityRepairResult> heard;
    engine().registerIdentityRepairListener(&view, SyncIdentityRepairHandler([&](const SyncIdentityRepairResult &r) {
                                                heard << r;
                                            }));
    // The fake preserver hands out this same replacement for each page, so both pages of a run
    // report c1 as moved to c1-kept.
    steps->preserved = SyncIdentityRepairResult({{QStringLiteral("chapter"), {{QStringLiteral("c1"), QStringLiteral("c1-kept")}}}});
    // Each run's pull applies two pages that both kept a copy.
    steps->onPull = [this](std::shared_ptr<SyncUtil> engine, WriterSession session) -> QCoro::Task<bool> {
        // The row id is the letter plus the current usn: "a2" and "b2" while the counter is at 2,
        // "a3" and "b3" at 3. Both runs therefore write fresh rows.
        for (const char *id : {"a", "b"}) {
            QCoro::Task<bool> page = engine->_runPullTransaction(
                writeVolume(QString::fromLatin1(id) + QString::number(usn.current(kUser))),
                SyncDeletedIds{{QStringLiteral("chapter"), {QStringLiteral("c1")}}}, {}, session);
            const bool applied = co_await page;
            if (!applied) co_return false;
        }
        co_return true;
    };
    // The local usn must lie behind the service's, here 1 against 2, or the run would have nothing
    // to pull and onPull would not be reached. Raising it to 3 later does the same for the second
    // run.
    storeLocalUsn(1);
    usn.set(kUser, 2);
    sync();
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SyncUtil::kPreservedCopyToast)});
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.first().chapterReplacements().value(QStringLiteral("c1")), QStringLiteral("c1-kept"));
    // The replacement outlives the page: a view that still holds c1 can ask the engine and is led
    // to c1-kept.
    EXPECT_EQ(engine().resolveIdentity(QStringLiteral("chapter"), QStringLiteral("c1")), QStringLiteral("c1-kept"));

    usn.set(kUser, 3);
    sync();
    EXPECT_EQ(toasts.size(), 2) << "once more for the next run";
    EXPECT_EQ(heard.size(), steps->preserverCalls.size()) << "every page's copies reach the views";
}

// All conditions must hold together: status 409, data that is a map, a conflictType of
// "content_version", and a dataType equal to the one asked for. Each row after the first breaks
// one of them.
TEST_F(PullTransaction, AContentVersionConflictIsA409NamingTheKind)
{
    // The message is the same in all replies, so the answer can rest on nothing but the status and
    // the data.
    const auto reply = [](int status, nlohmann::ordered_json data) {
        return ResponseEntity(status, QStringLiteral("内容版本已更新"), std::move(data));
    };
    const nlohmann::ordered_json conflict = {{"conflictType", "content_version"}, {"dataType", "chapter"}};
    struct Case {
        const char *name;
        ResponseEntity reply;
        QString dataType;
        bool conflicts;
    };
    const Case cases[] = {
        {"chapter", reply(409, conflict), QStringLiteral("chapter"), true},
        {"another kind", reply(409, conflict), QStringLiteral("memoNote"), false},
        {"another status", reply(400, conflict), QStringLiteral("chapter"), false},
        {"another conflict", reply(409, {{"conflictType", "identity"}, {"dataType", "chapter"}}), QStringLiteral("chapter"), false},
        {"data not a map", reply(409, nlohmann::ordered_json::array({conflict})), QStringLiteral("chapter"), false},
        {"type not text", reply(409, {{"conflictType", 1}, {"dataType", "chapter"}}), QStringLiteral("chapter"), false},
        {"no data type", reply(409, {{"conflictType", "content_version"}}), QStringLiteral("chapter"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncUtil::_isContentVersionConflict(c.reply, c.dataType), c.conflicts);
    }
}

TEST_F(PullTransaction, EventsOfAnEndedSessionAreDroppedAndTheLastFailureStaysUntilAFinish)
{
    // Kept from before the later login, so the same value serves first as the live session and
    // then as an ended one.
    const WriterSession current = WriterSession::capture();
    EventLog events;
    engine()._fireEvent(SyncStateUpdateEvent(QStringLiteral("数据库写入失败"), SyncStatus::error), current);
    deliver();
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    // The event was made from a text and a status alone; its kind and its interaction flag are
    // derived from the words "数据库写入失败".
    EXPECT_EQ(events.last(SyncStatus::error)->errorKind, SyncErrorKind::localData);
    EXPECT_TRUE(events.last(SyncStatus::error)->requiresInteraction);
    ASSERT_NE(engine().lastFailure(), nullptr);

    SyncStateUpdateDetails progress;
    progress.syncDataCategory = SyncDataCategory::chapter;
    progress.syncDataIdList = QStringList{QStringLiteral("c1")};
    engine()._fireEvent(SyncStateUpdateEvent(QStringLiteral("ok"), SyncStatus::syncing, progress), current);
    deliver();
    EXPECT_NE(engine().lastFailure(), nullptr) << "progress does not clear a failure";
    EXPECT_EQ(events.last(SyncStatus::syncing)->syncDataIdList, QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(engine().hasSyncError());
    engine()._fireEvent(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished), current);
    // Checked without delivering anything: the engine updates its last failure inside _fireEvent,
    // not when the event reaches its listeners.
    EXPECT_EQ(engine().lastFailure(), nullptr);
    EXPECT_FALSE(engine().hasSyncError());

    // After an account switch the old session's failure reaches nobody.
    login(kUser + 1);
    engine()._fireEvent(SyncStateUpdateEvent(QStringLiteral("上传章节失败"), SyncStatus::error), current);
    deliver();
    // Still the one error from the first session. Neither the bus nor the engine's own failure
    // state takes over what an ended session reports.
    EXPECT_EQ(events.count(SyncStatus::error), 1);
    EXPECT_EQ(engine().lastFailure(), nullptr);
    EXPECT_FALSE(engine().hasSyncError());
}

// A number of the wrong shape must not stop a sync, so it becomes 0 instead of an exception.
// Fractions are cut towards zero: 7.9 gives 7 and -7.9 gives -7. Text has to be a whole number, so
// "12.5" gives 0 and not 12.
TEST_F(PullTransaction, ProgressNumbersAreReadLeniently)
{
    struct Case {
        const char *name;
        nlohmann::ordered_json value;
        qint64 expected;
    };
    // The two huge values differ: 1e30 does not fit and gives 0, while the largest unsigned
    // integer is held at the largest signed one.
    const Case cases[] = {
        {"integer", 42, 42},
        {"negative", -3, -3},
        {"fraction", 7.9, 7},
        {"negative fraction", -7.9, -7},
        {"text", "120", 120},
        {"text with a fraction", "12.5", 0},
        {"words", "many", 0},
        {"null", nullptr, 0},
        {"bool", true, 0},
        {"list", nlohmann::ordered_json::array({1}), 0},
        {"huge fraction", 1e30, 0},
        {"huge unsigned", std::numeric_limits<quint64>::max(), std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncUtil::_parseProgressInt(c.value), c.expected);
    }
}

TEST_F(PullTransaction, TheProgressEstimateCountsWhatToPullAndWhatIsDirty)
{
    addVolume(QStringLiteral("v1"));
    addStatistic(QStringLiteral("s1"));
    // Dirty and in conflict at once: by its dirty flag it would count for the push, and the
    // conflict flag takes it out again.
    exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,title,content,dirty,conflict,expunged,usn,sort,type,"
                        "createdAt,updatedAt,deletedAt) VALUES('c1','book1','第一章','',1,1,0,0,1,0,1,1,0)"));
    records->put(kUser, QStringLiteral("chapter"), {{"id", "c9"}});
    records->put(kUser, QStringLiteral("memoNote"), {{"id", "m9"}});
    const WriterSession session = WriterSession::capture();
    EXPECT_EQ(testenv::await(enginePtr()->_getLocalPushTotal(session)), 2) << "a chapter in conflict is not pushed";
    // With both cloud records to pull and the two local rows to push the estimate is 2 + 2 = 4.
    // From usn 1 just the second record is left, so 1 + 2 = 3; from usn 2 none is, so 0 + 2 = 2.
    EXPECT_EQ(testenv::await(enginePtr()->_estimateSyncProgressTotal(0, 2, true, session)), 4);
    EXPECT_EQ(testenv::await(enginePtr()->_estimateSyncProgressTotal(1, 2, false, session)), 3);
    EXPECT_EQ(testenv::await(enginePtr()->_estimateSyncProgressTotal(2, 2, false, session)), 2);

    // A summary that cannot be read counts as nothing to pull.
    service->route("GET", QStringLiteral("/app/sync/summary"), fake::Reply::envelope(400, QStringLiteral("参数错误")));
    testenv::LogCapture log;
    // The same call gave 4 above. The estimate serves the progress display, so an unreadable
    // summary lowers it to the local part and leaves a log line instead of failing.
    EXPECT_EQ(testenv::await(enginePtr()->_estimateSyncProgressTotal(0, 2, true, session)), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("获取同步概览失败: 参数错误")));
}
