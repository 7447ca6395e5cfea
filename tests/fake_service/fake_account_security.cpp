/*
 * Answers the routes that change an account's credentials, and keeps the device list and the
 * deletion policy that tests set up. It holds no accounts of its own: tokens, passwords, numbers
 * and change tickets are read and written through the AccountService it was given, so a change
 * made here shows at once in that service's logins and user records. Handlers for signed-in routes
 * check the token first, then the refusal switches or the body.
 */
#include "fake_service/fake_account_security.h"

namespace fake {

namespace {
// Missing, non-text and non-object input all come back as an empty string, which the callers
// compare or refuse like any other wrong value.
QString str(const nlohmann::ordered_json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return QString();
    return QString::fromStdString(body[key].get<std::string>());
}

Reply expired()
{
    return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
}
} // namespace

// Both this object and accounts must outlive the routes, since the handlers use this and the
// stored reference. The fields are read per request, so tests may change them after construction.
AccountSecurityService::AccountSecurityService(Service &service, AccountService &accounts) : m_accounts(accounts)
{
    service.route("POST", QStringLiteral("/app/auth/resetPwd"), [this](const Request &r) { return resetPassword(r); });
    service.route("POST", QStringLiteral("/app/user/v2/mobile/send"), [this](const Request &r) {
        if (!m_accounts.userOf(r)) return expired();
        const nlohmann::ordered_json body = r.json();
        // The type only has to be present; its value and kind are not looked at.
        if (str(body, "mobile").isEmpty() || !body.contains("type")) return Reply::envelope(400, QStringLiteral("参数错误"));
        return Reply::envelope(200, QStringLiteral("验证码已发送"));
    });
    service.route("POST", QStringLiteral("/app/user/v2/mobile/bind"), [this](const Request &r) { return bind(r); });
    service.route("POST", QStringLiteral("/app/user/resetMobile"), [this](const Request &r) { return resetMobile(r); });
    service.route("GET", QStringLiteral("/app/user/deletion-policy"), [this](const Request &r) {
        if (!m_accounts.userOf(r)) return expired();
        // Holding wins over refusing when both switches are set.
        if (holdPolicy) return Reply::hold();
        if (refusePolicy) return Reply::envelope(500, QStringLiteral("服务繁忙"));
        nlohmann::ordered_json data = nlohmann::ordered_json::object();
        data["waitHours"] = waitHours;
        return Reply::envelope(200, QStringLiteral("ok"), data);
    });
    service.route("POST", QStringLiteral("/app/user/delete"), [this](const Request &r) { return deleteUser(r, false); });
    service.route("POST", QStringLiteral("/app/user/v2/delete"), [this](const Request &r) { return deleteUser(r, true); });
    service.route("GET", QStringLiteral("/app/device/list"), [this](const Request &r) {
        if (!m_accounts.userOf(r)) return expired();
        if (refuseDevices) return Reply::envelope(500, QString::fromUtf8(kDevicesRefused));
        return Reply::envelope(200, QStringLiteral("ok"), devices);
    });
    // Rename and delete differ only in what happens to the matching device, so one handler serves
    // both paths. remove is captured by value because the loop variable is gone by the time a
    // request arrives.
    for (const bool remove : {false, true}) {
        service.route("POST", remove ? QStringLiteral("/app/device/delete") : QStringLiteral("/app/device/update"),
                      [this, remove](const Request &r) {
                          if (!m_accounts.userOf(r)) return expired();
                          if (refuseDevices) return Reply::envelope(500, QString::fromUtf8(kDevicesRefused));
                          const nlohmann::ordered_json body = r.json();
                          const std::string uuid = str(body, "deviceUuid").toStdString();
                          nlohmann::ordered_json kept = nlohmann::ordered_json::array();
                          // Each device is a copy, so a rename reaches the list only through kept.
                          // Entries must be objects, and a "uuid" must be text, or value throws.
                          // With devices A and B, deleting B leaves [A]; an unknown uuid leaves
                          // the list as it was and still answers 200.
                          for (auto device : devices) {
                              if (device.value("uuid", std::string()) == uuid) {
                                  if (remove) continue;
                                  device["name"] = str(body, "deviceName").toStdString();
                              }
                              kept.push_back(device);
                          }
                          devices = kept;
                          return Reply::envelope(200, QStringLiteral("ok"));
                      });
    }
    service.route("GET", QStringLiteral("/app/user/mobile-change/methods"), [this](const Request &r) {
        if (!m_accounts.userOf(r)) return expired();
        if (refuseMethods) return Reply::envelope(500, QStringLiteral("服务繁忙"));
        return Reply::envelope(200, QStringLiteral("ok"), methods);
    });
}

// Works without a token, as the user may be locked out: the code is checked first, then the
// number, then the password. Tokens issued before the reset stay valid.
Reply AccountSecurityService::resetPassword(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    if (str(body, "code") != QString::fromLatin1(AccountService::kSmsCode))
        return Reply::envelope(400, QString::fromUtf8(AccountService::kWrongCodeMessage));
    const auto id = m_accounts.userByMobile(str(body, "mobile"));
    if (!id) return Reply::envelope(400, QStringLiteral("该手机号未注册"));
    const QString password = str(body, "password");
    // size counts UTF-16 units: "abcde" has 5 and is refused, "abcdef" has 6 and passes.
    if (password.size() < 6) return Reply::envelope(400, QStringLiteral("密码格式错误"));
    m_accounts.setPassword(*id, password);
    return Reply::envelope(200, QStringLiteral("ok"));
}

Reply AccountSecurityService::bind(const Request &request)
{
    const auto id = m_accounts.userOf(request);
    if (!id) return expired();
    const nlohmann::ordered_json body = request.json();
    if (str(body, "code") != QString::fromLatin1(AccountService::kSmsCode))
        return Reply::envelope(400, QString::fromUtf8(AccountService::kWrongCodeMessage));
    // The number lives in two places: the account's own field, which logins and userByMobile
    // compare, and the record that GET /app/user/info returns. Both must change together, or the
    // user would see one number and log in with another.
    m_accounts.setMobile(*id, str(body, "mobile"));
    m_accounts.setUserField(*id, "mobile", str(body, "mobile").toStdString());
    m_accounts.setUserField(*id, "mobileCountryCode", str(body, "countryCode").toStdString());
    return Reply::envelope(200, QStringLiteral("ok"));
}

Reply AccountSecurityService::resetMobile(const Request &request)
{
    const auto id = m_accounts.userOf(request);
    if (!id) return expired();
    const nlohmann::ordered_json body = request.json();
    if (str(body, "code") != QString::fromLatin1(AccountService::kSmsCode))
        return Reply::envelope(400, QString::fromUtf8(AccountService::kWrongCodeMessage));
    const QString ticket = str(body, "changeTicket");
    // A ticket that is sent must be one verifyOldMobile handed out. An absent or non-text ticket
    // reads as empty and skips this check, which allows the request form that names the old number
    // instead.
    if (!ticket.isEmpty() && !m_accounts.changeTickets.contains(ticket))
        return Reply::envelope(400, QStringLiteral("验证已失效"));
    m_accounts.setMobile(*id, str(body, "newMobile"));
    m_accounts.setUserField(*id, "mobile", str(body, "newMobile").toStdString());
    m_accounts.setUserField(*id, "mobileCountryCode", str(body, "newCountryCode").toStdString());
    return Reply::envelope(200, QStringLiteral("ok"));
}

Reply AccountSecurityService::deleteUser(const Request &request, bool withTicket)
{
    if (!m_accounts.userOf(request)) return expired();
    const nlohmann::ordered_json body = request.json();
    // Recorded before the refusals, so tests can inspect rejected requests too.
    deletions.append(body);
    if (refuseDelete) return Reply::envelope(400, QString::fromUtf8(kDeleteRefused));
    // Refuses when the ticket does not fit the route: true == true for /v2/delete without a
    // ticket, false == false for /delete with one.
    if (withTicket == str(body, "verificationTicket").isEmpty()) return Reply::envelope(400, QStringLiteral("参数错误"));
    // Acceptance is only an answer: the account and its tokens stay in place.
    return Reply::envelope(200, QString::fromUtf8(kDeleteAccepted));
}

} // namespace fake
