#pragma once

// The device identifier the service knows this computer by. The preferred one is the
// hardware identifier the host reads; hardware identifiers are sometimes missing or
// junk, so a raw value is checked first and, when it fails, a random install id that
// is stored once per installation stands in. The result also says where the id came
// from, how far it can be trusted, why a fallback was used, and a hash of the raw
// value, so the service can tell stable ids from fallbacks without learning the raw
// hardware id.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

struct DeviceIdentifierResult {
    QString rawId;           // the raw platform id, trimmed
    QString deviceId;        // Base64 of the UTF-8 bytes of the chosen id
    QString source;          // "macos_ioplatform_uuid", "unknown" or "install_id"
    QString quality;         // "stable" or "fallback"
    QString fallbackReason;  // empty for a valid raw id
    QString rawDeviceIdHash; // SHA-256 hex of rawId; empty when rawId is empty

    bool operator==(const DeviceIdentifierResult &other) const = default;
};

class DeviceIdentifierUtil {
public:
    // Settings keys of the install id; the second is an older name, read only when
    // the first is empty.
    static constexpr const char *kInstallIdKey = "deviceInstallId";
    static constexpr const char *kLegacyInstallIdKey = "deviceUuid";

    // Resolves a raw id (nothing counts as empty). Fails only when the install id
    // cannot be written.
    static QCoro::Task<DeviceIdentifierResult> resolve(std::optional<QString> rawId);
    static QCoro::Task<DeviceIdentifierResult> resolve(std::optional<QString> rawId, bool onMacOs);

    // Asks the host for the raw id (empty text when it answers an error) and resolves it.
    static QCoro::Task<DeviceIdentifierResult> resolveFromHost();

    // Why `value` is no usable raw id; nothing when it is one. The last rule (a
    // canonical UUID) applies on macOS only.
    static std::optional<QString> invalidReason(const QString &value);
    static std::optional<QString> invalidReason(const QString &value, bool onMacOs);
    // Exactly 8-4-4-4-12 hexadecimal digits of either case, joined by single hyphens.
    static bool isCanonicalUuid(const QString &value);
    // "macos_ioplatform_uuid" on macOS, else "unknown".
    static QString primarySource();
    static QString primarySource(bool onMacOs);
    // The stored install id, created once; written back under the current key.
    static QCoro::Task<QString> getInstallId();

    static bool isMacOs();
};
