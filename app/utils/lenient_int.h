#pragma once

// Reads an integer from a JSON value that other programs wrote loosely: an integer as it
// is, any other number cut toward zero, anything else read as text and parsed as a whole
// integer ("12" gives 12; "12.5", "abc", a flag or null give none). Stricter than the
// record converter on text, which reads "12.5" as 12: an identifier written as a
// fraction is not taken for another one.

#include "core/json/json.h"

#include <QtGlobal>

#include <optional>

std::optional<qint64> lenientInt(const core::Json &value);

// A flag written loosely: true and false, the integers 1 and 0 and the texts "1", "0",
// "true" and "false"; anything else (another number, other text, null) gives none.
std::optional<bool> lenientBool(const core::Json &value);
