// The body field under real key, input-method, clipboard and mouse events.

#include "editor_field_fixture.h"
#include "fake_input_method.h"

#include "widget/desktop_text_context_menu.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStyleHints>

using namespace editortest;

namespace {

// In these tests | stands for the caret and [ ] for a selection, both in the text handed to load()
// and in what body() returns.
TEST_F(EditorFieldTest, EnterFormatsTheNewParagraph)
{
    struct Case {
        // The index picks the number of empty rows from that list: index 2 picks 1 and Enter gives
        // two line feeds, index 1 picks 0 and gives one. Index 0 picks -1, and Enter then still
        // starts the paragraph with a single line feed.
        int emptyRowIndex; // index into -1, 0, 1, 2, 3
        const char16_t *expected;
    } cases[] = {
        {2, u"ABC\n\n\u3000\u3000|DEF"},
        {1, u"ABC\n\u3000\u3000|DEF"},
        {0, u"ABC\n\u3000\u3000|DEF"},
    };
    for (const Case &c : cases) {
        setSettings([&](EditorTextSettings &s) {
            s.isFormatIntent = true;
            s.emptyRowCountIndex = c.emptyRowIndex;
        });
        load(u"ABC|DEF"_qs);
        key(Qt::Key_Return);
        EXPECT_EQ(body(), QString::fromUtf16(c.expected)) << c.emptyRowIndex;
    }
    // The counted fragment is what was typed, not what formatting made of it.
    EXPECT_EQ(recorder->fragments().last().fragment, u"\n"_qs);
}

TEST_F(EditorFieldTest, PairedPunctuationAndItsBackspace)
{
    setSettings([](EditorTextSettings &s) { s.isCompletePunctuation = true; });
    load(u"他说|"_qs);
    // Typing the opening mark inserts its partner and leaves the caret between the two. Backspace
    // at that spot takes both halves, since removing just the opening one would leave a stray 》
    // behind.
    type(u"《"_qs);
    EXPECT_EQ(body(), u"他说《|》"_qs);
    key(Qt::Key_Backspace);
    EXPECT_EQ(body(), u"他说|"_qs);
    // The characters arrive one by one: 《 brings its 》, 书 goes between them, and the typed 》 steps
    // over the one already there. Without that step the text would end in 》》.
    type(u"《书》"_qs);
    EXPECT_EQ(body(), u"他说《书》|"_qs);
}

TEST_F(EditorFieldTest, CompositionIsOneEditOneStepOneFragment)
{
    setSettings([](EditorTextSettings &s) { s.isCompletePunctuation = true; });
    load(u"开头|"_qs);
    // Collects the text at each announced change. The listener is added after load(), so the
    // loaded text is not in the list and a single entry means a single edit.
    QStringList texts;
    auto sub = tab->bodyController().textChanges().listen(
        [&] { texts.append(tab->bodyController().text()); });

    compose(u"n"_qs);
    compose(u"ni"_qs);
    compose(u"nihao"_qs);
    EXPECT_TRUE(field->isComposing());
    EXPECT_EQ(body(), u"开头|"_qs) << "the composing text stays out of the value";
    EXPECT_FALSE(tab->undoHistory().canUndo());
    commit(u"你好《"_qs);

    EXPECT_EQ(body(), u"开头你好《|》"_qs);
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(texts, QStringList{u"开头你好《》"_qs}) << "one change of the text, never the pinyin";
    EXPECT_EQ(tab->undoHistory().undoCount(), 1);
    // The fragment holds the three committed characters. The closing 》 that pairing added is in
    // the text but is not counted as written.
    ASSERT_EQ(recorder->fragments().size(), 1);
    EXPECT_EQ(recorder->fragments().first().fragment, u"你好《"_qs);
    EXPECT_TRUE(recorder->fragments().first().petEligible);
    // Three compose() calls and one commit() make four inputs, of which just the commit carries a
    // fragment.
    EXPECT_EQ(recorder->inputs.size(), 4) << "three composing updates count activity only";

    // One undo takes back the committed words together with the added 》, because the pairing
    // belongs to the same step as the commit.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(body(), u"开头|"_qs);
}

TEST_F(EditorFieldTest, CompositionOverASelectionReplacesItOnCommit)
{
    load(u"甲[乙丙]丁"_qs);
    // Composing over a selection leaves the value untouched, so 乙丙 is still in the text here. The
    // commit removes it and inserts 一 in one step, which is why a single undo entry is expected.
    compose(u"yi"_qs);
    EXPECT_EQ(tab->bodyController().text(), u"甲乙丙丁"_qs);
    commit(u"一"_qs);
    EXPECT_EQ(body(), u"甲一|丁"_qs);
    EXPECT_EQ(tab->undoHistory().undoCount(), 1);
}

TEST_F(EditorFieldTest, CancelledCompositionChangesNothing)
{
    load(u"甲|"_qs);
    compose(u"zhong"_qs);
    // An empty composing text with no commit is how an input method reports a cancelled
    // composition.
    compose(QString());
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(body(), u"甲|"_qs);
    EXPECT_FALSE(tab->undoHistory().canUndo());
    EXPECT_TRUE(recorder->fragments().isEmpty());
    // The next keystroke is an ordinary one again, not a commit.
    setSettings([](EditorTextSettings &s) { s.isCompletePunctuation = true; });
    // Pairing works again for a plain key, which shows that no composing state is left over from
    // the cancelled input.
    type(u"《"_qs);
    EXPECT_EQ(body(), u"甲《|》"_qs);
}

TEST_F(EditorFieldTest, CommitThatReplacesTextBeforeTheCaret)
{
    // Some input methods correct what was committed: the commit replaces text before
    // the caret in the same edit.
    load(u"我们是|"_qs);
    // The last two arguments are a start relative to the caret and a length. With the caret at 3,
    // -1 and 1 cover offsets 2 to 3, so 是 is replaced by 事.
    commit(u"事"_qs, -1, 1);
    EXPECT_EQ(body(), u"我们事|"_qs);
    EXPECT_EQ(tab->undoHistory().undoCount(), 1);
    // A replacement reaching outside the text is cut to it.
    commit(u"好"_qs, -10, 2);
    // The caret is at 3, so the asked start is 3 - 10 = -7 and is moved up to 0. The length of 2
    // then counts from there: 我们 goes, 事 stays, and the caret ends behind the inserted 好.
    EXPECT_EQ(body(), u"好|事"_qs);
}

TEST_F(EditorFieldTest, ChangeUnderACompositionDropsIt)
{
    load(u"|"_qs);
    // Gives the history one step, so that the undo below has a change to make while the
    // composition is open.
    type(u"甲"_qs);
    compose(u"yi"_qs);
    // Undo from the top bar while composing: the text changes under the composition.
    tab->undo();
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(body(), u"|"_qs);
    // A commit arriving afterwards is an ordinary edit of the text as it is now.
    commit(u"一"_qs);
    // The late commit lands at the caret of the restored text and makes a step of its own, which
    // the next undo takes back without touching anything else.
    EXPECT_EQ(body(), u"一|"_qs);
    tab->undo();
    EXPECT_EQ(body(), u"|"_qs);
}

TEST_F(EditorFieldTest, UndoDuringACompositionResetsTheInputMethodAndDropsWhatItSends)
{
    // Both kinds run through the same steps with the same expectations, so the field may not
    // depend on how one of them answers a reset. The trace names the kind in a failure message.
    for (auto kind : {testenv::FakeInputMethod::Kind::fcitx5, testenv::FakeInputMethod::Kind::ibus}) {
        SCOPED_TRACE(testenv::FakeInputMethod::name(kind));
        testenv::FakeInputMethod im(kind);
        load(u"|"_qs);
        // Each round starts from an empty history, so the first undo below can take back nothing
        // but the 我们 committed in that round.
        tab->undoHistory().clear();
        im.commit(u"我们"_qs);
        im.compose(u"ren"_qs);
        // The undo changes the text under the open composition "ren". The field has to end the
        // composition and reset the input method once, or the input method would go on composing
        // for a text that is gone.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(im.resets(), 1);
        EXPECT_FALSE(field->isComposing());
        // The controller keeps a composing flag of its own, which has to be cleared together with
        // the field's.
        EXPECT_FALSE(tab->bodyController().isFieldComposing());
        EXPECT_EQ(body(), u"|"_qs) << "the letters the input method sent on reset are dropped";
        // Redo brings back 我们 alone. If the letters sent on reset had been taken as an edit, they
        // would be in the text, and a new edit would have cut off the redo.
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(body(), u"我们|"_qs);
        // Nothing to undo: a composition stays as it is, as in a Qt text box.
        im.compose(u"ta"_qs);
        // Shift makes this a redo, and the one undone step was already redone above. The key
        // therefore changes no text, the composition stays open and the reset count stays at 1.
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(field->isComposing());
        EXPECT_EQ(im.resets(), 1);
        im.commit(u"他"_qs);
        EXPECT_EQ(body(), u"我们他|"_qs);
    }
}

TEST_F(EditorFieldTest, AChangeFromOutsideUnderACompositionResetsTheInputMethodOnce)
{
    // A reload while composing, with an input method that answers the reset with a commit
    // of its letters: the commit lands nowhere, and the layout follows the new text.
    testenv::FakeInputMethod im(testenv::FakeInputMethod::Kind::fcitx5);
    load(u"甲乙|"_qs);
    im.compose(u"bing"_qs);
    // The new text replaces the old one while "bing" is still being composed, which is what sets
    // off the reset.
    load(u"甲乙丙丁|"_qs);
    expectConsistent();
    EXPECT_EQ(im.resets(), 1);
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(body(), u"甲乙丙丁|"_qs);
    // Neither the reload nor the commit sent in answer to the reset may leave a step behind, or
    // undo could bring back text from before the reload.
    EXPECT_FALSE(tab->undoHistory().canUndo());
    // A field without the focus leaves the input method alone: its composition belongs to
    // the focused widget.
    auto *other = new QLineEdit(window.get());
    // The window is the parent and so deletes the line edit; the test has nothing to free.
    other->show();
    other->setFocus();
    // Lets the focus change be delivered before the test relies on it.
    QCoreApplication::processEvents();
    ASSERT_FALSE(field->hasFocus());
    compose(u"wu"_qs);
    ASSERT_TRUE(field->isComposing());
    // The same kind of change as above, now without the focus: the field drops its own composing
    // state, and the reset count stays at the 1 from the first half.
    load(u"甲|"_qs);
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(im.resets(), 1);
}

TEST_F(EditorFieldTest, PasteIsStoredWithLineFeedsAndWithoutPetCredit)
{
    setSettings([](EditorTextSettings &s) {
        s.isFormatIntent = true;
        s.emptyRowCountIndex = 0;
    });
    load(u"|"_qs);
    // Three line breaks stand between A and B, so two empty rows are pasted. With index 0 they are
    // kept as they are; the two paragraphs with text get an indent and the empty ones get none.
    QGuiApplication::clipboard()->setText(u"A\r\n\r\n\r\nB"_qs);
    key(Qt::Key_V, Qt::ControlModifier);
    vt->runPending();
    EXPECT_EQ(body(), u"\u3000\u3000A\n\n\n\u3000\u3000B|"_qs);
    EXPECT_FALSE(tab->bodyController().text().contains(QLatin1Char('\r')));
    ASSERT_EQ(recorder->fragments().size(), 1);
    EXPECT_FALSE(recorder->fragments().first().petEligible);
    // The mark for text from outside has to be closed again once the paste is done, so that it
    // does not cover later edits.
    EXPECT_EQ(tab->writingOrigin().externalDepth(), 0);

    // Other line separators become line feeds too.
    load(u"|"_qs);
    QGuiApplication::clipboard()->setText(u"一\u2028二\u2029三"_qs);
    field->paste();
    vt->runPending();
    // U+2028 and U+2029 each turn into one line feed, hence 2.
    EXPECT_EQ(tab->bodyController().text().count(QLatin1Char('\n')), 2);
}

// A new chapter holds the indent with the caret at the top. A paste ending in a line
// break leaves the caret behind the next paragraph's indent, so what is typed next
// joins the paragraph's text; both paragraphs carry the one indent.
TEST_F(EditorFieldTest, TypingAfterAPasteEndingInALineBreakGoesBehindTheIndent)
{
    setSettings([](EditorTextSettings &s) {
        s.isFormatIntent = true;
        s.emptyRowCountIndex = 1;
    });
    // The caret stands at offset 0, in front of the indent, so the paste pushes the two existing
    // spaces into the second paragraph.
    load(u"|\u3000\u3000"_qs);
    QGuiApplication::clipboard()->setText(u"测试\n"_qs);
    key(Qt::Key_V, Qt::ControlModifier);
    vt->runPending();
    // The first paragraph gets a new indent, and the second keeps the pushed-down one without a
    // second pair being added. The caret has to move behind it, or 再测 would be typed in front of
    // the spaces.
    EXPECT_EQ(body(), u"\u3000\u3000测试\n\u3000\u3000|"_qs);
    type(u"再测"_qs);
    EXPECT_EQ(body(), u"\u3000\u3000测试\n\u3000\u3000再测|"_qs);
    // A commit, an Enter and a typed character follow each other, so the indent has to hold for
    // all three ways of input.
    commit(u"。"_qs);
    key(Qt::Key_Return);
    type(u"三"_qs);
    EXPECT_EQ(body(), u"\u3000\u3000测试\n\u3000\u3000再测。\n\u3000\u3000三|"_qs);
    // Undone step by step, the chapter is as it was.
    for (int i = 0; i < 10 && tab->undoHistory().canUndo(); ++i) tab->undo();
    // Six edits were made: the paste, two typed characters, the commit, Enter and one more
    // character. Ten rounds are enough for them, and the limit ends the loop should undo stop
    // making progress. Just the text is compared here, not the caret.
    EXPECT_EQ(tab->bodyController().text(), u"\u3000\u3000"_qs);
}

TEST_F(EditorFieldTest, TypedTextEarnsPetCreditPastedDoesNot)
{
    load(u"|"_qs);
    type(u"二十个字二十个字二十个字二十个字二十个字"_qs);
    for (const auto &input : recorder->fragments()) EXPECT_TRUE(input.petEligible);
    // Empties the record so that the paste below is the sole entry. The pasted string is the one
    // typed above, so the origin is the one thing that differs between the two halves.
    recorder->inputs.clear();
    QGuiApplication::clipboard()->setText(u"二十个字二十个字二十个字二十个字二十个字"_qs);
    field->paste();
    vt->runPending();
    ASSERT_EQ(recorder->fragments().size(), 1);
    EXPECT_EQ(recorder->fragments().first().fragment.size(), 20);
    EXPECT_FALSE(recorder->fragments().first().petEligible);
}

TEST_F(EditorFieldTest, UndoRestoresTextAndCaret)
{
    load(u"|"_qs);
    type(u"甲乙丙"_qs);
    // Two steps left put the caret at 1, so 丁 goes between 甲 and 乙. This caret move is what the
    // undo checks depend on.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    type(u"丁"_qs);
    EXPECT_EQ(body(), u"甲丁|乙丙"_qs);
    // The first undo returns the caret to 1, where 丁 was typed. The second puts it at 2, where 丙
    // was typed, and not where the arrow keys had left it. One character is one step.
    const QStringList expected = {u"甲|乙丙"_qs, u"甲乙|"_qs, u"甲|"_qs, u"|"_qs};
    for (const QString &e : expected) {
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(body(), e);
    }
    EXPECT_FALSE(tab->isCanUndo());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(body(), u"甲|"_qs);
    // Four undos and one redo make the five.
    EXPECT_EQ(recorder->documentActivity, 5);
}

TEST_F(EditorFieldTest, CaretMovesAndSelections)
{
    load(u"第一行很长很长很长\n第二|行\n第三行"_qs);
    key(Qt::Key_Home);
    EXPECT_EQ(body(), u"第一行很长很长很长\n|第二行\n第三行"_qs);
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(body(), u"第一行很长很长很长\n[第二行]\n第三行"_qs);
    // With a selection, Right drops it and puts the caret at its end rather than one character
    // further on.
    key(Qt::Key_Right);
    EXPECT_EQ(body(), u"第一行很长很长很长\n第二行|\n第三行"_qs);
    // The caret is at column 3 of the second line and lands at column 3 of the third. Two steps up
    // lead to column 3 of the nine-character first line, not to its end.
    key(Qt::Key_Down);
    EXPECT_EQ(body(), u"第一行很长很长很长\n第二行\n第三行|"_qs);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(body(), u"第一行|很长很长很长\n第二行\n第三行"_qs) << "the column is kept";
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(body(), u"第一行很长很长很长\n第二行\n第三行|"_qs);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tab->bodyController().value().selectionBase, 0);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tab->bodyController().text());
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(body(), u"|"_qs);
    // The cut is undone from the history and leaves the clipboard alone, so the copied text can
    // serve as the expected value.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab->bodyController().text(), QGuiApplication::clipboard()->text());
}

TEST_F(EditorFieldTest, DeletesTakeWholeCharacters)
{
    // Three emoji of two UTF-16 units each and two joiners make eight units that show as one
    // character. A delete that took one unit or one code point would leave a broken family behind.
    const QString emoji = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one family
    load(u"a"_qs + emoji + u"|b"_qs);
    key(Qt::Key_Backspace);
    EXPECT_EQ(body(), u"a|b"_qs);
    load(u"|"_qs + emoji + u"b"_qs);
    key(Qt::Key_Delete);
    EXPECT_EQ(body(), u"|b"_qs);
    // At the start of a line the character before the caret is the line feed, so Backspace joins
    // the two lines.
    load(u"甲\n|乙"_qs);
    key(Qt::Key_Backspace);
    EXPECT_EQ(body(), u"甲|乙"_qs);
    load(u"hello world|"_qs);
    // Ctrl+Backspace takes the word and keeps the space in front of it.
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(body(), u"hello |"_qs);
}

TEST_F(EditorFieldTest, MouseClicksDragsAndDoubleClicks)
{
    load(u"第一段文字\n第二段文字|"_qs);
    // The click point is taken from the caret's own rectangle, so the test does not depend on the
    // font's widths. One pixel to the right is still nearest to the boundary at offset 2.
    const QRectF caretAt2 = field->caretRectFor(2);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, caretAt2.center().toPoint() + QPoint(1, 0));
    EXPECT_EQ(tab->bodyController().value().selectionExtent, 2);
    EXPECT_TRUE(tab->bodyController().value().selectionBase == 2);

    // The first line takes offsets 0 to 4 and its line feed 5, so the second line starts at 6, and
    // dragging from 6 to 9 covers 第二段.
    const QPoint from = field->caretRectFor(6).center().toPoint() + QPoint(1, 0);
    const QPoint to = field->caretRectFor(9).center().toPoint() + QPoint(1, 0);
    QTest::mousePress(field->viewport(), Qt::LeftButton, {}, from);
    // The move is built by hand with the left button among the held buttons, because a move
    // without it is a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), field->viewport()->mapToGlobal(QPointF(to)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &move);
    QTest::mouseRelease(field->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(body(), u"第一段文字\n[第二段]文字"_qs);

    QTest::mouseDClick(field->viewport(), Qt::LeftButton, {}, field->caretRectFor(1).center().toPoint() + QPoint(1, 0));
    // Where a word ends depends on how the text is split into words, so the test asks for a
    // non-empty selection and not for exact offsets.
    const auto &v = tab->bodyController().value();
    EXPECT_LT(v.selectionBase, v.selectionExtent) << "a double click selects a word";
    expectConsistent();
}

TEST_F(EditorFieldTest, CaretBlinksOnVirtualTime)
{
    load(u"甲|"_qs);
    EXPECT_TRUE(field->isCaretShown());
    // cursorFlashTime() is the whole on and off cycle. With a cycle of 1000 ms this goes to 501,
    // just past the moment the caret is hidden.
    vt->advance(QGuiApplication::styleHints()->cursorFlashTime() / 2 + 1);
    EXPECT_FALSE(field->isCaretShown());
    type(u"乙"_qs);
    EXPECT_TRUE(field->isCaretShown()) << "typing shows the caret again";

    setSettings([](EditorTextSettings &s) { s.caret.blink = EditorCaretSettings::Blink::fade; });
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    // 42 percent of the cycle lies inside the fade: the tests below find the caret fully shown at
    // 30 percent and already paler at 42.
    vt->advance(period * 42 / 100);
    EXPECT_GT(field->caretOpacity(), 0.0);
    EXPECT_LT(field->caretOpacity(), 1.0) << "fading";
    setSettings([](EditorTextSettings &s) { s.disableAnimations = true; });
    // Either end value is accepted, since the one thing to rule out is a value in between.
    vt->advance(period * 42 / 100);
    EXPECT_TRUE(field->caretOpacity() == 0.0 || field->caretOpacity() == 1.0) << "no fading without animations";
}

// Each key starts the blink again: the caret stays shown for a whole half period after
// the last key, and a fading caret starts its fade from the key too.
TEST_F(EditorFieldTest, EachKeyRestartsTheBlinkFromItself)
{
    load(u"甲|"_qs);
    const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    // The counter hides the key() helper inside the loop, so the keys are sent with type(). With a
    // half period of 500 ms the four rounds add up to 1960 ms, far more than the caret would stay
    // shown without a restart.
    for (int key = 0; key < 4; ++key) {
        vt->advance(half - 10);
        type(u"乙"_qs);
        EXPECT_TRUE(field->isCaretShown()) << "key " << key;
    }
    // These two steps pin down the switch: with a half period of 500 ms the caret is shown at 499
    // and hidden at 501 after the last key.
    vt->advance(half - 1);
    EXPECT_TRUE(field->isCaretShown()) << "a half period after the last key, less a moment";
    vt->advance(2);
    EXPECT_FALSE(field->isCaretShown());

    setSettings([](EditorTextSettings &s) { s.caret.blink = EditorCaretSettings::Blink::fade; });
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    type(u"丙"_qs);
    for (int key = 0; key < 4; ++key) {
        // At 30 percent the caret has not begun to fade. Without a restart by the key, the second
        // round would stand at 60 percent.
        vt->advance(period * 30 / 100);
        EXPECT_EQ(field->caretOpacity(), 1.0) << "key " << key;
        type(u"丁"_qs);
    }
    vt->advance(period * 42 / 100);
    EXPECT_LT(field->caretOpacity(), 1.0) << "fading once the keys stop";
}

// The fading caret ticks every 50 ms; ticks that leave it fully shown draw nothing.
TEST_F(EditorFieldTest, AFadingCaretDrawsOnlyWhenItsOpacityChanges)
{
    load(u"甲|"_qs);
    setSettings([](EditorTextSettings &s) { s.caret.blink = EditorCaretSettings::Blink::fade; });
    type(u"乙"_qs);
    // Delivers the paints still waiting from load(), the settings and the key, so they are over
    // before the counter is installed.
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            // Returning false passes the event on, so the viewport still paints while it is being
            // counted.
            return false;
        }
    } counter;
    field->viewport()->installEventFilter(&counter);
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    // With a cycle of 1000 ms this makes five steps, up to 250 ms.
    for (int at = 50; at < period * 30 / 100; at += 50) {
        vt->advance(50);
        // Paints are delivered through the event loop. Without this call a needless repaint would
        // stay queued and the count of 0 would prove nothing.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(field->caretOpacity(), 1.0);
    EXPECT_EQ(counter.paints, 0) << "shown all along";
    // Continues from the loop: with a cycle of 1000 ms, 250 + 200 = 450 ms, which is inside the
    // fade.
    vt->advance(period * 20 / 100);
    QCoreApplication::processEvents();
    EXPECT_LT(field->caretOpacity(), 1.0);
    EXPECT_GT(counter.paints, 0) << "fading";
    field->viewport()->removeEventFilter(&counter);
}

TEST_F(EditorFieldTest, ScrollStaysOnTheTextItShows)
{
    QString text;
    for (int i = 0; i < 400; ++i) text += u"第%1段：天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳\n"_qs.arg(i);
    load(text + u"|"_qs);
    field->setScrollY(6000);
    // The offset of the text at the top edge of the view identifies what the reader sees.
    const int top = field->positionAt(QPointF(100, 1));
    // Text inserted far above the view (a programmatic change) does not move the view.
    TextEditingValue v = tab->bodyController().value();
    // The text goes in at offset 10 and the caret to 5, both far above the view. The same
    // characters must stay at the top edge, so the offset found there grows by exactly the 3000
    // inserted ones; an unchanged scroll position would show other text.
    v.text.insert(10, QString(3000, QChar(0x5B57)));
    v.selectionBase = v.selectionExtent = 5;
    tab->bodyController().setValue(v);
    EXPECT_EQ(field->positionAt(QPointF(100, 1)), top + 3000);
    expectConsistent();
}

TEST_F(EditorFieldTest, TitleRowScrollsWithTheText)
{
    auto *title = new QWidget;
    field->setTitleRow(title);
    // A single paragraph of 5000 characters wraps into enough lines to allow the scroll to 100.
    load(u"|"_qs + QString(5000, QChar(0x5B57)));
    EXPECT_EQ(title->y(), 0);
    // The text starts right below the title row, so the centre of the first caret is the row's
    // height plus half a line.
    EXPECT_DOUBLE_EQ(field->caretRectFor(0).center().y(), EditorTextField::kTitleRowHeight + field->textLayout().lineHeight() / 2);
    field->setScrollY(100);
    EXPECT_EQ(title->y(), -100);
}

TEST_F(EditorFieldTest, InputMethodQueriesDescribeTheCaret)
{
    load(u"第一段\n第二|段"_qs);
    // The input method is given the caret's paragraph, not the whole chapter. Its cursor position
    // counts within that paragraph (2), while the absolute one counts from the start of the text:
    // three characters, a line feed and two more make 6.
    EXPECT_EQ(field->inputMethodQuery(Qt::ImSurroundingText).toString(), u"第二段"_qs);
    EXPECT_EQ(field->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(field->inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 6);
    EXPECT_TRUE(field->inputMethodQuery(Qt::ImEnabled).toBool());
    const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(field->rect().contains(caret.center()));
}

TEST_F(EditorFieldTest, ContextMenuOffersWhatTheSelectionAllows)
{
    load(u"甲[乙丙]丁"_qs);
    // Together with the selection, text on the clipboard makes all four entries apply.
    QGuiApplication::clipboard()->setText(u"贴"_qs);
    const QPoint at = field->caretRectFor(2).center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->viewport()->mapToGlobal(at));
    QApplication::sendEvent(field->viewport(), &event);
    auto *menu = DesktopTextContextMenu::current(window.get());
    ASSERT_NE(menu, nullptr);
    QList<ContextMenuButtonType> types;
    for (const auto &item : menu->params().buttonItems) types.append(item.type);
    // The order matters as well as the content, because the test goes on to press the entry at
    // index 2 as Paste.
    EXPECT_EQ(types, (QList<ContextMenuButtonType>{ContextMenuButtonType::Cut, ContextMenuButtonType::Copy,
                                                    ContextMenuButtonType::Paste, ContextMenuButtonType::SelectAll}));
    // The menu's paste goes through the paste origin like the shortcut.
    menu->params().buttonItems[2].onPressed();
    vt->runPending();
    EXPECT_EQ(body(), u"甲贴|丁"_qs);
    ASSERT_FALSE(recorder->fragments().isEmpty());
    EXPECT_FALSE(recorder->fragments().last().petEligible);
}

TEST_F(EditorFieldTest, ReadOnlyAndNoInteractiveSelectionRefuseEdits)
{
    load(u"甲|"_qs);
    // The two switches are tested one after the other: this one is turned back on before read-only
    // is set, so each refusal has a single cause.
    field->setInteractiveSelection(false);
    QGuiApplication::clipboard()->setText(u"乙"_qs);
    key(Qt::Key_V, Qt::ControlModifier);
    vt->runPending();
    EXPECT_EQ(body(), u"甲|"_qs);
    field->setInteractiveSelection(true);
    field->setReadOnly(true);
    type(u"丙"_qs);
    key(Qt::Key_Backspace);
    EXPECT_EQ(body(), u"甲|"_qs);
}

// Random sequences of everything the author does: the layout never leaves the text and
// undo always returns to texts that existed.
TEST_F(EditorFieldTest, RandomSessionsKeepDocumentAndValueTogether)
{
    setSettings([](EditorTextSettings &s) {
        s.isCompletePunctuation = true;
        s.emptyRowCountIndex = 2;
    });
    // The fixed seed lets a failing step come back on the next run of the same build.
    QRandomGenerator rng(2024);
    load(u"|"_qs);
    // Starts with the empty text that load() sets, since undoing everything ends there.
    QSet<QString> seen{QString()};
    const QStringList keys = {u"天"_qs, u"地"_qs, u"《"_qs, u"》"_qs, u"“"_qs, u"”"_qs, u"，"_qs, u"a"_qs};
    for (int step = 0; step < 300; ++step) {
        // The values 6 to 9 fall to the default, so about four steps in ten type a character and
        // the text tends to grow.
        switch (rng.bounded(10)) {
        case 0: key(Qt::Key_Return); break;
        case 1: key(Qt::Key_Backspace); break;
        case 2: key(rng.bounded(2) ? Qt::Key_Left : Qt::Key_Up, rng.bounded(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier); break;
        case 3:
            // The letters "ni" must not turn up in any text that undo returns to, as they were
            // never part of the value.
            compose(u"ni"_qs);
            commit(u"你"_qs);
            break;
        case 4: key(Qt::Key_Z, Qt::ControlModifier); break;
        case 5:
            QGuiApplication::clipboard()->setText(u"贴\r\n上"_qs);
            field->paste();
            vt->runPending();
            break;
        default: type(keys.at(rng.bounded(int(keys.size())))); break;
        }
        seen.insert(tab->bodyController().text());
        ASSERT_TRUE(field->checkConsistency()) << "step " << step;
    }
    // Each step back must give a text recorded after some action. An edit split into two steps can
    // show up here as a half-done text that was never recorded.
    while (tab->isCanUndo()) {
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(seen.contains(tab->bodyController().text())) << tab->bodyController().text().toStdString();
    }
    EXPECT_EQ(tab->bodyController().text(), QString());
}

// A change repaints only what it changed: after every kind of edit, caret move and
// highlight change the window shows what a full paint of the field shows.
TEST_F(EditorFieldTest, RepaintsOfChangesLeaveWhatAFullPaintShows)
{
    field->setBackgroundColor(QColor(0xFAF7F0));
    QRandomGenerator rng(20261217);
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i) {
        QString p = u"\u3000\u3000"_qs;
        // Lengths from 20 to 179 give short paragraphs as well as ones that wrap over several
        // lines.
        const int n = 20 + rng.bounded(160);
        for (int k = 0; k < n; ++k) p += QChar(char16_t(0x4E00 + rng.bounded(2000)));
        paragraphs << p;
    }
    load(paragraphs.join(QLatin1Char('\n')) + u"|"_qs);
    QCoreApplication::processEvents();
    // Reads the pixels on the screen, which are the sum of the partial repaints so far. Pending
    // paints have to be processed before the call, or it shows the state before the last change.
    auto shown = [this] {
        const QPoint at = field->viewport()->mapTo(window.get(), QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), field->viewport()->width(), field->viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // grab() renders the whole viewport anew and so serves as the reference. Both images are
    // brought to one pixel format, so that == compares colours alone.
    auto painted = [this] { return field->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // This name hides the body() helper in this test.
    RichTextEditingController &body = tab->bodyController();
    auto layer = [&](int count) {
        QList<RichTextAnnotation> list;
        const int length = int(body.text().size());
        // A start is at most length - 4 and a range at most 3 long, so the end stays inside the
        // text: with length 10 the start is 0 to 6 and the end at most 9. The length > 4 check
        // keeps the bound given to the generator positive.
        for (int i = 0; i < count && length > 4; ++i) {
            RichTextAnnotation a;
            a.type = AnnotationType::dialogue;
            a.range.start = rng.bounded(length - 3);
            a.range.end = a.range.start + 1 + rng.bounded(3);
            EditorTextStyle style;
            style.color = QColor(rng.bounded(2) ? 0xCC3300 : 0x0066CC);
            style.backgroundColor = QColor(0xFFEEAA);
            a.style = style;
            list << a;
        }
        std::sort(list.begin(), list.end(), [](const auto &x, const auto &y) { return x.range.start < y.range.start; });
        return list;
    };
    for (int step = 0; step < 300; ++step) {
        const int length = int(body.text().size());
        switch (rng.bounded(14)) {
        case 0: key(Qt::Key_Return); break;
        case 1: key(Qt::Key_Backspace); break;
        case 2: key(Qt::Key_Left, rng.bounded(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier); break;
        case 3: key(Qt::Key_Down); break;
        case 4: {
            TextEditingValue v = body.value();
            // The upper bound is exclusive, so length + 1 lets the caret also stand behind the
            // last character.
            v.selectionBase = v.selectionExtent = rng.bounded(length + 1);
            body.setValue(v);
            break;
        }
        case 5: body.changeDialogueAnnotations(layer(1 + rng.bounded(6)), true); break;
        case 6: body.changeSearchAnnotations(rng.bounded(2), layer(3), rng.bounded(3)); break;
        // The + 1 makes the lowest scroll position reachable and keeps the bound above zero when
        // there is nothing to scroll.
        case 7: field->setScrollY(rng.bounded(int(field->maxScrollY()) + 1)); break;
        case 8:
            compose(u"ni"_qs);
            QCoreApplication::processEvents();
            // Checked before the commit too, because the composing letters are drawn without being
            // in the value, and no other step would compare them.
            ASSERT_EQ(shown(), painted()) << "composing at step " << step;
            commit(u"你"_qs);
            break;
        // Latin letters and spaces: proportional glyphs, kerning and word wrap at the
        // line's end, where a key repaints its line only from the edit on.
        case 9: type(QString(QChar(char16_t(u'a' + rng.bounded(26))))); break;
        case 10: type(rng.bounded(2) ? u" "_qs : u"fi"_qs); break;
        default: type(QString(QChar(char16_t(0x4E00 + rng.bounded(2000))))); break;
        }
        QCoreApplication::processEvents();
        // Stops at the first difference, since the wrong pixels would remain and make later steps
        // fail for no reason of their own.
        ASSERT_EQ(shown(), painted()) << "step " << step;
    }
}

} // namespace

namespace {

// Typing on the first line, under the title row, and the caret's blinking there repaint
// the text only: the title field above it is not drawn again, and the screen still shows
// what a full paint shows.
TEST_F(EditorFieldTest, KeysAndTheCaretOnTheFirstLineLeaveTheTitleRowUndrawn)
{
    field->setBackgroundColor(QColor(0xFAF7F0));
    auto *row = new QWidget;
    auto *title = new QLineEdit(row);
    title->setFrame(false);
    title->setText(u"第一章 风起"_qs);
    // A transparent widget is drawn again whenever the area behind it is repainted, so an update
    // that reaches above the text line shows up in the counts.
    title->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0; }"_qs);
    title->setGeometry(0, 30, 400, 30);
    field->setTitleRow(row);
    load(u"\u3000\u3000夜色|"_qs);
    // The first paints of the row and the title happen here, before the counters are installed, so
    // both start from zero.
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } rowPaints, titlePaints;
    // Both widgets are watched: the row would show an update that touches the title area but
    // misses the line edit.
    row->installEventFilter(&rowPaints);
    title->installEventFilter(&titlePaints);
    const QString keys = u"城南灯火abc，。"_qs;
    for (const QChar key : keys) {
        type(QString(key));
        QCoreApplication::processEvents();
        vt->advance(80);
        QCoreApplication::processEvents();
    }
    // The caret blinks on with nothing typed.
    vt->advance(3 * QGuiApplication::styleHints()->cursorFlashTime());
    QCoreApplication::processEvents();
    // Removing a character shortens the line, another kind of repaint that has to stay below the
    // title row.
    key(Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowPaints.paints, 0);
    EXPECT_EQ(titlePaints.paints, 0);
    row->removeEventFilter(&rowPaints);
    title->removeEventFilter(&titlePaints);

    // Counts of zero would also come from a field that did not repaint at all, so the screen is
    // compared with a full paint as well.
    const QPoint at = field->viewport()->mapTo(window.get(), QPoint(0, 0));
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), at.x(), at.y(), field->viewport()->width(),
                                          field->viewport()->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage painted = field->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == painted);
}

} // namespace
