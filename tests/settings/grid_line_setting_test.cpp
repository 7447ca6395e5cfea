// The grid-line block at the end of the settings panel over a real editor page: what it
// shows with the lines off and on, the pattern tiles sharing the width, colours added
// through the picker and removed through the right-click menu, and the keyboard.

#include "settings_fixture.h"

#include "pages/book/highlights/editor_highlight_underlay.h"
#include "pages/book/settings/grid_line_setting_widget.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>

using namespace settingstest;

namespace {

// Checks the grid-line controls against the config they write and the decorations the pane draws
// with. The block is taken from the rows of the settings panel, or built alone where its width
// matters, and shows its further controls only while the lines are enabled. The pointer to the
// block is kept through a test, but its options are rebuilt after a choice and have to be fetched
// again. Colours come from the picker, a dialog of its own, and leave through a context menu.
class GridLineSettingTest : public SettingsPanelTest {
protected:
    GridLineSettingWidget *openBlock()
    {
        EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
        if (!panel) return nullptr;
        // The block has no title to look for, so it is found by its type among the panel's rows.
        // Null means that the panel did not open or has no such row.
        for (QWidget *w : panel->rows())
            if (auto *block = dynamic_cast<GridLineSettingWidget *>(w)) return block;
        return nullptr;
    }
    static QStringList switchTitles(GridLineSettingWidget *block)
    {
        // Titles in the order of the rows, so a comparison also catches a switch in the wrong
        // place.
        QStringList titles;
        for (SwitchItem *s : block->switchRows()) titles << s->title();
        return titles;
    }
};

TEST_F(GridLineSettingTest, OffShowsOnlyTheSwitchAndOnShowsEveryControl)
{
    openEditor();
    GridLineSettingWidget *block = openBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(config->gridLineEnabled());
    EXPECT_EQ(switchTitles(block), QStringList{QStringLiteral("显示网格线")});
    EXPECT_TRUE(block->patternOptions().isEmpty());
    EXPECT_TRUE(block->colorOptions().isEmpty());
    EXPECT_EQ(block->switchRow(QStringLiteral("显示网格线"))->height(), GridLineSettingWidget::kSwitchRowHeight);

    click(block->switchRow(QStringLiteral("显示网格线"))->toggle());
    pump();
    EXPECT_TRUE(config->gridLineEnabled());
    // The stored value is read as well as the config, so a change kept only in memory fails here.
    EXPECT_TRUE(HiveUtil().getBool(QStringLiteral("gridLineEnabled")));
    EXPECT_EQ(switchTitles(block),
              (QStringList{QStringLiteral("显示网格线"), QStringLiteral("靠近文字底部"), QStringLiteral("线条加粗")}));
    // The sizes are asserted, not just expected, since later steps rely on these controls being
    // there.
    ASSERT_EQ(block->patternOptions().size(), 4);
    // "automatic", four presets, the add button.
    ASSERT_EQ(block->colorOptions().size(), 6);

    // The two other switches write their settings.
    click(block->switchRow(QStringLiteral("靠近文字底部"))->toggle());
    pump();
    EXPECT_EQ(config->gridLineAlignment(), GridLineAlignment::textBottom);
    click(block->switchRow(QStringLiteral("线条加粗"))->toggle());
    pump();
    EXPECT_TRUE(config->gridLineBold());
    // The width is read from the pane's decorations, so the bold setting has to get past the
    // config into what is drawn.
    EXPECT_EQ(paneView()->decorations()->settings().gridStrokeWidth, 1.75);

    // Off again: the values are kept, only the first switch shows.
    click(block->switchRow(QStringLiteral("显示网格线"))->toggle());
    pump();
    EXPECT_EQ(switchTitles(block), QStringList{QStringLiteral("显示网格线")});
    // Hiding the controls must not put their settings back; text bottom was chosen before the
    // lines were switched off.
    EXPECT_EQ(config->gridLineAlignment(), GridLineAlignment::textBottom);
}

TEST_F(GridLineSettingTest, PatternTilesShareTheWidth)
{
    openEditor();
    config->setGridLineEnabled(true);
    // The widths fit four tiles with three gaps of 6 between them: (250 - 18) / 4 = 58 and (218 -
    // 18) / 4 = 50 come out even, while (300 - 18) / 4 = 70.5 is rounded down to 70.
    const struct {
        int width;
        int tile;
    } cases[] = {{250, 58}, {300, 70}, {218, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(GridLineSettingWidget::patternOptionWidth(c.width), c.tile);
        // A block of its own can be given any width, which the one inside the panel cannot. It
        // shares the config, where the lines were enabled above, so the tiles exist.
        GridLineSettingWidget block(config);
        block.resize(c.width, block.sizeHint().height());
        block.show();
        pump();
        const auto tiles = block.patternOptions();
        ASSERT_EQ(tiles.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tiles[i]->width(), c.tile);
            EXPECT_EQ(tiles[i]->height(), GridLineSettingWidget::kPatternRowHeight);
            // QRect::right() is the last column inside the tile, one less than x plus width, so
            // another 1 is taken off to get the free space between two tiles.
            if (i > 0) EXPECT_EQ(tiles[i]->x() - tiles[i - 1]->geometry().right() - 1, GridLineSettingWidget::kPatternGap);
        }
        // Rounding down may leave a rest at the right but must not push the last tile out: at 300
        // the tiles end at 4 * 70 + 18 = 298.
        EXPECT_LE(tiles[3]->geometry().right() + 1, c.width);
    }
}

TEST_F(GridLineSettingTest, TheKeyboardChoosesPatternsAndColours)
{
    openEditor();
    // Enabled before the block is opened, as patterns and colours are absent while the lines are
    // off.
    config->setGridLineEnabled(true);
    GridLineSettingWidget *block = openBlock();
    ASSERT_NE(block, nullptr);
    // Every option takes focus from Tab.
    QList<QWidget *> options;
    // Patterns first, then colours: this is the order in which Tab is expected to reach them.
    for (FocusableOption *o : block->patternOptions()) options << o;
    for (FocusableOption *o : block->colorOptions()) options << o;
    // Tab follows the focus chain: every option is a tab stop on it, in order.
    QList<QWidget *> stops;
    // The chain is a ring, so the walk starts after the first option and ends on coming back to
    // it. It also holds widgets that Tab passes over, which are dropped by focus policy,
    // visibility and enabled state.
    for (QWidget *w = options.first()->nextInFocusChain(); w && w != options.first(); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) stops << w;
    // The walk left out its own starting point, which is put back at the front.
    stops.prepend(options.first());
    QList<QWidget *> reached;
    for (QWidget *w : stops)
        if (options.contains(w)) reached << w;
    // Comparing whole lists catches an option that Tab cannot reach as well as two in the wrong
    // order.
    EXPECT_EQ(reached, options);

    // Colour index 0 is "automatic", so the presets are shifted by one: index 2 is the preset at
    // position 1.
    const struct {
        const char *name;
        bool pattern;
        int index;
        int key;
        std::function<bool()> stored;
    } cases[] = {
        {"dotted by Space", true, 3, Qt::Key_Space, [this] { return config->gridLinePattern() == GridLinePattern::dotted; }},
        {"solid by Enter", true, 0, Qt::Key_Return, [this] { return config->gridLinePattern() == GridLinePattern::solid; }},
        {"浅灰 by Enter", false, 2, Qt::Key_Enter,
         [this] { return config->gridLineColorValue() == EditorConfigLogic::gridLinePresets()[1]; }},
        {"automatic by Space", false, 0, Qt::Key_Space, [this] { return config->gridLineColorValue() == QStringLiteral("automatic"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FocusableOption *option = (c.pattern ? block->patternOptions() : block->colorOptions()).value(c.index);
        ASSERT_NE(option, nullptr);
        // Focus is given before the choice, because the check after the rebuild is whether the new
        // option has it.
        option->setFocus();
        {
            QSignalSpy changed(config.get(), &EditorConfigLogic::changed);
            EXPECT_TRUE(keyPassesOn(option, Qt::Key_B));
            EXPECT_EQ(changed.count(), 0) << "other keys choose nothing";
        }
        EXPECT_TRUE(sendKey(option, c.key));
        pump();
        EXPECT_TRUE(c.stored());
        // Choosing rebuilds the options, so the earlier pointer must not be used from here on.
        FocusableOption *after = (c.pattern ? block->patternOptions() : block->colorOptions()).value(c.index);
        EXPECT_TRUE(after->isSelected());
        EXPECT_TRUE(after->hasFocus()) << "focus stays on the option across the rebuild";
        EXPECT_EQ(after->currentBorderColor(), QColor::fromRgba(0xFF0099FF));
        EXPECT_EQ(after->currentBorderWidth(), 1.5);
    }
    // Solid was the last pattern chosen, after dotted; the colour choices that followed must not
    // have changed it in the pane.
    EXPECT_EQ(paneView()->decorations()->settings().gridPattern, GridLinePattern::solid);
}

TEST_F(GridLineSettingTest, CustomColoursAreAddedInLowerCaseAndRemovedByTheMenu)
{
    openEditor();
    config->setGridLineEnabled(true);
    GridLineSettingWidget *block = openBlock();
    ASSERT_NE(block, nullptr);

    // The colour of the preset "浅灰" picked in the picker is a custom colour of its own.
    click(block->colorOptions().last());
    // The last colour option is the add button, which opens the picker.
    advance(300);
    QLineEdit *hex = inDialogs<QLineEdit>(QStringLiteral("hexField"));
    ASSERT_NE(hex, nullptr);
    hex->selectAll();
    // Alpha comes first: 80 is the alpha and CC each of the three colour parts. Typed in capitals,
    // the value is stored as 0x80cccccc.
    QTest::keyClicks(hex, QStringLiteral("80CCCCCC"));
    click(inDialogs<QAbstractButton>(QStringLiteral("colorConfirm")));
    advance(300);
    EXPECT_EQ(config->diyGridLineColorList(), QStringList{QStringLiteral("0x80cccccc")});
    EXPECT_EQ(config->gridLineColorValue(), QStringLiteral("0x80cccccc"));
    auto options = block->colorOptions();
    // Six options and one custom colour make seven. The new one stands after "automatic" and the
    // four presets, at index 5, and the add button moves to index 6.
    ASSERT_EQ(options.size(), 7);
    EXPECT_FALSE(options[2]->isSelected()) << "the preset is selected only by its own text";
    EXPECT_TRUE(options[5]->isSelected());
    EXPECT_EQ(options[5]->params().accessibleLabel, QStringLiteral("自定义颜色1"));

    // Removing the selected custom colour selects "automatic" again.
    click(options[5], options[5]->rect().center(), Qt::RightButton);
    pump();
    // The right click only opens the menu; the events are pumped first so that there is a row to
    // choose.
    chooseMenuRow();
    EXPECT_TRUE(config->diyGridLineColorList().isEmpty());
    EXPECT_EQ(config->gridLineColorValue(), QStringLiteral("automatic"));
    EXPECT_TRUE(block->colorOptions().first()->isSelected());

    // With six custom colours the add button only says so.
    for (int i = 0; i < 6; ++i) config->addDiyGridLineColor(QColor(10 * i, 20, 30, 128));
    // The red part runs from 0 to 50 in steps of 10, so the six colours all differ and none can be
    // taken for a repeat.
    pump();
    click(block->colorOptions().last());
    pump();
    // The click went to the last option again, so the add button is still there at the limit and
    // answers with a message.
    EXPECT_TRUE(toastShows(QStringLiteral("自定义网格线颜色达到上限")));
    EXPECT_EQ(config->diyGridLineColorList().size(), 6);
    // The settings panel may be among the open dialogs, so the picker is recognised by its hex
    // field and not by the number of dialogs.
    for (const DialogHandle &h : DialogLayer::dialogs())
        EXPECT_EQ(h.content() ? h.content()->findChild<QLineEdit *>(QStringLiteral("hexField")) : nullptr, nullptr)
            << "no picker opened";
}

TEST_F(GridLineSettingTest, CheckMarksContrastWithTheirColour)
{
    // Light colours get the dark mark and dark ones the white mark; the brand blue counts as dark.
    const struct {
        const char *name;
        QString value;
        QRgb mark;
    } cases[] = {
        {"浅灰", EditorConfigLogic::gridLinePresets()[1], 0xFF333333u},
        {"深灰", EditorConfigLogic::gridLinePresets()[0], 0xFFFFFFFFu},
        {"white", QStringLiteral("0xffffffff"), 0xFF333333u},
        {"brand blue", QStringLiteral("0xff0099ff"), 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        const QColor colour = QColor::fromRgba(*EditorHighlightColors::parseColorInt(c.value));
        EXPECT_EQ(option_controls::checkMarkColor(colour).rgba(), c.mark) << c.name;
    }
    // Over a dark container a half-transparent light grey blends dark: the mark is white.
    const QColor light = QColor::fromRgba(0x80CCCCCCu);
    EXPECT_EQ(option_controls::checkMarkColor(option_controls::blend(light, QColor(0x20, 0x20, 0x20))).rgba(),
              0xFFFFFFFFu);
}

} // namespace
