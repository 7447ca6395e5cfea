#pragma once

// A community request with a body and a query, for the current account: none when the
// account session ended on the way (circleSend sends a query alone).

#include "core/json/json.h"
#include "data/http/api.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>

#include <optional>

QCoro::Task<std::optional<ResponseEntity>> circleSendRequest(API api, core::Json body, core::Json queryParameters = nullptr);
