// The character dialogs' frame, buttons, limited text field and one-field dialog as real
// widgets on the offscreen platform with the dialog layer and virtual time.

#include "images/image_ui_fixture.h"

#include "pages/book/characters/character_single_field_dialog.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// The result holds unit times over; with a one-unit character, 120 repeats give a text of size
// 120, which the counters show as 120.
QString kitRepeat(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

} // namespace

// Places fields straight on the page for checks of typing, and shows whole dialogs through the
// dialog layer for checks of closing and answering.
class CharacterDialogKitTest : public imagetest::ImageUiTest {
protected:
    // A field on the page, focused, as a dialog would hold it.
    CharacterTextField *placeField(CharacterTextField::Params params)
    {
        // A widget accepts one layout, so a second field in the same test joins the first one's
        // layout instead of creating another.
        auto *layout = page->layout() ? page->layout() : new QVBoxLayout(page);
        auto *field = new CharacterTextField(std::move(params));
        field->setFixedWidth(300);
        layout->addWidget(field);
        field->show();
        field->focusField();
        // Lets the focus change be delivered before keys are sent to the editor.
        advance(0);
        return field;
    }

    // Null when the field's editor is not a QLineEdit, so it is meant for fields of one line.
    static QLineEdit *lineOf(CharacterTextField *field) { return qobject_cast<QLineEdit *>(field->editor()); }

    // Moves virtual time past a toast's stay, so the next currentToast check cannot read an
    // earlier message.
    void closeToasts() { advance(5000); }

    void setDark(bool dark)
    {
        // The switch is a toggle and is therefore skipped when the mode already fits; the theme is
        // applied in either case.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
};

TEST_F(CharacterDialogKitTest, FrameSizeFollowsTheWindowAndTheScreen)
{
    struct Case {
        const char *name;
        int wanted;
        QSize window;
        int width;
    };
    // Worked widths: 600 - 48 = 552 is less than the wanted 600 and wins. 300 - 48 = 252 is below
    // the smallest card of 320, so the card keeps 320 even though the window is narrower. In 1150
    // the wanted 350 fits and stays.
    const Case cases[] = {
        {"window 600 wide", 600, {600, 800}, 552},
        {"window 300 wide", 600, {300, 800}, 320},
        {"roomy window", 350, {1150, 800}, 350},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardDialogFrame::cardWidth(c.wanted, c.window), c.width);
    }
    // A screen and window 700 high: 0.75 × 700 = 525, below 620 and below 652.
    EXPECT_EQ(StandardDialogFrame::heightLimit(680, std::min(0.75 * 700, 620.0), {1000, 700}), 525);
    // A wanted height below both bounds is returned as it is; the limit never stretches a dialog.
    EXPECT_EQ(StandardDialogFrame::heightLimit(260, 620, {1000, 800}), 260);

    // The real frame: a fixed height is cut to the limit; no actions, no action row.
    resizeWindow({600, 700});
    // Held by the test because this frame never goes to the dialog layer.
    const std::unique_ptr<StandardDialogFrame> frame(
        CharacterDialogFrame::create({.tag = QStringLiteral("t"),
                                      .title = QStringLiteral("编辑角色"),
                                      .body = new QWidget,
                                      .fit = {.width = 600, .height = 680, .maxHeight = 680}}));
    // The size hint includes the shadow on both sides, while the limits apply to the card alone.
    const int margins = DialogCard::shadowMargin() * 2;
    EXPECT_EQ(frame->sizeHint().width() - margins, 552);
    // At most, not equal: the frame asks for a fixed 680, and the window of 700 cuts it to 525 or
    // less.
    EXPECT_LE(frame->sizeHint().height() - margins, 525);
    EXPECT_EQ(frame->actionRow(), nullptr);
}

// A button without onTap counts as disabled: it is dimmed, shows the plain arrow and must not try
// to call the callback it lacks.
TEST_F(CharacterDialogKitTest, ButtonsWithoutAnActionAreDimmedAndIgnoreClicks)
{
    int taps = 0;
    CharacterDialogButton plain({.text = QStringLiteral("取消"), .onTap = [&] { ++taps; }});
    CharacterDialogButton idle({.text = QStringLiteral("保存")});
    CharacterDialogButton both({.text = QStringLiteral("删除"), .onTap = [] {}, .primary = true, .danger = true});
    CharacterDialogButton primary({.text = QStringLiteral("确定"), .onTap = [] {}, .primary = true});
    plain.click();
    idle.click();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(idle.isEnabled());
    EXPECT_DOUBLE_EQ(idle.opacity(), 0.45);
    EXPECT_EQ(idle.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(both.fillColor(), ThemeUtil::errorColor()) << "danger wins over primary";
    EXPECT_EQ(primary.fillColor(), ThemeUtil::titleColor());
    EXPECT_EQ(plain.fillColor(), ThemeUtil::subtitleColor());
    EXPECT_EQ(plain.height(), 30);
}

// Keeping an original that is too long changes the notice and its colour, from error to warning.
// The editing rule is the same in both cases: no growth beyond the current length, but any
// shortening is taken.
TEST_F(CharacterDialogKitTest, AnOverLongNameMayShrinkButNeverGrow)
{
    const QString name120 = kitRepeat(QStringLiteral("名"), 120);
    struct Case {
        const char *name;
        bool keep;
        QString notice;
        QColor colour;
    };
    const Case cases[] = {
        {"plain field", false, QStringLiteral("超过上限，请缩短后保存"), ThemeUtil::errorColor()},
        {"may keep the original", true, QStringLiteral("已有超长内容，可保留或缩短"), ThemeUtil::warningColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *field = placeField({.text = name120, .label = QStringLiteral("角色名字"), .keepOverLimitOriginal = c.keep});
        EXPECT_EQ(field->counterText(), QStringLiteral("120/100"));
        EXPECT_EQ(field->noticeText(), c.notice);
        EXPECT_EQ(field->counterColor(), c.colour);

        QLineEdit *line = lineOf(field);
        // Puts the cursor at the end without selecting, so the typed letter would be appended and
        // Backspace removes the last character. With a selection, the same keys would replace or
        // delete the whole name.
        line->end(false);
        QTest::keyClicks(line, QStringLiteral("x"));
        EXPECT_EQ(field->text(), name120) << "a typed character is refused";
        EXPECT_EQ(currentToast(), QStringLiteral("已有超长内容，请先缩短后再增加"));
        QTest::keyClick(line, Qt::Key_Backspace);
        // 119 is still above 100, yet it is accepted: over the limit, the test is whether the text
        // got shorter, not whether it fits already.
        EXPECT_EQ(field->text(), name120.left(119));
        // Removed so that the next case works on a field of its own, with the old toast gone as
        // well.
        delete field;
        closeToasts();
    }
}

// 90 + 30 = 120 exceeds 100, so nothing of the insertion is kept; the field does not fill up with
// the first ten characters.
TEST_F(CharacterDialogKitTest, APastePastTheLimitIsRefusedWholeAndToastsOnce)
{
    auto *field = placeField({.text = kitRepeat(QStringLiteral("名"), 90), .label = QStringLiteral("角色名字")});
    EXPECT_EQ(field->counterText(), QStringLiteral("90/100"));
    QLineEdit *line = lineOf(field);
    line->end(false);
    line->insert(kitRepeat(QStringLiteral("贴"), 30));
    EXPECT_EQ(field->text().size(), 90);
    EXPECT_EQ(currentToast(), QStringLiteral("角色名字最多100字"));
    closeToasts();

    // A composition may show more; its commit past the allowance goes back whole.
    QInputMethodEvent composing(QStringLiteral("zhangsanzhangsan"), {});
    // 90 + 16 composed letters would be 106, but a composition is not part of the text yet.
    // Refusing it here would break input methods, whose long spelling often ends in a few
    // characters.
    QApplication::sendEvent(line, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(kitRepeat(QStringLiteral("张"), 11));
    // The commit is what gets measured: 90 + 11 = 101 is one too many, and the text returns to the
    // state before the composition.
    QApplication::sendEvent(line, &commit);
    EXPECT_EQ(field->text(), kitRepeat(QStringLiteral("名"), 90));
    // Ten fit.
    QInputMethodEvent fits;
    fits.setCommitString(kitRepeat(QStringLiteral("张"), 10));
    QApplication::sendEvent(line, &fits);
    // 90 + 10 = 100 reaches the limit exactly and is accepted.
    EXPECT_EQ(field->text().size(), 100);
}

TEST_F(CharacterDialogKitTest, OneFieldDialogTrimsChecksAndAnswersAfterClosing)
{
    QStringList received;
    // Starts as true and is overwritten in the callback, so false at the end proves both that the
    // answer came and that the dialog was closed by then.
    bool openWhenAnswered = true;
    CharacterSingleFieldDialog dialog;
    dialog.tag = QStringLiteral("form-add-tag");
    dialog.title = QStringLiteral("添加标签");
    dialog.hintText = QStringLiteral("例如：主角、正派、反派、路人甲");
    dialog.confirmText = QStringLiteral("添加");
    dialog.label = QStringLiteral("自定义标签");
    dialog.limit = CharacterTextLimit::tag;
    dialog.onConfirm = [&](const QString &text) {
        received << text;
        openWhenAnswered = DialogLayer::find(QStringLiteral("form-add-tag")).isOpen();
    };
    struct Case {
        const char *name;
        QString typed;
        QString toast;
    };
    // Three spaces are empty after trimming; 21 characters are one more than a tag may have. Both
    // are refused at confirmation with a toast, and the dialog stays open for a correction.
    const Case refused[] = {
        {"only spaces", QStringLiteral("   "), QStringLiteral("请输入内容")},
        {"over the limit", kitRepeat(QStringLiteral("签"), 21), QStringLiteral("自定义标签最多20个可见字符")},
    };
    dialog.show();
    advance(400);
    auto *field = host->findChild<CharacterTextField *>(QStringLiteral("characterSingleField"));
    ASSERT_NE(field, nullptr);
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        // Set by code and not typed, so the over-long text gets into the field and the check on
        // confirming is the one under test.
        field->setText(c.typed);
        host->findChild<CharacterDialogButton *>(QStringLiteral("characterSingleFieldConfirm"))->click();
        advance(400);
        EXPECT_EQ(currentToast(), c.toast);
        EXPECT_TRUE(DialogLayer::find(dialog.tag).isOpen());
        // Clears the toast so that the next case cannot pass on this one's message.
        closeToasts();
    }
    if (ThemeUtil::isDarkMode()) setDark(false);
    field->setText(QString());
    shoot(QStringLiteral("character_single_field_light"));

    // Return confirms like the primary button; the caller gets the trimmed text later.
    lineOf(field)->setText(QStringLiteral("  主角 "));
    QTest::keyClick(lineOf(field), Qt::Key_Return);
    // Nothing is reported while the key press is handled: the answer waits until the dialog has
    // closed, which the advance below allows.
    EXPECT_TRUE(received.isEmpty());
    advance(1000);
    EXPECT_EQ(received, QStringList{QStringLiteral("主角")});
    EXPECT_FALSE(openWhenAnswered);

    // Renaming: a name already over the limit may be confirmed unchanged.
    dialog.tag = QStringLiteral("rename-group");
    dialog.limit = CharacterTextLimit::groupName;
    dialog.label = QStringLiteral("分组名称");
    dialog.initialText = kitRepeat(QStringLiteral("组"), 35);
    // Asks the rule directly, without showing a dialog again. The limit is 30 and the original has
    // 35: unchanged it passes, while with one more character, 36, it gets the usual refusal.
    EXPECT_EQ(dialog.refusal(dialog.initialText), std::nullopt);
    EXPECT_EQ(dialog.refusal(dialog.initialText + QStringLiteral("组")), QStringLiteral("分组名称最多30个可见字符"));
}

TEST_F(CharacterDialogKitTest, ScreensInBothAppearances)
{
    // Each pass has its own suffix for tags and picture names, so the dark pass does not overwrite
    // the light pictures.
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString frameTag = QStringLiteral("kit-frame-") + suffix;
        // The body and the buttons are created inside the builder, so each pass gets new widgets
        // that belong to its own frame. The tag is captured by value and does not depend on the
        // loop's local variable.
        DialogLayer::show({.builder = [frameTag](const DialogHandle &) -> QWidget * {
                               auto *body = new QWidget;
                               auto *layout = new QVBoxLayout(body);
                               layout->setContentsMargins(0, 0, 0, 0);
                               layout->addWidget(new CharacterDialogSectionTitle(QStringLiteral("基本信息"),
                                                                                 QStringLiteral("名字会用于正文中的角色高亮")));
                               // 104 of 100 characters, so the picture includes the notice and the
                               // coloured counter.
                               layout->addWidget(new CharacterTextField(
                                   {.text = kitRepeat(QStringLiteral("名"), 104), .label = QStringLiteral("角色名字")}));
                               layout->addWidget(new CharacterTextField({.text = QStringLiteral("青梅竹马，同窗三年。"),
                                                                         .label = QStringLiteral("关系说明"),
                                                                         .limit = CharacterTextLimit::relationDescription,
                                                                         .minLines = 2,
                                                                         .maxLines = 3}));
                               return CharacterDialogFrame::create(
                                   {.tag = frameTag,
                                    .title = QStringLiteral("编辑角色"),
                                    .body = body,
                                    .actions = {new CharacterDialogButton({.text = QStringLiteral("删除"), .onTap = [] {},
                                                                           .danger = true}),
                                                new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [] {}}),
                                                new CharacterDialogButton({.text = QStringLiteral("保存"), .onTap = [] {},
                                                                           .primary = true})},
                                    .fit = {.width = 420}});
                           },
                           .tag = frameTag});
        advance(400);
        shoot(QStringLiteral("character_dialog_frame_") + suffix);
        // Closed before the next dialog is shown, so that the second picture contains that dialog
        // alone.
        settle(DialogLayer::dismiss(frameTag));

        CharacterSingleFieldDialog dialog;
        dialog.tag = QStringLiteral("kit-one-") + suffix;
        dialog.title = QStringLiteral("重命名分组");
        dialog.hintText = QStringLiteral("请输入新的分组名称");
        dialog.label = QStringLiteral("分组名称");
        dialog.limit = CharacterTextLimit::groupName;
        // 33 characters against a limit of 30 put the one-field dialog into its over-limit state
        // from the start.
        dialog.initialText = kitRepeat(QStringLiteral("组"), 33);
        dialog.show();
        advance(400);
        shoot(QStringLiteral("character_single_field_over_") + suffix);
        settle(DialogLayer::dismiss(dialog.tag));
    }
    // Back to light mode, since the theme is shared with the tests that follow.
    setDark(false);
}
