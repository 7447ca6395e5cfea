// The mind-map tab on a real database: loads and their order, the automatic selection,
// click selections sharing one flush, rename / duplicate / delete, the row summaries and
// the failure and empty states; the list on screen in both themes.

#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/mind_maps/book_mind_map_list_logic.h"
#include "pages/book/mind_maps/book_mind_map_list_widget.h"
#include "pages/book/mind_maps/mind_map_list_summary.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Builds a root with the given number of childless leaves beside each other, so a summary should
// count children + 1 nodes: documentOf(2) gives 3 and documentOf(5) gives 6. The tests lean on
// that sum when they check row texts.
QString documentOf(int children)
{
    QString nodes;
    // The comma goes in front of each leaf but the first, so zero children leaves an empty but
    // still valid JSON list.
    for (int i = 0; i < children; ++i)
        nodes += (i ? QStringLiteral(",") : QString()) + QStringLiteral(R"({"id":"n%1","topic":"分支"})").arg(i);
    return QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线","children":[%1]}}})").arg(nodes);
}

// Rows go into the database through store(), past the logic under test, and come back through
// stored(). started() wires a logic's callbacks to the fields at the end of the class, so a test
// reads what the logic did from selection, selections, toasts and revealed. waitFor() and finish()
// are what let database answers and coroutines move on; without one of them a result is read too
// early.
class MindMapList : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    void TearDown() override
    {
        // Open dialogs are dismissed while the base fixture still stands, and the account source
        // is taken out last, after the base fixture has finished with the window.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }

    // Files the map under book b1, so a list opened on another book, such as b2 in the scroll
    // test, finds nothing. The default document has two leaves and thus 3 nodes. The write is
    // finished when this returns, so a load started afterwards sees the row.
    static void store(const QString &id, const QString &title, qint64 sort, const QString &document = documentOf(2))
    {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = QStringLiteral("b1");
        map.title = title;
        map.documentJson = document;
        map.sort = sort;
        dbtest::run(TBBookMindMap(dbtest::unscoped()).createMindMap(map));
    }
    // Reads the row itself and not the list's copy of it. A map in the trash is still found: the
    // deletion test reads deletedAt and dirty from the row returned here.
    static std::optional<BookMindMapEntity> stored(const QString &id)
    {
        return dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMap(id));
    }
    // Polls the condition between rounds of work. Each round moves the virtual clock by 16 ms and
    // then handles Qt events, while the limit of 10 seconds is real time. The condition is called
    // many times, so it must not change anything.
    bool waitFor(const std::function<bool()> &done)
    {
        // The database threads answer in real time, the rest moves on virtual time.
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        // Asked once more after the loop, so a condition met by the very last round before the
        // deadline still counts as met.
        return done();
    }
    // Lets plain test code run a coroutine to its end: the task is spawned detached and the loop
    // is pumped until its result lands in a shared box. A task that throws never fills the box, so
    // the wait runs out and the expectation fails. T has to be default-constructible unless it is
    // void.
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        // The box is shared because after a timeout this function returns while the coroutine may
        // still be running and hold it. An optional cannot contain void, so void tasks store an
        // int that merely marks the end.
        auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<T>, int, T>>>();
        // Task and box are passed as parameters, not captured: parameters are moved into the
        // coroutine's frame, whereas captures would live in this lambda object, which is gone once
        // finish() returns.
        auto runner = [](QCoro::Task<T> t, decltype(result) out) -> QCoro::Task<> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->emplace(0);
            } else {
                out->emplace(co_await std::move(t));
            }
        };
        core::spawnDetached(runner(std::move(task), result), QStringLiteral("mind map test"));
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        // After a timeout the caller gets a default value, false for a bool task. A test expecting
        // false is still marked as failed then, because the wait above has its own expectation.
        if constexpr (!std::is_void_v<T>) return result->value_or(T{});
    }
    // A list logic wired to a plain selection, as the catalogue does.
    std::shared_ptr<BookMindMapListLogic> started(bool reversed = false)
    {
        auto logic = std::make_shared<BookMindMapListLogic>(QStringLiteral("b1"), reversed);
        // The callbacks are set before start(), because the first load already asks for the
        // current selection and may replace it. They capture the fixture, so the logic must not
        // call them after the test has ended.
        logic->selectedId = [this] { return selection; };
        logic->select = [this](const std::optional<QString> &id) {
            selection = id;
            // Counts calls, not changes: selecting the same id twice would add two. The click test
            // uses this to show that a skipped row was never selected, not even for a moment.
            ++selections;
        };
        logic->toast = [this](const QString &message) { toasts << message; };
        logic->onReveal = [this](const QString &id) { revealed << id; };
        logic->start();
        // The first load is over when the logic is handed out, so callers can check items and
        // selection at once.
        EXPECT_TRUE(waitFor([&] { return !logic->isLoading(); }));
        return logic;
    }
    static QStringList ids(const QList<BookMindMapEntity> &rows)
    {
        QStringList out;
        for (const auto &row : rows) out << row.id;
        return out;
    }
    // The fatal assertion leaves only this function; the calling test carries on. Virtual time
    // moves by 400 ms before the grab, so what was set in motion just before has time to settle
    // into the picture.
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        advance(400);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }
    // The switch takes no target mode, so it is made only when the current mode differs from the
    // wanted one. The mode is held outside the fixture, which is why tests that go dark finish
    // with a call for the light theme.
    void useDarkTheme(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    // Stands in for the catalogue's selection: the logic reads it through selectedId and writes it
    // through select. Tests also assign it directly to stage a starting point without going
    // through a click.
    std::optional<QString> selection;
    int selections = 0;
    QStringList toasts;
    QStringList revealed;
};

} // namespace

TEST(MindMapListSummaryParse, CountsNodesOrCallsTheDocumentUnreadable)
{
    struct Case {
        const char *name;
        QString text;
        std::optional<int> count;
    };
    // The root counts as a node and an object needs no id or topic to count: "nested" is nodeData,
    // its one child and that child's two empty objects, 4 in all. A null children field means a
    // leaf, but any other non-list makes the whole document unreadable, and so does one non-object
    // among the children; no partial count is given.
    const std::vector<Case> cases{
        {"root only", QStringLiteral(R"({"data":{"nodeData":{"id":"r"}}})"), 1},
        {"a leaf without children", documentOf(3), 4},
        {"null children", QStringLiteral(R"({"data":{"nodeData":{"id":"r","children":null}}})"), 1},
        {"nested", QStringLiteral(R"({"data":{"nodeData":{"children":[{"children":[{},{}]}]}}})"), 4},
        {"not JSON", QStringLiteral("{oops"), std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"an array", QStringLiteral("[]"), std::nullopt},
        {"nodeData not an object", QStringLiteral(R"({"data":{"nodeData":[]}})"), std::nullopt},
        {"children not a list", QStringLiteral(R"({"data":{"nodeData":{"children":{}}}})"), std::nullopt},
        {"a number among children", QStringLiteral(R"({"data":{"nodeData":{"children":[{},1]}}})"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MindMapListSummary::parse(c.text).nodeCount, c.count);
    }
    // No depth limit, and no recursion either.
    QString deep;
    // Each of the 20000 wrappers is a node with exactly one child, and the innermost empty object
    // is one more, hence 20001. A reader that recursed per level would risk running out of stack
    // here.
    for (int i = 0; i < 20000; ++i) deep += QStringLiteral(R"({"children":[)");
    deep += QStringLiteral("{}");
    for (int i = 0; i < 20000; ++i) deep += QStringLiteral("]}");
    EXPECT_EQ(MindMapListSummary::parse(QStringLiteral(R"({"data":{"nodeData":)") + deep + QStringLiteral("}}")).nodeCount,
              20001);
}

TEST_F(MindMapList, EmptyBookClearsTheSelection)
{
    // A selection left over from a map the book does not have. The load has to clear it, and an
    // empty book is no failure, so loadFailed stays false.
    selection = QStringLiteral("gone");
    auto logic = started();
    EXPECT_TRUE(logic->items().isEmpty());
    EXPECT_FALSE(logic->loadFailed());
    EXPECT_EQ(selection, std::nullopt);
}

TEST_F(MindMapList, LoadSelectsTheFirstDisplayedRowAndFollowsDeletion)
{
    store(QStringLiteral("m1"), QStringLiteral("人物关系"), 1);
    store(QStringLiteral("m2"), QStringLiteral("世界观"), 2);
    store(QStringLiteral("m3"), QStringLiteral("主线"), 3);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        // Emptied each round so that the load has to choose. Otherwise the second round would
        // begin with m1 from the first, a row that still exists, and m3 would not have to be
        // picked.
        selection.reset();
        auto logic = started(reversed);
        EXPECT_EQ(ids(logic->displayItems()),
                  reversed ? QStringList({"m3", "m2", "m1"}) : QStringList({"m1", "m2", "m3"}));
        EXPECT_EQ(selection, reversed ? QStringLiteral("m3") : QStringLiteral("m1"));
        // Closed before the next logic starts, since both would be wired to the same selection
        // field of the fixture.
        logic->close();
    }

    // Deleting the selected map selects the first displayed one.
    auto logic = started();
    selection = QStringLiteral("m2");
    ASSERT_TRUE(finish(logic->moveToTrash(QStringLiteral("m2"))));
    // The task's true answers for the trashing; the list's own rows are waited for separately,
    // until m2 has left them and two remain.
    ASSERT_TRUE(waitFor([&] { return logic->items().size() == 2; }));
    EXPECT_EQ(selection, QStringLiteral("m1"));
    // The row is kept and only stamped: a deletedAt other than 0 marks it as trash, and dirty 1
    // marks the change as not yet synced.
    EXPECT_NE(stored(QStringLiteral("m2"))->deletedAt, 0);
    EXPECT_EQ(stored(QStringLiteral("m2"))->dirty, 1);

    // Flipping the order keeps the selection and asks for it to be in view.
    revealed.clear();
    // Same book, only the order flips. m3 is now displayed first, yet m1 stays selected: the first
    // row is chosen only when the selection has no row to stand on.
    logic->setParams(QStringLiteral("b1"), true);
    EXPECT_EQ(selection, QStringLiteral("m1"));
    EXPECT_EQ(revealed, QStringList{"m1"});
}

TEST_F(MindMapList, SummariesAndTheirCache)
{
    store(QStringLiteral("ok"), QStringLiteral("甲"), 1, documentOf(2));
    store(QStringLiteral("bad"), QStringLiteral("乙"), 2, QStringLiteral("not json"));
    auto logic = started();
    // Written by raw SQL because a time of 0 is what the summary should show as unknown. The logic
    // holds the old row until the load that follows.
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("UPDATE book_mind_map SET updatedAt=0 WHERE id='bad'")));
    finish(logic->load());
    const auto rows = logic->displayItems();
    ASSERT_EQ(rows.size(), 2);
    // Two leaves and the root make 3 nodes. Only the beginning and end are compared, as the part
    // between them depends on the time of the run.
    EXPECT_TRUE(logic->summaryText(rows[0]).startsWith(QStringLiteral("3 个节点 · ")));
    EXPECT_TRUE(logic->summaryText(rows[0]).endsWith(QStringLiteral(" · 尚未同步")));
    EXPECT_EQ(logic->summaryText(rows[1]), QStringLiteral("数据异常 · 时间未知"));
    // The unreadable document has its entry too, so a failed parse is remembered just like a
    // successful one.
    EXPECT_EQ(logic->cachedSummaries(), 2);
    // A row that vanished leaves the cache on the next load.
    dbtest::run(TBBookMindMap(dbtest::unscoped()).softDeleteMindMap(QStringLiteral("bad")));
    finish(logic->load());
    EXPECT_EQ(logic->cachedSummaries(), 1);
}

TEST_F(MindMapList, RenameAndDuplicate)
{
    store(QStringLiteral("m1"), QStringLiteral("主线"), 1);
    auto logic = started();
    int changes = 0;
    auto subscription = eventBus.on<MindMapDataChangedEvent>([&](const MindMapDataChangedEvent &) { ++changes; });
    // The arguments are the id, the title so far and the text typed. After trimming, the typed
    // text equals the old title, so nothing is written; the next call trims to nothing and is
    // refused as well.
    EXPECT_FALSE(finish(logic->rename(QStringLiteral("m1"), QStringLiteral("主线"), QStringLiteral(" 主线 "))));
    EXPECT_FALSE(finish(logic->rename(QStringLiteral("m1"), QStringLiteral("主线"), QStringLiteral("   "))));
    // Gives a wrongly sent event the chance to arrive; without this round the check for zero
    // changes would pass before anything could be delivered.
    advance(16);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(finish(logic->rename(QStringLiteral("m1"), QStringLiteral("主线"), QStringLiteral("支线"))));
    EXPECT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(stored(QStringLiteral("m1"))->title, QStringLiteral("支线"));

    // " 副本" is added only while the title stays within 100 visible characters.
    struct Case {
        int length;
        bool suffixed;
    };
    // The suffix is a space and two characters, 3 in all: 97 + 3 = 100 just fits, while 98 + 3 =
    // 101 does not, so that copy keeps the bare title instead of a cut one.
    for (const Case c : {Case{97, true}, Case{98, false}}) {
        SCOPED_TRACE(c.length);
        const QString title(c.length, QChar(u'文'));
        dbtest::run(TBBookMindMap(dbtest::unscoped()).updateMindMapTitle(QStringLiteral("m1"), title));
        revealed.clear();
        ASSERT_TRUE(finish(logic->duplicate(QStringLiteral("m1"))));
        ASSERT_TRUE(selection);
        // A successful duplicate selects the copy, which is how the test learns the new id.
        const auto copy = stored(*selection);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->title, c.suffixed ? title + QStringLiteral(" 副本") : title);
        EXPECT_EQ(copy->documentJson, stored(QStringLiteral("m1"))->documentJson);
        EXPECT_EQ(copy->dirty, 1);
        ASSERT_TRUE(waitFor([&] { return revealed.contains(*selection); }));
        // The copy is placed behind the existing rows, in the second round behind the first copy
        // as well.
        EXPECT_EQ(logic->displayItems().constLast().id, *selection);
    }

    // A source trashed elsewhere meanwhile cannot be copied.
    dbtest::run(TBBookMindMap(dbtest::unscoped()).softDeleteMindMap(QStringLiteral("m1")));
    EXPECT_FALSE(finish(logic->duplicate(QStringLiteral("m1"))));
    // The whole list is compared, so this is also the proof that the two refused renames above
    // showed no message.
    EXPECT_EQ(toasts, QStringList{"创建副本失败，请稍后重试"});
}

TEST_F(MindMapList, QuickClicksShareOneFlushAndTheLastWins)
{
    store(QStringLiteral("m1"), QStringLiteral("甲"), 1);
    store(QStringLiteral("m2"), QStringLiteral("乙"), 2);
    store(QStringLiteral("m3"), QStringLiteral("丙"), 3);
    auto logic = started();
    int flushes = 0;
    // A gate held by the test: the flush counts itself and then waits here, so a second click can
    // be made while the first one's flush is still under way.
    core::Completer<void> release;
    bool failFlush = false;
    logic->flush = [&]() -> QCoro::Task<> {
        ++flushes;
        co_await release;
        if (failFlush) throw std::runtime_error("disk full");
    };
    const int before = selections;
    core::spawnDetached(logic->selectByClick(QStringLiteral("m2")), QStringLiteral("click 1"));
    core::spawnDetached(logic->selectByClick(QStringLiteral("m3")), QStringLiteral("click 2"));
    // Already 1 without any event handling, so the first click starts its flush at once and the
    // second joins it. The selection has to wait until the saves are through.
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(selection, QStringLiteral("m1"));
    release.complete();
    ASSERT_TRUE(waitFor([&] { return selection == QStringLiteral("m3"); }));
    EXPECT_EQ(flushes, 1);
    // One select call for two clicks: m2 was overtaken by m3 before the flush ended and was
    // skipped entirely.
    EXPECT_EQ(selections, before + 1);

    // A failed flush keeps the old selection and says so.
    release = core::Completer<void>();
    // The gate was renewed because a completed one would let the flush straight through. The flag
    // is read after the gate, so this flush fails at its end and not at its start.
    failFlush = true;
    core::spawnDetached(logic->selectByClick(QStringLiteral("m1")), QStringLiteral("click 3"));
    release.complete();
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"切换脑图失败，请稍后重试"});
    EXPECT_EQ(selection, QStringLiteral("m3"));
}

TEST_F(MindMapList, FailedReloadKeepsRowsAndAnEmptyListOffersARetry)
{
    store(QStringLiteral("m1"), QStringLiteral("甲"), 1);
    auto logic = started();
    ASSERT_EQ(logic->items().size(), 1);
    // With the table renamed, queries on it fail, which stages a broken load without touching the
    // rows. They are found again once the name is put back.
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("ALTER TABLE book_mind_map RENAME TO book_mind_map_away")));
    finish(logic->load());
    EXPECT_FALSE(logic->loadFailed());
    EXPECT_EQ(logic->items().size(), 1);

    // A second logic that has never loaded anything, so there are no rows to fall back on and the
    // same failure has to show as loadFailed. The first logic above kept its one row and reported
    // no failure.
    auto fresh = std::make_shared<BookMindMapListLogic>(QStringLiteral("b1"), false);
    fresh->start();
    ASSERT_TRUE(waitFor([&] { return !fresh->isLoading(); }));
    EXPECT_TRUE(fresh->loadFailed());
    {
        auto menu = std::make_shared<BookMenuLogic>();
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        page->setFixedWidth(300);
        // The widget runs its own load against the missing table. It is also deleted before the
        // table returns, so its failure page is what both screenshots show.
        auto *failed = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
        layout->addWidget(failed);
        ASSERT_TRUE(waitFor([&] { return failed->currentState() == failed->failureState(); }));
        for (bool dark : {false, true}) {
            useDarkTheme(dark);
            shoot(QStringLiteral("mind_maps_list_failed_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        useDarkTheme(false);
        delete failed;
    }
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("ALTER TABLE book_mind_map_away RENAME TO book_mind_map")));
    fresh->retry();
    // Loading is reported as soon as retry() returns; the wait below therefore cannot be satisfied
    // by the state from before the retry.
    EXPECT_TRUE(fresh->isLoading());
    ASSERT_TRUE(waitFor([&] { return !fresh->isLoading(); }));
    EXPECT_FALSE(fresh->loadFailed());
    EXPECT_EQ(fresh->items().size(), 1);
}

TEST_F(MindMapList, CatalogueHooksAndScreens)
{
    auto menu = std::make_shared<BookMenuLogic>();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setFixedWidth(300);
    {
        auto *empty = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
        layout->addWidget(empty);
        ASSERT_TRUE(waitFor([&] { return empty->currentState() == empty->emptyState(); }));
        for (bool dark : {false, true}) {
            useDarkTheme(dark);
            shoot(QStringLiteral("mind_maps_list_empty_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        useDarkTheme(false);
        delete empty;
    }
    // The deleted list has taken its hook out of the menu, so nothing can call into a widget that
    // is gone.
    EXPECT_FALSE(menu->handler(BookMenuLogic::Slot::mindMapCreate));

    store(QStringLiteral("m1"), QStringLiteral("人物关系图"), 1, documentOf(5));
    store(QStringLiteral("m2"), QStringLiteral("第一卷主线：少年离家，踏上寻找父亲下落的漫长旅途"), 2, documentOf(12));
    // Cut off after the opening brace: a broken document still gets its row, which is why the
    // model is expected to have three.
    store(QStringLiteral("m3"), QStringLiteral("损坏的脑图"), 3, QStringLiteral("{"));
    auto *panel = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
    layout->addWidget(panel);
    ASSERT_TRUE(waitFor([&] { return panel->model()->rowCount() == 3; }));
    EXPECT_TRUE(menu->handler(BookMenuLogic::Slot::mindMapCreate));
    EXPECT_TRUE(menu->handler(BookMenuLogic::Slot::mindMapMore));
    EXPECT_EQ(menu->selectedMindMapId(), QStringLiteral("m1"));
    EXPECT_TRUE(panel->model()->index(0).data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("人物关系图，6 个节点 · ")));

    // A click on the second row selects it once the pending saves are written.
    const QRect second = panel->listView()->visualRect(panel->model()->index(1));
    EXPECT_EQ(second.height(), BookMindMapListLogic::kRowHeight);
    panel->clickAt(second.center(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return menu->selectedMindMapId() == QStringLiteral("m2"); }));

    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        panel->update();
        shoot(QStringLiteral("mind_maps_list_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    useDarkTheme(false);

    // The more menu's order entry flips the catalogue's flag.
    panel->showMore(panel);
    // Opening the menu leaves the order as it is. It is dismissed again without an entry being
    // chosen, so the steps below run with the flag still false.
    advance(400);
    EXPECT_FALSE(menu->isMindMapListReversed());
    dbtest::run(DialogLayer::dismissAll(false));

    // A newer list keeps its own hooks when an older one goes.
    auto *newer = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
    // The newer list took over the slot when it was made, while the older one is still alive.
    // Deleting the older one must leave this hook in place; only when its owner goes is the slot
    // empty again.
    const auto newerHook = menu->handler(BookMenuLogic::Slot::mindMapCreate);
    delete panel;
    EXPECT_EQ(menu->handler(BookMenuLogic::Slot::mindMapCreate), newerHook);
    delete newer;
    EXPECT_FALSE(menu->handler(BookMenuLogic::Slot::mindMapCreate));
}

TEST_F(MindMapList, AListMadeAgainOpensAtTheOffsetTheAuthorLeft)
{
    // The offsets are static and outlive any single widget, so they are cleared here and at the
    // end to keep tests from seeing each other's values.
    BookMindMapListWidget::clearStoredScrollOffsets();
    for (int i = 0; i < 40; ++i) store(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("脑图 %1").arg(i), i);
    auto menu = std::make_shared<BookMenuLogic>();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setFixedSize(300, 500);

    auto *first = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
    layout->addWidget(first);
    ASSERT_TRUE(waitFor([&] { return first->model()->rowCount() == 40; }));
    advance(400);
    QScrollBar *bar = first->listView()->verticalScrollBar();
    // A bar clamps values to its maximum, so the 700 set below is stored as 700 only if the range
    // goes beyond it.
    ASSERT_GT(bar->maximum(), 700);
    EXPECT_EQ(BookMindMapListWidget::storedScrollOffset(QStringLiteral("b1")).value_or(0), 0);
    bar->setValue(700);
    EXPECT_EQ(BookMindMapListWidget::storedScrollOffset(QStringLiteral("b1")), 700);
    delete first;

    // Made again for the same book: it opens where the author left it.
    auto *second = new BookMindMapListWidget(menu, QStringLiteral("b1"), false, page);
    layout->addWidget(second);
    ASSERT_TRUE(waitFor([&] { return second->model()->rowCount() == 40; }));
    EXPECT_EQ(second->listView()->verticalScrollBar()->value(), 700);

    delete second;

    // Made before it has its size: the offset waits for the range to reach it.
    auto *unsized = new BookMindMapListWidget(menu, QStringLiteral("b1"), false);
    unsized->resize(300, 1600); // room for every row but the last 8: the range stops short of 700
    unsized->show();
    ASSERT_TRUE(waitFor([&] { return unsized->model()->rowCount() == 40; }));
    QScrollBar *unsizedBar = unsized->listView()->verticalScrollBar();
    // The full 40 rows are loaded, yet the bar cannot reach 700 in so tall a view. The stored
    // offset must be held back now, not clamped and written over.
    EXPECT_LT(unsizedBar->maximum(), 700);
    unsized->setParent(page);
    layout->addWidget(unsized);
    // Setting a parent hides a Qt widget, so it has to be shown again. In the page of height 500
    // the layout shrinks the list, the range grows past 700 and the waiting offset can be applied.
    unsized->show();
    advance(400);
    EXPECT_EQ(unsizedBar->value(), 700);
    second = unsized;

    // Another book has an offset of its own.
    second->setParams(QStringLiteral("b2"), false);
    ASSERT_TRUE(waitFor([&] { return second->currentState() == second->emptyState(); }));
    // No offset at all is different from 0: opening b2 must neither record one for it nor carry
    // over the 700 of b1.
    EXPECT_FALSE(BookMindMapListWidget::storedScrollOffset(QStringLiteral("b2")));
    EXPECT_EQ(BookMindMapListWidget::storedScrollOffset(QStringLiteral("b1")), 700);
    delete second;
    BookMindMapListWidget::clearStoredScrollOffsets();
}
