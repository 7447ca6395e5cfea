// The settings panel's controls on their own, as real widgets: what each reports for
// pointer and keyboard input, and what it leaves alone.

#include "settings_fixture.h"

using namespace settingstest;

namespace {

// Puts controls straight onto the page's host widget, sends them mouse and key events, and records
// what their callbacks report in local lists and counters. Starting values go in through
// constructors or Params, and lists and menus that open are found through DialogLayer. Where a
// test deletes a control that opened a list, the list is closed first.
class SettingsControls : public editorpage::EditorPageTest {
protected:
    // Qt hides a widget when it is given a new parent, so show must come after setParent. The host
    // then owns the control, and one that a test does not delete goes with it.
    template<typename T>
    T *place(T *w, int width = 218)
    {
        w->setParent(host);
        w->setGeometry(10, 10, width, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
        w->show();
        pump();
        return w;
    }
    static DropdownList *openList()
    {
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (auto *list = dynamic_cast<DropdownList *>(h.content())) return list;
        return nullptr;
    }
    // Presses at the first value, moves through the rest and leaves the button down, so a test can
    // check the state in mid-drag before it calls release. positionOf turns values into pixels,
    // which keeps the path independent of the slider's width.
    static void drag(SettingsSlider *slider, const QList<int> &values)
    {
        const int y = slider->height() / 2;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(values.first()), y));
        for (int v : values.mid(1)) {
            const QPoint at(slider->positionOf(v), y);
            // A Qt move event names no triggering button, just those held, hence NoButton followed
            // by LeftButton.
            QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &move);
        }
    }
    static void release(SettingsSlider *slider, int value)
    {
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->positionOf(value), slider->height() / 2));
    }
};

TEST_F(SettingsControls, DelayedSliderCommitsOnceOnReleaseAwayFromItsValue)
{
    QList<int> calls;
    auto *item = place(new DelayedSliderItem(QStringLiteral("音量大小"), 40, [&](int v) { calls << v; }));
    // The drag passes 55 and 70 but ends where it began, so the release has nothing to commit.
    drag(item->slider(), {40, 55, 70, 55, 40});
    EXPECT_TRUE(calls.isEmpty()) << "nothing while dragging";
    release(item->slider(), 40);
    EXPECT_TRUE(calls.isEmpty()) << "released at its value";
    drag(item->slider(), {40, 55, 70});
    EXPECT_TRUE(calls.isEmpty());
    release(item->slider(), 70);
    EXPECT_EQ(calls, QList<int>{70});
    EXPECT_EQ(item->copy(), 70);
}

TEST_F(SettingsControls, SliderReportsEveryStep)
{
    QList<int> calls;
    auto *item = place(new SliderItem(QStringLiteral("界面清晰度"), 40, [&](int v) { calls << v; }));
    QList<int> path;
    for (int v = 40; v <= 50; ++v) path << v;
    drag(item->slider(), path);
    release(item->slider(), 50);
    // The press lands on the current 40 and reports nothing, the ten moves give 41 to 50, and the
    // release adds no second 50.
    QList<int> expected;
    for (int v = 41; v <= 50; ++v) expected << v;
    EXPECT_EQ(calls, expected);
}

TEST_F(SettingsControls, DropdownListHeightKeysAndFocusHighlight)
{
    struct Case {
        int options;
        double height;
    };
    // Three options make a list 120 high; thirty make it 240, twice as high and not ten times, so
    // a long list stops growing.
    for (const Case c : {Case{3, 120}, Case{30, 240}}) {
        QStringList options;
        for (int i = 1; i <= c.options; ++i) options << QString::number(i);
        // -1 is no valid index, so the 2 expected later must come from the callback.
        int chosen = -1;
        auto *item = place(new DropdownSelectorItem({QStringLiteral("字体大小"), options, 1, 100, [&](int i) { chosen = i; }}));
        EXPECT_EQ(item->selectedText(), QStringLiteral("2"));
        // Focus from a click shows no highlight; keyboard focus does.
        item->box()->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(item->isFocusHighlightShown());
        // Focus has to leave first: setFocus on a widget that already has it sends no new focus
        // event, and the Tab reason would go unseen.
        item->box()->clearFocus();
        item->box()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(item->isFocusHighlightShown());
        QTest::keyClick(item->box(), Qt::Key_Space);
        pump();
        DropdownList *list = openList();
        ASSERT_NE(list, nullptr) << c.options;
        EXPECT_DOUBLE_EQ(list->params().listHeight(), c.height);
        EXPECT_DOUBLE_EQ(list->params().width, 100);
        EXPECT_EQ(list->params().selectedIndex, std::optional<int>(1));
        list->select(2);
        pump();
        advance(300);
        EXPECT_EQ(chosen, 2);
        EXPECT_EQ(openList(), nullptr);
        delete item;
    }
    // A letter key does not open the list.
    auto *item = place(new DropdownSelectorItem({QStringLiteral("行间距设置"), {QStringLiteral("1.0")}, 0, 100, {}}));
    item->box()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item->box(), Qt::Key_A);
    pump();
    EXPECT_EQ(openList(), nullptr);
    QTest::keyClick(item->box(), Qt::Key_Down);
    pump();
    EXPECT_NE(openList(), nullptr);
}

// "章节内容定位" is designed with a 120 px list; its choice "上次输入位置" needs more at
// the list's font and is read whole, in the list and in the closed box.
TEST_F(SettingsControls, EveryDropdownChoiceIsReadWhole)
{
    const QStringList options = EditorConfigLogic::enterChapterLocationList();
    auto *item = place(new DropdownSelectorItem({QStringLiteral("章节内容定位"), options, 2, 120, {}}), 300);
    const QFontMetricsF listFont(ThemeUtil::uiFont(13, QFont::Medium));
    item->box()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item->box(), Qt::Key_Space);
    pump();
    DropdownList *list = openList();
    ASSERT_NE(list, nullptr);
    // 45 px of the list's width are not available to text. At the design width of 120 that leaves
    // 75 px, so any choice wider than that forces a wider list.
    for (const QString &option : options)
        EXPECT_GE(list->params().width - 45, listFont.horizontalAdvance(option)) << option.toStdString();
    // Choices that fit keep the design width.
    EXPECT_DOUBLE_EQ(DropdownSelectorItem::listWidthFor({QStringLiteral("1.0"), QStringLiteral("2.0")}, 100), 100);
    // The closed box shows the chosen one whole (its text leaves 20 px for the arrow).
    EXPECT_GE(item->box()->width() - 20, QFontMetricsF(ThemeUtil::uiFont(13)).horizontalAdvance(options.value(2)));
    // Row 2 is already selected and the callback is empty; choosing it closes the list before the
    // control is deleted.
    list->select(2);
    advance(300);
    delete item;

    // The opened list in both appearances (build/shots/settings_location_dropdown_*.png).
    for (bool dark : {false, true}) {
        // switchThemeMode toggles, so it runs only when the present mode is not the wanted one.
        // The theme is applied before the control is built.
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        auto *shown = place(new DropdownSelectorItem({QStringLiteral("章节内容定位"), options, 2, 120, {}}), 300);
        shown->openList();
        advance(300);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab(QRect(0, 0, 420, 220))
                        .save(dir + QStringLiteral("/settings_location_dropdown_%1.png").arg(dark ? "dark" : "light")));
        run(DialogLayer::dismissAll(false));
        delete shown;
    }
    // The loop ends in dark mode, so the theme is switched back to light here.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

TEST_F(SettingsControls, ColourGridsAddCellAndDeleteMenu)
{
    QList<QString> events;
    ColorSelectorItem::Params params;
    params.title = QStringLiteral("字体颜色");
    params.colors = EditorConfigLogic::fontColorList();
    params.selected = 2;
    params.onSelected = [&](int i) { events << QStringLiteral("preset %1").arg(i); };
    params.hasCustom = true;
    for (int i = 0; i < 6; ++i) params.customColors << QStringLiteral("0xff10203%1").arg(i);
    params.onCustomSelected = [&](int i) { events << QStringLiteral("custom %1").arg(i); };
    params.onAdd = [&] { events << QStringLiteral("add"); };
    params.onRemove = [&](int i) { events << QStringLiteral("remove %1").arg(i); };
    auto *item = place(new ColorSelectorItem(params));
    EXPECT_EQ(item->cellCount(0), 14);
    // Grid 1 holds six custom colours and the add cell, 6 + 1 = 7. Cells are addressed as {grid,
    // index}; the add cell is index -1, whatever the number of colours.
    EXPECT_EQ(item->cellCount(1), 7);
    EXPECT_EQ(item->height(), item->heightForWidth(item->width()));

    QTest::mouseClick(item, Qt::LeftButton, {}, item->cellRect({0, 9}).center());
    QTest::mouseClick(item, Qt::LeftButton, {}, item->cellRect({1, -1}).center());
    QTest::mouseClick(item, Qt::LeftButton, {}, item->cellRect({1, 4}).center());
    // A right click on a preset offers nothing; on a custom colour "删除颜色".
    QTest::mousePress(item, Qt::RightButton, {}, item->cellRect({0, 1}).center());
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // The menu opens on the right button's press, so no release is sent.
    QTest::mousePress(item, Qt::RightButton, {}, item->cellRect({1, 3}).center());
    pump();
    ASSERT_EQ(DialogLayer::dialogs().size(), 1);
    auto *menuRow = DialogLayer::dialogs().first().content();
    ASSERT_NE(menuRow, nullptr);
    // Choose the menu's only row.
    QWidget *row = nullptr;
    // The row is found by its size, a visible child 30 to 40 high; if several fit, the last one is
    // taken.
    for (QWidget *w : menuRow->findChildren<QWidget *>())
        if (w->isVisible() && w->height() >= 30 && w->height() <= 40) row = w;
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    pump();
    advance(300);
    // Right clicks select nothing: preset 1 and custom 3 are missing from the record, which has
    // just the removal chosen in the menu.
    EXPECT_EQ(events, (QList<QString>{QStringLiteral("preset 9"), QStringLiteral("add"), QStringLiteral("custom 4"),
                                      QStringLiteral("remove 3")}));

    // Without an add callback the add cell is inert.
    params.onAdd = {};
    events.clear();
    item->setParams(params);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->cellRect({1, -1}).center());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SettingsControls, PictureGridsOfferDeletionOnlyForOwnPictures)
{
    QList<QString> events;
    ImageSelectorItem::Params builtIn;
    builtIn.title = QStringLiteral("官方默认背景");
    builtIn.images = EditorConfigLogic::bgImageList();
    builtIn.selected = 0;
    builtIn.onSelected = [&](int i) { events << QStringLiteral("select %1").arg(i); };
    // A remove callback is set here and still no menu opens below, so having the callback is not
    // enough to offer deletion.
    builtIn.onRemove = [&](int i) { events << QStringLiteral("remove %1").arg(i); };
    auto *item = place(new ImageSelectorItem(builtIn));
    EXPECT_EQ(item->cellCount(), 8);
    const QRect cell = item->cellRect(0);
    // Whole pixels can miss the 3 to 2 ratio slightly, as 100 by 67 gives 1.49, hence the
    // tolerance.
    EXPECT_NEAR(double(cell.width()) / cell.height(), 1.5, 0.05);
    EXPECT_FALSE(item->thumbnail(0).isNull());
    QTest::mousePress(item, Qt::RightButton, {}, item->cellRect(3).center());
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "a built-in picture cannot be deleted";
    QTest::mouseClick(item, Qt::LeftButton, {}, item->cellRect(5).center());
    EXPECT_EQ(events, QList<QString>{QStringLiteral("select 5")});

    ImageSelectorItem::Params own;
    own.title = QStringLiteral("本地背景");
    own.ownImages = true;
    own.images = {QStringLiteral("vrek_images/background_1.png")};
    own.onAdd = [&] { events << QStringLiteral("add"); };
    auto *mine = place(new ImageSelectorItem(own));
    // One picture plus the add cell. Unlike in the colour grid, the add cell is index 0 here and
    // pictures start at 1.
    EXPECT_EQ(mine->cellCount(), 2);
    QTest::mouseClick(mine, Qt::LeftButton, {}, mine->cellRect(0).center());
    EXPECT_EQ(events.last(), QStringLiteral("add"));
    // This grid has no onRemove, yet the menu opens: ownImages is what offers it.
    QTest::mousePress(mine, Qt::RightButton, {}, mine->cellRect(1).center());
    pump();
    EXPECT_EQ(DialogLayer::dialogs().size(), 1) << "an own picture offers 删除图片";
}

TEST_F(SettingsControls, ChromeModeReportsOnlyTheOtherMode)
{
    QList<EditorChromeMode> sent;
    auto *item = place(new EditorChromeModeSelectorItem(EditorChromeMode::adaptive, [&](EditorChromeMode m) { sent << m; }));
    QTest::mouseClick(item->half(EditorChromeMode::adaptive), Qt::LeftButton);
    EXPECT_TRUE(sent.isEmpty());
    QTest::mouseClick(item->half(EditorChromeMode::transparent), Qt::LeftButton);
    EXPECT_EQ(sent, QList<EditorChromeMode>{EditorChromeMode::transparent});
    // Telling the control its new mode makes adaptive the other half, so Space on it has something
    // to report.
    item->setMode(EditorChromeMode::transparent);
    item->half(EditorChromeMode::adaptive)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item->half(EditorChromeMode::adaptive), Qt::Key_Space);
    EXPECT_EQ(sent.last(), EditorChromeMode::adaptive);
    EXPECT_EQ(EditorChromeModeSelectorItem::description(EditorChromeMode::transparent),
              QStringLiteral("让背景纹理透过工具栏和边栏，复杂背景可能影响辨识"));
}

TEST_F(SettingsControls, ArrowRowTapsByPointerAndKeyboard)
{
    int taps = 0;
    auto *item = place(new ArrowItem(QStringLiteral("预估稿费"), QStringLiteral("未设置"), [&] { ++taps; }));
    QTest::mouseClick(item, Qt::LeftButton);
    item->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item, Qt::Key_Return);
    QTest::keyClick(item, Qt::Key_A);
    // The click and Return count one each; the letter adds nothing.
    EXPECT_EQ(taps, 2);
}

} // namespace
