#pragma once

// The devices the account is logged in on: the list (this device first), a note for a
// device's name, and the removal of a device (which must log in again to sync).

#include "entity/account/device_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EditDeviceLogic : public std::enable_shared_from_this<EditDeviceLogic> {
public:
    static constexpr int kNameMaxLength = 20;

    static std::shared_ptr<EditDeviceLogic> create();

    const QList<DeviceEntity> &devices() const { return m_devices; }
    bool loaded() const { return m_loaded; }
    // The device this program runs on.
    static bool isCurrent(const DeviceEntity &device);
    // The platform's icon: "1" Android, "2" Apple, "3" Mac desktop, "4" Windows desktop,
    // anything else Apple.
    static QString platformIcon(const std::optional<QString> &platform);
    // The list in service order with the first record of this device moved to the front.
    static QList<DeviceEntity> currentFirst(QList<DeviceEntity> devices);

    void load();
    QCoro::Task<> _getDeviceList();
    QCoro::Task<> _modifyDevice(DeviceEntity device, QString name);
    QCoro::Task<> _deleteDevice(DeviceEntity device);

    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }

private:
    EditDeviceLogic() = default;
    QCoro::Task<bool> change(bool remove, DeviceEntity device, QString name);

    QList<DeviceEntity> m_devices;
    bool m_loaded = false;
    bool m_closed = false;
    std::function<void()> m_onChanged;
};
