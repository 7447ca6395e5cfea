// The correction panel's controller on an offscreen editor page, signed in against the
// fake service: the login prompt, split panes, the side bar, the wavy marks, scrolling
// to a suggestion, accepting and refreshing.

#include "correction_panel_fixture.h"

using namespace correctionpanel;

namespace {

// Works the panel through the tile, row clicks and typing, then compares the places that have to
// agree: the controller, the session, the side bar and the chapter's body controller. Where a test
// signs in, the account's database is seeded before the editor opens. The suggestion tests feed a
// result through checkWith(), with half-open offsets into the chapter and the original characters
// cut from that same text. The text therefore has to be read before the check and left alone until
// the result is used, since typing makes the result invalid.
TEST_F(CorrectionPanelTest, SignedOutTheTileAsksForALoginAndOpensNothing)
{
    openEditor();
    topBar()->tapTile(EditorTopBarWidget::correction);
    pump();
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("温馨提示"))) << texts.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("此功能需要登录后才能使用")));
    EXPECT_TRUE(texts.contains(QStringLiteral("立即登录")));
    EXPECT_FALSE(logic()->panelOpen());
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(CorrectionPanelTest, TheSideBarSwitchesToAndFromThePanelAndSplitPanesRefuseIt)
{
    // Comes before openEditor(), because the book and chapters are seeded into the account's own
    // database, which the editor then reads.
    signIn();
    openEditor();
    // From another panel the tile switches the side bar over.
    sidebar()->togglePanel(FeaturePanelType::settingFont);
    topBar()->tapTile(EditorTopBarWidget::correction);
    pump();
    EXPECT_TRUE(logic()->panelOpen());
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::smartCorrection);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(sidebarView()->panelTitle(), QStringLiteral("智能纠错"));
    EXPECT_TRUE(session().visible());
    EXPECT_EQ(session().chapterId(), QStringLiteral("c1"));

    // Another panel closes the correction; the tile opens it again and closes it.
    sidebar()->togglePanel(FeaturePanelType::fullSearch);
    // Nothing is pumped after the toggle, so the controller and the session have to learn of the
    // close within the togglePanel() call itself.
    EXPECT_FALSE(logic()->panelOpen());
    EXPECT_FALSE(session().visible());
    // The same call opens a closed panel and closes an open one, so calling it twice ends with the
    // side bar empty.
    logic()->switchTextSmartCorrectionPanel();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::smartCorrection);
    logic()->switchTextSmartCorrectionPanel();
    EXPECT_FALSE(logic()->panelOpen());
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);

    // A second pane closes an open panel with the toast, and the tile then refuses.
    logic()->switchTextSmartCorrectionPanel();
    ASSERT_TRUE(logic()->panelOpen());
    // The count is kept because the panel has already been closed earlier in this test. The check
    // below asks for a higher count and not for exactly one more, so a close reported twice also
    // passes.
    const int closes = logic()->panelCloses();
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    EXPECT_GT(logic()->panelCloses(), closes);
    EXPECT_FALSE(logic()->panelOpen());
    EXPECT_NE(sidebar()->currentPanel(), FeaturePanelType::smartCorrection);
    EXPECT_TRUE(toastShows(QStringLiteral("多分栏编辑不能使用智能纠错")));
    // Lets virtual time pass before the second attempt. A toast still up from the split could
    // otherwise satisfy the last check by itself.
    advance(3000);
    logic()->switchTextSmartCorrectionPanel();
    EXPECT_FALSE(logic()->panelOpen());
    EXPECT_TRUE(toastShows(QStringLiteral("多分栏编辑不能使用智能纠错")));
}

TEST_F(CorrectionPanelTest, SuggestionsAreWavyMarksOfTheirChapterUntilTheAuthorTypes)
{
    openPanel();
    const QString text = tab()->bodyController().text();
    // One suggestion of each kind: a replacement of the character at 2, a deletion at 6 with an
    // empty replacement, and an insertion at 9, where start equals end and the original is empty.
    checkWith({edit(QStringLiteral("e1"), 2, 3, text.mid(2, 1), QStringLiteral("甲")),
               edit(QStringLiteral("e2"), 6, 7, text.mid(6, 1), QString()),
               edit(QStringLiteral("e3"), 9, 9, QString(), QStringLiteral("，"))});
    const QList<RichTextAnnotation> marks = correctionMarks();
    ASSERT_EQ(marks.size(), 3);
    for (int i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].type, AnnotationType::correction);
        // Marks are numbered from 0 in the order of the suggestions.
        EXPECT_EQ(marks[i].index, i);
        ASSERT_TRUE(marks[i].style.has_value());
        EXPECT_EQ(marks[i].style->decorationStyle, EditorTextStyle::DecorationStyle::wavy);
        EXPECT_EQ(marks[i].style->decorationThickness, 1.0);
        // A colour keeps its alpha in whole steps, hence the tolerance: in steps of 255, 0.35
        // becomes 89 and reads back as about 0.349.
        EXPECT_NEAR(marks[i].style->backgroundColor->alphaF(), 0.35, 0.01);
    }
    EXPECT_EQ(marks[0].range, (TextRange{2, 3}));
    // An insertion covers no characters, yet it still has a mark, with an empty range at its
    // offset.
    EXPECT_EQ(marks[2].range, (TextRange{9, 9}));
    ASSERT_EQ(panel()->rows().size(), 3);
    EXPECT_NE(panel()->acceptAllButton(), nullptr);

    // Typing in the chapter drops them at once, with their rows.
    typeIntoChapter(QStringLiteral("字"));
    EXPECT_TRUE(correctionMarks().isEmpty());
    EXPECT_FALSE(session().resultValid());
    EXPECT_TRUE(panel()->rows().isEmpty());
    EXPECT_EQ(panel()->acceptAllButton(), nullptr);
}

TEST_F(CorrectionPanelTest, ClickingARowScrollsToItAndOnlyAReplacementMovesTheCaret)
{
    openPanel();
    const QString text = tab()->bodyController().text();
    // Ten characters before the end of the long first chapter, so that with the view at the top
    // the panel has to scroll to reach it.
    const int far = int(text.size()) - 10;
    checkWith({edit(QStringLiteral("near"), 4, 5, text.mid(4, 1), QStringLiteral("乙")),
               edit(QStringLiteral("far"), far, far, QString(), QStringLiteral("。"))});
    EditorTextField *field = paneView()->bodyField();
    TextEditingValue value = tab()->bodyController().value();
    // Puts a collapsed caret at 0, away from both suggestions, so that a move by either click
    // shows up as a different offset.
    value.selectionBase = value.selectionExtent = 0;
    tab()->bodyController().setValue(value);
    field->setScrollY(0);
    pump();

    // The insertion far below: the view goes there, the caret stays, the bar shows.
    ASSERT_EQ(panel()->rows().size(), 2);
    panel()->rows()[1]->textLabel()->setFocus();
    QTest::mouseClick(panel()->rows()[1]->textLabel(), Qt::LeftButton);
    // Gives the scroll 600 ms of virtual time before its end position is read.
    advance(600);
    EXPECT_EQ(logic()->currentIndex(), 1);
    ASSERT_TRUE(paneView()->correctionMarker()->barRect().has_value());
    // The bar's rectangle is in viewport coordinates, so its centre lying inside the viewport's
    // own rectangle means the insertion is in view.
    EXPECT_TRUE(QRectF(field->viewport()->rect()).contains(paneView()->correctionMarker()->barRect()->center()))
        << "scrolled to the insertion";
    EXPECT_EQ(tab()->bodyController().value().selectionExtent, 0) << "an insertion leaves the caret";
    // The offset is optional, and an empty one differs from any number, so this also checks that
    // an insertion is current.
    EXPECT_EQ(tab()->bodyController().correctionInsertionOffset(), far);
    ASSERT_NE(panel()->rows()[1]->hintLabel(), nullptr);
    EXPECT_EQ(panel()->rows()[1]->hintLabel()->text(), QStringLiteral("在正文蓝色竖线处插入"));
    EXPECT_EQ(panel()->rows()[0]->hintLabel(), nullptr);

    // The replacement: the caret goes to the end of its range, the bar goes.
    QTest::mouseClick(panel()->rows()[0]->textLabel(), Qt::LeftButton);
    advance(600);
    EXPECT_EQ(logic()->currentIndex(), 0);
    // The replacement covers 4 to 5, so the caret lands on 5, just after the character to be
    // replaced.
    EXPECT_EQ(tab()->bodyController().value().selectionExtent, 5);
    EXPECT_FALSE(tab()->bodyController().correctionInsertionOffset().has_value());
}

TEST_F(CorrectionPanelTest, AcceptingOneIsOneUndoStepAndShiftsTheRest)
{
    openPanel();
    const QString text = tab()->bodyController().text();
    checkWith({edit(QStringLiteral("e1"), 2, 3, text.mid(2, 1), QStringLiteral("甲乙")),
               edit(QStringLiteral("e2"), 6, 7, text.mid(6, 1), QString()),
               edit(QStringLiteral("e3"), 9, 9, QString(), QStringLiteral("，"))});
    const int undoBefore = tab()->undoHistory().undoCount();
    QTest::mouseClick(panel()->rows()[0]->acceptButton(), Qt::LeftButton);
    pump();
    QString expected = text;
    expected.replace(2, 1, QStringLiteral("甲乙"));
    EXPECT_EQ(tab()->bodyController().text(), expected);
    EXPECT_EQ(tab()->undoHistory().undoCount(), undoBefore + 1);
    ASSERT_EQ(session().edits().size(), 2);
    // One character became two, so whatever lies behind it moves by 1: the deletion from 6 to 7
    // and the insertion from 9 to 10.
    EXPECT_EQ(session().edits()[0].start, 7) << "shifted by the longer replacement";
    EXPECT_EQ(session().edits()[1].start, 10);
    const QList<RichTextAnnotation> marks = correctionMarks();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].range, (TextRange{7, 8}));
    ASSERT_EQ(panel()->rows().size(), 2);

    // Accepting the rest at once, then one undo brings them back.
    QTest::mouseClick(panel()->acceptAllButton(), Qt::LeftButton);
    pump();
    // The deletion at 7 is done first in this copy, which pulls the insertion point back from 10
    // to 9. Inserting at 10 and then removing at 7 would give the same text.
    expected.remove(7, 1);
    expected.insert(9, QStringLiteral("，"));
    EXPECT_EQ(tab()->bodyController().text(), expected);
    // Two suggestions were accepted together and the count rose by one, so they share a single
    // undo step.
    EXPECT_EQ(tab()->undoHistory().undoCount(), undoBefore + 2);
    EXPECT_TRUE(panel()->rows().isEmpty());
}

TEST_F(CorrectionPanelTest, AcceptingAfterTheTextChangedWritesNothing)
{
    openPanel();
    const QString text = tab()->bodyController().text();
    checkWith({edit(QStringLiteral("e1"), 2, 3, text.mid(2, 1), QStringLiteral("甲"))});
    // A copy taken before the typing, which drops the result. It stands for a suggestion that is
    // still held when the text has moved on.
    const CorrectionEditEntity stale = session().edits().first();
    typeIntoChapter(QStringLiteral("字"));
    const QString typed = tab()->bodyController().text();
    // Counted after the typing, so an undo step made by the typing itself does not enter the
    // comparison.
    const int undoBefore = tab()->undoHistory().undoCount();
    logic()->apply(stale);
    pump();
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_EQ(tab()->undoHistory().undoCount(), undoBefore);
    EXPECT_EQ(session().statusText(), QStringLiteral("正文已更新，请重新检查"));

    // The pane refusing the write (its text is no longer what the panel saw): nothing
    // written, the author told.
    checkWith({edit(QStringLiteral("e2"), 1, 2, typed.mid(1, 1), QStringLiteral("乙"))});
    // The second argument is the text the caller believes is in the pane. One extra character
    // makes it differ, and the pane throws before writing.
    EXPECT_THROW(tab()->applyCorrectionText(QStringLiteral("c1"), typed + QStringLiteral("x"), QStringLiteral("乙")),
                 StateError);
    int writes = 0;
    // The session is given the true current text, so it goes as far as calling the writer. The
    // writer then passes a wrong text to the pane, whose exception has to end inside the session
    // as a message and not reach the test.
    session().apply(QStringLiteral("c1"),
                    [&](const QString &newText) {
                        ++writes;
                        tab()->applyCorrectionText(QStringLiteral("c1"), typed + QStringLiteral("x"), newText);
                    },
                    std::nullopt, typed);
    // Shows that the write was attempted once, so the unchanged text below comes from the pane's
    // refusal.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_EQ(session().message(), QStringLiteral("采纳未完成，请核对正文后重新检查"));
    EXPECT_TRUE(correctionMarks().isEmpty());
}

TEST_F(CorrectionPanelTest, RefreshWaitsForNothingThatIsStillLoading)
{
    openPanel();
    // Opening the panel has already read the catalogue, so the later counts are taken relative to
    // this one.
    const int catalogs = correction->countOf(fake::CorrectionService::Call::catalog);
    // Has to be set before the request goes out, as it applies to the next catalogue call.
    correction->holdNext(fake::CorrectionService::Call::catalog);
    // Run detached because its reply is held: waiting for it here would block the test before it
    // could release the reply.
    core::spawnDetached(session().refreshCatalog(), QStringLiteral("test"));
    // Waits for the held reply as well as the loading flag, since the flag can be set before the
    // request has reached the service and last() below needs an entry.
    ASSERT_TRUE(until([&] { return session().loadingCatalog() && !service->heldReplies().isEmpty(); }));
    EXPECT_TRUE(panel()->header()->isLoading());
    EXPECT_FALSE(panel()->header()->refreshButton()->isEnabled());
    EXPECT_EQ(panel()->header()->refreshButton()->accessibleDescription(), QStringLiteral("正在刷新"));
    core::spawnDetached(logic()->refreshCorrection(), QStringLiteral("test"));
    EXPECT_FALSE(logic()->refreshingAll());
    // Gives a second request, had one been sent, the chance to arrive before the calls are
    // counted.
    pump();
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::catalog), catalogs + 1) << "only the held one";
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), correction->tiers()));
    ASSERT_TRUE(until([&] { return !session().loadingCatalog(); }));

    // Idle: refresh reads the catalogue and the balance again.
    core::spawnDetached(logic()->refreshCorrection(), QStringLiteral("test"));
    // Read without pumping: the flag is set before the coroutine first suspends, so a second
    // refresh would already see it.
    EXPECT_TRUE(logic()->refreshingAll());
    EXPECT_TRUE(panel()->header()->isLoading());
    ASSERT_TRUE(until([&] { return !logic()->refreshingAll(); }));
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::catalog), catalogs + 2);
    EXPECT_FALSE(panel()->header()->isLoading());
}

} // namespace
