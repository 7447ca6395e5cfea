/*
 * Makes one host call and sorts the outcome: a PlatformException becomes an engaged optional
 * holding a null QString, so has_value() is true, whereas a null reply gives nullopt.
 */
#include "core/channels/platform_device_id.h"

#include "core/host_channel.h"

namespace core {

QCoro::Task<std::optional<QString>> PlatformDeviceId::getDeviceId()
{
    static const MethodChannel channel(QStringLiteral("platform_device_id"));
    QVariant reply;
    try {
        reply = co_await channel.invokeMethod(QStringLiteral("getDeviceId"));
    } catch (const PlatformException &) {
        co_return QString();
    }
    if (!reply.isValid() || reply.isNull()) co_return std::nullopt;
    co_return reply.toString();
}

} // namespace core
