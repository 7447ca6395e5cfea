// The pages below the writing desk for a person to look at, in both appearances, each
// pushed over the desk in its page stack (none of the desk may show through):
// build/shots/bookshelf_<group|group_empty|sort_drag|batch|trash|move_group>_<light|dark>.png.

#include "bookshelf_fixture.h"

#include "data/local/content_visibility_preferences.h"
#include "pages/bookshelf/bookshelf_batch_edit_page.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_group_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/bookshelf_sort_page.h"
#include "pages/bookshelf/bookshelf_trash_page.h"
#include "pages/bookshelf/dialogs/move_group_dialog.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "pages/bookshelf/widgets/bookshelf_sort_grid_view.h"

#include <QLineEdit>
#include <QTest>

using namespace bookshelftest;

namespace {

// The fixture seeds one shelf, then builds a fresh container page per appearance, with the desk at
// the bottom of its stack. A nested page is pushed, waited for, photographed and popped before the
// next one, while the move dialog is opened over the trash page. The helpers share the container
// pointer, so it has to be set before a push or a pop. The pictures are the main result; the few
// expectations mainly guard the steps they depend on.
class BookshelfNestedScreens : public BookshelfTest {
protected:
    // Top-level sort numbers run from 1 to 8: five books first, then three groups. The books
    // inside the group count from 1 again.
    void seedShelf()
    {
        const QStringList names{QStringLiteral("长夜将明"), QStringLiteral("青衫烟雨录"), QStringLiteral("一二三四五六七八九十壹贰"),
                                QStringLiteral("星河尽头的来信"), QStringLiteral("山海不渡")};
        // Cover names are padded to two digits, so i = 0 to 4 gives 01, 03, 05, 07 and 09.
        for (int i = 0; i < names.size(); ++i)
            seedBook(QStringLiteral("b%1").arg(i), names[i], i + 1, {},
                     QStringLiteral("book_cover_%1").arg(i * 2 + 1, 2, 10, QLatin1Char('0')));
        seedGroup(QStringLiteral("g"), QStringLiteral("仙侠系列"), 6);
        seedGroup(QStringLiteral("empty"), QStringLiteral("空的分组"), 7);
        seedGroup(QStringLiteral("secret"), QStringLiteral("不公开的分组"), 8);
        // A hidden group would be left out of the desk, so the seeding ends by switching hidden
        // content on.
        hide(QStringLiteral("book_group"), QStringLiteral("secret"));
        for (int i = 0; i < 6; ++i)
            seedBook(QStringLiteral("g%1").arg(i), QStringLiteral("仙途第%1部").arg(i + 1), i + 1, QStringLiteral("g"),
                     QStringLiteral("book_cover_%1").arg(i + 3, 2, 10, QLatin1Char('0')));
        // The trash: deleted a while ago, the newest first.
        const qint64 now = core::Clock::instance().nowMs();
        const qint64 hour = 3600000;
        // The last age is seven days less 40 minutes, 167 hours and 20 minutes, which lies just
        // short of a full week.
        const QList<qint64> ages{2 * hour, 30 * hour, 4 * 24 * hour, 7 * 24 * hour - 40 * 60000};
        for (int i = 0; i < ages.size(); ++i) {
            const QString id = QStringLiteral("t%1").arg(i);
            seedBook(id, QStringLiteral("回收的书%1").arg(i + 1), 20 + i, {},
                     QStringLiteral("book_cover_%1").arg(i + 6, 2, 10, QLatin1Char('0')));
            // The deletion time is written directly, as now minus the age, so the trash holds a
            // spread of ages.
            run(TBBook(session()).rawUpdate(QStringLiteral("UPDATE book SET deletedAt=? WHERE id=?"),
                                            core::sqlArgs(now - ages[i], id)));
        }
        run(ContentVisibilityPreferences::setShowHidden(true));
    }
    // Grabbing paints the window, which lets visible covers ask for their images; the grabbed
    // picture is thrown away. Painting and waiting alternate because a later paint can ask for
    // more covers.
    void settleCovers()
    {
        for (int i = 0; i < 5; ++i) {
            window->grab();
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
    }
    QString suffix() const { return ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light"); }
    // The push runs detached and the page is found by polling the router, since the current page
    // can still be the desk at first. The result can be null if the page does not come up.
    template<typename P>
    P *push(const QString &route, const QString &argument)
    {
        core::spawnDetached(container->push(route, argument), QStringLiteral("screens"));
        // A group's page shows once its guard has found the group visible.
        pump([&] {
            P *page = shownPage<P>(container->router()->currentPage());
            return page && page->isVisible();
        });
        return shownPage<P>(container->router()->currentPage());
    }
    // The dialog is closed before the stack is unwound. This also runs when no move dialog is
    // open. A stack of one page means that just the desk is left.
    void popAll()
    {
        DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag)).close();
        pump([] { return DialogLayer::dialogs().isEmpty(); });
        container->popToDesk();
        pump([&] { return container->router()->stack().size() == 1; });
    }

    BookshelfContainerPage *container = nullptr;
};

TEST_F(BookshelfNestedScreens, GroupSortBatchTrashAndMoveDialog)
{
    // Seeding stays outside the loop, because a second round would insert the same ids again.
    seedShelf();
    for (bool dark : {false, true}) {
        // The theme is settled before the widgets are built, and suffix() reads it later for the
        // file names.
        settleTheme(dark);
        container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        ASSERT_TRUE(pump([&] { return container->workspace()->bookshelfPage()->logic()->shownGeneration() > 0; }));
        settleCovers();

        auto *group = push<BookshelfGroupPage>(QStringLiteral("/bookGroup"), QStringLiteral("g"));
        ASSERT_NE(group, nullptr);
        pump([&] { return group->logic()->hasLoaded(); });
        group->grid()->setHoveredCell(1);
        settleCovers();
        shoot(QStringLiteral("bookshelf_group_") + suffix());
        popAll();

        auto *empty = push<BookshelfGroupPage>(QStringLiteral("/bookGroup"), QStringLiteral("empty"));
        // Waiting for the load matters here: a group not yet read has no books to show either.
        pump([&] { return empty->logic()->hasLoaded(); });
        shoot(QStringLiteral("bookshelf_group_empty_") + suffix());
        EXPECT_TRUE(empty->showsEmptyView());
        popAll();

        auto *sort = push<BookshelfSortPage>(QStringLiteral("/bookSort"), QString());
        pump([&] { return sort->logic()->items().size() > 0; });
        settleCovers();
        BookshelfSortGridView *grid = sort->grid();
        grid->pressAt(grid->cardRectOfCell(3).center());
        // The offset keeps the dragged card from lying squarely on cell 1, so the picture shows it
        // in motion.
        grid->moveTo(grid->cardRectOfCell(1).center() + QPointF(18, 12));
        shoot(QStringLiteral("bookshelf_sort_drag_") + suffix());
        // The drag is cancelled, not dropped, so the picture does not depend on a finished
        // reorder.
        grid->cancelDrag();
        popAll();

        auto *batch = push<BookshelfBatchEditPage>(QStringLiteral("/bookBatchEdit"), QString());
        pump([&] { return batch->logic()->hasLoaded(); });
        // Picking the first and third books leaves an unselected one between them for comparison.
        batch->logic()->toggleSelection(batch->logic()->books()[0]);
        batch->logic()->toggleSelection(batch->logic()->books()[2]);
        settleCovers();
        shoot(QStringLiteral("bookshelf_batch_") + suffix());
        popAll();

        auto *trash = push<BookshelfTrashPage>(QStringLiteral("/bookTrash"), QString());
        pump([&] { return trash->logic()->hasLoaded(); });
        trash->grid()->setHoveredCell(0);
        settleCovers();
        shoot(QStringLiteral("bookshelf_trash_") + suffix());

        // The trash page is not popped first, so it is the background of the dialog.
        MoveGroupDialog dialog;
        dialog.environment = environment;
        dialog.show();
        pump([] {
            const DialogHandle h = DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag));
            auto *panel = h.content() ? dynamic_cast<MoveGroupPanel *>(h.content()->findChild<QWidget *>(QStringLiteral("moveGroupPanel")))
                                      : nullptr;
            return panel && panel->model()->hasLoaded();
        });
        auto *panel = dynamic_cast<MoveGroupPanel *>(
            DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag)).content()->findChild<QWidget *>(QStringLiteral("moveGroupPanel")));
        ASSERT_NE(panel, nullptr);
        // A chosen row and a filled name field appear in one picture; nothing is confirmed.
        panel->model()->select(1);
        panel->nameField()->setText(QStringLiteral("新的分组"));
        shoot(QStringLiteral("bookshelf_move_group_") + suffix());
        popAll();

        // The host gets another page before the container is deleted, so it is not left showing a
        // destroyed one.
        host->setPage(new QWidget);
        delete container;
        container = nullptr;
        pump();
    }
    settleTheme(false);
    // This picture is the last of the dark round, so it is taken just before the loop ends.
    EXPECT_TRUE(QFile::exists(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/bookshelf_move_group_dark.png")));
}

} // namespace
