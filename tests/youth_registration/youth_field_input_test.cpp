// One registration field: its input by type, the rules that validate it, the raw values
// it reports and what a disabled field still shows.

#include "youth/youth_fixture.h"

#include "pages/youth/registration/youth_activity_field_input.h"
#include "utils/motion_preferences.h"
#include "widget/centered_single_line_text_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using youthtest::YouthFixture;

namespace {

// Checks one registration input on its own, outside the form that hosts it. The rules are static,
// so a table of fields and values runs against them without a widget. The other tests build real
// inputs through make(), act on the inner line edit, text box or chips, and compare what was
// reported, what value() returns and what validate() or the error label says. Inputs made in one
// test report into one shared list, so its last entry belongs to whichever changed most recently.
YouthActivityFieldEntity youthFieldOf(const QString &type, bool required = false, QStringList options = {},
                                      std::optional<qint64> minLength = std::nullopt,
                                      std::optional<qint64> maxLength = std::nullopt)
{
    YouthActivityFieldEntity field;
    field.fieldId = QStringLiteral("f_") + type;
    field.label = QStringLiteral("联系方式");
    field.fieldType = type;
    field.required = required;
    field.options = std::move(options);
    field.minLength = minLength;
    field.maxLength = maxLength;
    return field;
}

class YouthFieldInputTest : public YouthFixture {
protected:
    // The page becomes the parent and so the owner, which is why no test deletes its input. No
    // layout is involved here, so the size is set by hand from the size hint.
    YouthActivityFieldInput *make(YouthActivityFieldEntity field, QVariant initial = {}, bool enabled = true,
                                  QString action = QStringLiteral("done"))
    {
        YouthActivityFieldInput::Params params;
        params.field = std::move(field);
        params.initialValue = std::move(initial);
        params.enabled = enabled;
        params.textInputAction = std::move(action);
        params.onChanged = [this](const QVariant &value) { reported.append(value); };
        auto *input = new YouthActivityFieldInput(std::move(params), page);
        input->resize(600, input->sizeHint().height());
        input->show();
        advance(0);
        return input;
    }
    // Initial values are not reported: the disabled-field test makes two inputs with content and
    // still expects this list to be empty.
    QList<QVariant> reported;
};

} // namespace

TEST(YouthFieldRules, EachRuleWithItsExactMessage)
{
    const QStringList colours{QStringLiteral("红"), QStringLiteral("蓝")};
    struct Case {
        YouthActivityFieldEntity field;
        QVariant value;
        std::optional<QString> error;
    };
    // In UTF-16 this is 16 units: 8 for the family with its joiners, 4 for the thumb with its skin
    // tone, 4 for the flag. Counted as characters it is 3, so a minimum of 4 fails, a minimum of 3
    // passes and a maximum of 2 fails.
    const QString emoji3 = QStringLiteral("👨‍👩‍👧👍🏽🇨🇳"); // three user-perceived characters, many code units
    // A null error means the value passes. The phone rows bound the digit count on both sides: 13
    // digits with spaces and dashes pass, 5 and 16 do not. A number needs at least one digit and
    // at most one point, so "12." and ".5" pass while "-", "+." and "1.2.3" fail. Length limits
    // reach radio too: 红 is one character against a minimum of 2.
    const std::vector<Case> cases{
        {youthFieldOf("checkbox", true, colours), QStringList{}, QStringLiteral("请选择“联系方式”")},
        {youthFieldOf("radio", true, colours), QVariant(), QStringLiteral("请选择“联系方式”")},
        {youthFieldOf("text", true), QString(), QStringLiteral("请填写“联系方式”")},
        {youthFieldOf("text"), QString(), std::nullopt},
        {youthFieldOf("checkbox", false, colours), QStringList{}, std::nullopt},
        {youthFieldOf("text", false, {}, 4), emoji3, QStringLiteral("“联系方式”至少填写 4 个字符")},
        {youthFieldOf("text", false, {}, 3), emoji3, std::nullopt},
        {youthFieldOf("multi_line", false, {}, std::nullopt, 2), emoji3, QStringLiteral("“联系方式”不能超过 2 个字符")},
        {youthFieldOf("radio", false, colours, 2), QStringLiteral("红"), QStringLiteral("“联系方式”至少填写 2 个字符")},
        {youthFieldOf("phone"), QStringLiteral("+86 138-0000-0000"), std::nullopt},
        {youthFieldOf("phone"), QStringLiteral("12345"), QStringLiteral("“联系方式”手机号码格式不正确")},
        {youthFieldOf("phone"), QStringLiteral("+1234567890123456"), QStringLiteral("“联系方式”手机号码格式不正确")},
        {youthFieldOf("number"), QStringLiteral("1.2.3"), QStringLiteral("“联系方式”需要填写数字")},
        {youthFieldOf("number"), QStringLiteral("-"), QStringLiteral("“联系方式”需要填写数字")},
        {youthFieldOf("number"), QStringLiteral("+."), QStringLiteral("“联系方式”需要填写数字")},
        {youthFieldOf("number"), QStringLiteral("-0.5"), std::nullopt},
        {youthFieldOf("number"), QStringLiteral("12."), std::nullopt},
        {youthFieldOf("number"), QStringLiteral(".5"), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(YouthActivityFieldInput::validationError(c.field, c.value), c.error)
            << c.field.fieldType.toStdString() << " " << c.value.toString().toStdString();
    }
}

TEST_F(YouthFieldInputTest, TextInputsReportRawTextAndGiveItTrimmed)
{
    auto *line = make(youthFieldOf("text", true));
    ASSERT_NE(line->lineField(), nullptr);
    EXPECT_EQ(line->lineField()->height(), YouthActivityFieldInput::kLineHeight);
    EXPECT_EQ(line->lineField()->lineEdit()->placeholderText(), QStringLiteral("请输入联系方式"));
    EXPECT_EQ(line->lineField()->lineEdit()->accessibleName(), QStringLiteral("联系方式，必填"));
    line->lineField()->lineEdit()->insert(QStringLiteral("  小禾 "));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().toString(), QStringLiteral("  小禾 "));
    EXPECT_EQ(line->value().toString(), QStringLiteral("小禾"));

    // An error stays until the next change clears it.
    auto *box = make(youthFieldOf("multi_line", true, {}, std::nullopt, 10));
    ASSERT_NE(box->textBox(), nullptr);
    EXPECT_GE(box->textBox()->height(), YouthActivityFieldInput::kMinBoxHeight);
    // validate() returns the message and also leaves it on the field, where error() and the label
    // show it.
    EXPECT_EQ(box->validate(), QStringLiteral("请填写“联系方式”"));
    EXPECT_TRUE(box->errorLabel()->isVisible());
    EXPECT_EQ(box->errorLabel()->text(), QStringLiteral("请填写“联系方式”"));
    // Inserted through the cursor, not by key presses, so the clearing, the counter and the limit
    // must follow changes of the document.
    box->textBox()->textCursor().insertText(QStringLiteral("三月"));
    EXPECT_FALSE(box->error().has_value());
    EXPECT_FALSE(box->errorLabel()->isVisible());
    EXPECT_EQ(box->counterLabel()->text(), QStringLiteral("2/10"));
    // The limit refuses what would go past it.
    box->textBox()->textCursor().insertText(QStringLiteral("一二三四五六七八九"));
    // 2 characters plus 9 would make 11 against a limit of 10. The whole insertion is refused, not
    // cut to the 8 that would fit.
    EXPECT_EQ(box->value().toString(), QStringLiteral("三月"));
}

// The filter looks at characters, not at the finished value: 元 and a are turned away and the text
// before them stays. A malformed number made of allowed characters, such as 1.2.3, can still be
// entered and is left to validate().
TEST_F(YouthFieldInputTest, NumberAndPhoneLinesFilterTheirCharacters)
{
    auto *number = make(youthFieldOf("number"));
    number->lineField()->lineEdit()->insert(QStringLiteral("-0.5"));
    number->lineField()->lineEdit()->insert(QStringLiteral("元"));
    EXPECT_EQ(number->value().toString(), QStringLiteral("-0.5"));
    auto *phone = make(youthFieldOf("phone"));
    phone->lineField()->lineEdit()->insert(QStringLiteral("+86 138-0000-0000"));
    phone->lineField()->lineEdit()->insert(QStringLiteral("a"));
    EXPECT_EQ(phone->value().toString(), QStringLiteral("+86 138-0000-0000"));
    EXPECT_EQ(phone->validate(), std::nullopt);
}

// The next field is the following one in Qt's focus chain, which by default follows creation
// order, so name has to be made before phone.
TEST_F(YouthFieldInputTest, EnterMovesToTheNextFieldAndLeavesTheLastOne)
{
    auto *name = make(youthFieldOf("text"), {}, true, QStringLiteral("next"));
    auto *phone = make(youthFieldOf("phone"), {}, true, QStringLiteral("done"));
    // A widget has focus only in the active window, so the window is activated before the focus is
    // set.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QLineEdit *first = name->lineField()->lineEdit();
    QLineEdit *last = phone->lineField()->lineEdit();
    first->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(last->hasFocus());
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_FALSE(last->hasFocus());
    EXPECT_FALSE(first->hasFocus());
}

TEST_F(YouthFieldInputTest, ChipsSelectOneOrManyInTheOrderTicked)
{
    const QStringList options{QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("晚上")};
    auto *checks = make(youthFieldOf("checkbox", true, options),
                        QStringList{QStringLiteral("晚上"), QStringLiteral("凌晨"), QStringLiteral("上午")});
    // An initial item no longer offered is dropped; the rest keep their order.
    EXPECT_EQ(checks->value().toStringList(), (QStringList{QStringLiteral("晚上"), QStringLiteral("上午")}));
    ASSERT_EQ(checks->chips().size(), 3);
    EXPECT_EQ(checks->chips()[1]->accessibleLabel(), QStringLiteral("联系方式，下午"));
    // The new tick goes to the end of the list, although 下午 stands between the other two in the
    // options.
    checks->chips()[1]->activate();
    EXPECT_EQ(reported.last().toStringList(),
              (QStringList{QStringLiteral("晚上"), QStringLiteral("上午"), QStringLiteral("下午")}));
    checks->chips()[0]->activate();
    checks->chips()[2]->activate();
    checks->chips()[1]->activate();
    EXPECT_TRUE(reported.last().toStringList().isEmpty());
    EXPECT_EQ(checks->validate(), QStringLiteral("请选择“联系方式”"));

    auto *radio = make(youthFieldOf("radio", false, options), QStringLiteral("下午"));
    EXPECT_EQ(radio->value().toString(), QStringLiteral("下午"));
    // A second tap on the chosen chip must not clear it, even though this field is optional.
    radio->chips()[2]->activate();
    radio->chips()[2]->activate();
    EXPECT_EQ(radio->value().toString(), QStringLiteral("晚上"));
    EXPECT_TRUE(radio->chips()[2]->selected());
    EXPECT_FALSE(radio->chips()[1]->selected());
}

TEST_F(YouthFieldInputTest, ADisabledFieldKeepsItsContentDimmedAndIgnoresTaps)
{
    // The override is static and outlives the test, so the last line hands the choice back.
    MotionPreferences::overrideDisableAnimations(true);
    const QStringList options{QStringLiteral("上午"), QStringLiteral("下午")};
    auto *checks = make(youthFieldOf("checkbox", false, options), QStringList{QStringLiteral("下午")});
    auto *line = make(youthFieldOf("text"), QStringLiteral("青禾"));
    checks->setInputEnabled(false);
    line->setInputEnabled(false);
    // At once under reduced motion.
    EXPECT_DOUBLE_EQ(checks->opacity(), YouthActivityFieldInput::kDisabledOpacity);
    EXPECT_DOUBLE_EQ(line->opacity(), YouthActivityFieldInput::kDisabledOpacity);
    EXPECT_EQ(line->lineField()->text(), QStringLiteral("青禾"));
    EXPECT_FALSE(line->lineField()->lineEdit()->isEnabled());
    EXPECT_FALSE(checks->chips()[0]->isActionEnabled());
    // Chip 0 is the unticked 上午; a click that got through would add it to the value and to the
    // reported list.
    QTest::mouseClick(checks->chips()[0], Qt::LeftButton);
    EXPECT_EQ(checks->value().toStringList(), QStringList{QStringLiteral("下午")});
    EXPECT_TRUE(reported.isEmpty());
    MotionPreferences::overrideDisableAnimations(false);
    checks->setInputEnabled(true);
    // 60 falls inside the fade back, so the opacity lies strictly between its two ends; 260 in all
    // is past its end.
    advance(60);
    EXPECT_GT(checks->opacity(), YouthActivityFieldInput::kDisabledOpacity);
    EXPECT_LT(checks->opacity(), 1.0);
    advance(200);
    EXPECT_DOUBLE_EQ(checks->opacity(), 1.0);
    MotionPreferences::overrideDisableAnimations(std::nullopt);
}
