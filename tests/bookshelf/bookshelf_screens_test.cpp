// Screens of the bookshelf for a person to look at, in both appearances:
// build/shots/bookshelf_<screen>_<light|dark>.png.

#include "bookshelf_fixture.h"

#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"

#include "data/local/content_visibility_preferences.h"

#include <QLineEdit>

using namespace bookshelftest;

namespace {

// Builds one shelf in the test database, opens the real container page over it and takes pictures
// in the light and then the dark theme. Each pass sets the theme first, creates a new container,
// waits for its listing, settles the covers and only then shoots, as a picture taken earlier could
// lack its content. At the end of a pass the container leaves the host and is deleted. The theme
// is shared by the whole process, so both tests put it back to light.
class BookshelfScreens : public BookshelfTest {
protected:
    void seedShelf()
    {
        const QStringList names{QStringLiteral("长夜将明"), QStringLiteral("青衫烟雨录"), QStringLiteral("一二三四五六七八九十壹贰"),
                                QStringLiteral("星河尽头的来信"), QStringLiteral("山海不渡")};
        // Books b0 to b4 get the sort numbers 1 to 5 and every second cover: i * 2 + 1, padded to
        // two digits, gives 01, 03, 05, 07 and 09. The third name has twelve characters, so its
        // cover shows a cut title.
        for (int i = 0; i < names.size(); ++i)
            seedBook(QStringLiteral("b%1").arg(i), names[i], i + 1, {}, QStringLiteral("book_cover_%1").arg(i * 2 + 1, 2, 10, QLatin1Char('0')));
        seedGroup(QStringLiteral("g"), QStringLiteral("仙侠系列"), 6);
        for (int i = 0; i < 5; ++i)
            seedBook(QStringLiteral("g%1").arg(i), QStringLiteral("组内%1").arg(i), i + 1, QStringLiteral("g"),
                     QStringLiteral("book_cover_%1").arg(i + 4, 2, 10, QLatin1Char('0')));
        // Listed only because the preference set below shows hidden items; without it this book
        // would be missing from the pictures.
        seedBook(QStringLiteral("hidden"), QStringLiteral("藏起来的书"), 7, {}, QStringLiteral("book_cover_09"));
        hide(QStringLiteral("book"), QStringLiteral("hidden"));
        run(ContentVisibilityPreferences::setShowHidden(true));
    }
    // Paints until the grid's covers are decoded.
    void settleCovers()
    {
        // One paint may ask for covers that an earlier one did not, so painting and waiting
        // alternate for five rounds.
        for (int i = 0; i < 5; ++i) {
            window->grab();
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
    }
    QString suffix() const { return ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light"); }
};

TEST_F(BookshelfScreens, DeskDialogAndCoverPicker)
{
    seedShelf();
    for (bool dark : {false, true}) {
        settleTheme(dark);
        auto *container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        BookshelfPage *shelf = container->workspace()->bookshelfPage();
        // The generation is 0 until a first listing is shown, so this waits for the books and not
        // just for the widget.
        ASSERT_TRUE(pump([&] { return shelf->logic()->shownGeneration() > 0; }));
        shelf->grid()->setHoveredCell(2);
        settleCovers();
        shoot(QStringLiteral("bookshelf_desk_") + suffix());

        EditBookDialog dialog;
        // The book must have been seeded, since the optional result is dereferenced without a
        // check.
        BookEntity book = *storedBook(QStringLiteral("b1"));
        dialog.book = book;
        dialog.show();
        pump();
        settleCovers();
        shoot(QStringLiteral("bookshelf_dialog_") + suffix());
        // A new book with a title at its forty characters and a long author: the
        // preview's title wraps and stops short of the author's column.
        EditBookDialog longTitle;
        longTitle.show();
        pump();
        auto *longView = topDialog<EditBookView>();
        ASSERT_NE(longView, nullptr);
        longView->nameField()->setText(QStringLiteral("一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉"));
        longView->authorField()->setText(QStringLiteral("青衫烟雨楼主人与他的二十位朋友"));
        settleCovers();
        shoot(QStringLiteral("bookshelf_dialog_long_title_") + suffix());
        // Closed by tag, then waited for until no dialog is left, so that the picker below opens
        // over the dialog of the stored book and not over the long title.
        DialogLayer::find(QString::fromLatin1(EditBookDialog::kTag)).close();
        pump([] { return DialogLayer::dialogs().isEmpty(); });
        dialog.show();
        pump();
        settleCovers();
        topDialog<EditBookView>()->showCoverPicker();
        pump();
        settleCovers();
        shoot(QStringLiteral("bookshelf_cover_picker_") + suffix());
        DialogLayer::find(QString::fromLatin1(EditBookDialog::kCoverPickerTag)).close();
        DialogLayer::find(QString::fromLatin1(EditBookDialog::kTag)).close();
        pump([] { return DialogLayer::dialogs().isEmpty(); });
        // The host gets another page before the container is deleted, so that it does not go on
        // holding a deleted one.
        host->setPage(new QWidget);
        delete container;
        pump();
    }
    settleTheme(false);
    EXPECT_TRUE(QFile::exists(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/bookshelf_desk_dark.png")));
}

TEST_F(BookshelfScreens, ADeskWhoseBooksCouldNotBeRead)
{
    seedShelf();
    // Renaming the table makes the load fail while the seeded books stay in place, so the desk has
    // to show an error rather than an empty shelf. The rows survive, and the last line of the test
    // brings the table back.
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume RENAME TO book_volume_away")));
    for (bool dark : {false, true}) {
        settleTheme(dark);
        auto *container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        BookshelfPage *shelf = container->workspace()->bookshelfPage();
        // Waits for the failure itself: the line checked below belongs to a load that has ended
        // badly, not to one still running.
        ASSERT_TRUE(pump([&] { return shelf->logic()->loadFailed(); }));
        pump();
        EXPECT_TRUE(shelf->unreadLine()->isVisible());
        shoot(QStringLiteral("bookshelf_desk_unread_") + suffix());
        host->setPage(new QWidget);
        delete container;
        pump();
    }
    settleTheme(false);
    run(TBBook(session()).rawUpdate(QStringLiteral("ALTER TABLE book_volume_away RENAME TO book_volume")));
}

} // namespace
