/*
 * Collects reset callbacks in one list and runs them in reverse order of registration.
 */
#include "core/singletons.h"

#include <vector>

namespace core {

namespace {
std::vector<std::function<void()>> &resets()
{
    // Function-local, so it exists even when another file's static initialiser registers first.
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

bool registerSingletonReset(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
    return true;
}

void resetSingletons()
{
    auto &list = resets();
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

} // namespace core
