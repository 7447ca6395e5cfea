#pragma once

// The requests and messages the account forms share.

#include "data/http/api.h"
#include "entity/http/response_entity.h"
#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json/json.h"

#include <functional>
#include <memory>
#include <optional>

class GetCodeButtonController;

// What a form tells a request about itself after the wait: whether a reply may still
// change anything (the form is open and its session unchanged), and whether the form
// is still on screen (its loading indicator is then closed when a reply is dropped).
struct AccountFormGuard {
    std::function<bool()> current;
    std::function<bool()> showing;
};

class AccountFormRequests {
public:
    // Sends `body` to `api` within the account session as it is now: the reply, or none
    // when the session changed before the reply could count (the caller then drops it).
    static QCoro::Task<std::optional<ResponseEntity>> send(API api, nlohmann::ordered_json body);
    // The same under the loading indicator: the reply while `guard.current()` holds
    // (the indicator still up), else none.
    static QCoro::Task<std::optional<ResponseEntity>> sendWithLoading(API api, nlohmann::ordered_json body,
                                                                      AccountFormGuard guard);

    // One press of a code button.
    struct CodeRequest {
        std::shared_ptr<GetCodeButtonController> controller;
        CountryCodeOption option;
        QString mobile;
        // The purpose of the code ("type").
        int type = 0;
        // Success: the service's words when it sent some, else "获取验证码成功".
        bool serviceWordsOnSuccess = false;
        AccountFormGuard guard;
        // A form's own check of the number after the validity test; false stops.
        std::function<bool()> numberAllowed{};
        // Where the code request goes; "/app/sms/send" when none.
        std::optional<API> api{};
    };
    // Checks the number, sends the code request with the button off, and then starts
    // the countdown, or makes the button usable again and shows the refusal.
    static QCoro::Task<> requestCode(CodeRequest request);

    // Shows a toast without waiting for it to go (it closes the loading indicator first).
    static void toast(const QString &message);
    // The loading indicator ("加载中").
    static QCoro::Task<> showLoading();
    static QCoro::Task<> dismissLoading();

    // After a change that ends the login on this device (a new mobile number, a
    // deletion): logs out the session of `generation`. A logout that cannot write the
    // pending saves is told and leaves the user logged in; once no token and no user
    // are left, the main page returns and LogoutSuccessEvent is fired.
    static QCoro::Task<> logoutAfterChange(qint64 generation);
    static constexpr const char *kLogoutSaveUnfinished = "本地保存未完成，请稍后重试退出";

    // The web-view runtime is missing: the alert that offers its download page.
    static void showWebviewRequired();
    static constexpr const char *kWebviewRequiredTag = "account-webview-required";

    // Messages of the forms.
    static constexpr const char *kInvalidMobile = "请输入正确的手机号码";
    static constexpr const char *kCodeSent = "获取验证码成功";
};
