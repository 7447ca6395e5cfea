/*
 * Awaits one service call and turns a std::exception into a reply with status -1, so callers test
 * a reply instead of catching.
 */
#include "pages/learning/kit/learning_request_util.h"

#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"

QCoro::Task<ResponseEntity> sendLearningRequest(API api, core::Json data, core::Json query)
{
    std::optional<ResponseEntity> reply;
    try {
        // The session is captured before anything is awaited, tying the request to the account
        // current at the call.
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(data);
        if (query.is_object()) request.queryParameters = std::move(query);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        reply = co_await std::move(sending);
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("学习中心请求未完成：") + QString::fromUtf8(error.what()));
        reply = ResponseEntity(-1, QStringLiteral("网络请求失败，请稍后重试"));
    }
    co_return *reply;
}
