// Screens of visibility in both appearances, saved to build/shots/visibility_*.png for a
// person to look at: the closed-off page (waiting, ready, failed), covers and titles
// with badges, the batch button on and off, the bookshelf's book menu and the three
// visibility menus.

#include "visibility_screen_support.h"

#include "core/clock.h"
#include "data/local/content_visibility_preferences.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "widget/visibility/content_visibility_guard.h"
#include "widget/visibility/content_visibility_marks.h"
#include "widget/visibility/content_visibility_menus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using visibilitytest::VisibilityScreenTest;

namespace {

// Builds real pages and widgets in the test window, lets them settle and saves a picture of each
// state, once in light and once in dark. Each test prepares its database rows before the loop and
// then, for every appearance, switches the theme, builds its widgets anew, takes the shots and
// deletes the widgets. The assertions check that the state to be pictured was really reached; how
// it looks is left to the person viewing. Dialogs live in a layer of their own and not in the
// page, so they are cleared between shots.
class VisibilityScreens : public VisibilityScreenTest {
protected:
    static QString theme(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

    ContentVisibilityGuard *showGuard(const QString &type, const QString &id)
    {
        // The guard itself becomes the page and is returned before its first answer, which lets a
        // test swap the query before it pumps.
        auto *g = new ContentVisibilityGuard(type, id, new QLabel(QStringLiteral("编辑器")));
        host->setPage(g);
        return g;
    }
    // A book made in memory, with both hidden flags set by hand; no database row stands behind it.
    static BookEntityPtr cover(const QString &id, const QString &name, bool own, bool viaGroup)
    {
        auto book = std::make_shared<BookEntity>();
        book->id = id;
        book->name = name;
        book->author = QStringLiteral("青衫");
        book->coverPreset = QStringLiteral("book_cover_03");
        book->visibilityHidden = own;
        book->groupVisibilityHidden = viaGroup;
        return book;
    }
    void showMenu(const QList<CustomPopoverMenuItem> &items, QWidget *anchor)
    {
        CustomPopoverMenu menu;
        menu.items = items;
        menu.anchorContext = anchor;
        menu.autoWidth = true;
        menu.show();
        // Lets the menu open fully before a shot is taken.
        pump();
    }
};

} // namespace

TEST_F(VisibilityScreens, TheClosedOffPageWaitingReadyAndFailed)
{
    addBook(QStringLiteral("hidden"));
    setHidden(QStringLiteral("book"), QStringLiteral("hidden"), true);
    for (const bool dark : {false, true}) {
        settleTheme(dark);

        // Waiting for its first answer: only the way back.
        ContentVisibilityGuard *waiting = showGuard(QStringLiteral("book"), QStringLiteral("hidden"));
        // The lambda captures nothing, so its coroutine can safely outlast the guard that started
        // it. The 60,000 ms delay is far above pump()'s default limit of 10,000, which keeps the
        // guard waiting through the shot.
        waiting->logic()->query = [](QString, QString) -> QCoro::Task<bool> {
            QCoro::Task<> never = core::Scheduler::instance().delay(60'000);
            co_await std::move(never);
            co_return false;
        };
        // The guard has already begun a check with the real query. Starting another makes the held
        // one the latest, so the real answer is dropped and the page stays in its waiting state.
        waiting->logic()->check();
        pump();
        EXPECT_FALSE(waiting->logic()->isReady());
        EXPECT_FALSE(waiting->showsChild());
        shoot(QStringLiteral("visibility_closed_off_waiting_") + theme(dark));
        // Deleted while its check is still held; the delay is then run out so that it does not
        // reach into the next state's shots.
        delete waiting;
        vt->advance(60'000); // the held check ends, unheard

        // The real query now runs: the book is hidden and the show-hidden switch is off, so the
        // answer comes and the page stays closed.
        ContentVisibilityGuard *ready = showGuard(QStringLiteral("book"), QStringLiteral("hidden"));
        pump([ready] { return ready->logic()->isReady(); });
        EXPECT_FALSE(ready->showsChild());
        shoot(QStringLiteral("visibility_closed_off_ready_") + theme(dark));
        delete ready;

        // "chapter" is not a supported target type, so the check ends in an error, which still
        // counts as ready.
        ContentVisibilityGuard *failed = showGuard(QStringLiteral("chapter"), QStringLiteral("c"));
        pump([failed] { return failed->logic()->isReady(); });
        EXPECT_FALSE(failed->logic()->error().isEmpty());
        shoot(QStringLiteral("visibility_closed_off_error_") + theme(dark));
        delete failed;
    }
}

TEST_F(VisibilityScreens, CoversTitlesBadgesAndTheBatchButton)
{
    for (const bool dark : {false, true}) {
        settleTheme(dark);
        // Rebuilt for each appearance because colours such as the page background are read while
        // the page is being built.
        auto *page = new QWidget;
        // A plain QWidget does not paint its palette's window colour without this.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        page->setPalette(palette);
        auto *row = new QHBoxLayout(page);
        auto *grid = new BookshelfGridView;
        // Three cases side by side: hidden through the group alone, hidden on its own as well as
        // through the group, and not hidden.
        grid->setItems({cover(QStringLiteral("a"), QStringLiteral("随组隐藏的书"), false, true),
                        cover(QStringLiteral("b"), QStringLiteral("单独隐藏的书"), true, true),
                        cover(QStringLiteral("c"), QStringLiteral("看得见的书"), false, false)},
                       false);
        row->addWidget(grid, 3);
        auto *column = new QVBoxLayout;
        ContentVisibilityTitle::Style style{ThemeUtil::uiFont(15, QFont::Medium), std::nullopt};
        column->addWidget(new ContentVisibilityTitle(QStringLiteral("都市修仙录"), QStringLiteral("已隐藏"), style));
        auto *narrow = new ContentVisibilityTitle(QStringLiteral("一个很长很长很长很长很长的分组名称"),
                                                  QStringLiteral("已隐藏"), style);
        // Too narrow for the long name plus its badge, which forces the title to be cut.
        narrow->setFixedWidth(160);
        column->addWidget(narrow);
        column->addWidget(new ContentVisibilityTitle(QStringLiteral("没有隐藏的分组"), QString(), style));
        auto *thumb = new QLabel;
        thumb->setFixedSize(120, 90);
        thumb->setStyleSheet(QStringLiteral("background:#8aa6c1;border-radius:6px;"));
        auto *badged = new ContentVisibilityBadge(QStringLiteral("已隐藏"), thumb);
        badged->setFixedSize(120, 90);
        column->addWidget(badged);
        // A badge with nothing under it, unlike the one above that wraps the thumbnail.
        column->addWidget(new ContentVisibilityBadge(QStringLiteral("随组隐藏")), 0, Qt::AlignLeft);
        auto *on = new ContentVisibilityBatchButton(QStringLiteral("book"), {QStringLiteral("a")});
        // An empty selection gives the button its off state.
        auto *off = new ContentVisibilityBatchButton(QStringLiteral("book"), {});
        column->addWidget(on, 0, Qt::AlignLeft);
        column->addWidget(off, 0, Qt::AlignLeft);
        column->addStretch(1);
        row->addLayout(column, 2);
        host->setPage(page);
        // The shortened title exists only after the layout has run, so this comes before the size
        // comparison.
        pump();
        EXPECT_LT(narrow->shownTitle().size(), narrow->title().size()) << "a long title shrinks, the badge stays";
        shoot(QStringLiteral("visibility_marks_") + theme(dark));

        on->activate();
        pump();
        shoot(QStringLiteral("visibility_batch_menu_") + theme(dark));
        // The open menu belongs to a button on this page, so it is closed before the page is
        // deleted.
        clearDialogs();
        delete page;
    }
}

TEST_F(VisibilityScreens, TheBookshelfMenusWithTheirVisibilityItems)
{
    addBook(QStringLiteral("b1"));
    addBook(QStringLiteral("refused"));
    setHidden(QStringLiteral("book"), QStringLiteral("refused"), true);
    // The statement has no condition, but "refused" is the only row: "b1" was never given a
    // setting.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='forbidden'"));
    for (const bool dark : {false, true}) {
        settleTheme(dark);
        auto *shelf = new BookshelfPage(BookshelfPage::Options{});
        host->setPage(shelf);
        // The shelf loads its books asynchronously; before that there is no item to open a menu
        // for.
        pump([shelf] { return shelf->logic()->hasLoaded(); });
        BookEntityPtr book;
        // Shelf items can be something other than books, so the loop picks the one that holds a
        // book with the id "b1".
        for (const ShelfItem &item : shelf->logic()->shelfItems())
            if (const auto *b = std::get_if<BookEntityPtr>(&item); b && (*b)->id.value() == QStringLiteral("b1")) book = *b;
        ASSERT_TRUE(book);
        QStringList titles;
        for (const CustomPopoverMenuItem &item : shelf->bookMenuItems(book)) titles << item.title;
        // "b1" is visible, so its menu must offer hiding.
        EXPECT_TRUE(titles.contains(QStringLiteral("隐藏书籍"))) << titles.join(QLatin1Char(',')).toStdString();
        shelf->showBookMenu(book, QPoint(260, 180));
        pump();
        shoot(QStringLiteral("visibility_bookshelf_book_menu_") + theme(dark));
        clearDialogs();

        // The item menu of a refused change, the display menu with show-hidden on, the batch menu.
        showMenu(ContentVisibilityMenus::target(true, QStringLiteral("refused"), QStringLiteral("forbidden"),
                                                QStringLiteral("book"), true),
                 shelf->moreButton());
        shoot(QStringLiteral("visibility_target_menu_") + theme(dark));
        clearDialogs();
        run(ContentVisibilityPreferences::setShowHidden(true));
        shelf->showMoreMenu();
        pump();
        shoot(QStringLiteral("visibility_display_menu_") + theme(dark));
        clearDialogs();
        // Turned off again so that the second appearance starts from the same switch as the first.
        run(ContentVisibilityPreferences::setShowHidden(false));
        showMenu(ContentVisibilityMenus::batch(QStringLiteral("book"), {QStringLiteral("b1")}), shelf->moreButton());
        shoot(QStringLiteral("visibility_batch_items_") + theme(dark));
        clearDialogs();
        delete shelf;
    }
}
