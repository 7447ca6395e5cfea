#pragma once

// One learning request through the service client, in the current account session. A
// request that cannot complete because the session ended meanwhile comes back as a
// failed reply (status -1) like any other; callers' account checks then drop it.

#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "core/json/json.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <type_traits>

// `query`: an object of query parameters, or null for none.
QCoro::Task<ResponseEntity> sendLearningRequest(API api, core::Json data, core::Json query = nullptr);

// Sends one request for `screen` and hands its reply to `take`, unless the screen has gone
// or the account `check` no longer holds by the time it answers.
template<typename Screen>
QCoro::Task<> sendLearningRequestFor(std::type_identity_t<QPointer<Screen>> screen, AccountRequestGuard::Check check,
                                     void (Screen::*take)(const ResponseEntity &), API api, core::Json data)
{
    QCoro::Task<ResponseEntity> sending = sendLearningRequest(std::move(api), std::move(data));
    const ResponseEntity reply = co_await std::move(sending);
    if (!screen || !check()) co_return;
    (screen.data()->*take)(reply);
}
