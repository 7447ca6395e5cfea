/*
 * Builds the surroundings in which the writing lock tests run: virtual time, initialised settings,
 * a real window with a dialog layer, and a scripted kiosk channel. Sounds, toasts and channel
 * calls are collected in lists for the tests to compare. Set-up installs the clock before the
 * parts that may use it, and advance and settle then drive queued events and scheduled work by
 * hand.
 */
#include "writing_lock_support.h"

#include "await.h"

#include "core/host_channel.h"
#include "platform/audio_util.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QCoreApplication>

namespace writinglock {

// The call is recorded before any waiting, so a test can see it while the answer is held. Each
// planned failure is used up by one call and leaves locked unchanged: with a count of 1 the first
// call throws and the second succeeds.
QCoro::Task<QVariant> ScriptedKiosk::answer(QString call, std::optional<core::Completer<void>> hold, int *failures,
                                            QString code, QString message, bool lockedAfter)
{
    calls << call;
    if (hold) co_await *hold;
    if (*failures > 0) {
        --*failures;
        throw core::PlatformException(code, message);
    }
    locked = lockedAfter;
    co_return QVariant(true);
}

QCoro::Task<QVariant> ScriptedKiosk::enableKioskMode()
{
    return answer(QStringLiteral("enable"), holdEnable, &enableFailures, QStringLiteral("window_unavailable"),
                  QStringLiteral("无法获取主窗口，不能开启小黑屋模式。"), true);
}

QCoro::Task<QVariant> ScriptedKiosk::disableKioskMode()
{
    return answer(QStringLiteral("disable"), holdDisable, &disableFailures, QStringLiteral("transition_in_progress"),
                  QStringLiteral("小黑屋模式正在切换中，请稍后重试。"), false);
}

void WritingLockTest::SetUp()
{
    logs = std::make_unique<testenv::LogCapture>();
    clock = testenv::VirtualTime::install();
    testenv::await(HiveUtil::init());
    kiosk = std::make_shared<ScriptedKiosk>();
    core::DesktopKioskModePlatform::setInstance(kiosk);
    AudioUtil::setPlayer([this](const QString &asset) { sounds << asset; });
    window = std::make_unique<QWidget>();
    window->resize(1150, 760);
    host = new DialogLayerHost(window.get());
    host->resize(window->size());
    host->setPage(new QWidget);
    window->show();
    QApplication::setActiveWindow(window.get());
    PcScreenUtil::instance().setWindowSize(window->size());
    HUDUtil::init();
    DialogLayerDefaults defaults = DialogLayer::defaults();
    // The earlier builder is kept and called after recording, so toasts are still really built.
    const auto toastBuilder = defaults.toastBuilder;
    defaults.toastBuilder = [this, toastBuilder](const QString &message) {
        toasts << message;
        return toastBuilder(message);
    };
    DialogLayer::setDefaults(std::move(defaults));
}

// Dialogs are dismissed while their window still exists. Work still pending is run after the
// window has gone and before the log capture ends.
void WritingLockTest::TearDown()
{
    testenv::await(DialogLayer::dismissAll(false));
    settle();
    testenv::await(HiveUtil::flush());
    window.reset();
    clock->runPending();
    logs.reset();
}

// Timers that come due may post events, and those may schedule more work, hence the second run.
void WritingLockTest::advance(qint64 ms)
{
    clock->advance(ms);
    QCoreApplication::sendPostedEvents();
    clock->runPending();
}

// Handling one round can queue the next, so it repeats, five times at most. It does not advance
// the clock, so timed waits stay pending.
void WritingLockTest::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        clock->runPending();
    }
}

} // namespace writinglock
