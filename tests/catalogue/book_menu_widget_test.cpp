// The catalogue side bar inside the real editor page (real controllers, a real
// database, offscreen widgets): rows that open chapters, reveals applied after layout,
// the author's own scrolling winning over a reveal, hiding, resizing, and screens of it
// for a person to look at (build/shots/catalogue_*.png), with the menus, the volume picker
// and the export dialog.

#include "editor_page/editor_page_fixture.h"

#include "pages/book/catalogue/create/create_outline_dialog.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"
#include "pages/book/catalogue/list/book_menu_outline_list_widget.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/export/export_book_dialog.h"
#include "pages/book/bars/editor_activity_region.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QWheelEvent>

namespace {

using namespace editorpage;

// The tests share one seeded book, b1: volume v1 with c1 to c3, volume v2 with c4, the loose
// chapter l1 and four outlines. They address volumes by position, so volumeList[0] is v1, [1] is
// v2 and [2] is the v3 that seedLongVolume adds. A change to the sort numbers moves what those
// indexes mean.
class BookMenuWidgetTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // The third argument makes c1 the chapter the editor opens with; openCatalogue waits for
        // it, and v1 is expanded because c1 lies in it.
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"), 1);
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷 入京"), 2);
        // The two leading spaces of the third title are deliberate test data: its row is expected
        // to show the title without them.
        const QStringList titles = {QStringLiteral("第1章 雨夜客栈"), QStringLiteral("第2章 青色玉佩"),
                                    QStringLiteral("  第3章 故人来信")};
        for (int i = 0; i < titles.size(); ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"), titles[i],
                                            QStringLiteral("\u3000\u3000第%1章的正文。").arg(i + 1), -1, i + 1);
            c.volumeId = QStringLiteral("v1");
            // Gives 1200, 1201 and 1202 words, so v1's row must read 3603 in total. Changing a
            // count here breaks the volume texts expected further down.
            c.wordCount = 1200 + i;
            seedChapter(c);
        }
        // No word count is set on c4, which is why v2's row is expected to read one chapter and 0
        // words.
        ChapterEntity later = chapterRecord(QStringLiteral("c4"), QStringLiteral("b1"), QStringLiteral("第4章 京城"),
                                            QStringLiteral("正文"), -1, 1);
        later.volumeId = QStringLiteral("v2");
        seedChapter(later);
        seedChapter(chapterRecord(QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("楔子"), QStringLiteral("x"), -1, 1));
        // Pairs of outline kind and title, listed out of kind order; the sort number comes from
        // the position, not the kind. Exactly one has kind 5, so filtering by chip 5 must leave a
        // single row.
        const QList<std::pair<int, QString>> outlines = {{1, QStringLiteral("全书主线")},
                                                         {3, QStringLiteral("第一卷细纲")},
                                                         {5, QStringLiteral("李四小传")},
                                                         {4, QStringLiteral("雨夜的灵感")}};
        for (int i = 0; i < outlines.size(); ++i) {
            ChapterEntity o = chapterRecord(QStringLiteral("o%1").arg(i + 1), QStringLiteral("b1"), outlines[i].second,
                                            QStringLiteral("大纲"), -1, i + 1);
            o.type = outlines[i].first;
            seedChapter(o);
        }
    }
    void TearDown() override
    {
        // The override is static state that outlives a test. Clearing it here keeps the true or
        // false one test set from deciding whether lists animate in the next.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        EditorPageTest::TearDown();
    }

    // Seeds belong before this call, as it opens the book from the database. A test that wants the
    // long volume therefore calls seedLongVolume first.
    void openCatalogue()
    {
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // Longer than one 16 ms frame plus the 240 ms of a reveal, so a scroll begun by opening
        // has come to rest before a test reads offsets or row positions.
        advance(300);
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
    // The cast is unchecked and relies on the region's child being the side bar. It needs a live
    // page, so it is usable only between openCatalogue and the deletion of the page.
    BookMenuWidget *sideBar() const { return static_cast<BookMenuWidget *>(page->catalogueRegion()->child()); }
    BookMenuListWidget *chapterList() const { return sideBar()->chapterList(); }
    // Gives a point in viewport coordinates for the current scroll offset, so it goes stale once
    // the list scrolls or its rows change. An unknown id fails the test but still yields row 0's
    // centre, which lets the remaining checks run.
    QPoint rowCentre(BookMenuListWidget *list, const QString &rowId) const
    {
        const auto index = list->layout()->indexOf(rowId);
        EXPECT_TRUE(index.has_value()) << rowId.toStdString();
        return list->rowRect(index.value_or(0)).center();
    }
    // Does not scroll: the row has to be in view already, or the click lands outside the viewport.
    // The pump afterwards lets the list take up the change before the caller looks at its layout.
    void clickRow(BookMenuListWidget *list, const QString &rowId)
    {
        const QPoint at = rowCentre(list, rowId);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        pump();
    }
    // Saves the window under the name and the theme in force, so the two passes of the screens
    // test write separate files: "chapters" becomes catalogue_chapters_light.png and
    // catalogue_chapters_dark.png.
    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        // The result is not checked here; if the directory can't be made, the save below fails and
        // reports it.
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/catalogue_%1_%2.png").arg(name, suffix)));
    }
    // A book of `count` chapters in one expanded volume.
    void seedLongVolume(int count)
    {
        // Sort number 3 puts v3 behind the two seeded volumes. Its chapters have no rows until a
        // test opens the volume with onLeftClickVolume.
        seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("第三卷 长路"), 3);
        for (int i = 1; i <= count; ++i) {
            // Ids count from 1 and list positions from 0, so chapterList.at(170) is long171.
            // Titles start ten higher: long1 is chapter 11.
            ChapterEntity c = chapterRecord(QStringLiteral("long%1").arg(i), QStringLiteral("b1"),
                                            QStringLiteral("第%1章").arg(i + 10), QString(), -1, i);
            c.volumeId = QStringLiteral("v3");
            seedChapter(c);
        }
    }
};

TEST_F(BookMenuWidgetTest, ARowOpensItsChapterAfterTheOpenOneWasSaved)
{
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(sideBar()->width(), 250);
    // The recent chapter's volume is open, the other one closed.
    EXPECT_TRUE(list->layout()->indexOf(QStringLiteral("chapter:c2")).has_value());
    // A chapter of a closed volume has no entry in the layout at all, so a missing index is how
    // these tests recognise a closed volume.
    EXPECT_FALSE(list->layout()->indexOf(QStringLiteral("chapter:c4")).has_value());
    EXPECT_EQ(menu()->activeChapterId(), QStringLiteral("c1"));

    // The edit is left unsaved on purpose. No flush follows, so the stored text checked after the
    // click can only come from the save that the switch to c2 makes.
    tab()->bodyController().setText(QStringLiteral("\u3000\u3000新写的一句。"), 8);
    clickRow(list, QStringLiteral("chapter:c2"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    EXPECT_TRUE(storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("新写的一句。")));
    EXPECT_EQ(menu()->activeChapterId(), QStringLiteral("c2"));
    // Waits instead of checking at once, because the book's recent chapter may be written after c2
    // is already on screen.
    ASSERT_TRUE(pump([&] { return storedBook(QStringLiteral("b1"))->recentChapterId == QStringLiteral("c2"); }));

    // A volume row opens and closes its volume; the create row adds the next chapter.
    clickRow(list, QStringLiteral("volume:v2"));
    EXPECT_TRUE(list->layout()->indexOf(QStringLiteral("chapter:c4")).has_value());
    clickRow(list, QStringLiteral("create-chapter:v2"));
    // Creating a chapter finishes some time after the click, hence the wait: v2 holds c4 alone and
    // must reach two chapters.
    ASSERT_TRUE(pump([&] { return list->layout()->size() > 0 && editor()->book().volumeList[1]->chapterList.size() == 2; }));
    EXPECT_EQ(editor()->book().volumeList[1]->chapterList.last()->title.value(), QStringLiteral("第5章"));
    EXPECT_TRUE(editor()->book().volumeList[1]->isExpanded);
    // The new chapter's id is made at run time, so it is read back from the book rather than
    // written out here.
    EXPECT_TRUE(list->layout()->indexOf(QStringLiteral("chapter:") + editor()->book().volumeList[1]->chapterList.last()->id.value()));
}

// A save renews the chapter's row (its count and time) and its volume's count: the list
// draws those two rows again, not every row in view.
TEST_F(BookMenuWidgetTest, ASaveRepaintsOnlyTheRowsItChanged)
{
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    // A full paint first sets the baseline. With more than four rows in view, the count of 2 after
    // the save shows a partial repaint and not merely a short list.
    list->viewport()->repaint();
    ASSERT_GT(list->lastPaintedRows(), 4);

    tab()->bodyController().setText(QStringLiteral("\u3000\u3000新写的一句，多了几个字。"), 8);
    run(tab()->flushPendingSave());
    ASSERT_TRUE(pump([&] {
        return storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("新写的一句"));
    }));
    // Lets the pending paint happen, since lastPaintedRows tells only about the latest one; read
    // too early it would still hold the baseline.
    pump();
    EXPECT_EQ(list->lastPaintedRows(), 2) << "the chapter's row and its volume's";
}

// Typing changes a chapter's text and count, not the book's structure: the save renews the
// chapter's row in place (same layout, same place in the list, same active chapter) without
// rebuilding the catalogue; a new title is a change of the book and rebuilds it.
TEST_F(BookMenuWidgetTest, ASaveOfTheTextAloneRenewsItsRowWithoutARebuild)
{
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    list->viewport()->repaint();
    // Layout, rebuild count and offset are taken before the edit and compared after it. A rebuild
    // that happened to give identical rows would still show in the first two.
    const BookMenuLayoutPtr layout = list->layout();
    const int rebuilds = sideBar()->rebuilds();
    const double offset = list->offset();
    // Looks up the layout on every call instead of keeping a row, so it also works after the title
    // change has rebuilt the list. Value 0 of the result is the title, value 1 the line below it.
    const auto rowTexts = [&](const QString &rowId) {
        const auto index = list->layout()->indexOf(rowId);
        EXPECT_TRUE(index.has_value()) << rowId.toStdString();
        return BookMenuRowWidget::texts(list->layout()->rows()[size_t(index.value_or(0))], list->rowContext());
    };

    tab()->bodyController().setText(QStringLiteral("\u3000\u3000新写的一句，多了几个字。"), 8);
    run(tab()->flushPendingSave());
    pump();
    const qint64 words = storedChapter(QStringLiteral("c1"))->wordCount;
    // The count must differ from the seeded 1200; otherwise the row check below would also pass
    // for a row that was never renewed.
    ASSERT_NE(words, 1200);
    EXPECT_EQ(sideBar()->rebuilds(), rebuilds);
    EXPECT_EQ(list->layout(), layout);
    EXPECT_EQ(list->offset(), offset);
    EXPECT_EQ(menu()->activeChapterId(), QStringLiteral("c1"));
    // Compares only the start, because the line goes on after the word count with parts this test
    // does not fix.
    EXPECT_TRUE(rowTexts(QStringLiteral("chapter:c1")).value(1).startsWith(QString::number(words) + QStringLiteral("字")));
    EXPECT_EQ(list->lastPaintedRows(), 2) << "the chapter's row and its volume's";

    tab()->titleController().setText(QStringLiteral("第1章 雨夜来客"));
    run(tab()->flushPendingSave());
    pump();
    // Asks for more rebuilds, not for exactly one, so a title save may notify the catalogue more
    // than once.
    EXPECT_GT(sideBar()->rebuilds(), rebuilds);
    EXPECT_EQ(rowTexts(QStringLiteral("chapter:c1")).value(0), QStringLiteral("第1章 雨夜来客"));
}

TEST_F(BookMenuWidgetTest, OnlyVisibleRowsArePaintedAndARevealRunsAfterLayout)
{
    seedLongVolume(200);
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    auto logic = menu();
    logic->onLeftClickVolume(QStringLiteral("v3"));
    pump();
    const auto last = editor()->book().volumeList[2]->chapterList.last();
    // Only leaves a request in the scroll state; the list acts on it in its next frame, when the
    // rows of the newly opened volume have their places. That is why each reveal here is followed
    // by advance(16).
    logic->autoScrollToChapter(*last);
    // Far beyond two viewports: one jump on the next frame, no animation.
    advance(16);
    EXPECT_FALSE(list->isAnimating());
    const QRect lastRow = list->rowRect(*list->layout()->indexOf(QStringLiteral("chapter:") + last->id.value()));
    EXPECT_GE(lastRow.top(), 0);
    EXPECT_LE(lastRow.bottom(), list->viewport()->height());
    // The list and the logic must agree on the offset, as the logic's scroll state is what keeps a
    // book's place when the list shows another one.
    EXPECT_EQ(logic->chapterScrollState().offset, list->offset());
    list->viewport()->repaint();
    EXPECT_GT(list->lastPaintedRows(), 0);
    // Allows one row per 50 px of height and two more for rows cut at the edges: a viewport of 600
    // px may paint 14, far below the 200 chapters.
    EXPECT_LE(list->lastPaintedRows(), list->viewport()->height() / 50 + 2);

    // Near (within two viewports): 240 ms of ease-out, then exactly at the target.
    const auto near = editor()->book().volumeList[2]->chapterList.at(170);
    logic->autoScrollToChapter(*near);
    advance(16);
    EXPECT_TRUE(list->isAnimating());
    // With the 16 ms before it this makes 276 ms, just past the 240 ms the movement takes.
    advance(260);
    EXPECT_FALSE(list->isAnimating());
    const QRect nearRow = list->rowRect(*list->layout()->indexOf(QStringLiteral("chapter:") + near->id.value()));
    // A revealed row is centred, give or take a pixel of rounding. The last chapter above is only
    // required to be in view.
    EXPECT_NEAR(nearRow.center().y(), list->viewport()->height() / 2, 1);

    // Reduced motion: a jump.
    MotionPreferences::overrideDisableAnimations(true);
    // Ten rows from the chapter just revealed, nearer than the 29 that were animated before, so
    // only the override can explain a jump.
    const auto other = editor()->book().volumeList[2]->chapterList.at(160);
    logic->autoScrollToChapter(*other);
    advance(16);
    EXPECT_FALSE(list->isAnimating());
    // Set to false rather than cleared, so that animations are on for the wheel part whatever the
    // system prefers.
    MotionPreferences::overrideDisableAnimations(false);

    // The author's wheel cancels a reveal that waits for its frame.
    const double before = list->offset();
    // Position 100 lies above the current place, so a reveal that still ran would lower the offset
    // and fail the last check. No time passes before the wheel event, which keeps the request
    // pending.
    logic->autoScrollToChapter(*editor()->book().volumeList[2]->chapterList.at(100));
    // One notch towards the user: an angle delta of -120 scrolls down. The pixel delta is empty,
    // as with an ordinary mouse wheel.
    QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_EQ(logic->chapterScrollState().pending(), nullptr);
    // Long enough for a whole reveal to have run, so a request that was not really dropped would
    // show in the offset.
    advance(300);
    EXPECT_GT(list->offset(), before); // scrolled down by the wheel, not back up to row 100
}

TEST_F(BookMenuWidgetTest, TheListKeepsItsPlaceAcrossTabsAndFilters)
{
    seedLongVolume(60);
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    menu()->onLeftClickVolume(QStringLiteral("v3"));
    pump();
    list->setOffset(900);
    menu()->setCurrentTab(BookMenuLogic::kOutlineTab);
    pump();
    BookMenuOutlineListWidget *outlines = sideBar()->outlineTab();
    ASSERT_TRUE(outlines->isVisible());
    EXPECT_EQ(outlines->list()->layout()->size(), 4);
    // A click on the chip "角色设定" filters; clicking it again changes nothing.
    const QRect chip = outlines->chips()->chipRects(outlines->chips()->width()).at(5);
    int rebuilds = 0;
    auto counting = menu()->changes().listen([&rebuilds] { ++rebuilds; });
    QTest::mouseClick(outlines->chips(), Qt::LeftButton, {}, chip.center());
    pump();
    EXPECT_EQ(menu()->outlineSelectedIndex(), 5);
    EXPECT_EQ(outlines->list()->layout()->size(), 1);
    QTest::mouseClick(outlines->chips(), Qt::LeftButton, {}, chip.center());
    // Two clicks but one change: the second click on the chosen chip must not notify, or the
    // listening catalogue would be rebuilt for nothing.
    EXPECT_EQ(rebuilds, 1);
    menu()->setCurrentTab(BookMenuLogic::kChapterTab);
    pump();
    EXPECT_EQ(list->offset(), 900);
}

TEST_F(BookMenuWidgetTest, ASwitchedBookStartsAtTheTopAndABookComeBackToKeepsItsPlace)
{
    seedLongVolume(60);
    seedBook(QStringLiteral("b2"), QStringLiteral("第二本书"));
    for (int i = 1; i <= 40; ++i)
        seedChapter(chapterRecord(QStringLiteral("b2c%1").arg(i), QStringLiteral("b2"), QStringLiteral("第%1章").arg(i),
                                  QString(), -1, i));
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    menu()->onLeftClickVolume(QStringLiteral("v3"));
    pump();
    list->setOffset(900);
    // Asks for a reveal without letting a frame pass, so the switch below meets a request still
    // waiting. It must not scroll the other book's list.
    menu()->chapterScrollState().reveal(QStringLiteral("chapter:long60"));

    // What the editor does when it switches books: the open book first, then the catalogue.
    const BookEntity first = editor()->book();
    // The order matters: resetForBook works from the editor's open book, so the book is replaced
    // first. The copy in first allows the same steps back to b1 afterwards.
    editor()->book() = liveBook(QStringLiteral("b2"));
    menu()->resetForBook(std::nullopt);
    pump();
    EXPECT_EQ(list->offset(), 0);
    EXPECT_FALSE(menu()->chapterScrollState().pending());
    EXPECT_FALSE(list->isAnimating());

    editor()->book() = first;
    menu()->resetForBook(std::nullopt);
    pump();
    // The offset of 900 returns with b1, not the top and not the place of long60, so the kept
    // scroll state belongs to the book.
    EXPECT_EQ(list->offset(), 900);
    // Compares the objects themselves: the list must be attached to the state the logic holds now,
    // or later reveals would go to a state no list reads.
    EXPECT_EQ(list->scrollState(), menu()->chapterScrollStatePtr());
}

TEST_F(BookMenuWidgetTest, RightClicksOpenTheRowsMenuAtThePointer)
{
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    for (const QString &rowId : {QStringLiteral("volume:v1"), QStringLiteral("chapter:c2")}) {
        SCOPED_TRACE(rowId.toStdString());
        const QPoint at = rowCentre(list, rowId);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        pump();
        // Takes the topmost dialog, or an empty handle when there is none, so a menu that failed
        // to open ends in the assertion below instead of last() on an empty list.
        const DialogHandle menuHandle = DialogLayer::dialogs().isEmpty() ? DialogHandle{} : DialogLayer::dialogs().last();
        ASSERT_TRUE(menuHandle.content());
        EXPECT_EQ(menuHandle.content()->objectName(), QStringLiteral("customPopoverMenu"));
        // The card hangs near the pointer, not at the top of the window.
        const QPoint pointer = list->viewport()->mapTo(window.get(), at);
        // Both points are in window coordinates, and only the height is compared; 80 px leaves
        // room for the card to shift near the pointer.
        EXPECT_LT(std::abs(menuHandle.content()->mapTo(window.get(), QPoint(0, 0)).y() - pointer.y()), 80);
        // Closes the menu before the next round, so that the last dialog found there is the new
        // row's menu and not this one.
        run(DialogLayer::dismissAll(false));
    }
    // A right click never opens the chapter.
    EXPECT_TRUE(showsChapter(QStringLiteral("c1")));
}

TEST_F(BookMenuWidgetTest, AScreenReaderReadsTheRowsInViewWithTheirState)
{
    seedLongVolume(60);
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    // Paints the list so that lastPaintedRows fits the current view; the number of accessible
    // children is compared with it.
    list->grab();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("章节目录"));
    EXPECT_EQ(iface->childCount(), list->lastPaintedRows());

    // Searches only the rows in view and gives null for others, which the last part uses to show
    // that a row scrolled away is no longer offered.
    const auto childNamed = [&](const QString &name) -> QAccessibleInterface * {
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface *c = iface->child(i); c && c->text(QAccessible::Name) == name) return c;
        return nullptr;
    };
    // An empty description means the row's text holds a time that changes from run to run; for
    // those only the ending is checked.
    struct RowCase {
        QString name;
        QAccessible::Role role;
        bool expanded;
        bool collapsed;
        bool selected;
        QString description;
    };
    const std::vector<RowCase> cases = {
        {QStringLiteral("第一卷 风起"), QAccessible::ListItem, true, false, false, QStringLiteral("3章  3603字  尚未同步")},
        {QStringLiteral("第二卷 入京"), QAccessible::ListItem, false, true, false, QStringLiteral("1章  0字  尚未同步")},
        {QStringLiteral("第1章 雨夜客栈"), QAccessible::ListItem, false, false, true, QString()},
        {QStringLiteral("第2章 青色玉佩"), QAccessible::ListItem, false, false, false, QString()},
        {QStringLiteral("新建章节"), QAccessible::Button, false, false, false, QString()},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface *row = childNamed(c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), c.role);
        EXPECT_EQ(row->state().expanded, c.expanded);
        EXPECT_EQ(row->state().collapsed, c.collapsed);
        EXPECT_EQ(row->state().selected, c.selected);
        if (!c.description.isEmpty()) EXPECT_EQ(row->text(QAccessible::Description), c.description);
        if (c.role == QAccessible::ListItem && !c.expanded && !c.collapsed)
            EXPECT_TRUE(row->text(QAccessible::Description).endsWith(QStringLiteral("尚未同步")));
        // Goes from the row to its screen centre and back through a hit test. Indexes are compared
        // instead of pointers, so the list may hand out another object for the same row.
        EXPECT_EQ(iface->indexOfChild(row), iface->indexOfChild(iface->childAt(row->rect().center().x(),
                                                                                row->rect().center().y())));
    }

    // Pressing a volume's item opens it, as a click would.
    QAccessibleInterface *second = childNamed(QStringLiteral("第二卷 入京"));
    ASSERT_TRUE(second && second->actionInterface());
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    pump();
    EXPECT_TRUE(second->state().expanded);
    EXPECT_TRUE(childNamed(QStringLiteral("第4章 京城")));

    // Scrolled far down, the items are the rows now in view.
    menu()->onLeftClickVolume(QStringLiteral("v3"));
    pump();
    list->setOffset(1200);
    // Stops here if the list was too short and the offset was limited, since the checks below
    // assume exactly 1200.
    ASSERT_EQ(list->offset(), 1200);
    list->grab();
    EXPECT_EQ(iface->childCount(), list->lastPaintedRows());
    EXPECT_FALSE(childNamed(QStringLiteral("第一卷 风起")));
    // The first child must be the row lying at content height 1200, the top edge of the view,
    // found through the layout independently of the accessible tree.
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name),
              BookMenuRowWidget::texts(list->layout()->rows()[size_t(list->layout()->rowAt(1200))], list->rowContext())
                  .value(0));
}

TEST_F(BookMenuWidgetTest, CollapseImmersiveModeAndTheResizeStrip)
{
    openCatalogue();
    BookMenuWidget *bar = sideBar();
    QWidget *strip = bar->resizeStrip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->width(), BookMenuWidget::kResizeStripWidth);
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(1, 100));
    // Built by hand to state the held button: a move has no button of its own, so the left one
    // appears only among the pressed buttons. From x 1 to x 81 is 80 px, which takes the bar from
    // 250 to 330.
    QMouseEvent move(QEvent::MouseMove, QPointF(81, 100), strip->mapToGlobal(QPointF(81, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(81, 100));
    pump();
    EXPECT_EQ(bar->width(), 330);

    // The same call hides and shows the bar, so it is made in pairs. The width is checked after
    // each return because hiding must not lose the 330 px the author dragged.
    menu()->updateCollapseStatus();
    pump();
    EXPECT_FALSE(bar->isVisible());
    menu()->updateCollapseStatus();
    pump();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 330);

    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    EXPECT_FALSE(bar->isVisible());
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 330);
}

TEST_F(BookMenuWidgetTest, RowsShowTheirCountsTimesAndState)
{
    openCatalogue();
    BookMenuListWidget *list = chapterList();
    BookMenuRowWidget::Context context;
    const BookEntity &book = editor()->book();
    const auto &rows = list->layout()->rows();
    // Captures the context by reference, so the loose chapter count set further down reaches the
    // later calls. The rows belong to the current layout, hence nothing here may rebuild the list.
    const auto texts = [&](const QString &id) {
        return BookMenuRowWidget::texts(rows[size_t(*list->layout()->indexOf(id))], context);
    };
    EXPECT_EQ(texts(QStringLiteral("volume:v1")).value(1), QStringLiteral("3章  3603字  尚未同步"));
    EXPECT_EQ(texts(QStringLiteral("chapter:c3")).value(0), QStringLiteral("第3章 故人来信"));
    EXPECT_TRUE(texts(QStringLiteral("chapter:c3")).value(1).startsWith(QStringLiteral("1202字  20")));
    // The header row takes its number from the context, not from the row itself; only l1 lies
    // outside the volumes, so it says 1.
    context.looseChapterCount = book.chapterList.size();
    EXPECT_EQ(texts(QStringLiteral("ungrouped-header")).value(0), QStringLiteral("未分卷（以下1章）"));
    EXPECT_EQ(BookMenuRowWidget::textIndent(rows[size_t(*list->layout()->indexOf(QStringLiteral("chapter:c1")))]), 45);
    EXPECT_EQ(BookMenuRowWidget::textIndent(rows[size_t(*list->layout()->indexOf(QStringLiteral("chapter:l1")))]), 30);
    EXPECT_EQ(BookMenuRowWidget::textIndent(rows[size_t(*list->layout()->indexOf(QStringLiteral("create-chapter:v1")))]), 46);
}

TEST_F(BookMenuWidgetTest, Screens)
{
    window->resize(1280, 800);
    host->setGeometry(0, 0, 1280, 800);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode toggles, so it is called only when the mode differs; an unconditional
        // call would turn a dark start into two swapped passes.
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        openCatalogue();
        menu()->onLeftClickVolume(QStringLiteral("v2"));
        pump();
        shot(QStringLiteral("chapters"));
        menu()->setCurrentTab(BookMenuLogic::kOutlineTab);
        pump();
        shot(QStringLiteral("outlines"));
        menu()->setOutlineSelectedIndex(5);
        // What the add button opens depends on the tab: the outline dialog here, the add menu once
        // the chapter tab is back.
        menu()->onClickAdd(sideBar()->addButton());
        pump();
        shot(QStringLiteral("create_outline"));
        // Each dialog is dismissed before the next one opens, so a picture shows one dialog and
        // dialogs().last() finds the intended one.
        run(DialogLayer::dismissAll(false));
        menu()->setCurrentTab(BookMenuLogic::kChapterTab);
        menu()->onClickAdd(sideBar()->addButton());
        pump();
        shot(QStringLiteral("add_menu"));
        run(DialogLayer::dismissAll(false));
        menu()->showCreateChapterDialog(editor()->book().volumeList[0]);
        pump();
        shot(QStringLiteral("create_chapter"));
        run(DialogLayer::dismissAll(false));
        menu()->showCreateChapterOfVolumeDialog();
        pump();
        shot(QStringLiteral("choose_volume"));
        run(DialogLayer::dismissAll(false));
        menu()->showTimeDisplayDialog();
        pump();
        shot(QStringLiteral("time_choice"));
        run(DialogLayer::dismissAll(false));
        menu()->moreFunction(sideBar()->moreButton());
        pump();
        shot(QStringLiteral("book_functions"));
        run(DialogLayer::dismissAll(false));
        {
            BookMenuListWidget *list = chapterList();
            // The menu functions take a point in window coordinates, while rowCentre gives one in
            // the viewport, hence the mapping.
            const QPoint at = list->viewport()->mapTo(window.get(), rowCentre(list, QStringLiteral("chapter:c2")));
            menu()->onRightClickChapter(*editor()->book().getChapterEntity(QStringLiteral("c2")), list, at);
            pump();
            shot(QStringLiteral("chapter_menu"));
            run(DialogLayer::dismissAll(false));
            const QPoint volumeAt = list->viewport()->mapTo(window.get(), rowCentre(list, QStringLiteral("volume:v2")));
            menu()->onRightClickVolume(editor()->book().volumeList[1], list, volumeAt);
            pump();
            shot(QStringLiteral("volume_menu"));
            run(DialogLayer::dismissAll(false));
        }
        menu()->showDeleteChapterDialog(*editor()->book().getChapterEntity(QStringLiteral("c2")));
        pump();
        shot(QStringLiteral("delete_chapter"));
        run(DialogLayer::dismissAll(false));
        menu()->showRenameVolumeDialog(editor()->book().volumeList[0]);
        pump();
        shot(QStringLiteral("rename_volume"));
        run(DialogLayer::dismissAll(false));
        menu()->showEditOutlineDialog(*editor()->book().getChapterEntity(QStringLiteral("o2")));
        pump();
        shot(QStringLiteral("outline_kind"));
        run(DialogLayer::dismissAll(false));
        // The volume picker and the export dialog in its three modes, as the menus open them.
        MoveVolumeDialog{.bookId = QStringLiteral("b1")}.show();
        pump();
        shot(QStringLiteral("move_volume"));
        run(DialogLayer::dismissAll(false));
        menu()->exportBook();
        pump();
        shot(QStringLiteral("export_book"));
        {
            // Reaches into the open export dialog by object name to choose options as an author
            // would, which gives the general-format state its own picture.
            auto *panel = DialogLayer::dialogs().last().content()->findChild<ExportBookPanel *>(
                QStringLiteral("exportBookPanel"));
            ASSERT_TRUE(panel);
            panel->option(QStringLiteral("通用格式"))->tap();
            panel->option(QStringLiteral("docx"))->tap();
            panel->selectScope(BookExportScope::body);
            pump();
            shot(QStringLiteral("export_book_general"));
        }
        run(DialogLayer::dismissAll(false));
        menu()->exportChapter(*editor()->book().getChapterEntity(QStringLiteral("c2")));
        pump();
        shot(QStringLiteral("export_chapter"));
        run(DialogLayer::dismissAll(false));
        menu()->exportVolume(editor()->book().volumeList[0]);
        pump();
        shot(QStringLiteral("export_chapters"));
        run(DialogLayer::dismissAll(false));
        // The page is shut down and deleted so that the next theme starts with a freshly opened
        // one. The pointer is cleared because it belongs to the fixture and would otherwise still
        // name the deleted page.
        page->tearDown();
        pump();
        delete page;
        page = nullptr;
    }
    // The loop ends in dark mode, and the mode is shared by the whole process, so it is switched
    // back for the tests that follow.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
