#pragma once

// The account side of the fake service: accounts that log in by SMS code ("123456")
// or password and get a token, the user record behind a token, and the device check.
//
//   fake::Service service;
//   fake::AccountService accounts(service);
//   accounts.addAccount("13800000000", "secret-pw", {{"id", 7}, {"nick", "青山"}});
//   const QString token = accounts.issueToken(7);   // or log in through the routes
//
// Routes: POST /app/auth/mobileLogin {mobile, code}, POST /app/auth/pwdLogin
// {mobile, password} → data = the token text; GET /app/user/info (bearer token) → the
// user record (with "gold", the points balance, once set), envelope 401 "登录过期，请重新
// 登录" for a token it does not know; POST /app/user/info → merges the body into the
// record; POST /app/device/check → ok, or "设备已失效".
//
// SMS codes: POST /app/sms/send {countryCode, mobile, type} → ok (journalled in
// `smsSends`), or the rate-limit refusal; POST /app/sms/verify {countryCode, mobile,
// code, type} → ok for the code "123456" (journalled in `smsVerifies`); POST
// /app/user/mobile-change/verify {verifyType "OLD_SMS", countryCode, mobile, code} →
// data {"changeTicket": …}, or data without one; {verifyType "PASSWORD", password} →
// the same for the user's password.
//
// External accounts: POST /app/user/v2/third/bind {client, challengeId, code, …} (a
// provider credential) → marks "openQQ" / "openWX" of the bearer's record; POST
// /app/user/unbindThird {authType "1" | "2"} → clears it again.

#include "fake_service/fake_service.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class AccountService {
public:
    static constexpr const char *kSmsCode = "123456";

    // Faults and variants, switched by the test at any time.
    struct Options {
        bool sameTokenAgain = false; // a login answers the token that account was given last
        bool dataAsMap = false;      // a login answers {"token": …} instead of the text
        bool refuseLogin = false;    // every login is refused
        bool userIdZero = false;     // the user record comes back with "id": 0
        bool holdUserInfo = false;   // GET /app/user/info is held (release with userInfoReply)
        bool deviceInvalid = false;  // the device check answers "设备已失效"
        bool smsRateLimited = false; // POST /app/sms/send is refused as too frequent
        QString smsSendMessage{};    // the message of an accepted send
        bool noChangeTicket = false; // the old-number check answers without a change ticket
        bool userInfoFails = false;  // GET /app/user/info answers a business failure
        bool refuseBind = false;     // the QQ/WeChat bind is refused
        bool refuseUnbind = false;   // the unbind is refused
    };

    // One accepted or refused code request, or one code check, as the service saw it.
    struct SmsRecord {
        QString countryCode;
        QString mobile;
        QString code; // checks only
        qint64 type = 0;
    };
    static constexpr const char *kRateLimitMessage = "发送过于频繁，请稍后再试";
    static constexpr const char *kWrongCodeMessage = "验证码错误";
    static constexpr const char *kUserInfoFailure = "服务繁忙，请稍后再试";
    static constexpr const char *kBindRefused = "该账号已绑定其他用户";
    static constexpr const char *kUnbindMessage = "解绑成功";
    static constexpr const char *kUnbindRefused = "解绑失败，请先绑定手机号";

    explicit AccountService(Service &service);

    // An account; `user` must hold its "id".
    void addAccount(const QString &mobile, const QString &password, nlohmann::ordered_json user);
    // A fresh token for the user, as a login would give it.
    QString issueToken(qint64 userId);
    // The record as the service holds it now.
    nlohmann::ordered_json user(qint64 userId) const;
    void setUserField(qint64 userId, const char *key, nlohmann::ordered_json value);
    // The user's points, "gold" of GET /app/user/info (the correction checks charge and
    // refund it); none when the record has no integer "gold".
    void setGold(qint64 userId, qint64 gold) { setUserField(userId, "gold", gold); }
    std::optional<qint64> gold(qint64 userId) const;

    // The account of a mobile number; none when no account has it.
    std::optional<qint64> userByMobile(const QString &mobile) const;
    QString password(qint64 userId) const { return m_accounts.value(userId).password; }
    void setPassword(qint64 userId, const QString &password) { m_accounts[userId].password = password; }
    void setMobile(qint64 userId, const QString &mobile) { m_accounts[userId].mobile = mobile; }

    // What GET /app/user/info answers to `request` (for releasing a held one).
    Reply userInfoReply(const Request &request) const;
    // The user whose token the request's bearer header carries; none for no or an
    // unknown token.
    std::optional<qint64> userOf(const Request &request) const;
    // The user a token was issued to; none for a token it does not know.
    std::optional<qint64> userOfToken(const QString &token) const;

    Options options;
    QList<SmsRecord> smsSends;
    QList<SmsRecord> smsVerifies;
    // Change tickets handed out by the old-number check, oldest first.
    QStringList changeTickets;
    // The bodies of the bind requests and the authTypes of the unbind requests seen.
    QList<nlohmann::ordered_json> thirdBinds;
    QStringList thirdUnbinds;

private:
    struct Account {
        QString mobile;
        QString password;
        nlohmann::ordered_json user;
        QString lastToken;
    };

    Reply login(const Request &request, bool byPassword);
    Reply sendSms(const Request &request);
    Reply verifySms(const Request &request);
    Reply verifyOldMobile(const Request &request);
    Reply bindThird(const Request &request);
    Reply unbindThird(const Request &request);

    QHash<qint64, Account> m_accounts;
    QHash<QString, qint64> m_tokens;
    int m_issued = 0;
};

} // namespace fake
