#pragma once

// One learning request through the service client, in the current account session. A
// request that cannot complete because the session ended meanwhile comes back as a
// failed reply (status -1) like any other; callers' account checks then drop it.

#include "data/http/api.h"
#include "core/json/json.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>

// `query`: an object of query parameters, or null for none.
QCoro::Task<ResponseEntity> sendLearningRequest(API api, core::Json data, core::Json query = nullptr);
