// The panes: widths from shares, dividers, opening, switching and closing panes, saving
// every pane, deleting chapters and what a deleted chapter does to a pane.

#include "editor_page_fixture.h"

#include "pages/book/panes/editor_pane_view_access.h"
#include "event/app_events.h"
#include "utils/state_error.h"
#include "running_task.h"
#include "utils/pending_save_util.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

using namespace editorpage;

namespace {

// Checks how an editor page divides its row among panes and keeps each pane's chapter saved. The
// first test feeds shares straight into the width calculation. The others open a page on a seeded
// book through the fixture, act on the pane manager, then compare its session list, the laid out
// widgets and the stored chapter rows. The manager holds widths as shares and the layout turns
// them into pixels, so tests pump before reading pixels, while shares can be read at once. Each of
// those tests calls openEditor first, which leaves one pane showing c1.
void expectWidths(const QList<double> &actual, const QList<double> &expected, int line)
{
    // A fatal assertion returns only from this helper, so the calling test goes on after a size
    // mismatch. The return also keeps the loop below from indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << "line " << line;
    for (int i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "line " << line << " pane " << i;
}
// Variadic because the expected widths are separated by commas. __LINE__ expands where the macro
// is used, so a failure names the calling line and not the helper.
#define EXPECT_WIDTHS(actual, ...) expectWidths((actual), QList<double>{__VA_ARGS__}, __LINE__)

// Names the panes by position, pane_1 onwards, and passes the shares on as given, without scaling
// them to a sum of 1.
QList<EditorPaneSession> sharesOf(const QList<double> &shares)
{
    QList<EditorPaneSession> panes;
    for (int i = 0; i < shares.size(); ++i) panes.append({QStringLiteral("pane_%1").arg(i + 1), shares[i]});
    return panes;
}

TEST(PaneWidths, ResolvedFromSharesWithTheMinimumWidth)
{
    // The available width is for the panes alone. Dividers are not part of it, so two halves of
    // 1000 are 500 each.
    struct Case {
        const char *name;
        QList<double> shares;
        double available;
        QList<double> widths;
    };
    // A share that falls under 280 is fixed there and the others divide what is left in
    // proportion. With 0.1, 0.45, 0.45 of 1000 the first would get 100; at 280 it leaves 720, so
    // 360 each. The last case needs two rounds: of 900 the shares give 90, 288 and 522. Fixing the
    // first leaves 620, which splits into about 220 and 400; now the second is too small as well,
    // and the third gets 900 - 560 = 340.
    const Case cases[] = {
        {"no panes", {}, 1000, {}},
        {"one pane takes everything", {1.0}, 900, {900}},
        {"one pane never below 280", {1.0}, 200, {280}},
        {"halves of 1000", {0.5, 0.5}, 1000, {500, 500}},
        {"too narrow: every pane 280", {0.5, 0.5}, 500, {280, 280}},
        {"exactly 2 × 280", {0.9, 0.1}, 560, {280, 280}},
        {"a small share is lifted to 280", {0.1, 0.45, 0.45}, 1000, {280, 360, 360}},
        {"two small shares in one pass", {0.25, 0.25, 0.5}, 1000, {280, 280, 440}},
        {"a zero share still gets its minimum", {0.0, 1.0}, 1000, {280, 720}},
        {"lifting one pushes another below: resolved in a second pass", {0.1, 0.32, 0.58}, 900, {280, 280, 340}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<double> widths = EditorBodyTabManagerLogic::resolvePaneWidths(sharesOf(c.shares), c.available);
        ASSERT_EQ(widths.size(), c.widths.size());
        double sum = 0;
        for (int i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << i;
            EXPECT_GE(widths[i], EditorBodyTabManagerLogic::kMinPaneWidth);
            sum += widths[i];
        }
        // The widths fill the row only when it has room for every minimum. Two panes in 500 add up
        // to 560, more than is available. No panes add up to 0, hence the test for an empty list.
        if (c.available > c.shares.size() * EditorBodyTabManagerLogic::kMinPaneWidth && !c.shares.isEmpty())
            EXPECT_NEAR(sum, c.available, 1e-9);
    }
}

// Gives each test a book with four chapters, c1 to c4, whose titles and texts carry their number,
// so an assertion can tell which chapter a pane really shows.
class PaneManagerTest : public EditorPageTest {
protected:
    // The base class is set up first because the seeding below relies on what it prepares.
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        for (int i = 1; i <= 4; ++i) {
            seedChapter(chapterRecord(QStringLiteral("c%1").arg(i), QStringLiteral("b1"),
                                      QStringLiteral("第%1章").arg(i), QStringLiteral("\u3000\u3000第%1章的正文。").arg(i),
                                      -1, i));
        }
    }
    // The default of 1008 leaves exactly 1000 for two panes beside one divider of 8. Tests with
    // three panes pass 1016 for the same reason.
    void openEditor(int width = 1008)
    {
        openPage(QStringLiteral("b1"));
        // The width is set only once c1 is shown. If it never appears, the assertion leaves this
        // helper early and the row keeps its own width.
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // The pane row gets exactly `width`.
        page->paneLayout()->setFixedWidth(width);
        pump();
    }
    // Reads the shares as the manager stores them, before any minimum is applied. They can differ
    // from what the row shows: a share of 0.25 in 1000 is laid out as 280.
    QList<double> shares() const
    {
        QList<double> out;
        for (const EditorPaneSession &pane : manager()->panes()) out << pane.widthShare;
        return out;
    }
    // The ids in the order of the row from left to right, which need not be the order in which the
    // panes were opened.
    QStringList paneIds() const
    {
        QStringList out;
        for (const EditorPaneSession &pane : manager()->panes()) out << pane.id;
        return out;
    }
};

TEST_F(PaneManagerTest, LaidOutRowSplitsScrollsAndEqualises)
{
    openEditor(1008);
    EditorPaneLayoutWidget *layout = page->paneLayout();
    // With a single pane there is no divider to subtract, so it gets the full 1008.
    EXPECT_WIDTHS(layout->paneWidths(), 1008);
    EXPECT_TRUE(layout->handles().isEmpty());

    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    pump();
    EXPECT_WIDTHS(shares(), 0.5, 0.5);
    EXPECT_WIDTHS(layout->paneWidths(), 500, 500);
    ASSERT_EQ(layout->handles().size(), 1);
    // The divider begins where the first pane ends and is 8 wide, which puts the second pane at
    // 508. The height is taken from the handle itself, so only position and width are compared.
    EXPECT_EQ(layout->handles()[0]->geometry(), QRect(500, 0, 8, layout->handles()[0]->height()));
    EXPECT_EQ(layout->paneBox(QStringLiteral("pane_2")).left(), 508);
    EXPECT_FALSE(layout->isOverflowing());
    EXPECT_FALSE(layout->scrollBar()->isVisible());

    // Too narrow: 2 × 280 + 8, scrolling, the bar stays visible.
    layout->setFixedWidth(500);
    pump();
    // 500 less the divider leaves 492, or 246 for each half, so both panes go to 280. The content
    // is then 568 wide and can scroll by 568 - 500 = 68.
    EXPECT_WIDTHS(layout->paneWidths(), 280, 280);
    EXPECT_EQ(layout->contentWidth(), 568);
    EXPECT_TRUE(layout->isOverflowing());
    EXPECT_TRUE(layout->scrollBar()->isVisible());
    EXPECT_EQ(layout->scrollBar()->maximum(), 68);

    // The active pane (pane_2, cut off on the right) was scrolled into view; activating
    // the pane left of the visible part does not scroll back.
    layout->setScrollOffset(0);
    // pane_2 is already active, so another pane is activated first to make the switch back a real
    // change. pane_2 ends at 568, and only an offset of 68 brings that edge to the end of the 500
    // wide view.
    manager()->switchPane(QStringLiteral("pane_1"));
    manager()->switchPane(QStringLiteral("pane_2"));
    advance(200);
    EXPECT_EQ(layout->scrollOffset(), 68);
    manager()->switchPane(QStringLiteral("pane_1"));
    advance(200);
    // At this offset pane_1 starts 68 to the left of the view and is partly cut off, yet the
    // offset stays.
    EXPECT_EQ(layout->scrollOffset(), 68);
}

TEST_F(PaneManagerTest, DividerMovesByKeysAndDragWithinTheMinimumAndEqualises)
{
    openEditor(1008);
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    pump();
    // value(0) gives a null pointer when there is no handle, which the next line catches; indexing
    // an empty list would not be allowed.
    EditorPaneResizeHandle *handle = page->paneLayout()->handles().value(0);
    ASSERT_TRUE(handle);
    handle->setFocus();
    EXPECT_EQ(handle->accessibleName(), QStringLiteral("编辑分栏宽度调节条"));

    // With Shift an arrow key moves the divider by 40, from 500 to 540. Without it the step is 12,
    // so Left then gives 528.
    QTest::keyClick(handle, Qt::Key_Right, Qt::ShiftModifier);
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 540, 460);
    QTest::keyClick(handle, Qt::Key_Left);
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 528, 472);

    // A drag further than the neighbour allows stops at 280; once there, nothing notifies.
    handle = page->paneLayout()->handles().value(0);
    // The press lands in the middle of the 8 wide handle and the move covers 600. That would take
    // the first pane from 528 to 1128, but its neighbour keeps 280, so it ends at 1000 - 280 =
    // 720.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    QTest::mouseMove(handle, QPoint(604, 100));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(604, 100));
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 720, 280);
    int notified = 0;
    auto watch = manager()->changes().listen([&] { ++notified; });
    // Asks for 50 more to the right while the right pane is already at its minimum. The widths
    // cannot change, so listeners must not be called.
    manager()->resizeDivider(0, page->paneLayout()->paneWidths(), 50);
    EXPECT_EQ(notified, 0);

    // Enter equalises; a stale index or a widths list of the wrong length changes nothing.
    handle = page->paneLayout()->handles().value(0);
    handle->setFocus();
    QTest::keyClick(handle, Qt::Key_Return);
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 500, 500);
    const QList<double> before = shares();
    // Two panes have only divider 0, so index 1 is out of range, as is -1 below. The next call has
    // a valid index but three widths for two panes. The shares are compared exactly, so even a
    // recalculation that drifts by rounding would show.
    manager()->resizeDivider(1, {500, 500}, 40);
    manager()->resizeDivider(0, {500, 500, 8}, 40);
    manager()->equalizeAdjacentPanes(-1, {300, 700});
    manager()->equalizeAdjacentPanes(1, {300, 700});
    EXPECT_EQ(shares(), before);

    // A double click equalises too, from another start.
    manager()->applyWidths({300, 700});
    pump();
    handle = page->paneLayout()->handles().value(0);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(4, 100));
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 500, 500);
}

TEST_F(PaneManagerTest, ANewPaneTakesHalfItsSourceAndClosingGivesItBack)
{
    openEditor(1016);
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    EXPECT_EQ(paneIds(), (QStringList{QStringLiteral("pane_1"), QStringLiteral("pane_2")}));
    EXPECT_EQ(manager()->activePaneId(), QStringLiteral("pane_2"));
    EXPECT_TRUE(showsChapter(QStringLiteral("c2"), QStringLiteral("pane_2")));

    // From the first pane again: the new pane goes right of it.
    manager()->switchPane(QStringLiteral("pane_1"));
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c3"))));
    EXPECT_EQ(paneIds(), (QStringList{QStringLiteral("pane_1"), QStringLiteral("pane_3"), QStringLiteral("pane_2")}));
    // Only the source pane pays for the new one: the 0.5 of pane_1 is split into 0.25 and 0.25,
    // and pane_2 keeps its 0.5.
    EXPECT_WIDTHS(shares(), 0.25, 0.25, 0.5);
    pump();
    // A quarter of 1000 is 250, below the minimum, so the first two panes get 280 and the last one
    // 440.
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 280, 280, 440);
    // Widths are stored as shares without being raised to the minimum: 100 becomes 0.1 and only
    // the layout shows 280. The sum checked after the close below, 0.1 + 0.45, depends on this.
    manager()->applyWidths({100, 450, 450});
    pump();
    EXPECT_WIDTHS(page->paneLayout()->paneWidths(), 280, 360, 360);

    // A chapter already shown switches to its pane instead of opening another.
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    EXPECT_EQ(manager()->panes().size(), 3);
    EXPECT_EQ(manager()->activePaneId(), QStringLiteral("pane_2"));

    // Closing the active middle pane: its share goes left, its right neighbour is active.
    manager()->switchPane(QStringLiteral("pane_3"));
    // Left unsaved on purpose, so that the text can reach the row only if closing the pane writes
    // it.
    tab(QStringLiteral("pane_3"))->bodyController().setText(QStringLiteral("分栏关闭前写的"), 3);
    run(manager()->closePane(QStringLiteral("pane_3")));
    EXPECT_EQ(paneIds(), (QStringList{QStringLiteral("pane_1"), QStringLiteral("pane_2")}));
    EXPECT_WIDTHS(shares(), 0.1 + 0.45, 0.45);
    EXPECT_EQ(manager()->activePaneId(), QStringLiteral("pane_2"));
    // The logic objects are registered under the pane id and must go with the pane.
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_3")));
    EXPECT_FALSE(Get::isRegistered<EditorHighlightLogic>(QStringLiteral("pane_3")));
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, QStringLiteral("分栏关闭前写的"));

    // Closing the first pane gives its share to the right; one pane cannot be closed.
    run(manager()->closePane(QStringLiteral("pane_1")));
    EXPECT_EQ(manager()->panes(), (QList<EditorPaneSession>{{QStringLiteral("pane_2"), 1.0}}));
    // Closing the last pane is ignored without an exception, since run would pass one on and fail
    // the test.
    run(manager()->closePane(QStringLiteral("pane_2")));
    EXPECT_EQ(manager()->panes().size(), 1);
    EXPECT_EQ(manager()->nextPaneNumber(), 4) << "numbers are never reused";
}

TEST_F(PaneManagerTest, KeysTypedWhileAClosingPaneIsSavedReachTheStore)
{
    openEditor();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    pump();
    auto closing = tab(QStringLiteral("pane_2"));
    closing->bodyController().setText(QStringLiteral("关闭前写的"), 5);
    // The close starts its save; the author types on while the database writes.
    testenv::Running<void> close(manager()->closePane(QStringLiteral("pane_2")));
    // Makes sure the save is really under way. Otherwise the second text could arrive before the
    // save began, and the test would pass without covering the overlap.
    ASSERT_TRUE(closing->isSaving());
    closing->bodyController().setText(QStringLiteral("关闭前写的，还有这一句"), 11);
    ASSERT_TRUE(pump([&] { return close.done(); }));
    EXPECT_FALSE(close.failed());
    EXPECT_FALSE(manager()->containsPane(QStringLiteral("pane_2")));
    // A close that wrote only the text it started with would leave the shorter sentence here.
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("关闭前写的，还有这一句"));
}

TEST_F(PaneManagerTest, AClosedPanesReplayStepsAreWrittenByTheNextFlushOfPendingSaves)
{
    openEditor();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    pump();
    // Counts the stored steps of c2 alone. -1 stands for a query without rows, so it cannot be
    // mistaken for a count of 0.
    auto replaySteps = [&] {
        const auto rows = run(TBBase(session()).rawQuery(QStringLiteral(
            "SELECT COUNT(*) FROM book_chapter_replay_step s JOIN book_chapter_replay r ON r.id = s.segmentId "
            "WHERE r.chapterId = 'c2'")));
        return rows.empty() ? -1 : rows[0].value(0).toInt64();
    };
    // The replay tables refuse every write for now (a full disk, say).
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_replay BEFORE INSERT ON book_chapter_replay_step BEGIN SELECT RAISE(ABORT, 'full'); END")));
    tab(QStringLiteral("pane_2"))->bodyController().setText(QStringLiteral("回放记下的一句"), 7);
    pump();
    // Only inserts into the step table are refused, so the chapter text is still written and the
    // close goes through. The steps are left over at this point.
    run(manager()->closePane(QStringLiteral("pane_2")));
    pump();
    ASSERT_FALSE(manager()->containsPane(QStringLiteral("pane_2")));
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("回放记下的一句"));
    EXPECT_EQ(replaySteps(), 0);

    // The disk has room again: the flush of every pending save before exit (or a sync)
    // writes the closed pane's steps too.
    run(TBBase(session()).rawUpdate(QStringLiteral("DROP TRIGGER refuse_replay")));
    // pane_2 is no longer in the manager, so its steps have to be held somewhere that outlives the
    // pane until this flush.
    run(PendingSaveUtil::flushAll());
    EXPECT_GT(replaySteps(), 0);
}

TEST_F(PaneManagerTest, AChapterThatCannotBeShownClosesItsNewPaneAgain)
{
    openEditor();
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c4")));
    // The missing chapter is answered with false, not with an exception. pane_1 must also have its
    // full share of 1.0 again, as no pane is left to hold the other half.
    EXPECT_FALSE(run(manager()->openChapterInNewPane(QStringLiteral("c4"))));
    EXPECT_EQ(manager()->panes(), (QList<EditorPaneSession>{{QStringLiteral("pane_1"), 1.0}}));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("章节不存在，或被其他设备删除 id=c4")));
    EXPECT_TRUE(showsChapter(QStringLiteral("c1")));

    // The smart-correction panel does not go with several panes.
    Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::smartCorrection);
    // Counted before the open, because the panel may have been closed earlier; only the increase
    // matters.
    const int closesBefore = Get::find<TextSmartCorrectionLogic>()->panelCloses();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    EXPECT_GT(Get::find<TextSmartCorrectionLogic>()->panelCloses(), closesBefore);
    EXPECT_FALSE(Get::find<RightSidebarLogic>()->isSmartCorrectionOpen());
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("多分栏编辑不能使用智能纠错"); }));
}

TEST_F(PaneManagerTest, OfTwoQuickOpensTheSecondWins)
{
    openEditor();
    // Taken before the two opens and read after them: the same tab object serves every chapter
    // opened in this pane.
    auto pane = tab();
    tab()->bodyController().setText(QStringLiteral("c1 改过"), 2);
    // Optionals tell an open that has not answered yet from one that answered false.
    std::optional<bool> first;
    std::optional<bool> second;
    // A coroutine lambda reads its captures from the closure object, not from a copy in its frame.
    // It therefore needs a name and has to live until the coroutine is done.
    auto one = [&]() -> QCoro::Task<> {
        QCoro::Task<bool> open = manager()->openChapterInActivePane(QStringLiteral("c2"));
        first = co_await std::move(open);
    };
    auto two = [&]() -> QCoro::Task<> {
        QCoro::Task<bool> open = manager()->openChapterInActivePane(QStringLiteral("c3"));
        second = co_await std::move(open);
    };
    // A QCoro task starts running when it is called, so the open of c2 is already under way when
    // the one of c3 begins.
    auto a = one();
    auto b = two();
    ASSERT_TRUE(pump([&] { return first.has_value() && second.has_value(); }));
    // The overtaken open answers false and does not throw. Body and title are checked separately
    // below, so a mix of the two chapters would be noticed.
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    EXPECT_TRUE(showsChapter(QStringLiteral("c3")));
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("\u3000\u3000第3章的正文。"));
    EXPECT_EQ(pane->titleController().text(), QStringLiteral("第3章"));
    EXPECT_TRUE(manager()->pendingChapterPanes().isEmpty());
    // The text typed before either open was saved once and not lost.
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("c1 改过"));
}

TEST_F(PaneManagerTest, AChapterDeletedElsewhereShowsTheAlertAndEmptiesThePane)
{
    openEditor();
    tab()->bodyController().setText(QStringLiteral("c1 的新句子"), 3);
    run(TBChapter(session()).softDeleteChapter(QStringLiteral("c2")));
    // Here the chapter goes into the existing pane, so a failure cannot simply close it as it does
    // a new one. The pane does not return to c1 either.
    ASSERT_FALSE(run(manager()->openChapterInActivePane(QStringLiteral("c2"))));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("章节不存在，或被其他设备删除 id=c2")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("温馨提示")));
    // The chapter shown before was saved first; the pane is empty now.
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("c1 的新句子"));
    EXPECT_FALSE(tab()->currentChapter().has_value());
    pump();
    EXPECT_TRUE(paneView()->showsEmptyState());
    EXPECT_TRUE(paneView()->emptyPlaceholder()->isVisible());
    EXPECT_EQ(paneView()->emptyPlaceholder()->text(), QStringLiteral("请新建或选择目录中的章节或大纲进行编辑"));
}

TEST_F(PaneManagerTest, SavingEveryPaneTriesAllAndRaisesTheFirstFailure)
{
    openEditor();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c3"))));
    tab(QStringLiteral("pane_1"))->bodyController().setText(QStringLiteral("一"), 1);
    tab(QStringLiteral("pane_2"))->bodyController().setText(QStringLiteral("二"), 1);
    tab(QStringLiteral("pane_3"))->bodyController().setText(QStringLiteral("三"), 1);
    // pane_2's chapter row refuses every write.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_c2 BEFORE UPDATE ON book_chapter WHEN NEW.id='c2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // All three panes hold unsaved text. c3 sits to the right of the failing pane, so its stored
    // text shows that the failure of pane_2 did not stop the remaining saves.
    EXPECT_THROW(run(editor()->flushPendingEdits()), StateError);
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("一"));
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, QStringLiteral("三"));
    // The refused text stays in its pane and can be saved later.
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->bodyController().text(), QStringLiteral("二"));

    // Only the panes of the given chapters.
    tab(QStringLiteral("pane_1"))->bodyController().setText(QStringLiteral("一一"), 1);
    tab(QStringLiteral("pane_3"))->bodyController().setText(QStringLiteral("三三"), 1);
    // The trigger is still in place, so an attempt to save pane_2 here would throw and fail the
    // test. c1 keeps its old text in the store although its pane already holds a newer one.
    run(manager()->saveOpenChaptersNow(QSet<QString>{QStringLiteral("c3")}));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("一"));
    EXPECT_EQ(storedChapter(QStringLiteral("c3"))->content, QStringLiteral("三三"));
}

TEST_F(PaneManagerTest, DeletingChaptersSavesThenEmptiesTheirPanes)
{
    openEditor();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    tab(QStringLiteral("pane_2"))->bodyController().setText(QStringLiteral("删除前保存"), 1);
    QStringList announced;
    auto subscription = eventBus.on<EditorDeleteChapterEvent>([&](const EditorDeleteChapterEvent &e) {
        announced << e.chapterId;
    });

    // A step that answers false deletes nothing.
    auto refuse = []() -> QCoro::Task<bool> { co_return false; };
    // The given step does the actual deletion and its answer decides: after false the pane goes on
    // showing the chapter.
    EXPECT_FALSE(run(manager()->deleteChapters({QStringLiteral("c2")}, refuse)));
    EXPECT_TRUE(showsChapter(QStringLiteral("c2"), QStringLiteral("pane_2")));

    auto trash = []() -> QCoro::Task<bool> {
        QCoro::Task<qint64> softDelete = TBChapter(session()).softDeleteChapter(QStringLiteral("c2"));
        co_await std::move(softDelete);
        co_return true;
    };
    EXPECT_TRUE(run(manager()->deleteChapters({QStringLiteral("c2")}, trash)));
    pump();
    // The row can still be read because the step deletes softly, which lets the test see that the
    // typed text was saved before the chapter went.
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("删除前保存"));
    EXPECT_FALSE(tab(QStringLiteral("pane_2"))->currentChapter().has_value());
    EXPECT_TRUE(showsChapter(QStringLiteral("c1"), QStringLiteral("pane_1")));
    // Exactly one entry: the refused attempt above announced nothing.
    EXPECT_EQ(announced, QStringList{QStringLiteral("c2")});
    EXPECT_FALSE(manager()->isDeletingChapters());

    // A failing step is logged and answers false.
    auto failing = []() -> QCoro::Task<bool> {
        throw StateError(QStringLiteral("磁盘已满"));
        // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
        // would leave the call itself, before there is a task for deleteChapters to await.
        co_return true;
    };
    EXPECT_FALSE(run(manager()->deleteChapters({QStringLiteral("c1")}, failing)));
    EXPECT_TRUE(logs.contains(QStringLiteral("删除章节失败：")));
    // The flag must be cleared after a failure too, not only after a successful deletion.
    EXPECT_FALSE(manager()->isDeletingChapters());
}

TEST_F(PaneManagerTest, PanesFollowIdentityRepairAndConflictReloads)
{
    openEditor();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    // Each kind maps old ids to new ones. The stored row is renamed separately below, since the
    // reload further down looks the chapter up by its new id.
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    byKind.insert(QStringLiteral("chapter"), {{QStringLiteral("c2"), QStringLiteral("server-c2")}});
    byKind.insert(QStringLiteral("book"), {{QStringLiteral("b1"), QStringLiteral("server-b1")}});
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET id='server-c2', bookId='server-b1' WHERE id='c2'")));
    const qint64 generation = editor()->bookGeneration();
    editor()->replaceEditorIdentities(SyncIdentityRepairResult(byKind));
    // Read without pumping: the ids in the open panes are replaced before the call returns.
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->currentChapterId(), QStringLiteral("server-c2"));
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->currentChapter()->bookId.value(), QStringLiteral("server-b1"));
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("server-b1"));
    // One repair counts as one step, even though it renames both the book and a chapter.
    EXPECT_EQ(editor()->bookGeneration(), generation + 1);

    // A conflict resolved elsewhere: the pane showing the chapter takes the stored text.
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET content='云端版本' WHERE id='server-c2'")));
    run(manager()->reloadResolvedConflictChapters({QStringLiteral("server-c2")}));
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->bodyController().text(), QStringLiteral("云端版本"));
    // pane_1 shows a chapter outside the given set, so its text must not be touched by the reload.
    EXPECT_EQ(tab(QStringLiteral("pane_1"))->bodyController().text(), QStringLiteral("\u3000\u3000第1章的正文。"));
}

} // namespace
