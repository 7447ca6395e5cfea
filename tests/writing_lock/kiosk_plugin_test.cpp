// The host's kiosk channel: its state machine, replies and error codes, driven with a
// window of the test's own and virtual time for the 5-second waits.

#include "writing_lock_support.h"

#include "desktop_kiosk_mode/desktop_kiosk_mode_plugin.h"

#include "core/clock.h"

using namespace writinglock;
using host::DesktopKioskModePlugin;
using host::KioskWindowState;

namespace {

// Plays the main window for the plugin. Each action is appended to calls, so tests can check both
// what was done and in which order, while the flags decide how a full screen change turns out.
class ScriptedKioskWindow final : public host::KioskWindow {
public:
    bool exists() const override { return present_; }
    bool isNativeFullScreen() const override { return fullScreen; }
    void leaveNativeFullScreen() override { change(false); }
    void enterNativeFullScreen() override { change(true); }
    // Returns a fixed geometry, so a test can recognise the same state when it comes back through
    // restore. The method is const, which is why calls is mutable.
    KioskWindowState capture() const override
    {
        calls << QStringLiteral("capture");
        return {QRect(65, 50, 1150, 700), Qt::Window, fullScreen ? Qt::WindowFullScreen : Qt::WindowNoState, false};
    }
    void present() override { calls << QStringLiteral("present"); }
    void fitToScreen() override { calls << QStringLiteral("fit"); }
    bool restore(const KioskWindowState &state) override
    {
        calls << QStringLiteral("restore");
        restored = state;
        return true;
    }
    void release() override { calls << QStringLiteral("release"); }

    // The request is recorded even when it is not obeyed. The flag is changed before the notice
    // goes out, because a listener that asks isNativeFullScreen from the callback must see the new
    // value. The notice runs inside the request itself, so an obeyed and noticed change can be
    // answered without any time passing.
    void change(bool toFullScreen)
    {
        calls << (toFullScreen ? QStringLiteral("enterFullScreen") : QStringLiteral("leaveFullScreen"));
        if (!obeys) return;
        fullScreen = toFullScreen;
        if (notices && onWindowStateChanged) onWindowStateChanged();
    }

    bool present_ = true;
    bool fullScreen = false;
    bool obeys = true;   // the window manager carries the change out
    bool notices = true; // and the window hears of it
    mutable QStringList calls;
    // Stays empty until restore is called, so a test can tell "never restored" from "restored to
    // some state".
    std::optional<KioskWindowState> restored;
};

// Gives the plugin timers on the scheduler, so its 5-second waits pass when a test advances the
// virtual clock. Each start returns a function that cancels that timer; the handle sits in a
// shared_ptr, so copies of the function act on one timer.
host::KioskTimer kioskTestTimer()
{
    return [](int ms, std::function<void()> fn) -> std::function<void()> {
        auto handle = std::make_shared<core::TimerHandle>(core::Scheduler::instance().after(ms, std::move(fn)));
        return [handle] { handle->cancel(); };
    };
}

// Collects one reply. An unanswered call reads as "(waiting)" and an error as "code: message", so
// a single string comparison covers the outcome.
struct KioskAnswer {
    bool answered = false;
    channel::MethodResult result;
    QString text() const
    {
        if (!answered) return QStringLiteral("(waiting)");
        switch (result.kind()) {
        case channel::MethodResult::Kind::Success: return result.value().toString();
        case channel::MethodResult::Kind::Error: return result.errorCode() + QStringLiteral(": ") + result.errorMessage();
        case channel::MethodResult::Kind::NotImplemented: return QStringLiteral("(not implemented)");
        }
        return {};
    }
};

class KioskPluginTest : public WritingLockTest {
protected:
    void SetUp() override
    {
        WritingLockTest::SetUp();
        // The plugin takes ownership of the window; win is only a borrowed pointer for scripting
        // it, valid as long as the plugin lives.
        auto owned = std::make_unique<ScriptedKioskWindow>();
        win = owned.get();
        plugin = std::make_shared<DesktopKioskModePlugin>(std::move(owned), kioskTestTimer());
        DesktopKioskModePlugin::registerPlugin(registry, plugin);
    }

    // The reply may arrive long after this returns, so the answer is shared between the caller and
    // the reply callback. The caller can keep it and look again after advancing the clock.
    std::shared_ptr<KioskAnswer> call(const QString &method)
    {
        auto answer = std::make_shared<KioskAnswer>();
        registry.invoke(DesktopKioskModePlugin::kChannel, {method, {}}, [answer](channel::MethodResult r) {
            answer->answered = true;
            answer->result = std::move(r);
        });
        return answer;
    }
    // Reads the answer straight after the call, without advancing time. A reply that is still due
    // shows as "(waiting)".
    QString now(const QString &method) { return call(method)->text(); }

    channel::ChannelRegistry registry;
    std::shared_ptr<DesktopKioskModePlugin> plugin;
    ScriptedKioskWindow *win = nullptr;
};

} // namespace

TEST_F(KioskPluginTest, EnableAndDisableAnswerAtOnceFromAnOrdinaryWindow)
{
    struct Step {
        const char *method;
        QString answer;
        DesktopKioskModePlugin::TransitionState state;
    };
    using S = DesktopKioskModePlugin::TransitionState;
    // The rows form one sequence: each starts from the state the row before left behind, so their
    // order matters.
    const Step steps[] = {
        {"isInKioskMode", QStringLiteral("false"), S::inactive},
        {"disableKioskMode", QStringLiteral("true"), S::inactive}, // nothing to do
        {"enableKioskMode", QStringLiteral("true"), S::active},
        {"enableKioskMode", QStringLiteral("true"), S::active}, // already on: nothing changes
        {"isInKioskMode", QStringLiteral("true"), S::active},
        {"disableKioskMode", QStringLiteral("true"), S::inactive},
        {"setKioskVolume", QStringLiteral("(not implemented)"), S::inactive},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(now(QString::fromLatin1(s.method)), s.answer) << s.method;
        EXPECT_EQ(plugin->transitionState(), s.state) << s.method;
    }
    // One entry of each, although enable and disable were both called twice: the calls with
    // nothing to do did not touch the window. Capture comes before present, so the saved state is
    // the one from before the lock.
    EXPECT_EQ(win->calls, (QStringList{"capture", "present", "fit", "restore"}));
    ASSERT_TRUE(win->restored);
    EXPECT_EQ(win->restored->geometry, QRect(65, 50, 1150, 700));
    EXPECT_FALSE(plugin->hasSavedWindowState());

    const QString version = now(QStringLiteral("getPlatformVersion"));
    EXPECT_TRUE(version.contains(QSysInfo::kernelVersion())) << version.toStdString();
    EXPECT_FALSE(version.contains(QStringLiteral("macOS")));
}

TEST_F(KioskPluginTest, WithoutAWindowNothingStarts)
{
    win->present_ = false;
    EXPECT_EQ(now(QStringLiteral("enableKioskMode")), QStringLiteral("window_unavailable: 无法获取主窗口，不能开启小黑屋模式。"));
    EXPECT_EQ(plugin->transitionState(), DesktopKioskModePlugin::TransitionState::inactive);
    // Not even capture ran, so the missing window is noticed before anything is saved or changed.
    EXPECT_TRUE(win->calls.isEmpty());
}

TEST_F(KioskPluginTest, LeavingTheUsersOwnFullScreenComesFirst)
{
    struct Case {
        const char *name;
        bool obeys;
        bool notices;
        qint64 answeredAfterMs;
        QString answer;
    };
    const Case cases[] = {
        {"left and heard", true, true, 0, QStringLiteral("true")},
        {"left but the notice missed: the 5 s check finds it", true, false, 5000, QStringLiteral("true")},
        {"still full screen after 5 s", false, false, 5000,
         QStringLiteral("exit_full_screen_failed: 无法退出系统原生全屏，小黑屋模式未开启。")},
    };
    // The rows share one plugin and one window, so each has to end inactive before the next
    // begins, and the flags and recorded calls are set afresh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        win->fullScreen = true;
        win->obeys = c.obeys;
        win->notices = c.notices;
        win->calls.clear();
        auto answer = call(QStringLiteral("enableKioskMode"));
        if (c.answeredAfterMs > 0) {
            EXPECT_FALSE(answer->answered);
            // While it switches: on for the application, a second enable answers false and
            // a disable is refused.
            EXPECT_EQ(now(QStringLiteral("isInKioskMode")), QStringLiteral("true"));
            EXPECT_EQ(now(QStringLiteral("enableKioskMode")), QStringLiteral("false"));
            EXPECT_EQ(now(QStringLiteral("disableKioskMode")),
                      QStringLiteral("transition_in_progress: 小黑屋模式正在切换中，请稍后重试。"));
            // Stops one millisecond short, at 4999 of 5000, to show that the answer does not come
            // early; the last millisecond then brings it.
            advance(c.answeredAfterMs - 1);
            EXPECT_FALSE(answer->answered);
            advance(1);
        }
        EXPECT_EQ(answer->text(), c.answer);
        if (c.answer == QLatin1String("true")) {
            EXPECT_TRUE(win->calls.contains(QStringLiteral("present")));
            // Leaving puts the user's full screen back, and answers once it is back.
            win->obeys = true;
            win->notices = true;
            EXPECT_EQ(now(QStringLiteral("disableKioskMode")), QStringLiteral("true"));
            EXPECT_TRUE(win->fullScreen);
        } else {
            // A failed exit must not have put the lock on the screen.
            EXPECT_FALSE(win->calls.contains(QStringLiteral("present")));
        }
        EXPECT_EQ(plugin->transitionState(), DesktopKioskModePlugin::TransitionState::inactive);
        // Longer than the 5-second wait, so a timer that was not cancelled would fire here and
        // could disturb the state.
        advance(10000); // no wait left behind
        EXPECT_EQ(plugin->transitionState(), DesktopKioskModePlugin::TransitionState::inactive);
    }
}

TEST_F(KioskPluginTest, AFullScreenThatDoesNotComeBackIsOnlyLogged)
{
    win->fullScreen = true;
    EXPECT_EQ(now(QStringLiteral("enableKioskMode")), QStringLiteral("true"));
    // Changed only after the lock is on: leaving full screen worked, but asking for it again will
    // be ignored.
    win->obeys = false;
    auto answer = call(QStringLiteral("disableKioskMode"));
    EXPECT_FALSE(answer->answered);
    // The lock counts as on until the transition back has ended.
    EXPECT_EQ(now(QStringLiteral("isInKioskMode")), QStringLiteral("true"));
    advance(5000);
    // The answer is still "true": a full screen that fails to return does not keep the author
    // locked, and the state ends inactive.
    EXPECT_EQ(answer->text(), QStringLiteral("true"));
    EXPECT_TRUE(win->calls.contains(QStringLiteral("restore")));
    EXPECT_EQ(plugin->transitionState(), DesktopKioskModePlugin::TransitionState::inactive);
}

TEST_F(KioskPluginTest, AWindowGoneWhileLockedIsStillLetGo)
{
    EXPECT_EQ(now(QStringLiteral("enableKioskMode")), QStringLiteral("true"));
    // The window disappears after its state was saved, so there is nothing left to restore to.
    // Disable reports that as an error but still releases the window and ends inactive.
    win->present_ = false;
    EXPECT_EQ(now(QStringLiteral("disableKioskMode")),
              QStringLiteral("window_state_unavailable: 无法恢复进入小黑屋模式前的窗口状态。"));
    EXPECT_TRUE(win->calls.contains(QStringLiteral("release")));
    EXPECT_EQ(plugin->transitionState(), DesktopKioskModePlugin::TransitionState::inactive);
    // The application's retry then ends.
    EXPECT_EQ(now(QStringLiteral("disableKioskMode")), QStringLiteral("true"));
}

TEST_F(KioskPluginTest, ScreenChangesRefitOnlyWhileLocked)
{
    // Calls the window's notice directly, as a change of screens would. Before the lock and after
    // it the notice must do nothing; while locked it causes one fit and no new capture or present.
    win->onScreensChanged();
    EXPECT_FALSE(win->calls.contains(QStringLiteral("fit")));
    EXPECT_EQ(now(QStringLiteral("enableKioskMode")), QStringLiteral("true"));
    win->calls.clear();
    win->onScreensChanged();
    EXPECT_EQ(win->calls, QStringList{QStringLiteral("fit")});
    EXPECT_EQ(now(QStringLiteral("disableKioskMode")), QStringLiteral("true"));
    win->calls.clear();
    win->onScreensChanged();
    EXPECT_TRUE(win->calls.isEmpty());
}
