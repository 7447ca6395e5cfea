/*
 * Carries one authorisation from the service's challenge to a finished credential. The challenge
 * id serves as the OAuth state for the provider's window, and the code that comes back is packed
 * with it and the device parameters. The shared state holds the screens' callbacks and the flag
 * that keeps a second call out. The account's generation and token, noted at the start, are
 * compared again after the challenge and after the window, so a result that belongs to an earlier
 * session is dropped.
 */
#include "data/account/third_auth_util.h"

#include "core/singletons.h"
#include "data/account/account.h"
#include "data/account/third_auth_browser.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "utils/device_util.h"
#include "utils/log_util.h"

namespace {

struct ThirdAuthState {
    ThirdAuthUtil::Feedback feedback;
    bool running = false;
};

ThirdAuthState &state()
{
    static ThirdAuthState value;
    return value;
}

// The reset clears the running flag as well as the installed callbacks.
const bool kThirdAuthReset = core::registerSingletonReset([] { state() = ThirdAuthState{}; });

// Calling an empty std::function throws, so without an installed callback the message is dropped.
void toast(const QString &message)
{
    if (state().feedback.showToast) state().feedback.showToast(message);
}

QCoro::Task<> showLoading()
{
    if (!state().feedback.showLoading) co_return;
    QCoro::Task<> showing = state().feedback.showLoading();
    co_await showing;
}

QCoro::Task<> dismissLoading()
{
    if (!state().feedback.dismissLoading) co_return;
    QCoro::Task<> closing = state().feedback.dismissLoading();
    co_await closing;
}

// Used for the log line only; an unsupported type still gets a word there, while clientOf gives an
// empty string.
QString providerName(const QString &type)
{
    return type == QLatin1String("1") ? QStringLiteral("qq") : type == QLatin1String("2") ? QStringLiteral("wechat")
                                                                                          : QStringLiteral("unknown");
}

// The challenge, within the account session as it is now; without the token for a
// login (nobody is logged in as far as the service is concerned).
QCoro::Task<std::optional<ResponseEntity>> requestChallenge(nlohmann::ordered_json body, bool withToken)
{
    // A session change during the request becomes an empty reply; other exceptions go on to the
    // handler in authorize.
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        request.includeAuthorization = withToken;
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::thirdAuthChallenge(), std::move(request));
        ResponseEntity reply = co_await sending;
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

// Thrown within authorize to leave through its own handler, so an unsupported type or a malformed
// challenge gets the same toast and tidying as a failed window.
class NotCompleted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

void ThirdAuthUtil::setFeedback(Feedback feedback)
{
    state().feedback = std::move(feedback);
}

bool ThirdAuthUtil::isRunning()
{
    return state().running;
}

QString ThirdAuthUtil::clientOf(const QString &type)
{
    if (type == QLatin1String("1")) return QStringLiteral("qq-desktop");
    if (type == QLatin1String("2")) return QStringLiteral("wechat-desktop");
    return QString();
}

QCoro::Task<QString> ThirdAuthUtil::_credential(QString type, QString stateText)
{
    if (type == QLatin1String("1")) {
        QCoro::Task<QString> running = TencentUtil::instance().authorizeCode(stateText);
        QString code = co_await running;
        co_return code;
    }
    // Whatever is not "1" goes to WeChat here; authorize has already turned unsupported types away
    // through clientOf.
    QCoro::Task<QString> running = WechatUtil::instance().authorizeCode(stateText);
    QString code = co_await running;
    co_return code;
}

QCoro::Task<std::optional<nlohmann::ordered_json>> ThirdAuthUtil::authorize(QString type, QString purpose)
{
    // A second caller gets none without a toast. Nothing suspends between this test and setting
    // the flag, so two calls on one thread cannot both pass.
    if (state().running) co_return std::nullopt;
    state().running = true;
    const QString provider = providerName(type);
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    const std::optional<QString> token = account.token();
    // Both values must match: a new token under the same generation counts as a change too.
    const auto sameSession = [&account, generation, token] {
        return account.sessionGeneration() == generation && account.token() == token;
    };

    std::optional<nlohmann::ordered_json> credential;
    QString outcome;
    bool failed = false;
    try {
        const QString client = clientOf(type);
        if (client.isEmpty()) throw NotCompleted("unsupported");

        QCoro::Task<> loading = showLoading();
        co_await loading;
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["client"] = client.toStdString();
        body["purpose"] = purpose.toStdString();
        body.update(DeviceUtil::instance().deviceParameters());
        QCoro::Task<std::optional<ResponseEntity>> asking =
            requestChallenge(std::move(body), purpose != QLatin1String("login"));
        const std::optional<ResponseEntity> reply = co_await asking;
        // Closed before the provider's window opens, because the wait for the user there can last
        // up to the browser's time limit.
        QCoro::Task<> closing = dismissLoading();
        co_await closing;

        // The empty reply is tested first, since the branches below dereference it. A change found
        // here ends without a toast, unlike one found after the window.
        if (!reply || !sameSession()) {
            outcome = QStringLiteral("session changed");
        } else if (!reply->isSuccess() || !reply->data.is_object()) {
            outcome = QStringLiteral("challenge refused");
            toast(reply->message);
        } else {
            const nlohmann::ordered_json &data = reply->data;
            if (!data.contains("challengeId") || !data["challengeId"].is_string() || !data.contains("nonce")
                || !data["nonce"].is_string())
                throw NotCompleted("malformed challenge");
            const QString challengeId = QString::fromStdString(data["challengeId"].get<std::string>());
            if (challengeId.isEmpty()) throw NotCompleted("malformed challenge");

            // With the challenge id as the state, a callback yields a code only if it names this
            // very challenge.
            QCoro::Task<QString> authorizing = _credential(type, challengeId);
            const QString code = co_await authorizing;
            if (!sameSession()) {
                outcome = QStringLiteral("account changed");
                toast(QString::fromUtf8(kAccountChanged));
            } else {
                nlohmann::ordered_json result = nlohmann::ordered_json::object();
                result["client"] = client.toStdString();
                result["purpose"] = purpose.toStdString();
                result["challengeId"] = challengeId.toStdString();
                result["code"] = code.toStdString();
                result.update(DeviceUtil::instance().deviceParameters());
                credential = std::move(result);
                outcome = QStringLiteral("authorized");
            }
        }
    } catch (const std::exception &error) {
        // C++ forbids co_await in a handler, so the failure is only noted here and the indicator
        // is closed further down.
        failed = true;
        // The error texts are fixed words ("authorization cancelled", …), never the code.
        outcome = QString::fromUtf8(error.what());
    }
    if (failed) toast(QString::fromUtf8(kNotCompleted));
    // Cleared before the next wait, so an exception while the indicator closes cannot leave the
    // flag set and block later authorisations.
    state().running = false;
    // Needed for the ways that threw before the first closing. On the others this is the second
    // call, so the callback must bear one with nothing open.
    QCoro::Task<> closing = dismissLoading();
    co_await closing;
    LogUtil::i(QStringLiteral("third-party authorization by %1 ended: %2").arg(provider, outcome));
    co_return credential;
}
