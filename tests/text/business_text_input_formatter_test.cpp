/*
 * Tests the formatter in two ways: the rule tests hand old and new values straight to
 * formatEditUpdate, while the field tests attach it to real Qt text widgets and send key and input
 * method events. Both get their formatters from forController, which tells them apart by field,
 * limit and storage key. Order matters in the composition tests: preedit events come before the
 * commit, because a refused commit returns to the text that stood when the composition began. Text
 * set by the program may exceed the limit, and its length then becomes the bound for the next
 * edit.
 */
#include "utils/argument_error.h"
#include "utils/business_text_input_formatter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString repeat(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Caret at the end with nothing selected, counted in UTF-16 units: "abcde" gives 5 for both ends.
TextEditingValue plain(const QString &text)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = int(text.size());
    return value;
}

// start and end bound the part still being composed, as UTF-16 offsets with the end left out: 2
// and 5 in "你好shi" mark "shi".
TextEditingValue composing(const QString &text, int start, int end)
{
    TextEditingValue value = plain(text);
    value.composingStart = start;
    value.composingEnd = end;
    return value;
}

// What an input method sends: a preedit update, or a commit with an optional preedit
// that goes on composing.
void sendPreedit(QWidget *field, const QString &preedit)
{
    QInputMethodEvent event(preedit, {});
    // sendEvent handles the event before it returns, so a test can check the field's text on the
    // next line.
    QApplication::sendEvent(field, &event);
}

void sendCommit(QWidget *field, const QString &commit, const QString &preeditAfter = QString())
{
    QInputMethodEvent event(preeditAfter, {});
    // The widget puts the commit string into its text and then shows the new preedit, so a
    // non-empty preeditAfter leaves the composition open although part of it is already text.
    event.setCommitString(commit);
    QApplication::sendEvent(field, &event);
}

// The line edit is never shown or typed into; it only serves as the controller that forController
// needs. gtest builds a new fixture for each test, so no formatter is carried over from another
// test.
class FormatterRuleTest : public ::testing::Test {
protected:
    BusinessTextInputFormatter *formatterFor(std::optional<int> maxLength, std::optional<QString> key = std::nullopt)
    {
        return BusinessTextInputFormatter::forController(&m_host, maxLength, key);
    }
    QLineEdit m_host;
};

TEST_F(FormatterRuleTest, AcceptsWithinLimitsAndRefusesBeyond)
{
    auto *formatter = formatterFor(5);
    // The limit is inclusive: five characters at limit 5 are taken.
    EXPECT_EQ(formatter->formatEditUpdate(plain(QStringLiteral("abcd")), plain(QStringLiteral("abcde"))),
              plain(QStringLiteral("abcde")));
    EXPECT_EQ(formatter->formatEditUpdate(plain(QStringLiteral("abcde")), plain(QStringLiteral("abcdef"))),
              plain(QStringLiteral("abcde")));
    // Already longer than the limit: may stay or shrink, not grow.
    const QString seven = QStringLiteral("abcdefg");
    // Seven characters replace seven, so the bound here is the old length and not 5. Eight, in the
    // last check, are refused.
    EXPECT_EQ(formatter->formatEditUpdate(plain(seven), plain(QStringLiteral("abcdefX"))), plain(QStringLiteral("abcdefX")));
    EXPECT_EQ(formatter->formatEditUpdate(plain(seven), plain(QStringLiteral("abcdef"))), plain(QStringLiteral("abcdef")));
    EXPECT_EQ(formatter->formatEditUpdate(plain(seven), plain(seven + QStringLiteral("h"))), plain(seven));
}

TEST_F(FormatterRuleTest, AbsentOrNegativeLimitAcceptsEverything)
{
    const QString huge = repeat(QStringLiteral("a"), 70000); // past every byte limit
    for (std::optional<int> limit : {std::optional<int>(), std::optional<int>(-1)}) {
        auto *formatter = formatterFor(limit, QStringLiteral("tb_book.name"));
        // The key is given in both rounds, so this also shows that without a usable limit the
        // storage check is off.
        EXPECT_EQ(formatter->formatEditUpdate(plain(QString()), plain(huge)), plain(huge));
    }
}

TEST_F(FormatterRuleTest, CompositionIsJudgedOnlyWhenCommitted)
{
    auto *formatter = formatterFor(4);
    const TextEditingValue base = plain(QStringLiteral("你好"));
    // Every composing state passes, however long the pinyin gets.
    const TextEditingValue c1 = composing(QStringLiteral("你好shi"), 2, 5);
    // Five characters at limit 4, and eight in the next step: it is the composing range that lets
    // them through.
    EXPECT_EQ(formatter->formatEditUpdate(base, c1), c1);
    const TextEditingValue c2 = composing(QStringLiteral("你好shijie"), 2, 8);
    // The old value passed in must be the one the previous call returned. That match is how the
    // formatter knows that the same composition is still running.
    EXPECT_EQ(formatter->formatEditUpdate(c1, c2), c2);
    // Committing 三个字 makes five characters: back to the text before composing.
    EXPECT_EQ(formatter->formatEditUpdate(c2, plain(QStringLiteral("你好三个字"))), base);

    // A commit that fits is taken.
    const TextEditingValue c3 = composing(QStringLiteral("你好shi"), 2, 5);
    // Starting again from base opens a new composition; the refusal above must leave nothing
    // behind that would change this result.
    EXPECT_EQ(formatter->formatEditUpdate(base, c3), c3);
    EXPECT_EQ(formatter->formatEditUpdate(c3, plain(QStringLiteral("你好世界"))), plain(QStringLiteral("你好世界")));
}

TEST_F(FormatterRuleTest, TextChangedBehindTheCompositionForgetsTheBase)
{
    auto *formatter = formatterFor(3);
    const TextEditingValue c1 = composing(QStringLiteral("abx"), 2, 3);
    // The result is not needed. The call only makes the formatter remember "ab" as the text before
    // the composition.
    formatter->formatEditUpdate(plain(QStringLiteral("ab")), c1);
    // The old value no longer matches what the composition last saw: the base is the
    // old value itself, not "ab".
    const TextEditingValue other = composing(QStringLiteral("zzx"), 2, 3);
    // "zzxy" has four characters against a limit of three and is refused. Going back to "ab" would
    // restore text the field no longer holds, so the old value is returned, without its composing
    // range because the composition is over.
    EXPECT_EQ(formatter->formatEditUpdate(other, plain(QStringLiteral("zzxy"))), other.withoutComposing());
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        // Shown before a test adds its fields, since a child can take the keyboard focus only
        // inside a visible window.
        m_window->show();
    }
    template<typename Field>
    Field *field()
    {
        // The window is the parent and deletes the field along with itself, so tests keep a plain
        // pointer and must not delete it. A child added to a window that is already visible stays
        // hidden until show() is called.
        auto *widget = new Field(m_window.get());
        widget->show();
        widget->setFocus();
        return widget;
    }
    std::unique_ptr<QWidget> m_window;
};

TEST_F(FieldTest, LineEditRefusesTypingAndPastingPastTheLimit)
{
    auto *line = field<QLineEdit>();
    BusinessTextInputFormatter::forController(line, 5);
    // Keys arrive one at a time and are judged one at a time: a to e are taken, f and g are
    // refused.
    QTest::keyClicks(line, QStringLiteral("abcdefg"));
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));

    line->setCursorPosition(2);
    // insert() brings in both characters as one edit, which is refused as a whole.
    line->insert(QStringLiteral("XY"));
    EXPECT_EQ(line->text(), QStringLiteral("abcde"));
    // The cursor must go back as well; had the refused text moved it, it would stand at 4.
    EXPECT_EQ(line->cursorPosition(), 2);

    // With the cursor at 2 this removes b and leaves "acde", so there is room for one character,
    // and Z goes in at position 1.
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QStringLiteral("Z"));
    EXPECT_EQ(line->text(), QStringLiteral("aZcde"));

    // Undo still works on accepted edits.
    line->undo();
    // One undo takes back only the Z; the deletion of b before it stays.
    EXPECT_EQ(line->text(), QStringLiteral("acde"));
}

TEST_F(FieldTest, LineEditKeepsAStoredTextThatIsAlreadyTooLong)
{
    auto *line = field<QLineEdit>();
    BusinessTextInputFormatter::forController(line, 40, QStringLiteral("tb_book.name"));
    const QString stored = repeat(QStringLiteral("书"), 45);
    // setText is not limited: 45 characters stay although the limit is 40.
    line->setText(stored);
    EXPECT_EQ(line->text(), stored);

    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_EQ(line->text(), stored);
    // Typing over a selection keeps the length: allowed.
    line->setSelection(44, 1);
    // The selection covers the last of the 45 characters, so replacing it gives 45 again, no more
    // than before.
    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_EQ(line->text(), repeat(QStringLiteral("书"), 44) + QStringLiteral("x"));
    // Each edit is measured against the text before it: once shortened, the text
    // may not grow back past the limit.
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->text(), repeat(QStringLiteral("书"), 44));
    // The bound is now 44, still above the limit of 40. A 45th character is refused although the
    // field held 45 a moment ago.
    QTest::keyClicks(line, QStringLiteral("y"));
    EXPECT_EQ(line->text(), repeat(QStringLiteral("书"), 44));
}

TEST_F(FieldTest, LineEditChecksStorageByCodePoints)
{
    auto *line = field<QLineEdit>();
    BusinessTextInputFormatter::forController(line, 30, QStringLiteral("tb_book_character_group.name"));
    const QString thumb = QStringLiteral("👍🏽");
    // 15 × 2 = 30 code points fill the column while only 15 of the 30 visible characters are used,
    // so the refusal that follows can come only from the storage check.
    line->insert(repeat(thumb, 15));
    EXPECT_EQ(line->text(), repeat(thumb, 15));
    line->insert(thumb); // 32 code points in a 30-code-point column
    EXPECT_EQ(line->text(), repeat(thumb, 15));
}

TEST_F(FieldTest, LineEditLetsACompositionRunAndJudgesTheCommit)
{
    auto *line = field<QLineEdit>();
    BusinessTextInputFormatter::forController(line, 5);
    line->setText(QStringLiteral("你好世界"));

    sendPreedit(line, QStringLiteral("n"));
    sendPreedit(line, QStringLiteral("nihaoshijie")); // far past the limit while composing
    // text() leaves the preedit out, so the stored text has not changed yet.
    EXPECT_EQ(line->text(), QStringLiteral("你好世界"));
    sendCommit(line, QStringLiteral("你"));
    EXPECT_EQ(line->text(), QStringLiteral("你好世界你"));

    sendPreedit(line, QStringLiteral("hao"));
    // This would be the sixth character. The field returns to the five it held before "hao" was
    // begun, with the cursor behind them.
    sendCommit(line, QStringLiteral("好"));
    EXPECT_EQ(line->text(), QStringLiteral("你好世界你"));
    EXPECT_EQ(line->cursorPosition(), 5);

    // Still usable afterwards.
    QTest::keyClick(line, Qt::Key_Backspace);
    // Backspace has left four characters, so a commit of one fits again. The refused composition
    // must not linger as the base for this one.
    sendPreedit(line, QStringLiteral("ma"));
    sendCommit(line, QStringLiteral("吗"));
    EXPECT_EQ(line->text(), QStringLiteral("你好世界吗"));
}

TEST_F(FieldTest, LineEditRefusedCommitReturnsToTheTextBeforeTheComposition)
{
    auto *line = field<QLineEdit>();
    BusinessTextInputFormatter::forController(line, 5);
    line->setText(QStringLiteral("你好世界"));

    // Part of the composition is committed while the rest goes on composing: not
    // judged yet, even though the text is already too long.
    sendPreedit(line, QStringLiteral("nimenhao"));
    sendCommit(line, QStringLiteral("你们"), QStringLiteral("hao"));
    EXPECT_EQ(line->text(), QStringLiteral("你好世界你们"));
    // With no preedit left the composition ends and its seven characters are judged. The field
    // goes back to the four from before the first preedit, which also removes the 你们 that was
    // already committed.
    sendCommit(line, QStringLiteral("好"));
    EXPECT_EQ(line->text(), QStringLiteral("你好世界"));

    // The same when the composition is abandoned after a partial commit.
    sendPreedit(line, QStringLiteral("nimenx"));
    sendCommit(line, QStringLiteral("你们"), QStringLiteral("x"));
    // An empty preedit without a commit string ends the composition. No text is added by this
    // event, yet the six characters now in the field must still be judged and rolled back.
    sendPreedit(line, QString());
    EXPECT_EQ(line->text(), QStringLiteral("你好世界"));
}

TEST_F(FieldTest, TextEditRefusesTypingAndKeepsProgramText)
{
    auto *edit = field<QTextEdit>();
    BusinessTextInputFormatter::forController(edit, 6);
    QTest::keyClicks(edit, QStringLiteral("abcdefgh"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abcdef"));
    EXPECT_EQ(edit->textCursor().position(), 6);

    const QString stored = repeat(QStringLiteral("长"), 9);
    edit->setPlainText(stored);
    EXPECT_EQ(edit->toPlainText(), stored);
    // Ten characters against the nine already there, so the key is refused even though nine is
    // itself past the limit of 6.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->toPlainText(), stored);

    // textCursor() returns a copy, so moving it has no effect on the field until setTextCursor.
    // The move is needed because setPlainText leaves the cursor at the start, where Backspace
    // would delete nothing.
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->toPlainText(), repeat(QStringLiteral("长"), 8));
    // 8 + 2 = 10 is more than both the limit of 6 and the eight characters present. Unlike
    // setPlainText, which replaces the whole document, this is an edit at the cursor and is judged
    // like typing.
    edit->insertPlainText(QStringLiteral("ab")); // the program's own insert is limited too
    EXPECT_EQ(edit->toPlainText(), repeat(QStringLiteral("长"), 8));
}

TEST_F(FieldTest, TextEditJudgesCompositionsOnCommit)
{
    auto *edit = field<QTextEdit>();
    BusinessTextInputFormatter::forController(edit, 4);
    edit->setPlainText(QStringLiteral("你好"));
    // Puts the cursor behind 你好 so that the commits below are appended.
    edit->moveCursor(QTextCursor::End);

    sendPreedit(edit, QStringLiteral("shijieheping"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("你好"));
    // Five characters at limit 4, kept for now because "ping" is still being composed.
    sendCommit(edit, QStringLiteral("世界和"), QStringLiteral("ping"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("你好世界和"));
    // The sixth character ends the composition. The field returns to 你好, not to the five
    // characters of the partial commit.
    sendCommit(edit, QStringLiteral("平"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("你好"));

    sendPreedit(edit, QStringLiteral("shijie"));
    // Exactly four characters, so this commit is taken; the refusal before it left the field ready
    // for a new composition.
    sendCommit(edit, QStringLiteral("世界"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("你好世界"));
}

TEST_F(FieldTest, PlainTextEditIsLimitedToo)
{
    auto *edit = field<QPlainTextEdit>();
    BusinessTextInputFormatter::forController(edit, 3);
    QTest::keyClicks(edit, QStringLiteral("abcd"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abc"));
    // Replacing the whole text from the program is not limited here either: six characters stay at
    // limit 3.
    edit->setPlainText(QStringLiteral("abcdef"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abcdef"));
}

TEST_F(FieldTest, OneFormatterPerFieldAndLimits)
{
    auto *line = field<QLineEdit>();
    auto *three = BusinessTextInputFormatter::forController(line, 3);
    // The same field, limit and key give the same object, so asking twice does not stack two
    // formatters on one field.
    EXPECT_EQ(BusinessTextInputFormatter::forController(line, 3), three);
    auto *keyed = BusinessTextInputFormatter::forController(line, 3, QStringLiteral("tb_book.name"));
    // The storage key is part of the identity, even when the limit is the same.
    EXPECT_NE(keyed, three);

    // The latest one applies; the others stand aside.
    auto *ten = BusinessTextInputFormatter::forController(line, 10);
    EXPECT_TRUE(ten->isInstalled());
    EXPECT_FALSE(three->isInstalled());
    QTest::keyClicks(line, QStringLiteral("abcdefghijkl"));
    // Ten letters, not three, show that the earlier formatters no longer judge the input.
    EXPECT_EQ(line->text(), QStringLiteral("abcdefghij"));

    // Asking for an earlier combination finds the kept object and makes it the active one again.
    // Which formatter is installed therefore depends on the latest forController call, not on
    // which was created last.
    EXPECT_EQ(BusinessTextInputFormatter::forController(line, 3), three);
    EXPECT_TRUE(three->isInstalled());
    EXPECT_FALSE(ten->isInstalled());

    // An unknown storage key is refused when the formatter is requested, not at the first edit.
    EXPECT_THROW(BusinessTextInputFormatter::forController(line, 3, QStringLiteral("tb_nope.name")), ArgumentError);
}

} // namespace
