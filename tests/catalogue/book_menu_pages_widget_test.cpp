// The catalogue's side pages inside the real editor page (real controllers, a real
// database, offscreen widgets): reached from the book functions menu, dragged with the
// pointer, left through "完成"; a merge that takes a pane's unsaved typing; and
// screens of the pages for a person to look at (build/shots/catalogue_pages_*.png).

#include "editor_page/editor_page_fixture.h"

#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/catalogue/batch/book_menu_batch_widget.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/sort/book_menu_sort_widget.h"
#include "pages/book/catalogue/trash/book_menu_trash_widget.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "widget/custom_popover_menu.h"

#include <QDir>
#include <QMouseEvent>

namespace {

using namespace editorpage;

class BookMenuPagesWidgetTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because the window, the host and the database used below are
        // its own.
        EditorPageTest::SetUp();
        // A fixed size keeps the row positions that the mouse steps rely on, and the size of the
        // screens, the same on each run.
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"), 1);
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷 入京"), 2);
        seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("第三卷 远行"), 3);
        const QStringList titles = {QStringLiteral("第1章 雨夜客栈"), QStringLiteral("第2章 青色玉佩"),
                                    QStringLiteral("第3章 故人来信"), QStringLiteral("第4章 京城")};
        // The first three chapters go to v1 with places 1 to 3. The fourth is alone in v2 and
        // starts again at place 1, as places count within a volume. v3 stays empty, and l1 below
        // belongs to no volume.
        for (int i = 0; i < titles.size(); ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"), titles[i],
                                            QStringLiteral("\u3000\u3000第%1章的正文。").arg(i + 1), -1, i < 3 ? i + 1 : 1);
            c.volumeId = i < 3 ? QStringLiteral("v1") : QStringLiteral("v2");
            c.wordCount = 2100 + 37 * i;
            seedChapter(c);
        }
        seedChapter(chapterRecord(QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("楔子"), QStringLiteral("序"), -1, 1));
        // Pairs of kind and title. The ids follow the position in this list, not the kind, so o3
        // has kind 5 and o4 has kind 4.
        const QList<std::pair<int, QString>> outlines = {{1, QStringLiteral("全书主线")},
                                                         {3, QStringLiteral("第一卷细纲")},
                                                         {5, QStringLiteral("李四小传")},
                                                         {4, QStringLiteral("雨夜的灵感")}};
        for (int i = 0; i < outlines.size(); ++i) {
            ChapterEntity o = chapterRecord(QStringLiteral("o%1").arg(i + 1), QStringLiteral("b1"), outlines[i].second,
                                            QStringLiteral("大纲"), -1, i + 1);
            o.type = outlines[i].first;
            o.wordCount = 300 + i;
            seedChapter(o);
        }
    }

    void openCatalogue()
    {
        openPage(QStringLiteral("b1"));
        // In a helper this assertion leaves only the helper; the test goes on, with the failure
        // recorded.
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
    }
    std::shared_ptr<BookMenuLogic> menu() const { return Get::find<BookMenuLogic>(); }
    BookMenuWidget *sideBar() const { return static_cast<BookMenuWidget *>(page->catalogueRegion()->child()); }
    void chooseFunction(const QString &title)
    {
        // Taps the entry whose title matches. An unknown title taps nothing, which the tests
        // notice when the page they ask for next is not there.
        for (const auto &item : menu()->bookFunctionItems())
            if (item.title == title) item.onTap();
        pump();
    }
    template<typename T>
    T *sidePage() const
    {
        // Gives null when no page is open or a page of another type is, so the result has to be
        // checked before use.
        return dynamic_cast<T *>(sideBar()->sidePage());
    }
    // Presses, moves and releases as the pointer does, with the left button held.
    static void mouse(QWidget *target, QEvent::Type type, QPoint at, bool held)
    {
        // The button that caused the event is given as the left one throughout, while `held` sets
        // the buttons still down: the left one for a press or move, none for a release.
        // sendEvent() delivers at once, so the event can live on the stack.
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Holds the row's handle and moves the pointer down by `dy`.
    void holdAndMove(BookMenuSortList *list, int row, int dy)
    {
        const QPoint at = list->handleRect(row).center();
        // A default QRect has its centre at (0, 0), so a row without a handle ends here instead of
        // sending the press to a corner of the list.
        ASSERT_FALSE(at.isNull());
        mouse(list->viewport(), QEvent::MouseButtonPress, at, true);
        // Goes down in four steps and ends exactly on dy in spite of the whole-number division: 70
        // gives 17, 35, 52 and 70. The button stays down, so the caller can look at the drag
        // before calling release().
        for (int step = 1; step <= 4; ++step)
            mouse(list->viewport(), QEvent::MouseMove, at + QPoint(0, dy * step / 4), true);
        pump();
    }
    void release(BookMenuSortList *list)
    {
        // The release comes at a fixed point, not where the pointer last was. The row has to land
        // where the last move put it.
        mouse(list->viewport(), QEvent::MouseButtonRelease, QPoint(10, 10), false);
        pump();
    }
    int rowOf(const BookMenuSortLogic &logic, const QString &id) const
    {
        const auto &rows = logic.rows();
        // A row holds either a volume or a chapter, so the id is taken from whichever is set. The
        // result is -1 when no row has the id, as for a chapter inside a closed volume.
        for (int i = 0; i < rows.size(); ++i)
            if ((rows[i].volume ? rows[i].volume->id.value() : rows[i].chapter->id.value()) == id) return i;
        return -1;
    }
    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        // The name carries the page and the appearance, as in catalogue_pages_batch_dark.png, so
        // the light and dark rounds don't overwrite each other. A picture that can't be saved
        // fails the test.
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/catalogue_pages_%1_%2.png").arg(name, suffix)));
    }
};

TEST_F(BookMenuPagesWidgetTest, SortingIsReachedDraggedAndLeftThroughTheMenu)
{
    openCatalogue();
    chooseFunction(QStringLiteral("章节排序"));
    auto *sort = sidePage<BookChapterSortWidget>();
    ASSERT_TRUE(sort);
    ASSERT_TRUE(pump([&] { return sort->logic()->isLoaded(); }));
    BookMenuSortList *list = sort->list();
    // A reference to the controller that the page holds, so it must not be used after the page is
    // left further down.
    const auto &logic = *sort->logic();
    // Volumes first, collapsed, then the loose chapter; only collapsed volumes have handles.
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_FALSE(list->handleRect(0).isEmpty());

    // The first volume held and moved two rows down takes the third volume's place.
    holdAndMove(list, rowOf(logic, QStringLiteral("v1")), 2 * BookMenuPageList::kRowHeight);
    EXPECT_TRUE(list->isDragging());
    release(list);
    // The new order is stored after the drop, so the test waits for the write before it reads any
    // row.
    ASSERT_TRUE(pump([&] { return !logic.isWriting(); }));
    EXPECT_EQ(rowOf(logic, QStringLiteral("v1")), 2);
    // Moving a volume takes its chapters along: c1 still belongs to v1.
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->volumeId, QStringLiteral("v1"));
    const auto v1 = run(TBVolume(session()).findVolume(QStringLiteral("v1")));
    // Places count from 1, so row 2 is stored as 3.
    EXPECT_EQ(v1->sort, 3);

    // Opening a volume hides its handle; a click on its row does it.
    const QPoint v2Row = list->rowRect(rowOf(logic, QStringLiteral("v2"))).center() - QPoint(60, 0);
    mouse(list->viewport(), QEvent::MouseButtonPress, v2Row, true);
    mouse(list->viewport(), QEvent::MouseButtonRelease, v2Row, false);
    pump();
    EXPECT_TRUE(list->handleRect(rowOf(logic, QStringLiteral("v2"))).isEmpty());
    // The four rows from before plus c4, the only chapter of v2.
    EXPECT_EQ(list->rowCount(), 5);

    // "完成" goes back to the tabs, and the catalogue shows the stored order.
    sort->doneButton()->click();
    pump();
    EXPECT_EQ(menu()->pageMode(), BookMenuLogic::tabs);
    EXPECT_EQ(sideBar()->sidePage(), nullptr);
    // The catalogue reads the book again after the page closes, so this is waited for. The size is
    // tested first, which keeps the index 2 within the list.
    ASSERT_TRUE(pump([&] { return editor()->book().volumeList.size() == 3 && editor()->book().volumeList[2]->id.value() == QStringLiteral("v1"); }));
    // The stand-in for the pages that are not built yet is still there for them.
    menu()->enterCharacterTrash();
    pump();
    EXPECT_EQ(sideBar()->sidePage(), nullptr);
    menu()->backFromPage();
    pump();

    chooseFunction(QStringLiteral("大纲排序"));
    auto *outlines = sidePage<BookOutlineSortWidget>();
    ASSERT_TRUE(outlines);
    ASSERT_TRUE(pump([&] { return outlines->logic()->isLoaded(); }));
    EXPECT_EQ(outlines->list()->rowCount(), 4);
    // Another mode replaces the page (and its controller stops).
    const auto outlineLogic = outlines->logic();
    chooseFunction(QStringLiteral("回收站"));
    EXPECT_TRUE(outlineLogic->isClosed());
    EXPECT_TRUE(sidePage<BookTrashWidget>());
}

TEST_F(BookMenuPagesWidgetTest, BatchPageSelectsByRowsAndBoxesAndMergesWhatThePaneShows)
{
    openCatalogue();
    // Typing in the open chapter that the panes have not saved yet.
    typeIntoChapter(QStringLiteral("新写的一句。"));
    chooseFunction(QStringLiteral("批量操作"));
    auto *batch = sidePage<BookBatchEditWidget>();
    ASSERT_TRUE(batch);
    ASSERT_TRUE(pump([&] { return batch->logic()->isLoaded(); }));
    EXPECT_EQ(batch->bar()->labels(), QStringList({QStringLiteral("移至分卷"), QStringLiteral("合并章节"),
                                                   QStringLiteral("导出"), QStringLiteral("删除")}));
    // With nothing selected the bar is off, and a click on its delete label must not even open the
    // question.
    EXPECT_FALSE(batch->bar()->isEnabled());
    batch->bar()->clickLabel(QStringLiteral("删除"));
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());

    BookMenuBatchList *list = batch->list();
    // Row 0 is v1: its box selects its three chapters; the row itself opens it.
    list->clickAt(0, true);
    EXPECT_EQ(list->checkIcon(0), QStringLiteral("assets/svgs/checkbox_fill.svg"));
    list->clickAt(0, false);
    // v1 with its three chapters, then v2, v3 and the loose chapter make seven rows.
    EXPECT_EQ(list->rowCount(), 7);
    // Row 2 is c2, and clicking it takes it out of the selection. v1 has only two of its three
    // chapters selected now, so its box shows the partial mark.
    list->clickAt(2, false);
    EXPECT_EQ(list->checkIcon(0), QStringLiteral("assets/svgs/checkbox_stroke_non.svg"));
    EXPECT_TRUE(batch->bar()->isEnabled());
    EXPECT_EQ(batch->selectAllButton()->look(), BookMenuPillButton::Look::outline);
    // The first click selects what was missing and the button takes its accent look. The second
    // click clears the whole selection, which turns the bar off again.
    batch->selectAllButton()->click();
    EXPECT_EQ(batch->selectAllButton()->look(), BookMenuPillButton::Look::accent);
    batch->selectAllButton()->click();
    EXPECT_FALSE(batch->bar()->isEnabled());

    // Merging the open chapter and the loose one takes the typing with it.
    list->clickAt(1, false);
    list->clickAt(list->rowCount() - 1, false);
    EXPECT_TRUE(run(batch->logic()->mergeOfSelected(QStringLiteral("合并稿"))));
    // The merge makes a chapter with an id that the test doesn't know, so it is looked up by its
    // title; exactly one row must carry it.
    const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT content FROM book_chapter WHERE title='合并稿'")));
    ASSERT_EQ(rows.size(), 1u);
    const QString merged = rows.front().value(0).toString();
    EXPECT_TRUE(merged.startsWith(QStringLiteral("第1章 雨夜客栈\n"))) << merged.toStdString();
    EXPECT_TRUE(merged.contains(QStringLiteral("新写的一句。"))) << merged.toStdString();
    // Each chapter goes in as its title on one line and its text after it, so the merged text ends
    // with l1's title and then its content.
    EXPECT_TRUE(merged.endsWith(QStringLiteral("楔子\n序\n"))) << merged.toStdString();

    // The move asks the catalogue's volume picker, the export opens the export dialog
    // on the selection.
    ASSERT_TRUE(pump([&] { return batch->logic()->isLoaded(); }));
    // The merge has changed the rows, so the first chapter is searched for instead of being
    // counted to. Volume rows have no chapter and are skipped, and the loop stops after one, which
    // is why the export below speaks of 1 chapter.
    for (const auto &row : batch->logic()->rows()) {
        if (!row.chapter) continue;
        batch->logic()->switchSelectedChapterStatus(row.chapter);
        break;
    }
    ASSERT_TRUE(batch->bar()->isEnabled());
    batch->bar()->clickLabel(QStringLiteral("移至分卷"));
    pump();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromUtf8(MoveVolumeDialog::kTag)));
    run(DialogLayer::dismissAll(false));
    // Closing the volume picker without a choice leaves the selection as it was, so the export
    // still has its chapter.
    batch->bar()->clickLabel(QStringLiteral("导出"));
    ASSERT_TRUE(pump([] { return dialogTexts().contains(QStringLiteral("导出 1 章")); }));
    run(DialogLayer::dismissAll(false));
}

TEST_F(BookMenuPagesWidgetTest, TrashRowsOpenTheirMenuAndTheHeaderEmptiesTheTrash)
{
    // Trashed before the page opens, so the catalogue loads without c3 and the trash has exactly
    // one row.
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c3")));
    openCatalogue();
    chooseFunction(QStringLiteral("回收站"));
    auto *trash = sidePage<BookTrashWidget>();
    ASSERT_TRUE(trash);
    ASSERT_TRUE(pump([&] { return trash->list()->rowCount() == 1; }));
    const QPoint at = trash->list()->rowRect(0).center();
    QMouseEvent up(QEvent::MouseButtonRelease, at, trash->list()->viewport()->mapToGlobal(at), Qt::RightButton,
                   Qt::NoButton, Qt::NoModifier);
    // Built after the release event but sent before it. The press reports the right button as
    // down, while the release reports none.
    QMouseEvent down(QEvent::MouseButtonPress, at, trash->list()->viewport()->mapToGlobal(at), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(trash->list()->viewport(), &down);
    QCoreApplication::sendEvent(trash->list()->viewport(), &up);
    pump();
    // The row's menu lives in the same layer as the dialogs and is counted there.
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    run(DialogLayer::dismissAll(false));
    trash->clearButton()->click();
    pump();
    // The header's button only asks; the question is dismissed on the next line, so nothing is
    // erased here.
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("清空回收站")));
    run(DialogLayer::dismissAll(false));
}

TEST_F(BookMenuPagesWidgetTest, Screens)
{
    // Each round opens the page anew under its own appearance, on the same database, so the second
    // round starts from the order that the first one's drags stored.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        // A trashed chapter of a trashed volume, an outline and a loose chapter.
        seedChapter([] {
            ChapterEntity c = chapterRecord(QStringLiteral("t1"), QStringLiteral("b1"), QStringLiteral("第9章 旧稿"),
                                            QStringLiteral("旧"), -1, 9);
            c.volumeId = QStringLiteral("v3");
            c.wordCount = 1800;
            return c;
        }());
        ChapterEntity gone = chapterRecord(QStringLiteral("t2"), QStringLiteral("b1"), QStringLiteral("废弃的人物小传，写得很长很长的一个标题"),
                                           QStringLiteral("旧"), -1, 9);
        // A kind above 0 makes this an outline, so the trash shows one chapter and one outline.
        gone.type = 5;
        gone.wordCount = 640;
        seedChapter(gone);
        for (const char *id : {"t1", "t2"}) run(TBChapter(session()).softDeleteChapter(QString::fromLatin1(id)));
        openCatalogue();

        chooseFunction(QStringLiteral("章节排序"));
        auto *sort = sidePage<BookChapterSortWidget>();
        ASSERT_TRUE(sort && pump([&] { return sort->logic()->isLoaded(); }));
        // Opens the first volume, so row 1 is a chapter inside it and the drag below moves a
        // chapter, not a volume.
        sort->logic()->switchVolumeExpandStatus(sort->logic()->rows()[0].key);
        pump();
        holdAndMove(sort->list(), 1, 80);
        // Taken with the button still down, so the picture shows the row being dragged; the drop
        // follows after it.
        shot(QStringLiteral("chapter_sort"));
        release(sort->list());
        // The page is left only when the dropped order has been written, so the next page doesn't
        // open in the middle of a write.
        ASSERT_TRUE(pump([&] { return !sort->logic()->isWriting(); }));
        sort->doneButton()->click();
        pump();

        chooseFunction(QStringLiteral("大纲排序"));
        auto *outlines = sidePage<BookOutlineSortWidget>();
        ASSERT_TRUE(outlines && pump([&] { return outlines->logic()->isLoaded(); }));
        holdAndMove(outlines->list(), 0, 70);
        shot(QStringLiteral("outline_sort"));
        release(outlines->list());
        ASSERT_TRUE(pump([&] { return !outlines->logic()->isWriting(); }));
        outlines->doneButton()->click();
        pump();

        chooseFunction(QStringLiteral("批量操作"));
        auto *batch = sidePage<BookBatchEditWidget>();
        ASSERT_TRUE(batch && pump([&] { return batch->logic()->isLoaded(); }));
        // Opening row 0 moves the rows below it down, so rows 2 and 3 are counted with the volume
        // open.
        batch->list()->clickAt(0, false);
        batch->list()->clickAt(2, false);
        batch->list()->clickAt(3, false);
        shot(QStringLiteral("batch"));
        batch->doneButton()->click();
        pump();

        chooseFunction(QStringLiteral("回收站"));
        auto *trash = sidePage<BookTrashWidget>();
        ASSERT_TRUE(trash && pump([&] { return trash->list()->rowCount() == 2; }));
        shot(QStringLiteral("trash"));
        // The place for the menu is given in the window's coordinates, so the centre of the row is
        // mapped from the list's viewport first.
        trash->logic()->showChapterMenu(trash->logic()->chapters()[0], trash->list(),
                                        trash->list()->viewport()->mapTo(window.get(), trash->list()->rowRect(0).center()));
        pump();
        shot(QStringLiteral("trash_menu"));
        run(DialogLayer::dismissAll(false));
        trash->logic()->showCleanTrashDialog();
        pump();
        shot(QStringLiteral("trash_clean"));
        run(DialogLayer::dismissAll(false));
        // Erases the two rows for good instead of trashing them, since the next round seeds the
        // same ids again.
        run(TBBase(session()).rawDelete(QStringLiteral("DELETE FROM book_chapter WHERE id IN ('t1','t2')")));
    }
    // The last round leaves the dark appearance on; going back to light keeps it from reaching
    // tests that run later in the same process.
    switchAppearanceClosingPage(false);
}

} // namespace
