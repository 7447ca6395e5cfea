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

QCoro::Task<QVariant> ScriptedKiosk::enableKioskMode()
{
    calls << QStringLiteral("enable");
    if (holdEnable) {
        core::Completer<void> hold = *holdEnable;
        co_await hold;
    }
    if (enableFailures > 0) {
        --enableFailures;
        throw core::PlatformException(QStringLiteral("window_unavailable"), QStringLiteral("无法获取主窗口，不能开启小黑屋模式。"));
    }
    locked = true;
    co_return QVariant(true);
}

QCoro::Task<QVariant> ScriptedKiosk::disableKioskMode()
{
    calls << QStringLiteral("disable");
    if (holdDisable) {
        core::Completer<void> hold = *holdDisable;
        co_await hold;
    }
    if (disableFailures > 0) {
        --disableFailures;
        throw core::PlatformException(QStringLiteral("transition_in_progress"), QStringLiteral("小黑屋模式正在切换中，请稍后重试。"));
    }
    locked = false;
    co_return QVariant(true);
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
    const auto toastBuilder = defaults.toastBuilder;
    defaults.toastBuilder = [this, toastBuilder](const QString &message) {
        toasts << message;
        return toastBuilder(message);
    };
    DialogLayer::setDefaults(std::move(defaults));
}

void WritingLockTest::TearDown()
{
    testenv::await(DialogLayer::dismissAll(false));
    settle();
    testenv::await(HiveUtil::flush());
    window.reset();
    clock->runPending();
    logs.reset();
}

void WritingLockTest::advance(qint64 ms)
{
    clock->advance(ms);
    QCoreApplication::sendPostedEvents();
    clock->runPending();
}

void WritingLockTest::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        clock->runPending();
    }
}

} // namespace writinglock
