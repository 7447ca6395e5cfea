#pragma once

// One community request on behalf of the account signed in now: the reply whatever its
// status, or none when the account changed while it ran (the reply belongs to nobody
// on screen any more).

#include "data/http/api.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>

#include "core/json/json.h"

#include <optional>

QCoro::Task<std::optional<ResponseEntity>> circleSend(API api, core::Json queryParameters = nullptr);

// The request may have reached the service, and may have been carried out, but its
// answer never came (the time ran out or the connection was lost on the way): a
// changing request's outcome is unknown, not refused. A request the device could not
// send at all (no network, a rejected certificate) is no such case.
bool circleOutcomeUnknown(const ResponseEntity &reply);

// As circleOutcomeUnknown, and also a server failure (a status of 500 or more) that
// may have come after the change was made.
bool circleOutcomeUncertain(const ResponseEntity &reply);

// The reply carries no data where its route must: none at all, or an empty object,
// list or text. Such a reply is malformed, never a success with nothing in it.
bool circleDataMissing(const core::Json &data);
