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
