/*
 * Connects the main page's logic to the running application, mostly by forwarding to process-wide
 * services. Methods that return nothing launch their asynchronous work detached, under a label,
 * and come back at once; those whose end matters to the caller return the task to be awaited.
 * Window and router are searched for anew on each call, so no pointer to them is kept. The app
 * lock is reached through a slot its owner fills, and an empty slot counts as no lock.
 */
#include "pages/main/logics/main_page_logic.h"

#include "core/async.h"
#include "core/memory_trim.h"
#include "core/router.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/app_lock/app_lock_screen.h"
#include "data/local/bak_util.h"
#include "data/socket/socket.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/account/login_dialog.h"
#include "pages/main/utils/guest_migration_feedback.h"
#include "platform/audio/keyboard_sound_manager.h"
#include "platform/hot_key_util.h"
#include "utils/app_exit_util.h"
#include "utils/log_util.h"
#include "utils/pc_screen_util.h"
#include "utils/pending_save_util.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"
#include "widget/launch_promotion/launch_promotion_util.h"
#include "widget/upgrade/upgrade_util.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

// The production side of the main page's neighbours: the running app's window, router
// and services.

namespace {

// The application's window: the one that holds the router (it may not be shown yet
// when the page is created), else the active one.
QWidget *mainPageWindow()
{
    // The top-level widgets include hidden ones, so the window is found before its first show.
    // Both ways can fail, for example with no router and another application in front, so callers
    // have to handle null.
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops)
        if (top->findChild<core::Router *>()) return top;
    return QApplication::activeWindow();
}

} // namespace

// ---- production neighbours --------------------------------------------------------------

namespace {

std::shared_ptr<AppLockGate> &appLockGateSlot()
{
    static std::shared_ptr<AppLockGate> gate;
    static const bool registered = core::registerSingletonReset([] { appLockGateSlot().reset(); });
    Q_UNUSED(registered);
    return gate;
}

} // namespace

void AppLockGate::install(std::shared_ptr<AppLockGate> gate)
{
    appLockGateSlot() = std::move(gate);
}

std::shared_ptr<AppLockGate> AppLockGate::installed()
{
    // Returns a shared copy, so the gate a caller works with stays alive even when another is
    // installed meanwhile.
    return appLockGateSlot();
}

AppLockType MainPageNeighbours::appLockType() const
{
    const auto gate = AppLockGate::installed();
    return gate ? gate->type() : AppLockType::none;
}

bool MainPageNeighbours::isAppLockEnabled() const
{
    const auto gate = AppLockGate::installed();
    return gate && gate->isEnabled();
}

QCoro::Task<> MainPageNeighbours::clearAppLock()
{
    // The coroutine's frame holds the gate across the wait, so replacing the installed one
    // meanwhile does not destroy it. The account's hook serves only when no gate is installed;
    // with neither, the task finishes without doing anything.
    if (const auto gate = AppLockGate::installed()) {
        QCoro::Task<> clearing = gate->clear();
        co_await std::move(clearing);
        co_return;
    }
    const auto &clear = Account::instance().hooks().clearAppLock;
    if (!clear) co_return;
    QCoro::Task<> clearing = clear();
    co_await std::move(clearing);
}

// With no gate installed `onSuccess` runs before this method returns, so the caller must have its
// state ready when it calls.
void MainPageNeighbours::showAppLock(AppLockType type, std::function<void()> onSuccess)
{
    if (const auto gate = AppLockGate::installed()) {
        gate->showUnlock(type, std::move(onSuccess));
        return;
    }
    // Without a lock dialog no lock can have been set: nothing to ask.
    if (onSuccess) onSuccess();
}

void MainPageNeighbours::reconnectRealtimeChannel()
{
    Socket::instance().reconnectWhenAppResumed();
}

void MainPageNeighbours::restoreGuestMigration()
{
    core::spawnDetached(GuestMigrationFeedback::restoreAtStartup(), QStringLiteral("MainPage.restoreGuestMigration"));
}

void MainPageNeighbours::showLaunchPromotion(QSize windowSize, double devicePixelRatio)
{
    core::spawnDetached(LaunchPromotionUtil::showCurrentPromotion(windowSize, devicePixelRatio),
                        QStringLiteral("MainPage.showLaunchPromotion"));
}

void MainPageNeighbours::refreshUserInfo()
{
    core::spawnDetached(Account::instance().refreshUserInfo(), QStringLiteral("MainPage.refreshUserInfo"));
}

// The lambda object is gone when this statement ends, while its coroutine may still be waiting for
// the unlock. It has to stay without captures, since they would dangle; the same goes for the
// lambdas of the backup and the device check.
void MainPageNeighbours::checkVersionUpgrade()
{
    // Its answer may open a dialog: never over the app lock's unlock screen.
    core::spawnDetached([]() -> QCoro::Task<> {
        QCoro::Task<> unlocking = AppLockScreen::whenUnlocked();
        co_await std::move(unlocking);
        UpgradeUtil::checkVersionUpgrade(false);
    }(), QStringLiteral("MainPage.checkVersionUpgrade"));
}

void MainPageNeighbours::runDailyBackup()
{
    // Quiet when it went well; a book it could not write is told, so that the author
    // does not trust a backup that is not there.
    core::spawnDetached([]() -> QCoro::Task<> {
        QCoro::Task<BookBackupResult> backup = BakUtil::doOnceBak(true);
        const BookBackupResult result = co_await std::move(backup);
        // Every book's text, archive and compressed copy went through the heap: what was
        // freed goes back to the system once the program pauses.
        core::IdleMemoryTrim::instance().touch();
        // `notice` stays alive in the coroutine's frame until the toast's task ends. The memory
        // trim is requested before this wait, so the toast does not delay it.
        if (const std::optional<QString> notice = BakUtil::automaticRunNotice(result)) {
            QCoro::Task<> telling = HUDUtil::showToast(*notice);
            co_await std::move(telling);
        }
    }(), QStringLiteral("MainPage.dailyBackup"));
}

void MainPageNeighbours::initKeyboardSounds()
{
    KeyboardSoundManager &sounds = KeyboardSoundManager::instance();
    sounds.initialize();
    sounds.setNoticePresenter([](const QString &notice) {
        core::spawnDetached(HUDUtil::showToast(notice), QStringLiteral("MainPage.keyboardSoundNotice"));
    });
}

void MainPageNeighbours::checkDeviceStatus()
{
    // Awaits the check but drops its optional string: this method itself shows nothing of the
    // answer.
    core::spawnDetached([]() -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> check = Account::instance().checkDeviceStatus();
        co_await std::move(check);
    }(), QStringLiteral("MainPage.checkDeviceStatus"));
}

// The task is handed back, not detached, so the caller can wait until the registration has
// finished. unregisterAllHotKeys() does likewise, which lets the two be run strictly one after the
// other.
QCoro::Task<> MainPageNeighbours::registerGlobalHotKey()
{
    return HotKeyUtil::instance().registerGlobalHotKey();
}

QCoro::Task<> MainPageNeighbours::unregisterAllHotKeys()
{
    return HotKeyUtil::instance().unregisterAll();
}

QSize MainPageNeighbours::windowSize() const
{
    const QWidget *window = mainPageWindow();
    return window ? window->size() : QSize();
}

double MainPageNeighbours::devicePixelRatio() const
{
    const QWidget *window = mainPageWindow();
    return window ? window->devicePixelRatioF() : 1.0;
}

void MainPageNeighbours::storeWindowSize(QSize size)
{
    // Without a window, windowSize() answers QSize(), which is -1 by -1 and invalid, so the stored
    // size is left alone. A size of 0 by 0 counts as valid and is passed on.
    if (size.isValid()) PcScreenUtil::instance().setWindowSize(size);
}

namespace {

core::Router *mainPageRouter()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops)
        if (auto *router = top->findChild<core::Router *>()) return router;
    return nullptr;
}

} // namespace

QString MainPageNeighbours::currentRoute() const
{
    const core::Router *router = mainPageRouter();
    // Without a router the answer is "/", as if the main route were showing.
    return router ? router->currentRoute() : QString::fromLatin1(MainPageLogic::kRoute);
}

void MainPageNeighbours::returnToMainRoute()
{
    core::Router *router = mainPageRouter();
    if (router && router->currentRoute() != QLatin1String(MainPageLogic::kRoute))
        LogUtil::w(QStringLiteral("登录失效，返回主页，关闭页面：") + router->stack().join(QStringLiteral(" > ")));
    // The route is tested before pop(), so "/" itself is never popped: from "/", "/a", "/b" two
    // pops are made. A false from pop() ends the loop, which would otherwise spin on a route that
    // stays. The stack is logged first because its entries are gone afterwards.
    while (router && router->currentRoute() != QLatin1String(MainPageLogic::kRoute) && router->pop()) {
    }
}

QCoro::Task<> MainPageNeighbours::waitForGuestMigration()
{
    return Account::instance().waitForGuestMigration();
}

QCoro::Task<> MainPageNeighbours::flushPendingSaves()
{
    return PendingSaveUtil::flushAll();
}

QCoro::Task<bool> MainPageNeighbours::refreshDirtyData()
{
    // A guest gets false without the sync service being asked.
    if (!Account::instance().isLogin()) co_return false;
    QCoro::Task<bool> check = SyncUtil::instance().refreshExistsDirtyData();
    co_return co_await std::move(check);
}

// Only starts the sync; no task comes back, so its end cannot be awaited through this method.
void MainPageNeighbours::startSyncBeforeExit()
{
    SyncUtil::instance().startSync(SyncTriggerSource::beforeExit);
}

QCoro::Task<> MainPageNeighbours::destroyWindow()
{
    return AppExitUtil::destroyWindow();
}

void MainPageNeighbours::showLoginDialog()
{
    LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
}

void MainPageNeighbours::openWebAddress(const QString &address)
{
    // Only web pages leave the application (a setting could name any scheme).
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Surrounding blanks were trimmed, and strict mode leaves a malformed address invalid instead
    // of repairing it. Both failures are told through the virtual showToast(), so a replacement of
    // that method receives them too.
    if (!AppJumpUtil::isWebAddress(url)) {
        showToast(QStringLiteral("跳转链接错误"));
        return;
    }
    if (!AppJumpUtil::openWebAddress(url)) showToast(QStringLiteral("无法打开浏览器"));
}

void MainPageNeighbours::showToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MainPage.toast"));
}

