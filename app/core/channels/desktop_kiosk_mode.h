#pragma once

// Kiosk (writing-lock) presentation of the main window, asked of the host over
// "desktop_kiosk_mode". Host errors reach the caller as PlatformException.

#include <QCoro/QCoroTask>
#include <QVariant>

#include <memory>

namespace core {

class DesktopKioskModePlatform {
public:
    virtual ~DesktopKioskModePlatform() = default;
    virtual QCoro::Task<QVariant> enableKioskMode() = 0;
    virtual QCoro::Task<QVariant> disableKioskMode() = 0;

    static DesktopKioskModePlatform &instance();
    static void setInstance(std::shared_ptr<DesktopKioskModePlatform> platform);
};

class MethodChannelDesktopKioskMode final : public DesktopKioskModePlatform {
public:
    QCoro::Task<QVariant> enableKioskMode() override;
    QCoro::Task<QVariant> disableKioskMode() override;
};

class DesktopKioskMode {
public:
    // Complete once the host has answered; the answer's value is not looked at.
    static QCoro::Task<> enableKioskMode();
    static QCoro::Task<> disableKioskMode();
};

} // namespace core
