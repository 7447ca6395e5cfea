// The QQ authorisation in the real Qt WebEngine window: the module loads, the window
// opens the fake provider page on 127.0.0.1, the redirect it answers with is blocked
// and its code returned, and the profile folder is private.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_third_auth.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/third_auth_browser.h"
#include "platform/third_auth_module.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Carries the result from the detached coroutine to the polling test. Both sides hold it by
// shared_ptr, so it lives until the later of the two lets go.
struct Outcome {
    bool done = false;
    QString code;
    QString error;
};

std::shared_ptr<Outcome> run(ThirdAuthProvider provider, QString state)
{
    auto outcome = std::make_shared<Outcome>();
    // The values go in as parameters, not captures: parameters are moved into the coroutine frame,
    // while the closure object is gone once this statement ends, possibly with the coroutine still
    // suspended.
    core::spawnDetached(
        [](std::shared_ptr<Outcome> o, ThirdAuthProvider p, QString s) -> QCoro::Task<> {
            try {
                QCoro::Task<QString> authorizing = ThirdAuthBrowser::authorize(p, s);
                o->code = co_await authorizing;
            } catch (const std::exception &e) {
                // A failed or cancelled authorisation arrives as an exception; its text is kept so
                // that the test can compare it with ThirdAuthError::kCancelled.
                o->error = QString::fromUtf8(e.what());
            }
            // Set last on both paths, so a test that sees `done` also sees the final code or
            // error.
            o->done = true;
        }(outcome, std::move(provider), std::move(state)),
        QStringLiteral("test.webauth"));
    return outcome;
}

bool pumpUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any waiting, so one that already holds returns at once.
    // Otherwise a nested loop runs events for about 10 ms between tests, until more than `ms` of
    // real time has passed.
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QWebEngineView *openView()
{
    // Hidden windows are passed over, so a closed one is not mistaken for the open one. Until a
    // visible window holds a view the result is null, which callers must check before using it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto *view = top->findChild<QWebEngineView *>()) return view;
    return nullptr;
}

ThirdAuthProvider qqAt(const fake::Service &service)
{
    // A copy of the application's own provider with just the authorise address replaced, so its
    // other settings are the ones exercised.
    ThirdAuthProvider provider = TencentUtil::instance().provider();
    provider.authorizeEndpoint = QUrl(service.baseUrl() + QStringLiteral("/oauth2.0/authorize"));
    return provider;
}

} // namespace

TEST(WebAuthWindow, TheRealViewMeetsTheFakeProvidersRedirect)
{
    ASSERT_TRUE(ThirdAuthModule::install(QStringLiteral(SORV_BIN_DIR)));
    bool available = false;
    core::spawnDetached(
        [](bool *out) -> QCoro::Task<> {
            QCoro::Task<bool> asking = ThirdAuthPlatform::available();
            const bool answer = co_await asking;
            *out = answer;
        }(&available),
        QStringLiteral("test.available"));
    // `available` stays false both while no answer has come and when the answer is no; either way
    // this fails after 5 seconds.
    ASSERT_TRUE(pumpUntil([&] { return available; }, 5000));

    fake::Service service;
    fake::AccountService accounts(service);
    fake::ThirdAuthService thirdAuth(service, accounts);

    // The page stays: the window shows it; closing it ends the authorisation.
    thirdAuth.options.neverRedirect = true;
    auto shown = run(qqAt(service), QStringLiteral("state-1"));
    // The view appears before its page has loaded, so the title is the sign that the fake page is
    // in it. The null test must come first.
    ASSERT_TRUE(pumpUntil([] { return openView() && openView()->title() == QStringLiteral("QQ授权"); }));
    QWebEngineView *view = openView();
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("QQ登录"));
    // The picture as the X server shows it (the page is drawn by the engine, not by
    // the widget), once the page's text is on it.
    QWidget *window = view->window();
    QImage shot;
    const auto painted = [&] {
        // Taken anew on each poll, because the engine may draw well after the title is known.
        shot = window->screen()->grabWindow(window->winId()).toImage();
        // The corner pixel stands for the background. Every second pixel in both directions is
        // compared with it, and one that differs is enough to count as painted.
        const QRgb first = shot.pixel(0, 0);
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (shot.pixel(x, y) != first) return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(painted, 15000));
    QDir().mkpath(QStringLiteral(SORV_SHOTS_DIR));
    // Saved even when the wait above failed, since that check is not fatal; the picture then shows
    // what was on screen.
    shot.save(QStringLiteral(SORV_SHOTS_DIR "/account_webauth_window.png"));
    view->window()->close();
    ASSERT_TRUE(pumpUntil([&] { return shown->done; }));
    EXPECT_EQ(shown->error, QString::fromLatin1(ThirdAuthError::kCancelled));

    // The provider redirects: blocked, and the code comes back.
    thirdAuth.options.neverRedirect = false;
    auto redirected = run(qqAt(service), QStringLiteral("state-2"));
    ASSERT_TRUE(pumpUntil([&] { return redirected->done; }));
    EXPECT_TRUE(redirected->error.isEmpty()) << redirected->error.toStdString();
    // Fatal, because last() below must not be called on an empty list.
    ASSERT_FALSE(thirdAuth.codes.isEmpty());
    EXPECT_EQ(redirected->code, thirdAuth.codes.last());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ThirdAuthBrowser::userDataFolder()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 gives access to the owner
    // and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

int main(int argc, char **argv)
{
    // Declared before the application object and so destroyed after it; the folder exists for as
    // long as Qt may write to it. The variables below are set before QApplication so that paths
    // resolved later lie inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    // Qt WebEngine needs shared OpenGL contexts, and the attribute takes effect only when set
    // before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    // A real scheduler and clock, because the engine loads and paints in real time.
    core::Scheduler::setInstance(core::makeQtScheduler());
    core::Clock::setInstance(core::makeSystemClock());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
