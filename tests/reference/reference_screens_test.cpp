// Screens of the reference pane for a person to look at, light and dark
// (build/shots/reference_*.png): each tab at each level, the favourites logged out and in.
// Also the pane reached as the author reaches it: the top bar's "参考" tile in a running
// editor page.

#include "reference_fixture.h"

#include "../editor_bars/editor_bars_fixture.h"

#include "pages/book/reference/editor_reference_bookshelf_widget.h"
#include "pages/book/reference/editor_reference_learning_widget.h"
#include "pages/book/reference/editor_reference_memo_widget.h"
#include "pages/book/reference/editor_reference_widget.h"

#include <QDir>

namespace reference {
namespace {

// Walks one pane through its tabs and saves a picture at each stop. The walk runs twice over the
// same logic and seeded data, so it has to hand the logic back in the state it started from.
class ReferenceScreens : public ReferenceTest {
protected:
    void shoot(bool dark);
    EditorReferenceWidget *pane = nullptr;
};

// Takes the whole set of pictures for one theme. Needs a logic and the seeded data beforehand,
// since it taps rows by position and opens a book and a chapter by id.
void ReferenceScreens::shoot(bool dark)
{
    // switchThemeMode flips the current mode, so it is called just when the wanted mode differs;
    // calling it regardless would turn a light run dark.
    if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // A fresh pane is built after the theme is applied, while the logic lives on from the previous
    // pass.
    delete pane;
    pane = new EditorReferenceWidget(window.get());
    pane->setGeometry(0, 0, 360, 720);
    pane->show();
    pump();
    const auto shot = [&](const QString &name) {
        pump();
        advance(200);
        // The assertion returns from the lambda alone: a picture that can't be saved fails the
        // test, but the walk goes on to the next stop.
        ASSERT_TRUE(pane->grab().save(dir + QStringLiteral("/reference_%1_%2.png").arg(name, theme)));
    };

    go(logic->switchTab(EditorReferenceTab::memo));
    settle([&] { return logic->memosLoaded(); });
    shot(QStringLiteral("memo_list"));
    // Row 0 is the header of the first group, so row 1 is its first memo.
    pane->memoView()->list()->tapRow(1);
    settle([&] { return logic->selectedMemo().has_value(); });
    shot(QStringLiteral("memo_preview"));
    logic->closeMemoPreview();

    go(logic->switchTab(EditorReferenceTab::bookshelf));
    settle([&] { return logic->ownBooksLoaded(); });
    shot(QStringLiteral("bookshelf_books"));
    go(logic->openOwnBook(*listedBook(QStringLiteral("b2"))));
    shot(QStringLiteral("bookshelf_chapters"));
    go(logic->openOwnBookChapter(chapterOf(QStringLiteral("c21"))));
    shot(QStringLiteral("bookshelf_preview"));
    logic->backOwnBookList();

    loggedInFlag = false;
    go(logic->switchTab(EditorReferenceTab::favorite));
    // The flag is changed here without firing an event, so the pane is told by hand to read it
    // again.
    pane->refresh();
    shot(QStringLiteral("favorites_logged_out"));
    // The flag is set before the event, so that whatever reacts to the login already finds the
    // author logged in.
    loggedInFlag = true;
    eventBus.fire(LoginSuccessEvent{});
    settle([&] { return logic->shownFavoritePage().has_value(); });
    shot(QStringLiteral("favorites_articles"));
    go(logic->switchFavoriteTargetType(QStringLiteral("book")));
    shot(QStringLiteral("favorites_books"));
    // The older favourite is the seeded book (the list is newest first).
    pane->learningView()->favoriteList()->tapRow(1);
    settle([&] { return logic->learningBook() && !logic->loadingBookArticles(); });
    ASSERT_TRUE(logic->learningBook());
    shot(QStringLiteral("learning_book"));
    pane->learningView()->articleList()->tapRow(0);
    settle([&] { return logic->currentArticle().has_value(); });
    shot(QStringLiteral("learning_article"));
    // One step back from the article to its book, a second from the book to the favourites.
    logic->backLearningView();
    logic->backLearningView();
    // Back to the article kind; otherwise the next pass would save the books under the name
    // favorites_articles.
    go(logic->switchFavoriteTargetType(QStringLiteral("article")));
    loggedInFlag = false;
    eventBus.fire(LogoutSuccessEvent{});
    settle();
}

TEST_F(ReferenceScreens, EachTabAtEachLevelLightAndDark)
{
    signIn();
    seedBooks();
    for (int i = 2; i <= 4; ++i) {
        // The ids run from b4 to b6 while the titles count from 2 to 4: i = 2 gives b4 with the
        // title 第2本.
        seedBook(QStringLiteral("b%1").arg(i + 2), QStringLiteral("第%1本 江湖夜雨十年灯").arg(i));
    }
    seedGroup(QStringLiteral("g1"), QStringLiteral("人物设定"), 1);
    seedGroup(QStringLiteral("g2"), QStringLiteral("世界观"), 2);
    // The leading U+FFFC stands for an embedded picture, and the double spaces and blank lines
    // give the excerpt something to fold into one line.
    seedMemo(QStringLiteral("m1"), QStringLiteral("主角 沈青"), QStringLiteral("g1"), 1765000000000, 0,
             QString(QChar(0xFFFC)) + QStringLiteral("  青衫少年，左手使剑，\n\n自幼随师父隐居山中，不知身世。"));
    seedMemo(QStringLiteral("m2"), QStringLiteral("反派 顾长夜"), QStringLiteral("g1"), 1764000000000, 1765500000000,
             QStringLiteral("表面温润，实则步步为营。"));
    seedMemo(QStringLiteral("m3"), QStringLiteral("九州地理"), QStringLiteral("g2"), 1763000000000, 0,
             QStringLiteral("北有雪原，南接瘴海，中原七城以运河相连。"));
    // Empty title, no group and a body of one space: the row has to fall back to its substitute
    // texts.
    seedMemo(QStringLiteral("m4"), QStringLiteral(""), QString(), 1762000000000, 0, QStringLiteral(" "));
    // Enough for a second page: 25 favourites make three pages in the pager test, so a page holds
    // 9 to 12, and 14 don't fit on one.
    seedArticleFavorites(14);
    seedLearningBook(5, 4);
    // Book 5 is added before book 6 so that it lands in row 1 of the newest-first list, the row
    // shoot taps; it is also the one seeded with articles.
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"), QStringLiteral("从动机到弧光，十讲说透人物。"));
    learning->addFavorite(QStringLiteral("book"), 6, QStringLiteral("悬念的技法"), QString());
    makeLogic(true);
    shoot(false);
    shoot(true);
    delete pane;
    pane = nullptr;
    // The theme is static state that outlives the fixture, so light is restored for the tests that
    // follow.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

// The pane in a running editor page, opened by the top bar's tile.
class ReferenceInEditor : public editorbars::EditorBarsTest {};

TEST_F(ReferenceInEditor, TheReferenceTileOpensThePaneAndItsCloseButtonClosesIt)
{
    // Seeded before the editor opens, as the second book beside the one being edited; it alone
    // should be listed.
    seedBook(QStringLiteral("b2"), QStringLiteral("山海旧事"));
    openEditor();
    topBar()->tapTile(EditorTopBarWidget::reference);
    pump();
    ASSERT_EQ(sidebar()->currentPanel(), FeaturePanelType::reference);
    auto *pane = pageWidget<EditorReferenceWidget>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(sidebarView()->panelTitle(), QStringLiteral("写作参考"));
    // The pane loads the stored tab once it is on screen.
    ASSERT_TRUE(pump([&] { return pane->logic()->memosLoaded(); }));
    pane->tabBar()->button(EditorReferenceTab::bookshelf)->click();
    ASSERT_TRUE(pump([&] { return pane->logic()->ownBooksLoaded(); }));
    QStringList names;
    // A book without a name would show up as an empty string in the comparison.
    for (const BookEntityPtr &book : pane->logic()->ownBooks()) names << book->name.optional().value_or(QString());
    EXPECT_EQ(names, QStringList{QStringLiteral("山海旧事")}) << "the open book is left out";

    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    // Lets time pass for running animations before the picture is taken.
    advance(300);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/reference_in_editor_light.png")));

    pane->closeButton()->click();
    pump();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
}

} // namespace
} // namespace reference
