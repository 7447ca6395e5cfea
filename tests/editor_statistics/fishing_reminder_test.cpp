// The idle reminder: its gates, pauses and countdown, the dialogs that block it, and the
// window observer that feeds its window gate.

#include "statistics_support.h"

#include "fake_window_state_source.h"

#include "core/async.h"
#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_window_activity_observer.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace editorstats;

namespace {

// Drives the idle reminder and the window observer on virtual time and checks what they publish.
// The first fixture owns a reminder whose callbacks fill eligibility and activities; its tests
// close gates, open dialogs or hold pauses, move the clock with advance, then look for an open
// dialog under the reminder's tag. The reminder comes after 180 s of quiet, so many steps stop one
// second short of that. The second fixture hands an observer a window source and records what it
// publishes; a read is answered only when time->runPending() runs.
class FishingReminderTest : public StatisticsTest {
protected:
    void SetUp() override
    {
        // The base goes first: it installs the virtual clock and the dialog host that the
        // reminder's countdown and dialog are tested on.
        StatisticsTest::SetUp();
        reminder = std::make_shared<EditorFishingReminderLogic>([this](bool v) { eligibility << v; },
                                                               [this] { ++activities; });
    }
    void TearDown() override
    {
        // Closed while the clock, the dialog host and the lists written by the callbacks still
        // exist; the base then takes the window down.
        reminder->onClose();
        reminder.reset();
        StatisticsTest::TearDown();
    }
    // Closes the loading indicator and every dialog, the permanent overlays too (which a
    // general dismissal leaves); the fades run on virtual time.
    void closeEverything()
    {
        if (DialogLayer::loading().isOpen()) DialogLayer::loading().close();
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (h.isPermanent()) h.close();
        // Started detached, so that the advance below can carry the fades to their end.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(1000);
    }
    // Looks the dialog up by tag in the dialog layer, so it tells what is on screen, independently
    // of the reminder's own isReminderVisible().
    bool shown() const { return DialogLayer::find(QString::fromUtf8(EditorFishingReminderLogic::kReminderTag)).isOpen(); }
    DialogHandle openDialog(const QString &tag, bool permanent)
    {
        DialogOptions o;
        o.builder = [](const DialogHandle &) { return new QLabel(QStringLiteral("对话框")); };
        o.tag = tag;
        o.permanent = permanent;
        return DialogLayer::show(o);
    }
    void closeReminderByButton(const QString &name)
    {
        DialogHandle h = DialogLayer::find(QString::fromUtf8(EditorFishingReminderLogic::kReminderTag));
        // A failed ASSERT leaves only this helper, not the calling test, which is why some callers
        // check shown() again afterwards.
        ASSERT_TRUE(h.isOpen());
        QWidget *button = h.content()->findChild<QWidget *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Lets the dialog fade out. This second already belongs to the next count, so callers that
        // measure from the click have to subtract it.
        advance(1000);
    }

    std::shared_ptr<EditorFishingReminderLogic> reminder;
    QList<bool> eligibility;
    int activities = 0;
};

} // namespace

// The gates serve two purposes, the reminder and the writing time. With the setting off only the
// first is gone: closing a gate still gives a pause reason and still publishes false.
TEST_F(FishingReminderTest, WithTheSettingOffNothingShowsButTheGatesStillStopWritingTime)
{
    reminder->syncEnabled(false);
    advance(400 * 1000);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(reminder->isCountingDown());

    struct Gate {
        const char *name;
        std::function<void(bool)> set;
        QString reason;
    };
    // Each entry closes one gate with false and opens it with true. The surface gate has no switch
    // of its own; it closes when any surface other than the main document is active, here the
    // search.
    const Gate gates[] = {
        {"window", [&](bool v) { reminder->setWindowFocused(v); }, QStringLiteral("window-inactive")},
        {"route", [&](bool v) { reminder->setRouteVisible(v); }, QStringLiteral("route-hidden")},
        {"surface",
         [&](bool v) { reminder->activateSurface(v ? EditorWorkSurface::mainDocument : EditorWorkSurface::search); },
         QStringLiteral("surface:search")},
    };
    for (const Gate &g : gates) {
        eligibility.clear();
        g.set(false);
        EXPECT_EQ(reminder->writingPauseReason(), g.reason) << g.name;
        // Compares the whole list, not just its last entry: closing a gate publishes false exactly
        // once.
        EXPECT_EQ(eligibility, QList<bool>{false}) << g.name;
        g.set(true);
        EXPECT_FALSE(reminder->writingPauseReason()) << g.name;
        EXPECT_EQ(eligibility.last(), true) << g.name;
    }
}

TEST_F(FishingReminderTest, AfterThreeMinutesItShowsOnceAndClosingStartsTheNextThree)
{
    reminder->syncEnabled(true);
    // One second short of the limit; the next second makes 180.
    advance(179 * 1000);
    EXPECT_FALSE(shown());
    advance(1000);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(reminder->isReminderVisible());
    EXPECT_FALSE(reminder->writingPauseReason()) << "the reminder itself never pauses writing time";
    // Neither the mask nor the back key closes it.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(1000);
    EXPECT_TRUE(shown());
    // Ten minutes are more than three further periods. The single click below then leaves no
    // dialog under the tag, so no second reminder had piled up.
    advance(600 * 1000);
    EXPECT_TRUE(shown()) << "shown once, not stacked";

    closeReminderByButton(QStringLiteral("alertConfirm"));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(reminder->isReminderVisible());
    // The second spent in closeReminderByButton plus these 178 make 179, just short of the next
    // reminder.
    advance(178 * 1000);
    EXPECT_FALSE(shown());
    // Activity in the document starts the count again.
    reminder->recordActivity(EditorActivityType::selection);
    EXPECT_EQ(activities, 1);
    // Without the activity the reminder would have come one second into this stretch. The 179 s of
    // silence show that the count went back to zero.
    advance(179 * 1000);
    EXPECT_FALSE(shown());
    advance(1000);
    EXPECT_TRUE(shown());
    closeReminderByButton(QStringLiteral("alertCancel"));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(reminder->isCountingDown());
}

// Runs three rhythms of typing through one reminder. Closing it with the button at the end of a
// case starts a new count, which the first activity of the next case resets, so the cases don't
// disturb each other.
TEST_F(FishingReminderTest, KeysKeepPushingTheReminderBackUntilThreeMinutesAfterTheLast)
{
    reminder->syncEnabled(true);
    struct Case {
        const char *name;
        qint64 gapMs; // between two activities
        int activities;
    };
    // The second case lasts 5 x 60 = 300 s and the third 3 x 179 = 537 s, both longer than 180 s,
    // so a count taken from the first activity would fail them.
    const Case cases[] = {
        {"a key every 80 ms", 80, 50},
        {"a pause of a minute between keys", 60 * 1000, 5},
        {"a pause just under the three minutes", 179 * 1000, 3},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < c.activities; ++i) {
            reminder->recordActivity(EditorActivityType::textChanged);
            advance(c.gapMs);
            ASSERT_FALSE(shown()) << c.name << ", after activity " << i;
        }
        // Three minutes after the last activity, not after the first.
        advance(180 * 1000 - c.gapMs - 1);
        // The last gap has already passed since the last activity. For the 80 ms case 80 + 179,919
        // = 179,999 ms are gone here, and the single millisecond below completes the 180 s.
        EXPECT_FALSE(shown()) << c.name;
        advance(1);
        EXPECT_TRUE(shown()) << c.name;
        closeReminderByButton(QStringLiteral("alertConfirm"));
        ASSERT_FALSE(shown()) << c.name;
    }
}

// An open dialog pauses writing time at once but does not stop the countdown. Only when the
// countdown ends is it decided whether the reminder shows or, with something blocking, a new count
// of the full length begins.
TEST_F(FishingReminderTest, WhatIsOpenAtTheTimeoutDecidesBetweenTheReminderAndANewCount)
{
    struct Case {
        const char *name;
        std::function<void()> open;
        std::optional<QString> reason;
        bool shows;
    };
    // Three kinds of permanent writing-room overlay do not block. The exemption needs both the tag
    // and permanence: the last case has a room-like tag but is not permanent, so it blocks, and a
    // permanent dialog with another tag blocks as well.
    const Case cases[] = {
        {"loading indicator", [] { DialogLayer::showLoading(QStringLiteral("加载中"), 600 * 1000); },
         QStringLiteral("loading"), false},
        {"a dialog", [this] { openDialog(QStringLiteral("other"), false); }, QStringLiteral("dialog:custom,permanent=false"),
         false},
        {"a permanent dialog of another kind of owner", [this] { openDialog(QStringLiteral("floatingTools"), true); },
         QStringLiteral("dialog:custom,permanent=true"), false},
        {"the writing room's bullet comment", [this] { openDialog(QStringLiteral("spellingDanmaku3"), true); },
         std::nullopt, true},
        {"the writing room's entry notice", [this] { openDialog(QStringLiteral("spellingEntry1"), true); }, std::nullopt,
         true},
        {"the writing room's floating entry", [this] { openDialog(QStringLiteral("spellingGlobalEntry"), true); },
         std::nullopt, true},
        {"a non-permanent dialog with a room-like tag", [this] { openDialog(QStringLiteral("spellingEntry2"), false); },
         QStringLiteral("dialog:custom,permanent=false"), false},
    };
    for (const Case &c : cases) {
        reminder->syncEnabled(true);
        advance(100 * 1000);
        c.open();
        advance(1000);
        // The blocker is asked directly and through the reminder, which must pass its reason on
        // unchanged, including no reason at all for the exempt overlays.
        EXPECT_EQ(EditorDialogBlocker::blockingReason(), c.reason) << c.name;
        EXPECT_EQ(reminder->writingPauseReason(), c.reason) << c.name;
        // 100 + 1 + 79 = 180 s since the setting went on: the countdown ends exactly here,
        // although the dialog opened in the middle of it.
        advance(79 * 1000);
        EXPECT_EQ(shown(), c.shows) << c.name;
        if (!c.shows) {
            EXPECT_TRUE(reminder->isCountingDown()) << c.name << ": a new count started";
            closeEverything(); // one second of the new count
            advance(178 * 1000);
            EXPECT_FALSE(shown()) << c.name;
            advance(1000);
            EXPECT_TRUE(shown()) << c.name << ": the new count ends in the reminder";
        }
        // Switching off stops the running count, so the second that closeEverything takes is not
        // counted and the next case starts again from zero.
        reminder->syncEnabled(false);
        closeEverything();
        EXPECT_FALSE(shown()) << c.name;
    }
}

// Pauses are held by tokens, and several may be held at once. Writing may count again only when
// the last one is released; the reason lists the surfaces still held, without repeats.
TEST_F(FishingReminderTest, PausesNameTheirSurfacesAndReleasingTheLastRestartsTheCount)
{
    reminder->syncEnabled(true);
    advance(180 * 1000);
    ASSERT_TRUE(shown());
    EditorReminderPauseToken character = reminder->pause(EditorWorkSurface::character);
    // Time for the hidden reminder to fade out.
    advance(1000);
    EXPECT_FALSE(shown()) << "a pause hides a visible reminder";
    EXPECT_EQ(reminder->writingPauseReason(), QStringLiteral("pause:character"));
    EXPECT_FALSE(reminder->isCountingDown());
    EXPECT_EQ(eligibility.last(), false);

    EditorReminderPauseToken first = reminder->pause(EditorWorkSurface::dialog);
    EditorReminderPauseToken second = reminder->pause(EditorWorkSurface::dialog);
    EXPECT_EQ(reminder->writingPauseReason(), QStringLiteral("pause:character,dialog"));
    character.release();
    EXPECT_EQ(reminder->writingPauseReason(), QStringLiteral("pause:dialog")) << "two dialog pauses name it once";
    // Two tokens exist for the same surface. Releasing the first twice must not use up the hold of
    // the second, otherwise the pause would end too early.
    first.release();
    first.release(); // a second release does nothing
    EXPECT_TRUE(second.isHeld());
    EXPECT_EQ(reminder->writingPauseReason(), QStringLiteral("pause:dialog"));
    second.release();
    EXPECT_FALSE(reminder->writingPauseReason());
    EXPECT_TRUE(reminder->isCountingDown());
    EXPECT_EQ(eligibility.last(), true);

    // A token outliving the reminder's close does nothing.
    EditorReminderPauseToken late = reminder->pause(EditorWorkSurface::mindMap);
    // TearDown calls onClose once more, so closing an already closed reminder has to work too.
    reminder->onClose();
    EXPECT_EQ(reminder->writingPauseReason(), QStringLiteral("editor-closed"));
    EXPECT_FALSE(late.isHeld());
    late.release();
    EXPECT_EQ(eligibility.last(), false);
    // After the close a pause still returns a token, but one that holds nothing.
    EXPECT_FALSE(reminder->pause(EditorWorkSurface::dialog).isHeld());
}

TEST_F(FishingReminderTest, TypingReturnsToTheDocumentAndUntrackedInputIsLoggedAtMostEveryThirtySeconds)
{
    reminder->syncEnabled(true);
    reminder->activateSurface(EditorWorkSurface::search);
    EXPECT_FALSE(reminder->isCountingDown());
    reminder->activateDocumentForInput();
    EXPECT_EQ(reminder->activeSurface(), EditorWorkSurface::mainDocument);
    EXPECT_TRUE(reminder->isCountingDown());
    EXPECT_FALSE(reminder->writingPauseReason());

    const QString warning = QString::fromUtf8(EditorFishingReminderLogic::kUntrackedWarning);
    reminder->setRouteVisible(false);
    // Steps between the calls, not absolute times: the inputs arrive at 0, 10, 29, 30 and 35 s.
    // The first is logged, the next two fall inside its thirty seconds, the one at 30 s is logged
    // again, and the last is only 5 s after that.
    const qint64 times[] = {0, 10 * 1000, 19 * 1000, 1000, 5000};
    int expected[] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i) {
        advance(times[i]);
        reminder->activateDocumentForInput();
        EXPECT_EQ(logs->matching(warning).size(), expected[i]) << i;
    }
    EXPECT_TRUE(logs->contains(warning + QStringLiteral("route-hidden")));
    // Text input reaches the session clock through the statistics instead.
    reminder->setRouteVisible(true);
    reminder->recordActivity(EditorActivityType::textChanged);
    EXPECT_EQ(activities, 0);
    reminder->recordActivity(EditorActivityType::scroll);
    EXPECT_EQ(activities, 1);
}

TEST_F(FishingReminderTest, ReminderScreensInBothThemes)
{
    for (bool dark : {false, true}) {
        // switchThemeMode() is given no target mode, so it is called only when the current mode is
        // not the wanted one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        reminder->syncEnabled(true);
        advance(180 * 1000);
        ASSERT_TRUE(shown());
        // Lets the fade-in finish before the picture is taken.
        advance(1000);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().toImage().save(
            dir + QStringLiteral("/editor_statistics_reminder_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        closeReminderByButton(QStringLiteral("alertConfirm"));
        reminder->syncEnabled(false);
    }
    // The theme outlives this test, so it is put back to light for the tests that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

// ---- the window observer -------------------------------------------------------------------

namespace {

// A window whose state the test changes without a notification (the poll's case).
class SilentWindowStateSource : public WindowStateSource {
public:
    WindowState read() const override
    {
        ++reads;
        return state;
    }
    // The third value is minimized; with it false and the others true the observer publishes the
    // window as active.
    WindowState state{true, true, false, true};
    mutable int reads = 0;
};

class WindowObserverTest : public StatisticsTest {
protected:
    // Starts the observer without waiting for its first read, so a test can see what is published
    // before the answer. The source is borrowed and must outlive the returned observer.
    std::unique_ptr<EditorWindowActivityObserver> observe(WindowStateSource *source)
    {
        auto observer = std::make_unique<EditorWindowActivityObserver>([this](bool v) { published << v; }, source);
        core::spawnDetached(observer->start(), QStringLiteral("test"));
        return observer;
    }
    QList<bool> published;
};

} // namespace

// The two directions differ on purpose: a window that leaves is believed from the notification
// alone, while one that comes back has to be confirmed by a read.
TEST_F(WindowObserverTest, LeavingPausesAtOnceAndComingBackWaitsForARead)
{
    FakeWindowStateSource window;
    auto observer = observe(&window);
    EXPECT_EQ(published, QList<bool>{false}) << "not focused until the first read";
    time->runPending();
    EXPECT_EQ(published, (QList<bool>{false, true}));

    struct Step {
        const char *name;
        std::function<void()> change;
        bool atOnce;     // published inside the change
        bool afterRead;  // published after the read
    };
    // Leaving and returning alternate, so each return starts from a published false and would be
    // noticed if it published true too early.
    const Step steps[] = {
        {"minimise", [&] { window.setMinimized(true); }, false, false},
        {"restore", [&] { window.setMinimized(false); }, false, true},
        {"blur", [&] { window.setForeground(false); }, false, false},
        {"focus", [&] { window.setForeground(true); }, false, true},
        {"hide", [&] { window.set({true, true, false, false}); }, false, false},
        {"show", [&] { window.set({true, true, false, true}); }, false, true},
    };
    bool current = true;
    for (const Step &s : steps) {
        const bool leaving = !s.afterRead;
        s.change();
        if (leaving) {
            EXPECT_EQ(published.last(), false) << s.name << ": at once";
        } else {
            // For a return, current still holds the false of the step before.
            EXPECT_EQ(published.last(), current) << s.name << ": not before the read";
        }
        time->runPending();
        EXPECT_EQ(published.last(), s.afterRead) << s.name;
        current = s.afterRead;
    }
    observer->dispose();
}

TEST_F(WindowObserverTest, APollCatchesSilentChangesAndAFailedReadCountsAsInactive)
{
    SilentWindowStateSource silent;
    auto observer = observe(&silent);
    time->runPending();
    EXPECT_EQ(published.last(), true);
    silent.state.minimized = true;
    // The source sends no notification, so nothing may change until the poll is due at 1000 ms.
    advance(999);
    EXPECT_EQ(published.last(), true);
    advance(1);
    EXPECT_EQ(published.last(), false) << "the 1 s poll";
    silent.state.minimized = false;
    advance(1000);
    EXPECT_EQ(published.last(), true);
    observer->dispose();

    FakeWindowStateSource failing;
    // Both observers write to the same list; clearing it removes what the first one published,
    // disposal included.
    published.clear();
    auto second = observe(&failing);
    time->runPending();
    ASSERT_EQ(published.last(), true);
    failing.failReads = true;
    advance(1000);
    EXPECT_EQ(published.last(), false);
    EXPECT_TRUE(logs->contains(QStringLiteral("读取写作窗口状态失败：")));
    failing.failReads = false;
    // Polling goes on after a failed read, so the next good answer makes the window active again
    // without any notification.
    advance(1000);
    EXPECT_EQ(published.last(), true);
}

TEST_F(WindowObserverTest, AWindowChangeDuringAReadDropsItsAnswerAndReadsAgain)
{
    SilentWindowStateSource silent;
    auto observer = observe(&silent);
    time->runPending();
    const int readsBefore = silent.reads;
    // A read is requested; before it is answered, the window leaves and comes back.
    core::spawnDetached(observer->refresh(), QStringLiteral("test"));
    observer->onWindowBlur();
    // The blur counts immediately, although the read requested before it is still unanswered.
    EXPECT_EQ(published.last(), false);
    observer->onWindowFocus();
    // Taken after both window changes. It must be the same after the read, since only a change of
    // the window, not an answer, may move it on.
    const qint64 generation = observer->generation();
    time->runPending();
    EXPECT_EQ(published.last(), true);
    EXPECT_EQ(silent.reads - readsBefore, 1) << "one loop served all three requests with one fresh read";
    EXPECT_EQ(observer->generation(), generation);

    observer->dispose();
    EXPECT_EQ(published.last(), false);
    // Disposal has published its false by now; neither the second dispose nor five further poll
    // periods may add to the list.
    const int count = int(published.size());
    observer->dispose();
    advance(5000);
    EXPECT_EQ(published.size(), count) << "no read after disposal";
}
