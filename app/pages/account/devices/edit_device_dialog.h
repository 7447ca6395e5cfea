#pragma once

// "设备管理": the devices the account is logged in on, this one marked "本机", each
// with a menu to rename or delete it.

#include "pages/account/devices/edit_device_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>

#include <memory>

class QLabel;
class QVBoxLayout;

class EditDeviceDialog {
public:
    // Untagged; a click on the mask does not close it.
    DialogHandle show() const;
};

// One device: the platform badge, the name, "本机" and the menu.
class DeviceCard : public QWidget {
public:
    DeviceCard(const DeviceEntity &device, std::function<void(QWidget *anchor)> onMenu, QWidget *parent = nullptr);
    const DeviceEntity &device() const { return m_device; }
    QString iconAsset() const { return m_icon; }
    bool markedCurrent() const { return m_current != nullptr; }
    MouseHover *menuButton() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DeviceEntity m_device;
    QString m_icon;
    QLabel *m_current = nullptr;
    MouseHover *m_menu = nullptr;
};

class EditDevicePanel : public AccountDialogCard {
public:
    explicit EditDevicePanel(std::shared_ptr<EditDeviceLogic> logic, QWidget *parent = nullptr);
    ~EditDevicePanel() override;

    const std::shared_ptr<EditDeviceLogic> &logic() const { return m_logic; }
    QList<DeviceCard *> cards() const { return m_cards; }
    MouseHover *tipsButton() const { return m_tips; }

    // The menu of a device, and what its items do.
    void showMenu(const DeviceEntity &device, QWidget *anchor);
    static void showModifyDeviceDialog(std::shared_ptr<EditDeviceLogic> logic, const DeviceEntity &device);
    static void showDeleteDeviceDialog(std::shared_ptr<EditDeviceLogic> logic, const DeviceEntity &device);
    static void showDeviceTipsDialog();

private:
    void apply();

    std::shared_ptr<EditDeviceLogic> m_logic;
    MouseHover *m_tips = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<DeviceCard *> m_cards;
};
