/*
 * Stands in for the web view in authorisation tests. The fake platform gives each new window to
 * its caller and keeps only a raw pointer with a shared liveness flag, through which the fixture
 * finds the windows still open. SetUp installs that platform and points both provider origins at
 * the fake service, so followProvider can fetch a launched address and pass the redirect to the
 * window's handler.
 */
#include "security_support.h"

#include "await.h"

#include "data/account/third_auth_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/account/account_dialogs.h"
#include "utils/hive_util.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace security {

FakeAuthWindow::~FakeAuthWindow()
{
    *alive = false;
}

// The flag drops before the callback runs, so a handler that calls close() again returns at the
// guard and the callback runs once at most.
void FakeAuthWindow::close()
{
    if (!open) return;
    open = false;
    if (m_onClosed) m_onClosed();
}

bool FakeAuthWindow::navigate(const QUrl &url)
{
    return m_onUrl ? m_onUrl(url) : true;
}

std::unique_ptr<ThirdAuthWindow> FakeAuthPlatform::createWindow(const ThirdAuthWindowOptions &options)
{
    auto window = std::make_unique<FakeAuthWindow>(options);
    windows << Entry{window.get(), window->alive};
    return window;
}

void SecurityTest::SetUp()
{
    AccountUiTest::SetUp();
    platform = std::make_shared<FakeAuthPlatform>();
    ThirdAuthPlatform::setInstance(platform);
    thirdAuth = std::make_unique<fake::ThirdAuthService>(*service, *accounts);
    security = std::make_unique<fake::AccountSecurityService>(*service, *accounts);
    m_logoutSubscription = eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) { ++logoutEvents; });
    // The providers' pages at the fake service; the redirect address is never loaded.
    testenv::await(HiveUtil().setString(QString::fromLatin1(ThirdAuthSettings::kQqOriginKey), service->baseUrl()));
    testenv::await(HiveUtil().setString(QString::fromLatin1(ThirdAuthSettings::kWechatOriginKey), service->baseUrl()));
    AccountDialogs::install([this] { routes << QStringLiteral("/"); });
}

void SecurityTest::TearDown()
{
    // A window still open is closed by the user, so that no authorisation outlives the test.
    for (FakeAuthWindow *w : openWindows()) w->userClose();
    settle(5);
    m_logoutSubscription = {};
    ThirdAuthPlatform::setInstance(nullptr);
    AccountUiTest::TearDown();
}

QList<FakeAuthWindow *> SecurityTest::openWindows() const
{
    QList<FakeAuthWindow *> found;
    // isOpen() reads the liveness flag before the pointer, as the window's owner may have
    // destroyed it already.
    for (const FakeAuthPlatform::Entry &entry : platform->windows)
        if (entry.isOpen()) found << entry.window;
    return found;
}

FakeAuthWindow *SecurityTest::openWindow() const
{
    const QList<FakeAuthWindow *> open = openWindows();
    return open.isEmpty() ? nullptr : open.last();
}

FakeAuthWindow *SecurityTest::waitForWindow()
{
    if (!pumpUntil([this] { return openWindow() != nullptr; })) return nullptr;
    return openWindow();
}

// Redirects are not followed automatically: the Location header goes to navigate() instead. False
// means a blocked redirect, but also a null window, nothing launched or a timed-out request, so
// callers check further effects.
bool SecurityTest::followProvider(FakeAuthWindow *window)
{
    if (!window || window->launched.isEmpty()) return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(window->launched.last());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    if (!pumpUntil([reply] { return reply->isFinished(); })) return false;
    const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    reply->deleteLater();
    if (!location.isValid()) return true; // the page stays: nothing to meet
    return window->navigate(location);
}

} // namespace security
