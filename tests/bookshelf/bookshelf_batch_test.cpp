// Batch editing on a real database: selection on the records, moving into a group
// through the move dialog, trashing, ids replaced by sync after the load, and a failure
// that writes none of the batch.

#include "bookshelf_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_batch_edit_page.h"
#include "pages/bookshelf/dialogs/move_group_dialog.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "widget/accessible_info.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/visibility/content_visibility_marks.h"

#include <QTest>

using namespace bookshelftest;

namespace {

// Drives the batch edit page through clicks, its dialogs and direct calls to its logic, then
// checks the rows in the database. A test seeds its rows first, since the page reads them when it
// is shown, and then selects cards by id. Moves and deletions finish with a reload that raises the
// logic's shown generation, so a test notes that number before acting and waits for it to grow.
// The page pointer is shared by the helpers, which need showPage to have run.
class BookshelfBatchTest : public BookshelfTest {
protected:
    // Returns after the first load has finished, so callers may read the list or click cards at
    // once. Calling it again replaces the page pointer; the empty default group id shows the top
    // level of the shelf.
    BookshelfBatchEditPage *showPage(const QString &groupId = {})
    {
        page = new BookshelfBatchEditPage(groupId, environment);
        host->setPage(page);
        page->show();
        pump([&] { return page->logic()->hasLoaded(); });
        return page;
    }
    // The caller has to read the generation before it starts the action. Read afterwards, the
    // number could already include the reload, and this would wait for one more that never comes.
    void reloaded(quint64 before)
    {
        pump([&] { return page->logic()->shownGeneration() > before; });
    }
    QStringList listedIds() const
    {
        QStringList ids;
        for (const BookEntityPtr &book : page->logic()->books()) ids << book->id.value();
        return ids;
    }
    // A click on the book's card, as the author makes it.
    void clickCard(const QString &id)
    {
        // The position in the logic's list serves as the cell number, so this relies on the grid
        // showing the books in the same order. The id compared is the one in the loaded record,
        // which a test may have changed since the load.
        const QList<BookEntityPtr> books = page->logic()->books();
        for (int i = 0; i < books.size(); ++i) {
            if (books[i]->id.value() != id) continue;
            QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {},
                              page->grid()->cardRectOfCell(i).center().toPoint());
            return;
        }
        // Records a failure without stopping the test, so later checks still run with nothing
        // clicked.
        ADD_FAILURE() << "no card " << id.toStdString();
    }
    // Looks in the last dialog of the layer and gives null when there is none or when it holds no
    // move panel. That lets a pump condition poll it while the dialog is still opening.
    MoveGroupPanel *movePanel() const
    {
        const auto dialogs = DialogLayer::dialogs();
        if (dialogs.isEmpty()) return nullptr;
        return dynamic_cast<MoveGroupPanel *>(dialogs.last().content()->findChild<QWidget *>(QStringLiteral("moveGroupPanel")));
    }
    // Makes SQLite refuse changes to one row. ABORT undoes the failing statement but leaves
    // earlier statements of the transaction standing, so rows written before it return to their
    // old state just when the code under test rolls back. Moving and trashing both update the row,
    // so both meet the trigger.
    void failUpdatesOf(const QString &id)
    {
        run(TBBook(session()).rawUpdate(QStringLiteral("CREATE TRIGGER batch_fault BEFORE UPDATE ON book WHEN OLD.id='%1' "
                                                       "BEGIN SELECT RAISE(ABORT, 'injected'); END").arg(id)));
    }

    BookshelfBatchEditPage *page = nullptr;
};

TEST_F(BookshelfBatchTest, SelectedBooksMoveAfterTheGroupsLastBookInListOrder)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("目标组"), 9);
    seedBook(QStringLiteral("last"), QStringLiteral("组里最后"), 8, QStringLiteral("g"));
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    seedBook(QStringLiteral("c"), QStringLiteral("丙"), 3);
    seedBook(QStringLiteral("d"), QStringLiteral("丁"), 4);
    // Starts c with dirty at 0, so that a needless write by the batch would be visible.
    markClean(QStringLiteral("book"), QStringLiteral("c"));
    showPage();
    EXPECT_EQ(listedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}))
        << "groups are never listed";

    // Clicked in the order d, a, b on purpose: the sorts checked below must follow the list and
    // not the clicks.
    for (const QString &id : {QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b")}) clickCard(id);
    EXPECT_TRUE(page->moveButton()->isActive());
    page->moveButton()->tap();
    pump([&] { return movePanel() && movePanel()->model()->hasLoaded(); });
    ASSERT_NE(movePanel(), nullptr);
    movePanel()->model()->select(1);
    // Taken before confirm, which starts the write and the reload.
    const quint64 before = page->logic()->shownGeneration();
    movePanel()->confirm();
    reloaded(before);

    // The group's last book has sort 8, so the three get 9, 10 and 11. Counting on from the
    // group's own 9 would have begun at 10.
    EXPECT_EQ(storedBook(QStringLiteral("a"))->sort, 9);
    EXPECT_EQ(storedBook(QStringLiteral("b"))->sort, 10);
    EXPECT_EQ(storedBook(QStringLiteral("d"))->sort, 11);
    EXPECT_EQ(storedBook(QStringLiteral("d"))->groupId, QStringLiteral("g"));
    EXPECT_EQ(storedBook(QStringLiteral("d"))->dirty, 1);
    EXPECT_EQ(storedBook(QStringLiteral("c"))->dirty, 0) << "an unselected book is not written";
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("c")});
    EXPECT_FALSE(page->logic()->hasSelection());
    EXPECT_FALSE(page->moveButton()->isActive());
}

TEST_F(BookshelfBatchTest, BooksAlreadyInTheGroupAreNotWrittenAndOrphansAreListed)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 3, QStringLiteral("g"));
    seedBook(QStringLiteral("orphan"), QStringLiteral("无组"), 2, QStringLiteral("gone"));
    seedBook(QStringLiteral("top"), QStringLiteral("顶层"), 1);
    markClean(QStringLiteral("book"), QStringLiteral("in"));
    showPage();
    // The orphan's group id matches no group, so it is shown at the top level instead of being
    // lost. The order follows sort, 1 before 2, though the orphan was seeded first.
    EXPECT_EQ(listedIds(), (QStringList{QStringLiteral("top"), QStringLiteral("orphan")}));
    delete page;

    showPage(QStringLiteral("g"));
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("in")});
    clickCard(QStringLiteral("in"));
    // Moving into the group the book is already in counts as success. Appending it again would
    // have given sort 4 and set dirty; both fields must stay as they were.
    EXPECT_TRUE(run(page->logic()->moveSelected(QStringLiteral("g"))));
    EXPECT_EQ(storedBook(QStringLiteral("in"))->sort, 3);
    EXPECT_EQ(storedBook(QStringLiteral("in"))->dirty, 0);
}

TEST_F(BookshelfBatchTest, BooksRepairedBySyncAfterTheLoadAreWrittenUnderTheirNewIds)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 5);
    seedBook(QStringLiteral("m-new"), QStringLiteral("要移动"), 1);
    seedBook(QStringLiteral("d-new"), QStringLiteral("要删除"), 2);
    seedBook(QStringLiteral("keep"), QStringLiteral("留"), 3);
    showPage();
    // The list was read before sync replaced the ids.
    page->logic()->books()[0]->id = QStringLiteral("m-old");
    // The list holds shared pointers, so this changes the page's own records while the rows keep
    // their new ids. The replaced map then leads from the old id to the row's present one.
    page->logic()->books()[1]->id = QStringLiteral("d-old");
    environment->replaced.insert(QStringLiteral("book:m-old"), QStringLiteral("m-new"));
    environment->replaced.insert(QStringLiteral("book:d-old"), QStringLiteral("d-new"));

    clickCard(QStringLiteral("m-old"));
    quint64 before = page->logic()->shownGeneration();
    EXPECT_TRUE(run(page->logic()->moveSelected(QStringLiteral("g"))));
    reloaded(before);
    EXPECT_EQ(storedBook(QStringLiteral("m-new"))->groupId, QStringLiteral("g"));
    // The reload brought the true ids back and the moved book left the list, so the book to delete
    // is now first and needs its old id again.
    page->logic()->books()[0]->id = QStringLiteral("d-old");

    clickCard(QStringLiteral("d-old"));
    page->deleteButton()->tap();
    pump();
    // The confirming button is taken to be the last one in the dialog; another button added after
    // it would break this step.
    auto *confirm = DialogLayer::dialogs().last().content()->findChildren<StandardDialogButton *>().last();
    before = page->logic()->shownGeneration();
    QTest::mouseClick(confirm, Qt::LeftButton);
    reloaded(before);
    // Trashing marks the row with a time and keeps it, so the row can still be read here.
    EXPECT_GT(storedBook(QStringLiteral("d-new"))->deletedAt, 0);
    EXPECT_EQ(storedBook(QStringLiteral("keep"))->deletedAt, 0);
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("keep")});
}

TEST_F(BookshelfBatchTest, AFailureWritesNoneOfTheBatchAndIsTold)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 5);
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    showPage();
    clickCard(QStringLiteral("a"));
    clickCard(QStringLiteral("b"));
    // Installed after the load and on b, the second book in list order, so a is written before the
    // batch fails.
    failUpdatesOf(QStringLiteral("b"));
    EXPECT_FALSE(run(page->logic()->moveSelected(QStringLiteral("g"))));
    EXPECT_TRUE(storedBook(QStringLiteral("a"))->groupId.isEmpty()) << "the first book's move was rolled back";
    pump([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QString::fromUtf8(BookshelfLogic::kSaveFailed));
    EXPECT_EQ(page->logic()->selectedBooks().size(), 2) << "the selection stays for another try";

    // The selection survived the failed move, so this tries to trash the same two books and meets
    // the same trigger. The mark on a must be undone as its group was.
    EXPECT_FALSE(run(page->logic()->deleteSelected()));
    EXPECT_EQ(storedBook(QStringLiteral("a"))->deletedAt, 0);
    // The trigger belongs to the database and keeps refusing updates of b until it is dropped.
    run(TBBook(session()).rawUpdate(QStringLiteral("DROP TRIGGER batch_fault")));
}

TEST_F(BookshelfBatchTest, WithoutASelectionTheButtonsDoNothingAndAReloadClearsIt)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    showPage();
    for (BookshelfBarButton *button : {page->moveButton(), page->deleteButton()}) {
        EXPECT_FALSE(button->isActive());
        EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
        // A real mouse event and not tap(), so the button's own handling of input while inactive
        // is what gets tested.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Gives a wrongly opened dialog the time to appear before the layer is found empty.
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());

    clickCard(QStringLiteral("a"));
    EXPECT_TRUE(page->deleteButton()->isActive());
    EXPECT_EQ(page->deleteButton()->cursor().shape(), Qt::PointingHandCursor);
    clickCard(QStringLiteral("a"));
    EXPECT_FALSE(page->logic()->hasSelection()) << "a second click unselects";
    // The third click selects the book again; without it the reload below would have nothing to
    // clear.
    clickCard(QStringLiteral("a"));
    const quint64 before = page->logic()->shownGeneration();
    eventBus.fire(ContentVisibilityChangedEvent(true)); // hiding the selection, say
    reloaded(before);
    EXPECT_FALSE(page->logic()->hasSelection());
}

TEST_F(BookshelfBatchTest, TheVisibilityButtonStandsBeforeTheMoveButtonAndActsOnTheSelection)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    seedBook(QStringLiteral("c"), QStringLiteral("丙"), 3);
    showPage();
    ContentVisibilityBatchButton *button = page->visibilityButton();
    ASSERT_NE(button, nullptr);
    pump();
    EXPECT_TRUE(button->isVisible());
    EXPECT_LT(button->geometry().right(), page->moveButton()->geometry().left()) << "beside \"移至分组\", before it";
    EXPECT_FALSE(button->isActive());
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "nothing selected: no menu";

    clickCard(QStringLiteral("c"));
    clickCard(QStringLiteral("a"));
    // Clicked c first, then a, yet the ids come in list order.
    EXPECT_EQ(button->selectedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    QStringList titles;
    for (const DialogHandle &h : DialogLayer::dialogs()) {
        // A handle may have no content, so it is skipped before its children are searched. Names
        // are gathered from all open dialogs, so a further named button in any of them would fail
        // the exact comparison below.
        if (!h.content()) continue;
        for (QWidget *w : h.content()->findChildren<QWidget *>())
            if (AccessibleInfo::role(w) == QAccessible::Button && !w->accessibleName().isEmpty()) titles << w->accessibleName();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("隐藏所选"), QStringLiteral("取消隐藏")}));

    // A reload (after the hiding, say) clears the selection and the button with it.
    const quint64 before = page->logic()->shownGeneration();
    eventBus.fire(ContentVisibilityChangedEvent(true));
    reloaded(before);
    EXPECT_TRUE(button->selectedIds().isEmpty());
}

} // namespace
