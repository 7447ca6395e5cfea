// Loading a chapter into a pane and placing the caret: reloads, sync reloads while the
// author types, blank chapters, positioned opens, search hits, ranges and replacements.

#include "editor_page_fixture.h"

#include "data/local/mapper/tb_chapter_history.h"
#include "utils/state_error.h"

#include <QTest>

using namespace editorpage;

namespace {

// Types each character as a key press carrying it (Chinese text has no key code).
void typeInto(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        // sendEvent delivers before it returns, so the event can live on the stack and the caller
        // can read the widget right after the loop.
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Starts each test with c1 open. The three chapters differ on purpose: c1 is long enough to
// scroll, c2 holds nothing but blanks and a line break, and c3 has twelve characters, short enough
// for its offsets to be counted by hand (王五 is at 6 to 8).
class PaneLoadingTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 雨夜"),
                                  longChapterText(), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章 空白"),
                                  QStringLiteral(" \u3000\n\u3000 "), -1, 2));
        seedChapter(chapterRecord(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("第三章 短"),
                                  QStringLiteral("李四推开门。王五在等他。"), -1, 3));
        openPage(QStringLiteral("b1"));
        EXPECT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
    }
    // Runs the load to its end and then pumps, so that events posted by the load are handled
    // before a test reads the pane.
    void load(const QString &id, EditorChapterLoadOptions options = {})
    {
        run(tab()->updateEditChapterInfo(id, std::move(options)));
        pump();
    }
    // Changes the row by SQL behind the pane's back, as a sync pull would, so the pane learns of
    // it only at its next reload. The column name is pasted into the statement and must be a plain
    // column name; value and id are bound, the value as a string.
    void setStored(const QString &id, const QString &column, const QVariant &value)
    {
        run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET %1=? WHERE id=?").arg(column),
                                        core::sqlArgs(value.toString(), id)));
    }
    void focusBody()
    {
        paneView()->focusBody();
        pump();
    }
};

TEST_F(PaneLoadingTest, ReopeningAnUnchangedChapterKeepsCaretAndUndo)
{
    auto pane = tab();
    focusBody();
    const TextEditingValue edited{QStringLiteral("改") + pane->bodyController().text(), 11, 11};
    pane->setContentWithUndo(edited);
    // The flush makes the row equal to the pane's text. Without it the load below would find a
    // different text and would not be the unchanged case.
    run(pane->flushPendingSave());
    ASSERT_EQ(pane->undoHistory().undoCount(), 1);
    const qint64 locationSerial = pane->locationSerial();

    // The same title and text: only the record's state fields are taken; with an
    // author's open the entry position still runs.
    EditorChapterLoadOptions open;
    open.isOpenChapter = true;
    load(QStringLiteral("c1"), open);
    EXPECT_EQ(pane->undoHistory().undoCount(), 1);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, 11);
    EXPECT_GT(pane->locationSerial(), locationSerial);
}

TEST_F(PaneLoadingTest, ABlankChapterShowsTheIndentUnlessItCameFromASearch)
{
    config->setIsFormatIntent(true);
    pump();
    load(QStringLiteral("c2"));
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("\u3000\u3000"));
    EXPECT_TRUE(paneView()->bodyPlaceholder()->isVisible()) << "a body of blanks shows the hint";
    EXPECT_EQ(paneView()->bodyPlaceholder()->text(), QStringLiteral("请输入正文"));

    // A copy of c3 whose text is replaced by blanks. The pane must show this copy as it is,
    // although the row still holds the sentence and the indent setting is on.
    ChapterEntity hit = *storedChapter(QStringLiteral("c3"));
    hit.content = QStringLiteral(" \u3000 ");
    EditorChapterLoadOptions search;
    search.searchChapter = hit;
    load(QStringLiteral("c3"), search);
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral(" \u3000 "));
    // The indent shown for the blank chapter was no edit: nothing was written over it.
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral(" \u3000\n\u3000 "));

    // With the setting off the blanks are shown as stored, line break included, and loading them
    // leaves no undo step.
    config->setIsFormatIntent(false);
    pump();
    load(QStringLiteral("c2"));
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral(" \u3000\n\u3000 "));
    EXPECT_FALSE(tab()->undoHistory().canUndo());
}

TEST_F(PaneLoadingTest, AReloadAfterAnotherDeviceChangedItKeepsTheFocusedCaret)
{
    load(QStringLiteral("c3"));
    focusBody();
    // Caret 9 fits the twelve characters shown but not the five that come in, so it ends at 5.
    // Setting the same text again moves the caret without making an unsaved edit.
    tab()->bodyController().setValue({tab()->bodyController().text(), 9, 9});
    setStored(QStringLiteral("c3"), QStringLiteral("content"), QStringLiteral("李四走了。"));
    run(tab()->reloadChapter());
    pump();
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("李四走了。"));
    EXPECT_EQ(tab()->bodyController().value().selectionExtent, 5) << "clamped to the new length";
}

TEST_F(PaneLoadingTest, ASyncReloadWhileTypingKeepsBothTexts)
{
    load(QStringLiteral("c3"));
    focusBody();
    const QString typed = QStringLiteral("李四推开门。王五在等他。作者刚写的一句。");
    // No save is awaited between this edit and the overwritten row, so the reload meets a pane
    // with text of its own and a row with another.
    tab()->bodyController().setValue({typed, int(typed.size()), int(typed.size())});
    // The pull wrote the other device's text into the row meanwhile.
    setStored(QStringLiteral("c3"), QStringLiteral("content"), QStringLiteral("另一台设备的版本。"));

    run(tab()->reloadChapter(false, true));
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_TRUE(logs.contains(QStringLiteral("正在输入过程中云同步，不更新文本内容")));
    const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c3")));
    ASSERT_TRUE(version.has_value()) << "the pulled text is kept as a version";
    EXPECT_EQ(version->content, QStringLiteral("另一台设备的版本。"));

    // The author's text is what the next save writes.
    run(tab()->flushPendingSave());
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, typed);
}

TEST_F(PaneLoadingTest, ASyncReloadWithoutUnsavedEditsTakesThePulledTextAndNeverWritesTheOldOne)
{
    enum class Focus { body, title, none };
    struct Case {
        const char *name;
        Focus focus;
    };
    const Case cases[] = {
        {"the caret in the body", Focus::body},
        {"the caret in the title", Focus::title},
        {"no focus", Focus::none},
    };
    // Numbers the pulled texts so that each round brings a new one; with the same text twice, the
    // second round would have nothing to take over.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("c3"));
        if (c.focus == Focus::body) {
            focusBody();
            tab()->bodyController().setValue({tab()->bodyController().text(), 3, 3});
        } else if (c.focus == Focus::title) {
            paneView()->focusTitle();
        } else {
            paneView()->unfocusFields();
        }
        pump();
        // Moving the caret or the focus must not count as an edit, or the reload would take the
        // path that keeps the pane's text.
        ASSERT_FALSE(tab()->hasUnsavedText());
        const QString pulled = QStringLiteral("另一台设备改过的第%1版。").arg(++round);
        setStored(QStringLiteral("c3"), QStringLiteral("content"), pulled);
        run(tab()->reloadChapter(false, true));
        pump();
        EXPECT_EQ(tab()->bodyController().text(), pulled);
        EXPECT_FALSE(tab()->hasUnsavedText());
        // Caret 3 lies inside the pulled text, so it stays where it was instead of being clamped.
        // The other two cases set no caret to compare.
        if (c.focus == Focus::body) EXPECT_EQ(tab()->bodyController().value().selectionExtent, 3);
        // Nothing was typed: the next save, or a flush, leaves the pulled text alone.
        advance(1000);
        run(tab()->flushPendingSave());
        EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, pulled);
    }
}

TEST_F(PaneLoadingTest, OpenAtClampsTheRangeToTheBody)
{
    struct Case {
        int start;
        int length;
        int base;
        int extent;
    };
    const int size = int(QStringLiteral("李四推开门。王五在等他。").size());
    // The start is clamped first and the length is counted from there: -3 with length 2 becomes 0
    // to 2, not an empty range. At the other end, 10 + 50 stops at size 12, and a start of 16
    // collapses to 12, 12.
    const Case cases[] = {{2, 3, 2, 5}, {10, 50, 10, size}, {size + 4, 2, size, size}, {-3, 2, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(run(tab()->openChapterAt(QStringLiteral("c3"), c.start, c.length)));
        EXPECT_EQ(tab()->bodyController().value().selectionBase, c.base);
        EXPECT_EQ(tab()->bodyController().value().selectionExtent, c.extent);
    }
    // A soft-deleted chapter cannot be opened, and the caller learns it from the false result.
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c2")));
    EXPECT_FALSE(run(tab()->openChapterAt(QStringLiteral("c2"), 0, 1)));
}

TEST_F(PaneLoadingTest, ClosingWhileALoadWaitsLeavesThePaneAlone)
{
    auto pane = tab();
    const QString before = pane->bodyController().text();
    bool finished = false;
    // A coroutine lambda reaches its captures through the lambda object, so `loading` has a name
    // and outlives the task; calling a temporary here would leave the captures dangling after the
    // first suspension.
    auto loading = [&]() -> QCoro::Task<> {
        QCoro::Task<> task = pane->updateEditChapterInfo(QStringLiteral("c3"));
        co_await std::move(task);
        finished = true;
    };
    // A QCoro task starts running when it is called, up to its first suspension, so the load is
    // already under way when onClose() comes.
    auto running = loading();
    pane->onClose();
    // The load has to finish even though the pane is closed. Waiting for it gives a late result
    // its chance to reach the pane before the text and id are checked.
    ASSERT_TRUE(pump([&] { return finished; }));
    EXPECT_EQ(pane->bodyController().text(), before);
    EXPECT_EQ(pane->currentChapterId(), QStringLiteral("c1"));
}

TEST_F(PaneLoadingTest, ScrollToARangeCentresItOnlyWhenItIsOutOfView)
{
    EditorBodyWidget *view = paneView();
    auto pane = tab();
    view->jumpTo(0);
    const QString text = pane->bodyController().text();
    const int far = int(text.indexOf(QStringLiteral("第100段")));
    // The last argument is the length selected from the range's start, here far to far + 5. That
    // is why the empty range at the end of the text, further down, fails with a length of 4.
    pane->scrollToTextRange({far, far + 5}, true, 5);
    advance(300);
    const QRectF box = view->selectionBoxes(far, far + 5).first();
    // Selection boxes are in body coordinates. The title row above the body is added and the
    // scroll offset taken off to get the position in the viewport; one line's height is allowed as
    // rounding.
    const qreal middle = box.center().y() + EditorPaneViewAccess::kTitleRowHeight - view->scrollOffset();
    EXPECT_NEAR(middle, pane->viewportHeight() / 2, box.height());
    EXPECT_EQ(pane->bodyController().value().selectionBase, far);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, far + 5);
    EXPECT_TRUE(view->hasBodyFocus());

    // Already in view: no scroll; the caret goes to the range's end.
    const qreal offset = view->scrollOffset();
    pane->scrollToTextRange({far + 1, far + 3});
    advance(300);
    EXPECT_EQ(view->scrollOffset(), offset);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, far + 3);

    // Invalid ranges change nothing.
    for (TextRange bad : {TextRange{-1, 3}, TextRange{5, 2}, TextRange{0, int(text.size()) + 1}}) {
        // far + 3, left by the step before, is the mark that nothing moved. The three ranges have
        // a negative start, an end before the start, and an end one past the text.
        pane->scrollToTextRange(bad);
        EXPECT_EQ(pane->bodyController().value().selectionExtent, far + 3);
    }
    // A selection beyond the text is not set and is logged.
    pane->scrollToTextRange({int(text.size()), int(text.size())}, true, 4);
    EXPECT_TRUE(logs.contains(QStringLiteral("光标操作失败，无效范围 selection:")));
}

TEST_F(PaneLoadingTest, ASearchHitIsRevealedInTitleOrBody)
{
    load(QStringLiteral("c3"));
    auto pane = tab();
    struct Case {
        const char *name;
        QString query;
        bool matchedInTitle;
        bool inTitle;
        int offset;
    };
    // The last case says the match was in the body, but 第三章 stands only in the title now, so the
    // reveal has to fall back to the title. In 第三章 短 the word 短 is at 4, as the space counts.
    const Case cases[] = {
        {"in the body", QStringLiteral("王五"), false, false, 6},
        {"matched in the title", QStringLiteral("短"), true, true, 4},
        {"only the title holds it now", QStringLiteral("第三章"), false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookSearchTarget target{QStringLiteral("c3"), 2, c.query, c.matchedInTitle};
        pane->revealBookSearchTarget(target, BookSearchSession());
        advance(300);
        if (c.inTitle) {
            EXPECT_TRUE(paneView()->hasTitleFocus());
            EXPECT_EQ(paneView()->titleField()->selectionStart(), c.offset);
            EXPECT_EQ(paneView()->titleField()->selectedText(), c.query);
        } else {
            EXPECT_EQ(pane->bodyController().value().selectionBase, c.offset);
            EXPECT_EQ(pane->bodyController().value().selectionExtent, c.offset + int(c.query.size()));
        }
    }
    // Gone from both: the author is told; a session that ended reveals nothing.
    BookSearchTarget gone{QStringLiteral("c3"), 2, QStringLiteral("不存在的词"), false};
    pane->revealBookSearchTarget(gone, BookSearchSession());
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("内容已更新，当前没有匹配文字"); }));
    const int before = pane->bodyController().value().selectionExtent;
    // 李四 is in the text, and a live session would select 0 to 2. The callback returning false is
    // what marks the session as ended, so an unchanged caret can only come from that.
    BookSearchTarget stale{QStringLiteral("c3"), 2, QStringLiteral("李四"), false};
    pane->revealBookSearchTarget(stale, BookSearchSession([] { return false; }));
    advance(300);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, before);
}

TEST_F(PaneLoadingTest, ReplacementsAreOneUndoStepEach)
{
    load(QStringLiteral("c3"));
    auto pane = tab();
    const QString original = pane->bodyController().text();
    // Two characters give way to three, and the selection covers the new ones, 0 to 3. Everything
    // behind them moves by one, which puts 王五 at 7 to 9 for the annotation below.
    pane->replaceText({0, 2}, QStringLiteral("张三丰"));
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("张三丰推开门。王五在等他。"));
    EXPECT_EQ(pane->bodyController().value().selectionBase, 0);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, 3);

    pane->onSearchStatusChanged(true, {RichTextAnnotation{AnnotationType::searchResult, {7, 9}}}, 0);
    // The replacement looks for its own query rather than using the annotations: the one passed in
    // marks 王五, yet both 。 are changed. Passing it in also gives the search layer something to
    // switch off.
    pane->replaceAllSearchResult(QStringLiteral("。"), QStringLiteral("！"));
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("张三丰推开门！王五在等他！"));
    EXPECT_FALSE(pane->bodyController().isLayerEnabled(RichTextEditingController::Search));
    EXPECT_LT(pane->bodyController().value().selectionBase, 0) << "no caret until the author clicks";

    // Replacing by nothing where the old end lies beyond the text: the caret stays.
    const int shortLength = int(pane->bodyController().text().size());
    // Thirteen characters become eleven, so the old end, 13, is no valid caret any more; the text
    // is still changed and the refused caret is logged.
    pane->replaceText({shortLength - 2, shortLength}, QString());
    EXPECT_TRUE(logs.contains(QStringLiteral("光标操作失败，无效范围 selection:")));

    // Three replacements, three undos. The middle one changed two places at once, so the original
    // text comes back only if it was recorded as a single step.
    pane->undo();
    pane->undo();
    pane->undo();
    EXPECT_EQ(pane->bodyController().text(), original);
}

TEST_F(PaneLoadingTest, ACorrectionAppliesOnlyToTheTextItWasMadeFor)
{
    load(QStringLiteral("c3"));
    auto pane = tab();
    const QString text = pane->bodyController().text();
    pane->bodyController().setValue({text, 30, 30});
    // Each refused call has just one thing wrong, first the chapter id and then the source text,
    // which shows that both are checked. The body must be untouched after the throw.
    EXPECT_THROW(pane->applyCorrectionText(QStringLiteral("c1"), text, QStringLiteral("x")), StateError);
    EXPECT_THROW(pane->applyCorrectionText(QStringLiteral("c3"), QStringLiteral("旧的"), QStringLiteral("x")), StateError);
    EXPECT_EQ(pane->bodyController().text(), text);
    pane->applyCorrectionText(QStringLiteral("c3"), text, QStringLiteral("李四推开了门。"));
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("李四推开了门。"));
    EXPECT_EQ(pane->bodyController().value().selectionExtent, 7) << "the old caret, clamped";
    EXPECT_TRUE(pane->undoHistory().canUndo());
}

TEST_F(PaneLoadingTest, TheCaretLineIsKeptAboveTheBottomArea)
{
    config->setBottomMarginIndex(20);
    config->setIsAdaptiveEditorScroll(true);
    pump();
    auto pane = tab();
    EditorBodyWidget *view = paneView();
    focusBody();
    view->jumpTo(0);
    const int at = int(pane->bodyController().text().indexOf(QStringLiteral("第40段")));
    pane->bodyController().setValue({pane->bodyController().text(), at, at});
    // Setting the caret may have scrolled the view, so it goes back to the top; the adjustment
    // then has the whole way to go.
    view->jumpTo(0);
    pane->adjustCursorLocation();
    advance(300);
    const QRectF caret = view->selectionBoxes(at - 1, at).last();
    const qreal bottom = caret.bottom() + EditorPaneViewAccess::kTitleRowHeight - view->scrollOffset();
    const qreal height = pane->viewportHeight();
    // The bottom of the caret's line should stand exactly the bottom padding above the viewport's
    // lower edge, give or take a pixel.
    EXPECT_NEAR(bottom, height - pane->settings().bottomPadding(height), 1.0);

    // Without the focus nothing moves.
    view->unfocusFields();
    view->jumpTo(0);
    pane->adjustCursorLocation();
    advance(300);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("没有焦点，无需纠正光标位置")));
}

// Keys keep pushing the adjustment back: it starts once, 50 ms after the last of a run.
TEST_F(PaneLoadingTest, TheCaretLineIsAdjustedOnceFiftyMillisecondsAfterTheLastKeyOfARun)
{
    config->setBottomMarginIndex(20);
    config->setIsAdaptiveEditorScroll(true);
    pump();
    auto pane = tab();
    EditorBodyWidget *view = paneView();
    focusBody();
    const int at = int(pane->bodyController().text().indexOf(QStringLiteral("第40段")));
    pane->bodyController().setValue({pane->bodyController().text(), at, at});
    view->jumpTo(0);
    // Five keys 30 ms apart. If a key did not restart the wait, the first one's adjustment would
    // start at 50 ms, during the second round, and the offset would no longer be 0.
    for (int key = 0; key < 5; ++key) {
        pane->scheduleAdjustCursorLocation();
        advance(30);
        EXPECT_EQ(view->scrollOffset(), 0) << "key " << key << ": the run goes on";
    }
    // The loop has already let 30 ms pass since the last key, so 19 more make 49. The 300 ms after
    // that cross the limit and leave time for the scroll to end.
    advance(19);
    EXPECT_EQ(view->scrollOffset(), 0) << "49 ms after the last key";
    advance(300);
    const QRectF caret = view->selectionBoxes(at - 1, at).last();
    const qreal bottom = caret.bottom() + EditorPaneViewAccess::kTitleRowHeight - view->scrollOffset();
    const qreal height = pane->viewportHeight();
    EXPECT_NEAR(bottom, height - pane->settings().bottomPadding(height), 1.0);
    // A later key starts a run of its own.
    view->jumpTo(0);
    pane->scheduleAdjustCursorLocation();
    advance(300);
    EXPECT_GT(view->scrollOffset(), 0);
}

TEST_F(PaneLoadingTest, TheTitleFieldFollowsTheControllerAndKeepsItsLimit)
{
    QLineEdit *title = paneView()->titleField();
    EXPECT_EQ(title->placeholderText(), QStringLiteral("请输入标题"));
    EXPECT_EQ(title->font().pixelSize(), 24);
    title->setFocus();
    // The whole title is selected so that the typed text replaces it instead of being added to it.
    title->selectAll();
    typeInto(title, QStringLiteral("新标题"));
    EXPECT_EQ(tab()->titleController().text(), QStringLiteral("新标题"));
    // 40 visible characters at most: the 41st is refused.
    title->setText(QString(40, QChar(0x5B57)));
    // Puts the caret at the end with nothing selected, so the next character would be a true
    // addition; over a selection it would replace text and stay within the limit.
    title->setCursorPosition(40);
    typeInto(title, QStringLiteral("多"));
    EXPECT_EQ(title->text().size(), 40);
    // The controller's changes reach the field.
    tab()->titleController().setText(QStringLiteral("外部改的标题"));
    EXPECT_EQ(title->text(), QStringLiteral("外部改的标题"));
}

TEST_F(PaneLoadingTest, TheTextIsWrittenWithinHalfASecondOfEachChange)
{
    load(QStringLiteral("c3"));
    auto pane = tab();
    // Lets half a second pass after the load, so that the next change counts as the first after a
    // quiet spell.
    vt->advance(500);
    // The first change after a quiet spell is written at once.
    pane->bodyController().setText(QStringLiteral("第一句。"), 4);
    ASSERT_TRUE(pump([&] { return storedChapter(QStringLiteral("c3"))->content == QStringLiteral("第一句。"); }));
    // A change 100 ms after that save started waits for the trailing save at 500 ms.
    vt->advance(100);
    pane->bodyController().setText(QStringLiteral("第一句。第二句。"), 8);
    // Pumping before the check gives a save that came too early the chance to show in the row.
    pump();
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, QStringLiteral("第一句。"));
    // 100 + 400 ms reach the 500 ms counted from the start of the first save, not from the second
    // change.
    vt->advance(400);
    ASSERT_TRUE(pump([&] { return storedChapter(QStringLiteral("c3"))->content == QStringLiteral("第一句。第二句。"); }));
    // The caret is saved along with the text. The word count of 8 includes the punctuation: two
    // sentences of three characters and a 。 each.
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->lastInputPosition, 8);
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->wordCount, 8);
    // A title change alone is written too.
    vt->advance(1000);
    pane->titleController().setText(QStringLiteral("第三章 改名"));
    ASSERT_TRUE(pump([&] { return storedChapter(QStringLiteral("c3"))->title.value() == QStringLiteral("第三章 改名"); }));
}

} // namespace
