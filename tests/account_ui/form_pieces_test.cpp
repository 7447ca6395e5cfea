// The account forms' pieces as a user drives them: the underlined input's filters,
// the country code picker's search and check mark, and the code button's countdown on
// virtual time.

#include "account_ui_support.h"

#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"

#include <QApplication>
#include <QListView>
#include <QStyle>

using accountui::AccountUiTest;

namespace {

class FormPiecesTest : public AccountUiTest {
protected:
    // A field on the page, shown and focused.
    UnderlineTextField *field(UnderlineTextField::Params params)
    {
        auto *f = new UnderlineTextField(std::move(params), page);
        f->setGeometry(20, 20, 300, UnderlineTextField::kHeight);
        f->show();
        f->lineEdit()->setFocus();
        return f;
    }
};

// One edit on a field that already holds `before`. Exactly one of typing and pasting is used, and
// `expected` is the whole text afterwards.
struct FilterCase {
    const char *name;
    TextInputType type;
    int maxLength;
    QString before;   // set by the program first
    bool selectAll;   // the edit replaces everything (else it goes in at the start)
    bool byPaste;     // pasted, else typed
    QString input;
    QString expected;
};

} // namespace

TEST_F(FormPiecesTest, EditsPassSpacesThenLengthThenDigits)
{
    // The second row shows the order. "1380a0138000" has 12 characters and is cut to 11,
    // "1380a013800"; then the letter goes, which leaves the 10 digits "1380013800". Dropping the
    // letter first would have kept all 11 digits. In the paste over a selection, the four selected
    // characters make room for four new ones, hence "9876".
    const QList<FilterCase> cases = {
        {"11 digits with blanks into a numeric field of 13", TextInputType::Number, 13, {}, false, true,
         QStringLiteral("138 0013 8000"), QStringLiteral("13800138000")},
        {"a letter among digits is cut first, dropped after", TextInputType::Number, 11, {}, false, true,
         QStringLiteral("1380a0138000"), QStringLiteral("1380013800")},
        {"typed letters never enter a numeric field", TextInputType::Number, 6, {}, false, false,
         QStringLiteral("1a2b3c"), QStringLiteral("123")},
        {"spaces in a password", TextInputType::Text, 18, {}, false, false, QStringLiteral("pa ss w　rd"),
         QStringLiteral("passwrd")},
        {"a full field refuses one more character, even at its start", TextInputType::Number, 4,
         QStringLiteral("1234"), false, false, QStringLiteral("5"), QStringLiteral("1234")},
        {"a paste over a selection keeps its leading part", TextInputType::Number, 4, QStringLiteral("1234"), true,
         true, QStringLiteral("987654"), QStringLiteral("9876")},
        {"a long paste into an empty field is cut", TextInputType::Text, 6, {}, false, true,
         QStringLiteral("abcdefgh"), QStringLiteral("abcdef")},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto *f = field({.maxLength = c.maxLength, .keyboardType = c.type});
        f->setText(c.before);
        // Puts the cursor at the start. In the full-field row this tells a refusal from a cut:
        // inserting "5" before "1234" and cutting to 4 would give "5123", while a refusal leaves
        // "1234".
        f->lineEdit()->home(false);
        if (c.selectAll) f->lineEdit()->selectAll();
        // A paste arrives as one edit and is filtered as a whole. Typed characters arrive one by
        // one, so each meets the filters alone.
        if (c.byPaste) paste(f->lineEdit(), c.input);
        else type(f->lineEdit(), c.input);
        EXPECT_EQ(f->text(), c.expected);
        // Removed so that the next case's field has the page and the focus to itself.
        delete f;
    }
}

TEST_F(FormPiecesTest, ObscuredTextShowsOneDotPerCharacterWithAWideCursor)
{
    auto *f = field({.hintText = QStringLiteral("请输入密码"), .maxLength = 18, .obscureText = true});
    type(f->lineEdit(), QStringLiteral("secret7"));
    EXPECT_EQ(f->text(), QStringLiteral("secret7"));
    // Only the display is masked: seven typed characters give seven dots, while text() still
    // returns what was typed.
    EXPECT_EQ(f->lineEdit()->displayText(), QString(7, QChar(UnderlineTextField::kObscuringCharacter)));
    // Asks the style with the line edit as its widget, since the width applies to this field.
    EXPECT_EQ(f->lineEdit()->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, f->lineEdit()), 2);

    // Switched on the live field, which must keep its text.
    f->setObscureText(false);
    EXPECT_EQ(f->lineEdit()->displayText(), QStringLiteral("secret7"));
}

TEST_F(FormPiecesTest, ADisabledPrefilledFieldRefusesInputFocusAndItsMenu)
{
    auto *f = field({.maxLength = 13, .enabled = false, .keyboardType = TextInputType::Number,
                     .text = QStringLiteral("13800000007")});
    f->lineEdit()->setFocus();
    EXPECT_FALSE(f->lineEdit()->hasFocus());
    // These events are sent to the line edit directly, so the field has to refuse them by itself
    // and cannot rely on lacking the focus.
    type(f->lineEdit(), QStringLiteral("9"));
    paste(f->lineEdit(), QStringLiteral("5555"));
    EXPECT_EQ(f->text(), QStringLiteral("13800000007"));
    EXPECT_EQ(f->lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(f->lineEdit()->displayText(), QStringLiteral("13800000007")); // still shown

    // Enabling has to undo each restriction: the field takes the focus again and gets its custom
    // menu back.
    f->setFieldEnabled(true);
    f->lineEdit()->setFocus();
    EXPECT_TRUE(f->lineEdit()->hasFocus());
    EXPECT_EQ(f->lineEdit()->contextMenuPolicy(), Qt::CustomContextMenu);
}

// ---- the country code picker ----------------------------------------------------------

TEST_F(FormPiecesTest, PickerSearchMatchesNamesCodesAndKeywords)
{
    // Built from the option table itself, so that the expectation for the query "8" follows the
    // table. The seven names below are written out to pin its start and order.
    QStringList codesWith8;
    for (const CountryCodeOption &o : PhoneNumberUtil::options())
        if (o.code.contains(QLatin1Char('8'))) codesWith8 << o.name;
    const QStringList expectedStart = {QStringLiteral("中国"), QStringLiteral("中国香港"), QStringLiteral("中国澳门"),
                                       QStringLiteral("中国台湾"), QStringLiteral("日本"), QStringLiteral("韩国"),
                                       QStringLiteral("越南")};
    ASSERT_EQ(codesWith8.mid(0, expectedStart.size()), expectedStart);

    struct Case {
        QString query;
        QStringList names;
        QString firstCode; // of the first row, when there is one
    };
    // A number that is no listed code offers itself as a custom row at the top, so "8" gives that
    // row and then every code containing an 8. "852" is listed and gets no such row. "+852"
    // matches no listed code, but its custom row carries 852 without the plus. Five digits give
    // nothing at all. Keywords ignore case.
    const QList<Case> cases = {
        {QStringLiteral("8"), QStringList{QStringLiteral("自定义区号")} + codesWith8, QStringLiteral("8")},
        {QStringLiteral("852"), {QStringLiteral("中国香港")}, QStringLiteral("852")},
        {QStringLiteral("+852"), {QStringLiteral("自定义区号")}, QStringLiteral("852")},
        {QStringLiteral(" 999 "), {QStringLiteral("自定义区号")}, QStringLiteral("999")},
        {QStringLiteral("12345"), {}, {}},
        {QStringLiteral("CHINA"), {QStringLiteral("中国")}, QStringLiteral("86")},
        {QStringLiteral("hk"), {QStringLiteral("中国香港")}, QStringLiteral("852")},
        {QStringLiteral("１"), {}, {}}, // a full-width digit is no code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QList<CountryCodeOption> shown = CountryCodeDialog::filter(c.query);
        QStringList names;
        for (const CountryCodeOption &o : shown) names << o.name;
        EXPECT_EQ(names, c.names);
        // Queries that expect no rows have no first code, and the second test keeps first() away
        // from an empty list.
        if (!c.firstCode.isEmpty() && !shown.isEmpty()) {
            EXPECT_EQ(shown.first().code, c.firstCode);
        }
    }
    // A fixed count, so a change in what an empty query lists shows up here.
    EXPECT_EQ(CountryCodeDialog::filter(QString()).size(), 87);
}

TEST_F(FormPiecesTest, PickingCanadaAfterTheUnitedStatesMovesTheCheckMark)
{
    QList<CountryCodeOption> changes;
    // The code 1 belongs to two options, and the lookup by code returns 美国. The picker must
    // therefore tell options apart by more than their code.
    auto *button = new CountryCodeButton({.selected = PhoneNumberUtil::findByCode(QStringLiteral("1")),
                                          .onChanged = [&](const CountryCodeOption &o) { changes << o; }},
                                         page);
    button->setGeometry(20, 20, CountryCodeButton::kWidth, 50);
    button->show();
    EXPECT_EQ(button->label(), QStringLiteral("+1"));
    EXPECT_EQ(button->selected().name, QStringLiteral("美国"));

    click(button);
    // Lets the picker finish opening before its content is used.
    advance(300);
    auto *picker = dialogContent<CountryCodeDialog>(QString::fromLatin1(CountryCodeDialog::kTag));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shownOptions().at(picker->checkedRow()).name, QStringLiteral("美国"));

    // Searched, then picked by a click on its row.
    type(picker->searchEdit(), QStringLiteral("jianada"));
    ASSERT_EQ(picker->shownOptions().size(), 1);
    // The checked option, 美国, is not among the rows found, so there is no checked row. -1 must not
    // be used as an index.
    EXPECT_EQ(picker->checkedRow(), -1);
    QListView *list = picker->listView();
    // The click goes to the viewport because visualRect() is given in the viewport's coordinates.
    click(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CountryCodeDialog::kTag)));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().name, QStringLiteral("加拿大"));
    // The label is the same for both countries, so only the reported name shows that the choice
    // changed.
    EXPECT_EQ(button->label(), QStringLiteral("+1"));

    // Opened again: the check mark is on 加拿大 only, although 美国 has the same code.
    click(button);
    advance(300);
    // Looked up again, because the first picker was closed with its dialog and the old pointer
    // must not be used.
    picker = dialogContent<CountryCodeDialog>(QString::fromLatin1(CountryCodeDialog::kTag));
    ASSERT_NE(picker, nullptr);
    int checked = 0;
    // Counts rows that are the same option as the selected one. Comparing only the codes would
    // count 美国 as well and give 2.
    for (int row = 0; row < picker->shownOptions().size(); ++row)
        checked += CountryCodeDialog::isSameOption(picker->shownOptions().at(row), button->selected()) ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(picker->shownOptions().at(picker->checkedRow()).name, QStringLiteral("加拿大"));

    // A click on the mask closes it and changes nothing.
    QTest::mouseClick(DialogLayer::find(QString::fromLatin1(CountryCodeDialog::kTag)).overlay(), Qt::LeftButton, {},
                      QPoint(5, 5));
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CountryCodeDialog::kTag)));
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(FormPiecesTest, ADisabledCountryButtonOpensNothing)
{
    auto *button = new CountryCodeButton({.enabled = false}, page);
    button->setGeometry(20, 20, CountryCodeButton::kWidth, 50);
    button->show();
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    click(button);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CountryCodeDialog::kTag)));
    // No dialog of another tag may have opened either.
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

// ---- the code button -----------------------------------------------------------------

TEST_F(FormPiecesTest, CountdownIsReadFromTheClock)
{
    // Held by the test as well as given to the button, so the countdown does not depend on the
    // button's lifetime.
    auto controller = std::make_shared<GetCodeButtonController>();
    int presses = 0;
    auto *button = new GetCodeButton(controller, [&] { ++presses; }, page);
    button->setGeometry(20, 20, 100, 40);
    button->show();
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(button->isTicking());

    controller->startTimer();
    EXPECT_TRUE(button->isTicking());
    EXPECT_EQ(button->text(), QStringLiteral("还剩60秒"));
    // Seconds are rounded up: 59.2 s left still reads 60.
    advance(800); // 59.2 s left
    EXPECT_EQ(button->text(), QStringLiteral("还剩60秒"));
    click(button);
    EXPECT_EQ(presses, 0); // counting: absorbed
    // 800 and 58,800 ms make 59,600 of 60,000 ms. The remaining 0.4 s is rounded up to 1, so the
    // button never shows 0 while it is still counting.
    advance(58'800); // 0.4 s left
    EXPECT_EQ(controller->remainingSeconds(), 1);
    EXPECT_EQ(button->text(), QStringLiteral("还剩1秒"));
    // Exactly 60,000 ms have passed, and the text is back to normal at once.
    advance(400);
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    // Ticking is checked only after another second, since the text follows the clock and the
    // ticking may stop a little later.
    advance(1000);
    EXPECT_FALSE(button->isTicking());
    click(button);
    EXPECT_EQ(presses, 1);
}

TEST_F(FormPiecesTest, AFailedSendIsUsableAtOnceAndARebuiltButtonKeepsCounting)
{
    auto controller = std::make_shared<GetCodeButtonController>();
    int presses = 0;
    auto *button = new GetCodeButton(controller, [&] { ++presses; }, page);
    button->setGeometry(20, 20, 100, 40);
    button->show();

    // A send runs: not usable; it fails: usable again, no countdown.
    controller->setClickable(false);
    // Blocking the button is separate from the countdown: it refuses clicks without ticking, and
    // releasing it starts no count.
    EXPECT_FALSE(button->isUsable());
    click(button);
    EXPECT_EQ(presses, 0);
    controller->setClickable(true);
    EXPECT_TRUE(button->isUsable());
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(button->isTicking());

    // A countdown outlives its button: the form switched modes and built a new one.
    controller->startTimer();
    delete button;
    // The deleted button must have taken itself out of the controller, or the controller would go
    // on driving a widget that no longer exists.
    EXPECT_EQ(controller->boundButton(), nullptr);
    // These 10 seconds pass with no button bound. The new one reads 60 - 10 = 50, because the
    // remaining time comes from the clock and not from counted ticks.
    advance(10'000);
    auto *rebuilt = new GetCodeButton(controller, [&] { ++presses; }, page);
    rebuilt->show();
    EXPECT_EQ(controller->boundButton(), rebuilt);
    EXPECT_TRUE(rebuilt->isTicking());
    EXPECT_EQ(rebuilt->text(), QStringLiteral("还剩50秒"));

    // Another controller takes the button over; the old one no longer drives it.
    auto other = std::make_shared<GetCodeButtonController>();
    // A controller drives one button at a time. The first one's 60 seconds are not over, yet the
    // button drops that count and shows the idle state of the new controller.
    rebuilt->setController(other);
    EXPECT_EQ(controller->boundButton(), nullptr);
    EXPECT_EQ(rebuilt->text(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(rebuilt->isTicking());
}
