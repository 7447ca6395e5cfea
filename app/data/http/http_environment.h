#pragma once

// What the HTTP client reads of its neighbours: settings, the log sanitiser, the
// device, package and connectivity records, the account session and the event bus.
// Each is reached through one function here, so the client itself names none of them.

#include "data/http/http_settings.h"

#include <QString>

#include "core/json/json.h"

#include <optional>

// The device and package fields of the standard request headers, as they are now.
struct HttpDeviceFields {
    int platform = 0;
    QString appVersion;
    QString deviceUuid = QStringLiteral("unknown");
    QString deviceVersion = QStringLiteral("unknown");
    QString deviceName = QStringLiteral("unknown");
    QString deviceModel = QStringLiteral("unknown");
    QString deviceIdSource = QStringLiteral("unknown");
    QString deviceIdQuality = QStringLiteral("unknown");
    QString fallbackReason;
    QString rawDeviceIdHash;
    QString deviceNet = QStringLiteral("无网络");
};

// The account session as the client sees it.
struct HttpAccountState {
    std::optional<QString> token;
    qint64 sessionGeneration = 0;
};

namespace httpenv {

HttpDeviceFields deviceFields();
// True only when the connectivity record says that the device has no connection.
bool deviceOffline();
HttpAccountState accountState();
// Announces an expired login (TokenInvalidEvent with the captured generation).
void announceTokenInvalid(qint64 sessionGeneration);

// Log-safe forms: a summary of a body and the path of a URL.
QString describeForLog(const nlohmann::ordered_json &payload);
QString routeForLog(const QString &url);

} // namespace httpenv
