/*
 * Runs the main page from start() to close(): the app lock, the startup work, the current tab, the
 * notice dot, an expired login, the hot keys and closing the window. Most outside effects go
 * through one shared neighbours object, which delayed work can hold after the page is gone. Event
 * and timer callbacks keep only a weak pointer to the logic, while most of its coroutines keep a
 * strong one, so a shared_ptr must own the object. Much can change during an await, so the
 * coroutines test the closed flag, a serial or the account again before they act on a result.
 */
#include "pages/main/logics/main_page_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"
#include "entity/notice/notice_entity.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/main/utils/app_links.h"
#include "platform/window_state_source.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "widget/app_jump_util.h"
#include "widget/dialog/custom_alert_dialog.h"


namespace {

// Kept per process rather than per page, so a page created later can tell that the lock has
// already had its turn.
struct MainPageProcessFlags {
    bool isFirstCreation = true;
    bool isAppLockPending = false;
};

MainPageProcessFlags &mainPageProcessFlags()
{
    static MainPageProcessFlags flags;
    // A static's initialiser runs once, so the reset is registered a single time however often the
    // flags are read. The reset enters this function again, so it must not run during the
    // registration itself.
    static const bool registered = core::registerSingletonReset([] { mainPageProcessFlags() = MainPageProcessFlags{}; });
    Q_UNUSED(registered);
    return flags;
}

// The message of a failure for the author: the exception's own (Chinese) text.
QString mainPageErrorText(std::exception_ptr error)
{
    // Rethrowing is the way to look inside an exception_ptr, which must not be null. A blank
    // message and an exception that is not a std::exception both fall through to the general text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        if (!text.isEmpty()) return text;
    } catch (...) {
    }
    return QStringLiteral("操作失败，请稍后重试");
}

} // namespace

// ---- the logic ------------------------------------------------------------------------------

MainPageLogic::MainPageLogic(std::shared_ptr<MainPageNeighbours> neighbours)
    : m_neighbours(neighbours ? std::move(neighbours) : std::make_shared<MainPageNeighbours>())
{
}

MainPageLogic::~MainPageLogic() = default;

bool MainPageLogic::isFirstCreation()
{
    return mainPageProcessFlags().isFirstCreation;
}

bool MainPageLogic::isAppLockPending()
{
    return mainPageProcessFlags().isAppLockPending;
}

QString MainPageLogic::industryNewsUrl()
{
    return AppLinks::industryNewsUrl();
}

QString MainPageLogic::writersGroupUrl()
{
    return AppLinks::writersGroupUrl();
}

QString MainPageLogic::homePageUrl()
{
    return AppLinks::homePageUrl();
}

// Silent once the page is closed, so callers that only want to notify need no check of their own.
void MainPageLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

// Works once; a second call, or one after close(), does nothing. A shared_ptr must already own the
// object, or weak_from_this() gives an empty pointer and the callbacks below do nothing.
void MainPageLogic::start()
{
    if (m_started || m_closed) return;
    m_started = true;
    auto &flags = mainPageProcessFlags();
    // 1. Only the first creation in a process asks for the app lock.
    const bool first = flags.isFirstCreation;
    // The first page finds true and leaves the lock pending; a later page finds false, clears the
    // pending flag and goes straight to the startup tasks after its first frame.
    flags.isFirstCreation = false;
    flags.isAppLockPending = first;
    std::weak_ptr<MainPageLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak] {
        if (auto self = weak.lock()) self->afterFirstFrame();
    });
    // 2. The screen size the dialogs measure themselves by.
    m_neighbours->storeWindowSize(m_neighbours->windowSize());
    // 5, 6. The delayed work acts on process-wide services only, so it is not cancelled
    // with the page.
    std::shared_ptr<MainPageNeighbours> neighbours = m_neighbours;
    core::Scheduler::instance()
        .after(kVersionCheckDelayMs,
               [neighbours, weak] {
                   // The upgrade check runs even if the page has gone by then; the notice dot
                   // belongs to the page and is skipped.
                   neighbours->checkVersionUpgrade();
                   if (auto self = weak.lock(); self && !self->m_closed)
                       core::spawnDetached(self->updateNoticeRedDot(), QStringLiteral("MainPage.noticeRedDot"));
               })
        .release();
    core::Scheduler::instance().after(kDailyBackupDelayMs, [neighbours] { neighbours->runDailyBackup(); }).release();
    // 7. The six subscriptions.
    m_userInfoUpdated = eventBus.on<UserInfoUpdatedEvent>([weak](const UserInfoUpdatedEvent &) {
        if (auto self = weak.lock()) self->changed();
    });
    m_loginSuccess = eventBus.on<LoginSuccessEvent>([weak](const LoginSuccessEvent &) {
        if (auto self = weak.lock()) self->changed();
    });
    m_logoutSuccess = eventBus.on<LogoutSuccessEvent>([weak](const LogoutSuccessEvent &) {
        if (auto self = weak.lock()) self->changed();
    });
    m_tokenInvalid = eventBus.on<TokenInvalidEvent>([weak](const TokenInvalidEvent &event) {
        // The generation goes along so that the handler can tell whether the event is about the
        // login that is current now.
        if (auto self = weak.lock())
            core::spawnDetached(self->handleTokenInvalid(event.sessionGeneration), QStringLiteral("MainPage.tokenInvalid"));
    });
    m_tabSwitch = eventBus.on<MainPageTabSwitchEvent>([weak](const MainPageTabSwitchEvent &event) {
        if (auto self = weak.lock()) self->switchTab(event.index);
    });
    m_hotKeysChanged = eventBus.on<HotKeyChangedEvent>([weak](const HotKeyChangedEvent &) {
        if (auto self = weak.lock()) core::spawnDetached(self->reregisterHotKeys(), QStringLiteral("MainPage.hotKeysChanged"));
    });
    // 3. The window's restore and focus.
    try {
        // The starting point that windowStateChanged() compares with; it acts on changes from this
        // state, not on the state itself.
        const WindowState window = WindowStateSource::app().read();
        m_windowMinimized = window.minimized;
        m_windowActive = window.windowActive;
    } catch (const std::exception &) {
        // Unreadable now: the next change tells.
    }
    // Serves as the connection's context: destroying it in close() disconnects the lambda.
    m_windowWatch = std::make_unique<QObject>();
    QObject::connect(&WindowStateSource::app(), &WindowStateSource::changed, m_windowWatch.get(), [weak] {
        if (auto self = weak.lock()) self->windowStateChanged();
    });
    // 8. Hot keys, keyboard sounds and the device check are not held back by the lock.
    core::spawnDetached(m_neighbours->registerGlobalHotKey(), QStringLiteral("MainPage.registerGlobalHotKey"));
    m_neighbours->initKeyboardSounds();
    m_neighbours->checkDeviceStatus();
}

void MainPageLogic::close()
{
    if (m_closed) return;
    // Set before anything is cancelled, so whatever still arrives during the clean-up finds the
    // page closed.
    m_closed = true;
    onChanged = nullptr;
    m_userInfoUpdated.cancel();
    m_loginSuccess.cancel();
    m_logoutSuccess.cancel();
    m_tokenInvalid.cancel();
    m_tabSwitch.cancel();
    m_hotKeysChanged.cancel();
    m_windowWatch.reset();
    // Without a start() no hot key was registered here, so there is nothing to give back.
    if (m_started) core::spawnDetached(m_neighbours->unregisterAllHotKeys(), QStringLiteral("MainPage.unregisterAll"));
}

void MainPageLogic::afterFirstFrame()
{
    if (m_closed) return;
    if (mainPageProcessFlags().isAppLockPending)
        core::spawnDetached(handleAppLock(), QStringLiteral("MainPage.appLock"));
    else
        runStartupTasks();
}

QCoro::Task<> MainPageLogic::handleAppLock()
{
    auto self = shared_from_this();
    std::weak_ptr<MainPageLogic> weak = self;
    // May be called long after this coroutine has ended, hence the weak pointer. The pending flag
    // belongs to the process and is cleared even when the page is gone.
    auto passed = [weak] {
        mainPageProcessFlags().isAppLockPending = false;
        if (auto logic = weak.lock(); logic && !logic->m_closed) {
            logic->changed();
            logic->runStartupTasks();
        }
    };
    // A token store that did not answer leaves a guest run that does not know whether a
    // login is stored: the lock stays, and asks as it would for that login.
    if (Account::instance().isLogin() || Account::instance().isTokenUnknown()) {
        const AppLockType type = m_neighbours->appLockType();
        if (type == AppLockType::none) {
            passed();
            co_return;
        }
        // The coroutine ends here with the lock on screen; the startup tasks wait until the lock
        // calls `passed`.
        m_neighbours->showAppLock(type, passed);
        co_return;
    }
    // Nobody is logged in (the token store said so): a lock left from an earlier login
    // protects nothing and would only stand in the way of the next login.
    mainPageProcessFlags().isAppLockPending = false;
    if (m_neighbours->isAppLockEnabled()) {
        try {
            QCoro::Task<> clearing = m_neighbours->clearAppLock();
            co_await std::move(clearing);
        } catch (...) {
            // A lock that cannot be cleared is only logged, and the startup goes on.
            LogUtil::w(QStringLiteral("清除应用锁失败：") + mainPageErrorText(std::current_exception()));
        }
    }
    // The page may have been closed while the lock was being cleared.
    if (self->m_closed) co_return;
    self->changed();
    self->runStartupTasks();
}

// Reached directly after the first frame, from a passed lock, or from a run without a login. The
// flag keeps the tasks to one run even if `passed` is called twice.
void MainPageLogic::runStartupTasks()
{
    if (m_startupTasksRan || m_closed) return;
    m_startupTasksRan = true;
    m_neighbours->restoreGuestMigration();
    m_neighbours->showLaunchPromotion(m_neighbours->windowSize(), m_neighbours->devicePixelRatio());
    m_neighbours->refreshUserInfo();
}

// The two web entries open an address and leave the current tab alone; the other accepted entries
// change the tab. The spelling tab without a login asks for one and also stays where it is.
void MainPageLogic::selectMenuEntry(int index)
{
    if (m_closed) return;
    switch (index) {
    case kIndustryNewsEntry:
        m_neighbours->openWebAddress(industryNewsUrl());
        return;
    case kWritersGroupEntry:
        m_neighbours->openWebAddress(writersGroupUrl());
        return;
    case kSpellingTab:
        if (!Account::instance().isLogin()) {
            m_neighbours->showLoginDialog();
            m_neighbours->showToast(QString::fromUtf8(kSpellingLoginToast));
            return;
        }
        break;
    case kBookshelfTab:
        core::spawnDetached(updateNoticeRedDot(), QStringLiteral("MainPage.noticeRedDot"));
        break;
    default:
        // Entries with a case of their own never get here, so an unknown index is dropped before
        // it can become the current tab.
        if (index < 0 || index >= kTabCount) return;
    }
    // Set before the event is fired: this object listens to that event too, and switchTab()
    // returns early on an equal index. In the other order the listener would be told twice.
    m_currentTab = index;
    changed();
    eventBus.fire(MainPageTabSwitchEvent(index));
    m_neighbours->checkDeviceStatus();
}

// Follows a switch announced by an event. It fires no event itself, and an index out of range or
// equal to the current one changes nothing.
void MainPageLogic::switchTab(int index)
{
    if (m_closed || index < 0 || index >= kTabCount || index == m_currentTab) return;
    m_currentTab = index;
    changed();
}

void MainPageLogic::noticesOpened()
{
    if (m_closed) return;
    // A reply still in flight belongs to the list before the author looked.
    ++m_noticeSerial;
    m_noticeRedDot = false;
    changed();
}

QCoro::Task<> MainPageLogic::updateNoticeRedDot()
{
    auto self = shared_from_this();
    // Only the newest request may set the dot. If request 4 starts while 3 is waiting, the reply
    // to 3 is dropped, whichever arrives first.
    const quint64 serial = ++m_noticeSerial;
    ResponseEntity reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = {{"page", 1}, {"pageSize", 100}, {"order", "DESC"}};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getNoticeList(), std::move(request));
        reply = co_await std::move(sending);
    } catch (...) {
        // A request that throws is only logged, while an answer that reports failure shows its
        // message to the user.
        LogUtil::w(QStringLiteral("活动通知红点加载失败：") + mainPageErrorText(std::current_exception()));
        co_return;
    }
    if (self->m_closed || serial != self->m_noticeSerial) co_return;
    if (!reply.isSuccess()) {
        self->m_neighbours->showToast(reply.message);
        co_return;
    }
    QList<NoticeEntity> notices;
    QString seenIds;
    try {
        const PageEntity page = PageEntity::fromJson(reply.data);
        // A list that is not an array counts as no notices, which turns the dot off.
        if (page.list.is_array())
            for (const auto &raw : page.list) notices << NoticeEntity::fromJson(raw);
        seenIds = HiveUtil().getString(QString::fromLatin1(kNoticeIdsKey));
    } catch (const std::exception &e) {
        // A malformed page leaves the dot as it is.
        LogUtil::w(QStringLiteral("活动通知列表格式错误：%1").arg(QString::fromUtf8(e.what())));
        self->m_neighbours->showToast(QStringLiteral("数据格式错误"));
        co_return;
    }
    // Compares the joined ids as one string with the stored one, so the dot tells that the list
    // differs from what was stored, not how many notices are new. An empty list never lights it.
    self->m_noticeRedDot = !notices.isEmpty() && NoticeEntity::joinIds(notices) != seenIds;
    self->changed();
}

QCoro::Task<> MainPageLogic::handleTokenInvalid(qint64 generation)
{
    auto self = shared_from_this();
    Account &account = Account::instance();
    // An event from an earlier session is ignored: once the account has moved on to generation 5,
    // a late event carrying 4 must not end the new login. The flag keeps several failing requests
    // from logging out and showing the message more than once at a time.
    if (m_closed || m_handlingTokenInvalid || generation != account.sessionGeneration()) co_return;
    // With neither a token nor a user there is nothing left to log out of.
    if (!account.isExistsToken() && !account.user()) co_return;
    m_handlingTokenInvalid = true;
    try {
        m_neighbours->showToast(QString::fromUtf8(kTokenInvalidToast));
        QCoro::Task<> clearing = account.clear(generation);
        co_await std::move(clearing);
        Account &after = Account::instance();
        // Looks at the account again after the await. If a token or user is there, perhaps from a
        // new login made meanwhile, no logout is announced.
        if (!self->m_closed && !after.isExistsToken() && !after.user()) {
            eventBus.fire(LogoutSuccessEvent{});
            if (self->m_neighbours->currentRoute() != QLatin1String(kRoute)) self->m_neighbours->returnToMainRoute();
        }
    } catch (...) {
        LogUtil::e(QStringLiteral("登录失效后退出失败：") + mainPageErrorText(std::current_exception()));
        self->m_neighbours->showToast(QString::fromUtf8(kTokenInvalidFailedToast));
    }
    // Reached after success and failure alike, since the catch above takes every exception;
    // otherwise later events would be ignored for good.
    self->m_handlingTokenInvalid = false;
}

QCoro::Task<> MainPageLogic::reregisterHotKeys()
{
    auto self = shared_from_this();
    // One re-registration after the other: a second change waits until the first has
    // registered again, so an unregistering never runs between a registration's steps.
    core::Completer<void> previous = m_hotKeysTail;
    core::Completer<void> mine;
    // No await lies between reading the old tail and storing the new one, so each call waits for
    // the one directly before it. With three quick changes the third waits for the second, which
    // waits for the first.
    m_hotKeysTail = mine;
    co_await previous;
    try {
        if (!self->m_closed) {
            // The unregistering is awaited before registering again: the same keys are grabbed.
            QCoro::Task<> unregistering = self->m_neighbours->unregisterAllHotKeys();
            co_await std::move(unregistering);
        }
        // Tested again because the page may close during the unregistering, and its keys must then
        // stay unregistered.
        if (!self->m_closed) {
            QCoro::Task<> registering = self->m_neighbours->registerGlobalHotKey();
            co_await std::move(registering);
        }
    } catch (...) {
        // Completed before the error goes on, or the next call in the queue would wait forever.
        mine.complete();
        throw;
    }
    mine.complete();
}

QCoro::Task<> MainPageLogic::handleWindowCloseRequest()
{
    auto self = shared_from_this();
    // One close at a time: a second request while the first waits for saves or shows its
    // question would otherwise ask twice or close under the question.
    if (m_closed || m_handlingClose) co_return;
    // Takes over the closing only while the window holds its close back and the main route is on
    // top.
    if (!m_neighbours->isPreventClose() || m_neighbours->currentRoute() != QLatin1String(kRoute)) co_return;
    m_handlingClose = true;
    bool dirty = false;
    try {
        // The order matters: guest data is merged first, then pending saves are written, and only
        // then is it asked what is still dirty, so the answer includes what both steps did.
        QCoro::Task<> merging = m_neighbours->waitForGuestMigration();
        co_await std::move(merging);
        QCoro::Task<> flushing = self->m_neighbours->flushPendingSaves();
        co_await std::move(flushing);
        QCoro::Task<bool> checking = self->m_neighbours->refreshDirtyData();
        dirty = co_await std::move(checking);
    } catch (...) {
        // The window stays open, and the author learns why it did not close.
        const QString message = mainPageErrorText(std::current_exception());
        LogUtil::e(QStringLiteral("关闭窗口前保存失败：") + message);
        self->m_neighbours->showToast(message);
        self->m_handlingClose = false;
        co_return;
    }
    if (!dirty) {
        // Cleared before closing, so that if destroying the window fails, another close request
        // can try again.
        self->m_handlingClose = false;
        self->closeApplication();
        co_return;
    }
    // The dialog can stay open longer than the page lives, so its callbacks must not keep the
    // logic alive.
    std::weak_ptr<MainPageLogic> weak = self;
    CustomAlertDialog{
        .title = QString::fromUtf8(kCloseTitle),
        .content = QString::fromUtf8(kCloseText),
        .cancelText = QStringLiteral("直接关闭"),
        .onCancel =
            [weak] {
                if (auto logic = weak.lock()) logic->closeApplication();
            },
        .confirmText = QStringLiteral("同步云端"),
        .onConfirm =
            [weak] {
                if (auto logic = weak.lock()) logic->m_neighbours->startSyncBeforeExit();
            },
        .onDismiss =
            [weak] {
                // Until the question is dismissed, further close requests return at the top
                // without asking again.
                if (auto logic = weak.lock()) logic->m_handlingClose = false;
            },
    }
        .show();
}

void MainPageLogic::closeApplication()
{
    std::shared_ptr<MainPageNeighbours> neighbours = m_neighbours;
    // The neighbours are passed as a parameter, which is copied into the coroutine's frame, and
    // not captured: the lambda is gone before the task ends. The task also does not need the page
    // to stay alive.
    core::spawnDetached([](std::shared_ptr<MainPageNeighbours> n) -> QCoro::Task<> {
        try {
            QCoro::Task<> destroying = n->destroyWindow();
            co_await std::move(destroying);
        } catch (...) {
            const QString message = mainPageErrorText(std::current_exception());
            LogUtil::e(QStringLiteral("关闭窗口失败：") + message);
            n->showToast(message);
        }
    }(neighbours), QStringLiteral("MainPage.destroyWindow"));
}

void MainPageLogic::windowStateChanged()
{
    WindowState window;
    try {
        window = WindowStateSource::app().read();
    } catch (const std::exception &) {
        // The remembered state stays as it was, so the next readable change is compared with the
        // last known one.
        return;
    }
    // Both flags mark a change, not a state: a window that was already active gives no new focus.
    // One that returns from minimised and gains focus at once sets both, and both handlers run.
    const bool restored = m_windowMinimized && !window.minimized;
    const bool focused = !m_windowActive && window.windowActive;
    // Stored before the handlers run, so a change arriving from within them is compared with the
    // new state.
    m_windowMinimized = window.minimized;
    m_windowActive = window.windowActive;
    if (restored) windowRestored();
    if (focused) windowFocused();
}

void MainPageLogic::windowRestored()
{
    if (m_closed) return;
    m_neighbours->reconnectRealtimeChannel();
}

// Besides reconnecting, as a restore does, gaining focus also tells the listener to refresh.
void MainPageLogic::windowFocused()
{
    if (m_closed) return;
    m_neighbours->reconnectRealtimeChannel();
    changed();
}
