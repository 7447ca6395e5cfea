// A group's page in the desk's page stack on a real database: its books, the empty
// state, creating a book in the group, moving and deleting books, renaming and
// dissolving the group, the nested pages it opens, and loads that come too late.

#include "bookshelf_fixture.h"

#include "data/local/content_visibility_preferences.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_group_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/empty_data_placeholder.h"

#include <QLineEdit>
#include <QTest>

using namespace bookshelftest;

namespace {

// Drives a group's page the way the desk opens it, inside a container page with its router, and
// checks both what the page shows and what the database holds. A test seeds rows first, then calls
// openGroup, which fills the container, page and guard fields that the other helpers read. After
// that it acts through the page or its logic, waits for a newer load generation or a change in the
// router's stack, and compares the cards, the desk and the stored rows. Nothing advances by itself
// on virtual time, so every asynchronous step needs its own wait before the checks.
class BookshelfGroupPageTest : public BookshelfTest {
protected:
    // Returns null when the top route is not a group page, so the tests assert on the result
    // before they use the page. Each call builds a new container and points the three fields at
    // its widgets; pointers kept from an earlier call no longer describe what is on screen.
    BookshelfGroupPage *openGroup(const QString &groupId)
    {
        container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        pump([&] { return container->workspace() && container->workspace()->bookshelfPage()->logic()->hasLoaded(); });
        // Started detached so that the test can go on pumping while the navigation runs; the stack
        // reaching two entries, desk and group, tells that the page has been pushed.
        core::spawnDetached(container->workspace()->bookshelfPage()->logic()->openNested(
                                QString::fromLatin1(BookshelfContainerPage::kGroupRoute), groupId),
                            QStringLiteral("test"));
        pump([&] { return container->router()->stack().size() == 2; });
        page = shownPage<BookshelfGroupPage>(container->router()->currentPage());
        if (page) pump([&] { return page->logic()->hasLoaded(); });
        // The same route widget is looked at twice: shownPage looks through the guard to the group
        // page, while this cast keeps the guard itself. It stays null if the route is not wrapped.
        guard = dynamic_cast<ContentVisibilityGuard *>(container->router()->currentPage());
        if (guard) pump([&] { return guard->logic()->isReady(); });
        return page;
    }
    // `before` has to be read before the action that causes the load. Read afterwards, it could
    // already count that load, and the wait would run to its limit. A timeout is not reported
    // here; it shows in the checks that follow.
    void reloaded(quint64 before)
    {
        pump([&] { return page->logic()->shownGeneration() > before; });
    }
    QStringList cardIds() const
    {
        QStringList ids;
        for (const ShelfItem &item : page->grid()->items()) ids << std::visit([](const auto &r) { return r->id.value(); }, item);
        return ids;
    }
    // Finds a book's card by id and passes over group cards, for which get_if gives null. Returns
    // null when the grid has no such book.
    BookEntityPtr card(const QString &id) const
    {
        for (const ShelfItem &item : page->grid()->items())
            if (const auto *b = std::get_if<BookEntityPtr>(&item); b && (*b)->id.value() == id) return *b;
        return nullptr;
    }
    // Pumps first so that a dialog just asked for is on the layer, then clicks the last button
    // found in the topmost one, which is taken as the confirming button. A dialog must be open,
    // since last() needs a non-empty list.
    void confirmTopDialog()
    {
        pump();
        auto *confirm = DialogLayer::dialogs().last().content()->findChildren<StandardDialogButton *>().last();
        QTest::mouseClick(confirm, Qt::LeftButton);
    }
    // Reads the desk's logic rather than its grid, so it also works while the group's page covers
    // the desk.
    QStringList deskIds() const
    {
        QStringList ids;
        for (const ShelfItem &item : container->workspace()->bookshelfPage()->logic()->shelfItems())
            ids << std::visit([](const auto &r) { return r->id.value(); }, item);
        return ids;
    }

    BookshelfContainerPage *container = nullptr;
    BookshelfGroupPage *page = nullptr;
    ContentVisibilityGuard *guard = nullptr;
};

TEST_F(BookshelfGroupPageTest, AnEmptyGroupSaysSoUntilABookIsCreatedInIt)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("空组"), 1);
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    EXPECT_EQ(page->backTitle()->title(), QStringLiteral("空组"));
    EXPECT_TRUE(page->showsEmptyView());
    EXPECT_EQ(page->emptyView()->text(), QStringLiteral("暂无书籍"));

    page->showCreateBookDialog();
    pump();
    auto *view = topDialog<EditBookView>();
    ASSERT_NE(view, nullptr);
    view->nameField()->setText(QStringLiteral("组里的新书"));
    // Taken after the dialog is filled in but before confirm(), so that the load caused by the new
    // book is the one waited for.
    const quint64 before = page->logic()->shownGeneration();
    view->confirm();
    reloaded(before);
    ASSERT_EQ(page->logic()->shelfItems().size(), 1);
    EXPECT_FALSE(page->showsEmptyView());
    const BookEntityPtr created = std::get<BookEntityPtr>(page->logic()->shelfItems()[0]);
    // The stored row is checked as well as the card: the dialog was never told the group, so the
    // page must have supplied "g".
    EXPECT_EQ(storedBook(created->id.value())->groupId, QStringLiteral("g"));
}

TEST_F(BookshelfGroupPageTest, MovingOrDeletingTheLastBookEmptiesThePage)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedGroup(QStringLiteral("other"), QStringLiteral("别的组"), 2);
    seedBook(QStringLiteral("x"), QStringLiteral("甲"), 1, QStringLiteral("g"));
    seedBook(QStringLiteral("y"), QStringLiteral("乙"), 2, QStringLiteral("g"));
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

    quint64 before = page->logic()->shownGeneration();
    run(page->logic()->moveBookToGroup(QStringLiteral("x"), QStringLiteral("other")));
    reloaded(before);
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("y")});

    // The card is looked up while the grid still holds "y"; after the deletion card() would return
    // null.
    page->bookActions().showDeleteBookDialog(card(QStringLiteral("y")));
    before = page->logic()->shownGeneration();
    confirmTopDialog();
    reloaded(before);
    EXPECT_TRUE(page->showsEmptyView());
    EXPECT_GT(storedBook(QStringLiteral("y"))->deletedAt, 0);
    EXPECT_TRUE(storedBook(QStringLiteral("y"))->groupId.isEmpty()) << "a trashed book leaves its group";
}

TEST_F(BookshelfGroupPageTest, DissolvingReturnsToTheDeskWithTheBooksOnTop)
{
    seedBook(QStringLiteral("top"), QStringLiteral("顶层"), 1);
    seedGroup(QStringLiteral("g"), QStringLiteral("要解散"), 2);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 5, QStringLiteral("g"));
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    QStringList titles;
    for (const auto &item : page->moreMenuItems()) titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("新建书籍"), QStringLiteral("显示隐藏"), QStringLiteral("作品排序"),
                                   QStringLiteral("批量操作"), QStringLiteral("导入书籍"), QStringLiteral("修改分组"),
                                   QStringLiteral("解散分组")}));
    EXPECT_EQ(page->moreMenuItems().last().color, ThemeUtil::errorColor());

    page->showDissolveGroupDialog();
    pump();
    auto *frame = dynamic_cast<StandardDialogFrame *>(DialogLayer::dialogs().last().content());
    ASSERT_NE(frame, nullptr);
    QString message;
    // The text is drawn in wrapped lines. Joining them without a separator lets the search find
    // the question even where a line break falls inside it.
    for (QWidget *child : frame->findChildren<QWidget *>())
        if (auto *paragraph = dynamic_cast<ParagraphWidget *>(child)) message += paragraph->shownLines().join(QString());
    EXPECT_TRUE(message.contains(QStringLiteral("是否确认解散分组？"))) << message.toStdString();
    confirmTopDialog();
    pump([&] { return container->router()->stack().size() == 1; });
    ASSERT_EQ(container->router()->stack().size(), 1);
    // The route is popped separately from the desk's reload, so the book's arrival gets its own
    // wait. "top" has sort 1 and "in" has sort 5, hence the order expected below.
    pump([&] { return deskIds().contains(QStringLiteral("in")); });
    EXPECT_EQ(deskIds(), (QStringList{QStringLiteral("top"), QStringLiteral("in")}));
    EXPECT_FALSE(storedGroup(QStringLiteral("g")).has_value());
}

TEST_F(BookshelfGroupPageTest, RenamingSortingAndBatchEditingWorkOnThisGroup)
{
    seedGroup(QStringLiteral("g-old"), QStringLiteral("旧名"), 1);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 1, QStringLiteral("g-old"));
    // Sync replaced the group's id before the page opened.
    environment->replaced.insert(QStringLiteral("group:g-stale"), QStringLiteral("g-old"));
    ASSERT_NE(openGroup(QStringLiteral("g-stale")), nullptr);
    // The double looks up "group:g-stale" and gets "g-old"; an id without an entry comes back
    // unchanged. The page must therefore work with the new id from its first load.
    EXPECT_EQ(page->logic()->groupId(), QStringLiteral("g-old"));
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("in")});

    const quint64 before = page->logic()->shownGeneration();
    // The blanks around the name are part of the test: both the title and the stored row must hold
    // it trimmed.
    run(page->logic()->renameCurrentGroup(QStringLiteral("  新名  ")));
    reloaded(before);
    EXPECT_EQ(page->backTitle()->title(), QStringLiteral("新名"));
    EXPECT_EQ(storedGroup(QStringLiteral("g-old"))->name.value(), QStringLiteral("新名"));

    page->pushSortPage();
    pump([&] { return container->router()->stack().size() == 3; });
    EXPECT_EQ(container->router()->currentRoute(), QString::fromLatin1(BookshelfContainerPage::kSortRoute));
    auto *nested = dynamic_cast<BookshelfNestedPage *>(container->router()->currentPage());
    ASSERT_NE(nested, nullptr);
    nested->backTitle()->button()->tap();
    // The return to two entries must be complete before the next push. Otherwise the wait for
    // three entries would hold at once, with the sort page still on top.
    pump([&] { return container->router()->stack().size() == 2; });
    page->pushBatchEditPage();
    pump([&] { return container->router()->stack().size() == 3; });
    EXPECT_EQ(container->router()->currentRoute(), QString::fromLatin1(BookshelfContainerPage::kBatchEditRoute));
}

TEST_F(BookshelfGroupPageTest, AGroupHiddenFromTheAuthorLoadsAsNone)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 1, QStringLiteral("g"));
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    ASSERT_EQ(cardIds(), QStringList{QStringLiteral("in")});
    hide(QStringLiteral("book_group"), QStringLiteral("g"));
    const quint64 before = page->logic()->shownGeneration();
    // hide() has already written the row, so the load that this notice sets off finds the group
    // hidden.
    ContentVisibilityPreferences::notify(true);
    reloaded(before);
    EXPECT_EQ(page->logic()->group(), nullptr);
    EXPECT_TRUE(cardIds().isEmpty());
    EXPECT_TRUE(page->backTitle()->title().isEmpty());
    EXPECT_FALSE(page->showsEmptyView()) << "no group: no \"暂无书籍\"";
    // What the author sees is the closed-off notice, not that empty page.
    ASSERT_NE(guard, nullptr) << "the group's page sits in its visibility guard";
    // The guard makes its own decision apart from the page's load, so it is waited for separately.
    ASSERT_TRUE(pump([&] { return !guard->showsChild(); }));
    EXPECT_EQ(guard->logic()->targetType(), QStringLiteral("book_group"));
    EXPECT_EQ(guard->logic()->targetId(), QStringLiteral("g"));
    EXPECT_TRUE(guard->closedOffPage()->isVisible());
    // The group's entries do nothing without a group.
    page->showRenameGroupDialog();
    page->showDissolveGroupDialog();
    page->pushSortPage();
    pump();
    // Neither dialog opened, and the stack still holds just the desk and the group, so no sort
    // page was pushed.
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    EXPECT_EQ(container->router()->stack().size(), 2);
}

TEST_F(BookshelfGroupPageTest, AGroupHiddenWhileItsPageIsOpenClosesOffAndGoesBackToTheDesk)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 1, QStringLiteral("g"));
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->showsChild()) << "a visible group shows its page";
    // The page's own back button still leaves through the guard.
    page->backTitle()->button()->tap();
    ASSERT_TRUE(pump([&] { return container->router()->stack().size() == 1; }));

    // Opens the group afresh in a new container, because the back button has removed the first
    // page; page and guard now point to the new widgets.
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    ASSERT_TRUE(guard->showsChild());
    hide(QStringLiteral("book_group"), QStringLiteral("g"));
    ContentVisibilityPreferences::notify(true);
    ASSERT_TRUE(pump([&] { return !guard->showsChild(); }));
    // "返回列表" goes back to the desk.
    guard->activateAction();
    EXPECT_TRUE(pump([&] { return container->router()->stack().size() == 1; }));
}

TEST_F(BookshelfGroupPageTest, ALoadEndingAfterTheAccountChangedIsDropped)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("mine"), QStringLiteral("我的"), 1, QStringLiteral("g"));
    ASSERT_NE(openGroup(QStringLiteral("g")), nullptr);
    seedBook(QStringLiteral("theirs"), QStringLiteral("别人的"), 2, QStringLiteral("g"));
    // The load starts under generation 0 and the next line makes it 1 before anything is pumped,
    // so its answer arrives for a session that has ended.
    page->logic()->reload();
    ++environment->generation; // logged out before the answer came
    pump();
    // "theirs" is already in the database and the pump has run until nothing was left, so its
    // absence from the grid shows that the late result was dropped rather than still on its way.
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("mine")});

    // A finished sync reloads the page.
    const quint64 before = page->logic()->shownGeneration();
    // This load begins and ends under generation 1, so it is accepted and brings in the book that
    // the dropped one had left out.
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    reloaded(before);
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("mine"), QStringLiteral("theirs")}));
}

} // namespace
