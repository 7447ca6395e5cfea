/*
 * Plays the account server for tests: routes registered at construction read and change accounts
 * held in memory. Accounts are keyed by numeric id, and a second map leads from a bearer token to
 * that id, so the signed-in handlers resolve the token through userOf before they touch a record.
 * Logins and tests both get their tokens from issueToken, which fills that map. The public options
 * are read while a request is handled, so a change takes effect without registering anything
 * again, and the public lists keep what certain routes received or handed out.
 */
#include "fake_service/fake_account.h"

namespace fake {

namespace {
// Gives an empty string for a body that is not an object, a missing key or a value that is not a
// string, so the handlers can treat malformed fields like empty ones and get never meets a wrong
// type.
QString text(const nlohmann::ordered_json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return QString();
    return QString::fromStdString(body[key].get<std::string>());
}

// Gives -1 for a missing or non-integer type; the text "1" also counts as non-integer. sendSms
// relies on this when it refuses negative values.
qint64 smsType(const nlohmann::ordered_json &body)
{
    if (!body.is_object() || !body.contains("type") || !body["type"].is_number_integer()) return -1;
    return body["type"].get<qint64>();
}
} // namespace

// The handlers capture this, so the object must keep its address and outlive any request the
// service can still pass to them.
AccountService::AccountService(Service &service)
{
    service.route("POST", QStringLiteral("/app/auth/mobileLogin"),
                  [this](const Request &r) { return login(r, false); });
    service.route("POST", QStringLiteral("/app/auth/pwdLogin"), [this](const Request &r) { return login(r, true); });
    service.route("GET", QStringLiteral("/app/user/info"), [this](const Request &r) {
        // Holding comes before the token check, so a request with an unknown token is held too;
        // the token is judged when the test builds the answer with userInfoReply.
        if (options.holdUserInfo) return Reply::hold();
        // Applies to known tokens only. Any other request falls through to userInfoReply and gets
        // its 401, so the simulated failure does not mask an expired login.
        if (options.userInfoFails && userOf(r)) return Reply::envelope(500, QString::fromUtf8(kUserInfoFailure));
        return userInfoReply(r);
    });
    service.route("POST", QStringLiteral("/app/user/info"), [this](const Request &r) {
        const auto id = userOf(r);
        if (!id) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        const nlohmann::ordered_json body = r.json();
        if (!body.is_object()) return Reply::envelope(400, QStringLiteral("参数错误"));
        // The merge is shallow: a nested object replaces the old value whole, and keys that were
        // not sent stay. "id" is skipped so that the record keeps matching its key in m_accounts.
        // A "mobile" sent here changes the record, not the number that login compares.
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.key() != "id") m_accounts[*id].user[it.key()] = it.value();
        return Reply::envelope(200, QStringLiteral("ok"));
    });
    service.route("POST", QStringLiteral("/app/sms/send"), [this](const Request &r) { return sendSms(r); });
    service.route("POST", QStringLiteral("/app/sms/verify"), [this](const Request &r) { return verifySms(r); });
    service.route("POST", QStringLiteral("/app/user/mobile-change/verify"),
                  [this](const Request &r) { return verifyOldMobile(r); });
    service.route("POST", QStringLiteral("/app/user/v2/third/bind"), [this](const Request &r) { return bindThird(r); });
    service.route("POST", QStringLiteral("/app/user/unbindThird"), [this](const Request &r) { return unbindThird(r); });
    service.route("POST", QStringLiteral("/app/device/check"), [this](const Request &r) {
        if (!userOf(r)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        if (options.deviceInvalid) return Reply::envelope(403, QStringLiteral("设备已失效"));
        return Reply::envelope(200, QStringLiteral("ok"));
    });
}

void AccountService::addAccount(const QString &mobile, const QString &password, nlohmann::ordered_json user)
{
    // The id must be read before user is moved away; at throws when it is missing. Adding an id
    // again replaces the whole account, last token included, while tokens issued earlier still
    // resolve to that id.
    const qint64 id = user.at("id").get<qint64>();
    m_accounts.insert(id, Account{mobile, password, std::move(user), QString()});
}

// One counter runs across all users, which keeps tokens distinct: a first token for user 7 begins
// "sv1_7_1_", and a second one for user 8 begins "sv1_8_2_". Older tokens stay in m_tokens and
// remain valid. For an unknown id, operator[] inserts an empty account.
QString AccountService::issueToken(qint64 userId)
{
    Account &account = m_accounts[userId];
    // Long and distinctive, so a test can look for it in every log line.
    const QString token = QStringLiteral("sv1_%1_%2_tok7Qx9Lm2Rb8Vn4Kp").arg(userId).arg(++m_issued);
    account.lastToken = token;
    m_tokens.insert(token, userId);
    return token;
}

// Returns a copy, so changing it leaves the account alone. An unknown id yields JSON null, which
// gold reports as no value.
nlohmann::ordered_json AccountService::user(qint64 userId) const
{
    return m_accounts.value(userId).user;
}

// An unknown id gets an account with a null record; the keyed write then turns that null into an
// object.
void AccountService::setUserField(qint64 userId, const char *key, nlohmann::ordered_json value)
{
    m_accounts[userId].user[key] = std::move(value);
}

std::optional<qint64> AccountService::gold(qint64 userId) const
{
    const nlohmann::ordered_json record = user(userId);
    if (!record.is_object() || !record.contains("gold") || !record["gold"].is_number_integer()) return std::nullopt;
    return record["gold"].get<qint64>();
}

std::optional<qint64> AccountService::userOf(const Request &request) const
{
    const auto header = request.header("Authorization");
    if (!header || !header->startsWith("Bearer ")) return std::nullopt;
    // 7 is the length of "Bearer ", which is matched with exact case. A header with nothing after
    // it gives an empty token, which no account has.
    return userOfToken(QString::fromUtf8(header->mid(7)).trimmed());
}

std::optional<qint64> AccountService::userOfToken(const QString &token) const
{
    const auto it = m_tokens.find(token);
    if (it == m_tokens.end()) return std::nullopt;
    return *it;
}

Reply AccountService::userInfoReply(const Request &request) const
{
    const auto id = userOf(request);
    if (!id) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // This is a copy, so the zero id goes into the reply and the stored record keeps its own.
    nlohmann::ordered_json user = m_accounts.value(*id).user;
    if (options.userIdZero) user["id"] = 0;
    return Reply::envelope(200, QStringLiteral("ok"), user);
}

Reply AccountService::sendSms(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    // Journalled before the checks, so refused and malformed requests are counted as well.
    smsSends.append(SmsRecord{text(body, "countryCode"), text(body, "mobile"), QString(), smsType(body)});
    if (options.smsRateLimited) return Reply::envelope(429, QString::fromUtf8(kRateLimitMessage));
    if (text(body, "mobile").isEmpty() || smsType(body) < 0) return Reply::envelope(400, QStringLiteral("参数错误"));
    return Reply::envelope(200, options.smsSendMessage);
}

Reply AccountService::verifySms(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    smsVerifies.append(SmsRecord{text(body, "countryCode"), text(body, "mobile"), text(body, "code"), smsType(body)});
    if (text(body, "code") != QString::fromLatin1(kSmsCode))
        return Reply::envelope(400, QString::fromUtf8(kWrongCodeMessage));
    return Reply::envelope(200, QStringLiteral("ok"));
}

// Scans the accounts because they are keyed by id. Keep numbers unique: QHash has no defined
// order, so with duplicates either account may be found.
std::optional<qint64> AccountService::userByMobile(const QString &mobile) const
{
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
        if (it->mobile == mobile) return it.key();
    return std::nullopt;
}

Reply AccountService::verifyOldMobile(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    const auto id = userOf(request);
    if (!id) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const QString verifyType = text(body, "verifyType");
    if (verifyType == QLatin1String("PASSWORD")) {
        if (text(body, "password") != m_accounts.value(*id).password)
            return Reply::envelope(400, QStringLiteral("密码错误"));
    } else if (verifyType != QLatin1String("OLD_SMS")) {
        // Refusing other types here means the last branch, the code check, is reached for
        // "OLD_SMS" alone.
        return Reply::envelope(400, QStringLiteral("参数错误"));
    } else if (text(body, "code") != QString::fromLatin1(kSmsCode)) {
        return Reply::envelope(400, QString::fromUtf8(kWrongCodeMessage));
    }
    // Starting from an explicit object makes the reply's data {} rather than null when no ticket
    // is given.
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!options.noChangeTicket) {
        const QString who = verifyType == QLatin1String("PASSWORD") ? QStringLiteral("pw") : text(body, "mobile");
        // The number is the list size plus one: a password check with an empty list gives
        // "ct_pw_1", and an SMS check for 13800000000 after it gives "ct_13800000000_2".
        // resetMobile looks tickets up in this list.
        const QString ticket = QStringLiteral("ct_%1_%2").arg(who).arg(changeTickets.size() + 1);
        changeTickets.append(ticket);
        data["changeTicket"] = ticket.toStdString();
    }
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply AccountService::login(const Request &request, bool byPassword)
{
    if (options.refuseLogin) return Reply::envelope(400, QStringLiteral("登录失败，请稍后重试"));
    const nlohmann::ordered_json body = request.json();
    const QString mobile = text(body, "mobile");
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        if (it->mobile != mobile) continue;
        if (byPassword && text(body, "password") != it->password)
            return Reply::envelope(400, QStringLiteral("账号或密码错误"));
        if (!byPassword && text(body, "code") != QString::fromLatin1(kSmsCode))
            return Reply::envelope(400, QStringLiteral("验证码错误"));
        // With sameTokenAgain, an account that has no token yet still gets a new one. issueToken
        // finds an existing key here, so it inserts no account while the iterator is in use.
        const QString token =
            options.sameTokenAgain && !it->lastToken.isEmpty() ? it->lastToken : issueToken(it.key());
        if (options.dataAsMap) {
            nlohmann::ordered_json data;
            data["token"] = token.toStdString();
            return Reply::envelope(200, QStringLiteral("ok"), data);
        }
        return Reply::envelope(200, QStringLiteral("ok"), token.toStdString());
    }
    // An unknown number gets the same message as a wrong password or code.
    return Reply::envelope(400, byPassword ? QStringLiteral("账号或密码错误") : QStringLiteral("验证码错误"));
}

Reply AccountService::bindThird(const Request &request)
{
    const auto id = userOf(request);
    if (!id) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const nlohmann::ordered_json body = request.json();
    // Kept before the refusals, so a test sees refused binds too, but not those without a known
    // token.
    thirdBinds << body;
    if (options.refuseBind) return Reply::envelope(400, QString::fromUtf8(kBindRefused));
    const QString client = text(body, "client");
    if (text(body, "code").isEmpty() || text(body, "challengeId").isEmpty())
        return Reply::envelope(400, QStringLiteral("授权信息无效"));
    // Only the prefix counts, so a client "qq_x" would set "openQQ". Any other client leaves key
    // null and is refused before the record is touched.
    const char *key = client.startsWith(QStringLiteral("qq")) ? "openQQ"
                      : client.startsWith(QStringLiteral("wechat")) ? "openWX" : nullptr;
    if (!key) return Reply::envelope(400, QStringLiteral("授权信息无效"));
    m_accounts[*id].user[key] = true;
    return Reply::envelope(200, QStringLiteral("ok"));
}

Reply AccountService::unbindThird(const Request &request)
{
    const auto id = userOf(request);
    if (!id) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const QString type = text(request.json(), "authType");
    thirdUnbinds << type;
    if (options.refuseUnbind) return Reply::envelope(400, QString::fromUtf8(kUnbindRefused));
    // authType must be text: a JSON number 1 reads as empty and is refused. "1" clears "openQQ"
    // and "2" clears "openWX".
    if (type != QLatin1String("1") && type != QLatin1String("2")) return Reply::envelope(400, QStringLiteral("参数错误"));
    m_accounts[*id].user[type == QLatin1String("1") ? "openQQ" : "openWX"] = false;
    return Reply::envelope(200, QString::fromUtf8(kUnbindMessage));
}

} // namespace fake
