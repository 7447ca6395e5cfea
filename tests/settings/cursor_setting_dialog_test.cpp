// The caret settings dialog, opened from the settings panel over a real editor page:
// choices are stored and reach the open pane, the keyboard drives every option, the
// reset action is inert at the defaults, and the custom colour comes from the picker.

#include "settings_fixture.h"

#include "pages/book/settings/editor_cursor_setting_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>

using namespace settingstest;

namespace {

// Drives the caret options from the settings panel's row down to the editor pane. A test opens the
// editor, then the dialog, sends keys or clicks to a segment, and checks the outcome in the shared
// config, in the pane's caret settings and in the segment's selected state. The dialog is looked
// up by its tag in the dialog layer, and its segments are fetched anew after a change instead of
// being kept in pointers. The colour picker is a second dialog above the first, so helpers for its
// fields search the open dialogs.
class CursorSettingDialogTest : public SettingsPanelTest {
protected:
    void TearDown() override
    {
        // The caret options go back to their defaults while the config is still at hand; the base
        // teardown has to come last.
        config->resetEditorCursorConfig();
        SettingsPanelTest::TearDown();
    }
    static EditorCursorSettingPanel *cursorPanel()
    {
        // Returns null when the dialog is closed or holds another kind of content, so the result
        // also tells whether the dialog is open.
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(EditorCursorSettingDialog::kTag));
        return handle.content() ? dynamic_cast<EditorCursorSettingPanel *>(handle.content()) : nullptr;
    }
    template <typename T> static T *inDialogs(const QString &name)
    {
        // The picker's fields belong to another dialog than the segments, so the search goes
        // through the dialogs in turn and takes the first child with the right type and object
        // name. Null means that none has it.
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (h.content())
                if (auto *w = h.content()->findChild<T *>(name)) return w;
        return nullptr;
    }
    // Opens the dialog from the panel's "光标设置" row.
    EditorCursorSettingPanel *openFromPanel()
    {
        EditorSettingWidget *panel = openPanel(EditorTopBarWidget::font);
        if (!panel) return nullptr;
        click(panel->row<ArrowItem>(QStringLiteral("光标设置")));
        pump();
        // The lookup comes after the click has been processed and 300 has passed; asked earlier,
        // the dialog layer might not hold the dialog yet.
        advance(300);
        return cursorPanel();
    }
    const EditorCaretSettings &paneCaret() const
    {
        // Reads what the pane is given to draw with, not what the config stores, so a choice that
        // is saved but not passed on fails the test.
        return Get::find<EditorBodyTabManagerLogic>()->textSettings().caret;
    }
    static bool keyAccepted(QWidget *w, int key)
    {
        // The event is built by hand because QTest::keyClick does not report acceptance. Qt hands
        // an ignored key press on to the parent widgets, so true means that the widget or one of
        // its ancestors took it. Space carries its text as a real press would.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(w, &press);
        return press.isAccepted();
    }
};

TEST_F(CursorSettingDialogTest, TheKeyboardChoosesAndThePaneFollows)
{
    openEditor();
    ASSERT_NE(openFromPanel(), nullptr);
    EditorCursorSettingPanel *dialog = cursorPanel();
    // The dialog's width includes a shadow margin on both sides, which is taken off before the
    // card is compared with its limit.
    EXPECT_LE(dialog->width() - 2 * DialogCard::shadowMargin(), EditorCursorSettingDialog::kMaxWidth);
    EXPECT_EQ(dialog->preview()->height(), EditorCursorSettingDialog::kPreviewHeight);
    for (const QString &row : {QStringLiteral("颜色"), QStringLiteral("粗细"), QStringLiteral("高度"),
                               QStringLiteral("端点"), QStringLiteral("闪烁")}) {
        // Without this check a missing row would pass, as the loop below would have nothing to
        // look at.
        ASSERT_FALSE(dialog->segments(row).isEmpty()) << row.toStdString();
        for (FocusableSegmentOption *option : dialog->segments(row)) EXPECT_EQ(option->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_EQ(dialog->segments(QStringLiteral("高度")).size(), 4);

    // One case per row, with the three keys that choose: Space, Return and Enter. The choices add
    // up, since nothing is reset between cases, and the summary after the loop depends on that.
    const struct {
        const char *row;
        int index;
        int key;
        std::function<bool(const EditorCaretSettings &)> caret;
    } cases[] = {
        {"粗细", 0, Qt::Key_Space, [](const EditorCaretSettings &c) { return c.width == 1.0; }},
        {"高度", 0, Qt::Key_Return, [](const EditorCaretSettings &c) { return c.heightScale == 0.5; }},
        {"端点", 2, Qt::Key_Enter, [](const EditorCaretSettings &c) { return c.radius == 0.5; }},
        {"颜色", 1, Qt::Key_Space, [this](const EditorCaretSettings &c) { return c.color == config->currentFontColor(); }},
        {"闪烁", 2, Qt::Key_Return, [](const EditorCaretSettings &c) { return c.blink == EditorCaretSettings::Blink::step; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // value() gives null for an index past the end, which the next check turns into a plain
        // failure instead of a crash.
        FocusableSegmentOption *option = cursorPanel()->segments(QString::fromUtf8(c.row)).value(c.index);
        ASSERT_NE(option, nullptr);
        {
            // The spy has its own scope, so it counts only what the letter key causes and is gone
            // before the key that does change the config.
            QSignalSpy changed(config.get(), &EditorConfigLogic::changed);
            keyAccepted(option, Qt::Key_A);
            EXPECT_EQ(changed.count(), 0) << "other keys choose nothing";
        }
        EXPECT_TRUE(keyAccepted(option, c.key));
        pump();
        EXPECT_TRUE(c.caret(paneCaret()));
        // The segment is fetched again because the pointer taken before the change need not be the
        // one now shown.
        EXPECT_TRUE(cursorPanel()->segments(QString::fromUtf8(c.row)).value(c.index)->isSelected());
    }
    // The summary names width, height and colour in that order: index 0 of the width row, height
    // scale 0.5 as 50%, and the body text's colour. The end shape and the blinking were changed
    // too but do not appear.
    EXPECT_EQ(config->editorCursorSummary(), QStringLiteral("细线 · 50% · 跟随正文"));

    // The selected segment again writes nothing.
    QSignalSpy changed(config.get(), &EditorConfigLogic::changed);
    keyAccepted(cursorPanel()->segments(QStringLiteral("粗细")).value(0), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 0);

    // Reset: enabled now; afterwards disabled, unfocusable and deaf to keys.
    FocusableFooterAction *reset = cursorPanel()->resetAction();
    ASSERT_TRUE(reset->isActionEnabled());
    EXPECT_TRUE(keyAccepted(reset, Qt::Key_Return));
    pump();
    EXPECT_TRUE(config->isEditorCursorConfigDefault());
    EXPECT_EQ(paneCaret(), EditorCaretSettings{});
    reset = cursorPanel()->resetAction();
    EXPECT_FALSE(reset->isActionEnabled());
    EXPECT_EQ(reset->focusPolicy(), Qt::NoFocus);
    keyAccepted(reset, Qt::Key_Return);
    // The spy was set up before the repeated choice, so the sum is 0 for that, 1 for the reset and
    // 0 for the key on the disabled action.
    EXPECT_EQ(changed.count(), 1) << "only the reset above was announced";

    // Escape closes the dialog; the panel row shows the summary.
    cursorPanel()->segments(QStringLiteral("粗细")).value(2)->setFocus();
    // Only the width departs from the defaults after the reset, so the row must later read bold,
    // 100% and system default.
    keyAccepted(cursorPanel()->segments(QStringLiteral("粗细")).value(2), Qt::Key_Space);
    pump();
    // The key goes to the focused segment, not to the dialog, so Escape has to find its way up
    // from there.
    QTest::keyClick(cursorPanel()->segments(QStringLiteral("粗细")).value(2), Qt::Key_Escape);
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(EditorCursorSettingDialog::kTag)));
    EXPECT_EQ(settingsPanel()->row<ArrowItem>(QStringLiteral("光标设置"))->value(), QStringLiteral("粗线 · 100% · 系统默认"));
}

TEST_F(CursorSettingDialogTest, TheCustomColourComesFromThePicker)
{
    openEditor();
    ASSERT_NE(openFromPanel(), nullptr);
    // A stored custom text alone leaves the reset action disabled.
    config->setEditorCursorCustomColor(QColor(0, 128, 0));
    // The mode is set explicitly after the colour, which leaves the stored colour as the only
    // difference from the defaults.
    config->setEditorCursorColorMode(EditorCursorColorMode::system);
    pump();
    EXPECT_FALSE(cursorPanel()->resetAction()->isActionEnabled());

    // Cancelling the picker changes nothing.
    click(cursorPanel()->segments(QStringLiteral("颜色")).value(2));
    advance(300);
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorCursorSettingDialog::kPickerTag)));
    // Escape goes to a field inside the upper dialog and must close that one alone; the settings
    // dialog is checked to be still showing.
    QTest::keyClick(inDialogs<QLineEdit>(QStringLiteral("hexField")), Qt::Key_Escape);
    advance(300);
    EXPECT_EQ(config->editorCursorColorMode(), EditorCursorColorMode::system);
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorCursorSettingDialog::kTag)));

    // Confirming stores the picked colour and the pane draws with it.
    click(cursorPanel()->segments(QStringLiteral("颜色")).value(2));
    advance(300);
    QLineEdit *hex = inDialogs<QLineEdit>(QStringLiteral("hexField"));
    ASSERT_NE(hex, nullptr);
    // The field's present text is selected so that the typed digits replace it.
    hex->selectAll();
    // The digits are alpha first: FF, then red FF, green 00 and blue 00. They are stored in lower
    // case as 0xffff0000 and drawn as QColor(255, 0, 0).
    QTest::keyClicks(hex, QStringLiteral("FFFF0000"));
    click(inDialogs<QAbstractButton>(QStringLiteral("colorConfirm")));
    advance(300);
    EXPECT_EQ(HiveUtil().getString(QStringLiteral("editorCursorColorValue")), QStringLiteral("0xffff0000"));
    EXPECT_EQ(config->editorCursorColorMode(), EditorCursorColorMode::custom);
    EXPECT_EQ(paneCaret().color, QColor(255, 0, 0));
    EXPECT_TRUE(cursorPanel()->segments(QStringLiteral("颜色")).value(2)->isSelected());
}

} // namespace
