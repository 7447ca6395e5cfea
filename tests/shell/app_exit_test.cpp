/*
 * Runs the exit sequence of AppExitUtil with recording steps in place of the real ones. Each step
 * adds its name to ran and then waits at one shared gate, so a test decides when the sequence may
 * go on. The window and the steps must be registered before destroyWindow is called. A failure in
 * the flush step ends the sequence and keeps the window, while failures in the lock and sound
 * steps do not.
 */
#include "await.h"
#include "core/async.h"
#include "utils/app_exit_util.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using Step = AppExitUtil::Step;

struct ExitFixture : ::testing::Test {
    void record(Step step, const QString &name, bool fail = false)
    {
        // Setting a step again replaces the earlier one, which lets a test call recordAll and then
        // make single steps fail. The name is noted before the gate and the throw, so a failing
        // step is listed too.
        AppExitUtil::setStep(step, [this, name, fail]() -> QCoro::Task<> {
            ran << name;
            co_await gate;
            if (fail) throw std::runtime_error(name.toStdString() + " failed");
        });
    }
    void recordAll()
    {
        record(Step::WaitForGuestMigration, QStringLiteral("migration"));
        record(Step::FlushBeforeExit, QStringLiteral("flush"));
        record(Step::ReleaseWritingLock, QStringLiteral("lock"));
        record(Step::KeyboardSounds, QStringLiteral("keyboard"));
        record(Step::SoundEffects, QStringLiteral("audio"));
        record(Step::HotKeys, QStringLiteral("hotkeys"));
        record(Step::FlushLog, QStringLiteral("log"));
    }
    QStringList ran;
    core::Completer<void> gate;
};
} // namespace

TEST_F(ExitFixture, StepsRunOnceInOrderAndASecondCallerJoins)
{
    QWidget window;
    window.show();
    AppExitUtil::setMainWindow(&window);
    recordAll();
    auto first = AppExitUtil::destroyWindow();
    // Made while the first call is still held at the gate. Both must finish, yet each name appears
    // once.
    auto second = AppExitUtil::destroyWindow();
    gate.complete();
    testenv::await(std::move(first));
    testenv::await(std::move(second));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("migration"), QStringLiteral("flush"), QStringLiteral("lock"),
                                QStringLiteral("keyboard"), QStringLiteral("audio"), QStringLiteral("hotkeys"),
                                QStringLiteral("log")}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(AppExitUtil::isDestroying());
}

TEST_F(ExitFixture, ShutdownFailuresAfterTheSavesAreLoggedAndTheWindowStillCloses)
{
    QWidget window;
    window.show();
    AppExitUtil::setMainWindow(&window);
    recordAll();
    record(Step::ReleaseWritingLock, QStringLiteral("lock"), true);
    record(Step::SoundEffects, QStringLiteral("audio"), true);
    gate.complete();
    testenv::await(AppExitUtil::destroyWindow());
    EXPECT_EQ(ran.size(), 7);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ExitFixture, AFailedSaveStopsTheSequenceAndKeepsTheWindowOpen)
{
    QWidget window;
    window.show();
    AppExitUtil::setMainWindow(&window);
    recordAll();
    record(Step::FlushBeforeExit, QStringLiteral("flush"), true);
    gate.complete();
    EXPECT_THROW(testenv::await(AppExitUtil::destroyWindow()), std::runtime_error);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("migration"), QStringLiteral("flush")}));
    EXPECT_TRUE(window.isVisible());
    // The flag is cleared again after the failed flush, in keeping with the window that stays
    // open.
    EXPECT_FALSE(AppExitUtil::isDestroying());
}
