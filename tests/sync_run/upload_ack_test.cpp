// The common push of a kind and the acknowledgement of its upload, on real database
// files against the fake service: edits made while an upload is on its way survive,
// deletions are removed only when unchanged, a malformed acknowledgement writes
// nothing, and one bad row does not hold back the others.

#include "sync_run_support.h"

#include "data/sync/sync_push_kind.h"
#include "data/sync/sync_upload_ack.h"
#include "entity/book/volume_entity.h"

using runtest::EventLog;
using runtest::Running;
using runtest::SyncRunTest;

namespace {

// Gives the tests two ways in: push() runs a whole kind through the engine and the fake service,
// while ack() hands SyncUploadAck::apply payloads and a reply made up by the test. Use ack() where
// the stored row, the sent payload and the reply must disagree in a set way.
class UploadAck : public SyncRunTest {
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        // Logging in after the base set-up makes the statements and pushes of the tests work on
        // user 7's database.
        login();
    }

    bool push(const SyncPushKind &kind)
    {
        const bool ok = testenv::await(SyncPushKind::run(kind, enginePtr(), WriterSession::capture()));
        deliver();
        return ok;
    }

    // One row of each plain kind, and how to look at it and change it.
    struct Kind {
        const char *name;
        SyncPushKind push;
        QString table;
        QString id;
        std::function<void(UploadAck &)> add;
        QString edit; // an UPDATE the author's editor could make
    };
    // Neither edit touches dirty. A row that is still dirty after an upload it was edited in
    // therefore shows that the acknowledgement compared contents, not that the edit marked the row
    // again.
    std::vector<Kind> kinds() const
    {
        return {
            {"volume", SyncPushKind::volume(), QStringLiteral("book_volume"), QStringLiteral("v1"),
             [](UploadAck &t) { t.addVolume(QStringLiteral("v1")); },
             QStringLiteral("UPDATE book_volume SET title='改过的卷名', updatedAt=1700000009000 WHERE id='v1'")},
            {"statistic", SyncPushKind::statistic(), QStringLiteral("book_statistic"), QStringLiteral("s1"),
             [](UploadAck &t) { t.addStatistic(QStringLiteral("s1")); },
             QStringLiteral("UPDATE book_statistic SET inputWordCount=999, updatedAt=1700000009000 WHERE id='s1'")},
        };
    }

    qint64 rowInt(const QString &table, const QString &id, const char *column)
    {
        // The cast gives a number whether the column holds a number or text, as addVolume writes
        // usn in quotes. A row that does not exist reads as 0, so ask rowCount whether it is
        // there.
        return queryInt(QStringLiteral("SELECT CAST(%1 AS INTEGER) FROM %2 WHERE id='%3'")
                            .arg(QString::fromLatin1(column), table, id));
    }
    qint64 rowCount(const QString &table, const QString &id)
    {
        return queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id='%2'").arg(table, id));
    }

    // The payload of a row as addVolume stores it.
    static core::Json volumePayload(const QString &id, qint64 expunged, const QString &title = QStringLiteral("第一卷"),
                                    qint64 usnValue = 0)
    {
        // The acknowledgement compares this payload with the stored row, and a field that differs
        // counts as an edit. So the constants here must match the INSERT in addVolume, and a test
        // passes its own title or usn only to set up a difference or to follow the row.
        VolumeEntity v;
        v.usn = usnValue;
        v.id = id;
        v.bookId = QStringLiteral("book1");
        v.title = title;
        v.sort = 1;
        v.dirty = 1;
        v.expunged = expunged;
        v.createdAt = 1700000000000;
        v.updatedAt = 1700000000000;
        v.deletedAt = expunged ? 1700000001000 : 0;
        return v.toJson();
    }
    // Stored rows go through the same entity as the sent payloads, so both sides of the comparison
    // come out of one toJson().
    static core::Json volumeRowPayload(const core::Json &row) { return VolumeEntity::fromJson(row).toJson(); }

    bool ack(QList<core::Json> payloads, core::Json usnById, SyncUploadAck::Options options = {})
    {
        return testenv::await(SyncUploadAck::apply(volumeRowPayload, std::move(payloads), QStringLiteral("book_volume"),
                                                   std::move(usnById), std::move(options), WriterSession::capture()));
    }
};

} // namespace

TEST_F(UploadAck, AnUnchangedRowTakesTheNewUsnAndAnEditDuringTheUploadStaysDirty)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        kind.add(*this);

        // Unchanged while the upload was on its way.
        ASSERT_TRUE(push(kind.push));
        const qint64 first = usn.current(kUser);
        EXPECT_EQ(rowInt(kind.table, kind.id, "usn"), first);
        EXPECT_EQ(rowInt(kind.table, kind.id, "dirty"), 0);

        // Edited while it was held.
        exec(QStringLiteral("UPDATE %1 SET dirty=1 WHERE id='%2'").arg(kind.table, kind.id));
        // Replies held for an earlier kind stay in the list: wait for this kind's own.
        const qsizetype heldBefore = service->heldReplies().size();
        records->faults.holdPushes = true;
        Running<bool> pushing(SyncPushKind::run(kind.push, enginePtr(), WriterSession::capture()));
        ASSERT_TRUE(testenv::waitUntil([&] { return service->heldReplies().size() > heldBefore; }, 20000));
        // The service already has the request, so this edit falls between what was sent and the
        // reply.
        exec(kind.edit);
        const auto held = service->heldReplies().last();
        // The reply is made from the held request only now, after the edit, and stands for the
        // version sent before it.
        held->release(records->pushReply(held->request(), kind.push.dataType));
        ASSERT_TRUE(pushing.waitDone());
        EXPECT_TRUE(pushing.value());
        // An edited row still takes the new usn; it is only kept dirty, so that the next push
        // sends the edit on top of it.
        EXPECT_EQ(rowInt(kind.table, kind.id, "usn"), usn.current(kUser));
        EXPECT_GT(usn.current(kUser), first);
        EXPECT_EQ(rowInt(kind.table, kind.id, "dirty"), 1) << "the edit goes up next time";
        records->faults.holdPushes = false;
    }
}

TEST_F(UploadAck, AMalformedAcknowledgementWritesNothing)
{
    struct Fault {
        const char *name;
        bool fake::SyncRecords::Faults::*flag;
        QString text;
        SyncErrorKind kind;
    };
    // The first four end as a failed local write, the last as a badly shaped reply blamed on the
    // service.
    const Fault faults[] = {
        {"an id left out", &fake::SyncRecords::Faults::ackWithoutId, QStringLiteral("事务操作失败"),
         SyncErrorKind::localData},
        {"a negative usn", &fake::SyncRecords::Faults::negativeUsn, QStringLiteral("事务操作失败"),
         SyncErrorKind::localData},
        {"a fractional usn", &fake::SyncRecords::Faults::fractionalUsn, QStringLiteral("事务操作失败"),
         SyncErrorKind::localData},
        {"usn 0 for a live row", &fake::SyncRecords::Faults::zeroUsnForLive, QStringLiteral("事务操作失败"),
         SyncErrorKind::localData},
        {"data not a map", &fake::SyncRecords::Faults::dataNotObject, QStringLiteral("服务器响应格式异常"),
         SyncErrorKind::server},
    };
    for (const Kind &kind : kinds()) {
        kind.add(*this);
        // A second row, so that the fault on the first leaves nothing half written.
        if (kind.table == QLatin1String("book_volume")) addVolume(QStringLiteral("v2"));
        else addStatistic(QStringLiteral("s2"));
        const QString second = kind.table == QLatin1String("book_volume") ? QStringLiteral("v2") : QStringLiteral("s2");
        for (const Fault &fault : faults) {
            SCOPED_TRACE(std::string(kind.name) + ": " + fault.name);
            // Clears the switch of the pass before, so that each pass has one fault. The rows need
            // no such reset: a pass that writes nothing leaves them at usn 0 and dirty 1.
            records->faults = {};
            records->faults.*(fault.flag) = true;
            EventLog events;
            testenv::LogCapture log;
            EXPECT_FALSE(push(kind.push));
            for (const QString &id : {kind.id, second}) {
                EXPECT_EQ(rowInt(kind.table, id, "usn"), 0);
                EXPECT_EQ(rowInt(kind.table, id, "dirty"), 1);
            }
            ASSERT_EQ(events.count(SyncStatus::error), 1);
            EXPECT_EQ(events.last(SyncStatus::error)->message, fault.text);
            EXPECT_EQ(events.last(SyncStatus::error)->errorKind, fault.kind);
            // A syncing event names the ids just uploaded, so none may appear when no row was
            // settled.
            EXPECT_EQ(events.count(SyncStatus::syncing), 0);
            if (fault.kind == SyncErrorKind::localData) EXPECT_TRUE(log.contains(kind.push.ackFailureText()));
        }
    }
}

TEST_F(UploadAck, AnUnchangedDeletionIsRemovedAndALowerUsnNeverLowersTheRow)
{
    addVolume(QStringLiteral("gone"), 4, 1, 1);
    addVolume(QStringLiteral("ahead"), 50, 1, 0);
    // The service counts on from 5: "gone" gets 6 and "ahead" gets 7. The row at 50 keeps the
    // larger number but is clean afterwards.
    usn.set(kUser, 5);
    EventLog events;
    ASSERT_TRUE(push(SyncPushKind::volume()));
    EXPECT_EQ(rowCount(QStringLiteral("book_volume"), QStringLiteral("gone")), 0);
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("ahead"), "usn"), 50) << "the service said 7";
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("ahead"), "dirty"), 0);
    ASSERT_EQ(events.count(SyncStatus::syncing), 1);
    EXPECT_EQ(events.last(SyncStatus::syncing)->syncDataIdList, (QStringList{"gone", "ahead"}));
    // The local row is gone, while the service keeps the record marked as expunged.
    EXPECT_TRUE(records->record(kUser, QStringLiteral("volume"), QStringLiteral("gone"))->value("expunged", 0) == 1);
}

TEST_F(UploadAck, ADeletionComparesOnlyWhatItSentAndRunsItsHookFirst)
{
    // Stored with its title; sent with the title emptied, as deleted texts are.
    addVolume(QStringLiteral("d1"), 3, 1, 1);
    addVolume(QStringLiteral("d2"), 3, 1, 1);
    QStringList hooked;
    SyncUploadAck::Options options;
    // The stored title is "第一卷" and the sent one is empty. Listing the field keeps that difference
    // from counting as an edit.
    options.deletedPayloadFields = {QStringLiteral("title")};
    // The hook gets the transaction the deletion runs in, so its query sees the row as it stands
    // at that point: a count of 1 means not deleted yet.
    options.beforeDelete = [&hooked](WriterTransaction transaction, QString id) -> QCoro::Task<void> {
        const TBBase mapper(transaction);
        QCoro::Task<core::SqlRows> reading =
            mapper.rawQuery(QStringLiteral("SELECT 1 FROM book_volume WHERE id=?"), core::sqlArgs(id));
        const core::SqlRows rows = co_await reading;
        hooked << id + QStringLiteral(":") + QString::number(rows.size());
    };
    const core::Json acks = {{"d1", 9}, {"d2", 0}};
    ASSERT_TRUE(ack({volumePayload(QStringLiteral("d1"), 1, QString(), 3),
                     volumePayload(QStringLiteral("d2"), 1, QString(), 3)},
                    acks, options));
    EXPECT_EQ(rowCount(QStringLiteral("book_volume"), QStringLiteral("d1")), 0);
    EXPECT_EQ(rowCount(QStringLiteral("book_volume"), QStringLiteral("d2")), 0) << "usn 0 is fine for a deletion";
    EXPECT_EQ(hooked, (QStringList{"d1:1", "d2:1"})) << "the hook sees the row before it goes";

    // Without the emptied keys listed, the title differs: the row stays, dirty.
    addVolume(QStringLiteral("d3"), 3, 1, 1);
    ASSERT_TRUE(ack({volumePayload(QStringLiteral("d3"), 1, QString(), 3)}, {{"d3", 10}}));
    EXPECT_EQ(rowCount(QStringLiteral("book_volume"), QStringLiteral("d3")), 1);
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("d3"), "dirty"), 1);
    // Only the removal is held back: the usn still goes from 3 to 10.
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("d3"), "usn"), 10);
}

TEST_F(UploadAck, ABatchOverSeveralReadSlicesSettlesEachRowByItsOwnStoredState)
{
    // More rows than one read of the stored rows takes, stored in the reverse order of the
    // batch: every third edited during the upload, every fifth a deletion.
    constexpr int kRows = 700;
    QStringList values;
    QList<core::Json> payloads;
    core::Json acks = core::Json::object();
    for (int i = kRows - 1; i >= 0; --i) {
        // Padding to three digits makes the text order of the ids the same as their number order,
        // which the ORDER BY below relies on.
        const QString id = QStringLiteral("v%1").arg(i, 3, 10, QLatin1Char('0'));
        const bool deletion = i % 5 == 0;
        // The payloads below carry the plain title, so every third row looks edited: v003 is an
        // edited live row, v005 an unchanged deletion, v015 an edited deletion.
        const QString title = i % 3 == 0 ? QStringLiteral("改过的卷名") : QStringLiteral("第一卷");
        values << QStringLiteral("('%1','book1','%2',1,'0',1,%3,1700000000000,1700000000000,%4)")
                      .arg(id, title)
                      .arg(deletion ? 1 : 0)
                      .arg(deletion ? 1700000001000 : 0);
    }
    exec(QStringLiteral("INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES ") +
         values.join(QLatin1Char(',')));
    for (int i = 0; i < kRows; ++i) {
        const QString id = QStringLiteral("v%1").arg(i, 3, 10, QLatin1Char('0'));
        payloads << volumePayload(id, i % 5 == 0 ? 1 : 0);
        // Each row gets a usn of its own, so a result given to the wrong row shows up: v015 must
        // end with 115.
        acks[id.toStdString()] = 100 + i;
    }
    ASSERT_TRUE(ack(payloads, acks));
    QStringList expected;
    for (int i = 0; i < kRows; ++i) {
        const bool edited = i % 3 == 0;
        // 140 of the 700 rows are deletions and 47 of those are edited, so 93 go and 607 stay.
        // v015 stays as "v015:115:1", v001 as "v001:101:0".
        if (i % 5 == 0 && !edited) continue; // an unchanged deletion is removed
        expected << QStringLiteral("v%1:%2:%3").arg(i, 3, 10, QLatin1Char('0')).arg(100 + i).arg(edited ? 1 : 0);
    }
    const QString stored = queryText(QStringLiteral(
        "SELECT group_concat(id||':'||CAST(usn AS INTEGER)||':'||dirty, ',') FROM (SELECT * FROM book_volume ORDER BY id)"));
    EXPECT_EQ(stored.split(QLatin1Char(',')), expected);
}

// A row that vanished means two things. For a deletion it is the very state the acknowledgement
// was after; for a live row there is nothing left to store the usn in, so the batch fails.
TEST_F(UploadAck, ARowGoneDuringTheUploadRollsBackALiveRowButNotADeletion)
{
    addVolume(QStringLiteral("kept"));
    // A deletion whose row is already gone is simply done.
    ASSERT_TRUE(ack({volumePayload(QStringLiteral("kept"), 0), volumePayload(QStringLiteral("vanished-deletion"), 1)},
                    {{"kept", 4}, {"vanished-deletion", 5}}));
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("kept"), "usn"), 4);

    // A live row that vanished takes the whole batch back.
    exec(QStringLiteral("UPDATE book_volume SET dirty=1 WHERE id='kept'"));
    testenv::LogCapture log;
    EXPECT_FALSE(ack({volumePayload(QStringLiteral("kept"), 0), volumePayload(QStringLiteral("vanished"), 0)},
                     {{"kept", 8}, {"vanished", 9}}));
    // "kept" had a good usn of 8 in the same batch. Finding 4 shows that its update did not
    // outlive the failure of the other row.
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("kept"), "usn"), 4);
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("kept"), "dirty"), 1);
    EXPECT_TRUE(log.contains(QString::fromUtf8(SyncUploadAck::kRowDeletedDuringUpload)));
}

TEST_F(UploadAck, TheReplyMustCoverEveryPayloadWithAUsableUsn)
{
    const core::Json live = volumePayload(QStringLiteral("a"), 0);
    const core::Json deletion = volumePayload(QStringLiteral("a"), 1);
    core::Json noId = live;
    noId.erase("id");
    core::Json numericId = live;
    numericId["id"] = 12;
    struct Case {
        const char *name;
        core::Json payload;
        core::Json reply;
        bool covered;
    };
    // Only a JSON integer will do: 2.0 is refused for its type though its value is whole, and the
    // largest unsigned 64-bit number does not fit a signed usn. Zero depends on the payload: it is
    // accepted for a deletion and refused for a live row. The id must be text, so the payload id
    // 12 does not match the reply key "12".
    const Case cases[] = {
        {"integer", live, {{"a", 3}}, true},
        {"zero for a deletion", deletion, {{"a", 0}}, true},
        {"zero for a live row", live, {{"a", 0}}, false},
        {"negative", live, {{"a", -2}}, false},
        {"fraction", live, {{"a", 2.5}}, false},
        {"integral fraction", live, {{"a", 2.0}}, false},
        {"text", live, {{"a", "3"}}, false},
        {"null", live, {{"a", nullptr}}, false},
        {"beyond the integers", live, {{"a", std::numeric_limits<quint64>::max()}}, false},
        {"missing", live, {{"b", 3}}, false},
        {"payload without id", noId, {{"a", 3}}, false},
        {"payload with a numeric id", numericId, {{"12", 3}}, false},
        {"reply not a map", live, core::Json::array({3}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncUploadAck::covers({c.payload}, c.reply), c.covered);
    }
}

TEST_F(UploadAck, ALostAcknowledgementIsMadeGoodByTheNextPush)
{
    addVolume(QStringLiteral("v1"));
    // The service stores the row and then drops the connection, so the client cannot tell that the
    // upload arrived. Keeping the row dirty is what lets the next push put it right.
    records->faults.applyThenReset = true;
    EventLog events;
    testenv::LogCapture log;
    EXPECT_FALSE(push(SyncPushKind::volume()));
    // (The network layer itself may send it once more over a fresh connection.)
    EXPECT_FALSE(log.contains(QStringLiteral("云同步请求准备重试"))) << "the wrapper never sends a push twice";
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    EXPECT_EQ(events.last(SyncStatus::error)->errorKind, SyncErrorKind::network);
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("v1"), "dirty"), 1);
    EXPECT_TRUE(records->record(kUser, QStringLiteral("volume"), QStringLiteral("v1")).has_value()) << "stored all the same";

    records->faults.applyThenReset = false;
    ASSERT_TRUE(push(SyncPushKind::volume()));
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("v1"), "dirty"), 0);
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("v1"), "usn"), usn.current(kUser));
    // The second upload has the same id and replaces the first on the service, so sending it twice
    // leaves one record.
    EXPECT_EQ(records->records(kUser, QStringLiteral("volume")).size(), 1);
}

TEST_F(UploadAck, OneBadRowIsLeftBehindWhileTheOthersSync)
{
    for (const char *id : {"v1", "v2", "v3", "v4", "v5"}) addVolume(QString::fromLatin1(id));
    // A row the service refuses, and one that cannot be read into a payload.
    records->faults.refusedIds = {QStringLiteral("v3")};
    exec(QStringLiteral("UPDATE book_volume SET title=NULL WHERE id='v5'"));
    testenv::LogCapture log;
    EventLog events;

    // The push counts as a success with rows left behind; they show in skippedRowCount() and the
    // log instead of in an error event.
    ASSERT_TRUE(push(SyncPushKind::volume()));
    for (const char *id : {"v1", "v2", "v4"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QString::fromLatin1(id), "dirty"), 0);
        EXPECT_GT(rowInt(QStringLiteral("book_volume"), QString::fromLatin1(id), "usn"), 0);
    }
    for (const char *id : {"v3", "v5"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QString::fromLatin1(id), "dirty"), 1) << "kept for next time";
        EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QString::fromLatin1(id), "usn"), 0);
    }
    EXPECT_EQ(engine().skippedRowCount(), 2);
    EXPECT_EQ(events.count(SyncStatus::error), 0) << "the run reports them once, at its end";
    EXPECT_TRUE(log.contains(QStringLiteral("云端拒绝上传的数据已跳过 kind=volume, id=v3")));
    EXPECT_TRUE(log.contains(QStringLiteral("无法读取的待上传数据已跳过 kind=volume, id=v5")));
    // Four rows refused together, then the halves, then the refused row's half again.
    EXPECT_LE(service->requests().size(), 5);
}

TEST_F(UploadAck, ARunThatLeftRowsBehindEndsWithTheirCountAndTheLaterKindsStillSync)
{
    addVolume(QStringLiteral("v1"));
    addVolume(QStringLiteral("v2"));
    addStatistic(QStringLiteral("s1"));
    records->faults.refusedIds = {QStringLiteral("v2")};
    EventLog events;
    // A full run is needed here, since the message with the count is put together at the end of a
    // run, which push() does not reach.
    sync();
    EXPECT_EQ(rowInt(QStringLiteral("book_statistic"), QStringLiteral("s1"), "dirty"), 0) << "later kinds go on";
    EXPECT_EQ(rowInt(QStringLiteral("book_volume"), QStringLiteral("v2"), "dirty"), 1);
    EXPECT_EQ(events.count(SyncStatus::finished), 0);
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    const auto failure = events.last(SyncStatus::error);
    EXPECT_EQ(failure->message, QStringLiteral("有 1 条内容未能上传，已保留在本机，其余内容已同步"));
    EXPECT_EQ(failure->errorKind, SyncErrorKind::localData) << "the failure dialog offers a retry";
    EXPECT_TRUE(engine().isExistsDirty());
    EXPECT_EQ(neighbours->visibilityPushes, QList<bool>{true}) << "the push itself succeeded";

    // A later run that fails for another reason still counts them.
    steps->failingStep = SyncPushStep::pushCodeWordPlan;
    steps->failingMessage = QStringLiteral("上传计划失败");
    sync();
    // The count starts again with each run: v2 is refused a second time and still counts as 1, not
    // 2. The cause of the failure comes first and the count follows.
    EXPECT_EQ(events.last(SyncStatus::error)->message, QStringLiteral("上传计划失败；另有 1 条内容未能上传，已保留在本机"));
}

TEST_F(UploadAck, ARefusalThatIsNotAboutRowsStopsThePushAtOnce)
{
    for (const char *id : {"v1", "v2", "v3", "v4"}) addVolume(QString::fromLatin1(id));
    struct Case {
        const char *name;
        fake::Reply reply;
        SyncErrorKind kind;
        QString text;
    };
    // Only the full-storage case has wording of its own; the other three show the service's
    // message as it came.
    const Case cases[] = {
        {"storage full", fake::Reply::envelope(400, QStringLiteral("同步空间容量不足")), SyncErrorKind::storage,
         QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机")},
        {"login expired", fake::Reply::envelope(401, QStringLiteral("登录过期，请重新登录")),
         SyncErrorKind::authentication, QStringLiteral("登录过期，请重新登录")},
        {"device", fake::Reply::envelope(403, QStringLiteral("当前设备已被禁用")), SyncErrorKind::device,
         QStringLiteral("当前设备已被禁用")},
        {"server", fake::Reply::envelope(500, QStringLiteral("服务繁忙")), SyncErrorKind::server,
         QStringLiteral("服务繁忙")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("POST", QStringLiteral("/app/sync/push/volume"), c.reply);
        const qsizetype before = service->requests().size();
        EventLog events;
        // Inside a run, so that the failure text knows the editors were saved.
        sync();
        const qsizetype pushes = std::count_if(service->requests().cbegin() + before, service->requests().cend(),
                                               [](const fake::Request &r) { return r.path.endsWith(QStringLiteral("volume")); });
        // Four dirty rows could be halved, as a refused row would make the push do. One request
        // shows that no such search was begun; because nothing was stored, the same four rows
        // serve each case.
        EXPECT_EQ(pushes, 1);
        ASSERT_EQ(events.count(SyncStatus::error), 1);
        EXPECT_EQ(events.last(SyncStatus::error)->errorKind, c.kind);
        EXPECT_EQ(events.last(SyncStatus::error)->message, c.text);
        EXPECT_EQ(engine().skippedRowCount(), 0);
    }
}

TEST_F(UploadAck, FindingRefusedRowsSpendsABoundedNumberOfRequests)
{
    QSet<QString> refused;
    for (int i = 0; i < 64; ++i) {
        const QString id = QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0'));
        addVolume(id);
        refused << id;
    }
    records->faults.refusedIds = refused;
    EventLog events;
    EXPECT_FALSE(push(SyncPushKind::volume()));
    // Halving down to single rows would take 1 + 2 + 4 + ... + 64 = 127 requests when all 64 are
    // refused. The budget caps the search after the first request, and with no row accepted the
    // push fails.
    EXPECT_LE(service->requests().size(), 1 + SyncPushKind::kRefusalIsolationBudget);
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    EXPECT_EQ(events.last(SyncStatus::error)->message, QString::fromUtf8(fake::SyncRecords::kRefused));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_volume WHERE dirty=1")), 64);
}

TEST_F(UploadAck, AContentVersionConflictPullsAndPushesAgainAtMostTwice)
{
    struct Case {
        int conflicts;
        bool pullOk;
        int pulls;
        int pushes;
        bool ok;
    };
    // Read as conflicts, pull result, pulls, pushes, outcome. With three conflicts the order is
    // push, pull, push, pull, push, and the third conflict ends it. A failed pull ends it after
    // one push.
    const Case cases[] = {
        {1, true, 1, 2, true},
        {2, true, 2, 3, true},
        {3, true, 2, 3, false},
        {1, false, 1, 1, false},
    };
    addVolume(QStringLiteral("n1"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conflicts);
        // A pass that succeeded left the row clean, so each pass marks it dirty again to have
        // something to push.
        exec(QStringLiteral("UPDATE book_volume SET dirty=1"));
        records->faults.contentVersionKind = QStringLiteral("memoNote");
        records->faults.contentVersionConflicts = c.conflicts;
        int pulls = 0;
        // A volume kind sent to the memo note endpoint: the conflict handling is tested with rows
        // the fixture can already add.
        SyncPushKind kind = SyncPushKind::volume();
        kind.endpoint = API::pushMemoNote();
        kind.contentVersionDataType = QStringLiteral("memoNote");
        kind.pullAfterContentConflict = [&](std::shared_ptr<SyncUtil> engine, WriterSession session) -> QCoro::Task<bool> {
            ++pulls;
            // The hook reports its own failure, so a failed pull also ends in exactly one error
            // event, with the pull's message and not the conflict's.
            if (!c.pullOk) engine->_fireEvent(SyncStateUpdateEvent(QStringLiteral("下载备忘录失败"), SyncStatus::error), session);
            co_return c.pullOk;
        };
        const qsizetype before = service->requests().size();
        EventLog events;
        EXPECT_EQ(push(kind), c.ok);
        EXPECT_EQ(pulls, c.pulls);
        EXPECT_EQ(service->requests().size() - before, c.pushes);
        EXPECT_EQ(events.count(SyncStatus::error), c.ok ? 0 : 1);
        if (!c.ok && c.pullOk)
            EXPECT_EQ(events.last(SyncStatus::error)->message, QStringLiteral("内容版本已更新，请先同步"));
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_volume WHERE id='n1'")), c.ok ? 0 : 1);
    }
}
