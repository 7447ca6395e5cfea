// The mind-map trash on a real database: restoring, erasing (a never-synced row goes, a
// synced one becomes a tombstone), emptying with and without failures, ids repaired by
// sync while the page is open; the page on screen in both themes.

#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/trash_util.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/mind_maps/book_mind_map_trash_logic.h"
#include "pages/book/mind_maps/book_mind_map_trash_widget.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Database calls made directly by a test go through dbtest::run. Coroutines of the trash logic go
// through finish, which keeps the virtual clock and the event loop moving until they end. Toasts
// are collected in a list so that tests can compare them.
class MindMapTrash : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // Comes first because the window and host used below belong to the base fixture.
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        // The utility's own timed clean-up of expired entries is not what these tests look
        // at: left on, it wakes on the virtual clock and can outlive the test that started it.
        TrashUtil::setReadinessCheck([] { return false; });
    }
    void TearDown() override
    {
        // Work the trash utility started after an erasure ends inside this test.
        for (int i = 0; i < 20; ++i) {
            // Twenty steps give two seconds of virtual time, with pending events handled after
            // each step so that timers and continuations that came due can run.
            advance(100);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Layers still showing are closed while the window exists, before the base fixture takes
        // it down.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        // The session source is shared by the process, so it is cleared and the next test cannot
        // pick up this account.
        AccountSessionSource::install(nullptr);
    }
    // Creates the map and then soft-deletes it, so the row reaches the trash the same way a user's
    // map does. A usn of 0 stands for a map that was never synced and any other value for a synced
    // one, which decides what erasing does to it.
    static void storeTrashed(const QString &id, const QString &title, qint64 sort, qint64 usn = 0)
    {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = QStringLiteral("b1");
        map.title = title;
        map.documentJson = QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线"}}})");
        map.sort = sort;
        map.usn = usn;
        dbtest::run(TBBookMindMap(dbtest::unscoped()).createMindMap(map));
        dbtest::run(TBBookMindMap(dbtest::unscoped()).softDeleteMindMap(id));
    }
    // Looks the row up by id whatever its state, so tombstones are found as well as trashed maps.
    // An empty result means the row itself is gone.
    static std::optional<BookMindMapEntity> stored(const QString &id)
    {
        return dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMap(id));
    }
    // The limit is ten seconds of real time, while each pass moves the virtual clock by 16 ms, so
    // a condition that never comes true ends in false instead of hanging. It is tested again at
    // the end because the last pass may have met it. The condition runs many times and should have
    // no side effects.
    bool waitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return done();
    }
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        // Shared between this function and the runner, so a task that ends after the wait has
        // given up still has somewhere to write. A void task stores an int, since an optional
        // cannot hold void.
        auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<T>, int, T>>>();
        // The task and the result are parameters and not captures. A coroutine keeps its
        // parameters in its own frame, while captures live in the lambda, which is gone once this
        // function returns.
        auto runner = [](QCoro::Task<T> t, decltype(result) out) -> QCoro::Task<> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->emplace(0);
            } else {
                out->emplace(co_await std::move(t));
            }
        };
        core::spawnDetached(runner(std::move(task), result), QStringLiteral("mind map trash test"));
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        // After a timeout this gives a default value such as false or 0. The failed expectation
        // above has already marked the test, so a 0 cannot pass unnoticed as success.
        if constexpr (!std::is_void_v<T>) return result->value_or(T{});
    }
    std::shared_ptr<BookMindMapTrashLogic> loaded(const QString &bookId = QStringLiteral("b1"))
    {
        auto logic = std::make_shared<BookMindMapTrashLogic>(bookId);
        // Set before loading, so a message raised by the load itself is recorded too.
        logic->toast = [this](const QString &message) { toasts << message; };
        finish(logic->load());
        return logic;
    }
    static QStringList ids(const QList<BookMindMapEntity> &rows)
    {
        QStringList out;
        for (const auto &row : rows) out << row.id;
        return out;
    }
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // An assertion in a helper leaves only the helper. The test goes on without this picture,
        // though it is marked as failed.
        ASSERT_TRUE(QDir().mkpath(dir));
        advance(400);
        // The picture is only written to disk, not compared with anything, so this fails just when
        // saving does.
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }
    void useDarkTheme(bool dark)
    {
        // switchThemeMode toggles, so calling it when the wanted mode is already on would give the
        // opposite one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    QStringList toasts;
};

} // namespace

TEST_F(MindMapTrash, RestoreAndEraseFollowTheSyncState)
{
    storeTrashed(QStringLiteral("local"), QStringLiteral("离线脑图"), 1);
    storeTrashed(QStringLiteral("synced"), QStringLiteral("已同步脑图"), 2, 7);
    storeTrashed(QStringLiteral("back"), QStringLiteral("要恢复的"), 3);
    auto logic = loaded();
    // The rows come in the order of their sort values. The indexes used below depend on that.
    EXPECT_EQ(ids(logic->items()), (QStringList{"local", "synced", "back"}));

    ASSERT_TRUE(finish(logic->restore(logic->items()[2])));
    EXPECT_EQ(stored(QStringLiteral("back"))->deletedAt, 0);
    // Restoring clears the deletion time but keeps the old sort value, so the map returns to its
    // former place.
    EXPECT_EQ(stored(QStringLiteral("back"))->sort, 3);

    // With "back" restored, the list holds "local" and "synced". Each erasure removes its row from
    // the list, so the same index 0 means "local" here and "synced" two lines down.
    ASSERT_TRUE(finish(logic->eraseOne(logic->items()[0])));
    EXPECT_FALSE(stored(QStringLiteral("local")));
    ASSERT_TRUE(finish(logic->eraseOne(logic->items()[0])));
    const auto tombstone = stored(QStringLiteral("synced"));
    ASSERT_TRUE(tombstone);
    // The synced map, with usn 7, is kept as expunged and dirty so that its erasure can still be
    // sent. The one with usn 0 had nothing to send and its row was deleted.
    EXPECT_EQ(tombstone->expunged, 1);
    EXPECT_EQ(tombstone->dirty, 1);
    EXPECT_TRUE(logic->items().isEmpty());
    // Single actions that succeed are silent. Only failures and emptying show a message.
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MindMapTrash, EmptyingReportsRowsThatCouldNotBeErased)
{
    for (int i = 1; i <= 3; ++i) storeTrashed(QStringLiteral("m%1").arg(i), QStringLiteral("脑图%1").arg(i), i);
    auto logic = loaded();
    ASSERT_EQ(logic->items().size(), 3);
    // An erasure that fails leaves its row listed, and the emptying says so.
    auto realErase = std::exchange(logic->erase, [](BookMindMapEntity row) -> QCoro::Task<bool> {
        if (row.id == QStringLiteral("m2")) co_return false;
        // The result is true only when at least one row was really deleted.
        co_return co_await TBBookMindMap(dbtest::unscoped()).deleteMindMapFromDB(row.id) > 0;
    });
    // The result is the number of rows that could not be erased. The failure at "m2" does not stop
    // the run: "m1" before it and "m3" after it are both gone.
    EXPECT_EQ(finish(logic->clean()), 1);
    EXPECT_EQ(ids(logic->items()), QStringList{"m2"});
    EXPECT_EQ(toasts, QStringList{"有 1 个脑图未能删除，请稍后重试"});

    // A single erasure that fails: the toast, and the row stays.
    toasts.clear();
    EXPECT_FALSE(finish(logic->eraseOne(logic->items()[0])));
    EXPECT_EQ(toasts, QStringList{"操作失败，请稍后重试"});
    EXPECT_EQ(ids(logic->items()), QStringList{"m2"});

    logic->erase = realErase;
    toasts.clear();
    // The same row goes once the real erasure is back, so a failed attempt leaves nothing behind
    // that blocks a retry.
    EXPECT_EQ(finish(logic->clean()), 0);
    EXPECT_TRUE(logic->items().isEmpty());
    EXPECT_EQ(toasts, QStringList{"清空成功"});
}

// The list was read before a sync changed the rows: emptying, erasing and restoring act
// only on maps still in the trash, so a map the sync restored stays, and one it erased
// is not brought back.
TEST_F(MindMapTrash, RowsASyncRestoredOrErasedMeanwhileAreLeftAlone)
{
    storeTrashed(QStringLiteral("restored-local"), QStringLiteral("离线脑图"), 1);
    storeTrashed(QStringLiteral("restored-synced"), QStringLiteral("已同步脑图"), 2, 7);
    storeTrashed(QStringLiteral("still-trashed"), QStringLiteral("仍在回收站"), 3);
    storeTrashed(QStringLiteral("uploaded"), QStringLiteral("刚上传的"), 4);
    storeTrashed(QStringLiteral("erased"), QStringLiteral("别处删除的"), 5, 9);
    auto logic = loaded();
    ASSERT_EQ(logic->items().size(), 5);
    // Copied now because emptying changes the list. It still shows the row as it was before the
    // sync marked it erased.
    const BookMindMapEntity erasedShown = logic->items()[4];

    // Writes straight to the table, past the logic, so the loaded list keeps showing the old state
    // of the rows.
    auto exec = [](const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql)); };
    // The sync restores two maps, uploads one (it gets a usn) and erases one.
    exec(QStringLiteral("UPDATE book_mind_map SET deletedAt=0, usn=11, dirty=0 WHERE id IN ('restored-local','restored-synced')"));
    exec(QStringLiteral("UPDATE book_mind_map SET usn=12, dirty=0 WHERE id='uploaded'"));
    exec(QStringLiteral("UPDATE book_mind_map SET expunged=1 WHERE id='erased'"));

    // Zero, although two of the five listed maps were not erased: a row that has left the trash is
    // skipped and does not count as a failure.
    EXPECT_EQ(finish(logic->clean()), 0);
    for (const char *id : {"restored-local", "restored-synced"}) {
        const auto row = stored(QString::fromUtf8(id));
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->deletedAt, 0) << id;
        EXPECT_EQ(row->expunged, 0) << id;
        // Still clean, so the restored maps were not written to at all and nothing is queued for
        // upload.
        EXPECT_EQ(row->dirty, 0) << id;
    }
    EXPECT_FALSE(stored(QStringLiteral("still-trashed")));
    // Read as never synced, uploaded since: the service must hear of its erasure.
    const auto uploaded = stored(QStringLiteral("uploaded"));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->expunged, 1);
    EXPECT_EQ(uploaded->dirty, 1);

    toasts.clear();
    // The copy still looks like an ordinary trashed map, so the refusal can only come from
    // checking the stored row again.
    EXPECT_FALSE(finish(logic->restore(erasedShown)));
    const auto erased = stored(QStringLiteral("erased"));
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->expunged, 1);
    EXPECT_NE(erased->deletedAt, 0) << "an erased map is not brought back";
    EXPECT_EQ(toasts, QStringList{"该脑图已不在回收站中"});
}

TEST_F(MindMapTrash, IdsRepairedWhileThePageIsOpen)
{
    storeTrashed(QStringLiteral("old-map"), QStringLiteral("脑图"), 1);
    auto logic = loaded();
    ASSERT_EQ(logic->items().size(), 1);
    // This copy keeps the old map id and the old book id, as a row on an open page would.
    const BookMindMapEntity shown = logic->items()[0];
    // Sync re-keys the book and the map meanwhile.
    dbtest::run(TBBase(dbtest::unscoped())
                    .rawUpdate(QStringLiteral("UPDATE book_mind_map SET id='new-map', bookId='b2' WHERE id='old-map'")));
    // Stands in for the lookup of repaired ids. It translates one book and one map and returns
    // other ids unchanged, so the kind matters as well as the id.
    logic->resolve = [](const QString &kind, const QString &id) {
        if (kind == QLatin1String("book") && id == QLatin1String("b1")) return QStringLiteral("b2");
        if (kind == QLatin1String("mindMap") && id == QLatin1String("old-map")) return QStringLiteral("new-map");
        return id;
    };
    QStringList notified;
    // Subscribed before the restore, so the notice it sends cannot be missed.
    auto subscription = eventBus.on<MindMapDataChangedEvent>([&](const MindMapDataChangedEvent &e) { notified << e.bookId; });
    ASSERT_TRUE(stored(QStringLiteral("new-map")));
    ASSERT_TRUE(finish(logic->restore(shown)));
    const auto restored = stored(QStringLiteral("new-map"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->deletedAt, 0);
    // The logic takes over the repaired book id for itself, and does not merely use it for the one
    // update.
    EXPECT_EQ(logic->bookId(), QStringLiteral("b2"));
    // The notice may arrive only after the restore has finished, so the test waits for it. It
    // names the new book, because listeners for the old id would have nothing to refresh.
    ASSERT_TRUE(waitFor([&] { return !notified.isEmpty(); }));
    EXPECT_EQ(notified, QStringList{"b2"});
}

TEST_F(MindMapTrash, PageOnScreen)
{
    // The retention period shown in each row is a setting.
    dbtest::run(HiveUtil::init());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setFixedWidth(300);
    {
        bool back = false;
        // Built before any row is stored, so this first page shows the empty state.
        auto *empty = new BookMindMapTrashWidget(QStringLiteral("b1"), [&] { back = true; }, page);
        layout->addWidget(empty);
        // The page loads on its own after it is created. Until that ends, an empty list would say
        // nothing about the trash.
        ASSERT_TRUE(waitFor([&] { return !empty->logic()->isLoading(); }));
        EXPECT_FALSE(empty->showsList());
        EXPECT_FALSE(empty->cleanButton()->isEnabled());
        empty->doneButton()->click();
        EXPECT_TRUE(back);
        // The callback holds a reference to the local flag, so the page has to go before this
        // block ends. It also leaves the layout free for the second page.
        delete empty;
    }
    storeTrashed(QStringLiteral("m1"), QStringLiteral("人物关系图"), 1);
    storeTrashed(QStringLiteral("m2"), QStringLiteral("第一卷主线：少年离家，踏上寻找父亲下落的漫长旅途"), 2);
    auto *trash = new BookMindMapTrashWidget(QStringLiteral("b1"), {}, page);
    layout->addWidget(trash);
    ASSERT_TRUE(waitFor([&] { return trash->model()->rowCount() == 2; }));
    EXPECT_TRUE(trash->showsList());
    EXPECT_TRUE(trash->cleanButton()->isEnabled());
    // Only the start is compared. The remaining time that follows depends on the clock and the
    // retention setting.
    EXPECT_TRUE(trash->model()->index(0).data(Qt::AccessibleTextRole).toString().startsWith(
        QStringLiteral("人物关系图，剩余保留时间: ")));
    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        trash->update();
        shoot(QStringLiteral("mind_maps_trash_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // The theme is shared by the process, so light is put back for the tests that follow.
    useDarkTheme(false);
}

TEST_F(MindMapTrash, RemainingTimeAtTheSevenDayRetention)
{
    constexpr qint64 kMinuteMs = 60'000, kHourMs = 60 * kMinuteMs, kDayMs = 24 * kHourMs;
    dbtest::run(HiveUtil::init());
    // Read once, so each row's elapsed time is measured from the same moment.
    const qint64 now = core::Clock::instance().nowMs();
    struct Row {
        qint64 elapsed;
        const char *text;
    };
    // Only the largest unit is shown, rounded down. After 6 days, 22 hours and 30 minutes, an hour
    // and a half is left and reads as one hour. After one hour, 6 days and 23 hours are left and
    // read as six days. At exactly seven days the entry already counts as expired.
    const Row rows[] = {
        {7 * kDayMs, "已过期"},
        {6 * kDayMs + 22 * kHourMs + 30 * kMinuteMs, "1小时"},
        {7 * kDayMs - 30 * kMinuteMs, "30分钟"},
        {kHourMs, "6天"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TrashUtil::instance().getRemainingTime(now - row.elapsed), QString::fromUtf8(row.text)) << row.elapsed;
}
