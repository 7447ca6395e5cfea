#include "pages/account/logics/account_form_requests.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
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
