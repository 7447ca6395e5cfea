/*
 * Builds an HttpRequest around the session captured at the start and awaits the shared Http
 * client. The second function wraps the first and turns a session change into an empty result,
 * while other exceptions still reach the caller.
 */
#include "data/http/account_request.h"

#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"

QCoro::Task<ResponseEntity> accountRequest(API api, AccountRequestBody body)
{
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(body.data);
    // Anything but a non-empty object is dropped, so an array or a string here adds no parameters.
    if (body.query.is_object() && !body.query.empty()) request.queryParameters = std::move(body.query);
    request.cancelToken = std::move(body.cancelToken);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

QCoro::Task<std::optional<ResponseEntity>> accountRequestInSession(API api, AccountRequestBody body)
{
    try {
        QCoro::Task<ResponseEntity> sending = accountRequest(std::move(api), std::move(body));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}
