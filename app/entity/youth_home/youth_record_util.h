#pragma once

// The clean-up steps the youth records share after their descriptor has read a map.

#include "core/json/json.h"

#include <QStringList>

namespace youth_record {

// Keeps the entries that are not empty after trimming, untrimmed and in their order.
void keepNonBlank(QStringList &list);

// The route parameters of a notification from the raw routeParamsJson value: an object
// as it is; else its trimmed text decoded as JSON when that is an object; anything else
// (absent, empty, not JSON, an array) gives an empty object, never an error.
core::Json routeParams(const core::Json &raw);

} // namespace youth_record
