#pragma once

// The account's credential changes at the fake service: the password reset, binding
// and changing the mobile number, the deletion policy and the deletion request, and
// the identity-verification methods of an account.
//
//   fake::AccountSecurityService security(service, accounts);
//   security.waitHours = 72;                     // the deletion policy's value
//
// Routes: POST /app/auth/resetPwd {countryCode, mobile, code, password}; POST
// /app/user/v2/mobile/send {countryCode, mobile, type} (a code for a number to bind);
// POST /app/user/v2/mobile/bind {countryCode, mobile, code}; POST /app/user/resetMobile
// {newCountryCode, newMobile, code, changeTicket | countryCode + mobile}; GET
// /app/user/deletion-policy → {"waitHours": waitHours}; POST /app/user/delete and
// /app/user/v2/delete {reason, expectedWaitHours[, verificationTicket]}; GET
// /app/user/mobile-change/methods → `methods`; the device list, rename and delete.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

namespace fake {

class AccountSecurityService {
public:
    AccountSecurityService(Service &service, AccountService &accounts);

    // The policy's "waitHours" exactly as sent (an integer, a text, anything).
    nlohmann::ordered_json waitHours = 72;
    bool refusePolicy = false;
    bool holdPolicy = false;
    bool refuseDelete = false;
    // "data" of the methods reply; `refuseMethods` answers 500 instead.
    nlohmann::ordered_json methods = nlohmann::ordered_json::object();
    bool refuseMethods = false;

    static constexpr const char *kDeleteAccepted = "注销申请已提交";
    static constexpr const char *kDeleteRefused = "注销申请失败";

    // The device list ("data" of GET /app/device/list), changed by /app/device/update
    // {deviceName, deviceUuid} and /app/device/delete {deviceName, deviceUuid}.
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    bool refuseDevices = false;
    static constexpr const char *kDevicesRefused = "设备服务繁忙";

    // Bodies of the deletions as received.
    QList<nlohmann::ordered_json> deletions;

private:
    Reply resetPassword(const Request &request);
    Reply bind(const Request &request);
    Reply resetMobile(const Request &request);
    Reply deleteUser(const Request &request, bool withTicket);

    AccountService &m_accounts;
};

} // namespace fake
