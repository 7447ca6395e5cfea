/*
 * Opens a provider's authorisation page in a platform window and turns the first decisive event
 * there into a code or a ThirdAuthError. TencentUtil and WechatUtil build the provider's
 * parameters from the settings and pass them to ThirdAuthBrowser::authorize, which launches the
 * window and judges each requested URL with ThirdAuthRedirect::match. The window comes from one
 * process-wide platform slot, so a platform has to be installed first; without one, available
 * answers false and authorize fails as cancelled. Settings are read from the store at each call,
 * so a changed value counts from the next authorisation.
 */
#include "data/account/third_auth_browser.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "data/http/http.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace {

std::shared_ptr<ThirdAuthPlatform> &platformSlot()
{
    static std::shared_ptr<ThirdAuthPlatform> platform;
    return platform;
}

// The reset drops only the slot's reference; an authorize call under way keeps the platform alive
// through its own shared_ptr.
const bool kThirdAuthPlatformReset = core::registerSingletonReset([] { platformSlot().reset(); });

// A closed store, an absent key, a value of another type and text of blanks all give an empty
// string, so callers have one case to test for.
QString settingText(const char *key)
{
    if (!HiveUtil::isOpen()) return QString();
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    if (!value || value->type() != HiveValue::Type::String) return QString();
    return std::get<QString>(value->storage()).trimmed();
}

QString settingOr(const char *key, const QString &fallback)
{
    const QString text = settingText(key);
    return text.isEmpty() ? fallback : text;
}

// An empty setting makes an invalid QUrl, which isUsableOrigin turns down, so it ends in the
// fallback like a malformed one.
QUrl originSetting(const char *key, const QString &fallback)
{
    const QUrl url(settingText(key));
    if (ThirdAuthSettings::isUsableOrigin(url)) return url;
    return QUrl(fallback);
}

QUrl withPath(QUrl origin, const QString &path)
{
    origin.setPath(path);
    origin.setQuery(QString());
    origin.setFragment(QString());
    return origin;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QString emptyPathAsSlash(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

// ---- platform ----

std::shared_ptr<ThirdAuthPlatform> ThirdAuthPlatform::instance()
{
    return platformSlot();
}

void ThirdAuthPlatform::setInstance(std::shared_ptr<ThirdAuthPlatform> platform)
{
    platformSlot() = std::move(platform);
}

QCoro::Task<bool> ThirdAuthPlatform::available()
{
    // The local copy keeps the platform alive over the wait, even if the slot is replaced or reset
    // meanwhile.
    const std::shared_ptr<ThirdAuthPlatform> platform = instance();
    if (!platform) co_return false;
    try {
        QCoro::Task<bool> asking = platform->isAvailable();
        const bool answer = co_await asking;
        co_return answer;
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("web-view availability check failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

// ---- redirect test ----

ThirdAuthRedirect ThirdAuthRedirect::match(const QUrl &url, const QUrl &redirect, const QString &state)
{
    // The result starts as other, and each early return below leaves it so, which makes authorize
    // let the page load.
    ThirdAuthRedirect result;
    if (!url.isValid() || url.isRelative()) return result;
    if (url.scheme().compare(redirect.scheme(), Qt::CaseInsensitive) != 0) return result;
    if (url.host().compare(redirect.host(), Qt::CaseInsensitive) != 0) return result;
    if (effectivePort(url) != effectivePort(redirect)) return result;
    // Unlike scheme and host, the path is compared exactly: for the redirect path /wechat, /Wechat
    // is another address.
    if (emptyPathAsSlash(url.path()) != emptyPathAsSlash(redirect.path())) return result;

    const QUrlQuery query(url);
    const QUrlQuery expected(redirect);
    bool fixedPairsPresent = true;
    // Each fixed pair is looked for among all values of its key, so order and extra parameters do
    // not matter. With a redirect ending in ?mod=login, the query code=A&state=S&mod=login passes,
    // while code=A&state=S alone is invalid.
    for (const auto &pair : expected.queryItems(QUrl::FullyDecoded)) {
        const QStringList values = query.allQueryItemValues(pair.first, QUrl::FullyDecoded);
        if (!values.contains(pair.second)) fixedPairsPresent = false;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // The presence test tells a missing state from an empty one; without it an absent state would
    // equal an empty expected one.
    const bool stateMatches = query.hasQueryItem(QStringLiteral("state"))
                              && query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
    // The address is the redirect's by now, so whatever falls short is invalid and not other; a
    // provider's refusal that comes back without a code lands there too.
    if (stateMatches && !code.isEmpty() && fixedPairsPresent) {
        result.kind = Kind::code;
        result.code = code;
    } else {
        result.kind = Kind::invalid;
    }
    return result;
}

// ---- settings ----

bool ThirdAuthSettings::isUsableOrigin(const QUrl &url)
{
    // https, or plain http to this machine only (the tests' provider pages).
    return url.isValid() && !url.host().isEmpty() && Http::isSecureUrl(url.toString());
}

QString ThirdAuthSettings::qqClientId()
{
    return settingOr(kQqClientIdKey, QStringLiteral("102049871"));
}

QString ThirdAuthSettings::wechatClientId()
{
    return settingOr(kWechatClientIdKey, QStringLiteral("wx5d8f0c2b7e41a963"));
}

QUrl ThirdAuthSettings::qqOrigin()
{
    return originSetting(kQqOriginKey, QStringLiteral("https://graph.qq.com"));
}

QUrl ThirdAuthSettings::wechatOrigin()
{
    return originSetting(kWechatOriginKey, QStringLiteral("https://open.weixin.qq.com"));
}

QUrl ThirdAuthSettings::redirectOrigin()
{
    return originSetting(kRedirectOriginKey, QStringLiteral("https://www.sorvantine.com"));
}

// Takes a whole address with its path and query, by a test of its own: http or https with a host.
QUrl ThirdAuthSettings::runtimeDownloadUrl()
{
    const QUrl url(settingText(kRuntimeDownloadUrlKey));
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty())
        return url;
    return QUrl(QStringLiteral("https://doc.qt.io/qt-6/qtwebengine-index.html"));
}

// ---- browser ----

QUrl ThirdAuthBrowser::authorizationUrl(const ThirdAuthProvider &provider, const QString &state)
{
    QUrl url = provider.authorizeEndpoint;
    QUrlQuery query;
    query.addQueryItem(provider.clientIdKey, provider.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), provider.redirectUri.toString(QUrl::FullyEncoded));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), provider.scope);
    query.addQueryItem(QStringLiteral("state"), state);
    // Every value fully percent-encoded: the redirect address carries its own "?", "=" and "&".
    QString encoded;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty()) encoded += QLatin1Char('&');
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
                   + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

QString ThirdAuthBrowser::userDataFolder()
{
    // The app's own temporary directory, never a shared name under /tmp: the profile
    // holds the provider's cookies.
    const QString path =
        QDir(FileUtil::directoryPath(DirectoryType::temporary)).filePath(QString::fromLatin1(kUserDataFolderName));
    QDir().mkpath(path);
    // mkpath also succeeds on a folder that is already there, so the rights are set at each call
    // and not only at creation.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Provider and state are taken by value, because the coroutine runs on after the caller's own
// objects may be gone.
QCoro::Task<QString> ThirdAuthBrowser::authorize(ThirdAuthProvider provider, QString state)
{
    const std::shared_ptr<ThirdAuthPlatform> platform = ThirdAuthPlatform::instance();
    if (!platform) throw ThirdAuthError(ThirdAuthError::kCancelled);

    ThirdAuthWindowOptions options;
    options.width = provider.width;
    options.height = provider.height;
    options.title = provider.title;
    options.userDataFolder = userDataFolder();
    // The unique_ptr becomes a shared_ptr so that finish can hold a weak reference and the last
    // strong one can be handed to the scheduler at the end.
    std::shared_ptr<ThirdAuthWindow> window = platform->createWindow(options);
    if (!window) throw ThirdAuthError(ThirdAuthError::kCancelled);

    // The one-shot result: the first of code, bad callback, closed window and time limit.
    struct Shared {
        core::Completer<QString> result;
        bool windowClosed = false;
    };
    // Shared by both window handlers, the timer and this coroutine, so it lives until the last of
    // them is gone.
    auto shared = std::make_shared<Shared>();
    // The handlers are stored inside the window, so a strong reference in them would make the
    // window own itself and keep it from being destroyed.
    const std::weak_ptr<ThirdAuthWindow> weakWindow = window;
    const auto finish = [shared, weakWindow](std::optional<QString> code, const char *error) {
        // The first outcome wins. The result is completed before the window is closed, so if close
        // calls the closed handler at once, that second entry into finish stops here.
        if (shared->result.isCompleted()) return;
        if (code)
            shared->result.complete(*code);
        else
            shared->result.fail(std::make_exception_ptr(ThirdAuthError(error)));
        if (auto w = weakWindow.lock(); w && !shared->windowClosed) {
            w->stop();
            w->close();
        }
    };

    const QUrl redirect = provider.redirectUri;
    window->setUrlRequestHandler([shared, finish, redirect, state](const QUrl &url) {
        const ThirdAuthRedirect seen = ThirdAuthRedirect::match(url, redirect, state);
        if (seen.kind == ThirdAuthRedirect::Kind::other) return true;
        // The redirect address is never loaded: its page is the service's, not ours.
        if (shared->result.isCompleted()) return false;
        if (seen.kind == ThirdAuthRedirect::Kind::code)
            finish(seen.code, nullptr);
        else
            finish(std::nullopt, ThirdAuthError::kInvalidCallback);
        return false;
    });
    window->setClosedHandler([shared, finish] {
        // Set before finish runs, so that finish leaves the closed window alone.
        shared->windowClosed = true;
        finish(std::nullopt, ThirdAuthError::kCancelled);
    });
    window->addUserAgent(QString::fromLatin1(kUserAgent));

    // The limit is armed before the launch and covers the user's whole stay in the window: 180,000
    // ms are three minutes.
    core::TimerHandle limit = core::Scheduler::instance().after(
        kTimeLimitMs, [finish] { finish(std::nullopt, ThirdAuthError::kTimeout); });
    // Launched last, so the handlers and the user agent are in place before the first URL request
    // arrives.
    window->launch(authorizationUrl(provider, state));

    // The failure is kept and thrown again at the end, so the timer and the window are dealt with
    // on both ways out.
    std::exception_ptr failure;
    QString code;
    try {
        QString got = co_await shared->result;
        code = got;
    } catch (...) {
        failure = std::current_exception();
    }
    limit.cancel();
    // If the closed handler has not run yet, stop and close are called here a second time after
    // finish, so a window implementation must bear the repeat.
    if (!shared->windowClosed) {
        window->stop();
        window->close();
    }
    // The window goes on a later turn: this may run inside one of its own callbacks.
    core::Scheduler::instance().post([window] {});
    if (failure) std::rethrow_exception(failure);
    co_return code;
}

// ---- providers ----

TencentUtil &TencentUtil::instance()
{
    static TencentUtil util;
    return util;
}

ThirdAuthProvider TencentUtil::provider() const
{
    QUrl redirect = withPath(ThirdAuthSettings::redirectOrigin(), QStringLiteral("/lt/connect.php"));
    // This fixed pair takes part in the redirect test: a callback without mod=login is invalid
    // even when its state and code are right.
    redirect.setQuery(QStringLiteral("mod=login"));
    return ThirdAuthProvider{.name = QStringLiteral("qq"),
                             .clientId = ThirdAuthSettings::qqClientId(),
                             .authorizeEndpoint = withPath(ThirdAuthSettings::qqOrigin(), QStringLiteral("/oauth2.0/authorize")),
                             .redirectUri = redirect,
                             .clientIdKey = QStringLiteral("client_id"),
                             .scope = QStringLiteral("get_user_info"),
                             .width = 500,
                             .height = 450,
                             .title = QStringLiteral("QQ登录")};
}

QCoro::Task<QString> TencentUtil::authorizeCode(QString state) const
{
    QCoro::Task<QString> running = ThirdAuthBrowser::authorize(provider(), state);
    QString code = co_await running;
    co_return code;
}

WechatUtil &WechatUtil::instance()
{
    static WechatUtil util;
    return util;
}

// The redirect has no fixed query pair here, so on /wechat the test asks only for the state and a
// code.
ThirdAuthProvider WechatUtil::provider() const
{
    return ThirdAuthProvider{.name = QStringLiteral("wechat"),
                             .clientId = ThirdAuthSettings::wechatClientId(),
                             .authorizeEndpoint =
                                 withPath(ThirdAuthSettings::wechatOrigin(), QStringLiteral("/connect/qrconnect")),
                             .redirectUri = withPath(ThirdAuthSettings::redirectOrigin(), QStringLiteral("/wechat")),
                             .clientIdKey = QStringLiteral("appid"),
                             .scope = QStringLiteral("snsapi_login"),
                             .width = 360,
                             .height = 450,
                             .title = QStringLiteral("微信登录")};
}

QCoro::Task<QString> WechatUtil::authorizeCode(QString state) const
{
    QCoro::Task<QString> running = ThirdAuthBrowser::authorize(provider(), state);
    QString code = co_await running;
    co_return code;
}
