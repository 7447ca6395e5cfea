// Automatic formatting of edits, paired punctuation and the edit between two values.

#include "editor_test_support.h"

#include "pages/book/editor/editor_auto_format_input_formatter.h"
#include "pages/book/editor/editor_punctuation_completion.h"
#include "pages/book/editor/editor_text_edit.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

struct EditCase {
    const char *name;
    TextEditingValue oldValue;
    TextEditingValue newValue;
    EditorTextEdit expected;
};

TEST(EditorTextEditTest, BetweenTable)
{
    TextEditingValue noSelection = val(QStringLiteral("aa"));
    noSelection.selectionBase = noSelection.selectionExtent = -1;
    const QList<EditCase> cases = {
        // Typing a character equal to its neighbour counts at the caret.
        {"same character at the caret", val(QStringLiteral("a|a")), val(QStringLiteral("aa|a")), {1, 1, 2, "a"}},
        {"same character, no selection", noSelection, val(QStringLiteral("aaa")), {2, 2, 3, "a"}},
        {"selection replaced", val(QStringLiteral("一[二三]四")), val(QStringLiteral("一五|四")), {1, 3, 2, "五"}},
        // Backspace: the selection explains nothing, prefix and suffix bound it.
        {"backspace", val(QStringLiteral("甲乙|丙")), val(QStringLiteral("甲|丙")), {1, 2, 1, ""}},
        // The common prefix decides which of equal units went.
        {"backspace between equal units", val(QStringLiteral("aa|a")), val(QStringLiteral("a|a")), {2, 3, 2, ""}},
        {"no change", val(QStringLiteral("ab|")), val(QStringLiteral("a|b")), {2, 2, 2, ""}},
        {"everything replaced", val(QStringLiteral("abc|")), val(QStringLiteral("xyz|")), {0, 3, 3, "xyz"}},
        {"insert into empty", val(QStringLiteral("|")), val(QStringLiteral("好|")), {0, 0, 1, "好"}},
    };
    for (const EditCase &c : cases) {
        EXPECT_EQ(EditorTextEdit::between(c.oldValue, c.newValue), c.expected) << c.name;
    }
}

struct FormatCase {
    const char *name;
    int emptyRows;
    bool indent;
    const char16_t *before;
    const char16_t *key; // inserted at the caret
    const char16_t *after;
};

TEST(EditorAutoFormatTest, LineBreaksTable)
{
    const QList<FormatCase> cases = {
        {"enter, one empty row", 1, true, u"ABC|DEF", u"\n", u"ABC\n\n\u3000\u3000|DEF"},
        {"enter, no empty row", 0, true, u"ABC|DEF", u"\n", u"ABC\n\u3000\u3000|DEF"},
        {"enter, rows as typed", -1, true, u"ABC|DEF", u"\n", u"ABC\n\u3000\u3000|DEF"},
        {"enter, no indent", 1, false, u"ABC|DEF", u"\n", u"ABC\n\n|DEF"},
        {"enter before an indent", 1, true, u"ABC|\u3000\u3000DEF", u"\n", u"ABC\n\n\u3000\u3000|DEF"},
        {"enter at the end", 0, true, u"ABC|", u"\n", u"ABC\n\u3000\u3000|"},
        {"carriage return", -1, false, u"A|B", u"\r", u"A\n|B"},
        {"carriage return line feed", -1, false, u"A|B", u"\r\n", u"A\n|B"},
        {"paste keeps its breaks", -1, true, u"|", u"A\n\n\nB", u"\u3000\u3000A\n\n\n\u3000\u3000B|"},
        {"paste, breaks folded", 0, true, u"|", u"A\n\n\nB", u"\u3000\u3000A\n\u3000\u3000B|"},
        {"paste with mixed breaks", 1, true, u"X|", u"a\r\nb\rc", u"Xa\n\n\u3000\u3000b\n\n\u3000\u3000c|"},
        {"paste already indented", 0, true, u"|", u"\u3000\u3000a\n\u3000\u3000b", u"\u3000\u3000a\n\u3000\u3000b|"},
        {"paste ending in a break", 0, true, u"X|Y", u"a\n", u"Xa\n\u3000\u3000|Y"},
        {"no break: untouched", 1, true, u"A|B", u"xyz", u"Axyz|B"},
    };
    for (const FormatCase &c : cases) {
        EditorAutoFormatInputFormatter formatter;
        formatter.updateOptions(c.emptyRows, false, c.indent);
        const TextEditingValue before = val(QString::fromUtf16(c.before));
        const TextEditingValue typed = applyKey(before, QString::fromUtf16(c.key));
        const TextEditingValue result = formatter.formatEditUpdate(before, typed);
        EXPECT_EQ(marked(result), QString::fromUtf16(c.after)) << c.name;
        // The edit as typed is what the statistics count, not the formatted fragment.
        ASSERT_TRUE(formatter.lastEdit().has_value()) << c.name;
        EXPECT_EQ(formatter.lastEdit()->insertedText, QString::fromUtf16(c.key)) << c.name;
        ASSERT_TRUE(formatter.undoBase().has_value()) << c.name;
        EXPECT_EQ(formatter.undoBase()->text, before.text) << c.name;
    }
}

// With indentation on, a paragraph reads the same whether it was typed or pasted: each
// opens with exactly one indent, the chapter's first included, and the caret ends behind
// the indent of the paragraph an edit left it in.
TEST(EditorAutoFormatTest, EveryParagraphIsIndentedAlikeTypedOrPasted)
{
    const QList<FormatCase> cases = {
        // A new chapter holds only the indent, with the caret at the top.
        {"paste ending in a break at the top", 0, true, u"|\u3000\u3000", u"测试\n",
         u"\u3000\u3000测试\n\u3000\u3000|"},
        {"typed at the top of the indent", 0, true, u"|\u3000\u3000", u"测", u"\u3000\u3000测|"},
        {"typed before an indented paragraph", 0, true, u"|\u3000\u3000甲乙", u"丙", u"\u3000\u3000丙|甲乙"},
        {"pasted into an empty chapter", 0, true, u"|", u"甲\n乙", u"\u3000\u3000甲\n\u3000\u3000乙|"},
        // A paragraph the author left without its indent is written into as it is.
        {"typed into an unindented empty paragraph", 0, true, u"\u3000\u3000甲\n|", u"乙", u"\u3000\u3000甲\n乙|"},
        {"pasted lines keep no spaces of their own", 0, true, u"\u3000\u3000甲|", u"\n  乙\n\u3000\u3000\u3000丙",
         u"\u3000\u3000甲\n\u3000\u3000乙\n\u3000\u3000丙|"},
        {"pasted first line loses its spaces too", 0, true, u"|", u"    甲\n乙", u"\u3000\u3000甲\n\u3000\u3000乙|"},
        {"enter at the top of an indented paragraph", 0, true, u"|\u3000\u3000甲", u"\n", u"\n\u3000\u3000|甲"},
        // Typing at the start of the author's own unindented text changes nothing else.
        {"typed before unindented text", 0, true, u"|甲乙", u"丙", u"丙|甲乙"},
        {"typed mid-paragraph", 0, true, u"\u3000\u3000甲|乙", u"丙", u"\u3000\u3000甲丙|乙"},
        {"blanks typed at the top stay", 0, true, u"|\u3000\u3000", u"\u3000", u"\u3000|\u3000\u3000"},
        {"indent off", 0, false, u"|\u3000\u3000", u"测试\n", u"测试\n|\u3000\u3000"},
    };
    for (const FormatCase &c : cases) {
        EditorAutoFormatInputFormatter formatter;
        formatter.updateOptions(c.emptyRows, false, c.indent);
        const TextEditingValue before = val(QString::fromUtf16(c.before));
        const TextEditingValue result = formatter.formatEditUpdate(before, applyKey(before, QString::fromUtf16(c.key)));
        EXPECT_EQ(marked(result), QString::fromUtf16(c.after)) << c.name;
        ASSERT_TRUE(formatter.lastEdit().has_value()) << c.name;
        EXPECT_EQ(formatter.lastEdit()->insertedText, QString::fromUtf16(c.key)) << c.name;
    }

    // Typed on, key by key, after the paste: the text goes behind the indent.
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(0, false, true);
    TextEditingValue value = val(u"|\u3000\u3000"_qs);
    value = formatter.formatEditUpdate(value, applyKey(value, u"测试\n"_qs));
    for (QChar c : u"再测"_qs) value = formatter.formatEditUpdate(value, applyKey(value, QString(c)));
    EXPECT_EQ(marked(value), u"\u3000\u3000测试\n\u3000\u3000再测|"_qs);
}

// Select all, then a key: the chapter starts over as a new one, its first paragraph
// behind the indent, also when the key emptied it and the text comes next. A body the
// author left empty otherwise is written into as it is.
TEST(EditorAutoFormatTest, AChapterStartedOverIsIndentedAsANewOne)
{
    struct Case {
        const char *name;
        bool indent;
        const char16_t *before;
        QList<const char16_t *> keys; // one after the other
        const char16_t *after;
    };
    const QList<Case> cases = {
        {"deleted, then typed", true, u"[\u3000\u3000甲\n\u3000\u3000乙]", {u"\x7f", u"丙"}, u"\u3000\u3000丙|"},
        {"deleted, then typed on", true, u"[甲乙]", {u"\b", u"丙", u"丁", u"\n", u"戊"},
         u"\u3000\u3000丙丁\n\u3000\u3000戊|"},
        {"deleted, then pasted", true, u"[甲乙]", {u"\x7f", u"丙\n丁"}, u"\u3000\u3000丙\n\u3000\u3000丁|"},
        {"typed over", true, u"[\u3000\u3000甲乙]", {u"丙"}, u"\u3000\u3000丙|"},
        {"typed over with spaces", true, u"[甲乙]", {u"  丙"}, u"\u3000\u3000丙|"},
        {"only the indent deleted: the author's own", true, u"[\u3000\u3000]", {u"\x7f", u"丙"}, u"丙|"},
        {"emptied key by key: the author's own", true, u"甲|", {u"\b", u"丙"}, u"丙|"},
        {"typed into a body left empty", true, u"|", {u"测"}, u"测|"},
        {"indent off", false, u"[甲乙]", {u"\x7f", u"丙"}, u"丙|"},
    };
    for (const Case &c : cases) {
        EditorAutoFormatInputFormatter formatter;
        formatter.updateOptions(0, false, c.indent);
        const TextEditingValue before = val(QString::fromUtf16(c.before));
        TextEditingValue value = before;
        for (const char16_t *key : c.keys) value = formatter.formatEditUpdate(value, applyKey(value, QString::fromUtf16(key)));
        EXPECT_EQ(marked(value), QString::fromUtf16(c.after)) << c.name;
    }
    // Emptied, the body stays empty (undo goes back in one step), and a key's fast path
    // leaves a whole-text edit to the full pass.
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(0, false, true);
    const TextEditingValue all = val(u"[甲乙]"_qs);
    EXPECT_EQ(marked(formatter.formatEditUpdate(all, applyKey(all, u"\x7f"_qs))), u"|"_qs);
    ASSERT_TRUE(formatter.undoBase().has_value());
    EXPECT_EQ(formatter.undoBase()->text, all.text);
    EditorAutoFormatInputFormatter fast;
    fast.updateOptions(0, false, true);
    EXPECT_FALSE(fast.acceptTypedEdit(all, 1, 0, 2, QString()).has_value());
}

TEST(EditorAutoFormatTest, SelectionOnlyChangeRecordsNothing)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(1, true, true);
    const TextEditingValue result = formatter.formatEditUpdate(val(u"ab|c"_qs), val(u"a|bc"_qs));
    EXPECT_EQ(marked(result), u"a|bc"_qs);
    EXPECT_FALSE(formatter.lastEdit().has_value());
    EXPECT_FALSE(formatter.undoBase().has_value());
}

TEST(EditorAutoFormatTest, CompositionIsFormattedOnlyWhenCommitted)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, true, true);
    const TextEditingValue start = val(u"开头|"_qs);

    // The composing text runs through unchanged: no edit, no undo base.
    TextEditingValue composing = val(u"开头ni|"_qs);
    composing.composingStart = 2;
    composing.composingEnd = 4;
    EXPECT_EQ(formatter.formatEditUpdate(start, composing), composing);
    EXPECT_FALSE(formatter.lastEdit());
    EXPECT_FALSE(formatter.undoBase());
    ASSERT_TRUE(formatter.composingBase());
    EXPECT_EQ(formatter.composingBase()->text, start.text);

    TextEditingValue composing2 = val(u"开头nihao|"_qs);
    composing2.composingStart = 2;
    composing2.composingEnd = 7;
    formatter.formatEditUpdate(composing, composing2);

    // The commit is one edit from the value before the composition, completed as a
    // commit (several characters ending in an opening mark get the closing mark).
    const TextEditingValue result = formatter.formatEditUpdate(composing2, val(u"开头你好《|"_qs));
    EXPECT_EQ(marked(result), u"开头你好《|》"_qs);
    ASSERT_TRUE(formatter.lastEdit());
    EXPECT_EQ(formatter.lastEdit()->insertedText, u"你好《"_qs);
    ASSERT_TRUE(formatter.undoBase());
    EXPECT_EQ(marked(*formatter.undoBase()), u"开头|"_qs);
    EXPECT_FALSE(formatter.composingBase());
}

TEST(EditorAutoFormatTest, CommitFromAComposingOldValueReplacesTheComposedText)
{
    // The old value still composes and no composition was seen starting: the committed
    // text replaces the composing range.
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, false, false);
    TextEditingValue old = val(u"甲zhong|"_qs);
    old.composingStart = 1;
    old.composingEnd = 6;
    const TextEditingValue result = formatter.formatEditUpdate(old, val(u"甲中|"_qs));
    EXPECT_EQ(marked(result), u"甲中|"_qs);
    ASSERT_TRUE(formatter.lastEdit());
    EXPECT_EQ(*formatter.lastEdit(), (EditorTextEdit{1, 6, 2, u"中"_qs}));
}

TEST(EditorAutoFormatTest, OutsideChangeResetsState)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, true, false);
    TextEditingValue value = typeKeys(formatter, val(u"|"_qs), u"《"_qs);
    ASSERT_EQ(formatter.completion().pairs().size(), 1);
    // A value the formatter did not produce (a reload, undo) forgets the pairs.
    formatter.synchronize(val(u"《|》 "_qs));
    EXPECT_TRUE(formatter.completion().pairs().isEmpty());
    EXPECT_FALSE(formatter.lastEdit());
    // Its own last value keeps them.
    EditorAutoFormatInputFormatter same;
    same.updateOptions(-1, true, false);
    value = typeKeys(same, val(u"|"_qs), u"《"_qs);
    same.synchronize(value);
    EXPECT_EQ(same.completion().pairs().size(), 1);
}

TEST(EditorAutoFormatTest, SwitchingCompletionForgetsPairs)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, true, false);
    typeKeys(formatter, val(u"|"_qs), u"《"_qs);
    formatter.updateOptions(1, true, true);
    EXPECT_EQ(formatter.completion().pairs().size(), 1) << "other options keep the pairs";
    formatter.updateOptions(1, false, true);
    EXPECT_TRUE(formatter.completion().pairs().isEmpty());
}

struct PunctuationCase {
    const char16_t *before;
    const char16_t *keys; // typed one by one; \b is a backspace
    const char16_t *after;
};

TEST(EditorPunctuationTest, TypingTable)
{
    const QList<PunctuationCase> cases = {
        {u"|", u"《", u"《|》"},
        {u"|", u"《》", u"《》|"},                 // the typed closing mark steps over
        {u"|", u"《\b", u"|"},                     // backspace removes the empty pair
        {u"|", u"《好\b", u"《|》"},               // only what it deletes
        {u"|", u"《好\b\b", u"|"},                 // empty again: both go
        {u"|", u"《好》", u"《好》|"},
        {u"|）", u"（", u"（|）"},                 // the existing closing mark answers it
        {u"（a|）", u"（", u"（a（|））"},         // an earlier one is still open
        {u"|", u"“", u"“|”"},
        {u"|", u"”", u"“|”"},                      // no open quote anywhere: oriented
        {u"他说：|", u"”", u"他说：“|”"},         // speech after a colon
        {u"他说:|", u"”", u"他说:“|”"},
        {u"“你好|", u"”", u"“你好”|"},           // open quote on the same line: closing
        {u"“开头\n中间|", u"”", u"“开头\n中间”|"}, // open on an earlier line, mid-line: closing
        {u"“开头\n|", u"”", u"“开头\n“|”"},       // at a paragraph start: opening
        {u"“开头\n\u3000\u3000|", u"”", u"“开头\n\u3000\u3000“|”"},
        {u"“|”", u"”", u"“”|"},                    // steps over the closing quote
        {u"“|”", u"“", u"“”|"},
        {u"|", u"“你”", u"“你”|"},
        {u"|", u"‘", u"‘|’"},
        {u"|", u"「」", u"「」|"},
        {u"|", u"『", u"『|』"},
        {u"|", u"【", u"【|】"},
        {u"|", u"<", u"<|>"},
        {u"|", u"[", u"[|]"},
        {u"|", u"{", u"{|}"},
        {u"|", u"(", u"(|"},                       // ASCII parentheses and quotes are not paired
        {u"|", u"\"", u"\"|"},
        {u"a|b", u"》", u"a》|b"},
        {u"|", u"《《", u"《《|》》"},
    };
    for (const PunctuationCase &c : cases) {
        EditorAutoFormatInputFormatter formatter;
        formatter.updateOptions(-1, true, false);
        const TextEditingValue result = typeKeys(formatter, val(QString::fromUtf16(c.before)), QString::fromUtf16(c.keys));
        EXPECT_EQ(marked(result), QString::fromUtf16(c.after))
            << QString::fromUtf16(c.before).toStdString() << " + " << QString::fromUtf16(c.keys).toStdString();
    }
}

TEST(EditorPunctuationTest, PastesAndSelectionsAreLeftAlone)
{
    EditorPunctuationCompletion completion;
    // A paste of several characters never gets a closing mark; a commit does.
    const TextEditingValue base = val(u"|"_qs);
    const TextEditingValue pasted = val(u"ab《|"_qs);
    const EditorTextEdit edit = EditorTextEdit::between(base, pasted);
    EXPECT_EQ(marked(completion.format(base, pasted, edit, false, true)), u"ab《|"_qs);
    EXPECT_EQ(marked(completion.format(base, pasted, edit, true, true)), u"ab《|》"_qs);

    // A selection that is not collapsed, or a caret elsewhere, disables completion.
    EditorPunctuationCompletion other;
    const TextEditingValue selected = val(u"[《]"_qs);
    EXPECT_EQ(other.format(base, selected, EditorTextEdit::between(base, selected), false, true), selected);
    const TextEditingValue away = val(u"|《"_qs);
    EXPECT_EQ(other.format(base, away, EditorTextEdit::between(base, away), false, true), away);
}

TEST(EditorPunctuationTest, OutsideChangeForgetsPairsButOvertypeStillWorks)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, true, false);
    TextEditingValue value = typeKeys(formatter, val(u"|"_qs), u"《"_qs);
    // The chapter is loaded again with the same text: the pair is no longer known, so
    // backspace deletes only the opening mark.
    formatter.reset();
    TextEditingValue afterBackspace = formatter.formatEditUpdate(value, applyKey(value, u"\b"_qs));
    EXPECT_EQ(marked(afterBackspace), u"|》"_qs);
    // Stepping over rests on the backward scan alone.
    formatter.reset();
    value = typeKeys(formatter, val(u"《|》"_qs), u"》"_qs);
    EXPECT_EQ(marked(value), u"《》|"_qs);
}

TEST(EditorPunctuationTest, PairsFollowEditsAroundThem)
{
    EditorAutoFormatInputFormatter formatter;
    formatter.updateOptions(-1, true, false);
    TextEditingValue value = typeKeys(formatter, val(u"|"_qs), u"《"_qs);
    // Typing before the pair moves it; the pair stays deletable.
    TextEditingValue moved = value;
    moved.selectionBase = moved.selectionExtent = 0;
    moved = formatter.formatEditUpdate(value, moved);
    moved = formatter.formatEditUpdate(moved, applyKey(moved, u"甲"_qs));
    ASSERT_EQ(formatter.completion().pairs().size(), 1);
    EXPECT_EQ(formatter.completion().pairs().first().open, 1);
    EXPECT_EQ(formatter.completion().pairs().first().close, 2);
    TextEditingValue back = moved;
    back.selectionBase = back.selectionExtent = 2;
    back = formatter.formatEditUpdate(moved, back);
    back = formatter.formatEditUpdate(back, applyKey(back, u"\b"_qs));
    EXPECT_EQ(marked(back), u"甲|"_qs);
}

TEST(EditorPunctuationTest, FindUnclosedOpeningCountsDepth)
{
    const QString text = u"《a《b》c"_qs;
    EXPECT_EQ(EditorPunctuationCompletion::findUnclosedOpening(text, int(text.size()), QChar(0x300A), QChar(0x300B)), 0);
    EXPECT_EQ(EditorPunctuationCompletion::findUnclosedOpening(text, 3, QChar(0x300A), QChar(0x300B)), 2);
    EXPECT_EQ(EditorPunctuationCompletion::findUnclosedOpening(u"《》"_qs, 2, QChar(0x300A), QChar(0x300B)), -1);
}

// The scan runs eight units at a time; it must agree with the plain backward walk at
// every offset, block edges included.
TEST(EditorPunctuationTest, FindUnclosedOpeningAgreesWithAPlainWalk)
{
    auto plain = [](const QString &text, int from, QChar opening, QChar closing) {
        int depth = 0;
        for (int i = from - 1; i >= 0; --i) {
            if (text.at(i) == closing) ++depth;
            else if (text.at(i) == opening && depth-- == 0) return i;
        }
        return -1;
    };
    QRandomGenerator rng(77);
    const QString alphabet = u"《》甲 《》“”"_qs;
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int length = rng.bounded(0, 70);
        for (int i = 0; i < length; ++i) text += alphabet.at(rng.bounded(int(alphabet.size())));
        for (int from = 0; from <= length; ++from) {
            ASSERT_EQ(EditorPunctuationCompletion::findUnclosedOpening(text, from, QChar(0x300A), QChar(0x300B)),
                      plain(text, from, QChar(0x300A), QChar(0x300B)))
                << text.toStdString() << " from " << from;
            ASSERT_EQ(EditorPunctuationCompletion::findUnclosedOpening(text, from, QChar(0x201C), QChar(0x201D)),
                      plain(text, from, QChar(0x201C), QChar(0x201D)));
        }
    }
}

} // namespace
