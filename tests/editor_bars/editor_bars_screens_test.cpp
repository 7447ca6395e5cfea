// The bars and the side bar for a person to look at (build/shots/editor_bars_*.png), in
// both appearances: the top bar plain, locked and immersive, and each panel's frame.

#include "editor_bars_fixture.h"

#include "pages/book/bars/editor_bottom_bar_widget.h"

using namespace editorbars;

namespace {

// Shared saving step for the picture tests. They check little beyond the files being written; the
// pictures are meant to be judged by eye.
class EditorBarsScreens : public EditorBarsTest {
protected:
    void save(QWidget *w, const QString &name)
    {
        // Virtual time runs first so that panels and tiles have settled before the grab. A missing
        // widget ends this call alone, and the test goes on to the next picture.
        advance(300);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->grab().toImage().save(shotPath(name))) << name.toStdString();
    }
};

// Each round leaves the page as it found it, lock released and immersive mode off, because the
// second appearance runs through the same steps.
TEST_F(EditorBarsScreens, TopBarAndPanelFrames)
{
    for (const bool dark : {false, true}) {
        // The page is closed for the switch, so it has to be opened again and its widgets looked
        // up anew in each round.
        switchAppearanceClosingPage(dark);
        openEditor();
        save(window.get(), QStringLiteral("page"));
        save(topBar(), QStringLiteral("top_bar_plain"));

        // The speech panel is not in this list because it needs the fake source and is taken
        // separately below.
        const FeaturePanelType panels[] = {
            FeaturePanelType::settingFont, FeaturePanelType::settingFormat, FeaturePanelType::settingBackground,
            FeaturePanelType::settingMore, FeaturePanelType::smartCorrection, FeaturePanelType::fullSearch,
            FeaturePanelType::reference,
        };
        for (FeaturePanelType panel : panels) {
            sidebar()->togglePanel(panel);
            pump();
            // Keeps what follows the first dot of the type's name, so a name ending in
            // ".settingFont" gives panel_settingFont.
            save(sidebarView(), QStringLiteral("panel_") + featurePanelTypeName(panel).section(QLatin1Char('.'), 1));
        }
        auto speech = useFakeSpeech();
        topBar()->tapTile(EditorTopBarWidget::speech);
        pump();
        // Taken while the open is still suspended, which is the one moment the loading look
        // exists; finishOpen then lets the panel appear.
        save(topBar(), QStringLiteral("top_bar_speech_loading"));
        speech->finishOpen();
        pump();
        save(sidebarView(), QStringLiteral("panel_speech"));
        save(window.get(), QStringLiteral("page_with_panel"));

        lockFor(100);
        save(topBar(), QStringLiteral("top_bar_locked"));
        // The lock is released before immersive mode is entered, so that picture shows immersive
        // mode alone.
        run(lockLogic()->releaseLock(QStringLiteral("screens")));
        editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
        pump();
        save(window.get(), QStringLiteral("immersive"));
        // The same key again leaves immersive mode.
        editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    }
}

TEST_F(EditorBarsScreens, BottomBarWithTheQuickInputStrip)
{
    // Stored before the page opens. The phrases differ in length, from a pair of quotes to a whole
    // clause, to show how the strip lays them out.
    run(TBBook(session()).updateBookQuickInputList(
        QStringLiteral("b1"), {QStringLiteral("李四"), QStringLiteral("“”"), QStringLiteral("夜色沉沉"),
                               QStringLiteral("只见柜台后坐着一个瘦削的老人")}));
    config->setIsShowSystemTime(true);
    config->setIsShowWordCount(true);
    config->setIsShowRealTimeWriteSpeed(true);
    config->setIsShowTodayCodeWordPlan(true);
    config->setIsShowQuickInput(true);
    config->setFeePer1kWords(8.5);
    for (const bool dark : {false, true}) {
        switchAppearanceClosingPage(dark);
        openEditor();
        TextEditingValue value = tab()->bodyController().value();
        value.selectionBase = 2;
        // Characters 2 to 40 are selected so that the picture shows the selected count before the
        // chapter's total.
        value.selectionExtent = 40;
        tab()->bodyController().setValue(value);
        pump();
        auto *bar = pageWidget<EditorBottomBarWidget>();
        save(bar, QStringLiteral("bottom_bar"));
        save(window.get(), QStringLiteral("page_with_bottom_bar"));
    }
}

// The strip is off and the window small, so the picture shows how the information row copes when
// the panel narrows it.
TEST_F(EditorBarsScreens, BottomBarWithASidePanelOpen)
{
    config->setIsShowSystemTime(true);
    config->setIsShowWordCount(true);
    config->setIsShowRealTimeWriteSpeed(true);
    config->setIsShowTodayCodeWordPlan(true);
    config->setIsShowQuickInput(false);
    config->setFeePer1kWords(8.5);
    // A laptop's window.
    window->resize(1100, 760);
    host->setGeometry(0, 0, 1100, 760);
    for (const bool dark : {false, true}) {
        switchAppearanceClosingPage(dark);
        openEditor();
        sidebar()->togglePanel(FeaturePanelType::settingFont);
        pump();
        auto *bar = pageWidget<EditorBottomBarWidget>();
        // Guards the picture's purpose: if the whole text still fitted, it would show nothing of
        // the dropped fields.
        EXPECT_NE(bar->visibleInfoLine(), bar->shownInfoText()) << "the panel takes the room of some fields";
        save(bar, QStringLiteral("bottom_bar_with_panel"));
        save(window.get(), QStringLiteral("page_with_panel_and_bottom_bar"));
    }
}

} // namespace
