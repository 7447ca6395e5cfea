// Until the bookshelf is built, the main page offers the most recently changed book.

#include "editor_page_fixture.h"

#include "main/main_page_placeholder.h"

#include <QPushButton>

using namespace editorpage;

namespace {

// Builds the placeholder twice, over an empty database and then over three seeded books, and reads
// its open button.
class MainPagePlaceholderTest : public EditorPageTest {};

TEST_F(MainPagePlaceholderTest, OffersTheMostRecentLiveBook)
{
    {
        appmain::MainPagePlaceholder empty;
        pump();
        EXPECT_TRUE(empty.openButton()->isHidden()) << "no book: no way into the editor";
    }
    seedBook(QStringLiteral("older"), QStringLiteral("旧书"));
    // The virtual clock moves a minute between seeds to keep the books' times apart; "trashed" is
    // the newest, so a query that ignored the soft delete would offer it instead of 新书.
    vt->advance(60'000);
    seedBook(QStringLiteral("newer"), QStringLiteral("新书"));
    vt->advance(60'000);
    seedBook(QStringLiteral("trashed"), QStringLiteral("回收站里的书"));
    run(TBBook(session()).softDeleteBook(QStringLiteral("trashed")));

    appmain::MainPagePlaceholder placeholder;
    ASSERT_TRUE(pump([&] { return !placeholder.openButton()->isHidden(); }));
    EXPECT_EQ(placeholder.openButton()->text(), QStringLiteral("继续写作《新书》"));
}

} // namespace
