#pragma once

// One field of a JSON object the pet reads back (a stored record, a reply): the field when
// it is there and of the kind asked for, else none.

#include "core/json/json.h"

// The kind test: &core::Json::is_string, &core::Json::is_array …
using PetJsonKind = bool (core::Json::*)() const noexcept;

inline const core::Json *petJsonField(const core::Json &object, const char *key, PetJsonKind kind)
{
    const auto it = object.find(key);
    if (it == object.end() || !((*it).*kind)()) return nullptr;
    return &*it;
}
