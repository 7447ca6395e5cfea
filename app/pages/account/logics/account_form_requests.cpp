/*
 * Sends the account forms' requests within the writer session captured at the start and reduces
 * their outcome to a reply or none. requestCode builds on sendWithLoading, which builds on send:
 * the lowest layer drops a reply when the session changed, the next when the form's guard no
 * longer holds. A returned reply leaves the loading indicator up, so the caller has to close it,
 * usually through a toast. logoutAfterChange works apart from these and ends the login once a
 * change has gone through.
 */
#include "pages/account/logics/account_form_requests.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "data/account/account.h"
#include "data/account/third_auth_browser.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/account/account_form_hooks.h"
#include "utils/log_util.h"
#include "widget/account/get_code_button.h"
#include "widget/app_jump_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

// The session is captured before the wait, so the request belongs to the session of the call and
// not to whichever is active when the reply comes. Only the session-changed exception becomes
// none; any other passes to the caller.
QCoro::Task<std::optional<ResponseEntity>> AccountFormRequests::send(API api, nlohmann::ordered_json body)
{
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        ResponseEntity reply = co_await sending;
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ResponseEntity>> AccountFormRequests::sendWithLoading(API api, nlohmann::ordered_json body,
                                                                                AccountFormGuard guard)
{
    QCoro::Task<> loading = showLoading();
    co_await loading;
    QCoro::Task<std::optional<ResponseEntity>> sending = send(std::move(api), std::move(body));
    std::optional<ResponseEntity> reply = co_await sending;
    if (reply && guard.current()) co_return reply;
    // A dropped reply closes the indicator only while the form is still on screen; after that the
    // indicator may belong to something else.
    if (guard.showing()) {
        QCoro::Task<> closing = dismissLoading();
        co_await closing;
    }
    co_return std::nullopt;
}

QCoro::Task<> AccountFormRequests::requestCode(CodeRequest request)
{
    if (!PhoneNumberUtil::isValid(request.option.code, request.mobile)) {
        toast(QString::fromUtf8(kInvalidMobile));
        co_return;
    }
    // An unset check counts as allowed.
    if (request.numberAllowed && !request.numberAllowed()) co_return;
    nlohmann::ordered_json body = PhoneNumberUtil::params(request.option, request.mobile);
    body["type"] = request.type;
    const std::shared_ptr<GetCodeButtonController> controller = request.controller;
    // Off until the answer: a second request cannot start meanwhile.
    controller->setClickable(false);
    QCoro::Task<std::optional<ResponseEntity>> sending = sendWithLoading(request.api.value_or(API::smsSend()), std::move(body), request.guard);
    const std::optional<ResponseEntity> reply = co_await sending;
    // None means the session or the form moved on, so the button is released without a message.
    if (!reply) {
        controller->setClickable(true);
        co_return;
    }
    if (!reply->isSuccess()) {
        controller->setClickable(true);
        toast(reply->message);
        co_return;
    }
    // With the flag set, a message of blanks trims to empty and the fixed text is shown instead.
    const QString words = reply->message.trimmed();
    toast(request.serviceWordsOnSuccess && !words.isEmpty() ? words : QString::fromUtf8(kCodeSent));
    // Unlike the two failure branches, success does not switch the button on again: the
    // controller's timer takes over from here.
    controller->startTimer();
}

void AccountFormRequests::toast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("AccountForm.toast"));
}

QCoro::Task<> AccountFormRequests::showLoading()
{
    QCoro::Task<> showing = HUDUtil::showLoading();
    co_await showing;
}

QCoro::Task<> AccountFormRequests::dismissLoading()
{
    QCoro::Task<> closing = HUDUtil::dismiss();
    co_await closing;
}

void AccountFormRequests::showWebviewRequired()
{
    // The confirm action captures nothing, so it works even if the form that raised the alert is
    // gone.
    CustomAlertDialog{
        .title = QStringLiteral("缺少系统组件"),
        .content = QStringLiteral("您的操作系统未安装 Qt WebEngine 组件，无法使用QQ/微信第三方登录，是否立即下载安装？"),
        .cancelText = QStringLiteral("取消"),
        .confirmText = QStringLiteral("立即下载"),
        .onConfirm = [] { AppJumpUtil::openWebAddress(ThirdAuthSettings::runtimeDownloadUrl()); },
        .clickMaskDismiss = false,
        .tag = QString::fromLatin1(kWebviewRequiredTag),
    }
        .show();
}

QCoro::Task<> AccountFormRequests::logoutAfterChange(qint64 generation)
{
    Account &account = Account::instance();
    try {
        QCoro::Task<> clearing = account.clear(generation);
        co_await clearing;
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("logout after an account change failed: ") + QString::fromUtf8(error.what()));
        toast(QString::fromUtf8(kLogoutSaveUnfinished));
        co_return;
    }
    // A token or user still present after the clear means somebody is logged in, so neither the
    // return nor the event may follow.
    if (account.isExistsToken() || account.user()) co_return;
    // The hook is optional; the event is fired with or without it, and after the return to the
    // main route.
    if (const auto &back = AccountFormHooks::instance().returnToMainRoute) back();
    eventBus.fire(LogoutSuccessEvent{});
}
