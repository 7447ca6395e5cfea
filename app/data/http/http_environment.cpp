#include "data/http/http_environment.h"

#include "core/singletons.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"
#include "utils/platform_util.h"

#include <QStringList>
#include <QUrl>

namespace httpenv {

namespace {

std::function<HttpAccountState()> &accountSource()
{
    static std::function<HttpAccountState()> source;
    return source;
}

const bool g_resetRegistered = core::registerSingletonReset([] { accountSource() = nullptr; });

} // namespace

void setAccountStateSource(std::function<HttpAccountState()> source)
{
    Q_UNUSED(g_resetRegistered);
    accountSource() = std::move(source);
}

HttpDeviceFields deviceFields()
{
    const DeviceUtil &device = DeviceUtil::instance();
    const PackageUtil &package = PackageUtil::instance();
    HttpDeviceFields fields;
    fields.platform = PlatformUtil::getPlatform();
    fields.appVersion = package.isInitialized() ? package.version() : QString();
    fields.deviceUuid = device.deviceUuid();
    fields.deviceVersion = device.deviceVersion();
    fields.deviceName = device.deviceName();
    fields.deviceModel = device.deviceModel();
    fields.deviceIdSource = device.deviceIdSource();
    fields.deviceIdQuality = device.deviceIdQuality();
    fields.fallbackReason = device.fallbackReason();
    fields.rawDeviceIdHash = device.rawDeviceIdHash();
    fields.deviceNet = NetworkStateUtil::instance().deviceNet();
    return fields;
}

bool deviceOffline()
{
    // Before the first connectivity report nothing is known; only a report of no
    // connection counts as offline.
    return NetworkStateUtil::instance().connected() == false;
}

HttpAccountState accountState()
{
    if (accountSource()) return accountSource()();
    return HttpAccountState{};
}

void announceTokenInvalid(qint64 sessionGeneration)
{
    eventBus.fire(TokenInvalidEvent(sessionGeneration));
}

QString describeForLog(const nlohmann::ordered_json &payload)
{
    if (payload.is_null()) return QStringLiteral("none");
    if (payload.is_binary()) return QStringLiteral("bytes(length=%1)").arg(payload.get_binary().size());
    if (payload.is_object()) {
        QStringList keys;
        for (auto it = payload.begin(); it != payload.end() && keys.size() < 12; ++it)
            keys << QString::fromStdString(it.key());
        return QStringLiteral("map(count=%1, keys=[%2])").arg(payload.size()).arg(keys.join(QStringLiteral(", ")));
    }
    if (payload.is_array()) return QStringLiteral("list(count=%1)").arg(payload.size());
    return QString::fromLatin1(payload.type_name());
}

QString routeForLog(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("[INVALID_ROUTE]");
    const QString path = parsed.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace httpenv

QString httpSetting(const QString &key, const QString &defaultValue)
{
    // Requests may start before the settings store is open; the defaults hold then.
    if (!HiveUtil::isOpen()) return defaultValue;
    const auto value = HiveUtil().value(key);
    if (!value || value->type() != HiveValue::Type::String) return defaultValue;
    const QString text = std::get<QString>(value->storage());
    return text.isEmpty() ? defaultValue : text;
}

QString HttpSettings::apiBaseUrl()
{
    return httpSetting(QString::fromLatin1(kApiBaseUrlKey), defaultApiBaseUrl());
}

QString HttpSettings::signingSecret()
{
    return httpSetting(QString::fromLatin1(kSigningSecretKey), defaultSigningSecret());
}

QString HttpSettings::defaultApiBaseUrl()
{
    return QStringLiteral(SORV_DEFAULT_API_BASE_URL);
}

QString HttpSettings::defaultSigningSecret()
{
    return QStringLiteral(SORV_DEFAULT_SIGNING_SECRET);
}
