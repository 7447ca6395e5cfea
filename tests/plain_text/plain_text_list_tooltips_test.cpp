// A list row cut at its width shows its whole text in a tooltip; a tooltip takes what
// looks like markup as markup, so a mind map, foreshadow, trashed chapter or split
// chapter titled "<b>粗</b><img src=…>" must be handed over as plain text or the tooltip
// would turn it bold and load the named file. On a real database, real lists offscreen.

#include "plain_text_probe.h"

#include "await.h"
#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"

#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "pages/book/catalogue/trash/book_menu_trash_logic.h"
#include "pages/book/catalogue/trash/book_menu_trash_widget.h"
#include "pages/book/foreshadows/book_foreshadow_list_logic.h"
#include "pages/book/foreshadows/book_foreshadow_list_widget.h"
#include "pages/book/mind_maps/book_mind_map_list_logic.h"
#include "pages/book/mind_maps/book_mind_map_list_widget.h"
#include "pages/book/split/chapter_split_catalog.h"
#include "pages/book/split/chapter_split_logic.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"

#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QListView>

namespace {

// The first three tests store one record with a title too wide for its row, show the real list
// over it and send a hover to the row, then compare the tip as a person would read it with the
// stored title. The split test works on a chapter held in memory and asks the catalogue's model
// for its tip instead. They share `place` to show a widget and `shown` to have it deleted; tests
// that load through the event loop go through `waitFor` before they measure a row.
const QString kLong = QStringLiteral("那一夜客栈外的雨一直没有停，檐下的灯笼晃了又晃，照见了来人腰间的旧玉佩");

class PlainTextListTips : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    // The widget goes first, while the fixture and the account source still stand, and the source
    // is taken out last. Deleting a child widget also removes it from `page`, so the base teardown
    // does not meet it again.
    void TearDown() override
    {
        QToolTip::hideText();
        delete shown;
        shown = nullptr;
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    // Alternates the fixture's `advance` with the event loop, as a load may need both to finish.
    // It gives up after 10 seconds, and asks `done` once more at the end, so a condition met in
    // the last turn still counts.
    bool waitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return done();
    }
    // Remembers the widget in `shown`, so that a failed ASSERT, which leaves the test early, still
    // gets it deleted. There is one slot: a second call in the same test would leave the first
    // widget out of TearDown's reach.
    template<typename W> W *place(W *widget, QSize size = QSize(280, 600))
    {
        shown = widget;
        widget->setParent(page);
        widget->resize(size);
        widget->show();
        advance(0);
        return widget;
    }
    // The text of the tooltip a hover at `at` of `viewport` shows, as a person reads it.
    static QString tipAt(QWidget *viewport, QPoint at)
    {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        // sendEvent delivers at once, without the usual hover delay, so the tip can be read on the
        // next line. If no tip came up the text is empty and the caller's comparison fails.
        QApplication::sendEvent(viewport, &help);
        return plaintext::shownToolTip(QToolTip::text());
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    // Null once a test has deleted its widget itself; otherwise TearDown would delete it twice.
    QWidget *shown = nullptr;
};

} // namespace

TEST_F(PlainTextListTips, ACutMindMapTitleShowsAsTyped)
{
    const QString title = plaintext::bait() + kLong;
    BookMindMapEntity map;
    map.id = QStringLiteral("m1");
    map.bookId = QStringLiteral("b1");
    map.title = title;
    map.documentJson = QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线"}}})");
    dbtest::run(TBBookMindMap(dbtest::unscoped()).createMindMap(map));
    auto *list = place(new BookMindMapListWidget(nullptr, QStringLiteral("b1"), false));
    // A row in the model is the sign that the load has ended; before that there is no row
    // rectangle to hover over.
    ASSERT_TRUE(waitFor([&] { return list->listView()->model()->rowCount() == 1; }));
    advance(100);
    const QRect row = list->listView()->visualRect(list->listView()->model()->index(0, 0));
    EXPECT_EQ(tipAt(list->listView()->viewport(), QPoint(row.left() + 40, row.top() + 17)), title);
}

TEST_F(PlainTextListTips, ACutForeshadowTitleShowsAsTyped)
{
    BookForeshadowEntity f;
    f.id = QStringLiteral("f1");
    f.bookId = QStringLiteral("b1");
    f.title = plaintext::bait() + kLong;
    f.note = QStringLiteral("说明");
    dbtest::run(TBBookForeshadow(dbtest::unscoped()).createForeshadow(f));
    auto *list = place(new BookForeshadowListWidget(nullptr, QStringLiteral("b1"), false));
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    advance(100);
    const BookForeshadowEntity shownRecord = list->model()->items().at(0);
    const QRect row = list->listView()->visualRect(list->model()->index(0, 0));
    // The delegate's own layout gives the title's rectangle, so the hover point follows the title
    // if the row's arrangement changes.
    const BookForeshadowRowDelegate::Layout layout = BookForeshadowRowDelegate::layoutFor(shownRecord, row);
    EXPECT_EQ(tipAt(list->listView()->viewport(), layout.title.center()), shownRecord.displayTitle());
    // Without this check, a displayTitle that dropped the tags would satisfy the comparison above,
    // since both sides would have lost them.
    EXPECT_TRUE(shownRecord.displayTitle().startsWith(QStringLiteral("<b>")));
}

TEST_F(PlainTextListTips, ACutTrashedChapterTitleShowsAsTyped)
{
    testenv::await(HiveUtil::init());
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = plaintext::bait() + kLong;
    dbtest::run(TBChapter(dbtest::unscoped()).createChapter(chapter));
    // The chapter has to exist before it can be trashed; the soft delete is what puts it among the
    // chapters the trash logic loads.
    dbtest::run(TBChapter(dbtest::unscoped()).softDeleteChapter(QStringLiteral("c1")));
    auto logic = std::make_shared<BookMenuTrashLogic>(QStringLiteral("b1"), nullptr, [] {});
    logic->open();
    ASSERT_TRUE(waitFor([&] { return logic->isLoaded(); }));
    ASSERT_EQ(logic->chapters().size(), 1);
    auto *list = place(new BookMenuTrashList(logic, nullptr));
    list->refresh();
    advance(0);
    const QRect row = list->rowRect(0);
    EXPECT_EQ(tipAt(list->viewport(), QPoint(row.left() + 40, row.top() + 12)), logic->displayTitle(logic->chapters().at(0)));
    // The list holds the logic, so it goes before the logic is closed, and `shown` is cleared to
    // keep TearDown off it.
    delete list;
    shown = nullptr;
    logic->close();
}

TEST_F(PlainTextListTips, ASplitChapterTitleShowsAsTypedInItsTooltip)
{
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("原章");
    chapter.content = QStringLiteral("第一章 起\n") + QString(120, QChar(u'字')) + QStringLiteral("\n第二章 归来\n")
                      + QString(120, QChar(u'字'));
    auto logic = ChapterSplitLogic::create(chapter);
    dbtest::run(logic->loaded());
    ASSERT_GE(logic->segments().size(), 1);
    // The author names the first piece.
    logic->rename(0, plaintext::bait() + QStringLiteral("上"));
    // The title is read back from the segment because rename may store something other than what
    // it was given; the next line makes sure the tag survived.
    const QString title = logic->segments().at(0).title;
    ASSERT_TRUE(title.contains(QStringLiteral("<b>"))) << title.toStdString();
    auto *catalog = place(new ChapterSplitCatalog(logic));
    const QString tip = catalog->list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    // A title handed over raw would count as rich text and come back without its "<b>", so it
    // would differ from `title`. An escaped one is rendered back to the typed characters and
    // matches.
    EXPECT_EQ(plaintext::shownToolTip(tip), title) << tip.toStdString();
    delete catalog;
    shown = nullptr;
    logic->dispose();
}
