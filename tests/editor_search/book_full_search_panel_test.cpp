// The full-book search panel in the side bar of a real editor page over a guest database:
// the listed chapters and their excerpts, one search at a time with the newest keyword
// waiting, the texts re-read only where they changed, a failing read, opening a hit,
// and identity repairs; screenshots in build/shots/book_full_search_*.png.

#include "../editor_page/editor_page_fixture.h"

#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/book_full_search_widget.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>

using namespace editorpage;

namespace {

// Longer on both sides than an excerpt keeps: of the 30 characters before the hit 20 stay, and of
// the 120 after it 100, so both ends must show an ellipsis.
const QString kPanelParagraph = QString(30, QChar(0x4E00)) + QStringLiteral("ab") + QString(120, QLatin1Char('z'));

// Seeds one book whose chapters cover the listing rules, then drives the panel through its own
// input field and reads the outcome from the logic. openPanel has to run before the other helpers,
// which use the widget or the logic without a null check.
class BookFullSearchPanelTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
        // Two matches in one chapter: the row must count both but cut its excerpt around the
        // first. The chapter is seeded before c1 and c3, so a list in order of insertion would not
        // pass for catalogue order.
        ChapterEntity inVolume = chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("卷中章"),
                                               QStringLiteral("首段\n") + kPanelParagraph + QStringLiteral("\n末段ab"));
        inVolume.volumeId = QStringLiteral("v1");
        seedChapter(inVolume);
        // The title holds the keyword as well, so a count of 2 for this chapter shows that the
        // text alone is counted.
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章ab"),
                                  QStringLiteral("xxabyyab"), -1, 1));
        // The brackets are ordinary text here and must reach the excerpt unchanged.
        seedChapter(chapterRecord(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("第三章"),
                                  QStringLiteral("\u27E6标记\u27E7 ab"), -1, 2));
        ChapterEntity outline = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("大纲"),
                                              QStringLiteral("大纲里也有ab"));
        outline.type = 1;
        seedChapter(outline);
    }
    // The wait for c1 comes first so that the panel is switched on over a loaded chapter; the
    // second wait is for the widget, which appears in the page's tree some time after the switch.
    void openPanel()
    {
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        logic()->switchFullSearchPanel();
        ASSERT_TRUE(pump([&] { return widget() != nullptr; }));
    }
    std::shared_ptr<BookFullSearchLogic> logic() const { return Get::find<BookFullSearchLogic>(); }
    // Looked up afresh on each call, so no pointer is kept across a page that closes and reopens.
    // It gives null while the page holds no such widget.
    BookFullSearchWidget *widget() const
    {
        for (QWidget *child : page->findChildren<QWidget *>())
            if (auto *w = dynamic_cast<BookFullSearchWidget *>(child)) return w;
        return nullptr;
    }
    void type(const QString &text) { widget()->field()->setText(text); }
    // The three-keyword test relies on this wait lasting until the waiting keyword has run too,
    // not just the search that was under way.
    bool settled() { return pump([&] { return !logic()->isSearching(); }); }
    QStringList listed() const
    {
        QStringList ids;
        for (const BookFullSearchRow &row : logic()->results()) ids << row.chapter.id.value();
        return ids;
    }
    // The theme is part of the file name, so the dark picture does not overwrite the light one:
    // hits gives book_full_search_hits_light.png and book_full_search_hits_dark.png.
    void shot(const QString &name)
    {
        advance(100);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/book_full_search_%1_%2.png").arg(name, suffix)));
    }
};

} // namespace

TEST_F(BookFullSearchPanelTest, ListsChaptersInCatalogueOrderWithTheirExcerpts)
{
    openPanel();
    EXPECT_TRUE(widget()->emptyLabel()->isVisible());
    EXPECT_EQ(widget()->emptyLabel()->text(), QStringLiteral("没有找到结果~"));
    type(QStringLiteral("ab"));
    ASSERT_TRUE(settled());
    // Outside volumes, then by volume, then the outlines; titles are not searched.
    EXPECT_EQ(listed(), (QStringList{"c1", "c3", "c2", "o1"}));
    struct Expect {
        qsizetype count;
        QString before;
        QString after;
    };
    // In the order of the ids above. The text of c1 is xxabyyab: the excerpt is cut around the
    // first match, and the second simply stays in the part after it.
    const QList<Expect> expected = {
        {2, QStringLiteral("xx"), QStringLiteral("yyab")},
        {1, QStringLiteral("\u27E6标记\u27E7 "), QString()},
        {2, QChar(0x2026) + QString(20, QChar(0x4E00)), QString(100, QLatin1Char('z')) + QChar(0x2026)},
        {1, QStringLiteral("大纲里也有"), QString()},
    };
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const BookFullSearchRow &row = logic()->results()[i];
        EXPECT_EQ(row.matchCount, expected[i].count);
        EXPECT_EQ(row.before, expected[i].before);
        EXPECT_EQ(row.match, QStringLiteral("ab"));
        EXPECT_EQ(row.after, expected[i].after);
    }
    EXPECT_TRUE(widget()->list()->isVisible());
    EXPECT_EQ(widget()->list()->model()->rowCount(), 4);

    // These characters stand in the title of c1 and in no seeded text, so a search that looked at
    // titles would find a row here.
    type(QStringLiteral("第一章"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(logic()->results().isEmpty());
    EXPECT_TRUE(widget()->emptyLabel()->isVisible());
}

TEST_F(BookFullSearchPanelTest, RunsOneSearchAtATimeAndRereadsOnlyChangedTexts)
{
    openPanel();
    // Typed faster than the first search can finish: the middle keyword never runs.
    type(QStringLiteral("a"));
    // Checked with no pump in between: setting the text starts the search at once, without a
    // typing pause. That is what makes the next two keywords arrive while it is running.
    EXPECT_TRUE(logic()->isSearching());
    type(QStringLiteral("ab"));
    type(QStringLiteral("xxab"));
    EXPECT_TRUE(logic()->isSpinning());
    EXPECT_TRUE(widget()->isSpinnerRunning());
    ASSERT_TRUE(settled());
    // The keywords a and ab would each list four chapters; xxab fits c1 alone, so this shows that
    // the newest keyword decided the list.
    EXPECT_EQ(listed(), QStringList{"c1"});
    EXPECT_EQ(logic()->snapshot().lastTextReads(), 0) << "the second search found every text unchanged";
    // The icon turns a full second from the newest search's start.
    EXPECT_TRUE(logic()->isSpinning());
    // The icon outlasts the search itself, so the test has to move the virtual clock to see it
    // stop.
    advance(1000);
    EXPECT_FALSE(logic()->isSpinning());
    EXPECT_FALSE(widget()->isSpinnerRunning());

    // Written straight to the table, so the next search has to notice the change by itself. Of the
    // four texts one is read again, and c3 now holds xxa as c1 does.
    testenv::await(TBBase(session()).rawUpdate(
        QStringLiteral("UPDATE book_chapter SET content = 'xxab again', updatedAt = updatedAt + 7 WHERE id = 'c3'")));
    type(QStringLiteral("xxa"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(logic()->snapshot().lastTextReads(), 1);
    EXPECT_EQ(listed(), (QStringList{"c1", "c3"}));

    // A read that fails stops the icon and leaves the list as it was.
    testenv::await(TBBase(session()).rawUpdate(QStringLiteral("ALTER TABLE book_chapter RENAME TO book_chapter_away")));
    type(QStringLiteral("xx"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(logic()->isSpinning());
    EXPECT_EQ(listed(), (QStringList{"c1", "c3"}));
    // The table gets its name back before the next keyword, which needs a read that works.
    testenv::await(TBBase(session()).rawUpdate(QStringLiteral("ALTER TABLE book_chapter_away RENAME TO book_chapter")));

    // Emptying the field while a search runs drops its late outcome and stops the icon at once.
    type(QStringLiteral("ab"));
    type(QString());
    // Checked before anything is pumped, so the icon must stop within the call that emptied the
    // field. The search already running is waited for afterwards, to show that its hits do not
    // come back into the list.
    EXPECT_FALSE(logic()->isSpinning());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(logic()->results().isEmpty());
}

TEST_F(BookFullSearchPanelTest, OpensAHitAndKeepsItAcrossAnIdentityRepair)
{
    openPanel();
    type(QStringLiteral("ab"));
    ASSERT_TRUE(settled());
    // Row 2 is c2 in the order c1, c3, c2, o1. The page shows c1 until now, so the wait below can
    // end only when the hit has really been opened.
    run(logic()->onClickResultItem(logic()->results()[2].chapter));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    pump();
    auto box = Get::find<EditorSearchBoxLogic>();
    EXPECT_TRUE(box->isShown());
    EXPECT_EQ(box->searchText(), QStringLiteral("ab"));
    EXPECT_EQ(logic()->selectedChapterId(), QStringLiteral("c2"));

    // Old ids mapped to new ones, by kind. The chapter and its volume change in one repair, and
    // both the selection and the rows already listed must follow without a new search.
    const SyncIdentityRepairResult repair(
        {{QStringLiteral("chapter"), {{QStringLiteral("c2"), QStringLiteral("c2-new")}}},
         {QStringLiteral("volume"), {{QStringLiteral("v1"), QStringLiteral("v1-new")}}}});
    logic()->applyIdentityRepair(repair);
    EXPECT_EQ(logic()->selectedChapterId(), QStringLiteral("c2-new"));
    EXPECT_EQ(logic()->results()[2].chapter.id.value(), QStringLiteral("c2-new"));
    EXPECT_EQ(logic()->results()[2].chapter.volumeId, QStringLiteral("v1-new"));

    // The panel's own close button empties it; the side bar slot closes.
    logic()->closePanel();
    pump();
    EXPECT_TRUE(logic()->keyword().isEmpty());
    EXPECT_TRUE(logic()->results().isEmpty());
    EXPECT_NE(Get::find<RightSidebarLogic>()->currentPanel(), FeaturePanelType::fullSearch);
}

// Closing the page with each change of theme lets openPanel build a new one in the new colours.
TEST_F(BookFullSearchPanelTest, Screens)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openPanel();
        type(QStringLiteral("ab"));
        ASSERT_TRUE(settled());
        // Lets the icon's full second pass, so that the picture is taken with the icon at rest.
        advance(1000);
        shot(QStringLiteral("hits"));
    }
    // The loop ends in the dark theme, which outlives the test, so it is switched back for the
    // tests that follow.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}
