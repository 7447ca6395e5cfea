/*
 * Sends one request under the session captured at the time of the call, sorts failed replies by
 * whether the change may still have happened, and tells empty reply data from real data.
 */
#include "pages/circle/utils/circle_send.h"

#include "data/local/writer_session.h"
#include "data/http/http.h"

QCoro::Task<std::optional<ResponseEntity>> circleSend(API api, core::Json queryParameters)
{
    try {
        HttpRequest request{WriterSession::capture()};
        request.queryParameters = std::move(queryParameters);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

bool circleOutcomeUnknown(const ResponseEntity &reply)
{
    switch (reply.failureKind) {
    case HttpFailureKind::timeout:
    case HttpFailureKind::connection: return true;
    default: return false;
    }
}

bool circleOutcomeUncertain(const ResponseEntity &reply)
{
    if (circleOutcomeUnknown(reply)) return true;
    switch (reply.failureKind) {
    case HttpFailureKind::noNetwork:
    case HttpFailureKind::certificate:
    case HttpFailureKind::canceled: return false;
    // Other kinds are judged by status alone: 503 gives true, 404 gives false.
    default: return reply.status >= 500;
    }
}

bool circleDataMissing(const core::Json &data)
{
    if (data.is_null()) return true;
    // Empty containers count as missing, while numbers and booleans, 0 and false included, fall
    // through to the last return and count as data.
    if (data.is_object() || data.is_array()) return data.empty();
    if (data.is_string()) return data.get_ref<const std::string &>().empty();
    return false;
}
