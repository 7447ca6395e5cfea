#pragma once

// How deep a JSON text nests, found without parsing it: a reader, a copy or a dump of a
// value recurses once per level, so outside text nested deeper than a bound is refused
// before it becomes a value at all.

#include <QtGlobal>

namespace core {

// Whether the JSON text's objects and arrays nest deeper than `limit` (brackets inside
// strings do not count).
bool jsonTextNestsDeeperThan(const char *data, qsizetype size, int limit);

} // namespace core
