#pragma once

#include "event/event_bus.h"

#include <QtGlobal>

// A request found the login expired (business status 401). Carries the account's
// session generation as it was when that request started; listeners compare it with
// the current one and ignore stale events.
struct TokenInvalidEvent : BusEvent {
    explicit TokenInvalidEvent(qint64 sessionGeneration) : sessionGeneration(sessionGeneration) {}
    const qint64 sessionGeneration;
};
