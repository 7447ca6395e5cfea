#pragma once

// Where the service is and the secret it shares with this client. Both are settings
// in the settings store; their defaults are fixed when the application is built.

#include <QString>

class HttpSettings {
public:
    // Settings keys.
    static constexpr const char *kApiBaseUrlKey = "apiBaseUrl";
    static constexpr const char *kSigningSecretKey = "apiSigningSecret";

    // The API base URL; the build's default when the setting is empty.
    static QString apiBaseUrl();
    // The request-signing secret; the build's default when the setting is empty.
    static QString signingSecret();

    static QString defaultApiBaseUrl();
    static QString defaultSigningSecret();
};

// Reads one text setting of the HTTP layer, `defaultValue` when it is empty.
QString httpSetting(const QString &key, const QString &defaultValue);
