// The main page as the application's route "/": the root router builds it, and the
// window's close request reaches it while it is the current route.

#include "main_page_fixture.h"

#include "core/router.h"
#include "main/root_app.h"
#include "utils/app_exit_util.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace mainpagetest {
namespace {

class MainPageRootTest : public MainPageFixture {};

TEST_F(MainPageRootTest, TheWindowsCloseRequestGoesToTheMainPageWhichClosesWithoutUnsyncedData)
{
    // The application's own window and wrappers instead of the fixture's.
    window.reset();
    QWidget appWindow;
    appWindow.setLayout(new QVBoxLayout);
    appWindow.resize(1150, 800);
    appmain::RootApp::install(&appWindow);
    appWindow.show();
    settle();
    core::Router *router = appmain::RootApp::router();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->currentRoute(), QStringLiteral("/"));
    auto *mainPage = dynamic_cast<MainPage *>(router->currentPage());
    ASSERT_NE(mainPage, nullptr);
    EXPECT_TRUE(appmain::RootApp::hasCloseHandler(QStringLiteral("/")));
    EXPECT_TRUE(appmain::RootApp::hasCloseHandler(QStringLiteral("/bookEditor")));

    // Nobody is logged in, so nothing waits for upload: the window closes at once.
    QCloseEvent close;
    QApplication::sendEvent(&appWindow, &close);
    EXPECT_FALSE(close.isAccepted()) << "the page decides, not the window";
    EXPECT_TRUE(untilAdvancing([&] { return !appWindow.isVisible(); }));
    EXPECT_TRUE(AppExitUtil::isDestroying());
}

// A digit lock that records its dialog and lets the test enter the password.
class FakeDigitLock final : public AppLockGate {
public:
    AppLockType type() const override { return AppLockType::digit; }
    QCoro::Task<> clear() override
    {
        ++clears;
        co_return;
    }
    void showUnlock(AppLockType shown, std::function<void()> onSuccess) override
    {
        EXPECT_EQ(shown, AppLockType::digit);
        ++dialogs;
        success = std::move(onSuccess);
    }
    int dialogs = 0;
    int clears = 0;
    std::function<void()> success;
};

TEST_F(MainPageRootTest, WithTheAppsOwnServicesTheLockHoldsBackTheStartupRequestsUntilThePassword)
{
    logIn();
    auto lock = std::make_shared<FakeDigitLock>();
    AppLockGate::install(lock);
    const auto startupRequests = [&] {
        int count = 0;
        for (const auto &request : service->requests())
            count += request.path == QLatin1String("/app/launch-promotion/current");
        return count;
    };
    auto *mainPage = new MainPage; // the production neighbours
    host->setPage(mainPage);
    page = mainPage;
    settle();
    EXPECT_EQ(lock->dialogs, 1);
    EXPECT_TRUE(MainPage::isAppLockPending());
    EXPECT_FALSE(mainPage->logic()->startupTasksRan());
    EXPECT_EQ(startupRequests(), 0) << "no launch promotion before the password";

    ASSERT_TRUE(lock->success);
    lock->success();
    EXPECT_FALSE(MainPage::isAppLockPending());
    EXPECT_TRUE(until([&] { return startupRequests() == 1; }));
    EXPECT_TRUE(mainPage->logic()->startupTasksRan());

    // The page built again in the same process asks for no lock.
    host->setPage(new QWidget);
    auto *again = new MainPage;
    host->setPage(again);
    page = again;
    settle();
    EXPECT_EQ(lock->dialogs, 1);
    EXPECT_EQ(lock->clears, 0);
    EXPECT_TRUE(until([&] { return startupRequests() == 2; }));
}

} // namespace
} // namespace mainpagetest
