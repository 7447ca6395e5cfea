/*
 * Runs the start-up sequence in-process against a hidden window and checks step order, the moment
 * the window appears, and what a failing step does. The fixture registers the host plugins and
 * turns exit requests and uncaught errors into lists the tests can read. A test builds a Startup,
 * optionally wraps its steps to log their names, swaps single steps for fakes, and then awaits the
 * run. Wrapping has to come before swapping where both are used, since a step swapped in later is
 * not logged by itself.
 */
#include "await.h"
#include "core/async.h"
#include "core/router.h"
#include "main/root_app.h"
#include "main/startup.h"
#include "pages/memo/memo_editor_settings.h"
#include "utils/hive_util.h"
#include "core/host_channel.h"
#include "plugins.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct StartupFixture : ::testing::Test {
    StartupFixture()
    {
        window.setLayout(new QVBoxLayout);
        host::registerPlugins(registry, &window);
        core::setHostRegistry(&registry);
        appmain::Startup::setExitHandler([this](int code) { exitCodes << code; });
        core::setUncaughtErrorHook([this](std::exception_ptr e, const QString &where) {
            uncaught << where + QLatin1Char(' ') + core::describeException(e);
        });
    }
    // The host pointer refers to a member and both handlers capture this. The destructor body runs
    // before the members are destroyed, so nothing global still points at the fixture afterwards.
    ~StartupFixture() override
    {
        core::setHostRegistry(nullptr);
        appmain::Startup::setExitHandler({});
        core::setUncaughtErrorHook({});
    }

    // Records the order in which steps run without changing what they do.
    void trace(appmain::Startup &s)
    {
        for (auto &st : s.steps()) {
            // Copy the body and the name before run is overwritten: the wrapper keeps its own
            // copies, and reading st.run from inside it would only find the wrapper again.
            auto inner = st.run;
            const QString name = st.name;
            st.run = [this, inner, name]() -> QCoro::Task<> {
                ran << name;
                co_await inner();
            };
        }
    }

    // Declared before the window, so it is destroyed after it.
    channel::ChannelRegistry registry;
    QWidget window;
    QList<int> exitCodes;
    QStringList uncaught;
    QStringList ran;
};

} // namespace

TEST_F(StartupFixture, RunsEveryStepInOrderAndShowsTheWindowOnlyAtTheEnd)
{
    appmain::Startup startup(&window);
    const QStringList expected = {
        QStringLiteral("titleBarCheck"), QStringLiteral("toolkitBinding"),
        QStringLiteral("logStorage"), QStringLiteral("packageInfo"), QStringLiteral("startupRecord"),
        QStringLiteral("windowSize"), QStringLiteral("unregisterHotKeys"), QStringLiteral("settingsStore"),
        QStringLiteral("deviceInfo"), QStringLiteral("cachedAccount"), QStringLiteral("petWritingCoordinator"),
        QStringLiteral("clientErrorReports"), QStringLiteral("networkState"), QStringLiteral("syncEngine"),
        QStringLiteral("trashUtil"), QStringLiteral("dialogLayer"), QStringLiteral("fontLists"),
        QStringLiteral("chosenFont"), QStringLiteral("memoEditorSettings"), QStringLiteral("randomNameData"),
        QStringLiteral("keyboardSounds"), QStringLiteral("globalLogic"), QStringLiteral("screenTree"),
        QStringLiteral("firstFrame"), QStringLiteral("showWindow")};
    EXPECT_EQ(startup.stepNames(), expected);

    trace(startup);
    // Starts as true so that the check below also fails if the last step never runs.
    bool visibleBeforeLastStep = true;
    // With 25 steps this is index 23, firstFrame. The swap discards the logging wrapper along with
    // the real body, so the fake adds the name itself to keep the list complete.
    startup.steps()[startup.steps().size() - 2].run = [this]() -> QCoro::Task<> {
        ran << QStringLiteral("firstFrame");
        co_return;
    };
    // This copy is already wrapped by trace, so awaiting it still logs showWindow.
    const auto showStep = startup.steps().last().run;
    startup.steps().last().run = [this, showStep, &visibleBeforeLastStep]() -> QCoro::Task<> {
        visibleBeforeLastStep = window.isVisible();
        co_await showStep();
    };
    EXPECT_TRUE(testenv::await(startup.run()));
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(visibleBeforeLastStep);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(HiveUtil::isOpen());
    EXPECT_TRUE(MemoEditorSettings::instance().isInitialized());
    ASSERT_TRUE(appmain::RootApp::router());
    EXPECT_EQ(appmain::RootApp::router()->currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StartupFixture, AFailingStepEndsStartUpHiddenAndAsksToExitNonZero)
{
    appmain::Startup startup(&window);
    trace(startup);
    // Swapped in after trace, so deviceInfo itself is missing from the list. networkState comes
    // later in the order, and its absence shows that the run stopped here.
    startup.replaceStep(QStringLiteral("deviceInfo"), []() -> QCoro::Task<> {
        throw std::runtime_error("设备信息读取失败");
        co_return;
    });
    EXPECT_FALSE(testenv::await(startup.run()));
    EXPECT_EQ(exitCodes, QList<int>{1});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(ran.contains(QStringLiteral("networkState")));
    ASSERT_EQ(uncaught.size(), 1);
    EXPECT_TRUE(uncaught[0].contains(QStringLiteral("设备信息读取失败")));
}

// The same kind of throw as in the test above, but in logStorage: the run still returns true, asks
// for no exit and shows the window.
TEST_F(StartupFixture, ATolerantStepOnlyWarns)
{
    appmain::Startup startup(&window);
    startup.replaceStep(QStringLiteral("logStorage"), []() -> QCoro::Task<> {
        throw std::runtime_error("日志目录不可写");
        co_return;
    });
    EXPECT_TRUE(testenv::await(startup.run()));
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(window.isVisible());
}
