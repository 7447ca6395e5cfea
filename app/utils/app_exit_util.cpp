/*
 * Keeps a table of exit steps and runs it as a chain of coroutines. Other code fills the table and
 * sets the window beforehand; destroyWindow then awaits the sequence, which looks up each step
 * only when its turn comes. All of it shares one state object, including the flag isDestroying
 * reads.
 */
#include "utils/app_exit_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "utils/log_util.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

struct ExitState {
    QHash<int, std::function<QCoro::Task<>()>> steps;
    QPointer<QWidget> window;
    core::SharedOperation<void> running;
    bool destroying = false;
};

ExitState &state()
{
    static ExitState s;
    static const bool registered = core::registerSingletonReset([] {
        state().steps.clear();
        state().window.clear();
        state().destroying = false;
    });
    Q_UNUSED(registered);
    return s;
}

QCoro::Task<> runStep(AppExitUtil::Step step)
{
    // This copy lives in the coroutine frame, so the callable survives suspension even if setStep
    // replaces its entry meanwhile.
    const auto fn = state().steps.value(int(step));
    if (fn) co_await fn();
}

// After the saves are done, quitting must not hang on a device or a service: these
// steps log their failure and the sequence goes on.
QCoro::Task<> bestEffort(AppExitUtil::Step step, const QString &failureText)
{
    try {
        co_await runStep(step);
    } catch (...) {
        LogUtil::e(failureText + core::describeException(std::current_exception()), QString(), false);
    }
}

QCoro::Task<> sequence()
{
    // An exception from either of these two awaits skips everything below, so destroying stays
    // false.
    co_await runStep(AppExitUtil::Step::WaitForGuestMigration);
    co_await runStep(AppExitUtil::Step::FlushBeforeExit);
    co_await bestEffort(AppExitUtil::Step::ReleaseWritingLock, QStringLiteral("关闭窗口前退出小黑屋失败: "));
    co_await bestEffort(AppExitUtil::Step::KeyboardSounds, QStringLiteral("关闭键盘音效失败: "));
    co_await bestEffort(AppExitUtil::Step::SoundEffects, QStringLiteral("关闭音效播放失败: "));
    co_await bestEffort(AppExitUtil::Step::HotKeys, QStringLiteral("注销全局快捷键失败: "));
    try {
        // Comes after the steps above so that failures they logged are flushed too.
        co_await LogUtil::flush();
        co_await runStep(AppExitUtil::Step::FlushLog);
    } catch (...) {
        // Nothing left to log it to.
    }
    // Must precede close(), which delivers the close event before returning.
    state().destroying = true;
    if (QWidget *w = state().window) w->close();
}

} // namespace

void AppExitUtil::setStep(Step step, std::function<QCoro::Task<>()> run)
{
    // Setting a step again replaces its earlier callable.
    state().steps.insert(int(step), std::move(run));
}

void AppExitUtil::setMainWindow(QWidget *window)
{
    state().window = window;
}

QCoro::Task<> AppExitUtil::destroyWindow()
{
    co_await state().running.run([] { return sequence(); });
}

bool AppExitUtil::isDestroying()
{
    return state().destroying;
}

WindowsTrayUtil &WindowsTrayUtil::instance()
{
    static WindowsTrayUtil tray;
    return tray;
}
