// The body's undo history and the selection mapping across a whole-chapter format.

#include "editor_test_support.h"

#include "pages/book/editor/editor_text_selection_mapper.h"
#include "pages/book/editor/editor_undo_history.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Drives EditorUndoHistory and EditorTextSelectionMapper with plain values, without a page or
// widget. A test feeds the history pairs of before and after values through record; undo and redo
// take the value the body holds at that moment and return the one to put in its place, or nothing
// when no step is left. The caller therefore carries the current value along and passes it in each
// time. In the literals "|" stands for the caret, which val reads and marked writes back.
TEST(EditorUndoHistoryTest, ThreeEditsUndoToEmptyWithTheirCarets)
{
    EditorUndoHistory history;
    TextEditingValue value = val(u"|"_qs);
    QList<TextEditingValue> states{value};
    for (const QString &c : {u"甲"_qs, u"乙"_qs, u"丙"_qs}) {
        const TextEditingValue next = applyKey(value, c);
        history.record(value, next);
        value = next;
        states.append(value);
    }
    // states holds four values and the last is the current one, so the walk starts at 2: the undos
    // must give "甲乙|", then "甲|", then the empty "|".
    for (int i = 2; i >= 0; --i) {
        auto undone = history.undo(value);
        ASSERT_TRUE(undone);
        EXPECT_EQ(marked(*undone), marked(states[i]));
        value = *undone;
    }
    EXPECT_FALSE(history.undo(value));
    EXPECT_TRUE(history.canRedo());
}

TEST(EditorUndoHistoryTest, NewEditDropsRedo)
{
    EditorUndoHistory history;
    const TextEditingValue a = val(u"a|"_qs), ab = val(u"ab|"_qs);
    history.record(a, ab);
    auto undone = history.undo(ab);
    ASSERT_TRUE(undone);
    history.record(*undone, val(u"ac|"_qs));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redoCount(), 0);
    // The dropped redo step has to give its bytes back. One step is left, "a" to "ac", so the
    // total equals its cost; bytes still counted for "ab" would use up the limit for nothing.
    EXPECT_EQ(history.totalBytes(), history.undoSteps().back().cost());
}

TEST(EditorUndoHistoryTest, RedoRestoresTheCaretOfTheUndo)
{
    EditorUndoHistory history;
    history.record(val(u"一二|"_qs), val(u"一二三|"_qs));
    auto undone = history.undo(val(u"一二三|"_qs));
    ASSERT_TRUE(undone);
    EXPECT_EQ(marked(*undone), u"一二|"_qs);
    // The author moves the caret after undoing; redo brings back the caret they had
    // when they pressed undo, not the one recorded with the edit.
    TextEditingValue moved = *undone;
    moved.selectionBase = moved.selectionExtent = 0;
    auto redone = history.redo(moved);
    ASSERT_TRUE(redone);
    EXPECT_EQ(marked(*redone), u"一二三|"_qs);

    EditorUndoHistory other;
    other.record(val(u"一二|"_qs), val(u"一二三|"_qs));
    // The edit was recorded with the caret at 3, but undo is pressed with it at 0, so redo must
    // return 0. Above, both carets were at 3 and could not be told apart.
    TextEditingValue elsewhere = val(u"|一二三"_qs);
    auto u2 = other.undo(elsewhere);
    auto r2 = other.redo(*u2);
    EXPECT_EQ(marked(*r2), u"|一二三"_qs);
}

TEST(EditorUndoHistoryTest, StepsNeverSplitSurrogatePairs)
{
    // Two emoji sharing their high surrogate.
    const QString grin = QString::fromUcs4(U"\U0001F600");
    const QString beam = QString::fromUcs4(U"\U0001F601");
    // In UTF-16 the two are D83D DE00 and D83D DE01. A prefix compared unit by unit would end
    // after D83D and leave half a character in the step, so the difference has to start at the
    // pair.
    ASSERT_EQ(grin.at(0), beam.at(0));
    struct Case {
        QString a, b;
        // Counted in UTF-16 units. The common prefix is taken first: "aaa" and "aa" share two
        // units, so the "a" removed is the one at 2, not the one at 0.
        int offset;
        QString removed, inserted;
    } cases[] = {
        {u"x"_qs + grin + u"y"_qs, u"x"_qs + beam + u"y"_qs, 1, grin, beam},
        {grin, beam, 0, grin, beam},
        {u"ab"_qs + grin, u"ab"_qs + beam, 2, grin, beam},
        {u"abc"_qs, u"abXc"_qs, 2, QString(), u"X"_qs},
        {u"aaa"_qs, u"aa"_qs, 2, u"a"_qs, QString()},
    };
    for (const Case &c : cases) {
        const auto step = EditorUndoHistory::Step::between(c.a, c.b, {}, {});
        EXPECT_EQ(step.offset, c.offset) << c.a.toStdString();
        EXPECT_EQ(step.removed, c.removed) << c.a.toStdString();
        EXPECT_EQ(step.inserted, c.inserted) << c.a.toStdString();
        // A step keeps only the difference, so each direction needs the text at its own end:
        // forward puts inserted in place of removed at offset, backward does the reverse.
        EXPECT_EQ(step.forward(c.a), c.b);
        EXPECT_EQ(step.backward(c.b), c.a);
    }
}

TEST(EditorUndoHistoryTest, UnrecordedChangeIsFoldedIntoTheNewestStep)
{
    EditorUndoHistory history;
    history.record(val(u"A|"_qs), val(u"AB|"_qs));
    // The body moved on without a record (say an input-method composition): undo goes
    // back to the state before the newest step, not to a text that never existed.
    auto undone = history.undo(val(u"ABxyz|"_qs));
    ASSERT_TRUE(undone);
    EXPECT_EQ(marked(*undone), u"A|"_qs);
    auto redone = history.redo(*undone);
    ASSERT_TRUE(redone);
    // The step now leads from "A" to "ABxyz", so the unrecorded "xyz" comes back together with the
    // "B".
    EXPECT_EQ(redone->text, u"ABxyz"_qs);

    // The redo step is re-based too: it leads from the real text to the text it would
    // have produced, and undoing it returns to the real text.
    EditorUndoHistory h2;
    h2.record(val(u"1|"_qs), val(u"12|"_qs));
    auto u = h2.undo(val(u"12|"_qs));
    ASSERT_EQ(u->text, u"1"_qs);
    auto r = h2.redo(val(u"0_1|"_qs));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, u"12"_qs);
    // The step was "1" to "12" and is now "0_1" to "12". Its strings changed and so did its cost,
    // so the running total must be corrected along with it.
    EXPECT_EQ(h2.totalBytes(), h2.undoSteps().back().cost());
    auto back = h2.undo(*r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, u"0_1"_qs);
}

TEST(EditorUndoHistoryTest, StepLimitDropsTheOldest)
{
    EditorUndoHistory history;
    TextEditingValue value = val(u"|"_qs);
    for (int i = 0; i < EditorUndoHistory::kMaxEdits + 1; ++i) {
        const TextEditingValue next = applyKey(value, i % 2 ? u"b"_qs : u"a"_qs);
        history.record(value, next);
        value = next;
    }
    EXPECT_EQ(history.undoCount(), EditorUndoHistory::kMaxEdits);
    // Each edit types one unit at the end, so the step at index n has offset n. A 0 here would
    // mean that the newest step was dropped instead.
    EXPECT_EQ(history.undoSteps().front().offset, 1) << "the step that typed at offset 0 went";
    qint64 sum = 0;
    for (const auto &s : history.undoSteps()) sum += s.cost();
    EXPECT_EQ(history.totalBytes(), sum);
}

TEST(EditorUndoHistoryTest, OneHugeStepStaysUntilTheNext)
{
    EditorUndoHistory history;
    // A paste whose cost alone exceeds 16 MiB.
    const QString huge(8 * 1024 * 1024 + 1, QLatin1Char('x'));
    history.record(val(u"|"_qs), val(huge));
    // The length is 8 Mi units plus one, at two bytes each just over 16 MiB. The newest step stays
    // even when it alone breaks the limit, so the paste can still be undone.
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_GT(history.totalBytes(), EditorUndoHistory::kMaxBytes);
    TextEditingValue after = val(huge);
    history.record(after, applyKey(after, u"y"_qs));
    // Now there is an older step to drop: the paste goes, and the small step for "y" brings the
    // total back under the limit.
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.undoSteps().front().inserted, u"y"_qs);
    EXPECT_LE(history.totalBytes(), EditorUndoHistory::kMaxBytes);
}

TEST(EditorUndoHistoryTest, EqualTextsRecordNothingAndClearEmpties)
{
    EditorUndoHistory history;
    // Only the caret differs here; both texts are "ab", so there is no step to undo.
    history.record(val(u"a|b"_qs), val(u"ab|"_qs));
    EXPECT_FALSE(history.canUndo());
    history.record(val(u"a|"_qs), val(u"ab|"_qs));
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.currentText());
    EXPECT_EQ(history.totalBytes(), 0);
    EXPECT_FALSE(history.undo(val(u"ab|"_qs)));
}

// One row of the mapping table. Text and caret are written as one literal, so no offset has to be
// counted by hand.
struct MapCase {
    const char *name;
    const char16_t *oldText; // "|" marks the caret
    const char16_t *newText; // "|" marks where it must land
};

TEST(EditorTextSelectionMapperTest, MapAfterFormattingTable)
{
    const QList<MapCase> cases = {
        {"after a visible character", u"甲乙|\n丙", u"\u3000\u3000甲乙|\n\n\u3000\u3000丙"},
        {"before the next paragraph", u"甲\n|乙", u"\u3000\u3000甲\n\n\u3000\u3000|乙"},
        {"inside a run keeps its distance", u"甲\n|\n\n乙", u"\u3000\u3000甲\n|\u3000\u3000乙"},
        {"inside a run, clamped to the new run", u"甲\n\n\n|\n乙", u"甲\n|乙"},
        {"a run that is gone", u"甲 |乙", u"甲|乙"},
        {"start", u"|\u3000\u3000甲", u"|甲"},
        {"end", u"甲\n\n|", u"\u3000\u3000甲|"},
        {"past the visible text", u"甲乙|", u"甲|"},
    };
    for (const MapCase &c : cases) {
        const TextEditingValue oldValue = val(QString::fromUtf16(c.oldText));
        const TextEditingValue expected = val(QString::fromUtf16(c.newText));
        // The new text goes first and the old one last; both are strings, so the compiler won't
        // notice a swap. Visible characters are the anchors: in the first row two precede the
        // caret, and two indent characters move it from 2 to 4. Inside a run of whitespace the
        // distance into the run counts, cut to the new run's length: 3 becomes 1 in the clamped
        // row.
        const EditorTextSelection mapped = EditorTextSelectionMapper::mapAfterFormatting(
            expected.text, EditorTextSelection::of(oldValue), oldValue.text);
        EXPECT_EQ(mapped.base, expected.selectionBase) << c.name;
        EXPECT_EQ(mapped.extent, expected.selectionExtent) << c.name;
    }
    // An invalid selection lands at the end; base and extent map on their own.
    EXPECT_EQ(EditorTextSelectionMapper::mapAfterFormatting(u"甲乙"_qs, {-1, -1}, u"x"_qs), (EditorTextSelection{2, 2}));
    // Base 2 follows two visible characters and moves past the indent to 4, while extent 0 is the
    // start of the text and stays there. The selection runs backwards, and its ends must not be
    // swapped.
    EXPECT_EQ(EditorTextSelectionMapper::mapAfterFormatting(u"\u3000\u3000甲乙丙"_qs, {2, 0}, u"甲乙丙"_qs),
              (EditorTextSelection{4, 0}));
}

} // namespace
