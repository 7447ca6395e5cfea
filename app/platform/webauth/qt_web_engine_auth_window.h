#pragma once

// The QQ and WeChat authorisation window over Qt WebEngine: a QWebEngineView in a
// window of its own, every navigation passed to the program's URL callback first, and
// a persistent profile (the provider's cookies) in the folder the program names.
// Built as the module libSorvWebAuth.so, loaded at run time.

#include "data/account/third_auth_browser.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The page that asks before every navigation.
class AuthWebPage : public QWebEnginePage {
public:
    AuthWebPage(QWebEngineProfile *profile, QObject *parent);
    std::function<bool(const QUrl &)> onUrl;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};

// The top-level window; tells when it has closed.
class AuthWindowWidget : public QWidget {
public:
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent *event) override;
};

class QtWebEngineAuthWindow final : public ThirdAuthWindow {
public:
    explicit QtWebEngineAuthWindow(const ThirdAuthWindowOptions &options);
    ~QtWebEngineAuthWindow() override;

    void setUrlRequestHandler(std::function<bool(const QUrl &)> handler) override;
    void setClosedHandler(std::function<void()> handler) override;
    void addUserAgent(const QString &applicationName) override;
    void launch(const QUrl &url) override;
    void stop() override;
    void close() override;

    QWidget *widget() const { return m_window; }

private:
    QPointer<AuthWindowWidget> m_window;
    QWebEngineProfile *m_profile = nullptr;
    AuthWebPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    std::function<void()> m_onClosed;
    bool m_closed = false;
};

class QtWebEngineAuthPlatform final : public ThirdAuthPlatform {
public:
    QCoro::Task<bool> isAvailable() override;
    std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) override;
};

extern "C" Q_DECL_EXPORT ThirdAuthPlatform *sorv_webauth_platform();
