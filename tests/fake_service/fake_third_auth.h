#pragma once

// QQ and WeChat authorisation at the fake service: the one-time challenge, the login
// with a provider's code, the identity check with it, and the providers' own
// authorisation pages, which answer with a redirect back to the redirect address.
//
//   fake::ThirdAuthService thirdAuth(service, accounts);
//   thirdAuth.bind("qq-desktop", 7);             // the QQ account of user 7
//
// Routes: POST /app/v2/auth/challenge {client, purpose, …} → {challengeId, nonce};
// POST /app/v2/auth/thirdLogin {client, purpose, challengeId, code, …} → the token of
// the bound user; GET /oauth2.0/authorize (QQ) and /connect/qrconnect (WeChat) → 302
// to redirect_uri with code and state; POST /app/user/v2/third/verify → a change or
// verification ticket; POST /app/user/v2/app-lock/verify {verificationTicket} → ok.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace fake {

class ThirdAuthService {
public:
    struct Options {
        bool noNonce = false;          // the challenge comes without "nonce"
        bool refuseChallenge = false;  // the challenge is refused
        bool refuseLogin = false;      // the third login is refused
        bool wrongState = false;       // the provider redirects with another state
        bool emptyCode = false;        // … with an empty code
        bool noMod = false;            // … without the redirect address's "mod" pair
        bool neverRedirect = false;    // the provider page stays (a plain page)
        bool noTicket = false;         // the identity check answers without a ticket
        bool refuseVerify = false;     // the identity check is refused
        bool holdChallenge = false;    // the challenge is held (release it from heldReplies)
    };
    static constexpr const char *kRefusedChallenge = "授权请求过于频繁";
    static constexpr const char *kRefusedLogin = "该账号未绑定";
    static constexpr const char *kRefusedVerify = "验证失败，请使用已绑定账号";

    ThirdAuthService(Service &service, AccountService &accounts);

    // The provider account of `client` ("qq-desktop", "wechat-desktop") logs in as `userId`.
    void bind(const QString &client, qint64 userId);

    Options options;
    // Challenges handed out, and whether each request carried a bearer token.
    QStringList challenges;
    QList<bool> challengeHadToken;
    // Codes handed out by the provider pages.
    QStringList codes;
    // Tickets handed out by the identity check, and app-lock verifications seen.
    QStringList tickets;
    QStringList appLockTickets;

private:
    Reply challenge(const Request &request);
    Reply providerPage(const Request &request);
    Reply thirdLogin(const Request &request);
    Reply verify(const Request &request);

    AccountService &m_accounts;
    QHash<QString, qint64> m_bound;
    QHash<QString, QString> m_codeState; // code → state it was issued for
};

} // namespace fake
