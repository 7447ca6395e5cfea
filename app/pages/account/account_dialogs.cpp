/*
 * Fills the shared hook table and the static handlers of other modules with lambdas that open the
 * account dialogs, so those callers need no include of the dialogs themselves. In-app jumps take
 * one extra step: a handler remembers which hook it stands for and looks it up when the jump
 * happens. Until install() has run, a jump to such a hook finds it empty and ends in a toast.
 */
#include "pages/account/account_dialogs.h"

#include "data/account/account.h"
#include "data/account/third_auth_util.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/identity/change_mobile_verify_method_dialog.h"
#include "pages/account/login_dialog.h"
#include "pages/account/manage/edit_account_dialog.h"
#include "pages/account/profile/edit_user_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/security/delete_account_dialog.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/security/reset_pwd_dialog.h"
#include "pages/settings/app_lock_dialogs.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"
#include "widget/sync/sync_feedback_actions.h"

namespace {

// A jump to one of the user's own pages: the page for a logged-in user (when this
// build has it), the login dialog for a guest.
QCoro::Task<> openAccountJumpTarget(std::function<void()> AccountFormHooks::*opener)
{
    if (!Account::instance().isLogin()) {
        // The guest's jump ends with the login dialog; this function does not resume it after a
        // login.
        LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
        co_return;
    }
    // Read at the moment of the jump and copied, so a hook registered or replaced after install()
    // is honoured.
    const std::function<void()> open = AccountFormHooks::instance().*opener;
    if (!open) {
        QCoro::Task<> telling = HUDUtil::showToast(QStringLiteral("暂不支持该跳转"));
        co_await telling;
        co_return;
    }
    open();
}

// Binds a pointer to a member, not the function stored there, which is what allows the late
// lookup. The jump's arguments are ignored.
AppJumpUtil::TargetHandler accountJumpHandler(std::function<void()> AccountFormHooks::*opener)
{
    return [opener](QVariantMap) { return openAccountJumpTarget(opener); };
}

} // namespace

// Assigns every target anew, so a repeated call replaces the earlier registrations instead of
// adding to them. The hook for the client error upload switch is not set here and keeps its value.
void AccountDialogs::install(std::function<void()> returnToMainRoute)
{
    AccountFormHooks::instance().returnToMainRoute = std::move(returnToMainRoute);
    AccountFormHooks &hooks = AccountFormHooks::instance();
    hooks.openResetPassword = [](const CountryCodeOption &option, const QString &mobile, const QString &code) {
        ResetPwdDialog{.option = option, .mobile = mobile, .code = code}.show();
    };
    hooks.openResetMobile = [](const QString &changeTicket) {
        ResetMobileLogic::Params params;
        // An empty ticket leaves `changeTicket` at its default, so the dialog can tell "no ticket"
        // from a ticket that was passed.
        if (!changeTicket.isEmpty()) params.changeTicket = changeTicket;
        ResetMobileDialog{.params = params}.show();
    };
    hooks.openDeleteAccount = [] { DeleteAccountDialog{}.show(); };
    hooks.openEditAccount = [] { EditAccountDialog::show(); };
    hooks.openEditUser = [] { EditUserDialog{}.show(); };
    // A forgotten app-lock password of an account without a number: QQ or WeChat proves
    // who the user is.
    AppLockRemoval::setVerifyWithoutMobile([] { ChangeMobileVerifyMethodDialog{.purpose = QStringLiteral("app-lock")}.show(); });
    ThirdAuthUtil::setFeedback({
        .showToast = [](const QString &message) { AccountFormRequests::toast(message); },
        .showLoading = [] { return AccountFormRequests::showLoading(); },
        .dismissLoading = [] { return AccountFormRequests::dismissLoading(); },
    });
    SyncFeedbackActions::setLoginDialogOpener([](const QString &tag) { LoginDialog::show(tag); });
    // Both jumps pass through the login check in openAccountJumpTarget, while the same hooks
    // called directly do not.
    AppJumpUtil::setTargetHandler(QStringLiteral("userInfo"), accountJumpHandler(&AccountFormHooks::openEditUser));
    AppJumpUtil::setTargetHandler(QStringLiteral("thirdBind"), accountJumpHandler(&AccountFormHooks::openEditAccount));
}
