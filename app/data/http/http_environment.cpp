#include "data/http/http_environment.h"

#include "data/local/account_session_source.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/log_sanitizer.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"
#include "utils/platform_util.h"

namespace httpenv {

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
    // The header agrees with what the client assumes: while it sends as if connected
    // (no report yet, or a connection whose kind was never told, as without a network
    // backend), it never says "无网络" but names the link the interfaces show.
    const NetworkStateUtil &network = NetworkStateUtil::instance();
    fields.deviceNet = network.deviceNet();
    if (!deviceOffline() && fields.deviceNet == NetworkStateUtil::netText(ConnectivityResult::none))
        fields.deviceNet = NetworkStateUtil::interfaceLinkText();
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
    const AccountSessionSource &account = AccountSessionSource::current();
    return HttpAccountState{account.token(), account.sessionGeneration()};
}

void announceTokenInvalid(qint64 sessionGeneration)
{
    eventBus.fire(TokenInvalidEvent(sessionGeneration));
}

QString describeForLog(const nlohmann::ordered_json &payload)
{
    return LogSanitizer::describePayload(payload);
}

QString routeForLog(const QString &url)
{
    return LogSanitizer::safeRoute(url);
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
