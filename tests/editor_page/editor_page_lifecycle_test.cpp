// The editor page's start and end: its controllers in their order, the first pane, the
// recent chapter opening at each entry position, leaving the editor and closing the window.

#include "editor_page_fixture.h"

#include "core/async.h"
#include "core/router.h"
#include "fake_window_state_source.h"
#include "pages/book/statistics/editor_window_activity_observer.h"
#include "pages/book/bars/editor_activity_region.h"
#include "utils/pending_save_util.h"

using namespace editorpage;

namespace {

// Cuts each matching log line down to what follows the prefix and keeps the order of the log, so
// the result can be compared directly with registrationOrder() or removalOrder().
QStringList controllerLines(const testenv::LogCapture &logs, const QString &prefix)
{
    QStringList names;
    for (const QString &line : logs.matching(prefix)) names << line.mid(line.indexOf(prefix) + prefix.size());
    return names;
}

// Works on one small novel whose recent chapter is c2, so opening book b1 brings up c2 unless a
// search target says otherwise. Tests that need another state change the rows through SQL or the
// tables between two pages.
class EditorPageLifecycle : public EditorPageTest {
protected:
    // Both parameters go to c2, the second chapter; c1 stays a single short paragraph. A
    // lastInputPosition of -1 stands for a position that was never recorded.
    void seedNovel(qint64 lastInputPosition = -1, const QString &text = longChapterText())
    {
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c2"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
        ChapterEntity first = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 雨夜"),
                                            QStringLiteral("\u3000\u3000短短一段。"));
        first.volumeId = QStringLiteral("v1");
        seedChapter(first);
        ChapterEntity second = chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章 客栈"),
                                             text, lastInputPosition, 1);
        second.volumeId = QStringLiteral("v1");
        seedChapter(second);
    }
};

TEST_F(EditorPageLifecycle, RegistersTheControllersInOrderAndRemovesThemInTheirs)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    // The order is read from the log, since the registry can only tell whether a controller is
    // there, not when it came.
    EXPECT_EQ(controllerLines(logs, QStringLiteral("编辑器控制器注册: ")), BookEditorPage::registrationOrder());
    EXPECT_TRUE(Get::isRegistered<EditorFishingReminderLogic>());
    EXPECT_TRUE(Get::isRegistered<TextSmartCorrectionLogic>());

    // A fresh editor: one pane "pane_1" with the full width, active; the next is pane_2.
    ASSERT_EQ(manager()->panes(), (QList<EditorPaneSession>{{QStringLiteral("pane_1"), 1.0}}));
    EXPECT_EQ(manager()->activePaneId(), QStringLiteral("pane_1"));
    EXPECT_EQ(manager()->nextPaneNumber(), 2);
    EXPECT_TRUE(Get::isRegistered<EditorSensitiveLogic>(QStringLiteral("pane_1")));
    EXPECT_TRUE(Get::isRegistered<EditorHighlightLogic>(QStringLiteral("pane_1")));
    // A second initialize changes nothing.
    manager()->initialize();
    EXPECT_EQ(manager()->panes().size(), 1);
    EXPECT_EQ(manager()->nextPaneNumber(), 2);

    // The reminder goes last, so every controller closing before it still finds it.
    auto editorLogic = editor();
    // The page is torn down but not deleted: its address is still needed for the PendingSaveUtil
    // check. The fixture calls tearDown() on it once more at the end, so a second call has to be
    // harmless.
    page->tearDown();
    EXPECT_FALSE(Get::isRegistered<EditorFishingReminderLogic>());
    EXPECT_EQ(controllerLines(logs, QStringLiteral("编辑器控制器移除: ")), BookEditorPage::removalOrder());
    EXPECT_TRUE(editorLogic->isClosed());
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_1")));
    EXPECT_FALSE(Get::isRegistered<EditorSensitiveLogic>(QStringLiteral("pane_1")));
    EXPECT_FALSE(PendingSaveUtil::isRegistered(page));
}

TEST_F(EditorPageLifecycle, TheRecentChapterOpensInTheFirstPaneAtEachEntryPosition)
{
    const QString text = longChapterText();
    struct Case {
        const char *name;
        int location;           // enterChapterLocationIndex
        qint64 stored;          // lastInputPosition
        int caret;              // -1: no caret expected
        bool atBottom;
    };
    // The stored 500 must have no effect in the first two cases, where the entry setting alone
    // decides. In the last one -1 falls back to the text's length, so the caret and the bottom are
    // both checked.
    const Case cases[] = {
        {"top", 0, 500, -1, false},
        {"bottom", 1, 500, -1, true},
        {"last input", 2, 500, 500, false},
        {"last input never recorded: the end", 2, -1, int(text.size()), true},
    };
    seedNovel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (page) {
            page->tearDown();
            delete page;
            page = nullptr;
        }
        // Written after the previous page has closed and before the next one opens, because the
        // page takes the position from the database when it opens the chapter.
        run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET lastInputPosition=? WHERE id='c2'"),
                                        core::sqlArgs(c.stored)));
        config->setEnterChapterLocationIndex(c.location);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
        advance(400); // the next frame, then the 250 ms scroll
        auto pane = tab();
        EditorBodyWidget *view = paneView();
        EXPECT_EQ(pane->titleController().text(), QStringLiteral("第二章 客栈"));
        EXPECT_EQ(pane->bodyController().text(), text);
        EXPECT_EQ(view->titleField()->text(), QStringLiteral("第二章 客栈"));
        // With a text that fits the view, top and bottom would be the same offset and the cases
        // could not be told apart.
        ASSERT_GT(view->maxScrollExtent(), 0);
        if (c.atBottom) {
            EXPECT_NEAR(view->scrollOffset(), view->maxScrollExtent(), 1.0);
        } else if (c.caret < 0) {
            EXPECT_EQ(view->scrollOffset(), 0);
        }
        if (c.caret >= 0) {
            EXPECT_EQ(pane->bodyController().value().selectionExtent, c.caret);
            EXPECT_EQ(pane->lastValidContentOffset(), c.caret);
            // The caret line is in view, centred unless the text ends first.
            const QRectF caret = *view->caretRect(c.caret);
            // caretRect() counts from the top of the body text, so the title row above it is added
            // and the scrolled part taken off. For instance, a caret centred at 900 under a title
            // row of 60 with 700 scrolled away lies at 260 in the view.
            const qreal y = caret.center().y() + EditorPaneViewAccess::kTitleRowHeight - view->scrollOffset();
            EXPECT_GE(y, 0);
            EXPECT_LE(y, pane->viewportHeight());
        } else {
            EXPECT_LT(pane->bodyController().value().selectionBase, 0) << "top and bottom place no caret";
        }
    }
}

// The layout of a chapter of a million characters is estimated where it was not drawn:
// the scroll to the last input position must end with that position in view.
TEST_F(EditorPageLifecycle, AMillionCharacterChapterOpensAtItsLastInputPosition)
{
    const QString text = longChapterText(25000);
    // Each paragraph has 36 characters plus the digits of its number, so 25000 of them make
    // 1013894, only just over the limit. Shortening the sentence in longChapterText() would break
    // this.
    ASSERT_GT(text.size(), 1000000);
    struct Case {
        const char *name;
        qint64 stored;
        int caret;
    };
    const Case cases[] = {
        {"near the end", text.size() - 30, int(text.size() - 30)},
        {"in the middle", text.size() / 2, int(text.size() / 2)},
        {"never recorded: the end", -1, int(text.size())},
    };
    seedNovel(-1, text);
    config->setEnterChapterLocationIndex(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (page) {
            page->tearDown();
            delete page;
            page = nullptr;
        }
        run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET lastInputPosition=? WHERE id='c2'"),
                                        core::sqlArgs(c.stored)));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
        advance(400);
        pump();
        // A second stretch of virtual time, so that scrolling which the first one set off can also
        // finish before the position is measured.
        advance(400);
        auto pane = tab();
        EditorBodyWidget *view = paneView();
        EXPECT_EQ(pane->bodyController().value().selectionExtent, c.caret);
        // All three positions lie far down the text, so an offset of 0 would mean that the scroll
        // never happened.
        ASSERT_GT(view->scrollOffset(), 0);
        const QRectF caret = *view->caretRect(c.caret);
        const qreal y = caret.center().y() + EditorPaneViewAccess::kTitleRowHeight - view->scrollOffset();
        EXPECT_GE(y, 0);
        EXPECT_LE(y, pane->viewportHeight());
    }
}

// A novel's paragraphs are short and long by turns: the heights of the text above the
// caret are estimated from what was laid out, and turn out otherwise as the scroll draws
// the text. The scroll follows the caret there and ends with it on screen.
TEST_F(EditorPageLifecycle, ANovelOfShortAndLongParagraphsOpensWithItsCaretOnScreen)
{
    // One round of these ten lengths is 3626 characters plus ten line breaks. Neighbours differ by
    // up to some 1800 characters, so an average height taken from a few paragraphs misleads.
    const int lengths[] = {8, 40, 260, 15, 900, 120, 3, 1800, 60, 420};
    const QString sentence = QStringLiteral("夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。");
    QString text;
    for (int i = 0; text.size() < 1000000; ++i) {
        const int length = lengths[i % std::size(lengths)];
        QString paragraph = QStringLiteral("\u3000\u3000");
        while (paragraph.size() < length) paragraph += sentence;
        // The loop above overshoots and the cut brings the exact length: for 40, the indent of 2
        // grows to 32 and then 62, and left() keeps 40. For 3, the indent and one character
        // remain.
        text += paragraph.left(length) + QLatin1Char('\n');
    }
    seedNovel(-1, text);
    config->setEnterChapterLocationIndex(2);
    // Far from the start, and 5000 characters before the end is still more than one whole round of
    // paragraphs away from it, so resting at the bottom would not pass for following the caret.
    for (const qint64 stored : {qint64(text.size() * 3 / 4), qint64(text.size() / 3), qint64(text.size() - 5000)}) {
        SCOPED_TRACE(stored);
        if (page) {
            page->tearDown();
            delete page;
            page = nullptr;
        }
        run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET lastInputPosition=? WHERE id='c2'"),
                                        core::sqlArgs(stored)));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
        advance(400);
        pump();
        auto pane = tab();
        EditorBodyWidget *view = paneView();
        // The caret must be right before its place is measured; otherwise the checks below would
        // judge the wrong line.
        ASSERT_EQ(pane->bodyController().value().selectionExtent, stored);
        // What is painted now: the caret's line lies in the view.
        view->bodyField()->viewport()->repaint();
        // Unlike the view's caretRect(), this rectangle is already relative to the viewport, so it
        // is compared with 0 and the height without the title row or the scroll offset.
        const QRectF caret = view->bodyField()->caretRectFor(int(stored));
        EXPECT_GE(caret.top(), 0);
        EXPECT_LE(caret.bottom(), view->bodyField()->viewport()->height());
        // Taking textTop() from scrollY() turns the viewport's upper edge into a height within the
        // text, which gives the first line on screen.
        const EditorTextLayout::Line shown = view->bodyField()->textLayout().lineAtY(
            view->bodyField()->scrollY() - view->bodyField()->textTop());
        EXPECT_LE(shown.start, stored) << "the view starts " << stored - shown.start << " characters above the caret";
        // Together with the check above, this bounds the first visible line from both sides: for a
        // caret at 750000 it must start between 748001 and 750000.
        EXPECT_GT(shown.start, stored - 2000) << "the view starts " << stored - shown.start
                                              << " characters above the caret";
    }
}

TEST_F(EditorPageLifecycle, ExitSavesFirstAndAFailedSaveKeepsTheEditorOpen)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    tab()->bodyController().setText(QStringLiteral("改过的正文"), 5);
    run(editor()->exitEditor());
    // The recorder's back() also moves its route to "/", which is why the second round has to set
    // the editor's route again.
    EXPECT_EQ(neighbours->backs, 1);
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("改过的正文"));

    // The chapter row refuses every write: the editor stays, the author is told, the text
    // stays in the pane.
    neighbours->route = QStringLiteral("/bookEditor");
    // The trigger aborts updates of the row c2 only, so the rest of the database stays writable
    // and the failure is limited to this chapter.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_c2 BEFORE UPDATE ON book_chapter WHEN NEW.id='c2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    tab()->bodyController().setText(QStringLiteral("又改了一次"), 5);
    run(editor()->exitEditor());
    // Still the one step back from the first exit; the failed one added none.
    EXPECT_EQ(neighbours->backs, 1);
    // The exit state has to be cleared after a failure, or the editor would stay open while still
    // counting as leaving.
    EXPECT_FALSE(editor()->isExiting());
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("又改了一次"));
    EXPECT_TRUE(logs.contains(QStringLiteral("退出编辑器前保存失败：")));
    // The failed save's own toast may come first; the exit's follows it.
    EXPECT_TRUE(pump([&] {
        // Moves virtual time on by 50 ms at each check, so that an earlier toast can run out and
        // the awaited one appear.
        advance(50);
        return toastText() == QStringLiteral("保存失败，请稍后重试");
    }));
}

TEST_F(EditorPageLifecycle, ADeletedBookLeavesOnlyAfterTheOpenChaptersAreSaved)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    tab()->bodyController().setText(QStringLiteral("最后一句不能丢"), 3);
    // The book is deleted in the database behind the open editor, while the new sentence is so far
    // only in the pane.
    run(TBBook(session()).softDeleteBook(QStringLiteral("b1")));

    // Loading the book again is what discovers the deletion; saving the panes, the dialog and the
    // step back all follow from this call.
    run(editor()->getBook());
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("书籍不存在，或被其他设备删除 id=b1")));
    EXPECT_EQ(neighbours->backs, 1);
    // The chapter itself is still live: it keeps what the author wrote.
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("最后一句不能丢"));
}

TEST_F(EditorPageLifecycle, ADeletedBookWhoseOpenChapterCannotBeSavedKeepsTheEditorOpen)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    // The trigger is in place before the text changes, so no save can store the sentence ahead of
    // the check.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_c2 BEFORE UPDATE ON book_chapter WHEN NEW.id='c2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    tab()->bodyController().setText(QStringLiteral("存不进去的一句"), 3);
    run(TBBook(session()).softDeleteBook(QStringLiteral("b1")));

    run(editor()->getBook());
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("书籍不存在，或被其他设备删除 id=b1")));
    EXPECT_EQ(neighbours->backs, 0) << "the text is not stored: the editor stays";
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("存不进去的一句"));
    EXPECT_TRUE(pump([&] {
        advance(50);
        return toastText() == QStringLiteral("保存失败，请稍后重试");
    }));

    // Once the text can be written, leaving works.
    run(TBBase(session()).rawUpdate(QStringLiteral("DROP TRIGGER refuse_c2")));
    // Nothing is typed again: the sentence that gets stored is the one the pane kept through the
    // failure.
    run(editor()->exitEditor());
    EXPECT_EQ(neighbours->backs, 1);
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("存不进去的一句"));
}

TEST_F(EditorPageLifecycle, WindowCloseAsksWithDirtyDataAndClosesWithoutIt)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));

    // Nothing waits for upload: statistics, a sync before exit, then the window goes.
    tab()->bodyController().setText(QStringLiteral("关窗前写的"), 2);
    run(editor()->onWindowClose());
    // Both steps go into one list, so this checks their order as well as their number: a window
    // destroyed before the sync would fail.
    EXPECT_EQ(neighbours->steps, (QStringList{QStringLiteral("sync"), QStringLiteral("destroy")}));
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("关窗前写的"));

    // Rows wait: the question, "同步云端" starts a sync and leaves the window open.
    neighbours->steps.clear();
    neighbours->dirty = true;
    // The call returns with the dialog still on screen, so it does not wait for the author's
    // answer.
    run(editor()->onWindowClose());
    // While the question is open the window does not count as closing, so a later close request is
    // handled afresh.
    EXPECT_FALSE(editor()->isClosingWindow());
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("温馨提示")));
    EXPECT_TRUE(texts.contains(QStringLiteral("直接关闭")));
    EXPECT_TRUE(texts.contains(QStringLiteral("同步云端")));
    EXPECT_TRUE(neighbours->steps.isEmpty());

    // Closing while the main page is the current route is not the editor's business.
    run(DialogLayer::dismissAll(false));
    neighbours->route = QStringLiteral("/");
    // dirty is still true here, so it is the route alone that keeps the question from coming up
    // again.
    run(editor()->onWindowClose());
    EXPECT_TRUE(neighbours->steps.isEmpty());
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(EditorPageLifecycle, PoppingTheRouteReportsItHiddenBeforeTheControllersGo)
{
    seedNovel();
    // A real router takes the place of the recording neighbours, as the order of hiding and
    // removal is decided there. The fixture's page stays null in this test, so paneView() cannot
    // be used; tab(), editor() and reminder() look in the registry and still work.
    core::Router router;
    router.resize(1200, 800);
    router.addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    auto options = pageOptions();
    options.neighbours.reset(); // the router's own navigation
    router.addRoute(QStringLiteral("/bookEditor"), {[options](const QVariant &arguments) mutable -> QWidget * {
                                                        return new BookEditorPage(arguments, options);
                                                    },
                                                    0});
    router.setInitialRoute(QStringLiteral("/"));
    router.show();
    auto pushed = router.push(QStringLiteral("/bookEditor"), QVariant::fromValue(liveBook(QStringLiteral("b1"))));
    pump();
    // Kept beyond the exit, which removes the reminder from the registry; its last state is read
    // through this pointer.
    auto reminderLogic = reminder();
    EXPECT_TRUE(reminderLogic->isRouteVisible());
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));

    // The hidden report reaches the reminder while it is still registered.
    std::optional<bool> visibleWhenRemoved;
    auto editorLogic = editor();
    tab()->bodyController().setText(QStringLiteral("离开前"), 2);
    run(editorLogic->exitEditor());
    // Had the report come after the removal, it would have missed the reminder and the value would
    // still be true.
    visibleWhenRemoved = reminderLogic->isRouteVisible();
    EXPECT_EQ(visibleWhenRemoved, false);
    EXPECT_TRUE(reminderLogic->isClosed());
    EXPECT_FALSE(Get::isRegistered<BookEditorLogic>());
    EXPECT_EQ(router.currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("离开前"));
}

TEST_F(EditorPageLifecycle, WindowObserverDisposesOnceAndTellsTheReminderTheWindowLeft)
{
    QList<bool> published;
    // Hides the fixture's window of the same name; from here on, window is the fake source whose
    // foreground state the test sets.
    FakeWindowStateSource window;
    {
        // An observer that was never started has nothing to take back, so neither dispose() may
        // publish a value.
        EditorWindowActivityObserver never([&](bool f) { published << f; }, &window);
        never.dispose();
        never.dispose();
    }
    EXPECT_TRUE(published.isEmpty());

    EditorWindowActivityObserver observer([&](bool f) { published << f; }, &window);
    // start() runs beside the test and is not awaited. Running what is due is enough for its first
    // two values, false and then true.
    core::spawnDetached(observer.start(), QStringLiteral("test"));
    vt->runPending();
    EXPECT_EQ(published, (QList<bool>{false, true}));
    window.setForeground(false);
    // The change of state is not expected at once: a second of virtual time passes before the
    // published values are compared.
    vt->advance(1000);
    window.setForeground(true);
    vt->advance(1000);
    EXPECT_EQ(published, (QList<bool>{false, true, false, true}));
    observer.dispose();
    observer.dispose();
    // The window was last reported as true, so disposal adds one closing false; the second
    // dispose() adds nothing.
    EXPECT_EQ(published, (QList<bool>{false, true, false, true, false}));
    window.setForeground(false);
    // Five seconds is well over the one second that was enough for a change to show up before, so
    // a refresh still running would be noticed.
    vt->advance(5000);
    EXPECT_EQ(published.size(), 5) << "no refresh after disposal";
}

TEST_F(EditorPageLifecycle, OpenedAtASearchResultItShowsTheHitOrLeavesWhenItIsGone)
{
    seedNovel();
    // The hit starts at 2, behind the two indent characters of c1, and the query is two characters
    // long, so the selection must run from 2 to 4. The book's recent chapter is c2, so showing c1
    // also proves that the target goes first.
    BookSearchTarget target{QStringLiteral("c1"), 2, QStringLiteral("短短"), false};
    BookEditorArguments arguments{liveBook(QStringLiteral("b1")), target, BookSearchSession()};
    openPageWith(arguments.toRoute());
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    advance(300);
    EXPECT_EQ(tab()->bodyController().value().selectionBase, 2);
    EXPECT_EQ(tab()->bodyController().value().selectionExtent, 4);
    EXPECT_EQ(Get::find<BookMenuLogic>()->activeChapterId(), QStringLiteral("c1"));
    EXPECT_EQ(editor()->searchTarget()->queryText, QStringLiteral("短短"));
    page->tearDown();
    delete page;
    page = nullptr;

    // The hit's chapter went to the trash: the author is told and the editor is left,
    // after the panes were saved.
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c1")));
    // The same arguments as before: they still name the deleted chapter, so the page has to find
    // out for itself that the hit is gone.
    openPageWith(arguments.toRoute());
    EXPECT_TRUE(pump([&] { return neighbours->backs == 1; }));
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("该结果已更新或删除，请重新搜索"); }));
}

TEST_F(EditorPageLifecycle, ImmersiveModeHidesTheCatalogue)
{
    seedNovel();
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    EXPECT_TRUE(page->catalogueRegion()->isVisible());
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    // Read right after the key without pumping, so the catalogue has to change within the call.
    // The second press brings it back.
    EXPECT_FALSE(page->catalogueRegion()->isVisible());
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    EXPECT_TRUE(page->catalogueRegion()->isVisible());
}

} // namespace
