#include "core/locator.h"

#include "core/singletons.h"

#include <algorithm>

namespace core {

std::map<Get::Key, Get::Entry> &Get::registry()
{
    static std::map<Key, Entry> entries;
    static const bool registered = registerSingletonReset([] { Get::removeAll(); });
    Q_UNUSED(registered);
    return entries;
}

quint64 &Get::counter()
{
    static quint64 value = 0;
    return value;
}

void Get::removeAll()
{
    auto &entries = registry();
    // Close hooks may register or remove further entries; keep going until none is left.
    while (!entries.empty()) {
        auto newest = std::max_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            return a.second.order < b.second.order;
        });
        Entry entry = std::move(newest->second);
        entries.erase(newest);
        if (entry.close) entry.close();
    }
}

} // namespace core
