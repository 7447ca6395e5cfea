#pragma once

// The hardware device identifier, asked of the host over `platform_device_id`.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace core {

class PlatformDeviceId {
public:
    // The host's identifier text; nothing when the host answers nothing; the empty
    // text when the host answers an error. A channel without handler throws
    // MissingPluginException (that is a broken host, not a missing identifier).
    static QCoro::Task<std::optional<QString>> getDeviceId();
    static QCoro::Task<std::optional<QString>> getCompatibleDeviceId() { return getDeviceId(); }
};

} // namespace core
