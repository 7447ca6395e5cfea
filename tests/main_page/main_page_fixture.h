/*
 * Builds the surroundings of the main page before each test and takes them apart afterwards in a
 * fixed order. Tests steer the recording double through its public fields, such as the lock type
 * or the flush gate, and read back its counters and lists. openPage gives the page in its window
 * and startLogic just the logic, both on the same double. Virtual time stands still until advance,
 * or a helper built on it, moves it; replies from the fake service need the event loop to turn as
 * well.
 */
#pragma once

// The main page in a main window with the dialog layer on the offscreen platform, on
// virtual time, with the settings store open, the fake service as the API server and
// the real account session. The platform's edges (app lock dialog, hot keys, window
// closing, the sync run) and the start-up services are recorded by a double.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "data/http/http_settings.h"
#include "event/app_events.h"
#include "pages/main/logics/main_page_logic.h"
#include "pages/main/main_page.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace mainpagetest {

// Records what the main page asks of its surroundings.
class RecordingMainPageNeighbours final : public MainPageNeighbours {
public:
    // ---- app lock ----
    AppLockType lockType = AppLockType::none;
    // Separate from lockType: isAppLockEnabled answers from this field alone, so a test that wants
    // a lock sets both.
    bool lockStored = false;
    // Kept by showAppLock so that a test can call it to play a successful unlock. Empty until
    // then, and calling it empty would throw.
    std::function<void()> lockSuccess;
    int lockDialogs = 0;
    int lockClears = 0;
    AppLockType appLockType() const override { return lockType; }
    bool isAppLockEnabled() const override { return lockStored; }
    QCoro::Task<> clearAppLock() override
    {
        ++lockClears;
        lockStored = false;
        lockType = AppLockType::none;
        co_return;
    }
    void showAppLock(AppLockType, std::function<void()> onSuccess) override
    {
        ++lockDialogs;
        lockSuccess = std::move(onSuccess);
    }

    // ---- start-up work ----
    QStringList calls;
    void restoreGuestMigration() override { calls << QStringLiteral("restoreGuestMigration"); }
    void showLaunchPromotion(QSize, double) override { calls << QStringLiteral("launchPromotion"); }
    void refreshUserInfo() override { calls << QStringLiteral("refreshUserInfo"); }
    void checkVersionUpgrade() override { calls << QStringLiteral("versionCheck"); }
    void runDailyBackup() override { calls << QStringLiteral("dailyBackup"); }
    void checkDeviceStatus() override { calls << QStringLiteral("deviceCheck"); }
    int count(const QString &call) const { return int(calls.count(call)); }
    // Leaves out versionCheck, dailyBackup and deviceCheck, so those can run at another time
    // without changing the sum.
    int startupTaskCount() const
    {
        return count(QStringLiteral("restoreGuestMigration")) + count(QStringLiteral("launchPromotion"))
            + count(QStringLiteral("refreshUserInfo"));
    }

    // ---- hot keys: the unregistering takes 100 ms of virtual time ----
    QStringList hotKeys;
    QCoro::Task<> registerGlobalHotKey() override
    {
        hotKeys << QStringLiteral("register");
        co_return;
    }
    QCoro::Task<> unregisterAllHotKeys() override
    {
        // Start and end are noted separately, so a "register" that slips in during the 100 ms
        // shows up between the two entries.
        hotKeys << QStringLiteral("unregister");
        QCoro::Task<> pause = core::Scheduler::instance().delay(100);
        co_await std::move(pause);
        hotKeys << QStringLiteral("unregistered");
    }

    // ---- window and navigation ----
    QString route = QStringLiteral("/");
    int returnsToMain = 0;
    int reconnects = 0;
    void reconnectRealtimeChannel() override { ++reconnects; }
    // A fixed answer, not read from the window; it has the same 1150 by 800 as the window made in
    // SetUp, so change them together.
    QSize windowSize() const override { return {1150, 800}; }
    double devicePixelRatio() const override { return 1.0; }
    QString currentRoute() const override { return route; }
    void returnToMainRoute() override
    {
        ++returnsToMain;
        // Later calls of currentRoute then report the main route, as after a real return.
        route = QStringLiteral("/");
    }

    // ---- closing ----
    bool dirty = false;
    // When not empty, flushPendingSaves throws a runtime_error with this text, after the gate has
    // opened if there is one.
    QString flushError;
    // Holds the flush open until the test completes it.
    std::optional<core::Completer<void>> flushGate;
    int flushes = 0;
    int syncStarts = 0;
    int destroys = 0;
    QCoro::Task<> waitForGuestMigration() override { co_return; }
    QCoro::Task<> flushPendingSaves() override
    {
        // Counted before the wait, so a test can tell that a flush has begun while it is still
        // held open.
        ++flushes;
        if (flushGate) {
            // The copy lives in the coroutine, so the wait stays valid even if the test resets
            // flushGate meanwhile.
            core::Completer<void> gate = *flushGate;
            co_await gate;
        }
        if (!flushError.isEmpty()) throw std::runtime_error(flushError.toStdString());
    }
    QCoro::Task<bool> refreshDirtyData() override { co_return dirty; }
    void startSyncBeforeExit() override { ++syncStarts; }
    QCoro::Task<> destroyWindow() override
    {
        // Just counted: the test's window stays, so checks can go on after closing.
        ++destroys;
        co_return;
    }

    // ---- screens ----
    QStringList toasts;
    void showToast(const QString &message) override
    {
        toasts << message;
        // Recorded and also passed on, so the default toast behaviour still runs.
        MainPageNeighbours::showToast(message);
    }
};

class MainPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock comes first, so that what is set up after it runs on virtual time. The
        // settings store must be open before the service's address is written to it.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        service->route("POST", "/app/notice/list", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage({})));
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1150, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        neighbours = std::make_shared<RecordingMainPageNeighbours>();
        AppJumpUtil::setUrlOpener([this](const QUrl &url) {
            // Records the address instead of opening it, and answers true as for a link that
            // opened.
            opened << url.toString();
            return true;
        });
    }

    void TearDown() override
    {
        if (page) {
            // A blank widget takes the page's place while window and logic still exist; the raw
            // pointer is cleared at once so that nothing uses it again.
            host->setPage(new QWidget);
            page = nullptr;
        }
        logic.reset();
        window.reset();
        // Work left over from the page runs now, while the service it may call still exists.
        vt->runPending();
        service.reset();
    }

    // The total follows the list, while the page numbers stay at 1 of 1, so no further page is
    // announced. SetUp passes {}, which is JSON null; it is turned into an array so that the reply
    // holds [] and a total of 0.
    static nlohmann::ordered_json noticePage(const nlohmann::ordered_json &list)
    {
        return {{"currentPage", 1},
                {"pageSize", 100},
                {"totalPage", 1},
                {"totalCount", list.size()},
                {"list", list.empty() ? nlohmann::ordered_json::array() : list}};
    }

    // Logs in as the user of `userJson` (the stored record) with a token.
    void logIn(const QString &userJson = QStringLiteral(R"({"id":7,"nick":"青山作者"})"))
    {
        // The record and the token store are both in place before loadCache restores the session.
        testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey), userJson));
        const std::shared_ptr<Account> account = Account::instancePtr();
        account->setTokenStore(std::make_shared<testenv::MemoryTokenStore>(QStringLiteral("token-7")));
        testenv::await(account->loadCache());
    }

    // A logic of its own (no page), started.
    std::shared_ptr<MainPageLogic> startLogic()
    {
        // Returned without being kept; a test that puts it in `logic` has it released by TearDown
        // before the window.
        auto made = std::make_shared<MainPageLogic>(neighbours);
        made->start();
        return made;
    }

    // The page in the window, started.
    MainPage *openPage()
    {
        page = new MainPage(neighbours);
        host->setPage(page);
        settle();
        return page;
    }

    void advance(qint64 ms)
    {
        vt->advance(ms);
        // Virtual timers may have queued Qt events; delivering them here lets the caller see their
        // effects on return.
        QCoreApplication::sendPostedEvents();
    }

    // Runs the posted work and the next frame.
    void settle() { advance(0); }

    // Spins the event loop (sockets) and runs due virtual work until `predicate` holds.
    bool until(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        });
    }

    // The same, moving virtual time 50 ms per turn (fades, delays).
    bool untilAdvancing(const std::function<bool()> &predicate)
    {
        // At most 200 turns of 50 ms, so 10 seconds of virtual time. The check after the loop
        // covers the last step.
        for (int turn = 0; turn < 200; ++turn) {
            if (testenv::waitUntil(predicate, 5)) return true;
            advance(50);
        }
        return predicate();
    }

    static QString toastText()
    {
        // Other content, or none, fails the cast and gives an empty string.
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }

    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        // Keeps both themes side by side: "home" becomes home_dark.png or home_light.png.
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/%1_%2.png").arg(name, suffix)));
    }

    void setDark(bool dark)
    {
        // The switch is a toggle, so it is called just when the mode differs; otherwise it would
        // turn the wanted theme off.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    std::shared_ptr<RecordingMainPageNeighbours> neighbours;
    std::shared_ptr<MainPageLogic> logic;
    // Not deleted by the fixture: the host is given it in openPage and a replacement in TearDown.
    MainPage *page = nullptr;
    QStringList opened;
};

} // namespace mainpagetest
