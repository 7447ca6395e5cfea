#pragma once

// The device fields the HTTP client sends as "X-DEVICE-*" headers and the login
// requests carry in their bodies.
//
// init() asks the host for the raw device identifier and has it resolved into the
// identifier that is sent, by DeviceIdentifierUtil unless another resolver is
// installed (setIdentifierResolver).

#include "utils/device_identifier_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json/json.h"

#include <functional>
#include <optional>

// What the platform tells about the computer.
struct DeviceInfo {
    QString name;    // the computer's name
    QString model;   // the hardware model
    QString version; // the operating system's release text
};

class DeviceUtil {
public:
    using IdentifierResolver = std::function<QCoro::Task<DeviceIdentifierResult>(std::optional<QString> rawId)>;
    using DeviceInfoReader = std::function<DeviceInfo()>;

    static DeviceUtil &instance();

    // Installs the resolver of the raw device identifier (nullptr: DeviceIdentifierUtil).
    static void setIdentifierResolver(IdentifierResolver resolver);
    // Replaces what is read about the computer (nullptr: the platform's answer).
    static void setDeviceInfoReader(DeviceInfoReader reader);

    // The plain resolver: a non-blank raw identifier as it is, else an empty one.
    static QCoro::Task<DeviceIdentifierResult> plainResolve(std::optional<QString> rawId);
    // This computer's name, hardware model and system release.
    static DeviceInfo platformDeviceInfo();

    // Reads the identifier from the host and the computer's information. Fails only
    // when the host has no handler for the identifier channel.
    QCoro::Task<> init();

    const QString &deviceUuid() const { return m_deviceUuid; }
    const QString &deviceName() const { return m_deviceName; }
    const QString &deviceModel() const { return m_deviceModel; }
    const QString &deviceVersion() const { return m_deviceVersion; }
    const QString &deviceIdSource() const { return m_deviceIdSource; }
    const QString &deviceIdQuality() const { return m_deviceIdQuality; }
    const QString &fallbackReason() const { return m_fallbackReason; }
    const QString &rawDeviceIdHash() const { return m_rawDeviceIdHash; }

    // "deviceName", "deviceModel", "deviceUuid", "deviceVersion", "deviceIdSource",
    // "deviceIdQuality", "fallbackReason", "rawDeviceIdHash" (texts) and "platform"
    // (integer), in this order.
    nlohmann::ordered_json deviceParameters() const;

private:
    QString m_deviceUuid = QStringLiteral("unknown");
    QString m_deviceName = QStringLiteral("unknown");
    QString m_deviceModel = QStringLiteral("unknown");
    QString m_deviceVersion = QStringLiteral("unknown");
    QString m_deviceIdSource = QStringLiteral("unknown");
    QString m_deviceIdQuality = QStringLiteral("unknown");
    QString m_fallbackReason;
    QString m_rawDeviceIdHash;
};
