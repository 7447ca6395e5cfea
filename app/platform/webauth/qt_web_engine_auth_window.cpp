/*
 * Shows a web page for signing in, in a window of its own, and reports its navigations and its
 * closing through callbacks. Page, view and layout belong to the window, which deletes itself on
 * closing; the profile follows its page. Closing by the user or by close() runs through
 * closeEvent() to the owner's handler, while the destructor cuts the callbacks first and closes
 * silently. The exported function at the end gives the loading program its way in.
 */
#include "platform/webauth/qt_web_engine_auth_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

AuthWebPage::AuthWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

bool AuthWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A false answer drops the navigation before anything loads, in subframes as well. Without a
    // callback the engine's own rule decides.
    if (onUrl && !onUrl(url)) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void AuthWindowWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (onClosed) onClosed();
}

QtWebEngineAuthWindow::QtWebEngineAuthWindow(const ThirdAuthWindowOptions &options)
{
    m_window = new AuthWindowWidget;
    // The window frees itself however it is closed; m_window is a QPointer and turns null then,
    // which the destructor and close() rely on.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setWindowTitle(options.title);
    m_window->resize(options.width, options.height);
    // One named profile keeps the provider's cookies between authorisations, in the
    // private folder the program chose.
    m_profile = new QWebEngineProfile(QStringLiteral("third-auth"));
    m_profile->setPersistentStoragePath(QDir(options.userDataFolder).filePath(QStringLiteral("storage")));
    m_profile->setCachePath(QDir(options.userDataFolder).filePath(QStringLiteral("cache")));
    m_page = new AuthWebPage(m_profile, m_window);
    // The profile goes after its page (the engine refuses to release a profile in use).
    QObject::connect(m_page, &QObject::destroyed, m_profile, &QObject::deleteLater);
    m_view = new QWebEngineView(m_window);
    m_view->setPage(m_page);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // m_onClosed is looked up at the moment of closing, so setClosedHandler() may come after
    // construction. m_closed keeps the owner from being told twice.
    m_window->onClosed = [this] {
        if (m_closed) return;
        m_closed = true;
        if (m_onClosed) m_onClosed();
    };
    m_window->show();
}

QtWebEngineAuthWindow::~QtWebEngineAuthWindow()
{
    if (m_window) {
        // The callback holds this object's pointer, so it is emptied before close() would run it
        // on an object being destroyed.
        m_window->onClosed = nullptr;
        m_page->onUrl = nullptr;
        m_window->close();
    }
}

void QtWebEngineAuthWindow::setUrlRequestHandler(std::function<bool(const QUrl &)> handler)
{
    if (m_page) m_page->onUrl = std::move(handler);
}

void QtWebEngineAuthWindow::setClosedHandler(std::function<void()> handler)
{
    m_onClosed = std::move(handler);
}

void QtWebEngineAuthWindow::addUserAgent(const QString &applicationName)
{
    // Added after the engine's own string, so a second call adds a second name instead of
    // replacing the first.
    if (m_profile) m_profile->setHttpUserAgent(m_profile->httpUserAgent() + QLatin1Char(' ') + applicationName);
}

void QtWebEngineAuthWindow::launch(const QUrl &url)
{
    if (m_view) m_view->load(url);
}

void QtWebEngineAuthWindow::stop()
{
    if (m_view) m_view->stop();
}

void QtWebEngineAuthWindow::close()
{
    // Unlike the destructor, this leaves the callbacks in place, so the closed handler runs.
    if (m_window) m_window->close();
}

QCoro::Task<bool> QtWebEngineAuthPlatform::isAvailable()
{
    // The module loaded, so the engine's libraries are there.
    co_return true;
}

std::unique_ptr<ThirdAuthWindow> QtWebEngineAuthPlatform::createWindow(const ThirdAuthWindowOptions &options)
{
    return std::make_unique<QtWebEngineAuthWindow>(options);
}

ThirdAuthPlatform *sorv_webauth_platform()
{
    // Each call makes a new object that nothing here keeps or deletes; it is the caller's from
    // then on.
    return new QtWebEngineAuthPlatform();
}
