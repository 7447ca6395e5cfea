/*
 * Lets a screen go on only once an account is signed in: a login that already holds is answered
 * immediately, a missing one is left to the login dialog.
 */
#include "pages/youth/kit/youth_auth.h"

#include "core/clock.h"
#include "data/account/account.h"
#include "pages/account/login_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"

QCoro::Task<bool> requireYouthLogin(QString tag)
{
    if (Account::instance().isLogin()) co_return true;
    const DialogHandle handle = LoginDialog::show(tag);
    QCoro::Task<> closing = handle.closed();
    co_await std::move(closing);
    // The dialog also closes when the user declines, so the account is asked again.
    co_return Account::instance().isLogin();
}

void runYouthFirstLoad(const QObject *context, std::function<void()> load)
{
    if (Account::instance().isLogin()) {
        load();
        return;
    }
    core::Scheduler::instance().post(std::move(load), context);
}

QCoro::Task<> refreshYouthUserInfo()
{
    QCoro::Task<> refreshing = Account::instance().refreshUserInfo();
    co_await std::move(refreshing);
}
