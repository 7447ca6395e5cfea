/*
 * Forwards kiosk requests to a replaceable platform object, which by default sends them over a
 * method channel. DesktopKioskMode looks the platform up on each call, so a replacement takes
 * effect from the next request. Errors pass through both coroutine layers to whoever awaits the
 * outer task.
 */
#include "core/channels/desktop_kiosk_mode.h"

#include "core/host_channel.h"
#include "core/singletons.h"

namespace core {

namespace {
std::shared_ptr<DesktopKioskModePlatform> &platformSlot()
{
    static std::shared_ptr<DesktopKioskModePlatform> slot;
    // Registered once, when the slot is first used. After a reset the slot is null, and instance()
    // creates the default implementation anew.
    static const bool registered = registerSingletonReset([] { platformSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

const MethodChannel &kioskChannel()
{
    static const MethodChannel channel(QStringLiteral("desktop_kiosk_mode"));
    return channel;
}
} // namespace

DesktopKioskModePlatform &DesktopKioskModePlatform::instance()
{
    auto &slot = platformSlot();
    if (!slot) slot = std::make_shared<MethodChannelDesktopKioskMode>();
    return *slot;
}

void DesktopKioskModePlatform::setInstance(std::shared_ptr<DesktopKioskModePlatform> platform)
{
    platformSlot() = std::move(platform);
}

QCoro::Task<QVariant> MethodChannelDesktopKioskMode::enableKioskMode()
{
    co_return co_await kioskChannel().invokeMethod(QStringLiteral("enableKioskMode"));
}

QCoro::Task<QVariant> MethodChannelDesktopKioskMode::disableKioskMode()
{
    co_return co_await kioskChannel().invokeMethod(QStringLiteral("disableKioskMode"));
}

QCoro::Task<> DesktopKioskMode::enableKioskMode()
{
    co_await DesktopKioskModePlatform::instance().enableKioskMode();
}

QCoro::Task<> DesktopKioskMode::disableKioskMode()
{
    co_await DesktopKioskModePlatform::instance().disableKioskMode();
}

} // namespace core
