// The writing-aid dialog opened from the settings panel over a real editor page: the
// mode fields open their lists from the keyboard, the colour choices follow their
// modes, custom colours come from the picker and go through the right-click menu, and
// the seventh colour is refused before any picker opens.

#include "settings_fixture.h"

#include "pages/book/settings/editor_highlight_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>

using namespace settingstest;

namespace {

// Drives the dialog with key presses and clicks, then reads the outcome from two sides: the shared
// config and the widgets on show. Where a test needs colour options at once, it sets their mode in
// config before opening the dialog through the panel. Colour options are rebuilt after a change,
// so widgets are looked up again instead of being kept. pump and advance let an action finish in
// virtual time before its result is read.
class HighlightSettingDialogTest : public SettingsPanelTest {
protected:
    // Looks the dialog up by tag on each call and gives null when the handle has no content or
    // content of another type. Callers that dereference it rely on an earlier ASSERT_NE on
    // openFromPanel.
    static EditorHighlightPanel *dialog()
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(EditorHighlightDialog::kTag));
        return handle.content() ? dynamic_cast<EditorHighlightPanel *>(handle.content()) : nullptr;
    }
    EditorHighlightPanel *openFromPanel()
    {
        EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
        if (!panel) return nullptr;
        click(panel->row<ArrowItem>(QStringLiteral("正文高亮")));
        pump();
        advance(300);
        return dialog();
    }
    // Picks `hex` (eight digits) in the open colour picker and confirms.
    void pickColour(const QString &hex)
    {
        // A failed ASSERT leaves just this helper, not the calling test, so the caller's later
        // checks still run.
        QLineEdit *field = inDialogs<QLineEdit>(QStringLiteral("hexField"));
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, hex);
        click(inDialogs<QAbstractButton>(QStringLiteral("colorConfirm")));
        advance(300);
    }
};

TEST_F(HighlightSettingDialogTest, ModesOpenTheirListsFromTheKeyboardAndTheRowShowsTheSummary)
{
    openEditor();
    // Index 0 makes the last case below, which picks row 3, a real change.
    config->setCharacterHighlightModeIndex(0);
    ASSERT_NE(openFromPanel(), nullptr);
    const int windowHeight = DialogLayer::host()->height();
    // The height follows the window within limits: 300 still gives 320, and 1000 gives 520. The
    // width is kWidth unless the host less 32 is narrower.
    EXPECT_EQ(dialog()->cardRect().height(), EditorHighlightDialog::panelHeight(windowHeight));
    EXPECT_EQ(dialog()->cardRect().width(), std::min(EditorHighlightDialog::kWidth, DialogLayer::host()->width() - 32));
    EXPECT_EQ(EditorHighlightDialog::panelHeight(300), 320);
    EXPECT_EQ(EditorHighlightDialog::panelHeight(1000), 520);
    // The colour choices are hidden while their modes are off.
    EXPECT_TRUE(dialog()->colorOptions(QStringLiteral("高亮颜色")).isEmpty());
    EXPECT_TRUE(dialog()->colorOptions(QStringLiteral("对白颜色")).isEmpty());

    // row is the position in the opened list and also the index the selector must report
    // afterwards. The keys differ per case, so Down, Return, Space and Enter are all tried as
    // opening keys.
    const struct {
        const char *label;
        const char *tag;
        int key;
        int row;
        std::function<bool()> stored;
    } cases[] = {
        {"码字聚焦", "editor-highlight-focus-mode", Qt::Key_Down, 3,
         [this] { return config->editorFocusMode() == EditorFocusMode::sentence; }},
        {"编辑行高亮", "editor-highlight-line-mode", Qt::Key_Return, 2,
         [this] { return config->editorLineHighlightMode() == EditorLineHighlightMode::textLine; }},
        {"人物对白高亮", "editor-highlight-dialogue-mode", Qt::Key_Space, 1,
         [this] { return config->editorDialogueHighlightMode() == EditorDialogueHighlightMode::content; }},
        {"角色名字高亮", "editor-highlight-character-mode", Qt::Key_Enter, 3,
         [this] { return config->characterHighlightModeIndex() == 3; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        HighlightModeSelector *selector = dialog()->modeSelector(QString::fromUtf8(c.label));
        ASSERT_NE(selector, nullptr);
        selector->field()->setFocus();
        // The letter is sent while the list is still closed; after the opening key it could not
        // show that a letter leaves the list shut.
        EXPECT_TRUE(keyPassesOn(selector->field(), Qt::Key_A));
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(c.tag)));
        EXPECT_TRUE(sendKey(selector->field(), c.key));
        pump();
        ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(c.tag)));
        // The spy starts once the list is open, so it counts signals from the selection alone.
        QSignalSpy revisions(config.get(), &EditorConfigLogic::highlightRevisionChanged);
        openList()->select(c.row);
        pump();
        advance(300);
        EXPECT_TRUE(c.stored());
        // Three modes must raise the signal exactly once per choice; the character mode's count is
        // not checked, just its stored index.
        if (QString::fromUtf8(c.label) != QStringLiteral("角色名字高亮")) EXPECT_EQ(revisions.count(), 1);
        EXPECT_EQ(dialog()->modeSelector(QString::fromUtf8(c.label))->selectedIndex(), c.row);
    }
    // Both colour choices show now, each with "automatic" selected.
    for (const QString &caption : {QStringLiteral("高亮颜色"), QStringLiteral("对白颜色")}) {
        const auto options = dialog()->colorOptions(caption);
        // One automatic option, five presets and the add option make 7, as there are no custom
        // colours yet.
        ASSERT_EQ(options.size(), 1 + 5 + 1) << caption.toStdString();
        EXPECT_TRUE(options.first()->isSelected());
        EXPECT_EQ(options.first()->params().accessibleLabel, QStringLiteral("自动颜色"));
        EXPECT_EQ(options.last()->params().accessibleLabel, QStringLiteral("添加自定义颜色"));
    }

    // Escape closes; the row reads the new summary.
    QTest::keyClick(dialog()->modeSelector(QStringLiteral("码字聚焦"))->field(), Qt::Key_Escape);
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(EditorHighlightDialog::kTag)));
    // The loop left all four modes on rows other than 0, hence the 4. The row belongs to the
    // settings panel, which outlives the dialog.
    EXPECT_EQ(settingsPanel()->row<ArrowItem>(QStringLiteral("正文高亮"))->value(), QStringLiteral("4 项已开启"));
}

TEST_F(HighlightSettingDialogTest, ColoursComeFromThePickerAndTheMenuAndStopAtSix)
{
    openEditor();
    config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
    ASSERT_NE(openFromPanel(), nullptr);
    const QString caption = QStringLiteral("高亮颜色");

    // Tab walks through every colour option; Space chooses a preset.
    QList<FocusableOption *> options = dialog()->colorOptions(caption);
    ASSERT_EQ(options.size(), 7);
    // Tab follows the focus chain: every option is a tab stop on it, in order.
    QList<FocusableOption *> reached;
    // The focus chain is a ring, so the walk stops on returning to the first option, which is why
    // that one is prepended afterwards. Widgets that are not options, or that Tab cannot land on,
    // are passed over. Comparing the two lists checks order as well as presence.
    for (QWidget *w = options.first()->nextInFocusChain(); w && w != options.first(); w = w->nextInFocusChain())
        if (auto *o = dynamic_cast<FocusableOption *>(w); o && options.contains(o) && (w->focusPolicy() & Qt::TabFocus))
            reached << o;
    reached.prepend(options.first());
    EXPECT_EQ(reached, options);
    {
        QSignalSpy revisions(config.get(), &EditorConfigLogic::highlightRevisionChanged);
        // Index 0 is automatic, so options[2] is presets()[1].
        options[2]->setFocus();
        EXPECT_TRUE(sendKey(options[2], Qt::Key_Space));
        pump();
        EXPECT_EQ(config->editorLineHighlightColorValue(), EditorHighlightColors::presets()[1]);
        EXPECT_EQ(revisions.count(), 1);
        EXPECT_TRUE(dialog()->colorOptions(caption)[2]->isSelected());
        EXPECT_TRUE(dialog()->colorOptions(caption)[2]->hasFocus()) << "focus stays across the rebuild";
    }

    // Picking a preset's colour selects the preset and adds nothing.
    click(dialog()->colorOptions(caption).last());
    advance(300);
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorHighlightDialog::kLinePickerTag)));
    // Stored colours look like 0xff667788, while the picker takes eight bare digits; mid(2) drops
    // the 0x.
    const QString preset = EditorHighlightColors::presets()[3];
    pickColour(preset.mid(2));
    EXPECT_EQ(config->editorLineHighlightColorValue(), preset);
    EXPECT_TRUE(config->diyEditorLineHighlightColorList().isEmpty());

    // Six custom colours through the picker; the panel lists them in order.
    const QStringList hexes = {QStringLiteral("FF112233"), QStringLiteral("FF223344"), QStringLiteral("FF334455"),
                               QStringLiteral("FF445566"), QStringLiteral("FF556677"), QStringLiteral("FF667788")};
    for (const QString &hex : hexes) {
        click(dialog()->colorOptions(caption).last());
        advance(300);
        pickColour(hex);
    }
    ASSERT_EQ(config->diyEditorLineHighlightColorList().size(), 6);
    EXPECT_EQ(config->editorLineHighlightColorValue(), QStringLiteral("0xff667788"));
    options = dialog()->colorOptions(caption);
    // Thirteen options: automatic at 0, presets at 1 to 5, custom colours at 6 to 11, the add
    // option at 12.
    ASSERT_EQ(options.size(), 1 + 5 + 6 + 1);
    EXPECT_EQ(options[6]->params().accessibleLabel, QStringLiteral("自定义颜色1"));

    // The seventh is refused without a picker.
    click(options.last());
    pump();
    EXPECT_TRUE(toastShows(QStringLiteral("自定义编辑行颜色达到上限")));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(EditorHighlightDialog::kLinePickerTag)));

    // A right click on a preset offers nothing; on the selected custom colour it removes
    // it and "automatic" is selected again.
    const int dialogsBefore = int(DialogLayer::dialogs().size());
    click(options[1], options[1]->rect().center(), Qt::RightButton);
    pump();
    // The highlight dialog itself is among the open dialogs, so the count is compared with the
    // earlier one and not with zero.
    EXPECT_EQ(DialogLayer::dialogs().size(), dialogsBefore);
    options = dialog()->colorOptions(caption);
    // Index 11 is 1 + 5 + 5, the sixth custom colour, selected because it was picked last.
    click(options[11], options[11]->rect().center(), Qt::RightButton);
    pump();
    chooseMenuRow();
    EXPECT_EQ(config->diyEditorLineHighlightColorList().size(), 5);
    EXPECT_EQ(config->editorLineHighlightColorValue(), QStringLiteral("automatic"));
    EXPECT_TRUE(dialog()->colorOptions(caption).first()->isSelected());

    // Switching the band off hides its colours; on again, they come back as they were.
    config->setEditorLineHighlightColorValue(QStringLiteral("0xff112233"));
    // The mode is changed directly in config, so the open dialog has to follow without any input
    // of its own.
    config->setEditorLineHighlightMode(EditorLineHighlightMode::off);
    pump();
    EXPECT_TRUE(dialog()->colorOptions(caption).isEmpty());
    config->setEditorLineHighlightMode(EditorLineHighlightMode::textLine);
    pump();
    // Index 6 is the first custom colour, 0xff112233, selected just before the mode went off.
    EXPECT_TRUE(dialog()->colorOptions(caption)[6]->isSelected());
}

TEST_F(HighlightSettingDialogTest, DialogueColoursHaveTheirOwnPickerAndLimit)
{
    openEditor();
    config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::contentAndSymbols);
    ASSERT_NE(openFromPanel(), nullptr);
    const QString caption = QStringLiteral("对白颜色");
    click(dialog()->colorOptions(caption).last());
    advance(300);
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorHighlightDialog::kDialoguePickerTag)));
    pickColour(QStringLiteral("FFAB0000"));
    EXPECT_EQ(config->diyEditorDialogueHighlightColorList(), QStringList{QStringLiteral("0xffab0000")});
    EXPECT_EQ(config->editorDialogueHighlightColorValue(), QStringLiteral("0xffab0000"));
    // Reds of 20, 40, 60, 80 and 100 give five distinct colours, six with the picked one. They
    // bypass the picker, so the pump lets the dialog take them in before its add option is looked
    // up.
    for (int i = 1; i < 6; ++i) config->addDiyEditorDialogueHighlightColor(QColor(i * 20, 10, 10));
    pump();
    click(dialog()->colorOptions(caption).last());
    pump();
    EXPECT_TRUE(toastShows(QStringLiteral("自定义对白颜色达到上限")));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(EditorHighlightDialog::kDialoguePickerTag)));
    EXPECT_TRUE(config->diyEditorLineHighlightColorList().isEmpty()) << "the lists are separate";
}

} // namespace
