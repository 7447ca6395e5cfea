// The pane's views rendered offscreen from the controller's state: the rows and texts
// of the memo and bookshelf tabs, the centre states, and the pager.

#include "reference_fixture.h"

#include "pages/book/reference/editor_reference_bookshelf_widget.h"
#include "pages/book/reference/editor_reference_learning_widget.h"
#include "pages/book/reference/editor_reference_memo_widget.h"
#include "pages/book/reference/editor_reference_rows.h"
#include "pages/book/reference/editor_reference_widget.h"
#include "pages/learning/article/learning_article_detail_view.h"
#include "pages/learning/article/learning_article_rich_text.h"
#include "richtext/rich_text_controller.h"
#include "utils/motion_preferences.h"

#include <QTextEdit>
#include <QTimeZone>

namespace reference {
namespace {

using namespace editor_reference;

// Renders the pane at sidebar width and compares what its views hold with the state of the logic
// behind them. A typical test seeds data, stores the tab to start on, opens the pane, and then
// alternates between an action and a settle that waits for the logic to reach a named state. The
// order matters: the pane begins loading once it is shown, so data and tab must be there first.
class ReferenceViews : public ReferenceTest {
protected:
    EditorReferenceWidget *openPane(bool loggedIn = false)
    {
        // Tests that need their own logic can make it beforehand; it is then used as it is and
        // loggedIn is ignored.
        if (!logic) makeLogic(loggedIn);
        pane = new EditorReferenceWidget(window.get());
        pane->setGeometry(0, 0, 360, 720);
        pane->show();
        pump();
        return pane;
    }
    void TearDown() override
    {
        // Deleting the pane first also takes it off its parent window, so the window can't delete
        // it a second time in the base teardown.
        delete pane;
        pane = nullptr;
        ReferenceTest::TearDown();
    }
    // Reduces rows to their titles, headers included, so that one comparison checks content, order
    // and count together.
    static QStringList titles(const QList<EditorReferenceRow> &rows)
    {
        QStringList out;
        for (const EditorReferenceRow &row : rows) out << row.title;
        return out;
    }
    EditorReferenceWidget *pane = nullptr;
};

// Builds a chapter in memory, without the database. The update time matters for loose chapters,
// whose subtitle shows it; a chapter inside a volume shows the volume's title there.
ChapterEntityPtr chapter(const QString &id, const QString &title, qint64 words, qint64 updatedAt = 0)
{
    auto c = std::make_shared<ChapterEntity>();
    c->id = id;
    c->title = title;
    c->wordCount = words;
    c->updatedAt = updatedAt;
    return c;
}

// Takes the chapter list by value and moves it in, so a case can write its chapters inline.
VolumeEntityPtr volume(const QString &id, const QString &title, QList<ChapterEntityPtr> chapters)
{
    auto v = std::make_shared<VolumeEntity>();
    v->id = id;
    v->title = title;
    v->chapterList = std::move(chapters);
    return v;
}

TEST(ReferenceRows, ChapterPagesShowVolumeAndLooseHeadersOnlyWhereBothKindsExist)
{
    // Built in the system's time zone, the same one the expected local time is read in, so
    // "2026-03-04 05:06" holds on a machine in another zone as well.
    const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(5, 6), QTimeZone::systemTimeZone()).toMSecsSinceEpoch();
    // titles and subtitles run in parallel, one entry per row; header rows have an empty subtitle.
    struct Case {
        const char *name;
        QList<VolumeEntityPtr> volumes;
        QList<ChapterEntityPtr> loose;
        QStringList titles;
        QStringList subtitles;
    };
    const QList<Case> cases = {
        {"volumes and loose chapters",
         {volume("v1", "第一卷", {chapter("a", "第一章", 1200, at)}), volume("v2", "  ", {})},
         {chapter("b", "", 1200, at)},
         {"第一卷", "第一章", "未命名分卷", "未分卷（以下1章）", "未命名"},
         {"", "1200字 · 第一卷", "", "", "1200字 · 2026-03-04 05:06"}},
        {"only volumes", {volume("v1", "第一卷", {chapter("a", "第一章", 5)})}, {}, {"第一卷", "第一章"}, {"", "5字 · 第一卷"}},
        {"only loose chapters", {}, {chapter("b", "番外", 7, at)}, {"番外"}, {"7字 · 2026-03-04 05:06"}},
    };
    for (const Case &c : cases) {
        BookEntity book;
        book.volumeList = c.volumes;
        book.chapterList = c.loose;
        // The second argument is the id of the chapter being loaded. It changes the row's spinner,
        // not the titles and subtitles compared here.
        const ChapterRows rows = chapterRows(book, QStringLiteral("a"));
        QStringList titles, subtitles;
        for (const EditorReferenceRow &row : rows.rows) {
            titles << row.title;
            subtitles << row.subtitle;
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(subtitles, c.subtitles) << c.name;
    }
    // An empty volume shows its header with "0章"; a loading chapter is dimmed with a spinner.
    BookEntity book;
    // Gives three rows: the empty volume's header at 0, the second volume's header at 1, and
    // chapter "a" at 2, which matches the loading id and is indented under its volume.
    book.volumeList = {volume("v1", "空卷", {}), volume("v2", "第二卷", {chapter("a", "第一章", 3)})};
    const ChapterRows rows = chapterRows(book, QStringLiteral("a"));
    EXPECT_EQ(rows.rows.at(0).trailingText, QStringLiteral("0章"));
    EXPECT_EQ(rows.rows.at(1).trailingText, QStringLiteral("1章"));
    EXPECT_TRUE(rows.rows.at(2).loading);
    EXPECT_EQ(rows.rows.at(2).indent, 12);
    EXPECT_EQ(rows.rows.at(2).accessibleLabel, QStringLiteral("在侧栏只读预览章节第一章"));
}

TEST(ReferenceRows, MemoExcerptsAndBookLines)
{
    // The picture character becomes [图片], and a run of spaces and line breaks becomes one space: "
    // 雨夜\n\n客栈" after a picture reads "[图片] 雨夜 客栈". A body of nothing but white space counts as
    // empty and gets the substitute text.
    const QList<std::pair<QString, QString>> excerpts = {
        {QString(QChar(0xFFFC)) + QStringLiteral("  雨夜\n\n客栈"), QStringLiteral("[图片] 雨夜 客栈")},
        {QStringLiteral(" \n\t "), QStringLiteral("暂无正文")},
        {QStringLiteral("一行"), QStringLiteral("一行")},
    };
    for (const auto &[text, expected] : excerpts) EXPECT_EQ(memoExcerpt(text), expected) << text.toStdString();

    BookEntity book;
    book.name = QStringLiteral("  ");
    book.chapterCount = 12;
    book.chapterWordCount = 34567;
    // No author is set yet, so the line starts with the chapter count, without a leading
    // separator.
    EXPECT_EQ(bookCountsLine(book), QStringLiteral("12章 · 34567字"));
    // The spaces around the author are trimmed before the name is put in front of the counts.
    book.author = QStringLiteral(" 墨者 ");
    EXPECT_EQ(bookCountsLine(book), QStringLiteral("墨者 · 12章 · 34567字"));
    const EditorReferenceRow row = bookRow(book);
    EXPECT_EQ(row.title, QStringLiteral("未命名书籍"));
    EXPECT_EQ(row.accessibleLabel, QStringLiteral("查看书籍未命名书籍，12章 · 34567字")) << "without the author";
}

// Takes the bookshelf through a first load, a reload and the way down to a chapter and back. The
// same call, loadOwnBooks, must look different depending on whether rows are already listed.
TEST_F(ReferenceViews, TheBookListShowsASpinnerOnlyWhenEmptyAndKeepsRowsUnderTheBarWhileReloading)
{
    seedBooks();
    // 2 is the bookshelf tab; it is read when the pane opens, so it has to be stored before that.
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 2));
    openPane();
    auto *shelf = pane->bookshelfView();
    // A first load: nothing listed yet, a spinner.
    settle([&] { return logic->ownBooksLoaded(); });
    // The load begun by opening the pane has finished by now. The reset empties the list again, so
    // the next load is a first one whose start can be observed.
    logic->resetForWritingBook();
    // start leaves the load under way, which is what makes the spinner visible to the next line;
    // waiting for the load here would miss it.
    start(logic->loadOwnBooks());
    EXPECT_EQ(shelf->bookListBody(), EditorReferenceBookshelfWidget::Body::spinner);
    // Waiting for the loading flag as well matters for the progress bar, which must be hidden once
    // the load is over.
    settle([&] { return logic->ownBooksLoaded() && !logic->loadingOwnBooks(); });
    EXPECT_EQ(shelf->bookListBody(), EditorReferenceBookshelfWidget::Body::list);
    EXPECT_EQ(titles(shelf->bookList()->rows()), (QStringList{"山海旧事", "未命名书籍"}));
    EXPECT_FALSE(shelf->bookListProgress()->isVisible());

    // A reload keeps the rows under the thin bar.
    start(logic->loadOwnBooks());
    EXPECT_EQ(shelf->bookListBody(), EditorReferenceBookshelfWidget::Body::list);
    EXPECT_TRUE(shelf->bookListProgress()->isVisible());
    settle([&] { return !logic->loadingOwnBooks(); });

    // Into a book, a chapter, and back: the chapter list comes back where it was.
    shelf->bookList()->tapRow(0);
    // The book is selected before its chapters have arrived, so the selection alone is not enough
    // to read the list.
    settle([&] { return logic->selectedOwnBook() && !logic->loadingOwnBook(); });
    EXPECT_EQ(shelf->level(), EditorReferenceBookshelfWidget::Level::chapters);
    EXPECT_EQ(shelf->chapterHeader()->title(), QStringLiteral("山海旧事"));
    EXPECT_EQ(titles(shelf->chapterList()->rows()),
              (QStringList{"第一卷 远行", "第一章 启程", "未分卷（以下1章）", "番外 雪夜"}));
    // Row 0 is the volume's header; row 1 is its first chapter.
    shelf->chapterList()->tapRow(1);
    settle([&] { return logic->previewChapter().has_value(); });
    EXPECT_EQ(shelf->level(), EditorReferenceBookshelfWidget::Level::preview);
    EXPECT_EQ(shelf->previewBody(), QStringLiteral("清晨，山风穿过村口。"));
    EXPECT_TRUE(shelf->previewText()->isReadOnly());
    // The line above the text is checked at its two ends, the word count and the read-only mark;
    // what stands between them is left open.
    EXPECT_TRUE(shelf->previewText()->toPlainText().contains(QStringLiteral("1200字 · ")));
    EXPECT_TRUE(shelf->previewText()->toPlainText().contains(QStringLiteral(" · 只读预览")));
    shelf->previewHeader()->backButton()->click();
    pump();
    EXPECT_EQ(shelf->level(), EditorReferenceBookshelfWidget::Level::chapters);
}

// The one seeded book is the one being written, which the shelf leaves out. The list is therefore
// loaded and empty, which gives a message and a hint but no retry button, unlike the failed read
// in the memo test below.
TEST_F(ReferenceViews, TheBookListStatesTellEmptyFromFailed)
{
    seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"));
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 2));
    openPane();
    settle([&] { return logic->ownBooksLoaded(); });
    auto *shelf = pane->bookshelfView();
    EXPECT_EQ(shelf->bookListBody(), EditorReferenceBookshelfWidget::Body::state);
    EXPECT_EQ(shelf->bookListState()->message(), QStringLiteral("暂无可参考的其他书籍"));
    EXPECT_EQ(shelf->bookListState()->hint(), QStringLiteral("创建或同步其他书籍后，可在这里快速查阅"));
    EXPECT_FALSE(shelf->bookListState()->hasRetry());
}

// Two memos make four rows: the group's header, its memo, the header for memos without a group,
// and the pinned memo under it.
TEST_F(ReferenceViews, TheMemoTabListsGroupsAndOpensAPreview)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("人物设定"), 1);
    seedMemo(QStringLiteral("n1"), QStringLiteral("主角"), QStringLiteral("g1"), 20, 0,
             QString(QChar(0xFFFC)) + QStringLiteral("  青衫\n\n少年"));
    // The last value, 300, is non-zero, which gives this row its pin icon; n1 has 0 there.
    seedMemo(QStringLiteral("n2"), QStringLiteral("伏笔"), QString(), 10, 300);
    openPane();
    settle([&] { return logic->memosLoaded(); });
    auto *memo = pane->memoView();
    EXPECT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::list);
    const auto &rows = memo->list()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).title, QStringLiteral("人物设定"));
    EXPECT_EQ(rows.at(0).trailingText, QStringLiteral("1 条"));
    EXPECT_EQ(rows.at(1).subtitle, QStringLiteral("[图片] 青衫 少年"));
    EXPECT_EQ(rows.at(2).title, QStringLiteral("未分组"));
    EXPECT_EQ(rows.at(3).icon, QStringLiteral("reference_pin"));
    EXPECT_EQ(rows.at(3).accessibleLabel, QStringLiteral("预览备忘录 伏笔"));

    memo->list()->tapRow(1);
    settle([&] { return logic->selectedMemo().has_value(); });
    // The selection is set first and the views follow in the event loop, so one more pump comes
    // before the preview is checked.
    pump();
    EXPECT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::preview);
    ASSERT_NE(memo->viewer(), nullptr);
    // Closing goes through the logic, and the view is back on the list without a pump in between.
    logic->closeMemoPreview();
    EXPECT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::list);
}

// Makes a real read fail by moving the table out of the way, then puts it back and uses the
// button, so both the error state and the recovery from it run through the normal load.
TEST_F(ReferenceViews, AFailedMemoReadShowsTheErrorWithARetryThatLoadsAgain)
{
    seedMemo(QStringLiteral("n1"), QStringLiteral("线索"), QString(), 10);
    // Renamed after the memo is seeded, which needs the table, and before the pane opens, which
    // starts the read.
    run(TBMemoNote(session()).rawUpdate(QStringLiteral("ALTER TABLE memo_note RENAME TO memo_note_away")));
    openPane();
    settle([&] { return !logic->memoError().isEmpty(); });
    auto *memo = pane->memoView();
    EXPECT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::state);
    EXPECT_EQ(memo->centreState()->message(), QStringLiteral("备忘录加载失败，请稍后重试"));
    ASSERT_TRUE(memo->centreState()->hasRetry());

    // The table has to be back before the click, or the retry would fail in the same way.
    run(TBMemoNote(session()).rawUpdate(QStringLiteral("ALTER TABLE memo_note_away RENAME TO memo_note")));
    memo->centreState()->retryButton()->click();
    settle([&] { return logic->memosLoaded(); });
    EXPECT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::list);
}

TEST_F(ReferenceViews, TheTabIndicatorGrowsOverItsTimeOrAtOnceWithoutAnimations)
{
    openPane();
    auto *bar = pane->tabBar();
    // 12 is the full width under the active tab, 0 the width under an inactive one.
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::memo)->indicatorWidth(), 12);
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::bookshelf)->indicatorWidth(), 0);

    // Forces animations on, so the growth can be seen whatever the system's own setting is.
    MotionPreferences::overrideDisableAnimations(false);
    bar->button(EditorReferenceTab::bookshelf)->click();
    pump();
    EXPECT_EQ(logic->activeTab(), EditorReferenceTab::bookshelf);
    // Stops partway: after 40 the indicator must be strictly between 0 and 12, which neither a
    // jump to the end nor a stalled animation would satisfy. The further 200 below take it to the
    // end.
    vt->advance(40);
    const double growing = bar->button(EditorReferenceTab::bookshelf)->indicatorWidth();
    EXPECT_GT(growing, 0);
    EXPECT_LT(growing, 12);
    advance(200);
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::bookshelf)->indicatorWidth(), 12);
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::memo)->indicatorWidth(), 0);

    MotionPreferences::overrideDisableAnimations(true);
    bar->button(EditorReferenceTab::favorite)->click();
    pump();
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::favorite)->indicatorWidth(), 12) << "at once";
    EXPECT_DOUBLE_EQ(bar->button(EditorReferenceTab::bookshelf)->indicatorWidth(), 0);
    // Clears the override, which is static and would otherwise reach the tests that run after this
    // one.
    MotionPreferences::overrideDisableAnimations(std::nullopt);
}

// Starts as a guest with favourites already on the server side, so the login state can't be
// mistaken for an empty list; the event then has to bring them in without the pane being reopened.
TEST_F(ReferenceViews, AGuestSeesTheLoginStateAndLoggingInShowsTheFavourites)
{
    signIn();
    seedArticleFavorites(2);
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 1));
    openPane(false);
    auto *learningView = pane->learningView();
    EXPECT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::login);
    EXPECT_EQ(learningView->loginButton()->text(), QStringLiteral("立即登录"));

    // The flag comes first, so that listeners to the event already see the author as logged in.
    loggedInFlag = true;
    eventBus.fire(LoginSuccessEvent{});
    settle([&] { return logic->shownFavorites().size() == 2; });
    EXPECT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::favorites);
    EXPECT_EQ(learningView->favoritesBody(), EditorReferenceLearningWidget::Body::list);
    EXPECT_EQ(learningView->favoriteList()->rows().at(0).meta, QStringLiteral("写作课 · 2026-12-03 10:00"));

    // The book kind has none: its empty text, no pager.
    learningView->bookChip()->click();
    // Waits on the loading flag because there are no rows to wait for: an empty result and one not
    // yet received look alike in the list.
    settle([&] { return !logic->loadingFavorites(); });
    EXPECT_EQ(learningView->favoritesBody(), EditorReferenceLearningWidget::Body::state);
    EXPECT_EQ(learningView->favoritesState()->message(), QStringLiteral("暂无收藏书籍"));
    EXPECT_FALSE(learningView->favoritesPager()->isVisible());
}

// 25 favourites fill three pages. The test goes one page forward by button, jumps by typed
// numbers, and then holds a request open to see the bar while it loads.
TEST_F(ReferenceViews, ThePagerOverTwentyFiveFavouritesJumpsClampedAndRefusesText)
{
    signIn();
    seedArticleFavorites(25);
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 1));
    openPane(true);
    settle([&] { return logic->shownFavoritePage().has_value(); });
    auto *pager = pane->learningView()->favoritesPager();
    EXPECT_EQ(pager->pageText(), QStringLiteral("第 1 / 3 页"));
    EXPECT_EQ(pager->countText(), QStringLiteral("共 25 条，点击跳页"));
    EXPECT_FALSE(pager->previousButton()->isEnabled());
    EXPECT_TRUE(pager->nextButton()->isEnabled());

    pager->nextButton()->click();
    settle([&] { return logic->shownFavoritePage()->currentPage == 2 && !logic->loadingFavorites(); });
    EXPECT_EQ(pager->pageText(), QStringLiteral("第 2 / 3 页"));

    struct Case {
        QString typed;
        int page;
        QString toast;
    };
    // The cases run in order and each starts on the page the one before left: from page 2, "9" is
    // clamped to the last page, 3; "0" is clamped to 1; "abc" stays on 1 and brings up a toast;
    // "1" is already current, so nothing is requested.
    const QList<Case> cases = {
        {QStringLiteral("9"), 3, {}},
        {QStringLiteral("0"), 1, {}},
        {QStringLiteral("abc"), 1, QStringLiteral("请输入正确页码")},
        {QStringLiteral("1"), 1, {}},
    };
    for (const Case &c : cases) {
        toasts.clear();
        const int requests = int(learning->favoriteRequests.size());
        // Both values are taken before the jump, since it may change the page and add a request.
        const int current = logic->shownFavoritePage()->currentPage;
        pager->confirmJump(c.typed);
        settle([&] { return !logic->loadingFavorites(); });
        EXPECT_EQ(logic->shownFavoritePage()->currentPage, c.page) << c.typed.toStdString();
        // value(0) gives an empty string when there was no toast, so an empty expectation means
        // that none appeared.
        EXPECT_EQ(toasts.value(0), c.toast) << c.typed.toStdString();
        if (c.page == current) EXPECT_EQ(learning->favoriteRequests.size(), requests) << "the current page does nothing";
    }
    EXPECT_FALSE(pager->nextButton()->isEnabled() && logic->shownFavoritePage()->currentPage == 3);

    // While a page loads, the bar is disabled.
    learning->holdFavorites = true;
    pager->nextButton()->click();
    ASSERT_TRUE(heldCount(1));
    EXPECT_FALSE(pager->nextButton()->isEnabled());
    EXPECT_FALSE(pager->previousButton()->isEnabled());
    EXPECT_FALSE(pager->labelButton()->isEnabled());
    EXPECT_TRUE(pane->learningView()->favoritesProgress()->isVisible());
}

// Goes from a favourite book to its first article and on to the second. It checks the cleaned body
// as well as the labels, because raw HTML could turn up in either.
TEST_F(ReferenceViews, TheArticleLevelShowsTheCompactArticleViewAndNeverTheRawHtml)
{
    signIn();
    // The book id 5 is repeated in the favourite below, which is how the tap finds this book and
    // its two articles.
    seedLearningBook(5, 2);
    learning->addFavorite(QStringLiteral("book"), 5, QStringLiteral("人物塑造十讲"));
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 1));
    openPane(true);
    settle([&] { return logic->shownFavoritePage().has_value(); });
    go(logic->switchFavoriteTargetType(QStringLiteral("book")));
    auto *learningView = pane->learningView();
    learningView->favoriteList()->tapRow(0);
    settle([&] { return logic->learningBook() && !logic->loadingBookArticles(); });
    EXPECT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::book);
    EXPECT_EQ(learningView->bookHeader()->title(), QStringLiteral("人物塑造十讲"));
    // The book was opened from the favourites, so its button already offers to remove it.
    EXPECT_EQ(learningView->favoriteButton()->accessibleName(), QStringLiteral("取消收藏"));
    EXPECT_EQ(learningView->bookCount()->text(), QStringLiteral("共 2 篇"));

    learningView->articleList()->tapRow(0);
    settle([&] { return logic->currentArticle().has_value(); });
    EXPECT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::article);
    EXPECT_EQ(learningView->articleHeader()->title(), QStringLiteral("第1讲"));
    EXPECT_EQ(learningView->articleMeta()->text(), QStringLiteral("人物 · 2026-11-02 08:30"));
    // The learning centre's article view, compact and without its own title (the header
    // holds it): the cleaned body as rich text, the script gone.
    LearningArticleDetailView *view = learningView->articleView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->titleLabel()->isVisible());
    EXPECT_TRUE(view->body()->isCompact());
    ASSERT_NE(view->body()->viewer(), nullptr);
    const QString body = view->body()->controller()->plainText();
    EXPECT_TRUE(body.contains(QStringLiteral("正文"))) << body.toStdString();
    // "alert" comes from inside the script, so its absence shows that the script's content is gone
    // too, not just its tags.
    EXPECT_FALSE(body.contains(QStringLiteral("alert"))) << body.toStdString();
    // findChildren goes through the whole tree, hidden labels included, so a leftover in another
    // view of the pane fails as well.
    for (QLabel *label : pane->findChildren<QLabel *>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("<script>"))) << label->text().toStdString();
        EXPECT_NE(label->text(), QStringLiteral("该功能暂不可用"));
    }

    // Back and into the second article: the same view shows it, from the top.
    go(logic->openBookArticle(logic->learningBookArticles().at(1)));
    // Waits for the title, because the first article is still current and a check for a value
    // alone would be true at once.
    settle([&] { return logic->currentArticle() && logic->currentArticle()->title == QStringLiteral("第2讲"); });
    // Compares pointers: the second article must be loaded into the existing view, not into a new
    // one.
    EXPECT_EQ(learningView->articleView(), view);
    EXPECT_EQ(learningView->articleHeader()->title(), QStringLiteral("第2讲"));
}

} // namespace
} // namespace reference
