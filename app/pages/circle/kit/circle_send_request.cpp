#include "pages/circle/kit/circle_send_request.h"

#include "data/http/http.h"
#include "data/local/writer_session.h"

QCoro::Task<std::optional<ResponseEntity>> circleSendRequest(API api, core::Json body, core::Json queryParameters)
{
    try {
        HttpRequest request{WriterSession::capture()};
        request.queryParameters = std::move(queryParameters);
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}
