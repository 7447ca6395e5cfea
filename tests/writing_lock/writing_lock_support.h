#pragma once

// The writing lock's test bench: a scripted kiosk channel, the real hot key service (on
// the offscreen platform it recognises shortcuts among the application's key events),
// virtual time, a dialog layer in a window for toasts, and a recorder for sounds.

#include "core/async.h"
#include "core/channels/desktop_kiosk_mode.h"
#include "log_capture.h"
#include "virtual_time.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace writinglock {

// Answers enable and disable as the test scripts: a number of failures first, and
// optionally held until the test lets the answer go.
class ScriptedKiosk final : public core::DesktopKioskModePlatform {
public:
    QCoro::Task<QVariant> enableKioskMode() override;
    QCoro::Task<QVariant> disableKioskMode() override;

    QStringList calls;
    int enableFailures = 0;
    int disableFailures = 0;
    std::optional<core::Completer<void>> holdEnable;
    std::optional<core::Completer<void>> holdDisable;
    bool locked = false;

private:
    QCoro::Task<QVariant> answer(QString call, std::optional<core::Completer<void>> hold, int *failures, QString code,
                                 QString message, bool lockedAfter);
};

class WritingLockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs due work and posted work.
    void advance(qint64 ms);
    void settle();

    std::shared_ptr<testenv::VirtualTime> clock;
    std::shared_ptr<ScriptedKiosk> kiosk;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QStringList toasts;
    QStringList sounds;
    std::unique_ptr<testenv::LogCapture> logs;
};

} // namespace writinglock
