// The main page shows the writing desk: the bookshelf with the live books of the
// current database, from which a book opens in the editor.

#include "editor_page_fixture.h"

#include "pages/main/logics/main_page_logic.h"
#include "pages/main/main_page.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_page.h"

#include <QSet>

using namespace editorpage;

namespace {

class MainPageBookshelfTest : public EditorPageTest {};

// The services the main page starts on its own (version check, backup, promotion,
// device check) stay out of this test: it looks at the bookshelf only.
class QuietMainPageNeighbours final : public MainPageNeighbours {
public:
    void restoreGuestMigration() override {}
    void showLaunchPromotion(QSize, double) override {}
    void refreshUserInfo() override {}
    void checkVersionUpgrade() override {}
    void runDailyBackup() override {}
    void checkDeviceStatus() override {}
};

QSet<QString> shelfBookIds(BookshelfPage *shelf)
{
    QSet<QString> ids;
    for (const ShelfItem &item : shelf->logic()->shelfItems())
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) ids << (*book)->id.value();
    return ids;
}

TEST_F(MainPageBookshelfTest, ShowsTheBookshelfWithTheLiveBooks)
{
    {
        MainPage empty(std::make_shared<QuietMainPageNeighbours>());
        BookshelfPage *shelf = empty.bookshelf()->workspace()->bookshelfPage();
        ASSERT_TRUE(pump([&] { return shelf->logic()->hasLoaded(); }));
        EXPECT_TRUE(shelf->logic()->shelfItems().isEmpty()) << "no book: only the new-book card";
    }
    seedBook(QStringLiteral("older"), QStringLiteral("旧书"));
    vt->advance(60'000);
    seedBook(QStringLiteral("newer"), QStringLiteral("新书"));
    vt->advance(60'000);
    seedBook(QStringLiteral("trashed"), QStringLiteral("回收站里的书"));
    run(TBBook(session()).softDeleteBook(QStringLiteral("trashed")));

    MainPage mainPage(std::make_shared<QuietMainPageNeighbours>());
    BookshelfPage *shelf = mainPage.bookshelf()->workspace()->bookshelfPage();
    ASSERT_TRUE(pump([&] { return shelf->logic()->hasLoaded(); }));
    EXPECT_EQ(shelfBookIds(shelf), (QSet<QString>{QStringLiteral("older"), QStringLiteral("newer")}));
}

} // namespace
