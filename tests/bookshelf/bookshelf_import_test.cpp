// "导入书籍" through the running bookshelf: the real environment's import (the open
// dialog answered for the author) writes a real file's book and the grid shows it; a
// cancelled dialog changes nothing. Screens of the entry and its outcomes in both
// appearances: build/shots/bookshelf_import_<screen>_<light|dark>.png.

#include "bookshelf_fixture.h"

#include "book_io/docx_fixture.h"
#include "test_env.h"

#include "core/async.h"

#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"

#include <QFile>
#include <QStringEncoder>

using namespace bookshelftest;

namespace {

class BookshelfImportTest : public BookshelfTest {
protected:
    BookshelfPage *showPage()
    {
        BookshelfPage::Options options;
        options.environment = environment;
        options.pushNested = [](QString, QString) -> QCoro::Task<> { co_return; };
        page = new BookshelfPage(options);
        host->setPage(page);
        page->show();
        pump([&] { return page->logic()->hasLoaded(); });
        return page;
    }
    QStringList gridNames() const
    {
        QStringList names;
        for (int cell = 0; cell < page->grid()->cellCount(); ++cell)
            if (const auto item = page->grid()->itemOfCell(cell))
                if (const auto *book = std::get_if<BookEntityPtr>(&*item)) names << (*book)->name.value();
        return names;
    }
    void tapImport()
    {
        for (const CustomPopoverMenuItem &item : page->moreMenuItems())
            if (item.title == QStringLiteral("导入书籍")) return item.onTap();
        ADD_FAILURE() << "no 导入书籍 in the menu";
    }
    static QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = testenv::testRoot() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    static QByteArray gbk(const QString &text)
    {
        QStringEncoder encoder("GBK");
        return encoder.encode(text);
    }
    // Paints until the grid's covers are decoded.
    void settleCovers()
    {
        for (int i = 0; i < 5; ++i) {
            window->grab();
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
    }
    QString suffix() const { return ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light"); }

    BookshelfPage *page = nullptr;
};

TEST_F(BookshelfImportTest, AnAnsweredDialogPutsTheBookInTheGridAndACancelledOneChangesNothing)
{
    seedBook(QStringLiteral("old"), QStringLiteral("旧书"), 1);
    showPage();
    EXPECT_EQ(gridNames(), QStringList{QStringLiteral("旧书")});

    // Cancelled: nothing read, nothing toasted, the grid as it was.
    const quint64 before = page->logic()->loadGeneration();
    tapImport();
    ASSERT_TRUE(pump([&] { return files->openAsks == 1; }));
    pump();
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(gridNames(), QStringList{QStringLiteral("旧书")});
    EXPECT_EQ(run(TBBook(session()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM book"))).front().value(0).toInt64(), 1);

    // A GBK text book: on the shelf after the import, with its toast.
    files->answer = fileWith(QStringLiteral("北风.txt"),
                             gbk(QStringLiteral("《北风吹》\n作者：某人\n\n第一章 起\n　　风从北方来。\n第二章 承\n　　雪落了一夜。\n")));
    tapImport();
    ASSERT_TRUE(pump([&] { return gridNames().contains(QStringLiteral("北风吹")); }));
    EXPECT_GT(page->logic()->loadGeneration(), before);
    EXPECT_EQ(gridNames(), (QStringList{QStringLiteral("旧书"), QStringLiteral("北风吹")}));
    ASSERT_TRUE(pump([] { return toastText() == QStringLiteral("导入《北风吹》成功"); }));
    const core::SqlRows chapters = run(TBBook(session()).rawQuery(
        QStringLiteral("SELECT c.title FROM book_chapter c JOIN book b ON b.id=c.bookId WHERE b.name='北风吹' ORDER BY c.sort")));
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].value(0).toString(), QStringLiteral("第一章 起"));
    run(DialogLayer::dismissAll(false));
    vt->advance(5000);
    pump();

    // A Word manuscript named by its file.
    files->answer = fileWith(QStringLiteral("手稿.docx"),
                             docxtest::manuscriptDocx({QStringLiteral("楔子"), QStringLiteral("归来")},
                                                      {QStringLiteral("　　很久以前。"), QStringLiteral("　　他回来了。")}));
    tapImport();
    ASSERT_TRUE(pump([&] { return gridNames().size() == 3; }));
    EXPECT_EQ(gridNames().last(), QStringLiteral("手稿"));
    EXPECT_EQ(files->openAsks, 3);
    run(DialogLayer::dismissAll(false));
    vt->advance(5000);
    pump();

    // A corrupt file: its toast, and the grid as it was.
    files->answer = fileWith(QStringLiteral("坏了.vrekbook"), QByteArrayLiteral("###VREK-BOOK-ARCHIVE###\n#VREK-BOOK-ARCHIVE-BEGIN#\n"));
    tapImport();
    ASSERT_TRUE(pump([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("备份数据已损坏，未执行导入"));
    pump();
    EXPECT_EQ(gridNames().size(), 3);
}

TEST_F(BookshelfImportTest, Screens)
{
    seedBook(QStringLiteral("a"), QStringLiteral("长夜将明"), 1, {}, QStringLiteral("book_cover_03"));
    seedBook(QStringLiteral("b"), QStringLiteral("青衫烟雨录"), 2, {}, QStringLiteral("book_cover_05"));
    const QString good = fileWith(QStringLiteral("北风.txt"), QStringLiteral("第一章 起\n　　风从北方来。\n").toUtf8());
    const QString bad = fileWith(QStringLiteral("坏文档.docx"), QByteArrayLiteral("PK\x03\x04 broken"));
    for (bool dark : {false, true}) {
        settleTheme(dark);
        showPage();
        settleCovers();
        // The entry: the page's more menu.
        page->showMoreMenu();
        pump();
        shoot(QStringLiteral("bookshelf_import_menu_") + suffix());
        run(DialogLayer::dismissAll(false));
        pump();

        // The loading indicator while the file is read (shown as the import starts).
        core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("BookshelfImportTest.loading"));
        vt->advance(400);
        pump();
        shoot(QStringLiteral("bookshelf_import_loading_") + suffix());
        core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("BookshelfImportTest.dismiss"));
        vt->advance(1000);
        pump();

        // Imported: the new book in the grid and its toast.
        files->answer = good;
        tapImport();
        ASSERT_TRUE(pump([&] { return gridNames().size() == 3; }));
        ASSERT_TRUE(pump([] { return toastText() == QStringLiteral("导入《北风》成功"); }));
        settleCovers();
        vt->advance(300);
        shoot(QStringLiteral("bookshelf_import_done_") + suffix());
        run(DialogLayer::dismissAll(false));
        vt->advance(5000);
        pump();

        // A damaged Word file: its toast.
        files->answer = bad;
        tapImport();
        ASSERT_TRUE(pump([&] { return toastText() == QStringLiteral("导入《坏文档》失败：文件已损坏"); }));
        vt->advance(300);
        shoot(QStringLiteral("bookshelf_import_failed_") + suffix());
        run(DialogLayer::dismissAll(false));
        vt->advance(5000);
        pump();
        // The next appearance starts from the same shelf.
        run(TBBook(session()).rawUpdate(QStringLiteral("DELETE FROM book WHERE name='北风'")));
    }
}

} // namespace
