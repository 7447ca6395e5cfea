#pragma once

// Typed reading of stored mind map maps. Absent and null keys give nothing; a present
// value of the wrong kind throws MindMapFormatError naming the key, so an unreadable
// document is refused whole rather than repaired half way.

#include "mind_map_engine/utils/engine_json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace mind_map {

// The read of a stored map failed: a value of the wrong kind, or nesting too deep.
class MindMapFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Argb = std::uint32_t;

namespace json_read {

[[noreturn]] void fail(const char *key, const char *expected);

// The value under `key`, or none when absent or null.
const Json *field(const Json &map, const char *key);
// `value` itself when it is a map; throws otherwise.
const Json &requireMap(const Json &value, const char *key);

std::optional<QString> text(const Json &map, const char *key);
std::optional<double> real(const Json &map, const char *key);
std::optional<long long> integer(const Json &map, const char *key);
std::optional<bool> truth(const Json &map, const char *key);
// An integer ARGB colour; a negative (signed 32-bit) value is taken as its bit pattern.
std::optional<Argb> colour(const Json &map, const char *key);
Argb colourValue(const Json &value, const char *key);

inline Json textJson(const QString &text)
{
    return Json(text.toStdString());
}

} // namespace json_read
} // namespace mind_map
