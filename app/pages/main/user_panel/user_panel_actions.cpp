/*
 * Turns clicks in the user panel into actions that run once the panel has closed. Most rows go
 * through act(), which notes the session and hands the action to closeThen(). Logout has its own
 * coroutine, since it ends the very session the others insist on. Everything is started detached,
 * so a click returns without waiting.
 */
#include "pages/main/user_panel/user_panel_actions.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/reminder/personal_reminder_controller.h"
#include "event/app_events.h"
#include "pages/account/manage/edit_account_dialog.h"
#include "pages/account/profile/edit_user_dialog.h"
#include "pages/invite/invite_dialog.h"
#include "pages/main/user_panel/user_info_dialog.h"
#include "pages/pet/pet_dialog.h"
#include "pages/points/points_mall_dialog.h"
#include "utils/log_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

namespace {

void userPanelToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("UserPanel.toast"));
}

// The generation is read here, during the click itself. Reading it after the dismissal would
// always match the current session and make the check in closeThen() pointless.
void act(std::function<void()> then)
{
    const qint64 generation = Account::instance().sessionGeneration();
    core::spawnDetached(UserPanelActions::closeThen(generation, std::move(then)), QStringLiteral("UserPanel.row"));
}

} // namespace

QCoro::Task<> UserPanelActions::closeThen(qint64 generation, std::function<void()> then)
{
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(UserInfoDialog::kTag));
    co_await closing;
    // A login, logout or account switch while the panel was closing drops the action. An empty
    // then just closes the panel.
    if (!PersonalReminderController::instance().isCurrentSession(generation)) co_return;
    if (then) then();
}

void UserPanelActions::messages()
{
    const qint64 generation = Account::instance().sessionGeneration();
    // Answered at start-up's listener: the community tab, then its messages.
    act([generation] { eventBus.fire(CircleMessagesRequestedEvent(generation)); });
}

void UserPanelActions::points()
{
    // Read before the panel goes: the tab follows what the user saw.
    const int pending = PersonalReminderController::instance().pendingTaskCount();
    // Only the count is fixed at the click; the tab is worked out from it when the action runs.
    act([pending] { PointsMallDialog::show(PointsMallDialog::tabForPendingTasks(pending)); });
}

void UserPanelActions::pet()
{
    act([] { PetDialog::open(); });
}

void UserPanelActions::invite()
{
    act([] { InviteDialog::show(); });
}

void UserPanelActions::editUser()
{
    act([] { EditUserDialog{}.show(); });
}

void UserPanelActions::editAccount()
{
    act([] { EditAccountDialog::show(); });
}

void UserPanelActions::logout()
{
    core::spawnDetached(_logout(), QStringLiteral("UserPanel.logout"));
}

QCoro::Task<> UserPanelActions::_logout()
{
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(UserInfoDialog::kTag));
    co_await closing;
    Account &account = Account::instance();
    // An exception from clear() surfaces at the co_await. It is logged and the user is asked to
    // try again, and LogoutSuccessEvent is not fired, so listeners do not take a failed logout for
    // a finished one.
    try {
        QCoro::Task<> clearing = account.clear();
        co_await clearing;
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("logout failed: ") + QString::fromUtf8(error.what()));
        userPanelToast(QString::fromUtf8(kLogoutFailed));
        co_return;
    }
    // Another login may have begun meanwhile; it is not a logout any more.
    if (account.isExistsToken() || account.user()) co_return;
    eventBus.fire(LogoutSuccessEvent{});
    userPanelToast(QString::fromUtf8(kLoggedOut));
}
