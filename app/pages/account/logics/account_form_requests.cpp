#include "pages/account/logics/account_form_requests.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "widget/account/get_code_button.h"
#include "widget/hud_util.h"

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
    if (request.numberAllowed && !request.numberAllowed()) co_return;
    nlohmann::ordered_json body = PhoneNumberUtil::params(request.option, request.mobile);
    body["type"] = request.type;
    const std::shared_ptr<GetCodeButtonController> controller = request.controller;
    // Off until the answer: a second request cannot start meanwhile.
    controller->setClickable(false);
    QCoro::Task<std::optional<ResponseEntity>> sending = sendWithLoading(API::smsSend(), std::move(body), request.guard);
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) {
        controller->setClickable(true);
        co_return;
    }
    if (!reply->isSuccess()) {
        controller->setClickable(true);
        toast(reply->message);
        co_return;
    }
    const QString words = reply->message.trimmed();
    toast(request.serviceWordsOnSuccess && !words.isEmpty() ? words : QString::fromUtf8(kCodeSent));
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
