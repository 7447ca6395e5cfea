#pragma once

// What the user sees of a failed or impossible sync: the last failure with a retry
// where a retry helps, and the prompt of a manual sync while nobody is logged in.

#include <QString>

#include <functional>

class SyncFeedbackActions {
public:
    static constexpr const char *kFailureTag = "sync-failure-details";
    static constexpr const char *kLoginTag = "account-login";

    // Shows the engine's last failure. Nothing without one (also when logged out) or
    // while a sync or a cleanup runs; a full cloud storage opens the storage notice.
    // Otherwise a dialog with the failure's text: "重试同步" (with "稍后处理") when a
    // retry helps, else only "我知道了". A retry starts a sync only for the account
    // session the dialog was opened in.
    static void showFailure();

    // "单机模式": cloud sync needs a login; "登录" opens the login dialog.
    static void showLoginPrompt();

    // Opens the login dialog under `tag`. The login dialog is not part of this build:
    // until it is plugged in, a toast says that logging in is unavailable.
    using LoginDialogOpener = std::function<void(const QString &tag)>;
    static void setLoginDialogOpener(LoginDialogOpener opener);
    // Opens the login dialog through the installed opener (the guest tips use it).
    static void openLoginDialog(const QString &tag = QString::fromLatin1(kLoginTag));

    // Lets the sync engine show the login prompt and its toasts through these screens
    // (start-up).
    static void install();
};
