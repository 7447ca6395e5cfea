#include "main/startup.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "data/random_name/random_name_util.h"
#include "data/account/account.h"
#include "data/account/login_session.h"
#include "data/correction/correction_session.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/local/guest_migration/guest_data_hooks.h"
#include "data/pet/pet_writing_coordinator.h"
#include "data/sync/content_visibility_sync.h"
#include "data/sync/sync_util.h"
#include "data/trash_util.h"
#include "data/socket/socket.h"
#include "main/personal_reminder_parts.h"
#include "main/root_app.h"
#include "main/startup_failure_notice.h"
#include "core/router.h"
#include "data/analytics/client_error_log_util.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/account_dialogs.h"
#include "platform/audio/keyboard_sound_manager.h"
#include "platform/audio_util.h"
#include "platform/desktop_motion_source.h"
#include "platform/hot_key_service.h"
#include "platform/hot_key_util.h"
#include "platform/third_auth_module.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"
#include "pages/circle/messages/circle_messages_request.h"
#include "pages/circle/messages/circle_check_in_dialog.h"
#include "pages/main/main_page.h"
#include "pages/main/utils/guest_migration_feedback.h"
#include "pages/main/user_panel/user_info_dialog.h"
#include "pages/points/points_mall_dialog.h"
#include "pages/settings/app_lock_dialogs.h"
#include "pages/statistic/plan/code_word_plan_conflict_dialog.h"
#include "pages/statistic/rank/code_word_rank_dialog.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/account/login_dialog.h"
#include "pages/learning/learning_page.h"
#include "pages/youth/youth_home_page.h"
#include "pages/spelling/bullets/spelling_danmaku_manager.h"
#include "pages/spelling/invitations/spelling_invitation_dialog.h"
#include "pages/spelling/invitations/room_invitation_logic.h"
#include "pages/spelling/join/spelling_mid_join_dialog.h"
#include "entity/room/room_message_entity.h"
#include "pages/spelling/floating_entry/spelling_global_entry.h"
#include "pages/spelling/rank/spelling_rank_dialog.h"
#include "pages/spelling/room/spelling_room_dialog.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/spelling_page.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/circle/circle_page.h"
#include "pages/memo/memo_editor_settings.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "widget/hud_util.h"
#include "widget/life_cycle_widget.h"
#include "widget/notice/notice_dialogs.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "utils/log_util.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"
#include "utils/app_exit_util.h"
#include "utils/pending_save_util.h"
#include "widget/sync/sync_feedback_actions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>

#include <stdexcept>

#include "core/json/json.h"

#include <unistd.h>

#ifndef SORV_COMPILED_APP_VERSION
#define SORV_COMPILED_APP_VERSION "unspecified"
#endif
#ifndef SORV_COMPILED_BUILD_NUMBER
#define SORV_COMPILED_BUILD_NUMBER "unspecified"
#endif
#ifndef SORV_COMPILED_IDENTITY
#define SORV_COMPILED_IDENTITY "unspecified"
#endif

namespace appmain {

namespace {

std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

// The community's dialog openers: one for its tab and the jumps into its dialogs.
std::shared_ptr<CircleCommunityDialogs> circleCommunityDialogs()
{
    static const std::shared_ptr<CircleCommunityDialogs> openers = std::make_shared<CircleCommunityDialogOpeners>();
    return openers;
}

// The login web views are windows of this process, so no start of this program is ever only
// a title bar for one of them: the check always lets the start go on.
QCoro::Task<> checkTitleBarStart()
{
    co_return;
}

// Every widget needs the application object; a start without one ends here, before a
// store is opened, instead of crashing in the first window.
QCoro::Task<> checkToolkitBinding()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("the widget toolkit has no application object");
    co_return;
}

StartupStep step(const QString &name, std::function<QCoro::Task<>()> run)
{
    return StartupStep{name, false, QString(), std::move(run)};
}

StartupStep tolerantStep(const QString &name, const QString &warnPrefix, std::function<QCoro::Task<>()> run)
{
    return StartupStep{name, true, warnPrefix, std::move(run)};
}

QString normalWindowSizeText(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

void setupWindowSize(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize display = screen ? screen->size() : QSize(1440, 900);
    const QSize size = PcScreenUtil::instance().getNormalWindowSize(display);
    if (window->isFullScreen() || window->isMaximized()) window->showNormal();
    window->setMinimumSize(size);
    window->resize(size);
    const QRect geometry = screen ? screen->geometry() : QRect(QPoint(0, 0), display);
    window->move(geometry.center() - QPoint(size.width() / 2, size.height() / 2));
    LogUtil::d(QStringLiteral("窗口初始尺寸 ") + normalWindowSizeText(size));
}

// The answer of an invitation whose logic has gone.
static QCoro::Task<std::optional<QString>> noInvitationAnswer()
{
    co_return std::nullopt;
}

void putGlobalLogic()
{
    // The app-wide controllers, each registered by its type in this order (registering
    // runs its initialisation at once): the editor configuration, the writing room
    // (SpellingLogic), then the room invitations (RoomInvitationLogic).
    EditorConfigLogic::registerGlobal();
    // The screens the room controller opens but may not include.
    SpellingLogic::Hooks &rooms = SpellingLogic::hooks();
    rooms.showLogin = [] { LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag)); };
    rooms.showMidJoinDialog = [](RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                 std::function<bool()> stillRelevant) {
        return SpellingMidJoinDialog::show(std::move(preview), std::move(reload), std::move(stillRelevant));
    };
    // A room that ended shows its ranking.
    rooms.openRoomResult = [](qint64 roomId) { SpellingRankDialog(roomId).show(); };
    // Joins, restores, the rooms tab's "进入房间" and a created room open the room dialog;
    // while it is closed the floating entry shows over every page.
    rooms.openRoomDialog = [] { SpellingRoomDialog::show(); };
    rooms.setGlobalEntryVisible = [](bool visible) {
        if (visible) SpellingGlobalEntry::instance().show();
        else SpellingGlobalEntry::instance().dismiss();
    };
    // Room chat and entry notices as bullet comments over the window.
    rooms.startBulletComments = [] { SpellingDanmakuManager::instance().start(); };
    rooms.refreshBulletComments = [] { SpellingDanmakuManager::instance().syncRoomState(); };
    rooms.handleEntryNotice = [](const RoomEntryNoticeEntity &notice) {
        SpellingDanmakuManager::instance().handleEntryNotice(notice);
    };
    rooms.clearBulletComments = [] { SpellingDanmakuManager::instance().clear(); };
    SpellingLogic::registerGlobal();
    // Friends' invitations show over every page, one at a time.
    RoomInvitationLogic::hooks().openDialog = [](const RoomInvitationEntity &invitation) {
        std::weak_ptr<RoomInvitationLogic> weak = Get::find<RoomInvitationLogic>();
        SpellingInvitationDialog::show(
            invitation,
            [weak, invitation]() -> QCoro::Task<std::optional<QString>> {
                const auto logic = weak.lock();
                return logic ? logic->accept(invitation) : noInvitationAnswer();
            },
            [weak, invitation]() -> QCoro::Task<std::optional<QString>> {
                const auto logic = weak.lock();
                return logic ? logic->decline(invitation) : noInvitationAnswer();
            },
            [weak, invitation] {
                if (const auto logic = weak.lock()) logic->expired(invitation);
            });
    };
    RoomInvitationLogic::registerGlobal();
}

Startup::Startup(QWidget *mainWindow) : m_window(mainWindow)
{
    QWidget *window = m_window;
    m_steps = {
        step(QStringLiteral("titleBarCheck"), checkTitleBarStart),
        step(QStringLiteral("toolkitBinding"), checkToolkitBinding),
        tolerantStep(QStringLiteral("logStorage"), QStringLiteral("初始化本地日志目录失败，不阻塞启动: "),
                     [] { return LogUtil::initializeStorage(); }),
        step(QStringLiteral("packageInfo"), [] { return PackageUtil::instance().init(); }),
        step(QStringLiteral("startupRecord"), []() -> QCoro::Task<> {
            StartupLog::record();
            co_return;
        }),
        step(QStringLiteral("windowSize"), [window]() -> QCoro::Task<> {
            setupWindowSize(window);
            co_return;
        }),
        step(QStringLiteral("unregisterHotKeys"), [window]() -> QCoro::Task<> {
            // No registration survives a previous run; the boss key minimises this window.
            HotKeyUtil::setMainWindow(window);
            AppExitUtil::setStep(AppExitUtil::Step::HotKeys, [] { return HotKeyUtil::instance().unregisterAll(); });
            auto unregisterAll = HotKeyService::instance().unregisterAll();
            co_await std::move(unregisterAll);
        }),
        step(QStringLiteral("settingsStore"), [] { return HiveUtil::init(); }),
        step(QStringLiteral("deviceInfo"), [] { return DeviceUtil::instance().init(); }),
        step(QStringLiteral("cachedAccount"), [] {
            installGuestDataHooks(Account::instance().hooks());
            return Account::instance().loadCache();
        }),
        step(QStringLiteral("petWritingCoordinator"), []() -> QCoro::Task<> {
            // An account switch first drains the ending user's pet writing (at most 5 s).
            Account::instance().hooks().preparePetSessionEnd = [] {
                return PetWritingCoordinator::instance().prepareSessionEnd();
            };
            PetWritingCoordinator::instance().start();
            co_return;
        }),
        // Always collected; the consent given in the login dialog only decides whether
        // the reports are sent.
        tolerantStep(QStringLiteral("clientErrorReports"), QStringLiteral("初始化客户端错误日志失败，不阻塞启动: "),
                     []() -> QCoro::Task<> {
                         AccountFormHooks::instance().setClientErrorUploadEnabled = [](bool enabled) {
                             return ClientErrorLogUtil::instance().setUploadEnabled(enabled);
                         };
                         co_await ClientErrorLogUtil::instance().init(AccountFormSettings::isAgreementConfirmed());
                     }),
        step(QStringLiteral("networkState"), []() -> QCoro::Task<> {
            NetworkStateUtil::setContentVisibilitySync(ContentVisibilitySync::runPullOnly);
            NetworkStateUtil::instance();
            co_return;
        }),
        step(QStringLiteral("syncEngine"), []() -> QCoro::Task<> {
            SyncFeedbackActions::install();
            // A sync that meets two writing plans in force asks the author which continues.
            CodeWordPlanConflictDialog::install();
            AccountDialogs::install([] {
                if (auto *router = RootApp::router()) {
                    // Leaving an open editor or page without the author asking must be
                    // traceable in the log.
                    if (router->stack().size() > 1)
                        LogUtil::w(QStringLiteral("账号变更后返回主页，关闭页面：") + router->stack().join(QStringLiteral(" > ")));
                    router->setInitialRoute(QStringLiteral("/"));
                }
            });
            // QQ and WeChat authorisation: the web-view module when it is installed.
            ThirdAuthModule::install();
            installNoticeJumpTargets();
            CodeWordRankDialog::installJumpTarget();
            PointsMallDialog::registerJumpTarget();
            CirclePostDetailDialog::registerJumpTarget(circleCommunityDialogs());
            CircleCheckInDialog::registerJumpTarget(circleCommunityDialogs());
            // The user panel's "我的消息" opens the community tab and its messages, whether
            // or not the tab was ever shown.
            CircleMessagesRequest::install();
            SyncUtil::instance();
            co_return;
        }),
        step(QStringLiteral("trashUtil"), []() -> QCoro::Task<> {
            // Schedules the retention checks: the first 5 s from now, then every 600 s.
            TrashUtil::instance();
            co_return;
        }),
        step(QStringLiteral("dialogLayer"), []() -> QCoro::Task<> {
            HUDUtil::init();
            // The desktop's wish for less motion, before the first screen animates.
            DesktopMotionSource::start();
            ChapterReplayRecorder::setToastPresenter([](const QString &message) {
                core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("ChapterReplayRecorder.toast"));
            });
            // After a login, how the guest merge ended is told by the guest-data dialog.
            LoginSession::setGuestMigrationFeedback([]() -> QCoro::Task<> {
                GuestMigrationFeedback::showIfNeeded();
                co_return;
            });
            co_return;
        }),
        step(QStringLiteral("fontLists"), [] { return ThemeUtil::refreshAllFontList(); }),
        step(QStringLiteral("chosenFont"), [] { return ThemeUtil::applyCachedDynamicFont(); }),
        step(QStringLiteral("memoEditorSettings"), [] { return MemoEditorSettings::instancePtr()->initialize(); }),
        // Seeding the name database may take a moment on the first start: not awaited.
        step(QStringLiteral("randomNameData"),
             []() -> QCoro::Task<> {
                 RandomNameUtil::initData();
                 co_return;
             }),
        step(QStringLiteral("keyboardSounds"), []() -> QCoro::Task<> {
            KeyboardSoundManager::instance();
            AppExitUtil::setStep(AppExitUtil::Step::KeyboardSounds, [] { return KeyboardSoundManager::instance().shutdown(); });
            AppExitUtil::setStep(AppExitUtil::Step::SoundEffects, [] { return AudioUtil::shutdown(); });
            co_return;
        }),
        step(QStringLiteral("globalLogic"), []() -> QCoro::Task<> {
            putGlobalLogic();
            // The archive writer of the daily backup, the guest-data backup and the export,
            // in place before the main page's start-up tasks run the daily backup.
            BookArchiveExporter::install(std::make_shared<BookArchiveExporter>());
            // The main page's reminder badge and the scope that keeps its counts fresh.
            MainPage::setReminderParts(personalReminderParts());
            // The avatar of a logged-in user opens the user panel below it.
            MainPage::setUserInfoOpener([](QWidget *anchor) { UserInfoDialog{.anchor = anchor}.show(); });
            // The left bar's "网文社区" shows the community home.
            MainPage::setTabFactory(MainPageLogic::kCircleTab, [] { return new CirclePage(circleCommunityDialogs()); });
            // The left bar's "拼字房间" shows the writing rooms.
            MainPage::setTabFactory(MainPageLogic::kSpellingTab, [] { return new SpellingPage; });
            // The left bar's "学习成长" shows the learning centre.
            MainPage::setTabFactory(MainPageLogic::kLearningTab, [] { return new LearningPage; });
            // The left bar's "青年之家" shows the youth home.
            MainPage::setTabFactory(MainPageLogic::kYouthHomeTab, [] { return new YouthHomePage; });
            // Every open editor's text is written before an account switch and before exit.
            Account::instance().hooks().flushPendingSaves = [] { return PendingSaveUtil::flushAll(); };
            Account::instance().hooks().clearCorrectionForAccountChange = [] {
                return CorrectionSession::instance().clearForAccountChange();
            };
            // The writing rooms' real-time channel: opened once the signed-in user is
            // refreshed, closed on every change of the session.
            Socket::setToastPresenter([](const QString &message) {
                core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("Socket.toast"));
            });
            Account::instance().hooks().closeSocket = [] { Socket::instance().closeSocket(); };
            Account::instance().hooks().connectSocket = [] { Socket::instance().connectSocket(); };
            // The app lock: asked by the main page at start, removed at logout and after a
            // forgotten password was verified.
            AppLockGate::install(std::make_shared<AppLockDialogGate>());
            Account::instance().hooks().clearAppLock = [] { return AppLockUtil::clear(); };
            AppExitUtil::setStep(AppExitUtil::Step::FlushBeforeExit, []() -> QCoro::Task<> {
                QCoro::Task<> flushing = PendingSaveUtil::flushAll();
                co_await flushing;
                // The pet's last writing sync (at most 5 s) never fails the exit.
                try {
                    QCoro::Task<> pet = PetWritingCoordinator::instance().flushBeforeExit();
                    co_await pet;
                } catch (...) {
                    LogUtil::w(QStringLiteral("宠物写作进度稍后同步: ") + core::describeException(std::current_exception()));
                }
            });
            // The writing lock never outlives the window: kiosk mode is left before it goes.
            AppExitUtil::setStep(AppExitUtil::Step::ReleaseWritingLock, []() -> QCoro::Task<> {
                if (!Get::isRegistered<EditorTopBarLogic>()) co_return;
                auto releasing = Get::find<EditorTopBarLogic>()->releaseLock(QStringLiteral("app_exit"));
                co_await std::move(releasing);
            });
            co_return;
        }),
        step(QStringLiteral("screenTree"), [window]() -> QCoro::Task<> {
            LifeCycleWidget::Hooks lifeCycle;
            lifeCycle.reconnectWhenAppResumed = [] { Socket::instance().reconnectWhenAppResumed(); };
            lifeCycle.runContentVisibilitySync = [] {
                core::spawnDetached(ContentVisibilitySync::run(false), QStringLiteral("LifeCycleWidget.contentVisibilitySync"));
            };
            LifeCycleWidget::setHooks(std::move(lifeCycle));
            ThemeUtil::applyTheme();
            RootApp::install(window);
            co_return;
        }),
        step(QStringLiteral("firstFrame"), [window]() -> QCoro::Task<> {
            // Lay out and paint once, then wait for the frame to be done.
            window->ensurePolished();
            core::Completer<void> framed;
            core::Scheduler::instance().nextFrame([framed]() mutable { framed.complete(); });
            co_await framed;
        }),
        step(QStringLiteral("showWindow"), [window]() -> QCoro::Task<> {
            window->show();
            window->raise();
            window->activateWindow();
            LogUtil::i(QStringLiteral("主窗口已显示"));
            // The main page resumes a guest merge a crash or failure left, among its
            // start-up tasks (after the app lock).
            co_return;
        }),
    };
}

QStringList Startup::stepNames() const
{
    QStringList names;
    for (const auto &s : m_steps) names << s.name;
    return names;
}

void Startup::replaceStep(const QString &name, std::function<QCoro::Task<>()> run)
{
    for (auto &s : m_steps)
        if (s.name == name) s.run = std::move(run);
}

void Startup::setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = handler ? std::move(handler) : [](int code) { QCoreApplication::exit(code); };
}

QCoro::Task<bool> Startup::run()
{
    for (const StartupStep &s : m_steps) {
        std::exception_ptr failure;
        try {
            co_await s.run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;
        const QString what = core::describeException(failure);
        if (s.tolerant) {
            LogUtil::w(s.warnPrefix + what + QStringLiteral("\n") + QStringLiteral("step: ") + s.name);
            continue;
        }
        core::reportUncaughtError(failure, QStringLiteral("startup:") + s.name);
        co_await LogUtil::flush();
        showStartupFailure(s.name, failure);
        exitHandler()(1);
        co_return false;
    }
    co_return true;
}

QString StartupLog::text()
{
    auto &package = PackageUtil::instance();
    nlohmann::ordered_json record;
    record["appVersion"] = package.version().toStdString();
    record["buildNumber"] = package.buildNumber().toStdString();
    record["compiledAppVersion"] = SORV_COMPILED_APP_VERSION;
    record["compiledBuildNumber"] = SORV_COMPILED_BUILD_NUMBER;
    record["compiledIdentity"] = SORV_COMPILED_IDENTITY;
#ifdef NDEBUG
    record["buildMode"] = "release";
#else
    record["buildMode"] = "debug";
#endif
    record["platform"] = "linux";
    record["osVersion"] = QSysInfo::prettyProductName().toStdString();
    record["pid"] = qint64(::getpid());
    return QStringLiteral("客户端启动 ") + QString::fromStdString(record.dump());
}

void StartupLog::record()
{
    LogUtil::i(StartupLog::text());
}

} // namespace appmain
