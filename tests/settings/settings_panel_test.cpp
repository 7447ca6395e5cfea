// The editor settings panel in the side bar of a real editor page: each top-bar tile
// opens its section, every change is stored and reaches the open pane, and the rows
// that need more than a setter (fee, custom colours, chapter split, sounds, the idle
// reminder, the cloud row) behave as the author expects.

#include "settings_fixture.h"

#include "pages/book/settings/grid_line_setting_widget.h"

using namespace settingstest;

namespace {

// Adds helpers that reduce the panel and the store to plain values. rowTitles makes the rows
// comparable as one list of strings, while storedInt and storedBool ask the key-value store
// itself, so a test can tell a stored change from one that only config holds.
class SettingsPanel : public SettingsPanelTest {
protected:
    // Tries the known row types in turn and takes the title from the first cast that fits. A
    // widget of another type becomes "—" instead of being skipped, so the list keeps one entry per
    // row and both the number and the order of rows can be compared.
    static QStringList rowTitles(EditorSettingWidget *panel)
    {
        QStringList titles;
        for (QWidget *w : panel->rows()) {
            if (auto *a = dynamic_cast<ArrowItem *>(w)) titles << a->title();
            else if (auto *s = dynamic_cast<SwitchItem *>(w)) titles << s->title();
            else if (auto *d = dynamic_cast<DropdownSelectorItem *>(w)) titles << d->title();
            else if (auto *sl = dynamic_cast<SliderItem *>(w)) titles << sl->title();
            else if (auto *c = dynamic_cast<ColorSelectorItem *>(w)) titles << c->params().title;
            else if (auto *i = dynamic_cast<ImageSelectorItem *>(w)) titles << i->params().title;
            else if (auto *ci = dynamic_cast<CloudImageSelectorItem *>(w)) titles << ci->params().title;
            else if (dynamic_cast<EditorChromeModeSelectorItem *>(w)) titles << QStringLiteral("界面样式");
            else if (dynamic_cast<GridLineSettingWidget *>(w)) titles << QStringLiteral("网格线");
            else titles << QStringLiteral("—");
        }
        return titles;
    }
    // Returns -1 when the key is missing and also when the value is stored under another type than
    // qint64, so a check for 19 fails in both cases.
    static qint64 storedInt(const char *key)
    {
        const auto v = HiveUtil().value(QString::fromLatin1(key));
        const auto *i = v ? std::get_if<qint64>(&v->storage()) : nullptr;
        return i ? *i : -1;
    }
    // A missing key, a value of another type and a stored false all read as false here.
    static bool storedBool(const char *key)
    {
        const auto v = HiveUtil().value(QString::fromLatin1(key));
        const auto *b = v ? std::get_if<bool>(&v->storage()) : nullptr;
        return b && *b;
    }
};

TEST_F(SettingsPanel, EachTileOpensItsSectionAndTheCloseButtonClosesIt)
{
    openEditor();
    struct Case {
        EditorTopBarWidget::Tile tile;
        QString title;
        QStringList rows;
    };
    // The lists are complete, in order, and hold for the starting configuration. With the sound
    // switch off there are no rows for the sound set and volume, with nobody logged in there is no
    // cloud background row, and outside transparent mode the second theme row is 界面清晰度. Changing
    // one of those defaults changes the expected lists.
    const Case cases[] = {
        {EditorTopBarWidget::font, QStringLiteral("字体"),
         {QStringLiteral("字体加粗"), QStringLiteral("字体设置"), QStringLiteral("字体管理"), QStringLiteral("字体大小"),
          QStringLiteral("光标设置"), QStringLiteral("行间距设置"), QStringLiteral("字间距设置")}},
        {EditorTopBarWidget::layout, QStringLiteral("排版"),
         {QStringLiteral("段落缩进"), QStringLiteral("去除多余空格"), QStringLiteral("标点符号补全"),
          QStringLiteral("正文自动滚动"), QStringLiteral("段落间隔行数"), QStringLiteral("正文左右边距"),
          QStringLiteral("正文底部间距")}},
        {EditorTopBarWidget::theme, QStringLiteral("主题"),
         {QStringLiteral("界面样式"), QStringLiteral("界面清晰度"), QStringLiteral("字体颜色（自定义颜色最多6个，可右键删除）"),
          QStringLiteral("纯色背景"), QStringLiteral("官方默认背景"), QStringLiteral("本地背景（最多3个，右键删除）")}},
        {EditorTopBarWidget::more, QStringLiteral("更多"),
         {QStringLiteral("宠物小院"), QStringLiteral("章节拆分"), QStringLiteral("—"), QStringLiteral("预估稿费"),
          QStringLiteral("章节内容定位"), QStringLiteral("—"), QStringLiteral("码字特效"), QStringLiteral("屏幕常亮"),
          QStringLiteral("摸鱼提醒"), QStringLiteral("实时码字速度"), QStringLiteral("今日码字计划"),
          QStringLiteral("章节字数、稿费"), QStringLiteral("显示系统时间"), QStringLiteral("隐藏底部信息栏"),
          QStringLiteral("书籍目录自动定位"), QStringLiteral("码字音效"), QStringLiteral("—"), QStringLiteral("正文高亮"),
          QStringLiteral("—"), QStringLiteral("网格线")}},
    };
    for (const Case &c : cases) {
        // The loop does not close the panel between tiles, so each pass after the first also
        // checks a change from one section to the next. A null panel has to end the test here
        // because rowTitles dereferences it.
        EditorSettingWidget *panel = openPanel(c.tile);
        ASSERT_NE(panel, nullptr) << c.title.toStdString();
        EXPECT_EQ(sidebarView()->panelTitle(), c.title);
        EXPECT_EQ(rowTitles(panel), c.rows) << c.title.toStdString();
        EXPECT_TRUE(panel->isVisible());
    }
    click(settingsPanel()->closeButton());
    pump();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    // settingsPanel() is expected to be null both when no panel is open and, below, when the side
    // bar shows a different one.
    EXPECT_EQ(settingsPanel(), nullptr);
    // Another panel shows its own frame in the same place.
    sidebar()->togglePanel(FeaturePanelType::reference);
    pump();
    EXPECT_EQ(settingsPanel(), nullptr);
    EXPECT_EQ(sidebarView()->panelTitle(), QStringLiteral("写作参考"));
}

// Follows a change through its stages: the row in the panel, the value in config, the key in the
// store and the settings of the pane that is already open.
TEST_F(SettingsPanel, ChangesAreStoredAndReachTheOpenPane)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::font);
    ASSERT_NE(panel, nullptr);
    // The field is fetched once, before any change, and read again after each one. The checks
    // therefore need the open field itself to take on the new font; a newly built field would not
    // satisfy them.
    EditorTextField *field = paneView()->bodyField();
    const int sizeBefore = field->settings().contentFont().pixelSize();

    // Three different numbers belong to this choice: index 19 is what config and the store hold,
    // "20" is the text the row shows, and 30 is the pixel size the pane ends up with.
    choose(panel->row<DropdownSelectorItem>(QStringLiteral("字体大小")), 19); // "20"
    EXPECT_EQ(config->fontSizeIndex(), 19);
    EXPECT_EQ(storedInt("fontSizeIndex"), 19);
    EXPECT_EQ(field->settings().contentFont().pixelSize(), 30);
    EXPECT_NE(field->settings().contentFont().pixelSize(), sizeBefore);
    // The row is looked up again instead of being kept in a variable, so the check reads the
    // widget that the panel holds after the change.
    EXPECT_EQ(panel->row<DropdownSelectorItem>(QStringLiteral("字体大小"))->selectedText(), QStringLiteral("20"));

    click(panel->row<SwitchItem>(QStringLiteral("字体加粗"))->toggle());
    pump();
    EXPECT_TRUE(config->isChapterFontBold());
    EXPECT_TRUE(panel->row<SwitchItem>(QStringLiteral("字体加粗"))->value());
    // The default face's own bold face (700), not a weight between its faces.
    EXPECT_EQ(field->settings().contentFont().weight(), QFont::Bold);

    // The font list: the chosen font is stored and the pane's text follows it.
    DropdownSelectorItem *fonts = panel->row<DropdownSelectorItem>(QStringLiteral("字体设置"));
    // Only the first two entries are compared, which leaves the rest of the font list open. The
    // order matters because the choice below is made by index: 1 is 霞鹜文楷.
    EXPECT_EQ(fonts->options().mid(0, 2), (QStringList{QStringLiteral("默认字体"), QStringLiteral("霞鹜文楷")}));
    // Read before the choice, because the later check only asks that the layout revision has
    // grown, not that it has a certain value.
    const int revision = config->editorTextLayoutRevision();
    choose(fonts, 1);
    // These two checks wait for a condition instead of relying on a single pump, so it does not
    // matter when exactly the family and the revision change after the choice.
    EXPECT_TRUE(pump([&] { return ThemeUtil::customFontFamily() == QStringLiteral("LXGWWenKai"); }));
    EXPECT_TRUE(pump([&] { return config->editorTextLayoutRevision() > revision; }));
    EXPECT_EQ(panel->row<DropdownSelectorItem>(QStringLiteral("字体设置"))->selectedText(), QStringLiteral("霞鹜文楷"));
    // Choosing a listed font does not count as an import, so the manager row still shows zero.
    EXPECT_EQ(panel->row<ArrowItem>(QStringLiteral("字体管理"))->value(), QStringLiteral("导入 0"));

    // Layout: the bottom margin's option texts, and a change that reaches the pane.
    panel = openPanel(EditorTopBarWidget::layout);
    DropdownSelectorItem *bottom = panel->row<DropdownSelectorItem>(QStringLiteral("正文底部间距"));
    // The options are percentages from 0 to 80, so there are 81 and the index equals the
    // percentage: index 7 reads "7%". Two of them carry a name instead, 0 for the bottom and 50
    // for the middle of the editor. The size is asserted first because index 80 is read below.
    ASSERT_EQ(bottom->options().size(), 81);
    EXPECT_EQ(bottom->options()[0], QStringLiteral("编辑器底部"));
    EXPECT_EQ(bottom->options()[50], QStringLiteral("编辑器中间"));
    EXPECT_EQ(bottom->options()[80], QStringLiteral("80%"));
    EXPECT_EQ(bottom->options()[7], QStringLiteral("7%"));
    EXPECT_EQ(panel->row<DropdownSelectorItem>(QStringLiteral("段落间隔行数"))->options().first(), QStringLiteral("不限"));
    // The starting value is read, not assumed, and everything after the click is compared with its
    // opposite, so the test holds whichever way the default is set.
    const bool indentBefore = config->isFormatIntent();
    EXPECT_EQ(panel->row<SwitchItem>(QStringLiteral("段落缩进"))->value(), indentBefore);
    click(panel->row<SwitchItem>(QStringLiteral("段落缩进"))->toggle());
    pump();
    EXPECT_EQ(config->isFormatIntent(), !indentBefore);
    EXPECT_EQ(storedBool("isFormatIntent"), !indentBefore);
    EXPECT_EQ(tab()->settings().isFormatIntent, !indentBefore);
    EXPECT_EQ(panel->row<SwitchItem>(QStringLiteral("段落缩进"))->value(), !indentBefore);
}

TEST_F(SettingsPanel, FeeIsEnteredWithTwoDecimalsWithinItsRange)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
    ArrowItem *fee = panel->row<ArrowItem>(QStringLiteral("预估稿费"));
    EXPECT_EQ(fee->value(), QStringLiteral("未设置"));

    struct Step {
        QString typed;
        QString shown;
        QString toast;
    };
    // The steps build on each other. 12.5 is accepted and padded to "12.50", and 1000 is accepted
    // as the upper limit itself. 1000.01 is just above it, so the range message appears and the
    // row keeps "1000.00". A lone point is no number and gets the format message, again with the
    // old value kept.
    const Step steps[] = {
        {QStringLiteral("12.5"), QStringLiteral("12.50"), {}},
        {QStringLiteral("1000"), QStringLiteral("1000.00"), {}},
        {QStringLiteral("1000.01"), QStringLiteral("1000.00"), EditorSettingLogic::feeRangeText()},
        {QStringLiteral("."), QStringLiteral("1000.00"), EditorSettingLogic::feeFormatText()},
    };
    for (const Step &s : steps) {
        // The dialog is opened afresh for each step, because a refused entry closes it just as an
        // accepted one does; the null check at the end of the loop holds for both.
        click(panel->row<ArrowItem>(QStringLiteral("预估稿费")));
        pump();
        ASSERT_NE(openField(), nullptr) << s.typed.toStdString();
        confirmField(s.typed);
        if (!s.toast.isEmpty()) {
            EXPECT_TRUE(toastShows(s.toast)) << s.typed.toStdString();
        }
        EXPECT_EQ(panel->row<ArrowItem>(QStringLiteral("预估稿费"))->value(), s.shown) << s.typed.toStdString();
        EXPECT_EQ(openField(), nullptr);
    }
    // The row shows rounded text, so the number in config is checked as well: neither refused
    // entry has altered it.
    EXPECT_DOUBLE_EQ(config->feePer1kWords(), 1000.0);
    // The dialog opens on the current fee; Escape closes it unchanged.
    click(panel->row<ArrowItem>(QStringLiteral("预估稿费")));
    pump();
    ASSERT_NE(openField(), nullptr);
    EXPECT_EQ(openField()->text(), QStringLiteral("1000.00"));
    QTest::keyClick(openField(), Qt::Key_Escape);
    pump();
    // Time is moved on after Escape so that a dialog still on its way out is gone before the field
    // is looked up.
    advance(300);
    EXPECT_EQ(openField(), nullptr);
    EXPECT_DOUBLE_EQ(config->feePer1kWords(), 1000.0);
}

TEST_F(SettingsPanel, CustomFontColoursStopAtSixAndRemovalKeepsTheChoice)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::theme);
    // A lambda and not a pointer, so that each use finds the row as it is at that moment, after
    // colours have been added or removed.
    auto colors = [&] { return panel->row<ColorSelectorItem>(QStringLiteral("字体颜色（自定义颜色最多6个，可右键删除）")); };
    // The colours are added through the logic directly, without the picker. Red runs 0, 10, 20 up
    // to 50, so all six differ and a colour can be recognised after its index has moved.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(EditorSettingLogic::addDiyFontColor(*config, QColor(10 * i, 20, 30)));
    pump();
    // Group 1 holds the custom colours and one cell for adding, hence 7 cells for six colours.
    // Group 0 holds the presets.
    EXPECT_EQ(colors()->cellCount(1), 7);
    EXPECT_TRUE(config->isFontUseDIYColor());
    // fontColorIndex counts within the custom list or within the presets, depending on
    // isFontUseDIYColor. The row has a separate selection for each group, and -1 means that
    // nothing in that group is selected.
    EXPECT_EQ(config->fontColorIndex(), 5);
    EXPECT_EQ(colors()->params().customSelected, 5);
    EXPECT_EQ(colors()->params().selected, -1);

    // A seventh is refused before the picker opens.
    click(colors(), colors()->cellRect({1, -1}).center());
    pump();
    EXPECT_TRUE(toastShows(EditorSettingLogic::limitText()));
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("editor-font-color-picker")));
    EXPECT_FALSE(EditorSettingLogic::addDiyFontColor(*config, Qt::red));
    EXPECT_EQ(config->diyFontColorList().size(), 6);

    // Removing one before the selected colour keeps that colour selected.
    const QString selectedColour = config->diyFontColorList()[5];
    // The right-click only has to bring up a dialog. The removal is then called on the panel
    // directly, so the outcome does not depend on pressing the dialog's button.
    click(colors(), colors()->cellRect({1, 1}).center(), Qt::RightButton);
    pump();
    ASSERT_TRUE(pump([&] { return dialogTexts().contains(QStringLiteral("删除颜色")) || !DialogLayer::dialogs().isEmpty(); }));
    panel->removeDiyFontColor(1);
    // The selected index was 5 and the removed one was 1, so the colours behind it move up by one
    // and the selection has to go from 5 to 4 to stay on the same colour.
    EXPECT_EQ(config->fontColorIndex(), 4);
    EXPECT_EQ(config->diyFontColorList()[4], selectedColour);
    // Removing the one in use falls back to the first preset.
    panel->removeDiyFontColor(4);
    EXPECT_FALSE(config->isFontUseDIYColor());
    EXPECT_EQ(config->fontColorIndex(), 0);
    EXPECT_EQ(colors()->params().selected, 0);
    EXPECT_EQ(colors()->params().customSelected, -1);
    EXPECT_EQ(paneView()->bodyField()->settings().fontColor, config->currentFontColor());
    // Six colours less two leaves four, and the cell for adding makes five.
    EXPECT_EQ(colors()->cellCount(1), 5);

    // A preset click selects it.
    click(colors(), colors()->cellRect({0, 3}).center());
    pump();
    EXPECT_EQ(config->fontColorIndex(), 3);
    EXPECT_EQ(colors()->params().selected, 3);
}

TEST_F(SettingsPanel, ThemeSectionFollowsModeBackgroundAndLogin)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::theme);
    auto *mode = panel->row<EditorChromeModeSelectorItem>();
    ASSERT_NE(mode, nullptr);
    EXPECT_NE(panel->row<SliderItem>(QStringLiteral("界面清晰度")), nullptr);
    // The mode decides which slider the section has: transparent mode takes away 界面清晰度 and puts
    // 背景透出程度 in its place. The new slider must exist before its value is read, hence the
    // assertion.
    click(mode->half(EditorChromeMode::transparent));
    pump();
    EXPECT_EQ(config->editorChromeMode(), EditorChromeMode::transparent);
    EXPECT_EQ(panel->row<SliderItem>(QStringLiteral("界面清晰度")), nullptr);
    SliderItem *reveal = panel->row<SliderItem>(QStringLiteral("背景透出程度"));
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->slider()->value(), 50);

    // A built-in picture selects type 1 at its index.
    auto *builtIn = panel->row<ImageSelectorItem>(QStringLiteral("官方默认背景"));
    // The row is fetched after the mode switch has changed the section. Clicking cell 2 sets type
    // and index together, and since the type now stands for pictures, the row of plain colours
    // must show no selection.
    click(builtIn, builtIn->cellRect(2).center());
    pump();
    EXPECT_EQ(config->bgType(), 1);
    EXPECT_EQ(config->bgIndex(), 2);
    EXPECT_EQ(panel->row<ImageSelectorItem>(QStringLiteral("官方默认背景"))->params().selected, 2);
    EXPECT_EQ(panel->row<ColorSelectorItem>(QStringLiteral("纯色背景"))->params().selected, -1);

    // Logging in shows the cloud row, logging out removes it.
    EXPECT_EQ(panel->row<CloudImageSelectorItem>(), nullptr);
    // The flag is set before the event is fired, so that a listener which asks for the login state
    // on the event already gets the new answer. Logging out keeps the same order.
    sound->login = true;
    eventBus.fire(LoginSuccessEvent{});
    pump();
    auto *cloud = panel->row<CloudImageSelectorItem>();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->params().title, QStringLiteral("云端背景（最多3个，右键删除）"));
    sound->login = false;
    eventBus.fire(LogoutSuccessEvent{});
    pump();
    EXPECT_EQ(panel->row<CloudImageSelectorItem>(), nullptr);
}

TEST_F(SettingsPanel, IdleReminderSwitchReachesTheOpenEditor)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
    // Asserted so that the enabled state after the first click is known to come from the switch.
    ASSERT_FALSE(reminder()->isEnabled());
    click(panel->row<SwitchItem>(QStringLiteral("摸鱼提醒"))->toggle());
    pump();
    EXPECT_TRUE(config->isEnableFishingReminder());
    EXPECT_TRUE(reminder()->isEnabled());
    click(panel->row<SwitchItem>(QStringLiteral("摸鱼提醒"))->toggle());
    pump();
    EXPECT_FALSE(reminder()->isEnabled());
}

TEST_F(SettingsPanel, SoundRowsFollowTheSwitchAndCommitOnRelease)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
    EXPECT_EQ(panel->row<DropdownSelectorItem>(QStringLiteral("音效选择")), nullptr);
    click(panel->row<SwitchItem>(QStringLiteral("码字音效"))->toggle());
    pump();
    // Turning the switch on passes one configuration to the sound side. samplesPlayed is a running
    // count through the whole test: 0 after the switch, 1 after choosing a set, still 1 after a
    // release without a change, 2 after the new volume.
    EXPECT_EQ(sound->soundConfigs.size(), 1);
    EXPECT_EQ(sound->samplesPlayed, 0) << "the switch plays no sample";
    auto *sets = panel->row<DropdownSelectorItem>(QStringLiteral("音效选择"));
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->selectedText(), QStringLiteral("钢琴"));
    choose(sets, 2);
    EXPECT_EQ(config->keyboardSoundSetName(), QStringLiteral("水滴"));
    EXPECT_EQ(sound->samplesPlayed, 1);

    // Released where it started: nothing; released elsewhere: one commit.
    auto *volume = panel->row<DelayedSliderItem>(QStringLiteral("音量大小"));
    ASSERT_NE(volume, nullptr);
    SettingsSlider *slider = volume->slider();
    const int y = slider->height() / 2;
    // positionOf turns a slider value into an x position. The volume stands at 100, so pressing
    // and releasing there changes nothing and must not commit.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(100), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(100), y));
    pump();
    EXPECT_EQ(sound->samplesPlayed, 1);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(60), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(60), y));
    pump();
    // The slider counts in hundredths of the stored volume, so 60 is stored as 0.6. The last
    // configuration passed on carries the chosen set and this volume as its second and third
    // parts.
    EXPECT_DOUBLE_EQ(config->keyboardSoundVolume(), 0.6);
    EXPECT_EQ(sound->samplesPlayed, 2);
    EXPECT_EQ(sound->soundConfigs.last(), QStringLiteral("1|水滴|0.6|1"));

    // An unknown stored set shows the first one.
    config->setKeyboardSoundSetName(QStringLiteral("旧音效"));
    pump();
    EXPECT_EQ(panel->row<DropdownSelectorItem>(QStringLiteral("音效选择"))->selectedText(), QStringLiteral("钢琴"));

    click(panel->row<SwitchItem>(QStringLiteral("码字音效"))->toggle());
    pump();
    EXPECT_EQ(panel->row<DelayedSliderItem>(QStringLiteral("音量大小")), nullptr);
}

TEST_F(SettingsPanel, ChapterSplitNeedsTheActivePanesChapter)
{
    // This book is seeded without a chapter, so the active pane has none to split and the row
    // answers with a message.
    seedBook(QStringLiteral("b2"), QStringLiteral("空书"));
    openPage(QStringLiteral("b2"));
    pump();
    advance(100);
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
    ASSERT_NE(panel, nullptr);
    click(panel->row<ArrowItem>(QStringLiteral("章节拆分")));
    EXPECT_TRUE(toastShows(EditorSettingLogic::noChapterText()));
}

TEST_F(SettingsPanel, ChapterSplitOpensOnTheShownChapterAndThePetRowOpensTheCourtyard)
{
    openEditor();
    EditorSettingWidget *panel = openPanel(EditorTopBarWidget::more);
    // Nobody is logged in: the courtyard asks for a login first.
    click(panel->row<ArrowItem>(QStringLiteral("宠物小院")));
    advance(100);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("account-login")).isOpen());
    // Dismissing is a task of its own, so it is started detached and time is moved on for it to
    // finish before the next row is clicked.
    core::spawnDetached(DialogLayer::dismiss(QStringLiteral("account-login")), QStringLiteral("test"));
    advance(500);

    std::optional<ChapterEntity> opened;
    std::function<bool()> isCurrent;
    // Stands in for the real opener and keeps both things it is given: the chapter, and a check
    // that can be asked later whether that chapter is still the current one.
    EditorSettingLogic::setChapterSplitOpener([&](ChapterEntity c, std::function<bool()> check) {
        opened = c;
        isCurrent = check;
    });
    click(panel->row<ArrowItem>(QStringLiteral("章节拆分")));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->id.value(), QStringLiteral("c1"));
    EXPECT_TRUE(isCurrent());
    // The same check is asked again after the pane has moved to c2. Waiting until c2 is really
    // shown matters, because the check has to turn false by itself without the row being clicked
    // again.
    ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c2"))));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
    EXPECT_FALSE(isCurrent());
}

} // namespace
