#include "utils/device_util.h"

#include "core/channels/platform_device_id.h"
#include "core/singletons.h"
#include "utils/log_util.h"
#include "utils/platform_util.h"

#include <QFile>
#include <QSysInfo>

#include <memory>

namespace {

struct Hooks {
    DeviceUtil::IdentifierResolver resolver;
    DeviceUtil::DeviceInfoReader infoReader;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

std::unique_ptr<DeviceUtil> &deviceUtilSlot()
{
    static std::unique_ptr<DeviceUtil> instance;
    return instance;
}

const bool kDeviceUtilReset = core::registerSingletonReset([] {
    deviceUtilSlot().reset();
    hooks() = Hooks{};
});

QString unknownIfEmpty(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

} // namespace

DeviceUtil &DeviceUtil::instance()
{
    Q_UNUSED(kDeviceUtilReset);
    auto &s = deviceUtilSlot();
    if (!s) s = std::make_unique<DeviceUtil>();
    return *s;
}

void DeviceUtil::setIdentifierResolver(IdentifierResolver resolver)
{
    hooks().resolver = std::move(resolver);
}

void DeviceUtil::setDeviceInfoReader(DeviceInfoReader reader)
{
    hooks().infoReader = std::move(reader);
}

QCoro::Task<DeviceIdentifierResult> DeviceUtil::plainResolve(std::optional<QString> rawId)
{
    const QString raw = rawId.value_or(QString()).trimmed();
    DeviceIdentifierResult result;
    result.rawId = raw;
    if (raw.isEmpty()) {
        result.source = QStringLiteral("install_id");
        result.quality = QStringLiteral("fallback");
        result.fallbackReason = QStringLiteral("blank");
    } else {
        result.deviceId = raw;
        result.source = QStringLiteral("macos_ioplatform_uuid");
        result.quality = QStringLiteral("stable");
    }
    co_return result;
}

DeviceInfo DeviceUtil::platformDeviceInfo()
{
    DeviceInfo info;
    info.name = QSysInfo::machineHostName().trimmed();
    // The firmware's product name stands in for the hardware model identifier.
    QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) info.model = QString::fromUtf8(product.read(256)).trimmed();
    info.version = QSysInfo::prettyProductName().trimmed();
    return info;
}

QCoro::Task<> DeviceUtil::init()
{
    const std::optional<QString> rawId = co_await core::PlatformDeviceId::getCompatibleDeviceId();
    const IdentifierResolver resolver = hooks().resolver;
    DeviceIdentifierResult resolved;
    if (resolver) resolved = co_await resolver(rawId);
    else resolved = co_await DeviceIdentifierUtil::resolve(rawId);
    m_deviceUuid = resolved.deviceId;
    m_deviceIdSource = resolved.source;
    m_deviceIdQuality = resolved.quality;
    m_fallbackReason = resolved.fallbackReason;
    m_rawDeviceIdHash = resolved.rawDeviceIdHash;
    LogUtil::d(QStringLiteral("deviceUuid=%1, deviceIdSource=%2, deviceIdQuality=%3, fallbackReason=%4, rawDeviceIdHash=%5")
                   .arg(m_deviceUuid, m_deviceIdSource, m_deviceIdQuality, m_fallbackReason, m_rawDeviceIdHash));

    const DeviceInfo info = hooks().infoReader ? hooks().infoReader() : platformDeviceInfo();
    m_deviceName = info.name;
    m_deviceModel = info.model;
    m_deviceVersion = info.version;
    LogUtil::d(QStringLiteral("设备信息 name=%1, model=%2, version=%3").arg(info.name, info.model, info.version));

    m_deviceUuid = unknownIfEmpty(m_deviceUuid);
    m_deviceName = unknownIfEmpty(m_deviceName);
    m_deviceModel = unknownIfEmpty(m_deviceModel);
    m_deviceVersion = unknownIfEmpty(m_deviceVersion);
}

nlohmann::ordered_json DeviceUtil::deviceParameters() const
{
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    params["deviceName"] = m_deviceName.toStdString();
    params["deviceModel"] = m_deviceModel.toStdString();
    params["deviceUuid"] = m_deviceUuid.toStdString();
    params["deviceVersion"] = m_deviceVersion.toStdString();
    params["deviceIdSource"] = m_deviceIdSource.toStdString();
    params["deviceIdQuality"] = m_deviceIdQuality.toStdString();
    params["fallbackReason"] = m_fallbackReason.toStdString();
    params["rawDeviceIdHash"] = m_rawDeviceIdHash.toStdString();
    params["platform"] = PlatformUtil::getPlatform();
    return params;
}
