/*
 * Sends a query-only request, sorts failed replies by whether the change may still have been made,
 * and reads a post back so that such a case can be settled. circleReadPost gives none alike for a
 * changed account, a failed reply and unusable data.
 */
#include "pages/circle/kit/circle_send.h"

#include "data/http/account_request.h"

QCoro::Task<std::optional<ResponseEntity>> circleSend(API api, core::Json queryParameters)
{
    return accountRequestInSession(std::move(api), {.query = std::move(queryParameters)});
}

bool circleOutcomeUnknown(const ResponseEntity &reply)
{
    return reply.failureKind == HttpFailureKind::outcomeUnknown;
}

bool circleOutcomeUncertain(const ResponseEntity &reply)
{
    if (circleOutcomeUnknown(reply)) return true;
    // The failure kind is settled before the status is looked at; otherwise 500 and 503 give true
    // and 404 gives false.
    switch (reply.failureKind) {
    case HttpFailureKind::noNetwork:
    case HttpFailureKind::connection:
    case HttpFailureKind::timeout:
    case HttpFailureKind::certificate:
    case HttpFailureKind::canceled: return false;
    default: return reply.status >= 500;
    }
}

QCoro::Task<std::optional<CirclePostEntity>> circleReadPost(qint64 postId)
{
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::getCirclePostDetail(postId));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || reply->status != 200 || !reply->data.is_object()) co_return std::nullopt;
    try {
        CirclePostEntity post = CirclePostEntity::fromJson(reply->data);
        // A reply about another post is dropped, so its state never lands on the one asked for.
        if (post.id != postId) co_return std::nullopt;
        co_return post;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QString circleReplyText(const ResponseEntity &reply)
{
    // Only the test trims: a message with outer spaces is returned with them.
    return reply.message.trimmed().isEmpty() ? QString::fromUtf8(kCircleActionFailed) : reply.message;
}
