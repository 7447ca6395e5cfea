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

// A changing request went out and its answer never came (the client reports it as
// outcomeUnknown): the service may have carried it out, so it is not refused either.
bool circleOutcomeUnknown(const ResponseEntity &reply);

// As circleOutcomeUnknown, and also a server failure (a status of 500 or more) that
// may have come after the change was made. A request that never went out (no
// network, no connection, a rejected certificate) is no such case.
bool circleOutcomeUncertain(const ResponseEntity &reply);
