#pragma once

// One community request on behalf of the account signed in now: the reply whatever its
// status, or none when the account changed while it ran (the reply belongs to nobody
// on screen any more). It is accountRequestInSession with a query alone.

#include "data/http/api.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>

#include "core/json/json.h"

#include <optional>

QCoro::Task<std::optional<ResponseEntity>> circleSend(API api, core::Json queryParameters = nullptr);

// A changing request went out and its answer never came (the client reports it as
// outcomeUnknown): the service may have carried it out, so it is not refused either.
bool circleOutcomeUnknown(const ResponseEntity &reply);

// As circleOutcomeUnknown, and also a server failure (a status of 500 or more) that
// may have come after the change was made. A request that never went out (no
// network, no connection, a rejected certificate) is no such case.
bool circleOutcomeUncertain(const ResponseEntity &reply);

// The post as the service holds it now (GET /app/circle/post/<id>), for the state of a
// change whose answer never came; none when it cannot be read.
QCoro::Task<std::optional<CirclePostEntity>> circleReadPost(qint64 postId);

// The toast of a like whose answer never came.
inline constexpr const char *kCircleLikeUnknown = "点赞结果未知，正在刷新";
// A reply that lacks what its route must answer with.
inline constexpr const char *kCircleMalformedReply = "返回数据异常，请稍后重试";
// A refusal without a message of its own.
inline constexpr const char *kCircleActionFailed = "操作失败，请稍后重试";

// What a refusal says: its message, or kCircleActionFailed when it came without one
// (never an empty toast).
QString circleReplyText(const ResponseEntity &reply);
