/*
 * Fetches the account's device list and sends renames and removals. A successful change is
 * followed by a fresh fetch instead of an edit of m_devices, so the list holds only what the
 * service returned. Both requests note the session generation before sending, and an answer that
 * outlives the session or the dialog is not shown. The coroutines hold a shared pointer to the
 * logic, so it must be owned by one before load() or a change starts.
 */
#include "pages/account/devices/edit_device_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/device_util.h"

std::shared_ptr<EditDeviceLogic> EditDeviceLogic::create()
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<EditDeviceLogic>(new EditDeviceLogic());
}

bool EditDeviceLogic::isCurrent(const DeviceEntity &device)
{
    // A record without a uuid never matches. Only the local uuid is trimmed; the record's is
    // compared as received.
    return device.uuid && *device.uuid == DeviceUtil::instance().deviceUuid().trimmed();
}

QString EditDeviceLogic::platformIcon(const std::optional<QString> &platform)
{
    // A missing platform becomes an empty code and ends at the Apple icon, as does "2", which has
    // no branch of its own.
    const QString code = platform.value_or(QString()).trimmed();
    if (code == QLatin1String("1")) return QStringLiteral("assets/svgs/device_android.svg");
    if (code == QLatin1String("3")) return QStringLiteral("assets/svgs/device_mac.svg");
    if (code == QLatin1String("4")) return QStringLiteral("assets/svgs/device_windows.svg");
    return QStringLiteral("assets/svgs/device_apple.svg");
}

QList<DeviceEntity> EditDeviceLogic::currentFirst(QList<DeviceEntity> devices)
{
    // Moving keeps the order of the rest: [A, B, this, C] becomes [this, A, B, C]. The loop stops
    // at the first match, so a second record of this device stays where it was.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (!isCurrent(devices.at(i))) continue;
        if (i > 0) devices.move(i, 0);
        break;
    }
    return devices;
}

void EditDeviceLogic::load()
{
    core::spawnDetached(_getDeviceList(), QStringLiteral("EditDeviceDialog.list"));
}

QCoro::Task<> EditDeviceLogic::_getDeviceList()
{
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::send(API::getDeviceList(), nlohmann::ordered_json());
    const std::optional<ResponseEntity> reply = co_await sending;
    // No reply ends quietly, without a toast. A list fetched under an earlier session must not
    // replace the present one.
    if (!reply || self->m_closed || Account::instance().sessionGeneration() != generation) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QList<DeviceEntity> devices;
    // Data that is not an array yields an empty list that still counts as loaded; elements that
    // are not objects are skipped.
    if (reply->data.is_array())
        for (const auto &element : reply->data)
            if (element.is_object()) devices << DeviceEntity::fromJson(element);
    self->m_devices = currentFirst(std::move(devices));
    self->m_loaded = true;
    // Called last, so that a listener reading devices() and loaded() sees both new values.
    if (self->m_onChanged) self->m_onChanged();
}

QCoro::Task<bool> EditDeviceLogic::change(bool remove, DeviceEntity device, QString name)
{
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["deviceName"] = name.toStdString();
    body["deviceUuid"] = device.uuid.value_or(QString()).toStdString();
    const std::weak_ptr<EditDeviceLogic> weak = self;
    // This condition also requires the session to be unchanged, while the one below asks only
    // whether the dialog is open. Both hold weak pointers, so a copy kept by the request does not
    // prolong the logic's life.
    const auto current = [weak, generation] {
        const auto l = weak.lock();
        return l && !l->m_closed && Account::instance().sessionGeneration() == generation;
    };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::sendWithLoading(
        remove ? API::deleteDevice() : API::updateDevice(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return false;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return false;
    }
    // The loading is dismissed before the list is fetched again. The result is true once that
    // fetch has ended, even if the fetch itself failed.
    QCoro::Task<> closing = AccountFormRequests::dismissLoading();
    co_await closing;
    QCoro::Task<> reloading = self->_getDeviceList();
    co_await reloading;
    co_return true;
}

QCoro::Task<> EditDeviceLogic::_modifyDevice(DeviceEntity device, QString name)
{
    QCoro::Task<bool> changing = change(false, std::move(device), name.trimmed());
    co_await changing;
}

QCoro::Task<> EditDeviceLogic::_deleteDevice(DeviceEntity device)
{
    // Copied before device is moved: the arguments of one call have no fixed order, so reading the
    // name inside the call could find it already moved away.
    const QString name = device.name.value_or(QString());
    QCoro::Task<bool> changing = change(true, std::move(device), name);
    co_await changing;
}
