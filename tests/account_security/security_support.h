#pragma once

// The account security dialogs on the offscreen platform: the account forms' set-up,
// the fake service's QQ and WeChat authorisation, and a web-view platform of our own
// whose windows the test drives (navigations, the user closing it) or lets follow the
// fake provider page over the loopback.

#include "account_ui/account_ui_support.h"

#include "fake_service/fake_account_security.h"
#include "fake_service/fake_third_auth.h"

#include "data/account/third_auth_browser.h"
#include "event/event_bus.h"

#include <QList>
#include <QUrl>

namespace security {

class FakeAuthWindow final : public ThirdAuthWindow {
public:
    explicit FakeAuthWindow(ThirdAuthWindowOptions options) : options(std::move(options)) {}
    ~FakeAuthWindow() override;

    void setUrlRequestHandler(std::function<bool(const QUrl &)> handler) override { m_onUrl = std::move(handler); }
    void setClosedHandler(std::function<void()> handler) override { m_onClosed = std::move(handler); }
    void addUserAgent(const QString &name) override { userAgents << name; }
    void launch(const QUrl &url) override { launched << url; }
    void stop() override { ++stops; }
    void close() override;

    // The page is about to load `url`: whether the window lets it.
    bool navigate(const QUrl &url);
    // The user closes the window.
    void userClose() { close(); }

    ThirdAuthWindowOptions options;
    QStringList userAgents;
    QList<QUrl> launched;
    int stops = 0;
    bool open = true;
    // Shared with the test: the window may be gone while the test still looks.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

private:
    std::function<bool(const QUrl &)> m_onUrl;
    std::function<void()> m_onClosed;
};

class FakeAuthPlatform final : public ThirdAuthPlatform {
public:
    QCoro::Task<bool> isAvailable() override
    {
        ++checks;
        co_return available;
    }
    std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) override;

    bool available = true;
    int checks = 0;
    // The windows made so far, each with its liveness (a window goes after its use).
    struct Entry {
        FakeAuthWindow *window;
        std::shared_ptr<bool> alive;
        bool isOpen() const { return *alive && window->open; }
    };
    QList<Entry> windows;
};

class SecurityTest : public accountui::AccountUiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QList<FakeAuthWindow *> openWindows() const;
    // The content of the topmost open dialog of type T (tagged or not).
    template<typename T>
    T *topPanel() const
    {
        const QList<DialogHandle> open = DialogLayer::dialogs();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (auto *panel = dynamic_cast<T *>(it->content()); panel && it->isOpen()) return panel;
        return nullptr;
    }
    template<typename T>
    T *waitForPanel()
    {
        T *found = nullptr;
        pumpUntil([&] { return (found = topPanel<T>()) != nullptr; });
        return found;
    }
    // How many LogoutSuccessEvent were fired.
    int logoutEvents = 0;

private:
    EventSubscription m_logoutSubscription;

protected:
    // The newest window while it is open, else none.
    FakeAuthWindow *openWindow() const;
    // Waits until a window is open.
    FakeAuthWindow *waitForWindow();
    // The window loads its authorisation address from the fake provider (over the
    // loopback) and meets the redirect the page answers with: whether it was let through.
    bool followProvider(FakeAuthWindow *window);

    std::shared_ptr<FakeAuthPlatform> platform;
    std::unique_ptr<fake::ThirdAuthService> thirdAuth;
    std::unique_ptr<fake::AccountSecurityService> security;
    // Each return to the main page.
    QStringList routes;
};

} // namespace security
