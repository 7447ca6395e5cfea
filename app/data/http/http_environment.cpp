#include "data/http/http_environment.h"

#include "core/singletons.h"

#include <QStringList>
#include <QUrl>

namespace httpenv {

namespace {

Overrides &overrides()
{
    static Overrides o;
    return o;
}

const bool g_resetRegistered = core::registerSingletonReset([] { overrides() = Overrides{}; });

} // namespace

void setOverrides(Overrides o)
{
    Q_UNUSED(g_resetRegistered);
    overrides() = std::move(o);
}

HttpDeviceFields deviceFields()
{
    if (overrides().deviceFields) return overrides().deviceFields();
    return HttpDeviceFields{};
}

bool deviceOffline()
{
    if (overrides().deviceOffline) return overrides().deviceOffline();
    return false;
}

HttpAccountState accountState()
{
    if (overrides().accountState) return overrides().accountState();
    return HttpAccountState{};
}

void announceTokenInvalid(qint64 sessionGeneration)
{
    if (overrides().announceTokenInvalid) overrides().announceTokenInvalid(sessionGeneration);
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
    const auto &o = httpenv::overrides();
    const QString value = o.setting ? o.setting(key) : QString();
    return value.isEmpty() ? defaultValue : value;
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
