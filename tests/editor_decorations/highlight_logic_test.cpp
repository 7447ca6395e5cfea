// A pane's highlight logic on a real pane controller: when the focus range is shown and
// what it covers, the dialogue layer and its debounce, and the life cycle with the pane.

#include "decorations_fixture.h"

#include "utils/theme_util.h"

using namespace decorationstest;

namespace {

class HighlightLogic : public DecorationsTest {};

// Offsets the cases rely on: sentence marks at 3, 7 and 12, the closing quote at 13, the line feed
// at 16 and the end at 20. Adding or removing a character shifts the expected ranges.
const QString kFocusText = u"第一句。第二句！“第三句？”尾巴\n第二段"_qs;

TEST_F(HighlightLogic, FocusRangeFollowsTheCaretInEachMode)
{
    struct Case {
        const char *name;
        EditorFocusMode mode;
        int caret;
        TextRange expected;
    };
    // Ranges are half-open and leave the line feed out, so the first paragraph is [0,16) and the
    // second starts at 17. Caret 4 stands right after the mark at 3 and counts for the next
    // sentence, [4,8). The quoted sentence ends at 14, not 13, because the quote after its mark
    // goes with it.
    const QList<Case> cases = {
        {"paragraph", EditorFocusMode::paragraph, 2, {0, 16}},
        {"second paragraph", EditorFocusMode::paragraph, 18, {17, 20}},
        {"sentence", EditorFocusMode::sentence, 1, {0, 4}},
        {"sentence after its mark", EditorFocusMode::sentence, 4, {4, 8}},
        {"closing quote belongs to the sentence", EditorFocusMode::sentence, 10, {8, 14}},
        {"caret at the end", EditorFocusMode::sentence, 20, {17, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The range is read only once both mode and caret are in place; right after the mode is
        // saved the body still holds the preceding case's caret.
        config->setEditorFocusMode(c.mode);
        setBody(kFocusText, c.caret);
        EXPECT_TRUE(body().isFocusEnabled());
        EXPECT_EQ(body().focusRange(), c.expected);
        EXPECT_TRUE(highlight->isFocusShown());
    }
    config->setEditorFocusMode(EditorFocusMode::off);
    EXPECT_FALSE(body().isFocusEnabled());
    EXPECT_FALSE(highlight->isFocusShown());
}

TEST_F(HighlightLogic, FocusRangeGoesAwayWhileSomethingElseHolds)
{
    config->setEditorFocusMode(EditorFocusMode::paragraph);
    int published = 0;
    // Taken after the mode is saved, so the count covers just the cases below.
    auto subscription = highlight->updates().listen([&] { ++published; });
    struct Case {
        const char *name;
        std::function<void()> change;
        bool shown;
    };
    // The order matters: each row starts from the state the row before it left. The search and
    // correction rows pass empty lists, so it is the layer's switch and not a match that hides the
    // focus.
    const QList<Case> cases = {
        {"an empty body shows no fading", [&] { setBody(QString(), 0); }, false},
        {"a caret in text", [&] { setBody(kFocusText, 3); }, true},
        {"a selection of several characters", [&] { setBody(kFocusText, 2, 6); }, false},
        {"collapsed again", [&] { setBody(kFocusText, 6); }, true},
        {"search highlighting on", [&] { body().changeSearchAnnotations(true, {}); }, false},
        {"search highlighting off", [&] { body().changeSearchAnnotations(false, {}); }, true},
        {"a correction layer on", [&] { body().changeCorrectionAnnotations(-1, {}, true); }, false},
        {"the correction layer off", [&] { body().changeCorrectionAnnotations(-1, {}, false); }, true},
        {"an outline", [&] {
             tab->setSearchChapter(decorationChapter(1));
             // No edit or setting change follows the chapter switch, so the test asks for the
             // refresh itself.
             highlight->refreshFocus();
         }, false},
        {"a chapter again", [&] {
             tab->setSearchChapter(decorationChapter(0));
             highlight->refreshFocus();
         }, true},
        {"no selection at all", [&] { setBody(kFocusText, -1); }, false},
    };
    // The first row goes from hidden to hidden and must therefore publish nothing.
    bool wasShown = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = published;
        c.change();
        EXPECT_EQ(highlight->isFocusShown(), c.shown);
        EXPECT_EQ(body().isFocusEnabled(), c.shown);
        // The view hears "editorFocusVisual" once per change of the flag, never more.
        EXPECT_EQ(published - before, c.shown != wasShown ? 1 : 0);
        wasShown = c.shown;
    }
}

TEST_F(HighlightLogic, DialogueIsColouredNinetyMillisecondsAfterTheLastEdit)
{
    // The quotes stand at 3 and 7, so the content is [4,7) and, with the marks, [3,8).
    setBody(u"她说：“你好。”"_qs, 0);
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
    // Saving the setting refreshes at once.
    ASSERT_TRUE(body().isLayerEnabled(RichTextEditingController::Dialogue));
    ASSERT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue).size(), 1);
    const RichTextAnnotation first = body().layerAnnotations(RichTextEditingController::Dialogue).first();
    EXPECT_EQ(first.range, (TextRange{4, 7}));
    EXPECT_EQ(first.type, AnnotationType::dialogue);
    // Dialogue ranges are not numbered, which the index -1 expresses.
    EXPECT_EQ(first.index, -1);
    EXPECT_EQ(first.style->color, config->currentEditorDialogueHighlightColor());

    // Typing: the layer waits until 90 ms after the last edit.
    setBody(u"她说：“你好。”他答：“"_qs, 13);
    // The next edit restarts the wait. When the layer is checked, 149 ms have passed since the
    // first edit but 89 since the last, so a delay that did not restart would already have painted
    // the second range.
    vt->advance(60);
    setBody(u"她说：“你好。”他答：“嗯”"_qs, 14);
    vt->advance(89);
    // While the refresh is pending the layer keeps the one range from before the typing.
    EXPECT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue).size(), 1);
    EXPECT_TRUE(highlight->isDialogueRefreshPending());
    vt->advance(1);
    EXPECT_FALSE(highlight->isDialogueRefreshPending());
    ASSERT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue).size(), 2);
    // The second speech is the single character between the quotes at 11 and 13.
    EXPECT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue)[1].range, (TextRange{12, 13}));

    // With the marks, a custom colour, then off.
    config->setEditorDialogueHighlightColorValue(QStringLiteral("0xFF6AAE92"));
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::contentAndSymbols);
    EXPECT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue)[0].range, (TextRange{3, 8}));
    EXPECT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue)[0].style->color->rgba(), 0xFF6AAE92u);
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::off);
    EXPECT_FALSE(body().isLayerEnabled(RichTextEditingController::Dialogue));
    EXPECT_TRUE(body().layerAnnotations(RichTextEditingController::Dialogue).isEmpty());
}

TEST_F(HighlightLogic, AnOutlineHasNoDialogue)
{
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
    setBody(u"“大纲里的引号”"_qs, 0);
    vt->advance(90);
    // Proves that the layer is on before the chapter changes; otherwise the last check could pass
    // without anything having been removed.
    EXPECT_EQ(body().layerAnnotations(RichTextEditingController::Dialogue).size(), 1);
    tab->setSearchChapter(decorationChapter(2));
    highlight->refreshAll();
    EXPECT_FALSE(body().isLayerEnabled(RichTextEditingController::Dialogue));
}

TEST_F(HighlightLogic, ClosingThePaneUnbindsAndCancelsTheDebounce)
{
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
    config->setEditorFocusMode(EditorFocusMode::paragraph);
    ASSERT_TRUE(highlight->isBound());
    // The edit leaves a debounce running for the close to cancel.
    setBody(u"“甲”"_qs, 1);
    ASSERT_TRUE(highlight->isDialogueRefreshPending());
    // What closing a pane does to its controllers.
    Get::remove<EditorHighlightLogic>(QStringLiteral("pane_1"));
    EXPECT_FALSE(highlight->isBound());
    EXPECT_FALSE(highlight->isDialogueRefreshPending());
    // Later changes reach the closed logic no more.
    const TextRange before = body().focusRange();
    config->setEditorFocusMode(EditorFocusMode::sentence);
    setBody(u"“甲”。乙"_qs, 5);
    // Well past the 90 ms wait: a surviving timer would have coloured the quoted text by now.
    vt->advance(200);
    EXPECT_EQ(body().focusRange(), before);
    EXPECT_TRUE(body().layerAnnotations(RichTextEditingController::Dialogue).isEmpty());
}

TEST_F(HighlightLogic, VisualLineWithoutAViewKeepsWhatWasApplied)
{
    config->setEditorFocusMode(EditorFocusMode::paragraph);
    setBody(kFocusText, 2);
    const TextRange paragraph = body().focusRange();
    config->setEditorFocusMode(EditorFocusMode::visualLine);
    EXPECT_TRUE(highlight->isVisualLineRefreshPending());
    // Measuring is deferred: until the queued work runs, only the pending flag shows the request.
    vt->runPending();
    EXPECT_FALSE(highlight->isVisualLineRefreshPending());
    // No laid-out body to ask: nothing changes.
    EXPECT_EQ(body().focusRange(), paragraph);
    // Many requests in one frame measure once.
    int asked = 0;
    // Takes the place of the view. The fixed [0,3) differs from the paragraph's [0,16), so the
    // range tells which of the two was applied.
    highlight->setVisualLineProvider([&](int) -> std::optional<TextRange> {
        ++asked;
        return TextRange{0, 3};
    });
    highlight->refreshAfterTextLayoutChange();
    highlight->refreshAfterTextLayoutChange();
    // The edit joins the request already pending from the two layout changes, so the three lead to
    // one call.
    setBody(kFocusText, 1);
    vt->runPending();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(body().focusRange(), (TextRange{0, 3}));
    // A setting that changes the text layout measures the line again.
    config->notifyEditorTextLayoutChanged();
    EXPECT_TRUE(highlight->isVisualLineRefreshPending());
    vt->runPending();
    EXPECT_EQ(asked, 2);
    // In another mode it does not.
    config->setEditorFocusMode(EditorFocusMode::paragraph);
    config->notifyEditorTextLayoutChanged();
    EXPECT_FALSE(highlight->isVisualLineRefreshPending());
}

TEST_F(HighlightLogic, TheAutomaticDialogueColourFollowsTheTheme)
{
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
    setBody(u"“夜深了。”"_qs, 0);
    vt->advance(90);
    const QColor before = body().layerAnnotations(RichTextEditingController::Dialogue).first().style->color.value();
    EXPECT_EQ(before, ThemeUtil::editorDialogueHighlightColor());
    testenv::await(ThemeUtil::switchThemeMode());
    vt->runPending();
    const QColor after = body().layerAnnotations(RichTextEditingController::Dialogue).first().style->color.value();
    EXPECT_EQ(after, ThemeUtil::editorDialogueHighlightColor());
    // Guards the check above it: if both themes shared one colour, a layer that was never
    // repainted would pass too.
    EXPECT_NE(after, before);
    // The theme is switched through static functions and outlives the test, so it is put back. The
    // checks above are EXPECT and not ASSERT, which would return early and skip this.
    testenv::await(ThemeUtil::switchThemeMode());
}

} // namespace
