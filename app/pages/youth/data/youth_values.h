#pragma once

// The lenient readers of the youth replies: a reply's `data` and its parts are read
// without ever failing, each with a stated fallback.

#include "core/json/json.h"

namespace youth_values {

// An object as it is; anything else (nothing included) an empty object.
core::Json mapValue(const core::Json &value);
// An array as it is; anything else an empty array.
core::Json listValue(const core::Json &value);
// A flag as it is; a number is true unless 0; the texts "true"/"1" and "false"/"0" (any
// case, untrimmed) say so; anything else gives `fallback`.
bool boolValue(const core::Json &value, bool fallback);
// An integer as it is; another number cut toward zero; otherwise the value's text read
// as an integer; `fallback` when that fails.
qint64 intValue(const core::Json &value, qint64 fallback);

} // namespace youth_values
