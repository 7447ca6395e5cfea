// The right side bar: widths and their bounds, the stored reference width, the handle,
// immersive mode, and opening read-aloud on virtual time.

#include "editor_bars_fixture.h"

#include <QMouseEvent>

using namespace editorbars;

namespace {

// Adds access to the stored reference width and a mouse drag on the real handle. The tests work at
// two levels: a bare RightSidebarLogic for the numbers, and the opened editor where widget, store
// and logic have to agree.
class RightSidebarTest : public EditorBarsTest {
protected:
    // No value removes the key, so "nothing stored" holds even after an earlier case wrote one.
    // Despite its name, setBool() gets doubles, text and integers here.
    void storeReferenceWidth(std::optional<HiveValue> value)
    {
        const QString key = QString::fromLatin1(RightSidebarLogic::kReferenceWidthKey);
        if (value) run(HiveUtil().setBool(key, *value));
        else run(HiveUtil().remove(key));
    }
    // Gives nothing both for a missing key and for a value that is not a double, so comparing with
    // 480.0 also checks the type that was written.
    std::optional<double> storedReferenceWidth() const
    {
        const auto value = HiveUtil().value(QString::fromLatin1(RightSidebarLogic::kReferenceWidthKey));
        if (!value) return std::nullopt;
        if (const auto *d = std::get_if<double>(&value->storage())) return *d;
        return std::nullopt;
    }
    // Drags the handle by dx in steps, as the mouse would.
    void dragHandle(int dx)
    {
        QWidget *handle = sidebarView()->handle();
        ASSERT_TRUE(handle->isVisible());
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            // Each point is counted from the start, not from the last point: dx = -100 gives
            // offsets of -25, -50, -75 and -100. Multiplying before dividing makes the last step
            // land exactly on dx.
            const QPoint at = start + QPoint(dx * i / steps, 0);
            // A move is caused by no button but happens with the left one held, which is why the
            // two button arguments differ.
            QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
        pump();
    }
};

// The width is accepted from 320 to 560, both ends included. A value outside is not pulled to the
// nearest bound but dropped for the default: 600 gives 380, not 560. An integer counts as a
// number, text does not.
TEST_F(RightSidebarTest, FirstWidthOfTheReferencePanelComesFromTheStoreWithinItsBounds)
{
    struct Case {
        const char *name;
        std::optional<HiveValue> stored;
        double expected;
    };
    const Case cases[] = {
        {"stored 450", HiveValue(450.0), 450}, {"stored 600", HiveValue(600.0), 380},
        {"stored 300", HiveValue(300.0), 380}, {"stored 320", HiveValue(320.0), 320},
        {"stored 560", HiveValue(560.0), 560}, {"nothing stored", std::nullopt, 380},
        {"stored as text", HiveValue(QStringLiteral("450")), 380}, {"stored as an integer", HiveValue(qint64(400)), 400},
    };
    for (const Case &c : cases) {
        // Stored before the logic exists, and each case gets a new logic, because one that has
        // already opened a panel keeps that panel's width.
        storeReferenceWidth(c.stored);
        RightSidebarLogic logic;
        logic.togglePanel(FeaturePanelType::reference);
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), c.expected) << c.name;
    }
}

// Needs no editor page: the logic is used alone, starting with no open panel and a width of 0.
TEST(RightSidebarWidths, BoundsAndFirstWidthsOfEveryPanel)
{
    struct Case {
        FeaturePanelType panel;
        double min, max, first;
        bool handle;
    };
    const Case cases[] = {
        {FeaturePanelType::settingFont, 250, 250, 250, false},
        {FeaturePanelType::settingFormat, 250, 250, 250, false},
        {FeaturePanelType::settingBackground, 250, 250, 250, false},
        {FeaturePanelType::settingMore, 250, 250, 250, false},
        {FeaturePanelType::smartCorrection, 270, 400, 270, true},
        {FeaturePanelType::fullSearch, 270, 400, 270, true},
        {FeaturePanelType::speech, 270, 440, 270, true},
    };
    for (const Case &c : cases) {
        const QString name = featurePanelTypeName(c.panel);
        RightSidebarLogic logic;
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), 0);
        logic.togglePanel(c.panel);
        EXPECT_DOUBLE_EQ(RightSidebarLogic::minWidth(c.panel), c.min) << name.toStdString();
        EXPECT_DOUBLE_EQ(RightSidebarLogic::maxWidth(c.panel), c.max) << name.toStdString();
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), c.first) << name.toStdString();
        EXPECT_EQ(logic.hasResizeHandle(), c.handle) << name.toStdString();
        // Dragging far either way stays within the bounds.
        logic.dragActivePanel(-1000);
        // A negative distance widens, as the panel lies to the right of its handle. For the
        // settings panels both bounds are 250, so the same checks show that a drag does not move
        // them.
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), c.max) << name.toStdString();
        logic.dragActivePanel(1000);
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), c.min) << name.toStdString();
        // Closed and opened again, a panel keeps its width.
        logic.dragActivePanel(-10);
        // The drag to the right left the panel at its minimum, so ten pixels to the left bring
        // smart correction from 270 to 280. That is neither the first width nor a bound, so
        // finding it again shows that it was remembered.
        const double kept = logic.getCurrentWidth();
        // Toggling the panel that is open closes it; toggling it once more opens it.
        logic.togglePanel(c.panel);
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), 0);
        logic.togglePanel(c.panel);
        EXPECT_DOUBLE_EQ(logic.getCurrentWidth(), kept) << name.toStdString();
    }
}

// Follows one editor through reference, smart correction, a fixed panel and immersive mode. Later
// checks build on earlier ones: the 320 stored by the second drag must still be there after
// another panel was dragged.
TEST_F(RightSidebarTest, DraggingTheHandleResizesAndOnlyTheReferenceWidthIsStored)
{
    // An earlier value would replace the default of 380 that the sums below start from.
    storeReferenceWidth(std::nullopt);
    openEditor();
    sidebar()->togglePanel(FeaturePanelType::reference);
    pump();
    EXPECT_EQ(sidebarView()->width(), 380);
    EXPECT_EQ(sidebarView()->panelTitle(), QStringLiteral("写作参考"));

    dragHandle(-100);
    EXPECT_DOUBLE_EQ(sidebar()->getCurrentWidth(), 480) << "dragging left widens";
    EXPECT_EQ(sidebarView()->width(), 480);
    // Pending writes are finished first, so the value read next is the one this drag left.
    run(HiveUtil::flush());
    EXPECT_EQ(storedReferenceWidth(), 480.0);

    // 480 less 400 would be 80, so the drag is held at 320, and it is this held width that must
    // reach the store.
    dragHandle(400);
    EXPECT_DOUBLE_EQ(sidebar()->getCurrentWidth(), 320) << "stops at the minimum";
    run(HiveUtil::flush());
    EXPECT_EQ(storedReferenceWidth(), 320.0) << "the stored width is the shown width";

    // Smart correction: at most 400, and its width is never stored.
    sidebar()->togglePanel(FeaturePanelType::smartCorrection);
    pump();
    // From 270 this would reach 570; the panel stops at its own maximum of 400, not at the
    // reference panel's 560.
    dragHandle(-300);
    EXPECT_DOUBLE_EQ(sidebar()->getCurrentWidth(), 400);
    run(HiveUtil::flush());
    EXPECT_EQ(storedReferenceWidth(), 320.0);

    // The settings panels have a fixed width and no handle.
    sidebar()->togglePanel(FeaturePanelType::settingFont);
    pump();
    EXPECT_EQ(sidebarView()->width(), 250);
    EXPECT_FALSE(sidebarView()->handle()->isVisible());

    // Immersive mode: no width even with a panel open; leaving it brings the panel back.
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    // Immersive mode hides the side bar without closing the panel, and that is how the same key
    // can bring it back at its old width.
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::settingFont);
    EXPECT_FALSE(sidebarView()->isVisible());
    EXPECT_EQ(sidebarView()->width(), 0);
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    EXPECT_TRUE(sidebarView()->isVisible());
    EXPECT_EQ(sidebarView()->width(), 250);
}

// The steps run on one side bar and depend on their order: settingMore appears twice, first to
// open and then to close, and the last step is the one that leaves smart correction.
TEST_F(RightSidebarTest, PanelsSwitchAndReportTheirWorkSurface)
{
    openEditor();
    struct Step {
        FeaturePanelType toggle;
        FeaturePanelType open;
        EditorWorkSurface surface;
    };
    const Step steps[] = {
        {FeaturePanelType::reference, FeaturePanelType::reference, EditorWorkSurface::reference},
        {FeaturePanelType::fullSearch, FeaturePanelType::fullSearch, EditorWorkSurface::search},
        {FeaturePanelType::settingMore, FeaturePanelType::settingMore, EditorWorkSurface::settings},
        {FeaturePanelType::settingMore, FeaturePanelType::none, EditorWorkSurface::mainDocument},
        {FeaturePanelType::smartCorrection, FeaturePanelType::smartCorrection, EditorWorkSurface::search},
        {FeaturePanelType::settingFont, FeaturePanelType::settingFont, EditorWorkSurface::settings},
    };
    // The count is taken as a starting value, so only closes caused by the steps matter.
    int closes = Get::find<TextSmartCorrectionLogic>()->panelCloses();
    for (const Step &s : steps) {
        // Asked before the toggle, which changes the current panel.
        const bool leavesCorrection = sidebar()->currentPanel() == FeaturePanelType::smartCorrection;
        sidebar()->togglePanel(s.toggle);
        EXPECT_EQ(sidebar()->currentPanel(), s.open) << featurePanelTypeName(s.toggle).toStdString();
        EXPECT_EQ(reminder()->activeSurface(), s.surface) << featurePanelTypeName(s.toggle).toStdString();
        // Leaving smart correction closes the correction first.
        if (leavesCorrection) EXPECT_EQ(Get::find<TextSmartCorrectionLogic>()->panelCloses(), ++closes);
    }

    // A book switch leaves no panel and no read-aloud behind.
    auto speech = useFakeSpeech();
    // The last step left settingFont open; it is put away before read-aloud starts.
    sidebar()->togglePanel(FeaturePanelType::none);
    // Started without waiting, because the open ends only when finishOpen() is called below;
    // waiting here would never get that far.
    core::spawnDetached(sidebar()->toggleSpeech(&tab()->bodyController(), {}), QStringLiteral("test"));
    speech->finishOpen();
    pump();
    ASSERT_EQ(sidebar()->currentPanel(), FeaturePanelType::speech);
    sidebar()->resetForBook();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_EQ(sidebar()->speechSession(), nullptr);
    // Closed exactly once: zero would leave the voice running for the old book, and two would mean
    // the reset and the panel each closed it.
    EXPECT_EQ(speech->sessions.value(0)->closes, 1);
    EXPECT_EQ(reminder()->activeSurface(), EditorWorkSurface::mainDocument);
}

// Shares the drag and store helpers and adds the speech tile, whose state shows the author how far
// an open has come.
class SpeechToggleTest : public RightSidebarTest {
protected:
    EditorTopBarWidget::TileState speechTile() const { return topBar()->tileState(EditorTopBarWidget::speech); }
};

// One session is followed from its opening to its own end. The count of opens must stay at 1
// throughout, whether the second toggle comes during the open or after the panel was closed.
TEST_F(SpeechToggleTest, ASecondToggleWhileOpeningDoesNothingAndTheShownSessionIsKept)
{
    openEditor();
    auto speech = useFakeSpeech();
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    EXPECT_TRUE(sidebar()->isSpeechLoading());
    EXPECT_EQ(speechTile(), (EditorTopBarWidget::TileState{QStringLiteral("正在加载"), true, false, false}));
    core::spawnDetached(sidebar()->toggleSpeech(&tab()->bodyController(), {}), QStringLiteral("test"));
    pump();
    EXPECT_EQ(speech->opens, 1) << "ignored while an open runs";

    speech->finishOpen();
    pump();
    EXPECT_FALSE(sidebar()->isSpeechLoading());
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::speech);
    EXPECT_EQ(sidebarView()->width(), 270);
    // The panel widget itself needs a real speech session; this fake session opens none.
    EXPECT_EQ(reminder()->activeSurface(), EditorWorkSurface::settings);
    EXPECT_EQ(speechTile(), (EditorTopBarWidget::TileState{QStringLiteral("语音朗读"), false, true, true}));

    // Toggling again closes only the panel; the next toggle shows the same session.
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    // Closing the panel leaves the session alive, which is what lets the next toggle show it
    // without another open.
    EXPECT_EQ(speech->sessions.value(0)->closes, 0);
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::speech);
    EXPECT_EQ(speech->opens, 1);
    EXPECT_EQ(sidebar()->speechSession(), speech->sessions.value(0));

    // The session ends itself: the panel closes with it.
    speech->sessions.value(0)->onClose();
    // Checked without pump() in between: the side bar has to clear the panel and the session
    // within the callback itself.
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_EQ(sidebar()->speechSession(), nullptr);
}

// The open was asked for by one pane and finishes after another has taken over. The result must be
// thrown away, and quietly.
TEST_F(SpeechToggleTest, SwitchingPanesWhileOpeningDropsTheOpenedSession)
{
    openEditor();
    auto speech = useFakeSpeech();
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    ASSERT_EQ(speech->opens, 1);
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    EXPECT_FALSE(speech->lastIsCurrent()) << "the engine is told the request no longer stands";

    speech->finishOpen();
    pump();
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_EQ(sidebar()->speechSession(), nullptr);
    // The session did come into being, so dropping the pointer is not enough: the side bar has to
    // close it, as nobody else holds it for the author.
    ASSERT_EQ(speech->sessions.size(), 1);
    EXPECT_EQ(speech->sessions.value(0)->closes, 1) << "the late session is closed again";
    EXPECT_FALSE(sidebar()->isSpeechLoading());
    // A request overtaken by a pane switch is not an error, so no text is shown.
    EXPECT_EQ(toastText(), QString());
}

TEST_F(SpeechToggleTest, FailuresShowTheirTextOnlyWhileTheRequestStands)
{
    openEditor();
    // Logged out, with the app's own speech source.
    topBar()->tapTile(EditorTopBarWidget::speech);
    // Has to run before useFakeSpeech() puts the fake in place, since the login check is met with
    // the app's own source.
    EXPECT_TRUE(toastShows(QStringLiteral("请先登录后使用语音朗读")));
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_FALSE(sidebar()->isSpeechLoading());
    run(DialogLayer::dismissAll(false));

    // A failed open of the engine: its text as a toast.
    auto speech = useFakeSpeech();
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    speech->failOpen();
    EXPECT_TRUE(toastShows(QStringLiteral("语音包下载失败，请检查网络")));
    advance(5000);
    // The toast must be gone here, or the last part could not tell an old text from a new one.
    ASSERT_EQ(toastText(), QString());

    // A failure after the author closed the request shows nothing.
    topBar()->tapTile(EditorTopBarWidget::speech);
    pump();
    // Withdraws the request while the open is still pending, so the failure below arrives for
    // something nobody waits for.
    sidebar()->closeSpeechPanel();
    speech->failOpen();
    // Leaves time for a late toast to appear, so that an empty text means none was shown.
    advance(500);
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(sidebar()->isSpeechLoading());
}

} // namespace
