// The pane shows the author's memo titles and the library's book and article texts
// character for character: a title like "<b>粗</b><img src=…>" is never read as markup
// (which would turn it bold and load the named file), in labels and in tooltips alike.

#include "reference_fixture.h"

#include "../plain_text/plain_text_probe.h"

#include "pages/book/reference/editor_reference_controls.h"
#include "pages/book/reference/editor_reference_learning_widget.h"
#include "pages/book/reference/editor_reference_memo_widget.h"
#include "pages/book/reference/editor_reference_widget.h"

namespace reference {
namespace {

// Seeds titles and texts with the probe's bait string, takes the pane to the view that shows them
// and lets the probe scan the labels there. The pane belongs to the fixture's window but is held
// here as a raw pointer, so a test can open it late, after its data and stored tab are in place.
class ReferencePlainText : public ReferenceTest {
protected:
    EditorReferenceWidget *openPane(bool loggedIn = false)
    {
        // A logic made earlier by the test is kept, and then loggedIn has no effect.
        if (!logic) makeLogic(loggedIn);
        pane = new EditorReferenceWidget(window.get());
        pane->setGeometry(0, 0, 600, 720);
        pane->show();
        pump();
        return pane;
    }
    void TearDown() override
    {
        // The pane goes before the base fixture takes down what it was built on. In a test that
        // never calls openPane the pointer is null and the delete does nothing.
        delete pane;
        pane = nullptr;
        ReferenceTest::TearDown();
    }
    static void expectShownAsTyped(const QWidget *root, const char *where)
    {
        const plaintext::LabelScan scan = plaintext::scanLabels(root);
        // Guards the next check: a view that shows no bait at all would also have an empty
        // readAsMarkup list and would pass without proving anything.
        EXPECT_GT(scan.showingBait, 0) << where << ": the text is shown";
        EXPECT_TRUE(scan.readAsMarkup.isEmpty()) << where << ": " << scan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
    }
    EditorReferenceWidget *pane = nullptr;
};

TEST_F(ReferencePlainText, AMemoTitleShowsAsTypedInTheListTooltipAndThePreviewHeader)
{
    const QString title = plaintext::bait();
    seedMemo(QStringLiteral("n1"), title, QString(), 10, 0, QStringLiteral("正文"));
    openPane();
    settle([&] { return logic->memosLoaded(); });
    auto *memo = pane->memoView();
    ASSERT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::list);
    // The row is looked up by title because the list also holds group header rows. If nothing
    // matches, -1 fails the assertion before it can be used as an index.
    int row = -1;
    for (int i = 0; i < memo->list()->rows().size(); ++i)
        if (memo->list()->rows().at(i).title == title) row = i;
    ASSERT_GE(row, 0);
    const QString tip = memo->list()->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    // The raw tooltip may differ from the title in its characters; what counts is the text
    // shownToolTip gets from it. A failure prints the raw form.
    EXPECT_EQ(plaintext::shownToolTip(tip), title) << tip.toStdString();

    memo->list()->tapRow(row);
    settle([&] { return logic->selectedMemo().has_value(); });
    pump();
    ASSERT_EQ(memo->shown(), EditorReferenceMemoWidget::Shown::preview);
    expectShownAsTyped(memo, "the preview header");
}

TEST_F(ReferencePlainText, TheLibrarysBookAndArticleTextsShowAsTyped)
{
    signIn();
    const QString markup = plaintext::bait();
    // Id 7 ties the three records together: the book, the article's second field and the
    // favourite's target. With another number in one of them the taps below would not lead from
    // favourite to book to article.
    learning->addBook({7, markup + QStringLiteral("十讲"), markup + QStringLiteral("从动机到弧光。"), QString(), 1});
    learning->addArticle({7001, 7, markup + QStringLiteral("第1讲"), QStringLiteral("讲义"), markup + QStringLiteral("人物"),
                          QStringLiteral("<p>正文</p>")});
    learning->addFavorite(QStringLiteral("book"), 7, markup + QStringLiteral("十讲"));
    // Stored before openPane, because the pane starts on the stored tab; 1 is the favourites tab.
    run(HiveUtil().setInt(QString::fromLatin1(EditorReferenceLogic::kTabKey), 1));
    openPane(true);
    settle([&] { return logic->shownFavoritePage().has_value(); });
    go(logic->switchFavoriteTargetType(QStringLiteral("book")));
    auto *learningView = pane->learningView();
    learningView->favoriteList()->tapRow(0);
    // The book can be set while its articles are still loading, and the article list is tapped
    // further down, so both conditions are needed.
    settle([&] { return logic->learningBook() && !logic->loadingBookArticles(); });
    ASSERT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::book);
    // The header (the book's title) and the summary block.
    expectShownAsTyped(learningView->bookHeader(), "the book header");
    EXPECT_FALSE(plaintext::readsAsMarkup(learningView->bookSummary()));
    // Finding the literal tag shows that the summary was not made plain by stripping its markup.
    EXPECT_TRUE(learningView->bookSummary()->text().contains(QStringLiteral("<b>")));

    learningView->articleList()->tapRow(0);
    settle([&] { return logic->currentArticle().has_value(); });
    ASSERT_EQ(learningView->shown(), EditorReferenceLearningWidget::Shown::article);
    expectShownAsTyped(learningView->articleHeader(), "the article header");
    EXPECT_FALSE(plaintext::readsAsMarkup(learningView->articleMeta()));
    // Just the start is compared: the bait followed by the author text, with the rest of the line
    // left open.
    EXPECT_TRUE(learningView->articleMeta()->text().startsWith(markup + QStringLiteral("人物"))) << learningView->articleMeta()->text().toStdString();
}

TEST_F(ReferencePlainText, TheCentreStateShowsItsMessageAndHintAsTyped)
{
    auto *state = new EditorReferenceCentreState(window.get());
    state->setGeometry(0, 0, 400, 400);
    state->setState(QStringLiteral("reference_error"), plaintext::bait(), plaintext::bait());
    state->show();
    pump();
    const plaintext::LabelScan scan = plaintext::scanLabels(state);
    // Exactly two, one label for the message and one for the hint; "more than none" would still
    // pass if one of them were lost.
    EXPECT_EQ(scan.showingBait, 2);
    EXPECT_TRUE(scan.readAsMarkup.isEmpty()) << scan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
    delete state;
}

} // namespace
} // namespace reference
