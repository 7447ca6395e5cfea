// Ordering the bookshelf: the merge of the seen order into the stored one, the numbering
// written on a real database, the controller's ordering of loads, drags and saves on
// virtual time, and the sort page dragging cards in the desk's stack.

#include "bookshelf_fixture.h"

#include "data/local/content_visibility_preferences.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_sort_page.h"
#include "pages/bookshelf/logics/bookshelf_sort_logic.h"
#include "pages/bookshelf/widgets/bookshelf_sort_grid_view.h"

using namespace bookshelftest;

namespace {

// Follows an order of shelf items from a pure merge, through saving and loading on the database,
// to the logic and the page that let a user drag. Items are compared by key, such as book:a or
// group:g, because books and groups share one sequence of numbers but live in two tables. The
// store tests await real loads and saves; the logic tests hand in callbacks whose answers they
// give by hand, so each step can be checked while a load or save is still open. The page tests
// join both and read the outcome from the database.
QStringList sortKeys(const QList<ShelfItem> &items)
{
    QStringList keys;
    for (const ShelfItem &item : items) keys << bookshelfSortKey(item);
    return keys;
}

TEST(BookshelfSortMerge, SeenOrderFillsTheSlotsOfTheSeenItems)
{
    using E = BookshelfSortEntry;
    // `stored` holds keys with their numbers in reading order, `seen` the keys in the order shown
    // to the user, and `merged` the complete order to be numbered.
    struct Case {
        const char *name;
        QList<BookshelfSortEntry> stored;
        QStringList seen;
        QStringList merged;
    };
    // Seen items are dealt out over the places that seen items held before, and the others do not
    // move. In the first row H holds the second place, so C, A and B fill the first, third and
    // fourth: C, H, A, B. A key that is no longer stored has no place to fill, and a repeated key
    // may fill only one.
    const Case cases[] = {
        {"a hidden item keeps its place",
         {E{"A", 1}, E{"H", 2}, E{"B", 3}, E{"C", 4}}, {"C", "A", "B"}, {"C", "H", "A", "B"}},
        {"a seen item deleted meanwhile is ignored",
         {E{"A", 1}, E{"B", 2}}, {"X", "B", "A"}, {"B", "A"}},
        {"stored order is by sort, ties by position",
         {E{"book:n", 7}, E{"book:a", 1}, E{"group:g", 7}}, {"book:a", "group:g", "book:n"},
         {"book:a", "group:g", "book:n"}},
        {"an unchanged order stays",
         {E{"A", 3}, E{"B", 5}, E{"C", 9}}, {"A", "B", "C"}, {"A", "B", "C"}},
        {"a key seen twice counts once",
         {E{"A", 1}, E{"B", 2}}, {"B", "B", "A"}, {"B", "A"}},
        {"nothing seen leaves the stored order",
         {E{"B", 2}, E{"A", 1}}, {}, {"A", "B"}},
    };
    for (const Case &c : cases) EXPECT_EQ(mergeBookshelfSortOrder(c.stored, c.seen), c.merged) << c.name;
}

// Runs the load and save coroutines of the sort page to their end on the test database, then reads
// single columns with plain SQL, so that the checks do not depend on the loading code under test.
class BookshelfSortStoreTest : public BookshelfTest {
protected:
    // An empty group id stands for the top level; otherwise only the books of that group are
    // loaded.
    QList<ShelfItem> loaded(const QString &groupId = {})
    {
        return run(bookshelf_sort_data::loadItems(environment, groupId));
    }
    bool save(const QList<ShelfItem> &items, const QString &groupId = {})
    {
        return run(bookshelf_sort_data::saveItems(environment, groupId, items));
    }
    // Returns -1 for a missing row, which no expected number equals. The table name is put into
    // the text because SQL cannot bind identifiers; the id is bound.
    qint64 sortOf(const QString &table, const QString &id)
    {
        const auto rows = run(TBBook(session()).rawQuery(QStringLiteral("SELECT sort, dirty, updatedAt FROM %1 WHERE id=?").arg(table),
                                                          core::sqlArgs(id)));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }
    // The dirty mark shows whether a row was written: a test clears it first, saves, and then
    // finds 0 on rows the save left alone. As above, -1 means there is no such row.
    qint64 dirtyOf(const QString &table, const QString &id)
    {
        const auto rows = run(TBBook(session()).rawQuery(QStringLiteral("SELECT dirty FROM %1 WHERE id=?").arg(table),
                                                          core::sqlArgs(id)));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }
};

TEST_F(BookshelfSortStoreTest, AHiddenGroupKeepsItsPlaceWhenTheSeenOrderIsStored)
{
    seedBook(QStringLiteral("A"), QStringLiteral("甲"), 1);
    seedGroup(QStringLiteral("H"), QStringLiteral("藏"), 2);
    seedBook(QStringLiteral("B"), QStringLiteral("乙"), 3);
    seedBook(QStringLiteral("C"), QStringLiteral("丙"), 4);
    hide(QStringLiteral("book_group"), QStringLiteral("H"));
    // The hidden group is missing here, so the save gets three items although four rows need a
    // place.
    const QList<ShelfItem> seen = loaded();
    ASSERT_EQ(sortKeys(seen), (QStringList{QStringLiteral("book:A"), QStringLiteral("book:B"), QStringLiteral("book:C")}));
    // The hidden group stays second, so the numbers run across both tables: C 1, H 2, A 3, B 4.
    // Numbering only the seen items would give A the 2 that H already has.
    ASSERT_TRUE(save({seen[2], seen[0], seen[1]})); // C dragged to the front
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("C")), 1);
    EXPECT_EQ(sortOf(QStringLiteral("book_group"), QStringLiteral("H")), 2);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("A")), 3);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("B")), 4);
    // With hidden items shown, the same load must now return all four in the stored order, the
    // group between the books.
    run(ContentVisibilityPreferences::setShowHidden(true));
    EXPECT_EQ(sortKeys(loaded()), (QStringList{QStringLiteral("book:C"), QStringLiteral("group:H"), QStringLiteral("book:A"),
                                               QStringLiteral("book:B")}));
}

TEST_F(BookshelfSortStoreTest, OnlyRowsWhoseNumberChangesAreWritten)
{
    // Already 1…n: nothing is written or marked.
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 3);
    // Clears the marks left by seeding; otherwise a dirty row after the save would prove nothing.
    for (const auto &[table, id] : {std::pair{"book", "a"}, {"book", "b"}, {"book_group", "g"}})
        markClean(QString::fromLatin1(table), QString::fromLatin1(id));
    // The loaded order is saved unchanged, so every number already fits and each row must keep its
    // 0.
    ASSERT_TRUE(save(loaded()));
    EXPECT_EQ(dirtyOf(QStringLiteral("book"), QStringLiteral("a")), 0);
    EXPECT_EQ(dirtyOf(QStringLiteral("book"), QStringLiteral("b")), 0);
    EXPECT_EQ(dirtyOf(QStringLiteral("book_group"), QStringLiteral("g")), 0);

    // 3, 5, 9 in a group: renumbered 1, 2, 3 and marked for sync; the top level untouched.
    seedBook(QStringLiteral("x"), QStringLiteral("子"), 3, QStringLiteral("g"));
    seedBook(QStringLiteral("y"), QStringLiteral("丑"), 5, QStringLiteral("g"));
    seedBook(QStringLiteral("z"), QStringLiteral("寅"), 9, QStringLiteral("g"));
    const QList<ShelfItem> inGroup = loaded(QStringLiteral("g"));
    EXPECT_EQ(sortKeys(inGroup), (QStringList{QStringLiteral("book:x"), QStringLiteral("book:y"), QStringLiteral("book:z")}))
        << "a group's sort page never lists groups";
    // Only the order matters, not the gaps: 3, 5, 9 become 1, 2, 3. Numbers start at 1 within each
    // group, so they may equal those of the top level without clashing.
    ASSERT_TRUE(save(inGroup, QStringLiteral("g")));
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("x")), 1);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("y")), 2);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("z")), 3);
    EXPECT_EQ(dirtyOf(QStringLiteral("book"), QStringLiteral("z")), 1);
    // Saving inside the group must not mark the group's own row, whose place on the top level has
    // not changed.
    EXPECT_EQ(dirtyOf(QStringLiteral("book_group"), QStringLiteral("g")), 0);
}

TEST_F(BookshelfSortStoreTest, EqualNumbersOrphansAndItemsGoneMeanwhile)
{
    // A new book and a group both numbered 7: the book first (books are read first).
    seedBook(QStringLiteral("first"), QStringLiteral("甲"), 1);
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 7);
    seedBook(QStringLiteral("new"), QStringLiteral("新"), 7);
    seedGroup(QStringLiteral("erased"), QStringLiteral("抹去"), 2);
    // The group is only marked as expunged and its row stays, so the book seeded next still
    // carries a group id that no longer leads to a group on the shelf.
    run(TBGroup(session()).rawUpdate(QStringLiteral("UPDATE book_group SET expunged=1 WHERE id='erased'")));
    seedBook(QStringLiteral("orphan"), QStringLiteral("无组"), 4, QStringLiteral("erased"));
    seedBook(QStringLiteral("trashed"), QStringLiteral("回收"), 3);
    run(TBBook(session()).softDeleteBook(QStringLiteral("trashed")));
    const QList<ShelfItem> seen = loaded();
    // The numbers 1, 4, 7, 7 give this order: the orphan counts as a top-level book, the tie puts
    // the book before the group, and both the expunged group and the trashed book are left out.
    ASSERT_EQ(sortKeys(seen), (QStringList{QStringLiteral("book:first"), QStringLiteral("book:orphan"),
                                          QStringLiteral("book:new"), QStringLiteral("group:g")}))
        << "the top level lists the books whose group is gone";
    // Renumbers the four as 1, 2, 3, 4. The trashed book keeps its old 3, which the new book now
    // has as well; a trashed row takes no part in the order.
    ASSERT_TRUE(save(seen));
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("orphan")), 2);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("new")), 3);
    EXPECT_EQ(sortOf(QStringLiteral("book_group"), QStringLiteral("g")), 4);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("trashed")), 3) << "the trash is not numbered";

    // Items deleted since they were shown: nothing of the order is written.
    run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET sort=sort+10, dirty=0")));
    const QList<ShelfItem> stale = loaded();
    // The list was loaded before these deletions, so every item the save receives has since left
    // the shelf.
    for (const QString &id : {QStringLiteral("first"), QStringLiteral("orphan"), QStringLiteral("new")})
        run(TBBook(session()).softDeleteBook(id));
    run(TrashUtil::instance().deleteGroup(*storedGroup(QStringLiteral("g")), session()));
    // Cleared once more after the deletions, so that a mark found at the end can only come from
    // the save.
    run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET dirty=0")));
    // An order with nothing left to number still counts as a successful save.
    ASSERT_TRUE(save(stale));
    const auto dirty = run(TBBook(session()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM book WHERE dirty=1")));
    EXPECT_EQ(dirty.front().value(0).toInt64(), 0);
}

TEST_F(BookshelfSortStoreTest, IdsReplacedBySyncAreTheOnesWritten)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b-new"), QStringLiteral("乙"), 2);
    QList<ShelfItem> seen = loaded();
    // The list holds shared pointers, so this changes the entity inside `seen`, which then names
    // an id the database does not have.
    std::get<BookEntityPtr>(seen[1])->id = QStringLiteral("b-old"); // loaded before the repair
    // The environment maps the old id, prefixed with its kind, to the new one. The save has to
    // look ids up there; with b-old alone the merge would find no such stored item and b-new would
    // not move to the front.
    environment->replaced.insert(QStringLiteral("book:b-old"), QStringLiteral("b-new"));
    ASSERT_TRUE(save({seen[1], seen[0]}));
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("b-new")), 1);
    EXPECT_EQ(sortOf(QStringLiteral("book"), QStringLiteral("a")), 2);
}

// ---- the controller on virtual time -----------------------------------------------------

QCoro::Task<QList<ShelfItem>> awaitLoad(core::Completer<QList<ShelfItem>> answer)
{
    // The completer is taken by value, so the coroutine frame holds its own copy. The fixture's
    // vector may then grow and move its elements while this load waits, and completing the element
    // there still answers it.
    co_return co_await answer;
}

// The same bridge for saves: the task ends with the answer the test gives, true for stored and
// false for failed.
QCoro::Task<bool> awaitSave(core::Completer<bool> answer)
{
    co_return co_await answer;
}

// The key comes from the id, so sortBook("a", 1) appears as book:a in the comparisons.
ShelfItem sortBook(const QString &id, qint64 sort)
{
    auto book = std::make_shared<BookEntity>();
    book->id = id;
    book->name = id;
    book->sort = sort;
    return book;
}

// Gives the logic three callbacks that record what it asks for and leave the answer to the test.
// The number of completers is the number of loads or saves begun, and completing the last one
// decides when and how it ends. Work put off to a later turn runs only when the virtual time is
// told to run it.
class BookshelfSortLogicTest : public BookshelfTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the logic is created on what it sets up.
        BookshelfTest::SetUp();
        logic = BookshelfSortLogic::create(
            [this] {
                loads.push_back({});
                return awaitLoad(loads.back());
            },
            [this](const QString &message, const QString &) { errors << message; },
            [this](QList<ShelfItem> items) {
                // The order is noted when the save begins, before any answer, so a refused second
                // drop shows up as a missing entry.
                saved << sortKeys(items).join(QLatin1Char(','));
                saves.push_back({});
                return awaitSave(saves.back());
            });
    }
    void TearDown() override
    {
        // Disposed while the vectors used by its callbacks still exist. One test has disposed it
        // already, so dispose() must bear a second call.
        logic->dispose();
        BookshelfTest::TearDown();
    }
    // Started detached because the load ends only when the test answers it; waiting for it here
    // would never return.
    void refresh() { core::spawnDetached(logic->refresh(), QStringLiteral("test")); }
    static QList<ShelfItem> abc() { return {sortBook("a", 1), sortBook("b", 2), sortBook("c", 3)}; }
    // Stands for dragging the last card to the front: a, b, c becomes c, a, b. The list must not
    // be empty, since the index of the last item would be -1.
    static std::function<QList<ShelfItem>(QList<ShelfItem>)> lastFirst()
    {
        return [](QList<ShelfItem> items) {
            items.move(items.size() - 1, 0);
            return items;
        };
    }

    std::shared_ptr<BookshelfSortLogic> logic;
    std::vector<core::Completer<QList<ShelfItem>>> loads;
    std::vector<core::Completer<bool>> saves;
    QStringList errors;
    QStringList saved;
};

// The order checked is drag, save, reload. A load during the drag would replace the items under
// the pointer, and one during the save could read the old order and undo the drop on screen.
TEST_F(BookshelfSortLogicTest, AReloadAskedDuringADragRunsAfterTheDragAndItsSave)
{
    refresh();
    loads.back().complete(abc());
    ASSERT_EQ(sortKeys(logic->items()).size(), 3);

    logic->beginDrag();
    refresh(); // a visibility change arrives during the drag
    // The request is remembered instead of started: there is still only the first load, and
    // refreshPending() tells that one is owed.
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(logic->refreshPending());
    logic->reorder(lastFirst());
    logic->endDrag();
    vt->runPending();
    EXPECT_EQ(loads.size(), 1u) << "the save is still running";
    EXPECT_EQ(sortKeys(logic->items()).first(), QStringLiteral("book:c")) << "the drop shows at once";
    // The end of the save lets the waiting reload go; it starts on a later turn, hence the run of
    // the virtual time.
    saves.back().complete(true);
    vt->runPending();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_FALSE(logic->isSaving());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BookshelfSortLogicTest, ALoadRunningWhenADragStartsIsDiscarded)
{
    refresh();
    logic->beginDrag();
    // The answer is dropped although it succeeded, because the list must not change under a drag.
    // The loading state has to end all the same, or the logic would seem busy for good.
    loads.back().complete(abc()); // answered after the drag began
    EXPECT_TRUE(logic->items().isEmpty());
    EXPECT_FALSE(logic->isLoading());
    // Nothing was reordered, so no save comes in between, and the discarded load is made up for by
    // a new one.
    logic->endDrag();
    EXPECT_EQ(loads.size(), 1u) << "the reload waits for the next turn";
    vt->runPending();
    ASSERT_EQ(loads.size(), 2u);
    loads.back().complete(abc());
    EXPECT_EQ(logic->items().size(), 3);
}

TEST_F(BookshelfSortLogicTest, ASecondDropDuringASaveIsRefusedAndAFailedSaveReloads)
{
    refresh();
    loads.back().complete(abc());
    logic->beginDrag();
    logic->reorder(lastFirst());
    logic->endDrag();
    logic->beginDrag(); // refused while saving
    EXPECT_FALSE(logic->isDragging());
    // Since the drag was refused, this must change neither the items nor the saves. Had it been
    // applied, b would now be first.
    logic->reorder(lastFirst());
    EXPECT_EQ(saved, QStringList{QStringLiteral("book:c,book:a,book:b")});
    EXPECT_EQ(sortKeys(logic->items()).first(), QStringLiteral("book:c"));

    // Until now the list shows the dropped order, which the database did not take. The logic tells
    // the failure and loads again, and the answer below puts a back in front.
    saves.back().complete(false);
    vt->runPending();
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(BookshelfSortLogic::kSaveFailed)});
    ASSERT_EQ(loads.size(), 2u) << "the stored order is read again";
    loads.back().complete(abc());
    EXPECT_EQ(sortKeys(logic->items()).first(), QStringLiteral("book:a"));
}

TEST_F(BookshelfSortLogicTest, AFailedLoadIsToldAndLateResultsAfterDisposalAreDropped)
{
    refresh();
    // The user sees the fixed text of the logic; the message of the exception is not what the
    // error callback gets first.
    loads.back().fail(std::make_exception_ptr(std::runtime_error("磁盘坏了")));
    EXPECT_EQ(errors, QStringList{QString::fromUtf8(BookshelfSortLogic::kLoadFailed)});
    EXPECT_FALSE(logic->isLoading());
    refresh();
    // Disposed with the second load still open. Its answer then arrives at a logic nobody shows
    // any more and must not fill the list.
    logic->dispose();
    loads.back().complete(abc());
    EXPECT_TRUE(logic->items().isEmpty());
}

// ---- the page ---------------------------------------------------------------------------

class BookshelfSortPageTest : public BookshelfTest {
protected:
    // Opens the desk and pushes the sort page over it, so the stack holds two pages. Something
    // visible has to be seeded first, because the last wait is for a list that is not empty.
    // Returns null if the current page is not a sort page, which the callers assert against.
    BookshelfSortPage *openSort(const QString &groupId = {})
    {
        container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        pump([&] { return container->workspace() != nullptr; });
        core::spawnDetached(container->push(QString::fromLatin1(BookshelfContainerPage::kSortRoute), groupId),
                            QStringLiteral("test"));
        pump([&] { return container->router()->stack().size() == 2; });
        auto *page = dynamic_cast<BookshelfSortPage *>(container->router()->currentPage());
        if (page) pump([&] { return page->logic()->items().size() > 0; });
        return page;
    }
    // The point is the centre of the card in a cell, in the grid's coordinates, ready for pressAt,
    // moveTo and releaseAt.
    QPointF cardCentre(BookshelfSortPage *page, int cell) const
    {
        return page->grid()->cardRectOfCell(cell).center();
    }

    BookshelfContainerPage *container = nullptr;
};

// Leads one drag through all the layers: the grid turns pointer positions into cells, the logic
// reorders and saves, and the container keeps the page until the save has ended.
TEST_F(BookshelfSortPageTest, DraggingACardStoresTheOrderAndLeavingWaitsForTheSave)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 3);
    BookshelfSortPage *page = openSort();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->logic()->items().size(), 3);
    BookshelfSortGridView *grid = page->grid();

    // Pressed: the drag starts at once and the card leaves its cell.
    grid->pressAt(cardCentre(page, 2));
    EXPECT_TRUE(page->logic()->isDragging());
    EXPECT_TRUE(grid->drag().isActive());
    grid->moveTo(cardCentre(page, 0));
    // The grid follows the pointer to a target cell during the move; the list itself is checked
    // only after the release.
    EXPECT_EQ(grid->drag().to(), 0);
    grid->releaseAt(cardCentre(page, 0));
    EXPECT_TRUE(page->logic()->isSaving());
    EXPECT_FALSE(grid->isDragEnabled()) << "no drag while the order is stored";
    EXPECT_EQ(sortKeys(page->logic()->items()).first(), QStringLiteral("group:g"));

    // Leaving during the save closes the page once it has ended.
    page->finishSorting();
    // The page is still on the stack, since closing it at once would leave the running save
    // without its owner.
    EXPECT_EQ(container->router()->stack().size(), 2);
    pump([&] { return container->router()->stack().size() == 1; });
    EXPECT_EQ(container->router()->stack().size(), 1);
    // From here on only the container and the database are asked, as the page has left the stack.
    // The group went from third to first, so both books moved down by one.
    EXPECT_EQ(storedGroup(QStringLiteral("g"))->sort, 1);
    EXPECT_EQ(storedBook(QStringLiteral("a"))->sort, 2);
    EXPECT_EQ(storedBook(QStringLiteral("b"))->sort, 3);
}

TEST_F(BookshelfSortPageTest, AVisibilityChangeDuringADragReloadsAfterIt)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    BookshelfSortPage *page = openSort();
    ASSERT_NE(page, nullptr);
    // The press alone begins the drag, so no movement is needed for the reload to be held back.
    page->grid()->pressAt(cardCentre(page, 0));
    seedBook(QStringLiteral("c"), QStringLiteral("丙"), 3);
    eventBus.fire(ContentVisibilityChangedEvent(true));
    pump();
    EXPECT_EQ(page->logic()->items().size(), 2) << "not while dragging";
    EXPECT_TRUE(page->logic()->refreshPending());
    page->grid()->releaseAt(cardCentre(page, 0)); // dropped where it was: nothing stored
    // Without a save to wait for, the held reload can follow the release directly and bring in the
    // third book.
    EXPECT_FALSE(page->logic()->isSaving());
    pump([&] { return page->logic()->items().size() == 3; });
    EXPECT_EQ(page->logic()->items().size(), 3);
}

} // namespace
