// The application's own lock at start: a digit password stored in the settings store
// makes the main page ask for it with the real dialog, and the start-up requests wait
// for the right password.

#include "main_page_fixture.h"

#include "data/app_lock/app_lock_util.h"
#include "pages/settings/app_lock_dialogs.h"

#include <QLineEdit>
#include <QTest>

namespace mainpagetest {
namespace {

class MainPageLockTest : public MainPageFixture {};

TEST_F(MainPageLockTest, AStoredDigitLockIsAskedForAndTheRightPasswordRunsTheStartupTasks)
{
    logIn();
    testenv::await(AppLockUtil::setDigitPassword({2, 4, 6, 8, 0, 1}));
    AppLockGate::install(std::make_shared<AppLockDialogGate>());
    const auto promotions = [&] {
        int count = 0;
        for (const auto &request : service->requests())
            count += request.path == QLatin1String("/app/launch-promotion/current");
        return count;
    };
    auto *mainPage = new MainPage; // the production neighbours
    host->setPage(mainPage);
    page = mainPage;
    settle();
    auto panel = [] {
        return dynamic_cast<DigitPasswordPanel *>(DialogLayer::find(QString::fromLatin1(DigitPasswordDialog::kTag)).content());
    };
    ASSERT_TRUE(untilAdvancing([&] { return panel() != nullptr; }));
    EXPECT_TRUE(panel()->verifyMode());
    EXPECT_TRUE(MainPage::isAppLockPending());

    QTest::keyClicks(panel()->input(), QStringLiteral("246801"));
    // The password is checked on a worker.
    EXPECT_TRUE(until([&] { return !MainPage::isAppLockPending(); }));
    EXPECT_TRUE(until([&] { return promotions() == 1; }));
    EXPECT_TRUE(mainPage->logic()->startupTasksRan());
    EXPECT_TRUE(untilAdvancing([&] { return panel() == nullptr; }));
}

} // namespace
} // namespace mainpagetest
