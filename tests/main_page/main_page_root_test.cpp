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

} // namespace
} // namespace mainpagetest
