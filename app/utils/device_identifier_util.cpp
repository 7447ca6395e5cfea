#include "utils/device_identifier_util.h"

#include "core/channels/platform_device_id.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"
#include "utils/platform_util.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

constexpr qsizetype kMaxRawIdLength = 128;

QString storedText(const QString &key)
{
    const HiveUtil hive;
    const auto value = hive.value(key);
    if (!value || value->type() != HiveValue::Type::String) return {};
    return std::get<QString>(value->storage());
}

QString base64Utf8(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

} // namespace

bool DeviceIdentifierUtil::isMacOs()
{
    return PlatformUtil::getPlatform() == PlatformUtil::kMacOs;
}

QString DeviceIdentifierUtil::primarySource()
{
    return primarySource(isMacOs());
}

QString DeviceIdentifierUtil::primarySource(bool onMacOs)
{
    return onMacOs ? QStringLiteral("macos_ioplatform_uuid") : QStringLiteral("unknown");
}

bool DeviceIdentifierUtil::isCanonicalUuid(const QString &value)
{
    static const QRegularExpression uuid(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return uuid.match(value).hasMatch();
}

std::optional<QString> DeviceIdentifierUtil::invalidReason(const QString &value)
{
    return invalidReason(value, isMacOs());
}

std::optional<QString> DeviceIdentifierUtil::invalidReason(const QString &value, bool onMacOs)
{
    if (value.isEmpty()) return QStringLiteral("blank");
    static const QStringList unknownWords = {QStringLiteral("unknown"), QStringLiteral("null"), QStringLiteral("nil"),
                                             QStringLiteral("undefined"), QStringLiteral("none"), QStringLiteral("n/a"),
                                             QStringLiteral("na")};
    if (unknownWords.contains(value.toLower())) return QStringLiteral("literal_unknown");
    if (value.size() > kMaxRawIdLength) return QStringLiteral("too_long");
    if (value.contains(QChar::ReplacementCharacter)) return QStringLiteral("non_printable");
    for (const QChar c : value)
        if (isControl(c)) return QStringLiteral("non_printable");

    QString compact;
    for (const QChar c : value)
        if (c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace()) compact += c;
    if (compact.size() >= 16) {
        if (compact.count(QLatin1Char('0')) == compact.size()) return QStringLiteral("all_zero");
        if (compact.count(QLatin1Char('f'), Qt::CaseInsensitive) == compact.size()) return QStringLiteral("all_f");
    }
    if (onMacOs && !isCanonicalUuid(value)) return QStringLiteral("invalid_desktop_uuid");
    return std::nullopt;
}

QCoro::Task<QString> DeviceIdentifierUtil::getInstallId()
{
    QString id = storedText(QString::fromLatin1(kInstallIdKey));
    if (id.isEmpty()) id = storedText(QString::fromLatin1(kLegacyInstallIdKey));
    if (id.isEmpty()) id = IDUtil::getId();
    co_await HiveUtil().setString(QString::fromLatin1(kInstallIdKey), id);
    co_return id;
}

QCoro::Task<DeviceIdentifierResult> DeviceIdentifierUtil::resolve(std::optional<QString> rawId)
{
    return resolve(std::move(rawId), isMacOs());
}

QCoro::Task<DeviceIdentifierResult> DeviceIdentifierUtil::resolve(std::optional<QString> rawIdArgument, bool onMacOs)
{
    DeviceIdentifierResult result;
    result.rawId = rawIdArgument.value_or(QString()).trimmed();
    const auto reason = invalidReason(result.rawId, onMacOs);
    if (!reason) {
        result.deviceId = base64Utf8(result.rawId);
        result.source = primarySource(onMacOs);
        result.quality = QStringLiteral("stable");
        result.rawDeviceIdHash = sha256Hex(result.rawId);
        co_return result;
    }
    result.deviceId = base64Utf8(co_await getInstallId());
    result.source = QStringLiteral("install_id");
    result.quality = QStringLiteral("fallback");
    result.fallbackReason = *reason;
    result.rawDeviceIdHash = result.rawId.isEmpty() ? QString() : sha256Hex(result.rawId);
    co_return result;
}

QCoro::Task<DeviceIdentifierResult> DeviceIdentifierUtil::resolveFromHost()
{
    const std::optional<QString> raw = co_await core::PlatformDeviceId::getCompatibleDeviceId();
    co_return co_await resolve(raw);
}
