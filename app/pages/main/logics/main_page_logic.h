#pragma once

// The state and process-level duties of the main page (the route "/"): which tab shows,
// the notice red dot, the start-up gate (app lock, then the start-up tasks once per
// creation), the delayed start-up work, the global hot keys, the answer to an expired
// login and the window's close request while the main route shows.
//
// The page builds one logic per creation and calls start() once it exists; the logic
// notifies `onChanged` after every change of what the page shows.

#include "core/async.h"
#include "data/app_lock/app_lock_util.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class ResponseEntity;

// The application's lock (digit or gesture password), registered by its owner at
// start-up. Without one there is no lock to ask for.
class AppLockGate {
public:
    virtual ~AppLockGate() = default;
    virtual AppLockType type() const = 0;
    virtual bool isEnabled() const { return type() != AppLockType::none; }
    // Both passwords emptied, type none.
    virtual QCoro::Task<> clear() = 0;
    // The unlock dialog of `type` over the whole window (no dismissing by a click
    // outside or the back key); `onSuccess` after the right password.
    virtual void showUnlock(AppLockType type, std::function<void()> onSuccess) = 0;

    static void install(std::shared_ptr<AppLockGate> gate);
    static std::shared_ptr<AppLockGate> installed();
};

// What the main page needs of the window, the navigation and the services around it.
// Each has a production default; tests replace the ones they need to watch or fake.
class MainPageNeighbours {
public:
    virtual ~MainPageNeighbours() = default;

    // ---- the app lock (the installed AppLockGate; none installed: no lock) ----------
    virtual AppLockType appLockType() const;
    virtual bool isAppLockEnabled() const;
    // Removes a stored lock (both passwords emptied, type none).
    virtual QCoro::Task<> clearAppLock();
    // Shows the unlock dialog of `type` over the whole window; `onSuccess` runs once
    // after the right password.
    virtual void showAppLock(AppLockType type, std::function<void()> onSuccess);

    // ---- start-up work --------------------------------------------------------------
    virtual void restoreGuestMigration();
    virtual void showLaunchPromotion(QSize windowSize, double devicePixelRatio);
    virtual void refreshUserInfo();
    virtual void checkVersionUpgrade();
    virtual void runDailyBackup();
    virtual void initKeyboardSounds();
    virtual void checkDeviceStatus();
    virtual QCoro::Task<> registerGlobalHotKey();
    virtual QCoro::Task<> unregisterAllHotKeys();

    // ---- the window and the navigation ----------------------------------------------
    virtual QSize windowSize() const;
    virtual double devicePixelRatio() const;
    virtual void storeWindowSize(QSize size);
    // The window hands close requests to its routes instead of closing.
    virtual bool isPreventClose() const { return true; }
    virtual QString currentRoute() const;
    // Back to "/", every other route removed (the editor closes this way).
    virtual void returnToMainRoute();
    // The writing-room channel reconnects when it went stale while the window was away.
    virtual void reconnectRealtimeChannel();

    // ---- closing ----------------------------------------------------------------------
    virtual QCoro::Task<> waitForGuestMigration();
    virtual QCoro::Task<> flushPendingSaves();
    // Whether unsynced local data exists (false when logged out).
    virtual QCoro::Task<bool> refreshDirtyData();
    virtual void startSyncBeforeExit();
    virtual QCoro::Task<> destroyWindow();

    // ---- screens of other parts -------------------------------------------------------
    virtual void showLoginDialog();
    virtual void openWebAddress(const QString &address);
    virtual void showToast(const QString &message);
};

class MainPageLogic : public std::enable_shared_from_this<MainPageLogic> {
public:
    static constexpr int kTabCount = 6;
    static constexpr int kBookshelfTab = 0;
    static constexpr int kStatisticTab = 1;
    static constexpr int kSpellingTab = 2;
    static constexpr int kCircleTab = 3;
    static constexpr int kLearningTab = 4;
    static constexpr int kYouthHomeTab = 5;
    // Menu entries beyond the tabs: the two external web pages.
    static constexpr int kIndustryNewsEntry = 6;
    static constexpr int kWritersGroupEntry = 7;

    static constexpr qint64 kVersionCheckDelayMs = 2000;
    static constexpr qint64 kDailyBackupDelayMs = 10000;

    static constexpr const char *kRoute = "/";
    static constexpr const char *kNoticeIdsKey = "NoticeIdsKey";
    static constexpr const char *kTokenInvalidToast = "登录失效，请重新登录";
    // Said to a guest beside the login dialog "拼字房间" opens instead of the rooms.
    static constexpr const char *kSpellingLoginToast = "请先登录后使用拼字房间";
    static constexpr const char *kTokenInvalidFailedToast = "本地保存未完成，请稍后重试退出";
    static constexpr const char *kCloseTitle = "温馨提示";
    static constexpr const char *kCloseText =
        "写作时，已实时在本地保存您所输入的全部内容数据。\n\n"
        "但如需实现同一个账号下多端（电脑、手机、平板）同步协作的功能，"
        "还需将此设备的本地数据上传同步到云端，以便于您的其他设备从云端下载接收相关数据。";

    explicit MainPageLogic(std::shared_ptr<MainPageNeighbours> neighbours = {});
    ~MainPageLogic();
    MainPageLogic(const MainPageLogic &) = delete;
    MainPageLogic &operator=(const MainPageLogic &) = delete;

    // ---- process-wide flags, shared by every creation of the page ---------------------
    // True until the first creation of the page in this process.
    static bool isFirstCreation();
    // From the first creation until the start-up app lock was passed (or not needed).
    static bool isAppLockPending();

    // Creation: the flags, the window size, the delayed work, the subscriptions, the hot
    // keys and the device check. The gate or the start-up tasks follow the first frame.
    void start();
    // Going away: subscriptions cancelled, hot keys unregistered; nothing is notified
    // afterwards. The delayed tasks still run: they act on process-wide services only.
    void close();
    bool isClosed() const { return m_closed; }

    // ---- state ------------------------------------------------------------------------
    int currentTab() const { return m_currentTab; }
    bool noticeRedDot() const { return m_noticeRedDot; }
    bool startupTasksRan() const { return m_startupTasksRan; }
    bool isHandlingTokenInvalid() const { return m_handlingTokenInvalid; }
    bool isHandlingClose() const { return m_handlingClose; }
    MainPageNeighbours &neighbours() const { return *m_neighbours; }

    std::function<void()> onChanged;

    // ---- actions ----------------------------------------------------------------------
    // A click on the menu entry of `index` (0..5 the tabs, 6 and 7 the web pages).
    void selectMenuEntry(int index);
    // Shows tab `index` when it lies in 0..5 and is not shown already.
    void switchTab(int index);
    // The notice dialog was opened: the dot goes.
    void noticesOpened();
    QCoro::Task<> updateNoticeRedDot();
    QCoro::Task<> handleTokenInvalid(qint64 generation);
    QCoro::Task<> handleWindowCloseRequest();
    QCoro::Task<> reregisterHotKeys();

    // Window events (followed through the app's window-state source from start() on).
    void windowRestored();
    void windowFocused();

    // The addresses of the menu's web pages and the product home page (settings with
    // build-time defaults).
    static QString industryNewsUrl();
    static QString writersGroupUrl();
    static QString homePageUrl();

private:
    static core::Completer<void> completedHotKeysTail()
    {
        core::Completer<void> done;
        done.complete();
        return done;
    }
    void changed();
    void afterFirstFrame();
    QCoro::Task<> handleAppLock();
    void runStartupTasks();
    void closeApplication();
    void windowStateChanged();

    std::shared_ptr<MainPageNeighbours> m_neighbours;
    int m_currentTab = kBookshelfTab;
    bool m_noticeRedDot = false;
    bool m_startupTasksRan = false;
    bool m_handlingTokenInvalid = false;
    bool m_handlingClose = false;
    bool m_started = false;
    bool m_closed = false;
    quint64 m_noticeSerial = 0;
    // Completes when the last hot-key re-registration has finished.
    core::Completer<void> m_hotKeysTail = completedHotKeysTail();
    // The context of the window-state connection: gone with close().
    std::unique_ptr<QObject> m_windowWatch;
    bool m_windowMinimized = false;
    bool m_windowActive = false;

    EventSubscription m_userInfoUpdated;
    EventSubscription m_loginSuccess;
    EventSubscription m_logoutSuccess;
    EventSubscription m_tokenInvalid;
    EventSubscription m_tabSwitch;
    EventSubscription m_hotKeysChanged;
};
