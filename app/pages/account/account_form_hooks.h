#pragma once

// Where the login and SMS verification dialogs reach screens and services of others:
// the dialogs that carry out a verified operation, the return to the main page, the
// client error reporter's upload switch, and the
// addresses of the user agreement and the privacy policy. Each owner registers its
// own at start-up (the account dialogs in AccountDialogs::install).

#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class LoginSession;

struct AccountFormHooks {
    // The follow-ups of a verified number.
    std::function<void(const CountryCodeOption &option, const QString &mobile, const QString &code)> openResetPassword;
    std::function<void(const QString &changeTicket)> openResetMobile;
    std::function<void()> openDeleteAccount;
    // The account screens of a logged-in user ("userInfo" and "thirdBind" jumps).
    std::function<void()> openEditUser;
    std::function<void()> openEditAccount;
    // Replaces the whole route stack with the main page "/".
    std::function<void()> returnToMainRoute;
    // ClientErrorLogUtil.setUploadEnabled.
    std::function<QCoro::Task<>(bool enabled)> setClientErrorUploadEnabled;

    static AccountFormHooks &instance();
};

class AccountFormSettings {
public:
    // Settings keys of the two pages the login dialog links to.
    static constexpr const char *kUserAgreementUrlKey = "userAgreementUrl";
    static constexpr const char *kPrivacyPolicyUrlKey = "privacyPolicyUrl";
    // The user's consent given in the login dialog.
    static constexpr const char *kConfirmAgreementKey = "isConfirmAgreement";

    static QString userAgreementUrl();
    static QString privacyPolicyUrl();
    static bool isAgreementConfirmed();
};
