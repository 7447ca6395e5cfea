#pragma once

// The content-visibility keys that book and group rows carry when a query joins the
// visibility data.

#include "core/json/json_convert.h"

#include <stdexcept>

namespace visibility {

// Whether the key holds the number 1.
inline bool holdsOne(const core::Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return false;
    return it->get<double>() == 1.0;
}

// The sync error text; empty when missing or null. Anything but text is an error.
inline QString syncError(const core::Json &map)
{
    const auto it = map.find("visibilitySyncError");
    if (it == map.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::invalid_argument("visibilitySyncError 不是文本");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace visibility
