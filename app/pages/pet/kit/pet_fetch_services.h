#pragma once

// What a pet list controller (the journal, the friends and visits lists) uses of its
// surroundings; tests and benchmarks replace any of them.

#include <QtGlobal>

#include <functional>

class PetCoordinatorApi;

template<typename Fetch>
struct PetFetchServices {
    PetCoordinatorApi *coordinator = nullptr; // none: the process's coordinator
    std::function<qint64()> session;          // none: the account's session generation
    Fetch fetch;                              // none: the controller's own request
};
