// The device identifier: validation of the raw id, the install-id fallback and its
// persistence, and DeviceUtil's start-up step fed by the host's channel.

#include "await.h"

#include "core/host_channel.h"
#include "core/singletons.h"
#include "utils/device_identifier_util.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testenv::await;

namespace {

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void restartSettings()
{
    core::resetSingletons();
    await(HiveUtil::init());
}

} // namespace

TEST(DeviceIdentifierUtil, InvalidReasonsInRuleOrder)
{
    const QString uuid = QStringLiteral("5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2B");
    struct Case {
        const char *name;
        QString value;
        std::optional<QString> onMac;
        std::optional<QString> elsewhere;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), "blank", "blank"},
        {"N/A in capitals", QStringLiteral("N/A"), "literal_unknown", "literal_unknown"},
        {"Null", QStringLiteral("Null"), "literal_unknown", "literal_unknown"},
        {"undefined", QStringLiteral("UNDEFINED"), "literal_unknown", "literal_unknown"},
        {"129 characters", QString(129, QLatin1Char('a')), "too_long", "too_long"},
        {"128 characters", QString(128, QLatin1Char('a')), "invalid_desktop_uuid", std::nullopt},
        {"a replacement character", uuid.left(35) + QChar(0xFFFD), "non_printable", "non_printable"},
        {"a control character", QStringLiteral("abc\x01" "xyz"), "non_printable", "non_printable"},
        {"DEL", QStringLiteral("abc\x7f"), "non_printable", "non_printable"},
        {"a tab is no control character", QStringLiteral("abc\tdef"), "invalid_desktop_uuid", std::nullopt},
        {"a zero UUID", QStringLiteral("00000000-0000-0000-0000-000000000000"), "all_zero", "all_zero"},
        {"zeros with colons and spaces", QStringLiteral("0000:0000 0000-0000"), "all_zero", "all_zero"},
        {"fifteen zeros", QString(15, QLatin1Char('0')), "invalid_desktop_uuid", std::nullopt},
        {"an F UUID", QStringLiteral("FFFFFFFF-ffff-FFFF-ffff-FFFFFFFFFFFF"), "all_f", "all_f"},
        {"32 hex digits without hyphens", QStringLiteral("5F1E77AB0C3D4E5F9A8B7C6D5E4F3A2B"), "invalid_desktop_uuid",
         std::nullopt},
        {"a canonical UUID", uuid, std::nullopt, std::nullopt},
        {"a lower-case UUID", uuid.toLower(), std::nullopt, std::nullopt},
        {"a UUID in braces", QLatin1Char('{') + uuid + QLatin1Char('}'), "invalid_desktop_uuid", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceIdentifierUtil::invalidReason(c.value, true), c.onMac);
        EXPECT_EQ(DeviceIdentifierUtil::invalidReason(c.value, false), c.elsewhere);
    }
    EXPECT_TRUE(DeviceIdentifierUtil::isCanonicalUuid(uuid));
    EXPECT_FALSE(DeviceIdentifierUtil::isCanonicalUuid(uuid + QLatin1Char('\n')));
    EXPECT_FALSE(DeviceIdentifierUtil::isCanonicalUuid(QLatin1Char(' ') + uuid));
    EXPECT_FALSE(DeviceIdentifierUtil::isCanonicalUuid(QStringLiteral("5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2G")));
    EXPECT_EQ(DeviceIdentifierUtil::primarySource(true), QStringLiteral("macos_ioplatform_uuid"));
    EXPECT_EQ(DeviceIdentifierUtil::primarySource(false), QStringLiteral("unknown"));
}

TEST(DeviceIdentifierUtil, AValidRawIdIsUsedAsItIs)
{
    await(HiveUtil::init());
    const QString upper = QStringLiteral("5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2B");
    const DeviceIdentifierResult mac = await(DeviceIdentifierUtil::resolve(QStringLiteral("  ") + upper + QStringLiteral("\n"), true));
    EXPECT_EQ(mac, (DeviceIdentifierResult{upper, base64(upper), QStringLiteral("macos_ioplatform_uuid"),
                                           QStringLiteral("stable"), QString(), sha256(upper)}));
    const DeviceIdentifierResult lower = await(DeviceIdentifierUtil::resolve(upper.toLower(), true));
    EXPECT_NE(lower.deviceId, mac.deviceId); // no case folding
    const DeviceIdentifierResult other = await(DeviceIdentifierUtil::resolve(upper, false));
    EXPECT_EQ(other.source, QStringLiteral("unknown"));
    EXPECT_FALSE(HiveUtil().containsKey(QString::fromLatin1(DeviceIdentifierUtil::kInstallIdKey)));
}

TEST(DeviceIdentifierUtil, AnInvalidRawIdFallsBackToTheInstallIdThatStaysAcrossRuns)
{
    await(HiveUtil::init());
    const DeviceIdentifierResult blank = await(DeviceIdentifierUtil::resolve(QStringLiteral("   "), true));
    const QString installId = HiveUtil().getString(QString::fromLatin1(DeviceIdentifierUtil::kInstallIdKey));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(installId).hasMatch()) << installId.toStdString();
    EXPECT_EQ(blank, (DeviceIdentifierResult{QString(), base64(installId), QStringLiteral("install_id"),
                                             QStringLiteral("fallback"), QStringLiteral("blank"), QString()}));

    const DeviceIdentifierResult none = await(DeviceIdentifierUtil::resolve(std::nullopt, false));
    EXPECT_EQ(none.deviceId, blank.deviceId);

    restartSettings();
    const DeviceIdentifierResult zero =
        await(DeviceIdentifierUtil::resolve(QStringLiteral("00000000-0000-0000-0000-000000000000"), true));
    EXPECT_EQ(zero.deviceId, base64(installId));
    EXPECT_EQ(zero.fallbackReason, QStringLiteral("all_zero"));
    EXPECT_EQ(zero.rawDeviceIdHash, sha256(QStringLiteral("00000000-0000-0000-0000-000000000000")));
}

TEST(DeviceIdentifierUtil, AnInstallationWithOnlyTheOlderKeyKeepsItsId)
{
    await(HiveUtil::init());
    await(HiveUtil().setString(QString::fromLatin1(DeviceIdentifierUtil::kLegacyInstallIdKey), QStringLiteral("legacy-id-1")));
    EXPECT_EQ(await(DeviceIdentifierUtil::getInstallId()), QStringLiteral("legacy-id-1"));
    restartSettings();
    EXPECT_EQ(HiveUtil().getString(QString::fromLatin1(DeviceIdentifierUtil::kInstallIdKey)), QStringLiteral("legacy-id-1"));
    const DeviceIdentifierResult r = await(DeviceIdentifierUtil::resolve(QStringLiteral("unknown"), false));
    EXPECT_EQ(r.deviceId, base64(QStringLiteral("legacy-id-1")));
    EXPECT_EQ(r.fallbackReason, QStringLiteral("literal_unknown"));
}

TEST(DeviceIdentifierUtil, AFailingSettingsWriteIsPassedOn)
{
    // The store is not open: nothing can be written, and the caller learns it.
    EXPECT_ANY_THROW(await(DeviceIdentifierUtil::resolve(QString(), true)));
}

TEST(DeviceIdentifierUtil, DeviceUtilResolvesTheHostsAnswerAtStartUp)
{
    await(HiveUtil::init());
    struct Case {
        const char *name;
        std::function<void(const channel::Reply &)> answer;
        QString reason;
    };
    const QString hostId = QStringLiteral("5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2B");
    const std::vector<Case> cases = {
        {"an identifier", [&](const channel::Reply &r) { r.success(hostId); }, QString()},
        {"an error", [](const channel::Reply &r) { r.error(QStringLiteral("io_error"), QStringLiteral("读取失败")); },
         QStringLiteral("blank")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        channel::ChannelRegistry registry;
        registry.setHandler(QStringLiteral("platform_device_id"),
                            [&](const channel::MethodCall &, const channel::Reply &reply) { c.answer(reply); });
        core::setHostRegistry(&registry);
        const DeviceIdentifierResult expected = await(DeviceIdentifierUtil::resolveFromHost());
        DeviceUtil device;
        await(device.init());
        core::setHostRegistry(nullptr);
        EXPECT_EQ(device.deviceUuid(), expected.deviceId);
        EXPECT_EQ(device.deviceIdSource(), expected.source);
        EXPECT_EQ(device.deviceIdQuality(), expected.quality);
        EXPECT_EQ(device.fallbackReason(), c.reason);
        EXPECT_EQ(device.rawDeviceIdHash(), expected.rawDeviceIdHash);
        if (c.reason.isEmpty()) EXPECT_EQ(device.deviceUuid(), base64(hostId));
    }
}
