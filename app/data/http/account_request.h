#pragma once

// One request on behalf of the account signed in when it starts. The account session is
// captured here, so the reply of a request that outlives its account is abandoned rather
// than handed to whoever is signed in by then; the token goes with the request.

#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json/json.h"

#include <memory>
#include <optional>

// What an account request carries besides its route.
struct AccountRequestBody {
    // The body; null sends none.
    core::Json data = nullptr;
    // An object of query parameters; null or an empty object sends none.
    core::Json query = nullptr;
    std::shared_ptr<CancelToken> cancelToken;
};

// Throws WriterDatabaseSessionChangedException when the account session ends on the way,
// as Http::request does.
QCoro::Task<ResponseEntity> accountRequest(API api, AccountRequestBody body = {});

// As accountRequest, but none when the account session ended on the way (the reply
// belongs to nobody on screen any more).
QCoro::Task<std::optional<ResponseEntity>> accountRequestInSession(API api, AccountRequestBody body = {});
