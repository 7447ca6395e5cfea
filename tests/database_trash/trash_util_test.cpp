// The trash: expiry by the retention period on the virtual clock, erase cascades,
// restore, the remaining-time texts, the retention request and a run whose instance is
// dropped while it waits.

#include "trash_test_support.h"
#include "test_env.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"
#include "data/trash_util.h"

#include <gtest/gtest.h>

using namespace trashtest;

namespace {

constexpr qint64 kDay = 86400000;
constexpr qint64 kHour = 3600000;
constexpr qint64 kMinute = 60000;

ChapterEntity chapterRecord(const QString &id)
{
    const auto rows = run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT * FROM book_chapter WHERE id=?"), core::sqlArgs(id)));
    return ChapterEntity::fromJson(rows.front().toJson());
}

BookEntity bookRecord(const QString &id)
{
    const auto rows = run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT * FROM book WHERE id=?"), core::sqlArgs(id)));
    return BookEntity::fromJson(rows.front().toJson());
}

qint64 rows(const QString &table, const QString &where = QStringLiteral("1=1"))
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where);
}

// A chapter with two history versions, a conflict copy and a character mention.
void chapterWithTexts(const QString &id, const QString &bookId, qint64 usn, qint64 deletedAt,
                      const QString &volumeId = QString())
{
    chapter(id, bookId, usn, deletedAt, volumeId);
    for (int i = 0; i < 2; ++i) {
        HistoryEntity h;
        h.chapterId = id;
        h.title = QStringLiteral("旧标题");
        h.content = QStringLiteral("被删除的文字");
        run(TBChapterHistory(dbtest::unscoped()).createHistory(h));
    }
    exec(QStringLiteral("INSERT INTO book_chapter_conflict(id, bookId, title, content, usn) VALUES('%1', '%2', '云端', "
                        "'云端文字', 1)")
             .arg(id, bookId));
}

} // namespace

TEST(TrashUtil, RemainingTimeTexts)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    auto &trash = TrashUtil::instance();
    const qint64 now = time->nowMs();
    // deletedAt such that `left` remains with the 7-day period.
    auto deletedWith = [now](qint64 left) { return now + left - 7 * kDay; };
    struct Case {
        qint64 left;
        const char *text;
    };
    const Case cases[] = {{2 * kDay + 5 * kHour, "2天"}, {3 * kHour + 20 * kMinute, "3小时"},
                          {59 * kMinute, "59分钟"},      {30000, "0分钟"},
                          {0, "已过期"},                 {-kDay, "已过期"}};
    for (const Case &c : cases) EXPECT_EQ(trash.getRemainingTime(deletedWith(c.left)), QString::fromUtf8(c.text)) << c.left;

    // A longer announced period shows up to that many days; a shorter one never applies.
    run(HiveUtil().setInt(QStringLiteral("trashRetention.normalDays.v1"), 30));
    EXPECT_EQ(trash.getRemainingTime(now), QStringLiteral("30天"));
    run(HiveUtil().setInt(QStringLiteral("trashRetention.normalDays.v1"), 3));
    EXPECT_EQ(TrashRetentionPolicy::currentDays(), 7);
    EXPECT_EQ(trash.getRemainingTime(now), QStringLiteral("7天"));
}

TEST(TrashUtil, RetentionFromTheServiceIsNeverBelowSevenDays)
{
    run(HiveUtil::init());
    const QString key = QStringLiteral("trashRetention.normalDays.v1");
    TrashRetentionPolicy::Reply reply;
    bool fail = false;
    int requests = 0;
    qint64 askedTimeout = 0;
    TrashRetentionPolicy::setFetcher([&](qint64 timeoutMs) -> QCoro::Task<TrashRetentionPolicy::Reply> {
        ++requests;
        askedTimeout = timeoutMs;
        if (fail) throw std::runtime_error("连接超时");
        co_return TrashRetentionPolicy::Reply(reply);
    });
    TrashRetentionPolicy policy;

    // Nothing is asked before the user agreement was accepted.
    run(policy.refreshNormalDays());
    EXPECT_EQ(requests, 0);
    run(HiveUtil().setBool(QStringLiteral("isConfirmAgreement"), true));

    struct Case {
        int status;
        const char *data;
        bool fails;
        qint64 stored;
    };
    // The replies that must store nothing start from a stored 30, which is neither the
    // minimum nor what they offer: keeping, resetting and taking them all differ.
    const Case cases[] = {
        {200, R"({"trashPeriod":3})", false, 7},
        {200, R"({"trashPeriod":30})", false, 30},
        {500, R"({"trashPeriod":60})", false, 30},   // another status: kept
        {200, R"({"trashPeriod":"60"})", false, 30}, // not an integer: kept
        {200, R"({"trashPeriod":60.5})", false, 30}, // not an integer either: kept
        {200, R"([60])", false, 30},                 // not a map: kept
        {200, R"({"period":60})", false, 30},        // no trashPeriod: kept
        {200, R"({"trashPeriod":45})", true, 30},    // a failed request: kept
        {200, R"({"trashPeriod":45})", false, 45},
    };
    for (const Case &c : cases) {
        reply.status = c.status;
        reply.data = core::Json::parse(c.data);
        fail = c.fails;
        run(policy.refreshNormalDays());
        EXPECT_EQ(HiveUtil().getInt(key), c.stored) << c.data;
        EXPECT_FALSE(policy.isRefreshing());
    }
    EXPECT_EQ(askedTimeout, 8000);
    EXPECT_EQ(TrashRetentionPolicy::currentDays(), 45);
}

TEST(TrashUtil, ExpiredEntriesAreErasedWithCascadesAndOthersKept)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    const qint64 now = time->nowMs();
    const qint64 sevenDays = now - 7 * kDay;
    const qint64 almost = now - 7 * kDay + kHour; // 6 days 23 hours ago

    book(QStringLiteral("b1"));
    chapterWithTexts(QStringLiteral("old"), QStringLiteral("b1"), 0, sevenDays);
    chapterWithTexts(QStringLiteral("young"), QStringLiteral("b1"), 0, almost);
    chapterWithTexts(QStringLiteral("synced"), QStringLiteral("b1"), 12, sevenDays - kMinute);
    exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
                        "VALUES('m1', '', '备忘', 0, 1, 0, 1, 1, %1)").arg(sevenDays));
    exec(QStringLiteral("INSERT INTO memo_asset(id, noteId, status, usn, dirty, expunged) VALUES('a1', 'm1', 0, 0, 0, 0)"));
    BookForeshadowEntity foreshadow;
    foreshadow.id = QStringLiteral("f1");
    foreshadow.bookId = QStringLiteral("b1");
    foreshadow.status = 2;
    foreshadow.plantChapterId = QStringLiteral("old");
    foreshadow.payoffChapterId = QStringLiteral("young");
    run(TBBookForeshadow(dbtest::unscoped()).createForeshadow(foreshadow));

    int chapterEvents = 0, memoEvents = 0, foreshadowEvents = 0;
    auto s1 = eventBus.on<AutoCleanChapterTrashEvent>([&](const auto &) { ++chapterEvents; });
    auto s2 = eventBus.on<AutoCleanMemoTrashEvent>([&](const auto &) { ++memoEvents; });
    auto s3 = eventBus.on<ForeshadowDataChangedEvent>([&](const ForeshadowDataChangedEvent &e) {
        EXPECT_EQ(e.bookId, QStringLiteral("b1"));
        ++foreshadowEvents;
    });

    run(TrashUtil::instance().checkTrashData());
    time->runPending();

    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='old'")), 0);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='young' AND expunged=0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='synced' AND expunged=1 AND dirty=1")), 1);
    // Erased text does not survive: history versions and conflict copies are gone.
    for (const char *id : {"old", "synced"}) {
        EXPECT_EQ(rows(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId='%1'").arg(id)), 0) << id;
        EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='%1'").arg(id)), 0) << id;
    }
    EXPECT_EQ(rows(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId='young'")), 2);
    EXPECT_EQ(rows(QStringLiteral("memo_note")), 0);
    EXPECT_EQ(rows(QStringLiteral("memo_asset"), QStringLiteral("status=2 AND expunged=1")), 1);
    // The foreshadow planted in the erased chapter lost its anchors.
    const auto f = run(TBBookForeshadow(dbtest::unscoped()).findForeshadow(QStringLiteral("f1")));
    EXPECT_EQ(f->status, 0);
    EXPECT_TRUE(f->plantChapterId.isEmpty());
    EXPECT_TRUE(f->payoffChapterId.isEmpty());
    EXPECT_EQ(chapterEvents, 1);
    EXPECT_EQ(memoEvents, 1);
    EXPECT_EQ(foreshadowEvents, 2);

    // An hour later the other one has expired as well.
    // (the timed check falls due on the way and runs; an explicit one meanwhile does nothing)
    time->advance(kHour);
    run(TrashUtil::instance().checkTrashData());
    testenv::waitUntil([] { return !TrashUtil::instance().isCleaning(); });
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='young'")), 0);
}

TEST(TrashUtil, ARunOutlivesItsDroppedInstanceAndStopsAtItsNextStep)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    const qint64 expired = time->nowMs() - 8 * kDay;
    book(QStringLiteral("b1"), 0, expired);
    exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
                        "VALUES('m1', '', '备忘', 0, 1, 0, 1, 1, %1)").arg(expired));

    // The run waits on the database (the books' page) when its instance is dropped, as
    // the singletons' reset at the end of a test does.
    QCoro::Task<void> cleaning = TrashUtil::instance().checkTrashData();
    ASSERT_TRUE(TrashUtil::instance().isCleaning());
    TrashUtil::_dropInstance();
    run(std::move(cleaning));
    // The page under way was committed; the run then stopped: the memo waits.
    EXPECT_EQ(rows(QStringLiteral("book")), 0);
    EXPECT_EQ(rows(QStringLiteral("memo_note"), QStringLiteral("id='m1' AND expunged=0")), 1);

    // A new instance, idle, cleans what is left.
    EXPECT_FALSE(TrashUtil::instance().isCleaning());
    run(TrashUtil::instance().checkTrashData());
    time->runPending();
    EXPECT_EQ(rows(QStringLiteral("memo_note")), 0);
}

TEST(TrashUtil, TimedChecksStartAfterFiveSecondsRepeatAndNeverOverlap)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    int checks = 0;
    TrashUtil::setReadinessCheck([&] {
        ++checks;
        return true;
    });
    auto &trash = TrashUtil::instance();
    time->advance(4999);
    EXPECT_EQ(checks, 0);
    time->advance(1);
    EXPECT_EQ(checks, 1);
    // The first run waits on the database: a second check meanwhile does nothing.
    EXPECT_TRUE(trash.isCleaning());
    run(trash.checkTrashData());
    EXPECT_EQ(checks, 1);
    testenv::waitUntil([&] { return !trash.isCleaning(); });
    EXPECT_FALSE(trash.isCleaning());
    time->advance(600000);
    EXPECT_EQ(checks, 2);
    testenv::waitUntil([&] { return !trash.isCleaning(); });
    time->advance(600000);
    EXPECT_EQ(checks, 3);
    testenv::waitUntil([&] { return !trash.isCleaning(); });

    // Not ready: nothing runs.
    TrashUtil::setReadinessCheck([] { return false; });
    run(trash.checkTrashData());
    EXPECT_FALSE(trash.isCleaning());
}

TEST(TrashUtil, ErasingABookRemovesEverythingOfItInOneTransaction)
{
    book(QStringLiteral("b1"), 0, 100);
    book(QStringLiteral("b2"));
    volume(QStringLiteral("v1"), QStringLiteral("b1"), 5);
    chapterWithTexts(QStringLiteral("c1"), QStringLiteral("b1"), 0, 0, QStringLiteral("v1"));
    chapterWithTexts(QStringLiteral("c2"), QStringLiteral("b1"), 9, 0, QStringLiteral("v1"));
    chapterWithTexts(QStringLiteral("c3"), QStringLiteral("b2"), 0, 0);
    for (const char *table : {"book_character", "book_character_group", "book_character_relation", "book_foreshadow",
                              "book_mind_map"})
        exec(QStringLiteral("INSERT INTO %1(id, bookId, usn) VALUES('x', 'b1', 3)").arg(QString::fromUtf8(table)));
    exec(QStringLiteral("INSERT INTO book_character_mention(bookId, chapterId, characterId, generation) "
                         "VALUES('b1', 'c1', 'x', 1)"));
    run(TBCharacterScanMeta(dbtest::unscoped()).markStale(QStringLiteral("b1")));

    // A failure at the last step rolls the whole erase back.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON book BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_FALSE(run(TrashUtil::instance().hardDeleteBook(bookRecord(QStringLiteral("b1")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("bookId='b1' AND expunged=0")), 2);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_history")), 6);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict")), 3);
    EXPECT_EQ(rows(QStringLiteral("book_character")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("CAST(expunged AS INTEGER)=0")), 1);
    exec(QStringLiteral("DROP TRIGGER refuse"));

    EXPECT_TRUE(run(TrashUtil::instance().hardDeleteBook(bookRecord(QStringLiteral("b1")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book"), QStringLiteral("id='b1'")), 0);
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v1' AND CAST(expunged AS INTEGER)=1")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c1'")), 0);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c2' AND expunged=1")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId IN ('c1','c2')")), 0);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict"), QStringLiteral("bookId='b1'")), 0);
    for (const char *table : {"book_character", "book_character_group", "book_character_relation", "book_foreshadow",
                              "book_mind_map", "book_character_mention", "character_scan_meta"})
        EXPECT_EQ(rows(QString::fromUtf8(table)), 0) << table;
    // The other book keeps everything.
    EXPECT_EQ(rows(QStringLiteral("book_chapter_history"), QStringLiteral("chapterId='c3'")), 2);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='c3'")), 1);
}

// A synced chapter erased while in sync conflict: its deletion goes up with the next
// push (which passes over chapters in conflict), and its cloud copy goes with it.
TEST(TrashUtil, ErasingAChapterInConflictSettlesTheConflict)
{
    book(QStringLiteral("b1"));
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), 4, 100);
    chapter(QStringLiteral("c2"), QStringLiteral("b1"), 4, 100);
    exec(QStringLiteral("UPDATE book_chapter SET conflict=1, dirty=1"));
    for (const char *id : {"c1", "c2"})
        exec(QStringLiteral("INSERT INTO book_chapter_conflict(id, bookId, volumeId, title, content, wordCount, type, "
                            "sort, usn, conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                            "VALUES('%1', 'b1', '', '云端', '云端正文', 4, 0, 1, 6, 0, 0, 0, 1, 1, 0)")
                 .arg(QString::fromLatin1(id)));

    EXPECT_TRUE(run(TrashUtil::instance().hardDeleteChapter(chapterRecord(QStringLiteral("c1")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c1' AND expunged=1 AND dirty=1 AND conflict=0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='c1'")), 0);
    // The other chapter keeps its conflict for the author to decide.
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c2' AND conflict=1")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_conflict"), QStringLiteral("id='c2'")), 1);
}

TEST(TrashUtil, ChapterEraseAndRestoreFollowTheirVolume)
{
    book(QStringLiteral("b1"));
    volume(QStringLiteral("v1"), QStringLiteral("b1"), 0, 100);
    volume(QStringLiteral("v2"), QStringLiteral("b1"), 0, 100);
    chapter(QStringLiteral("last"), QStringLiteral("b1"), 0, 100, QStringLiteral("v1"));
    chapter(QStringLiteral("synced"), QStringLiteral("b1"), 4, 100, QStringLiteral("v2"));
    auto &trash = TrashUtil::instance();

    // The last never-synced chapter takes its trashed volume with it.
    EXPECT_TRUE(run(trash.hardDeleteChapter(chapterRecord(QStringLiteral("last")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v1'")), 0);
    // A synced chapter keeps its row, which still names the volume.
    EXPECT_TRUE(run(trash.hardDeleteChapter(chapterRecord(QStringLiteral("synced")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v2' AND deletedAt>0")), 1);

    chapter(QStringLiteral("back"), QStringLiteral("b1"), 0, 100, QStringLiteral("v2"));
    chapter(QStringLiteral("loose"), QStringLiteral("b1"), 0, 100);
    EXPECT_TRUE(run(trash.restoreChapter(chapterRecord(QStringLiteral("back")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v2' AND deletedAt=0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='back' AND deletedAt=0 AND dirty=1")), 1);
    EXPECT_TRUE(run(trash.restoreChapter(chapterRecord(QStringLiteral("loose")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='loose' AND deletedAt=0")), 1);

    // A volume erased while its chapter waited in the trash (its row gone, or kept
    // erased for the sync): the chapter comes back outside volumes, after the last one.
    chapter(QStringLiteral("orphan"), QStringLiteral("b1"), 0, 100, QStringLiteral("v1"));
    chapter(QStringLiteral("stray"), QStringLiteral("b1"), 0, 100, QStringLiteral("v2"));
    exec(QStringLiteral("UPDATE book_volume SET expunged='1' WHERE id='v2'"));
    exec(QStringLiteral("UPDATE book_chapter SET sort=4 WHERE id='loose'"));
    EXPECT_TRUE(run(trash.restoreChapter(chapterRecord(QStringLiteral("orphan")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='orphan' AND deletedAt=0 AND volumeId='' AND sort=5")), 1);
    EXPECT_TRUE(run(trash.restoreChapter(chapterRecord(QStringLiteral("stray")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='stray' AND deletedAt=0 AND volumeId='' AND sort=6")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v2' AND expunged='1'")), 1);
    // Nothing in the trash by that id: nothing to restore.
    EXPECT_FALSE(run(trash.restoreChapter(chapterRecord(QStringLiteral("stray")), dbtest::unscoped())));

    const auto listed = run(trash.getAllDeletedChapters(dbtest::unscoped()));
    EXPECT_TRUE(listed.isEmpty());
}

TEST(TrashUtil, VolumesAndGroups)
{
    book(QStringLiteral("b1"));
    exec(QStringLiteral("UPDATE book SET recentChapterId='c1' WHERE id='b1'"));
    volume(QStringLiteral("empty"), QStringLiteral("b1"));
    volume(QStringLiteral("full"), QStringLiteral("b1"), 3);
    chapter(QStringLiteral("c1"), QStringLiteral("b1"), 0, 0, QStringLiteral("full"));
    auto &trash = TrashUtil::instance();

    VolumeEntity empty;
    empty.id = QStringLiteral("empty");
    empty.bookId = QStringLiteral("b1");
    empty.title = QStringLiteral("卷");
    EXPECT_TRUE(run(trash.deleteVolume(empty, dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='empty'")), 0);

    VolumeEntity full = empty;
    full.id = QStringLiteral("full");
    full.usn = 3;
    full.chapterList = {std::make_shared<ChapterEntity>(chapterRecord(QStringLiteral("c1")))};
    EXPECT_TRUE(run(trash.deleteVolume(full, dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='full' AND deletedAt>0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c1' AND deletedAt>0")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT recentChapterId FROM book WHERE id='b1'")), QString());

    // A memo group already erased: nothing changes, still true.
    exec(QStringLiteral("INSERT INTO memo_group(id, name, usn, expunged) VALUES('g1', '组', 5, 1)"));
    exec(QStringLiteral("INSERT INTO memo_note(id, groupId, expunged, deletedAt) VALUES('n1', 'g1', 0, 0)"));
    MemoGroupEntity group;
    group.id = QStringLiteral("g1");
    EXPECT_TRUE(run(trash.deleteMemoGroup(group, dbtest::unscoped())));
    EXPECT_EQ(text(QStringLiteral("SELECT groupId FROM memo_note WHERE id='n1'")), QStringLiteral("g1"));
    exec(QStringLiteral("UPDATE memo_group SET expunged=0"));
    EXPECT_TRUE(run(trash.deleteMemoGroup(group, dbtest::unscoped())));
    EXPECT_EQ(text(QStringLiteral("SELECT groupId FROM memo_note WHERE id='n1'")), QString());
    EXPECT_EQ(rows(QStringLiteral("memo_group"), QStringLiteral("id='g1' AND expunged=1 AND dirty=1")), 1);
}

TEST(TrashUtil, AFailedBatchStaysWholeInTheTrashWhileOtherBatchesAreErasedWithTheirCascades)
{
    auto time = testenv::VirtualTime::install();
    run(HiveUtil::init());
    TrashUtil::setReadinessCheck([] { return false; }); // no timed run in between
    dbtest::LogCapture log;
    const qint64 expired = time->nowMs() - 8 * kDay;
    const int batch = TrashUtil::kEraseBatchSize;
    const int total = 2 * batch + batch / 4;
    const int failing = batch + batch / 2; // in the middle of the second batch
    auto idOf = [](int i) { return QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')); };

    // Newest deleted first: chapter i is the i-th to be erased. Each has a history
    // version; a mind map binds a node to a chapter of the first and of the second batch.
    book(QStringLiteral("b1"));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                        "INSERT INTO book_chapter(id, bookId, volumeId, title, content, usn, dirty, expunged, deletedAt) "
                        "SELECT printf('c%04d', i), 'b1', '', '标题', '正文', 0, 1, 0, %2 - i FROM n")
             .arg(total - 1)
             .arg(expired));
    exec(QStringLiteral("INSERT INTO book_chapter_history(chapterId, title, content) "
                        "SELECT id, '旧标题', '被删除的文字' FROM book_chapter"));
    BookMindMapEntity map;
    map.id = QStringLiteral("m1");
    map.bookId = QStringLiteral("b1");
    map.title = QStringLiteral("大纲");
    map.documentJson = QStringLiteral(R"({"data":{"nodeData":{"id":"root","children":[)"
                                      R"({"id":"a","binding":{"targetId":"%1"}},{"id":"b","binding":{"targetId":"%2"}}]}}})")
                           .arg(idOf(3), idOf(failing + 1));
    run(TBBookMindMap(dbtest::unscoped()).createMindMap(map, false, true));
    // A real failure of the database in the middle of the second batch.
    exec(QStringLiteral("CREATE TRIGGER inject_failure BEFORE DELETE ON book_chapter WHEN OLD.id='%1' "
                        "BEGIN SELECT RAISE(ABORT, '注入的故障'); END")
             .arg(idOf(failing)));

    int cleanEvents = 0;
    auto s = eventBus.on<AutoCleanChapterTrashEvent>([&](const auto &) { ++cleanEvents; });
    auto inTrash = [](int from, int to) {
        return rows(QStringLiteral("book_chapter"),
                    QStringLiteral("id BETWEEN 'c%1' AND 'c%2' AND deletedAt > 0 AND expunged = 0")
                        .arg(from, 4, 10, QLatin1Char('0'))
                        .arg(to, 4, 10, QLatin1Char('0')));
    };
    auto histories = [](int from, int to) {
        return rows(QStringLiteral("book_chapter_history"),
                    QStringLiteral("chapterId BETWEEN 'c%1' AND 'c%2'")
                        .arg(from, 4, 10, QLatin1Char('0'))
                        .arg(to, 4, 10, QLatin1Char('0')));
    };

    run(TrashUtil::instance()._cleanTrashData(WriterSession::capture()));
    time->runPending();

    struct Range {
        int from, to;
        qint64 chapters, versions;
    };
    const Range afterFirstRun[] = {
        {0, batch - 1, 0, 0},                          // erased with their history
        {batch, 2 * batch - 1, batch, batch},          // the failed batch: all of it kept
        {2 * batch, total - 1, 0, 0},                  // the run went on after it
    };
    for (const Range &r : afterFirstRun) {
        EXPECT_EQ(inTrash(r.from, r.to), r.chapters) << r.from;
        EXPECT_EQ(histories(r.from, r.to), r.versions) << r.from;
    }
    const QString document = text(QStringLiteral("SELECT documentJson FROM book_mind_map WHERE id='m1'"));
    EXPECT_FALSE(document.contains(idOf(3)));
    EXPECT_TRUE(document.contains(idOf(failing + 1)));
    EXPECT_EQ(cleanEvents, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("注入的故障")));
    EXPECT_TRUE(log.contains(QStringLiteral("清理了%1条过期章节数据").arg(total - batch)));

    // The next run erases the failed batch's entries one at a time: only the one that
    // cannot be erased stays; once it can, it goes too.
    run(TrashUtil::instance()._cleanTrashData(WriterSession::capture()));
    EXPECT_EQ(inTrash(0, total - 1), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='%1'").arg(idOf(failing))), 1);
    EXPECT_EQ(histories(0, total - 1), 1);
    EXPECT_FALSE(text(QStringLiteral("SELECT documentJson FROM book_mind_map WHERE id='m1'")).contains(idOf(failing + 1)));
    exec(QStringLiteral("DROP TRIGGER inject_failure"));
    run(TrashUtil::instance()._cleanTrashData(WriterSession::capture()));
    EXPECT_EQ(rows(QStringLiteral("book_chapter")), 0);
    EXPECT_EQ(rows(QStringLiteral("book_chapter_history")), 0);
}

TEST(TrashUtil, TrashedBooksAreListedWithTheirRealCountsNewestFirst)
{
    run(HiveUtil::init());
    book(QStringLiteral("older"), 0, 1000);
    book(QStringLiteral("newer"), 3, 2000);
    book(QStringLiteral("kept"));
    volume(QStringLiteral("v1"), QStringLiteral("newer"));
    volume(QStringLiteral("v2"), QStringLiteral("newer"), 0, 1500); // in the trash itself
    chapter(QStringLiteral("c1"), QStringLiteral("newer"), 0, 0, QStringLiteral("v1"));
    chapter(QStringLiteral("c2"), QStringLiteral("newer"), 0, 0, QStringLiteral("v1"));
    chapter(QStringLiteral("c3"), QStringLiteral("newer"), 0, 1500); // trashed: not counted
    exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, deletedAt) "
                        "VALUES('o1', 'newer', '', '大纲', '大纲正文', 5, 1, 0)"));

    const QList<BookEntity> books = run(TrashUtil::instance().getDeletedBooks(WriterSession::capture()));
    ASSERT_EQ(books.size(), 2);
    struct Case {
        QString id;
        qint64 volumes, chapters, outlines, chapterWords, outlineWords;
    };
    const Case expected[] = {{QStringLiteral("newer"), 1, 2, 1, 6, 5}, {QStringLiteral("older"), 0, 0, 0, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        const BookEntity &b = books[i];
        const Case &c = expected[i];
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(b.id, c.id);
        EXPECT_EQ(b.volumeCount, c.volumes);
        EXPECT_EQ(b.chapterCount, c.chapters);
        EXPECT_EQ(b.outlineCount, c.outlines);
        EXPECT_EQ(b.chapterWordCount, c.chapterWords);
        EXPECT_EQ(b.outlineWordCount, c.outlineWords);
    }
}

TEST(TrashUtil, AVolumeGoesToTheTrashOnlyAsTheScreenShowedIt)
{
    book(QStringLiteral("b1"));
    volume(QStringLiteral("v1"), QStringLiteral("b1"), 3);
    volume(QStringLiteral("v2"), QStringLiteral("b1"), 3);
    for (const char *id : {"c1", "c2", "c3"}) chapter(QString::fromLatin1(id), QStringLiteral("b1"), 1, 0, QStringLiteral("v1"));
    VolumeEntity shown;
    shown.id = QStringLiteral("v1");
    shown.bookId = QStringLiteral("b1");
    shown.title = QStringLiteral("卷");
    shown.usn = 3;
    for (const char *id : {"c1", "c2", "c3"})
        shown.chapterList << std::make_shared<ChapterEntity>(chapterRecord(QString::fromLatin1(id)));

    // While the author looked at the volume, a sync moved one chapter to another volume,
    // put another in the trash (long ago), and brought a new one into the volume.
    exec(QStringLiteral("UPDATE book_chapter SET volumeId='v2' WHERE id='c2'"));
    exec(QStringLiteral("UPDATE book_chapter SET deletedAt=50, dirty=0 WHERE id='c3'"));
    chapter(QStringLiteral("c4"), QStringLiteral("b1"), 1, 0, QStringLiteral("v1"));

    auto &trash = TrashUtil::instance();
    const TrashUtil::VolumeDeletion deleted = run(trash.deleteVolumeAsShown(shown, dbtest::unscoped()));
    EXPECT_TRUE(deleted.committed);
    EXPECT_FALSE(deleted.volumeGone);
    EXPECT_EQ(deleted.leftAlone, 2);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c1' AND deletedAt>0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c2' AND deletedAt=0 AND volumeId='v2'")), 1)
        << "the moved chapter stays where the sync put it";
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c3' AND deletedAt=50 AND dirty=0")), 1)
        << "the trashed one keeps its time in the trash";
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c4' AND deletedAt>0")), 1)
        << "no live chapter is left inside a trashed volume";
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v1' AND deletedAt>0")), 1);

    // A volume a sync trashed meanwhile is not touched at all, nor its chapters.
    volume(QStringLiteral("v3"), QStringLiteral("b1"), 3);
    chapter(QStringLiteral("c5"), QStringLiteral("b1"), 1, 0, QStringLiteral("v3"));
    VolumeEntity gone = shown;
    gone.id = QStringLiteral("v3");
    gone.chapterList = {std::make_shared<ChapterEntity>(chapterRecord(QStringLiteral("c5")))};
    exec(QStringLiteral("UPDATE book_volume SET deletedAt=7, dirty=0 WHERE id='v3'"));
    const TrashUtil::VolumeDeletion untouched = run(trash.deleteVolumeAsShown(gone, dbtest::unscoped()));
    EXPECT_TRUE(untouched.committed);
    EXPECT_TRUE(untouched.volumeGone);
    EXPECT_EQ(untouched.leftAlone, 1);
    EXPECT_EQ(rows(QStringLiteral("book_volume"), QStringLiteral("id='v3' AND deletedAt=7 AND dirty=0")), 1);
    EXPECT_EQ(rows(QStringLiteral("book_chapter"), QStringLiteral("id='c5' AND deletedAt=0")), 1);
}

TEST(TrashUtil, ARestoredBookTakesAPlaceOfItsOwnOnTheShelf)
{
    // Two books on the top level and a group; the trashed book kept the place it had
    // inside its group, which a top-level book has too.
    book(QStringLiteral("a"));
    book(QStringLiteral("b"));
    book(QStringLiteral("t"), 0, 100);
    exec(QStringLiteral("UPDATE book SET sort=2 WHERE id='a'"));
    exec(QStringLiteral("UPDATE book SET sort=7 WHERE id='b'"));
    exec(QStringLiteral("UPDATE book SET sort=2 WHERE id='t'"));
    exec(QStringLiteral("INSERT INTO book_group(id, name, sort, usn, dirty, expunged, createdAt, updatedAt) "
                        "VALUES('g', '组', 9, 0, 1, 0, 1, 1)"));
    auto &trash = TrashUtil::instance();
    EXPECT_TRUE(run(trash.restoreBook(bookRecord(QStringLiteral("t")), dbtest::unscoped())));
    EXPECT_EQ(rows(QStringLiteral("book"), QStringLiteral("id='t' AND deletedAt=0 AND groupId='' AND sort=10 AND dirty=1")), 1);
    // Restored again: it is no longer in the trash, nothing changes.
    EXPECT_FALSE(run(trash.restoreBook(bookRecord(QStringLiteral("t")), dbtest::unscoped())));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sort FROM book WHERE id='t'")), 10);
}
