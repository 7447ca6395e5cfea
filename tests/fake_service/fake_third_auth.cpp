/*
 * Plays the service and the provider in a third-party login. A challenge hands out an id, the
 * provider page issues a code and files it under the state it was called with, and login and
 * identity check accept the code if the challengeId sent with it equals that state. The client
 * therefore has to pass the challenge id as state. The login then looks up the user bound to the
 * client, while the identity check issues a ticket that the app-lock route looks for in the same
 * list.
 */
#include "fake_service/fake_third_auth.h"

#include <QUrl>
#include <QUrlQuery>

namespace fake {

namespace {
// A body that is no object, a missing key and a value that is no text all give an empty string,
// which the callers refuse as an unknown client, code or ticket. The contains test must come
// before body[key], since a const json must not be indexed with a missing key.
QString field(const nlohmann::ordered_json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return QString();
    return QString::fromStdString(body[key].get<std::string>());
}
} // namespace

ThirdAuthService::ThirdAuthService(Service &service, AccountService &accounts) : m_accounts(accounts)
{
    service.route("POST", QStringLiteral("/app/v2/auth/challenge"), [this](const Request &r) { return challenge(r); });
    service.route("POST", QStringLiteral("/app/v2/auth/thirdLogin"), [this](const Request &r) { return thirdLogin(r); });
    service.route("GET", QStringLiteral("/oauth2.0/authorize"), [this](const Request &r) { return providerPage(r); });
    service.route("GET", QStringLiteral("/connect/qrconnect"), [this](const Request &r) { return providerPage(r); });
    service.route("POST", QStringLiteral("/app/user/v2/third/verify"), [this](const Request &r) { return verify(r); });
    service.route("POST", QStringLiteral("/app/user/v2/app-lock/verify"), [this](const Request &r) {
        if (!m_accounts.userOf(r)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        const QString ticket = field(r.json(), "verificationTicket");
        // Recorded before the check, so refused and empty tickets are listed too.
        appLockTickets.append(ticket);
        if (ticket.isEmpty() || !tickets.contains(ticket)) return Reply::envelope(400, QStringLiteral("验证已失效"));
        return Reply::envelope(200, QStringLiteral("ok"));
    });
}

void ThirdAuthService::bind(const QString &client, qint64 userId)
{
    // Binding a client again replaces its user.
    m_bound.insert(client, userId);
}

Reply ThirdAuthService::challenge(const Request &request)
{
    // Recorded before holding and refusing, so this list can be longer than challenges and the two
    // need not match by index.
    challengeHadToken.append(request.hasHeader("Authorization"));
    if (options.holdChallenge) return Reply::hold();
    if (options.refuseChallenge) return Reply::envelope(429, QString::fromUtf8(kRefusedChallenge));
    const nlohmann::ordered_json body = request.json();
    const QString client = field(body, "client");
    if (client != QLatin1String("qq-desktop") && client != QLatin1String("wechat-desktop"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    // The first challenge for "qq-desktop" is "ch1xqq"; a second one for "wechat-desktop" is
    // "ch2xwe". The nonce below is numbered after the append and so gets the same number.
    const QString id = QStringLiteral("ch%1x%2").arg(challenges.size() + 1).arg(client.left(2));
    challenges.append(id);
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["challengeId"] = id.toStdString();
    if (!options.noNonce) data["nonce"] = QStringLiteral("nonce-%1").arg(challenges.size()).toStdString();
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply ThirdAuthService::providerPage(const Request &request)
{
    // Returns before a code is made, so codes stays unchanged.
    if (options.neverRedirect)
        return Reply::bytes(200, QByteArrayLiteral("<html><head><title>QQ授权</title></head><body>登录</body></html>"), "text/html;charset=UTF-8");
    QUrl redirect(request.queryValue(QStringLiteral("redirect_uri")).value_or(QString()));
    const QString state = request.queryValue(QStringLiteral("state")).value_or(QString());
    const QString code = options.emptyCode ? QString() : QStringLiteral("code%1Z").arg(codes.size() + 1);
    // An empty code still goes into the redirect, but is not filed and so cannot log in.
    if (!code.isEmpty()) {
        codes.append(code);
        // Files the state as received; wrongState alters just the redirect, so the code stays tied
        // to the real one.
        m_codeState.insert(code, state);
    }
    // Starts from the pairs the redirect address already has, since setQuery replaces the whole
    // query: "mod=a" becomes "mod=a&code=code1Z&state=ch1xqq".
    QUrlQuery query(redirect);
    if (options.noMod) query.removeAllQueryItems(QStringLiteral("mod"));
    query.addQueryItem(QStringLiteral("code"), code);
    query.addQueryItem(QStringLiteral("state"), options.wrongState ? state + QStringLiteral("x") : state);
    redirect.setQuery(query);
    return Reply::bytes(302, QByteArray(), "text/html;charset=UTF-8")
        .withHeader("Location", redirect.toString(QUrl::FullyEncoded).toUtf8());
}

Reply ThirdAuthService::thirdLogin(const Request &request)
{
    if (request.hasHeader("Authorization")) return Reply::envelope(400, QStringLiteral("不应携带登录凭证"));
    if (options.refuseLogin) return Reply::envelope(400, QString::fromUtf8(kRefusedLogin));
    const nlohmann::ordered_json body = request.json();
    const QString code = field(body, "code");
    // The contains test is needed: value() gives an empty string for an unknown code, which would
    // equal a missing challengeId.
    if (!m_codeState.contains(code) || m_codeState.value(code) != field(body, "challengeId"))
        return Reply::envelope(400, QStringLiteral("授权已失效"));
    const auto bound = m_bound.find(field(body, "client"));
    // An unbound client gets the same answer as the refuseLogin option.
    if (bound == m_bound.end()) return Reply::envelope(400, QString::fromUtf8(kRefusedLogin));
    return Reply::envelope(200, QStringLiteral("ok"), m_accounts.issueToken(*bound).toStdString());
}

Reply ThirdAuthService::verify(const Request &request)
{
    // Unlike thirdLogin, which turns away requests with a token, this needs a signed-in user.
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (options.refuseVerify) return Reply::envelope(400, QString::fromUtf8(kRefusedVerify));
    const nlohmann::ordered_json body = request.json();
    const QString code = field(body, "code");
    if (!m_codeState.contains(code) || m_codeState.value(code) != field(body, "challengeId"))
        return Reply::envelope(400, QStringLiteral("授权已失效"));
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!options.noTicket) {
        const QString purpose = field(body, "purpose");
        // The first ticket for "mobile-change" is "vt_mobile-change_1". With noTicket the reply is
        // still ok, with an empty object as data.
        const QString ticket = QStringLiteral("vt_%1_%2").arg(purpose).arg(tickets.size() + 1);
        tickets.append(ticket);
        // The purpose decides the key, so a client has to read the one that fits what it asked
        // for.
        data[purpose == QLatin1String("mobile-change") ? "changeTicket" : "verificationTicket"] = ticket.toStdString();
    }
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

} // namespace fake
