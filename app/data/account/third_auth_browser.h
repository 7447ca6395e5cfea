#pragma once

// QQ and WeChat authorisation in a desktop web-view window. The program never sees the
// user's QQ or WeChat password: the provider's OAuth 2.0 page runs in its own window,
// and the provider's redirect back to the service's redirect address is caught (and
// never loaded) to take the authorisation code out of it.
//
// The window itself is a platform service behind `ThirdAuthWindow`: the optional
// web-engine module provides the real one; tests put in a fake. Without any, the
// availability check answers no and the screens offer the missing-component alert.
//
// The code and the state are secrets of one login: they are never logged.

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// What the program asks of a window when it creates one.
struct ThirdAuthWindowOptions {
    int width = 0;
    int height = 0;
    QString title;
    int titleBarHeight = 10;
    int titleBarTopInset = 20;
    // The persistent profile's folder (cookies of the provider pages).
    QString userDataFolder;
};

class ThirdAuthWindow {
public:
    virtual ~ThirdAuthWindow() = default;

    // Called with every URL the page is about to load; true allows the navigation.
    virtual void setUrlRequestHandler(std::function<bool(const QUrl &url)> handler) = 0;
    // Called once when the window has closed, by the user or by `close`.
    virtual void setClosedHandler(std::function<void()> handler) = 0;
    // Adds an application name to the page's user agent.
    virtual void addUserAgent(const QString &applicationName) = 0;
    virtual void launch(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};

// The platform's web-view runtime.
class ThirdAuthPlatform {
public:
    virtual ~ThirdAuthPlatform() = default;

    // Whether a web-view runtime is installed.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // A new window, or none when it cannot be made.
    virtual std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) = 0;

    // The platform in use; none until start-up (or a test) installs one.
    static std::shared_ptr<ThirdAuthPlatform> instance();
    static void setInstance(std::shared_ptr<ThirdAuthPlatform> platform);
    // The availability as the screens ask it: no platform answers no.
    static QCoro::Task<bool> available();
};

// How an authorisation in the window ended without a code.
class ThirdAuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char *kCancelled = "authorization cancelled";
    static constexpr const char *kTimeout = "authorization timeout";
    static constexpr const char *kInvalidCallback = "invalid authorization callback";
};

// The test of one URL the window is about to load against the redirect address.
struct ThirdAuthRedirect {
    enum class Kind {
        other,   // not the redirect address: the provider's own pages, allowed
        code,    // the redirect with the expected state and a code
        invalid, // the redirect, but the state, the code or a fixed query pair is wrong
    };
    Kind kind = Kind::other;
    QString code;

    // Scheme, host, port and path equal the redirect address's; then the state must
    // equal, the code must not be empty, and every query pair of the redirect address
    // must be present with the same value.
    static ThirdAuthRedirect match(const QUrl &url, const QUrl &redirect, const QString &state);
};

// The settings of the providers and the runtime (the keys of the settings store; a key
// that is absent or unusable falls back to the built-in value).
class ThirdAuthSettings {
public:
    static constexpr const char *kQqClientIdKey = "thirdAuth.qq.clientId";
    static constexpr const char *kWechatClientIdKey = "thirdAuth.wechat.clientId";
    // The origins ("https://host[:port]") of the providers' authorisation pages and of
    // the service's redirect pages. Only https is taken, or http to this machine.
    static constexpr const char *kQqOriginKey = "thirdAuth.qq.origin";
    static constexpr const char *kWechatOriginKey = "thirdAuth.wechat.origin";
    static constexpr const char *kRedirectOriginKey = "thirdAuth.redirectOrigin";
    // The web-view runtime's download page, opened in the system browser.
    static constexpr const char *kRuntimeDownloadUrlKey = "thirdAuth.runtimeDownloadUrl";

    static QString qqClientId();
    static QString wechatClientId();
    static QUrl qqOrigin();
    static QUrl wechatOrigin();
    static QUrl redirectOrigin();
    static QUrl runtimeDownloadUrl();
    // An origin a setting may name: https with a host, or http to a loopback address.
    static bool isUsableOrigin(const QUrl &url);
};

// The parameters of one provider.
struct ThirdAuthProvider {
    QString name;           // "qq", "wechat"
    QString clientId;
    QUrl authorizeEndpoint; // origin + path
    QUrl redirectUri;
    QString clientIdKey;    // "client_id", "appid"
    QString scope;
    int width = 0;
    int height = 0;
    QString title;
};

class ThirdAuthBrowser {
public:
    static constexpr qint64 kTimeLimitMs = 180'000;
    static constexpr const char *kUserAgent = "Webview/1.0.0";
    // The profile folder's name inside the app's temporary directory.
    static constexpr const char *kUserDataFolderName = "third_auth_webview";

    // The authorisation address: the endpoint with client id, redirect_uri,
    // response_type, scope and state, in that order.
    static QUrl authorizationUrl(const ThirdAuthProvider &provider, const QString &state);
    // The profile folder, made private (0700) when missing; its path.
    static QString userDataFolder();
    // Runs the window: the code, or fails with a ThirdAuthError.
    static QCoro::Task<QString> authorize(ThirdAuthProvider provider, QString state);
};

class TencentUtil {
public:
    static TencentUtil &instance();
    ThirdAuthProvider provider() const;
    QCoro::Task<QString> authorizeCode(QString state) const;
};

class WechatUtil {
public:
    static WechatUtil &instance();
    ThirdAuthProvider provider() const;
    QCoro::Task<QString> authorizeCode(QString state) const;
};
