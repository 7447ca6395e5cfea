#pragma once

// What one request of a sync run sends (SyncUtil::_requestSync).

#include "core/json/json.h"

struct SyncRequest {
    // The body; null sends none.
    core::Json data = nullptr;
    // An object of query parameters; null sends none.
    core::Json queryParameters = nullptr;
    // Tried again after a transient network failure although it is not a read (the
    // device check); pushes never are.
    bool retryTransientNetwork = false;
};
