/*
 * Sends body and query under the writer session captured at the start, and turns the exception for
 * a changed session into an empty result; any other exception reaches whoever awaits the task.
 */
#include "pages/circle/kit/circle_send_request.h"

#include "data/http/http.h"
#include "data/local/writer_session.h"

QCoro::Task<std::optional<ResponseEntity>> circleSendRequest(API api, core::Json body, core::Json queryParameters)
{
    // Stays empty when the await throws, since the assignment is then never reached.
    std::optional<ResponseEntity> reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        request.queryParameters = std::move(queryParameters);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account session ended on the way: the reply belongs to no one.
    }
    co_return reply;
}
