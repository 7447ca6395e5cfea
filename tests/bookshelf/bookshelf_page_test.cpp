// The bookshelf page on a real database: what the grid lists and in which order, the
// operations of its menus, opening books, account changes and identity repairs.

#include "bookshelf_fixture.h"

#include "data/local/content_visibility_preferences.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "main/root_app.h"
#include "pages/book/export/export_book_dialog.h"
#include "pages/book/export/export_book_logic.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QTest>

using namespace bookshelftest;

namespace {

// These tests seed database rows, show the page and compare its loaded cards with what the tables
// hold. Loads are asynchronous, so a test notes the load generation before an action and then
// waits for a later one to be shown. Expectations on cards read the page's logic, while storedBook
// and storedGroup read the rows back to check what was written. An account switch is played by
// raising the environment's generation while work is under way.
class BookshelfPageTest : public BookshelfTest {
protected:
    // Rows are normally seeded before this call, since it returns after waiting for the first
    // load. A test whose first load must fail builds the page itself, because hasLoaded() is not
    // what it waits for.
    BookshelfPage *showPage()
    {
        BookshelfPage::Options options;
        options.environment = environment;
        options.pushNested = [this](QString route, QString argument) -> QCoro::Task<> {
            pushed << route + QLatin1Char('|') + argument;
            co_return;
        };
        page = new BookshelfPage(options);
        host->setPage(page);
        page->show();
        pump([&] { return page->logic()->hasLoaded(); });
        return page;
    }
    // Waits for the next load to show.
    void reloaded(quint64 before)
    {
        // The caller passes the load generation taken before its action. With before = 3, a load
        // numbered 3 that is still on its way does not end the wait, but number 4 does. Running
        // out of time is not reported here; the expectations that follow show it.
        pump([&] { return page->logic()->shownGeneration() > before; });
    }
    // Ids come back in card order. A shelf item is either a book or a group, and the visitor works
    // for both because both carry an id.
    QStringList shelfIds() const
    {
        QStringList ids;
        for (const ShelfItem &item : page->logic()->shelfItems())
            ids << std::visit([](const auto &r) { return r->id.value(); }, item);
        return ids;
    }
    // Searches top-level cards only: a book inside a group is not found here and has to be reached
    // through the group's bookList. Gives null when nothing matches.
    BookEntityPtr book(const QString &id) const
    {
        for (const ShelfItem &item : page->logic()->shelfItems())
            if (const auto *b = std::get_if<BookEntityPtr>(&item); b && (*b)->id.value() == id) return *b;
        return nullptr;
    }
    // Returns the loaded entity, not a fresh database row, so a change written behind the page's
    // back is not visible in it.
    GroupEntityPtr group(const QString &id) const
    {
        for (const GroupEntityPtr &g : page->logic()->groupList())
            if (g->id.value() == id) return g;
        return nullptr;
    }

    BookshelfPage *page = nullptr;
    QStringList pushed;
};

TEST_F(BookshelfPageTest, TopLevelListsBooksAndGroupsBySortWithOrphansOnTop)
{
    seedBook(QStringLiteral("first"), QStringLiteral("第一本"), 1);
    seedGroup(QStringLiteral("g"), QStringLiteral("都市"), 2);
    // Shares number 2 with the group above, so no order between the two may be relied on.
    seedBook(QStringLiteral("tie"), QStringLiteral("同号"), 2);
    seedBook(QStringLiteral("inG"), QStringLiteral("组内"), 1, QStringLiteral("g"));
    seedGroup(QStringLiteral("erased"), QStringLiteral("已抹去"), 3);
    // The group's row stays in the table but counts as erased, so its book has to surface at the
    // top level instead of vanishing with it.
    run(TBGroup(session()).rawUpdate(QStringLiteral("UPDATE book_group SET expunged=1 WHERE id='erased'")));
    seedBook(QStringLiteral("orphan"), QStringLiteral("无家可归"), 4, QStringLiteral("erased"));
    // The second kind of orphan: its group id matches no row at all.
    seedBook(QStringLiteral("missing"), QStringLiteral("组不存在"), 5, QStringLiteral("nowhere"));
    seedBook(QStringLiteral("trashed"), QStringLiteral("回收站"), 6);
    run(TBBook(session()).softDeleteBook(QStringLiteral("trashed")));
    seedBook(QStringLiteral("erasedInG"), QStringLiteral("组内已抹去"), 2, QStringLiteral("g"));
    run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET expunged=1 WHERE id='erasedInG'")));

    showPage();
    const QStringList ids = shelfIds();
    // The five are first, tie, g, orphan and missing. The trashed book and the erased group are
    // left out, and inG is listed inside its group.
    ASSERT_EQ(ids.size(), 5) << ids.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(ids[0], QStringLiteral("first"));
    EXPECT_EQ(QSet<QString>({ids[1], ids[2]}), QSet<QString>({QStringLiteral("tie"), QStringLiteral("g")}))
        << "equal sorts are adjacent, in either order";
    EXPECT_EQ(ids.mid(3), (QStringList{QStringLiteral("orphan"), QStringLiteral("missing")}));
    ASSERT_TRUE(group(QStringLiteral("g")));
    ASSERT_EQ(group(QStringLiteral("g"))->bookList.size(), 1);
    EXPECT_EQ(group(QStringLiteral("g"))->bookList[0]->id.value(), QStringLiteral("inG"));

    // The grid shows them after the new-book card, which the preference can take away.
    EXPECT_TRUE(page->grid()->showsCreateCard());
    // Five items and the new-book card make six cells.
    EXPECT_EQ(page->grid()->cellCount(), 6);
    // The preference is stored before the event is fired, so a page answering the event finds the
    // new value.
    run(BookshelfSettingUtil::setShowCreateBookEntry(false));
    eventBus.fire(BookshelfCreateEntryChangedEvent{});
    pump();
    EXPECT_FALSE(page->grid()->showsCreateCard());
    // Without the new-book card the items move up by one, and cell 0 holds the first book.
    ASSERT_TRUE(page->grid()->itemOfCell(0));
    EXPECT_EQ(std::get<BookEntityPtr>(*page->grid()->itemOfCell(0))->id.value(), QStringLiteral("first"));
}

TEST_F(BookshelfPageTest, HiddenContentFollowsTheShowHiddenSwitch)
{
    seedBook(QStringLiteral("shown"), QStringLiteral("可见"), 1);
    seedBook(QStringLiteral("own"), QStringLiteral("自己隐藏"), 2);
    seedGroup(QStringLiteral("hg"), QStringLiteral("隐藏组"), 3);
    // This book has no hidden mark of its own; it disappears because its group is hidden.
    seedBook(QStringLiteral("viaGroup"), QStringLiteral("随组"), 1, QStringLiteral("hg"));
    hide(QStringLiteral("book"), QStringLiteral("own"));
    hide(QStringLiteral("book_group"), QStringLiteral("hg"));

    showPage();
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("shown")});

    const quint64 before = page->logic()->loadGeneration();
    // No event is fired by the test: changing the switch is enough to make the page load again.
    run(ContentVisibilityPreferences::setShowHidden(true));
    reloaded(before);
    EXPECT_EQ(shelfIds(), (QStringList{QStringLiteral("shown"), QStringLiteral("own"), QStringLiteral("hg")}));
    EXPECT_TRUE(book(QStringLiteral("own"))->visibilityHidden);
    ASSERT_TRUE(group(QStringLiteral("hg")));
    EXPECT_TRUE(group(QStringLiteral("hg"))->visibilityHidden);
    ASSERT_EQ(group(QStringLiteral("hg"))->bookList.size(), 1);
    // Hiding through the group has its own flag on the book, apart from the visibilityHidden flag
    // checked on the book hidden by itself.
    EXPECT_TRUE(group(QStringLiteral("hg"))->bookList[0]->groupVisibilityHidden);
}

TEST_F(BookshelfPageTest, OpeningABookGoesToTheEditorUnlessItIsOpenAlready)
{
    seedBook(QStringLiteral("b"), QStringLiteral("要写的书"), 1);
    showPage();

    // The environment reports this as the current route, which is what decides between opening the
    // editor and just reloading.
    environment->route = QString::fromLatin1(BookshelfEnvironment::kEditorRoute);
    quint64 before = page->logic()->loadGeneration();
    page->tapItem(book(QStringLiteral("b")));
    reloaded(before);
    EXPECT_TRUE(environment->openedBooks.isEmpty()) << "the editor is the current route: only a reload";

    environment->route = QStringLiteral("/");
    // Holding the editor keeps the opening unfinished, so the test can look at the page while the
    // author is still writing. The reload is due once the editor is released.
    environment->holdEditor = true;
    before = page->logic()->loadGeneration();
    page->tapItem(book(QStringLiteral("b")));
    pump([&] { return !environment->openedBooks.isEmpty(); });
    EXPECT_EQ(environment->openedBooks, QStringList{QStringLiteral("b")});
    // One more turn of the event loop gives an unwanted reload the chance to show up.
    pump();
    EXPECT_EQ(page->logic()->loadGeneration(), before) << "no reload while the author writes";
    *environment->editorReleased = true;
    reloaded(before);

    // Trashed meanwhile, or while local content may not open: nothing opens.
    run(TBBook(session()).softDeleteBook(QStringLiteral("b")));
    environment->openedBooks.clear();
    // The logic is called with the id directly, so the check does not depend on a card that may be
    // gone. The book is read from the database at this moment and found in the trash.
    run(page->logic()->openBook(QStringLiteral("b")));
    environment->canOpen = false;
    // A healthy book is used here, so the canOpen switch is the one reason left for not opening
    // it.
    seedBook(QStringLiteral("c"), QStringLiteral("另一本"), 2);
    run(page->logic()->openBook(QStringLiteral("c")));
    EXPECT_TRUE(environment->openedBooks.isEmpty());
}

TEST_F(BookshelfPageTest, AnAccountChangeDuringTheBookReadOpensNothing)
{
    seedBook(QStringLiteral("b"), QStringLiteral("书"), 1);
    showPage();
    // Started detached so the opening is still waiting for its read when the next line changes the
    // account. Running it to the end first would open the book before the switch.
    core::spawnDetached(page->logic()->openBook(QStringLiteral("b")), QStringLiteral("test"));
    ++environment->generation; // the account changed while the book was read
    pump();
    EXPECT_TRUE(environment->openedBooks.isEmpty());
}

// The steps build on each other: the numbers expected for the move, the dissolved group and the
// new group follow from the rows left by the steps before.
TEST_F(BookshelfPageTest, DeleteMoveRenameDissolveAndCreate)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    seedGroup(QStringLiteral("g"), QStringLiteral("分组"), 3);
    seedBook(QStringLiteral("inG"), QStringLiteral("组内"), 7, QStringLiteral("g"));
    // The group starts without a dirty mark, so a later 0 proves that renaming to the same name
    // wrote nothing.
    markClean(QStringLiteral("book_group"), QStringLiteral("g"));
    showPage();

    // Deleting through the menu's confirmation.
    const QList<CustomPopoverMenuItem> items = page->bookMenuItems(book(QStringLiteral("a")));
    QStringList titles;
    for (const auto &item : items) titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("修改信息"), QStringLiteral("移动分组"), QStringLiteral("导出书籍"),
                                   QStringLiteral("隐藏书籍"), QStringLiteral("删除书籍")}));
    EXPECT_EQ(items.last().color, ThemeUtil::errorColor());
    quint64 before = page->logic()->loadGeneration();
    page->showDeleteBookDialog(book(QStringLiteral("a")));
    pump();
    ASSERT_EQ(DialogLayer::dialogs().size(), 1);
    // The confirming button is taken as the last one in the dialog, so this depends on the order
    // of the buttons.
    auto *confirmButton = DialogLayer::dialogs().last().content()->findChildren<StandardDialogButton *>().last();
    QTest::mouseClick(confirmButton, Qt::LeftButton);
    reloaded(before);
    EXPECT_FALSE(shelfIds().contains(QStringLiteral("a")));
    // The row is still there with a deletion time, so deleting from the menu does not remove the
    // book from the table.
    EXPECT_GT(storedBook(QStringLiteral("a"))->deletedAt, 0) << "in the trash";

    // Moving into the group puts the book after the group's last one.
    before = page->logic()->loadGeneration();
    run(page->logic()->moveBookToGroup(QStringLiteral("b"), QStringLiteral("g")));
    reloaded(before);
    EXPECT_EQ(storedBook(QStringLiteral("b"))->groupId, QStringLiteral("g"));
    // The last book in the group has number 7, so the moved one gets 8; its old number 2 is given
    // up.
    EXPECT_EQ(storedBook(QStringLiteral("b"))->sort, 8);
    EXPECT_EQ(group(QStringLiteral("g"))->bookList.size(), 2);

    // Renaming to the same name writes nothing; another name marks the group.
    run(page->logic()->renameGroup(QStringLiteral("g"), QStringLiteral(" 分组 ")));
    EXPECT_EQ(storedGroup(QStringLiteral("g"))->dirty, 0);
    EXPECT_EQ(storedGroup(QStringLiteral("g"))->updatedAt, 1);
    run(page->logic()->renameGroup(QStringLiteral("g"), QStringLiteral(" 新分组 ")));
    EXPECT_EQ(storedGroup(QStringLiteral("g"))->name.value(), QStringLiteral("新分组"));
    EXPECT_EQ(storedGroup(QStringLiteral("g"))->dirty, 1);

    // Dissolving brings the group's books back to the top level by their numbers.
    before = page->logic()->loadGeneration();
    // The books keep their numbers 7 and 8 on the way out, which puts inG before b.
    run(page->logic()->dissolveGroup(*group(QStringLiteral("g"))));
    reloaded(before);
    EXPECT_EQ(shelfIds(), (QStringList{QStringLiteral("inG"), QStringLiteral("b")}));
    EXPECT_TRUE(page->logic()->groupList().isEmpty());

    // A new group is the last card.
    before = page->logic()->loadGeneration();
    run(page->logic()->createGroup(QStringLiteral("新建的组")));
    reloaded(before);
    ASSERT_EQ(page->logic()->groupList().size(), 1);
    // The highest number at the top level is now 8, from book b, so the new group gets 9.
    EXPECT_EQ(page->logic()->groupList()[0]->sort, 9);
    EXPECT_EQ(shelfIds().last(), page->logic()->groupList()[0]->id.value());
}

TEST_F(BookshelfPageTest, MovingAStaleRecordKeepsWhatAPullBroughtMeanwhile)
{
    seedBook(QStringLiteral("b"), QStringLiteral("旧名"), 1);
    seedGroup(QStringLiteral("g"), QStringLiteral("分组"), 2);
    showPage();
    // A pull renames the book after the grid loaded it.
    run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET name='拉下来的新名', recentChapterId='c1' WHERE id='b'")));
    // Only the id is handed over, so the move has to work from the stored row. Writing the loaded
    // entity back whole would restore the old name.
    run(page->logic()->moveBookToGroup(book(QStringLiteral("b"))->id.value(), QStringLiteral("g")));
    const auto stored = storedBook(QStringLiteral("b"));
    EXPECT_EQ(stored->name.value(), QStringLiteral("拉下来的新名"));
    EXPECT_EQ(stored->recentChapterId, QStringLiteral("c1"));
    EXPECT_EQ(stored->groupId, QStringLiteral("g"));
    // The move still has to mark the book as changed, even though the other new values came from
    // the pull.
    EXPECT_EQ(stored->dirty, 1);
}

TEST_F(BookshelfPageTest, LoginReloadsAndSyncsLogoutReloads)
{
    showPage();
    quint64 before = page->logic()->loadGeneration();
    eventBus.fire(LoginSuccessEvent{});
    reloaded(before);
    // The count is read after the reload was shown, so a login is expected to do both.
    EXPECT_EQ(environment->loginSyncs, 1);
    before = page->logic()->loadGeneration();
    eventBus.fire(LogoutSuccessEvent{});
    reloaded(before);
    EXPECT_EQ(environment->loginSyncs, 1) << "only a login syncs";
    before = page->logic()->loadGeneration();
    eventBus.fire(ContentVisibilityChangedEvent(false));
    // Nothing is awaited here because no load should start; the turn of the loop only gives a
    // wrong one time to begin.
    pump();
    EXPECT_EQ(page->logic()->loadGeneration(), before) << "a change that shows nothing new";
}

TEST_F(BookshelfPageTest, ALoadAnsweredAfterAnAccountSwitchIsDropped)
{
    seedBook(QStringLiteral("mine"), QStringLiteral("我的书"), 1);
    showPage();
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("mine")});
    // Added after the first load, so the list can tell an old answer from a new one: one id means
    // the new answer was dropped.
    seedBook(QStringLiteral("theirs"), QStringLiteral("别人的书"), 2);
    page->logic()->reload();
    // The reload above has started under the old generation, and its answer arrives during the
    // pump under the new one.
    ++environment->generation; // switched before the answer came
    pump();
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("mine")});
    // A newer load wins over an older one.
    page->logic()->reload();
    // This reload starts after the switch, so its answer belongs to the current account and brings
    // both books.
    pump([&] { return shelfIds().size() == 2; });
    EXPECT_EQ(shelfIds().size(), 2);
}

TEST_F(BookshelfPageTest, AFailedLoadIsToldAndTheCardsStay)
{
    seedBook(QStringLiteral("b"), QStringLiteral("书"), 1);
    showPage();
    // With this table renamed the load fails, while the book rows themselves stay intact. The
    // table gets its name back at the end of the test.
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume RENAME TO book_volume_away")));
    page->logic()->reload();
    pump([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QString::fromUtf8(BookshelfLogic::kLoadFailed));
    // The cards from the last good load remain, so a failure does not look like an emptied shelf.
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("b")});
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume_away RENAME TO book_volume")));
}

TEST_F(BookshelfPageTest, AFirstLoadThatFailedIsNeverAnEmptyDeskAndReloadsOnRequest)
{
    seedBook(QStringLiteral("b"), QStringLiteral("书"), 1);
    // The table is taken away before the page exists, so there are no earlier cards to fall back
    // on.
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume RENAME TO book_volume_away")));
    // The page is built here because showPage() waits for a successful load. No nested navigation
    // is set, as this test does not leave the desk.
    BookshelfPage::Options options;
    options.environment = environment;
    page = new BookshelfPage(options);
    host->setPage(page);
    page->show();
    pump([&] { return page->logic()->loadFailed(); });
    ASSERT_TRUE(page->logic()->loadFailed());
    // An empty list alone would look like a desk without books; the failed state and the visible
    // line tell the two apart.
    EXPECT_TRUE(shelfIds().isEmpty());
    EXPECT_TRUE(page->unreadLine()->isVisible()) << "the desk says its books were not read";

    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume_away RENAME TO book_volume")));
    // The table is back before the reload control is tapped, so this one tap is enough to recover.
    page->reloadControl()->tap();
    pump([&] { return page->logic()->hasLoaded(); });
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(page->logic()->loadFailed());
    EXPECT_FALSE(page->unreadLine()->isVisible());

    // A later failure keeps the cards and tells it by a toast only.
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume RENAME TO book_volume_away")));
    page->logic()->reload();
    pump([&] { return !toastText().isEmpty(); });
    // The line belongs to a desk that was never read. After one good load it stays hidden even
    // when a later load fails.
    EXPECT_FALSE(page->unreadLine()->isVisible());
    EXPECT_EQ(shelfIds(), QStringList{QStringLiteral("b")});
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume_away RENAME TO book_volume")));
}

TEST_F(BookshelfPageTest, AnAccountSessionChangeReadsTheDeskAgain)
{
    seedBook(QStringLiteral("b"), QStringLiteral("书"), 1);
    showPage();
    const quint64 before = page->logic()->loadGeneration();
    // The event carries the current generation, so it announces a session that is still valid.
    eventBus.fire(AccountSessionChangedEvent(environment->generation));
    // This waits for a load to start, not for its answer to be shown.
    pump([&] { return page->logic()->loadGeneration() > before; });
    EXPECT_GT(page->logic()->loadGeneration(), before);
}

TEST_F(BookshelfPageTest, IdentityRepairsRewriteTheLoadedIds)
{
    seedGroup(QStringLiteral("g-old"), QStringLiteral("组"), 1);
    seedBook(QStringLiteral("b-old"), QStringLiteral("书"), 2);
    seedBook(QStringLiteral("in"), QStringLiteral("组内"), 1, QStringLiteral("g-old"));
    showPage();
    // The page has to register the handler when it is set up; the test then calls it directly in
    // place of a sync.
    ASSERT_TRUE(environment->repairHandler);
    const quint64 before = page->logic()->loadGeneration();
    // The result maps old ids to new ones by kind. The kind for groups is "group" here, although
    // their table is called book_group.
    environment->repairHandler(SyncIdentityRepairResult({{QStringLiteral("book"), {{QStringLiteral("b-old"), QStringLiteral("b-new")}}},
                                                         {QStringLiteral("group"), {{QStringLiteral("g-old"), QStringLiteral("g-new")}}}}));
    EXPECT_EQ(page->logic()->loadGeneration(), before) << "nothing is read";
    // The ids change in the loaded cards themselves, and the order stays as it was.
    EXPECT_EQ(shelfIds(), (QStringList{QStringLiteral("g-new"), QStringLiteral("b-new")}));
    // The book inside the group must follow too, or its groupId would point to an id that no
    // longer exists among the loaded groups.
    EXPECT_EQ(group(QStringLiteral("g-new"))->bookList[0]->groupId, QStringLiteral("g-new"));
}

TEST_F(BookshelfPageTest, MenusOfThePageAndOfAGroup)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    showPage();
    QStringList titles;
    for (const auto &item : page->moreMenuItems()) titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("新建书籍"), QStringLiteral("新建分组"), QStringLiteral("显示隐藏"),
                                   QStringLiteral("全局搜索"), QStringLiteral("作品排序"), QStringLiteral("批量操作"),
                                   QStringLiteral("导入书籍"), QStringLiteral("书籍回收")}));
    titles.clear();
    for (const auto &item : page->groupMenuItems(group(QStringLiteral("g")))) titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("修改分组"), QStringLiteral("隐藏分组"), QStringLiteral("解散分组")}));

    // Nested pages get the empty text for the top level, a group its id; each return reloads.
    const quint64 before = page->logic()->loadGeneration();
    // Entries are picked by position: index 4 is "作品排序", and index 6, used below, is "导入书籍". A new
    // entry placed before them moves both.
    page->moreMenuItems()[4].onTap();
    page->tapItem(group(QStringLiteral("g")));
    // Two visits mean two reloads. With before = 1 they are numbers 2 and 3, and waiting past
    // before + 1 holds out for the second.
    reloaded(before + 1);
    EXPECT_EQ(pushed, (QStringList{QStringLiteral("/bookSort|"), QStringLiteral("/bookGroup|g")}));

    // "导入书籍" asks for a file (cancelled here: nothing happens).
    page->moreMenuItems()[6].onTap();
    pump([&] { return files->openAsks == 1; });
    // A further turn after the file question lets a wrong toast appear before the check that there
    // is none.
    pump();
    EXPECT_EQ(files->openAsks, 1);
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(BookshelfPageTest, SyncControlsShowOnlyWhileTheWorkspaceIsActive)
{
    showPage();
    // A page just shown counts as active without a call to setActive().
    EXPECT_NE(page->syncControls(), nullptr);
    page->setActive(false);
    EXPECT_EQ(page->syncControls(), nullptr);
    page->setActive(true);
    EXPECT_NE(page->syncControls(), nullptr);
}

TEST_F(BookshelfPageTest, TheBookMenuExportsThatBook)
{
    seedBook(QStringLiteral("a"), QStringLiteral("甲"), 1);
    seedBook(QStringLiteral("b"), QStringLiteral("乙"), 2);
    showPage();
    // The running app's wiring: the root installs the export dialog.
    appmain::RootApp::installRootNavigation();
    // The entry is found by its title, so this test does not depend on its place in the menu.
    for (const auto &item : page->bookMenuItems(book(QStringLiteral("b"))))
        if (item.title == QStringLiteral("导出书籍")) item.onTap();
    pump();
    ASSERT_EQ(DialogLayer::dialogs().size(), 1);
    const DialogHandle dialog = DialogLayer::dialogs().last();
    EXPECT_TRUE(dialog.tag().startsWith(QStringLiteral("book-export-")));
    // The panel is looked up by object name as a plain widget and then cast, so a wrong type fails
    // the check below instead of being used.
    auto *panel = dynamic_cast<ExportBookPanel *>(dialog.content()->findChild<QWidget *>(QStringLiteral("exportBookPanel")));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->logic()->mode(), ExportMode::book);
    // Book b is the second on the shelf, so a dialog that simply took the first book would be
    // noticed.
    EXPECT_EQ(panel->logic()->book().id.value(), QStringLiteral("b"));
    EXPECT_EQ(panel->logic()->fileName(), QStringLiteral("乙"));
    // The dialog is dismissed before the hooks it was opened through are taken away.
    run(DialogLayer::dismissAll(false));
    // The exporter and the root navigation are static and outlive this fixture, so both are
    // cleared to keep them from reaching later tests.
    BookshelfEnvironment::setBookExporter(nullptr);
    BookshelfEnvironment::setRootNavigation({});
}

} // namespace
