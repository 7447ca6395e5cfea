// Uploads the service refuses because of their record ids: the strict reading of the
// refusal, the repair and its second upload against the fake service's id rules, the
// limit of three repairs per kind in one push pass, a repair that cannot commit, and
// the publishing of new ids to open views.

#include "conflicts_support.h"

#include "data/local/writer_db.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_identity_repair_util.h"
#include "data/sync/sync_push_kind.h"
#include "entity/http/response_entity.h"

#include <QObject>

#include <stdexcept>

using conflicttest::ConflictTest;

namespace {

// Builds a reply in the shape the parser looks for. The ids come in as raw JSON, not as a
// QStringList, so that a case can also pass something malformed, such as a bare string or a list
// with a number in it.
ResponseEntity identityRefusal(const QString &conflictType, const nlohmann::ordered_json &dataIds, int status = 409)
{
    nlohmann::ordered_json data;
    data["conflictType"] = conflictType.toStdString();
    data["dataIds"] = dataIds;
    return ResponseEntity(status, QString::fromUtf8(fake::SyncIdentityRules::kRefusedMessage), data);
}

nlohmann::ordered_json idList(const QStringList &ids)
{
    // Starts from an explicit array because a default JSON value is null: with no ids the result
    // must be [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString &id : ids) list.push_back(id.toStdString());
    return list;
}

class IdentityConflict : public ConflictTest {
protected:
    // Enters the engine at the repair itself, with no upload before it. The same kind goes into
    // the conflict type and into the call, so the two always agree here; what a test can vary is
    // which ids are refused and which count as sent. Events are delivered before the status is
    // returned, so a test can read them straight after the call.
    _IdentityRepairStatus repairConflict(const QString &kind, SyncDataCategory category, const QStringList &refused,
                                         const QStringList &sent)
    {
        const _IdentityRepairStatus status = testenv::await(enginePtr()->_repairIdentityConflict(
            identityRefusal(kind + QStringLiteral("_id_retired"), idList(refused)), category, kind, sent,
            WriterSession::capture()));
        deliver();
        return status;
    }

    // Runs the whole volume step: upload, refusal, repair and second upload. Use repairConflict
    // instead when only the repair and its status matter.
    bool pushVolumes()
    {
        const bool ok = testenv::await(SyncPushKind::run(SyncPushKind::volume(), enginePtr(), WriterSession::capture()));
        deliver();
        return ok;
    }

    // Finds a volume through its book, since a repaired volume has a new id that the test cannot
    // know beforehand. This is only clear-cut while the book has a single volume, as in the test
    // that calls it.
    QString volumeOfBook(const QString &bookId)
    {
        return text(QStringLiteral("SELECT id FROM book_volume WHERE bookId='%1' ORDER BY rowid").arg(bookId));
    }
};

} // namespace

TEST_F(IdentityConflict, OnlyAStrictRefusalOfIdsThatWereSentIsAConflict)
{
    // 64 characters is the longest id the parser accepts, so this one and the next sit on either
    // side of the limit.
    const QString max(64, QLatin1Char('a'));
    const QString tooLong(65, QLatin1Char('b'));
    // The overlong and the empty id are listed as sent on purpose. Otherwise their cases would
    // already be turned down as ids that were not sent, and would say nothing about the length
    // rule or the empty rule. A null QString compares equal to an empty one, so it stands for the
    // empty id.
    const QStringList sent{QStringLiteral("v1"), QStringLiteral("v2"), max, tooLong, QString()};
    struct Case {
        const char *name;
        QString kind;
        ResponseEntity reply;
        // No value means the reply must not be read as a conflict at all; there is no partial
        // result with just the good ids.
        std::optional<QStringList> ids;
    };
    const QString vol = QStringLiteral("volume");
    // The rejected rows stay close to an accepted one so that the named flaw is the cause. For
    // "outline", the conflict type matches the kind and v1 was sent, which leaves only the unknown
    // kind. One bad id rejects the whole reply even when v1 beside it is fine. The ownership row
    // names v2 before v1, the reverse of the sent order, to show that the reply's order is kept.
    const Case cases[] = {
        {"retired", vol, identityRefusal("volume_id_retired", idList({"v1"})), QStringList{"v1"}},
        {"owned, in reply order", vol, identityRefusal("volume_id_ownership", idList({"v2", "v1"})),
         QStringList{"v2", "v1"}},
        {"64 characters", vol, identityRefusal("volume_id_retired", idList({max})), QStringList{max}},
        {"the editor background", QStringLiteral("editorBackground"),
         identityRefusal("editorBackground_id_retired", idList({"v1"})), QStringList{"v1"}},
        {"another kind named", vol, identityRefusal("book_id_retired", idList({"v1"})), std::nullopt},
        {"another reason", vol, identityRefusal("volume_id_taken", idList({"v1"})), std::nullopt},
        {"reason in another case", vol, identityRefusal("volume_id_Retired", idList({"v1"})), std::nullopt},
        {"not 409", vol, identityRefusal("volume_id_retired", idList({"v1"}), 400), std::nullopt},
        {"no ids", vol, identityRefusal("volume_id_retired", nlohmann::ordered_json::array()), std::nullopt},
        {"ids not a list", vol, identityRefusal("volume_id_retired", "v1"), std::nullopt},
        {"a number among them", vol, identityRefusal("volume_id_retired", nlohmann::ordered_json::array({"v1", 5})), std::nullopt},
        {"an empty id", vol, identityRefusal("volume_id_retired", idList({"v1", ""})), std::nullopt},
        {"65 characters", vol, identityRefusal("volume_id_retired", idList({"v1", tooLong})), std::nullopt},
        {"an id not sent", vol, identityRefusal("volume_id_retired", idList({"v1", "v9"})), std::nullopt},
        {"an id twice", vol, identityRefusal("volume_id_retired", idList({"v1", "v2", "v1"})), std::nullopt},
        {"a kind nobody syncs", QStringLiteral("outline"), identityRefusal("outline_id_retired", idList({"v1"})),
         std::nullopt},
        {"data not a map", vol, ResponseEntity(409, QStringLiteral("冲突"), idList({"v1"})), std::nullopt},
        {"type not text", vol,
         ResponseEntity(409, QStringLiteral("冲突"), {{"conflictType", 1}, {"dataIds", idList({"v1"})}}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SyncIdentityConflict> conflict = SyncIdentityRepairUtil::parseConflict(c.reply, c.kind, sent);
        // Has to stop the test on a mismatch: the next line dereferences the expected ids, which
        // would be undefined for a row that expects none.
        ASSERT_EQ(conflict.has_value(), c.ids.has_value());
        if (conflict) EXPECT_EQ(conflict->ids(), *c.ids);
    }

    // A refusal that is no conflict repairs nothing and leaves the step its own error.
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"));
    // The refusal itself is well formed and names v1, but the sent list is empty, so v1 counts as
    // an id that was not sent.
    EXPECT_EQ(repairConflict(QStringLiteral("volume"), SyncDataCategory::volume, {QStringLiteral("v1")}, {}),
              _IdentityRepairStatus::notConflict);
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v1'")), 1);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(IdentityConflict, ARetiredAndAnOwnedVolumeAreRekeyedWithTheirChaptersAndUploadedAgain)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    addVolume(QStringLiteral("v2"), QStringLiteral("b2"), 1);
    // c1 and c2 start out clean, so finding them dirty later shows that the repair marked them.
    // The final 1 on c3 makes it the deleted chapter.
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"));
    addChapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("v1"));
    addChapter(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("v1"), 0, 0, 1);
    // The two volumes are refused for different reasons: v1 because its id is retired, v2 because
    // another user already has a record with that id.
    idRules->retire(QStringLiteral("volume"), QStringLiteral("v1"));
    records->put(kOtherUser, QStringLiteral("volume"), {{"id", "v2"}});

    listenAsView();

    ASSERT_TRUE(pushVolumes());
    const QString n1 = volumeOfBook(QStringLiteral("b1"));
    const QString n2 = volumeOfBook(QStringLiteral("b2"));
    // An empty result would also differ from "v1", so the check after this one proves nothing
    // without it. For n2 the lookup of its uploaded record does that job.
    ASSERT_FALSE(n1.isEmpty());
    EXPECT_NE(n1, QStringLiteral("v1"));
    EXPECT_NE(n2, QStringLiteral("v2"));
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id IN ('v1','v2')")), 0);
    // One refusal covers both volumes, and one repair gives both new ids; the second upload is
    // then accepted.
    EXPECT_EQ(idRules->refusals(QStringLiteral("volume")), 1);

    // Live chapters follow and are uploaded again; a deleted one keeps the old id.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("volumeId='%1' AND dirty=1").arg(n1)), 2);
    EXPECT_EQ(text(QStringLiteral("SELECT volumeId FROM book_chapter WHERE id='c3'")), QStringLiteral("v1"));

    // The second upload went through and was acknowledged.
    EXPECT_TRUE(records->record(kUser, QStringLiteral("volume"), n1).has_value());
    EXPECT_TRUE(records->record(kUser, QStringLiteral("volume"), n2).has_value());
    EXPECT_FALSE(records->record(kUser, QStringLiteral("volume"), QStringLiteral("v1")).has_value());
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("dirty=1")), 0);

    // The repair event carries old and new in pairs, in the order the service named them.
    ASSERT_GE(events.size(), 2);
    const auto &repaired = *events[0];
    EXPECT_EQ(repaired.status, SyncStatus::syncing);
    EXPECT_EQ(repaired.message, QString::fromUtf8(SyncUtil::kIdentityRepaired));
    EXPECT_EQ(repaired.syncDataDirection, SyncDataDirection::push);
    EXPECT_EQ(repaired.syncDataCategory, SyncDataCategory::volume);
    // The list is flat, so a reader must take it two at a time: v1 becomes n1, v2 becomes n2. The
    // closing event of the step lists only the new ids, with no pairs.
    EXPECT_EQ(repaired.syncDataIdList, (QStringList{QStringLiteral("v1"), n1, QStringLiteral("v2"), n2}));
    EXPECT_EQ(events.back()->syncDataIdList, (QStringList{n1, n2}));
    EXPECT_EQ(lastEvent(SyncStatus::error), nullptr);

    ASSERT_EQ(heard.size(), 1);
    // A view gets all replacements of a repair in one call, not one call per id.
    EXPECT_EQ(heard.front().volumeReplacements(), (SyncIdentityRepairResult::Replacements{{"v1", n1}, {"v2", n2}}));
    EXPECT_EQ(engine().resolveIdentity(QStringLiteral("volume"), QStringLiteral("v1")), n1);
}

TEST_F(IdentityConflict, TwoChaptersGiveFourIdsInTheOrderTheServiceNamedThem)
{
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"), 1);
    addChapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("v1"), 1);
    // The refusal names c2 first while c1 was sent first, so the event order below can only come
    // from the refusal.
    ASSERT_EQ(repairConflict(QStringLiteral("chapter"), SyncDataCategory::chapter,
                             {QStringLiteral("c2"), QStringLiteral("c1")}, {QStringLiteral("c1"), QStringLiteral("c2")}),
              _IdentityRepairStatus::repaired);
    const SyncIdentityRepairResult remembered = engine().rememberedIdentityRepairs();
    const QString n1 = remembered.chapterReplacements().value(QStringLiteral("c1"));
    const QString n2 = remembered.chapterReplacements().value(QStringLiteral("c2"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front()->syncDataCategory, SyncDataCategory::chapter);
    EXPECT_EQ(events.front()->syncDataIdList, (QStringList{QStringLiteral("c2"), n2, QStringLiteral("c1"), n1}));
    // A repaired row goes back to usn 0 and is dirty, like one that was never synced, because the
    // service has no record under the new id.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id IN ('%1','%2') AND usn=0 AND dirty=1").arg(n1, n2)), 2);
}

TEST_F(IdentityConflict, ThreeRepairsPerKindInOnePushPassAndTheFourthStops)
{
    for (const char *id : {"v1", "v2", "v3", "v4"}) addVolume(QString::fromLatin1(id), QStringLiteral("b1"), 1);
    insert(QStringLiteral("book_statistic"), {{"id", "s1"}, {"inputSeconds", 60}, {"inputWordCount", 10}, {"usn", 0},
                                              {"dirty", 1}, {"createdAt", 1000}, {"updatedAt", 1000}});
    testenv::LogCapture log;
    const QString vol = QStringLiteral("volume");
    // Each round is a conflict of its own with a different id. The limit counts repairs of a kind,
    // not repeats of the same id.
    for (const char *id : {"v1", "v2", "v3"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(repairConflict(vol, SyncDataCategory::volume, {QString::fromLatin1(id)}, {QString::fromLatin1(id)}),
                  _IdentityRepairStatus::repaired);
    }
    EXPECT_EQ(repairConflict(vol, SyncDataCategory::volume, {QStringLiteral("v4")}, {QStringLiteral("v4")}),
              _IdentityRepairStatus::failed);
    // The limit is applied before anything is written, so v4 keeps its row and its id.
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v4'")), 1) << "the fourth is not repaired";
    ASSERT_NE(lastEvent(SyncStatus::error), nullptr);
    EXPECT_EQ(lastEvent(SyncStatus::error)->message, QString::fromUtf8(SyncUtil::kIdentityRepeatedConflict));
    EXPECT_TRUE(log.contains(QStringLiteral("同步实体标识连续冲突，已停止自动修复: dataType=volume, ids=[v4]")));
    // Just one report: the three successful repairs before it reported nothing.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.front().first, QStringLiteral("同步实体标识连续冲突，已停止自动修复: dataType=volume, ids=[v4]"));

    // Another kind counts apart.
    EXPECT_EQ(repairConflict(QStringLiteral("statistic"), SyncDataCategory::statistic, {QStringLiteral("s1")},
                             {QStringLiteral("s1")}),
              _IdentityRepairStatus::repaired);
    // Still 3 and not 4, as the attempt that was stopped does not count.
    EXPECT_EQ(engine().identityRepairCounts().value(vol), 3);
    EXPECT_EQ(engine().identityRepairCounts().value(QStringLiteral("statistic")), 1);

    // The next push pass starts from nothing: its uploads go through, and v4 may be
    // repaired again.
    ASSERT_TRUE(testenv::await(enginePtr()->_doPush(WriterSession::capture())));
    deliver();
    EXPECT_TRUE(engine().identityRepairCounts().isEmpty());
    // The three volumes with new ids plus v4 under its old one. The fake service never retired v4;
    // only the hand-made refusal named it.
    EXPECT_EQ(records->records(kUser, vol).size(), 4);
    EXPECT_EQ(repairConflict(vol, SyncDataCategory::volume, {QStringLiteral("v4")}, {QStringLiteral("v4")}),
              _IdentityRepairStatus::repaired);
}

TEST_F(IdentityConflict, ARepairThatCannotCommitChangesNothing)
{
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    // The chapter is needed for the failure: SQLite fires the trigger per updated row, so a volume
    // without chapters would be repaired without trouble.
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"));
    // The chapters follow their volume; that statement fails, as on a full disk.
    exec(QStringLiteral("CREATE TRIGGER conflicts_chapter_write_fails BEFORE UPDATE ON book_chapter "
                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    listenAsView();
    testenv::LogCapture log;

    EXPECT_EQ(repairConflict(QStringLiteral("volume"), SyncDataCategory::volume, {QStringLiteral("v1")},
                             {QStringLiteral("v1")}),
              _IdentityRepairStatus::failed);
    // ABORT undoes only the failing statement and leaves an open transaction standing. The volume
    // has its old id, usn and dirty flag again only because the whole repair is rolled back.
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v1' AND usn='3' AND dirty=1")), 1);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c1' AND volumeId='v1' AND dirty=0")), 1);
    ASSERT_NE(lastEvent(SyncStatus::error), nullptr);
    EXPECT_EQ(lastEvent(SyncStatus::error)->message, QString::fromUtf8(SyncUtil::kIdentityRepairFailed));
    EXPECT_TRUE(log.contains(QStringLiteral("同步实体标识自动修复失败: dataType=volume, ids=[v1]")));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.back().first, QStringLiteral("同步实体标识自动修复失败: dataType=volume, ids=[v1]"));
    // Views hear of new ids only after the commit; otherwise they would now hold an id that no row
    // has.
    EXPECT_TRUE(heard.isEmpty());
    // A failed repair uses up none of the three. A kind without an entry also reads as 0.
    EXPECT_TRUE(engine().identityRepairCounts().value(QStringLiteral("volume")) == 0);
}

TEST_F(IdentityConflict, ChainsLeadToTheNewestIdAndOnlyTheLoggedInUsersRepairsAreRemembered)
{
    // Publishes a replacement directly, without touching a table, so the ids here need no rows.
    const auto publish = [this](const QString &from, const QString &to) {
        testenv::await(enginePtr()->_publishIdentityRepair(
            SyncIdentityRepairResult({{QStringLiteral("volume"), {{from, to}}}}), WriterSession::capture()));
    };
    const auto resolve = [this](const char *id) {
        return engine().resolveIdentity(QStringLiteral("volume"), QString::fromLatin1(id));
    };
    publish(QStringLiteral("a"), QStringLiteral("b"));
    publish(QStringLiteral("b"), QStringLiteral("c"));
    // The first replacement said a to b, the second b to c; a must skip the stale b and give c.
    EXPECT_EQ(resolve("a"), QStringLiteral("c"));
    EXPECT_EQ(resolve("b"), QStringLiteral("c"));

    // Another user's repair forgets the first user's.
    login(kOtherUser);
    // An id without a known replacement comes back unchanged, so callers can pass any id through.
    EXPECT_EQ(resolve("a"), QStringLiteral("a"));
    publish(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(resolve("x"), QStringLiteral("y"));
    login(kUser);
    EXPECT_EQ(resolve("a"), QStringLiteral("a"));
    // The replacement of x is still held, but for the other user, as the next check on the user id
    // shows. Resolving therefore has to compare that owner with the account logged in.
    EXPECT_EQ(resolve("x"), QStringLiteral("x"));
    EXPECT_EQ(engine().identityRepairUserId(), kOtherUser);

    // Nobody logged in: the views hear it, nothing is remembered.
    logout();
    // Listening starts only now, so that the earlier replacements are not among those heard.
    listenAsView();
    publish(QStringLiteral("g1"), QStringLiteral("g2"));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.front().volumeReplacements().value(QStringLiteral("g1")), QStringLiteral("g2"));
    EXPECT_EQ(engine().identityRepairUserId(), kOtherUser);
    EXPECT_FALSE(engine().rememberedIdentityRepairs().volumeReplacements().contains(QStringLiteral("g1")));
}

TEST_F(IdentityConflict, AThrowingViewDoesNotStopTheNextAndTheStepStillUploads)
{
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    idRules->retire(QStringLiteral("volume"), QStringLiteral("v1"));
    QObject first;
    QObject second;
    QStringList calls;
    // Registered ahead of the second on purpose: listeners are called in this order, and the throw
    // has to come while another one is still waiting.
    engine().registerIdentityRepairListener(&first, SyncIdentityRepairHandler([&calls](const SyncIdentityRepairResult &) {
                                                calls << QStringLiteral("first");
                                                throw std::runtime_error("view gone stale");
                                            }));
    engine().registerIdentityRepairListener(&second, SyncIdentityRepairHandler([&calls](const SyncIdentityRepairResult &) {
                                                calls << QStringLiteral("second");
                                            }));
    ASSERT_TRUE(pushVolumes());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.front().first.startsWith(QStringLiteral("更新页面同步标识失败: ")));
    EXPECT_TRUE(reported.front().first.contains(QStringLiteral("view gone stale")));
    EXPECT_TRUE(reported.front().second.contains(QStringLiteral("view gone stale")));
    EXPECT_EQ(records->records(kUser, QStringLiteral("volume")).size(), 1);
    EXPECT_EQ(lastEvent(SyncStatus::error), nullptr);
}

TEST_F(IdentityConflict, AnAccountSwitchWhilePublishingEndsTheRunSilently)
{
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), 1);
    idRules->retire(QStringLiteral("volume"), QStringLiteral("v1"));
    QObject switching;
    // Switches the account from inside the publishing, when the repair is already committed but
    // the second upload has not begun.
    engine().registerIdentityRepairListener(&switching, SyncIdentityRepairHandler([this](const SyncIdentityRepairResult &) {
                                                neighbours->account->login(kOtherUser, QStringLiteral("token-8"));
                                            }));
    // Must follow the switching listener. Registered earlier, the view would be told before the
    // switch and the check on heard would fail.
    listenAsView();
    testenv::LogCapture log;
    // Runs a complete sync, since the point is how the run ends: with neither an error nor a
    // finished event, yet no longer marked as syncing.
    testenv::await(engine().doSync(SyncTriggerSource::manual));
    deliver();

    EXPECT_TRUE(heard.isEmpty()) << "publishing stops at the switch";
    EXPECT_EQ(lastEvent(SyncStatus::error), nullptr);
    EXPECT_EQ(lastEvent(SyncStatus::finished), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("账号会话已变更，已停止旧会话云同步")));
    EXPECT_FALSE(engine().isSyncing());
    // The second upload must not go out once the session it belongs to has ended.
    EXPECT_TRUE(records->records(kUser, QStringLiteral("volume")).isEmpty());

    // The repair had committed in the first user's database; its upload waits there.
    login(kUser);
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v1'")), 0);
    // Looked up by book because the new id is unknown here. Being dirty with usn 0, the row is
    // picked up by this user's next push.
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("bookId='b1' AND usn='0' AND dirty=1")), 1);
}
